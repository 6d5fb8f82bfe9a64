// The main window's commands by Tag: one handler per tag, registered by the part that owns the
// command when it joins the window, and run when the item, the shortcut or the button is used.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korvan {

// What Check found: tags without a handler and tags registered more than once.
struct CommandCheck {
  std::vector<int> missing;
  std::vector<int> duplicates;
  bool ok() const { return missing.empty() && duplicates.empty(); }
  // One line naming both lists, for the start-up's error.
  std::string Text() const;
};

class CommandTable {
 public:
  using Handler = std::function<void()>;

  // False when `handler` is empty (the tag stays without one) or `tag` has a handler already
  // (the first stays, and Check reports the tag).
  bool Register(int tag, Handler handler);
  void Unregister(int tag);
  bool Has(int tag) const { return handlers_.count(tag) != 0; }
  // Runs the handler of `tag`; false when there is none.
  bool Run(int tag) const;
  // Every tag of `wanted` without a handler, and every refused registration.
  CommandCheck Check(const std::vector<int>& wanted) const;

 private:
  std::map<int, Handler> handlers_;
  std::vector<int> refused_;
};

}  // namespace korvan
