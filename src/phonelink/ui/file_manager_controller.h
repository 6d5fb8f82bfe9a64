// Phone mode and the two-pane file manager, assembled: the controls built into the main
// window's host, the actions over FileMan, the guard every command asks, and the controllers
// of its parts (phone mode, the PC pane, the phone pane, the preview strip, the commands),
// each handed what it uses of the others, which it wires to the phone menu and the toolbar. It
// joins the panes to the connect path: made ready before a connect, filled after it, and put
// away at a close. Runs on the window thread.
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

  PhoneModeController& Mode() { return *mode_; }
  LocalPaneController& Local() { return *local_; }
  PhonePaneController& Phone() { return *phone_; }
  PreviewStripController& Preview() { return *preview_; }
  FileCommandsController& Commands() { return *commands_; }
  FileManagerActions& Actions() { return *actions_; }
  const FileManagerControls& controls() const { return ui_; }

 private:
  // The connect path's hooks.
  void PreparePanes();
  void FillPanes();
  void ClosePanes();

  FileManagerContext ctx_;
  FileManagerControls ui_;
  std::unique_ptr<FileManagerActions> actions_;
  ActionGate gate_;
  FileManagerParts parts_;
  std::unique_ptr<ProgressSink> progress_;
  PreviewStripController* preview_ = nullptr;
  LocalPaneController* local_ = nullptr;
  PhonePaneController* phone_ = nullptr;
  FileCommandsController* commands_ = nullptr;
  PhoneModeController* mode_ = nullptr;
};

}  // namespace korvan
