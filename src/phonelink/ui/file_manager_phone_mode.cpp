#include "phonelink/ui/file_manager_phone_mode.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>

#include "core/ui/app_title.h"
#include "core/ui/main_window.h"
#include "phonelink/file_manager_panes.h"
#include "phonelink/ui/connection_settings_controller.h"
#include "phonelink/ui/file_manager_commands.h"
#include "phonelink/ui/file_manager_pane_controllers.h"
#include "phonelink/ui/file_manager_preview_strip.h"
#include "platform/file_read.h"

namespace korvan {

PhoneModeController::PhoneModeController(FileManagerParts& parts, QObject* parent)
    : QObject(parent), parts_(parts), ui_(parts.ui) {
  PhoneConnectionHooks& hooks = parts_.ctx.connection->hooks;
  hooks.connecting = [this] { PreparePanes(); };
  hooks.connected = [this] { FillPanes(); };
  hooks.closed = [this] { ClosePanes(); };
  // One phone mode: the connection dialog's connect goes through its switch.
  hooks.connectionSettings = [this] { ConnectionSettingsMenuClick(); };
}

void PhoneModeController::TogglePhoneMode() {
  const FileManagerContext& ctx = parts_.ctx;
  if (ctx.firmware && !ctx.firmware->CloseFirmware(true)) return;
  ProgramBusyHold hold(parts_.fm());
  if (PhoneMode()) {
    if (!parts_.gate.MayStart()) return;
    const std::string model = parts_.fm().state.PhoneModel;
    CloseFileManager();
    // The panes go and the link with them: say so, or the switch looks as if it did nothing.
    parts_.SetStatus("Phone mode is off: the link to " + FromPhone(model) + " is closed.");
    return;
  }
  ctx.main->ShowMainArea(MainArea::None);
  SetTitlePhone(ctx.main, {});
  OpenFileManager();
  if (ctx.updateMenuState) ctx.updateMenuState();
}

void PhoneModeController::OpenFileManager() { (void)parts_.ctx.connection->OpenPhoneLink(); }

void PhoneModeController::CloseFileManager() { parts_.ctx.connection->ClosePhoneLink(); }

void PhoneModeController::PreparePanes() {
  parts_.preview->ApplyOptions();
  parts_.ctx.main->ShowMainArea(MainArea::FileManager);
  parts_.phone->Reset(parts_.actions.settings.readFS);
  ui_.localFileList->setEnabled(true);
  parts_.local->Open();
  ui_.transferProgress->reset();
  ui_.abortTransferButton->hide();
  parts_.actions.abortRequested = false;
  BusyWait::PumpOnce();
}

void PhoneModeController::FillPanes() {
  parts_.actions.ReadProfileSpace();
  if (parts_.actions.settings.readFS) parts_.actions.ComputeFreeSpace();
  parts_.fm().state.CurrentDir = "/";
  parts_.phone->ShowPhoneDir("");
  if (!PhoneMode()) return;
  parts_.local->SelectRow(0);
  ui_.localFileList->setFocus();
  parts_.commands->FocusPane(false);
  parts_.SetStatus({});
}

void PhoneModeController::ClosePanes() {
  if (parts_.ctx.player && parts_.ctx.player->IsPlaying()) parts_.ctx.player->Stop();
  parts_.ctx.settings->fileManager.compPath = parts_.local->Folder();
  parts_.preview->HidePreview();
  parts_.local->Forget();
  // The image panes come back with the next image opened.
  ui_.host->hide();
}

void PhoneModeController::ConnectionSettingsMenuClick() {
  if (PhoneMode()) {
    if (!parts_.gate.MayStart()) return;
    CloseFileManager();
  }
  parts_.ctx.settings->connection.askSettings = true;
  FileManagerMenuClick();
}

void PhoneModeController::CloseFileManagerClick() {
  if (PhoneMode() && parts_.gate.MayStart()) CloseFileManager();
}

bool PhoneModeController::HandlePhoneLinkLost() {
  PhoneConnectionController& connection = *parts_.ctx.connection;
  if (!connection.IsPhoneLinkLost()) return false;
  connection.HandlePhoneLinkLost();
  return true;
}

void PhoneModeController::OpenExtraDesktopEditor() {
  const FileManagerContext& ctx = parts_.ctx;
  FileMan& fm = parts_.fm();
  ProgramBusyHold hold(fm);
  std::vector<const std::vector<std::string>*> descriptions;
  if (ctx.library)
    for (const DescriptionFile& f : ctx.library->files) descriptions.push_back(&f.lines);
  const std::optional<IdleLayoutPlace> place = FindIdleLayoutPlace(descriptions);
  if (!ctx.extraDesktopWindow && !ctx.runExtraDesktopEditor) return;
  if (!place) {
    // A menu command that does nothing at all would look broken: say why.
    if (ctx.prompter)
      ctx.prompter->MessageBox("None of the loaded descriptions has an idle-screen layout (an extradesktop section).",
                               "", mb::Ok | mb::IconInformation);
    return;
  }
  idleUploadEnabled_ = false;
  idleLayout_.clear();
  FileManState& s = fm.state;
  const std::string fileName = place->fileName;
  if (parts_.gate.MayStartOnPhone()) {
    const std::string saved = s.CurrentDir;
    s.CurrentDir = place->folder;
    const PhoneListing* l = fm.FmListDirectory("");
    const PhoneListing listing = l ? *l : PhoneListing{};
    const bool there =
        std::any_of(listing.begin(), listing.end(), [&](const PhoneListingEntry& e) { return ListingName(e) == fileName; });
    if (there) {
      const std::filesystem::path temp = parts_.Work("temp.cfg");
      if (fm.FmReadFile(PhoneChildPath(place->folder, fileName), temp, true) == "OK") {
        std::string bytes;
        if (ReadWholeFile(temp, bytes, 65536)) {
          idleLayout_ = std::move(bytes);
          idleUploadEnabled_ = true;
        }
      }
      std::error_code ec;
      std::filesystem::remove(temp, ec);
    }
    s.CurrentDir = saved;
    if (HandlePhoneLinkLost()) return;
    (void)fm.FmListDirectory("");
  }
  if (ctx.runExtraDesktopEditor) {
    ctx.runExtraDesktopEditor(idleLayout_, idleUploadEnabled_);
  } else {
    ctx.runModal(*ctx.extraDesktopWindow);
    ctx.extraDesktopWindow->hide();
  }
  if (parts_.gate.MayStartOnPhone()) {
    const std::string saved = s.CurrentDir;
    s.CurrentDir = place->folder;
    (void)fm.FmListDirectory(place->folder);  // the editor may have uploaded a new file
    s.CurrentDir = saved;
    (void)fm.FmListDirectory("");
    (void)fm.FmChangeDirectory(saved);
    if (HandlePhoneLinkLost()) return;
    if (saved == place->folder) parts_.phone->ShowPhoneDir("");
  }
  parts_.SetStatus({});
}

}  // namespace korvan
