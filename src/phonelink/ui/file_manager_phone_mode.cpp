/*
 * Switches phone mode on and off, sends connecting, connection settings and lost-link handling
 * through the PhoneConnectionController, and runs the idle-screen editor. Either switch first
 * needs the firmware image to close. Switching off also needs the gate's permission before the
 * link is closed. The idle-screen command finds a description with a layout place and fetches the
 * current layout when a phone is connected and the file is there. It then runs the editor and
 * relists the phone folder afterwards.
 */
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
#include "platform/file_read.h"

namespace korvan {

// The constructor overwrites any connectionSettings hook that was set before, so the dialog's
// connect always runs through this controller.
PhoneModeController::PhoneModeController(FileManagerParts& parts, QObject* parent) : QObject(parent), parts_(parts) {
  // One phone mode: the connection dialog's connect goes through its switch.
  parts_.ctx.connection->hooks.connectionSettings = [this] { ConnectionSettingsMenuClick(); };
}

void PhoneModeController::TogglePhoneMode() {
  const FileManagerContext& ctx = parts_.ctx;
  // If the image refuses to close, nothing changes, in either direction.
  if (ctx.firmware && !ctx.firmware->CloseFirmware(true)) return;
  ProgramBusyHold hold(parts_.fm());
  if (PhoneMode()) {
    if (!parts_.gate.MayStart()) return;
    // The model name is read before the link closes, for the status text below.
    const std::string model = parts_.fm().state().PhoneModel;
    CloseFileManager();
    // The panes go and the link with them: say so, or the switch looks as if it did nothing.
    parts_.SetStatus("Phone mode is off: the link to " + FromPhone(model) + " is closed.");
    return;
  }
  // The main area and title are cleared before connecting, so they are already empty whatever the
  // connect outcome.
  ctx.main->ShowMainArea(MainArea::None);
  SetTitlePhone(ctx.main, {});
  OpenFileManager();
  if (ctx.updateMenuState) ctx.updateMenuState();
}

// The outcome of opening is left to the connection controller; it is dropped here.
void PhoneModeController::OpenFileManager() { (void)parts_.ctx.connection->OpenPhoneLink(); }

void PhoneModeController::CloseFileManager() { parts_.ctx.connection->ClosePhoneLink(); }

void PhoneModeController::ConnectionSettingsMenuClick() {
  if (PhoneMode()) {
    if (!parts_.gate.MayStart()) return;
    CloseFileManager();
  }
  // With askSettings set, the toggle below turns phone mode on again. Because phone mode is now
  // off, the connect shows the dialog first.
  parts_.ctx.settings->connection.askSettings = true;
  FileManagerMenuClick();
}

void PhoneModeController::CloseFileManagerClick() {
  if (PhoneMode() && parts_.gate.MayStart()) CloseFileManager();
}

bool PhoneModeController::HandlePhoneLinkLost() {
  PhoneConnectionController& connection = *parts_.ctx.connection;
  // If the link is not lost, nothing is touched and false is returned.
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
  // The place is looked up first, but with neither an editor callback nor a window, the command
  // ends silently.
  if (!ctx.extraDesktopWindow && !ctx.runExtraDesktopEditor) return;
  if (!place) {
    // A menu command that does nothing at all would look broken: say why.
    if (ctx.prompter)
      ctx.prompter->MessageBox("None of the loaded descriptions has an idle-screen layout (an extradesktop section).",
                               "", mb::Ok | mb::IconInformation);
    return;
  }
  // Both fields are reset, so a layout from an earlier run is never handed to the editor.
  idleUploadEnabled_ = false;
  idleLayout_.clear();
  PhoneSteps& steps = parts_.steps();
  const std::string fileName = place->fileName;
  // Without the gate's permission, the editor still runs, but with an empty layout and upload
  // disabled.
  if (parts_.gate.MayStartOnPhone()) {
    const PhoneListing* l = steps.ListPhoneDir(place->folder, false);
    // A null listing is treated as empty, so the file counts as absent.
    const PhoneListing listing = l ? *l : PhoneListing{};
    const bool there =
        std::any_of(listing.begin(), listing.end(), [&](const PhoneListingEntry& e) { return ListingName(e) == fileName; });
    if (there) {
      const std::filesystem::path temp = parts_.Work("temp.cfg");
      if (steps.DownloadPhoneFile(PhoneChildPath(place->folder, fileName), temp, true).ok()) {
        std::string bytes;
        // A layout over 65536 bytes or an unreadable file leaves the layout empty and upload
        // disabled.
        if (ReadWholeFile(temp, bytes, 65536)) {
          idleLayout_ = std::move(bytes);
          idleUploadEnabled_ = true;
        }
      }
      std::error_code ec;
      // The temporary copy is removed whatever the download gave, and removal errors are ignored.
      std::filesystem::remove(temp, ec);
    }
    // On a lost link the editor is not shown at all.
    if (HandlePhoneLinkLost()) return;
    (void)steps.ListPhoneDir("");
  }
  if (ctx.runExtraDesktopEditor) {
    ctx.runExtraDesktopEditor(idleLayout_, idleUploadEnabled_);
  } else {
    ctx.runModal(*ctx.extraDesktopWindow);
    ctx.extraDesktopWindow->hide();
  }
  // The gate is asked again, because the editor ran in between.
  if (parts_.gate.MayStartOnPhone()) {
    (void)steps.ListPhoneDir(place->folder, true);  // the editor may have uploaded a new file
    (void)steps.ListPhoneDir("");
    (void)steps.EnterPhoneDir();
    if (HandlePhoneLinkLost()) return;
    // The pane is shown again only if the phone still sits in the layout's folder.
    if (fm.state().CurrentDir == place->folder) phone_->ShowPhoneDir("");
  }
  parts_.SetStatus({});
}

}  // namespace korvan
