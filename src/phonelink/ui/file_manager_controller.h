// Phone mode and the two-pane file manager, assembled: the controls built into the main
// window's host, the actions over FileMan, the guard every command asks, and the controllers
// of its parts (phone mode, the PC pane, the phone pane, the preview strip, the commands),
// which it wires to the phone menu and the toolbar. Runs on the window thread.
#pragma once

#include <QObject>
#include <memory>

#include "phonelink/ui/file_manager_commands.h"
#include "phonelink/ui/file_manager_pane_controllers.h"
#include "phonelink/ui/file_manager_parts.h"
#include "phonelink/ui/file_manager_phone_mode.h"
#include "phonelink/ui/file_manager_preview_strip.h"

namespace korvan {

class FileManagerController final : public QObject {
  Q_OBJECT
 public:
  explicit FileManagerController(FileManagerContext context);
  ~FileManagerController() override;

  PhoneModeController& Mode() { return *parts_.mode; }
  LocalPaneController& Local() { return *parts_.local; }
  PhonePaneController& Phone() { return *parts_.phone; }
  PreviewStripController& Preview() { return *parts_.preview; }
  FileCommandsController& Commands() { return *parts_.commands; }
  FileManagerActions& Actions() { return *actions_; }
  const FileManagerControls& controls() const { return ui_; }

 private:
  FileManagerContext ctx_;
  FileManagerControls ui_;
  std::unique_ptr<FileManagerActions> actions_;
  ActionGate gate_;
  FileManagerParts parts_;
  std::unique_ptr<ProgressSink> progress_;
};

}  // namespace korvan
