#include "phonelink/ui/file_manager_controller.h"

#include <QDialog>

#include "core/menu_state.h"
#include "core/ui/main_window.h"
#include "phonelink/ui/connection_settings_controller.h"

namespace korvan {

FileManagerController::FileManagerController(FileManagerContext context)
    : QObject(context.main),
      ctx_(std::move(context)),
      ui_(BuildFileManagerPanel(ctx_.main->FileManagerPanelHost())),
      actions_(std::make_unique<FileManagerActions>(*ctx_.fm, *ctx_.prompter, ctx_.workFolder)),
      gate_(*ctx_.fm),
      parts_{ctx_, ui_, *actions_, gate_} {
  if (!ctx_.runModal) ctx_.runModal = [](QDialog& d) { d.exec(); };
  actions_->closingDown = ctx_.closingDown;
  progress_ = MakePaneProgress(parts_);
  ctx_.connection->hooks.progress = progress_.get();
  // Each part finds the others through parts_; none runs before all are made.
  parts_.preview = new PreviewStripController(parts_, this);
  parts_.local = new LocalPaneController(parts_, this);
  parts_.phone = new PhonePaneController(parts_, this);
  parts_.commands = new FileCommandsController(parts_, this);
  parts_.mode = new PhoneModeController(parts_, this);
  // The phone menu's and the toolbar's commands of phone mode and the file manager.
  CommandTable& commands = ctx_.main->Commands();
  commands.Register(kTagPhoneMode, [this] { Mode().FileManagerMenuClick(); });
  commands.Register(kTagToolbarPhoneMode, [this] { Mode().TogglePhoneMode(); });
  commands.Register(kTagClosePhoneLink, [this] { Mode().CloseFileManagerClick(); });
  commands.Register(kTagReorderJavaSuites, [this] { Commands().ReorderJavaSuites(); });
  commands.Register(kTagDropDownDriveList, [this] { Local().DropDownDriveList(); });
  commands.Register(kTagExtraDesktopEditor, [this] { Mode().OpenExtraDesktopEditor(); });
}

// The parts go before the state they share.
FileManagerController::~FileManagerController() {
  delete parts_.mode;
  delete parts_.commands;
  delete parts_.phone;
  delete parts_.local;
  delete parts_.preview;
}

}  // namespace korvan
