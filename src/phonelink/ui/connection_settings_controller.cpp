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
  ports = [] { return ListSerialPorts(); };
  runDialog = [](ConnectionSettingsDialog& d) { d.exec(); };
  dialog_.SetPrompter(ctx_.seams.prompter);
  connect(&window_, &MainWindow::commandTriggered, this, [this](int tag) {
    if (tag == kTagConnectionSettings) ConnectionSettingsMenuClick();
  });
}

void PhoneConnectionController::SetStatusText(const std::string& text) {
  window_.SetStatusText(0, QString::fromStdString(text));
}

bool PhoneConnectionController::AskConnectionSettings() {
  FileManState& state = ctx_.fileMan->state;
  bool& readFs = ctx_.settings->fileManager.readFS;
  // An older setting's port number shows as the device it stands for.
  const ConnectionChoice shown = ConnectionChoiceOf(state, ctx_.fileMan->PortPath(), readFs);
  dialog_.Fill(ConnectionPortList(ports ? ports() : std::vector<std::string>{}, shown.port), shown);
  runDialog(dialog_);
  if (dialog_.SettingsCancelled != 0) return false;
  TakeConnectionChoice(dialog_.Choice(), state, readFs);
  StoreConnectionSettings(state, ctx_.settings->connection);
  return true;
}

bool PhoneConnectionController::OpenPhoneLink() {
  FileMan& fm = *ctx_.fileMan;
  ProgramBusyHold busy(fm);
  fm.state.PhoneMode = false;
  ApplyConnectionSettings(ctx_.settings->connection, fm.state);
  bool ask = ConnectionSettingsNeeded(fm.state);
  fm.state.AskSettings = ctx_.settings->connection.askSettings = false;

  FileManHooks fmHooks;
  fmHooks.status = [this](const std::string& text) { SetStatusText(text); };
  fmHooks.error = [this](const std::string& text) {
    ctx_.seams.prompter->MessageBox(text, "", mb::Ok | mb::IconError);
  };
  fmHooks.profileLines = [this, &fm] { return FileManagerProfileLines(*ctx_.library, fm.state.PhoneModel); };
  fmHooks.progress = ctx_.seams.progress;
  fm.SetHooks(fmHooks);
  fm.state.ShowErrors = true;

  for (;;) {
    if (ask && !AskConnectionSettings()) return false;
    ClampConnectionValues(fm.state);
    StoreConnectionSettings(fm.state, ctx_.settings->connection);
    SetStatusText("Connecting to the phone on " + fm.PortPath() + "...");
    fm.state.PhoneMode = true;
    const int result = fm.FmConnect();
    if (result == kPortNotOpened || result == kNoAtzAnswer) {
      ClosePhoneLink();
      ask = true;
      continue;
    }
    if (result != kConnected) {
      ClosePhoneLink();
      return false;
    }
    SetTitlePhone(&window_, QString::fromStdString(Cp1251ToUtf8(fm.state.PhoneModel)));
    fm.state.CurrentDir = "/";
    if (ctx_.updateMenuState) ctx_.updateMenuState();
    if (hooks.connected) hooks.connected();
    SetStatusText("");
    return true;
  }
}

void PhoneConnectionController::ClosePhoneLink() {
  ctx_.fileMan->FmDisconnect();
  window_.SetStatusText(0, QString());
  window_.SetStatusText(1, QString());
  SetTitlePhone(&window_, {});
  if (ctx_.updateMenuState) ctx_.updateMenuState();
  if (hooks.closed) hooks.closed();
}

void PhoneConnectionController::ConnectionSettingsMenuClick() {
  if (hooks.connectionSettings) return hooks.connectionSettings();
  FileMan& fm = *ctx_.fileMan;
  if (fm.state.PhoneMode && fm.IsBusy()) return;
  ClosePhoneLink();
  ctx_.settings->connection.askSettings = true;
  (void)OpenPhoneLink();
}

bool PhoneConnectionController::IsPhoneLinkLost() const {
  return ctx_.fileMan->state.LinkError == kLinkLost && !(ctx_.closingDown && ctx_.closingDown());
}

void PhoneConnectionController::HandlePhoneLinkLost() {
  if (ctx_.fileMan->state.LinkError != kLinkLost) return;
  if (hooks.linkLost) return hooks.linkLost();
  ClosePhoneLink();
  ctx_.seams.prompter->MessageBox("The link to the phone was lost. Korvan connects again.", "",
                                  mb::Ok | mb::IconError);
  (void)OpenPhoneLink();
  if (ctx_.updateMenuState) ctx_.updateMenuState();
}

}  // namespace korvan
