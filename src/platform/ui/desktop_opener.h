// The desktop's opener for a file or a web or mail address: a program (xdg-open unless another
// is named) started with the target as its one argument. Whether it could open the target is
// learnt from its exit through the event loop: nothing waits for it, so a viewer that it keeps
// running holds nothing up.
#pragma once

#include <QUrl>
#include <filesystem>
#include <functional>

#include "platform/status.h"

namespace korvan {

class DesktopOpener {
 public:
  using Done = std::function<void(const Status&)>;
  // `program` empty: xdg-open, looked for on the PATH.
  explicit DesktopOpener(std::filesystem::path program = {}) : program_(std::move(program)) {}

  // Hands on only file, http, https and mailto targets. `done`, when given, runs once with the
  // opener's result: at once when it cannot be started, else from the event loop once it ends.
  void Open(const QUrl& target, Done done) const;

 private:
  std::filesystem::path program_;
};

}  // namespace korvan
