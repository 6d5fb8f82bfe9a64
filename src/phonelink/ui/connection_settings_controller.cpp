/*
 * Connects to the phone through FileMan from the main window and returns the program to its
 * unconnected state when the link closes. OpenPhoneLink loops: it rebuilds LinkSettings from the
 * stored record, shows the dialog when needed, clamps the values, sets FileMan's hooks and calls
 * FmConnect. A port that would not open or a phone that gave no ATZ answer sets askSettings and
 * loops, so the dialog comes back until the user cancels it. Lost-link handling closes the link,
 * warns, and reconnects at most once at a time.
 */
#include "phonelink/ui/connection_settings_controller.h"

#include "core/menu_state.h"
#include "core/ui/app_title.h"
#include "core/ui/main_window.h"
#include "phonelink/phone_connection.h"
#include "phonelink/phone_service.h"
#include "phonelink/ui/connection_settings.h"
#include "platform/cp1251.h"
#include "platform/serial_device.h"

namespace korvan {

PhoneConnectionController::PhoneConnectionController(MainWindow& window, ConnectionSettingsDialog& dialog,
                                                     PhoneConnectionContext context)
    : QObject(&window), window_(window), dialog_(dialog), ctx_(std::move(context)) {
  // These defaults list the real serial ports and show the dialog with exec; both are public so
  // they can be replaced.
  ports = [] { return ListSerialPorts(); };
  runDialog = [](ConnectionSettingsDialog& d) { d.exec(); };
  dialog_.SetPrompter(ctx_.seams.prompter);
  window_.Commands().Register(kTagConnectionSettings, [this] { ConnectionSettingsMenuClick(); });
}

void PhoneConnectionController::SetStatusText(const std::string& text) {
  window_.SetStatusText(0, QString::fromStdString(text));
}

bool PhoneConnectionController::AskConnectionSettings() {
  // link is a copy of FileMan's state; readFs is a reference into the settings record, so
  // TakeConnectionChoice writes that option straight into the settings.
  LinkSettings link = ctx_.fileMan->state();
  bool& readFs = ctx_.settings->fileManager.readFS;
  // An older setting's port number shows as the device it stands for.
  const ConnectionChoice shown = ConnectionChoiceOf(link, PortPathOf(link), readFs);
  // The port list comes from ports() (empty when unset) and goes through ConnectionPortList
  // together with the port being shown.
  dialog_.Fill(ConnectionPortList(ports ? ports() : std::vector<std::string>{}, shown.port), shown);
  runDialog(dialog_);
  // This is non-zero for Cancel, the close button, or any close without a successful OK.
  if (dialog_.SettingsCancelled != 0) return false;
  // The order matters: the choice goes into link, link goes to FileMan, then the same values are
  // written to the stored connection record.
  TakeConnectionChoice(dialog_.Choice(), link, readFs);
  ctx_.fileMan->SetLinkSettings(link);
  StoreConnectionSettings(link, ctx_.settings->connection);
  return true;
}

FileManHooks PhoneConnectionController::FileManHooksOf() {
  FileManHooks fmHooks;
  fmHooks.status = [this](const std::string& text) { SetStatusText(text); };
  fmHooks.error = [this](const std::string& text) {
    ctx_.seams.prompter->MessageBox(text, "", mb::Ok | mb::IconError);
  };
  // No information callback: the connect notices have no place in the window.
  fmHooks.profileLines = [this] { return SelectFileManagerProfile(*ctx_.library, ctx_.fileMan->state().PhoneModel); };
  // The pane hooks' own progress sink wins over the seams' sink.
  fmHooks.progress = hooks.progress ? hooks.progress : ctx_.seams.progress;
  return fmHooks;
}

bool PhoneConnectionController::OpenPhoneLink() {
  FileMan& fm = *ctx_.fileMan;
  // The busy hold covers every attempt, the dialogs shown between them included.
  ProgramBusyHold busy(fm);
  FileManConnectionSettings& stored = ctx_.settings->connection;
  for (;;) {
    // The dialog shows what the settings hold, and hands back what the user chose.
    LinkSettings link = LinkSettingsOf(stored);
    // ask is read before askSettings is cleared, so a request to ask is used for one pass only;
    // only the retry below sets it again.
    const bool ask = ConnectionSettingsNeeded(link);
    link.AskSettings = stored.askSettings = false;
    fm.SetLinkSettings(link);
    if (ask && !AskConnectionSettings()) return false;
    // The values a connect uses; the settings keep what the user gave.
    link = fm.state();
    ClampConnectionValues(link);
    fm.SetLinkSettings(link);
    SetStatusText("Connecting to the phone...");
    if (hooks.connecting) hooks.connecting();
    fm.SetHooks(FileManHooksOf());
    const int result = fm.FmConnect();
    // For these two results the loop goes round with the dialog forced on; it ends only when the
    // dialog is cancelled or a different result comes back.
    if (result == kPortNotOpened || result == kNoAtzAnswer) {
      ClosePhoneLink();
      stored.askSettings = true;
      continue;
    }
    // Any other failure ends without asking again.
    if (result != kConnected) {
      ClosePhoneLink();
      return false;
    }
    // The phone model is held as CP1251 and converted for the window title.
    SetTitlePhone(&window_, QString::fromStdString(Cp1251ToUtf8(fm.state().PhoneModel)));
    if (hooks.connected) hooks.connected();
    // A link lost while the panes were filled has been handled there.
    if (!fm.state().PhoneMode) return false;
    SetStatusText("");
    if (ctx_.updateMenuState) ctx_.updateMenuState();
    return true;
  }
}

void PhoneConnectionController::ClosePhoneLink() {
  // Each step runs even when no link is open, so the method also clears the status texts and title
  // after a failed connect.
  ctx_.fileMan->FmDisconnect();
  if (hooks.closed) hooks.closed();
  window_.SetStatusText(0, QString());
  window_.SetStatusText(1, QString());
  SetTitlePhone(&window_, {});
  if (ctx_.updateMenuState) ctx_.updateMenuState();
}

void PhoneConnectionController::ConnectionSettingsMenuClick() {
  // When phone mode provides its own switch, the command goes through it and nothing below runs.
  if (hooks.connectionSettings) return hooks.connectionSettings();
  FileMan& fm = *ctx_.fileMan;
  // A running phone operation is not interrupted; outside phone mode the command always proceeds.
  if (fm.state().PhoneMode && fm.IsBusy()) return;
  ClosePhoneLink();
  // The flag forces the dialog on the next pass of OpenPhoneLink.
  ctx_.settings->connection.askSettings = true;
  (void)OpenPhoneLink();
}

bool PhoneConnectionController::IsPhoneLinkLost() const {
  // A lost link is ignored while the main window is closing, so no reconnect starts then.
  return ctx_.fileMan->LinkLost() && !(ctx_.closingDown && ctx_.closingDown());
}

void PhoneConnectionController::HandlePhoneLinkLost() {
  if (!IsPhoneLinkLost()) return;
  ProgramBusyHold hold(*ctx_.fileMan);
  ClosePhoneLink();
  ctx_.seams.prompter->MessageBox("The link to the phone was lost.", "", mb::Ok | mb::IconError);
  // One reconnect at a time: a phone that answers the greeting but not the listing ends here.
  if (!reconnecting_) {
    reconnecting_ = true;
    (void)OpenPhoneLink();
    reconnecting_ = false;
  }
  if (ctx_.updateMenuState) ctx_.updateMenuState();
}

}  // namespace korvan
