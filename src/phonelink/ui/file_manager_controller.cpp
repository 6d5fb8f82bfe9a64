/*
 * Assembles the file manager and ties it to the phone connection. The constructor builds the
 * controls, the actions and the gate, creates the five part controllers, joins each to the others
 * it uses, and only then sets the connection hooks and registers the menu and toolbar commands, so
 * no hook or command can reach a part that is not yet joined. The connecting, connected and closed
 * hooks run PreparePanes, FillPanes and ClosePanes in that order over one connection. The
 * destructor removes the parts before the shared members go.
 */
#include "phonelink/ui/file_manager_controller.h"

#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

#include "core/menu_state.h"
#include "core/ui/main_window.h"
#include "phonelink/ui/connection_settings_controller.h"

namespace korvan {

// The initializer list relies on the header's member order (ctx_, ui_, actions_, gate_, parts_):
// ctx_ is moved in first and every later member reads ctx_, never the moved-from argument, and
// parts_ binds references to the members built before it.
FileManagerController::FileManagerController(FileManagerContext context)
    : QObject(context.main),
      ctx_(std::move(context)),
      ui_(BuildFileManagerPanel(ctx_.main->FileManagerPanelHost())),
      actions_(std::make_unique<FileManagerActions>(*ctx_.fm, *ctx_.prompter, ctx_.workFolder)),
      gate_(*ctx_.fm),
      parts_{ctx_, ui_, *actions_, gate_} {
  // Without a caller-supplied runner, a dialog is shown modally with exec().
  if (!ctx_.runModal) ctx_.runModal = [](QDialog& d) { d.exec(); };
  actions_->steps.closingDown = ctx_.closingDown;
  // Each part is parented to this object, but the destructor deletes them itself.
  preview_ = new PreviewStripController(parts_, this);
  local_ = new LocalPaneController(parts_, this);
  phone_ = new PhonePaneController(parts_, this);
  commands_ = new FileCommandsController(parts_, this);
  mode_ = new PhoneModeController(parts_, this);
  // Each part is handed what it uses of the others; none runs before all are made.
  local_->JoinPreview(*preview_);
  phone_->Join(*preview_, *mode_);
  preview_->Join(*commands_, *local_, *phone_, *mode_);
  commands_->Join(*local_, *phone_, *preview_, *mode_);
  mode_->Join(*phone_);
  // The progress sink's abort goes to the same handler as the Abort button.
  progress_ = MakePaneProgress(parts_, [this] { commands_->AbortTransferClick(); });
  PhoneConnectionHooks& hooks = ctx_.connection->hooks;
  // The hooks hold a raw pointer to the sink owned by progress_, so it stays valid only while this
  // controller lives.
  hooks.progress = progress_.get();
  hooks.connecting = [this] { PreparePanes(); };
  hooks.connected = [this] { FillPanes(); };
  hooks.closed = [this] { ClosePanes(); };
  // The phone menu's and the toolbar's commands of phone mode and the file manager.
  CommandTable& commands = ctx_.main->Commands();
  commands.Register(kTagPhoneMode, [this] { mode_->FileManagerMenuClick(); });
  commands.Register(kTagToolbarPhoneMode, [this] { mode_->TogglePhoneMode(); });
  commands.Register(kTagClosePhoneLink, [this] { mode_->CloseFileManagerClick(); });
  commands.Register(kTagReorderJavaSuites, [this] { commands_->ReorderJavaSuites(); });
  commands.Register(kTagDropDownDriveList, [this] { local_->DropDownDriveList(); });
  commands.Register(kTagExtraDesktopEditor, [this] { mode_->OpenExtraDesktopEditor(); });
}

// The parts go before the state they share.
FileManagerController::~FileManagerController() {
  // These deletes run before the members are destroyed; left to QObject they would happen only in
  // the base destructor, after parts_, actions_ and ctx_ were already gone. Deleting a child also
  // detaches it from this parent, so it is not deleted twice.
  delete mode_;
  delete commands_;
  delete phone_;
  delete local_;
  delete preview_;
}

void FileManagerController::PreparePanes() {
  preview_->ApplyOptions();
  ctx_.main->ShowMainArea(MainArea::FileManager);
  // The free-space caption is shown only when the file system is to be read.
  phone_->Reset(actions_->settings.readFS);
  ui_.localFileList->setEnabled(true);
  local_->Open();
  ui_.transferProgress->reset();
  ui_.abortTransferButton->hide();
  // Clears an abort left from an earlier transfer so it cannot stop the next one.
  actions_->abortRequested = false;
  BusyWait::PumpOnce();
}

void FileManagerController::FillPanes() {
  actions_->ReadProfileSpace();
  // Free space is computed only with readFS, matching the caption Reset made visible.
  if (actions_->settings.readFS) actions_->ComputeFreeSpace();
  ctx_.fm->SetCurrentDir("/");
  phone_->ShowPhoneDir("");
  // Outside phone mode the phone pane is still listed, but the PC pane is not selected or focused
  // and the status is left as it is.
  if (!mode_->PhoneMode()) return;
  local_->SelectRow(0);
  ui_.localFileList->setFocus();
  commands_->FocusPane(false);
  parts_.SetStatus({});
}

void FileManagerController::ClosePanes() {
  if (ctx_.player && ctx_.player->IsPlaying()) ctx_.player->Stop();
  // Open reuses folder_ within a session, so this saved path matters only when folder_ is empty at
  // the next Open.
  ctx_.settings->fileManager.compPath = local_->Folder();
  preview_->HidePreview();
  local_->Forget();
  // The image panes come back with the next image opened.
  ui_.host->hide();
}

}  // namespace korvan
