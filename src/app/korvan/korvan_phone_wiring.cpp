// The phone link's wiring: the connection, screenshot and phone information windows, phone mode
// with the file manager, and the idle-screen editor that sends its layout through the link.
#include <QDialog>

#include "app/korvan/korvan_program.h"
#include "core/menu_state.h"
#include "core/ui/main_window.h"
#include "editors/ui/extra_desktop_editor.h"
#include "firmware/ui/firmware_window.h"
#include "phonelink/phone_file_replace.h"
#include "phonelink/ui/connection_settings.h"
#include "platform/cp1251.h"
#include "platform/program_folder.h"

namespace korvan {

void KorvanProgram::MakePhoneLink(MainWindow& main) {
  // Connecting from the phone menu, the lost-link handling.
  connectionDialog_ = NewConnectionSettingsDialog(&main);
  screenshotWindow_ = NewScreenshotWindow(&main);
  phoneInfoDialog_ = NewPhoneInfoDialog(&main);
  for (QWidget* w : std::initializer_list<QWidget*>{connectionDialog_, screenshotWindow_, phoneInfoDialog_})
    app_->ReplaceWindow(w);
  PhoneConnectionContext phone{&phone_.fileMan(), &descriptions_.Library(), &settings_.Record(), seams_,
                               [this] { firmware_.View().UpdateMenuState(); },
                               [this] { return app_->Controller().ClosingDown(); }};
  phoneConnection_ = new PhoneConnectionController(main, *connectionDialog_, std::move(phone));
  // An image is opened only with the link closed.
  firmware_.Hooks().linkOpen = [this] { return phone_.fileMan().state().LinkOpen; };
  firmware_.Hooks().disconnectLink = [this] { phoneConnection_->ClosePhoneLink(); };
  screenshots_ = new ScreenshotController(main, *screenshotWindow_, *phoneConnection_, descriptions_.Library(),
                                          firmware_.DialogSeams(seams_));
  phoneInfo_ = new PhoneInfoController(main, *phoneInfoDialog_, *phoneConnection_, seams_);
  // Phone mode and the file manager.
  FileManagerContext fm;
  fm.main = &main;
  fm.fm = &phone_.fileMan();
  fm.settings = &settings_.Record();
  fm.library = &descriptions_.Library();
  fm.firmware = &firmware_;
  fm.prompter = seams_.prompter;
  fm.player = &player_.Player();
  fm.playerAvailable = [this] { return settings_.MelodyPlayerAvailable() || player_.LibraryLoaded(); };
  fm.closingDown = [this] { return app_->Controller().ClosingDown(); };
  fm.updateMenuState = [this] { firmware_.View().UpdateMenuState(); };
  fm.suiteOrderWindow = qobject_cast<QDialog*>(app_->Window("SuiteOrderDialog"));
  // The idle-screen editor, in its shell's place, sends its layout through the file manager's link.
  ExtraDesktopContext idle;
  idle.library = &descriptions_.Library();
  idle.openImage = [this]() -> const FirmwareImage* { return firmware_.OpenBinaryImage(); };
  idle.anchors = [this] { return &firmware_.Session().anchors(); };
  idle.settings = &settings_.Record().extraDesktop;
  idle.chooser = firmware_.DialogSeams(seams_).chooser;
  idle.prompter = seams_.prompter;
  idle.programFolder = ProcessTempFolder();
  idle.upload = [this](const std::filesystem::path& local, const std::string& folder, const std::string& name) {
    return UploadIdleLayout(local, folder, name);
  };
  idle.clearStatus = [&main] { main.SetStatusText(0, QString()); };
  extraDesktop_ = new ExtraDesktopEditor(&main, std::move(idle));
  app_->ReplaceWindow(extraDesktop_);
  fm.extraDesktopWindow = extraDesktop_;
  fm.runExtraDesktopEditor = [this](const std::string& layout, bool uploadEnabled) {
    if (!extraDesktop_->LoadExtraDesktopLayout()) return;
    extraDesktop_->SetUploadEnabled(uploadEnabled);
    if (!layout.empty()) extraDesktop_->LoadIdleLayoutBytes(layout);
    if (firmware_.BinaryImageOpen()) extraDesktop_->LoadPhoneFont(std::nullopt);
    const std::filesystem::path fontBin = settings_.Record().extraDesktop.fontBin;
    if (!extraDesktop_->phoneFontLoaded() && !fontBin.empty()) extraDesktop_->LoadPhoneFont(fontBin);
    extraDesktop_->ShowModal();
  };
  fm.connection = phoneConnection_;
  fm.workFolder = ProcessTempFolder();
  // Phone mode joins the connect path, the phone menu and the toolbar itself.
  fileManager_ = new FileManagerController(std::move(fm));
}

Status KorvanProgram::UploadIdleLayout(const std::filesystem::path& local, const std::string& folder,
                                      const std::string& name) {
  FileMan& fm = phone_.fileMan();
  if (!phone_.PhoneMode() || fm.IsBusy()) return Status::Fail("No phone is connected.");
  // The phone's layout is replaced only once the new one is whole on the phone; else the old
  // one goes back, or stays on the PC beside the file manager's folder.
  std::filesystem::path keep = settings_.Record().fileManager.compPath;
  std::error_code ec;
  if (keep.empty() || !std::filesystem::is_directory(keep, ec)) keep = ProgramFolder();
  PhoneSteps steps(fm);
  const PhoneFileReplaced sent = ReplacePhoneFile(steps, {local, folder, name, true, ProcessTempFolder(), keep});
  (void)fm.FmListDirectory("");
  if (sent.ok()) return Status::Ok();
  return Status::Fail(sent.result.shown() + (sent.note.empty() ? std::string() : "\n" + sent.note));
}

}  // namespace korvan
