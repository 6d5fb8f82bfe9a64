// A page's own record of "the program is filling my controls": while a scope it holds lives, the
// page's change handlers leave alone what the page itself writes into its edits, lists and boxes.
// Scopes nest; the state clears when the outermost one ends, on every way out.
#pragma once

namespace korvan {

class ControlUpdates {
 public:
  class Scope {
   public:
    explicit Scope(ControlUpdates& owner) : owner_(owner) { ++owner_.depth_; }
    ~Scope() { --owner_.depth_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    ControlUpdates& owner_;
  };

  // True while a scope lives: a change signal now comes from the program, not the user.
  bool active() const { return depth_ > 0; }
  [[nodiscard]] Scope Hold() { return Scope(*this); }
  // Runs `work` inside a scope.
  template <typename F>
  void Run(F&& work) {
    const Scope hold(*this);
    work();
  }

 private:
  int depth_ = 0;
};

}  // namespace korvan
