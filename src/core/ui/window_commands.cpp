/*
 * Records each tag it registers so that the destructor can remove them from the window's command
 * table; the QPointer skips that when the window is already gone.
 */
#include "core/ui/window_commands.h"

#include "core/ui/main_window.h"

namespace korvan {

WindowCommands::~WindowCommands() {
  if (window_.isNull()) return;
  for (int tag : tags_) window_->Commands().Unregister(tag);
}

bool WindowCommands::Register(MainWindow& window, int tag, CommandTable::Handler handler) {
  window_ = &window;
  // A refused tag is not recorded, so it is never unregistered.
  if (!window.Commands().Register(tag, std::move(handler))) return false;
  tags_.push_back(tag);
  return true;
}

}  // namespace korvan
