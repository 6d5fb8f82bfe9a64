#include "core/ui/korvan_app.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <exception>

#include "core/about_model.h"
#include "core/menu_state.h"
#include "core/settings_service.h"
#include "core/ui/about_dialog.h"
#include "core/ui/app_title.h"
#include "core/ui/dialog_placement.h"
#include "core/ui/main_window.h"
#include "core/ui/settings_window_glue.h"
#include "core/ui/status_progress.h"
#include "core/ui/window_shells.h"
#include "platform/cp1251.h"
#include "platform/dynamic_library.h"
#include "platform/ui/busy_wait.h"
#include "platform/ui/input_dialog.h"
#include "platform/ui/qt_file_chooser.h"
#include "platform/ui/qt_prompter.h"

namespace korvan {

const std::array<std::string_view, 15> kWindowOrder = {
    "MainWindowForm",      "AboutDialog",       "UnknownFirmwareDialog", "FirmwareDefinitionDialog",
    "ConnectionSettingsDialog", "InputDialog",  "ThemeExportDialog",     "ThemeImportDialog",
    "ExtraDesktopEditor",  "PatchUpdateWindow", "SuiteOrderDialog",      "ScreenshotWindow",
    "OptionsDialog",       "FirmwareTableWindow", "PhoneInfoDialog",
};

// ---- fonts -----------------------------------------------------------------------------------

void ReadFontConfiguration() {
  // The library the toolkit lays text out with; its first call reads every configuration file
  // and font cache, and a later one finds them read (it keeps the one whole set it made first).
  DynamicLibrary fontconfig;
  if (!fontconfig.Open("libfontconfig.so.1")) return;
  if (auto init = fontconfig.Function<int (*)()>("FcInit")) (void)init();
}

void FillFontDatabase() { (void)QFontDatabase::families(); }

// ---- exceptions -------------------------------------------------------------------------------

KorvanApplication::KorvanApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KorvanApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowFatalError(e.what());
  } catch (...) {
    ShowFatalError("unknown error");
  }
  QCoreApplication::exit(1);
  return false;
}

void ShowFatalError(const std::string& what) {
  if (QCoreApplication::instance() == nullptr) return;
  QMessageBox box;
  box.setWindowTitle(CurrentAppTitle());
  box.setText(QString::fromUtf8(what.c_str()));
  box.setIcon(QMessageBox::Critical);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

int RunProtected(const std::function<int()>& body, const std::function<void(const std::string&)>& report) {
  try {
    return body();
  } catch (const std::exception& e) {
    if (report) report(e.what());
  } catch (...) {
    if (report) report("unknown error");
  }
  return 1;
}

// ---- the main window's side of the start-up work ---------------------------------------------

namespace {

// Runs its work once, after the window's first expose has been handled (the window is drawn by
// then). The first show runs before the window is mapped, so anything shown from it would come
// up over nothing; a window that is never exposed gets the work after a few seconds all the same.
class AfterExpose final : public QObject {
 public:
  AfterExpose(QWindow* window, std::function<void()> work) : QObject(window), work_(std::move(work)) {
    window->installEventFilter(this);
    QTimer::singleShot(5000, this, [this] { Run(); });
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
      QTimer::singleShot(0, this, [this] { Run(); });
    return false;
  }

 private:
  void Run() {
    if (done_) return;
    done_ = true;
    parent()->removeEventFilter(this);
    std::function<void()> work = std::move(work_);
    deleteLater();
    work();
  }
  std::function<void()> work_;
  bool done_ = false;
};

}  // namespace

class KorvanApp::Frame final : public FrameService {
 public:
  explicit Frame(KorvanApp& app) : app_(app) {}

  void SetAppTitle(const std::string& title) override { korvan::SetAppTitle(app_.main_, QString::fromStdString(title)); }
  void FillAboutText() override {
    app_.aboutTextWanted_ = true;
    if (app_.about_ != nullptr) app_.about_->FillAboutText();
  }
  void AttachPagesLock() override { app_.main_->SetEditorPagesLocked(true); }
  void DetachPagesLock() override { app_.main_->SetEditorPagesLocked(false); }
  void HideDriveListItem() override { app_.main_->RemoveDriveListMenuItem(); }
  void ApplyPreviewSwitches(const PreviewSwitches& s) override {
    if (app_.pageHooks.applyPreviewSwitches) app_.pageHooks.applyPreviewSwitches(s);
  }
  void SetUpStatusBar() override { app_.main_->SetupStatusBar(); }
  void LoadAboutPicture() override {
    app_.aboutPictureWanted_ = true;
    if (app_.about_ != nullptr) app_.about_->WantPicture();
  }
  void SetMelodyPlayButtonVisible(bool visible) override {
    if (app_.pageHooks.setMelodyPlayButtonVisible) app_.pageHooks.setMelodyPlayButtonVisible(visible);
  }
  void AfterFirstPaint(std::function<void()> work) override {
    // The program's parts first: the work there (the command line's image) needs them.
    std::function<void()> run = [this, work = std::move(work)] {
      app_.EnsureParts();
      work();
    };
    QWindow* window = app_.main_ != nullptr ? app_.main_->windowHandle() : nullptr;
    if (window == nullptr || window->isExposed()) {
      run();
      return;
    }
    new AfterExpose(window, std::move(run));
  }
  void UpdateMenuState() override {
    app_.main_->ApplyMenuState(
        korvan::UpdateMenuState(CurrentMenuFlags(*app_.services_.firmware, app_.services_.phone->PhoneMode())));
  }
  void RebuildRecentMenu() override { app_.main_->RebuildRecentMenu(); }
  void Pause(int milliseconds) override { QThread::msleep(static_cast<unsigned long>(milliseconds)); }

 private:
  KorvanApp& app_;
};

// ---- the application ---------------------------------------------------------------------------

KorvanApp::KorvanApp(std::vector<std::string> args, AppServices services)
    : args_(std::move(args)), services_(services) {
  frame_ = std::make_unique<Frame>(*this);
  services_.frame = frame_.get();
  services_ = WithDoNothingDefaults(services_);

  SettingsService* settings = services_.settings;
  sounds_ = std::make_unique<UiSounds>(&services_.player->Player(), [settings] { return settings->SoundOff(); });
  qtPrompter_ = std::make_unique<QtPrompter>([this] { return static_cast<QWidget*>(main_); });
  messages_ = std::make_unique<MessageBoxPrompter>(*qtPrompter_, sounds_.get(), [this] {
    return created_ ? CurrentAppTitle().toStdString() : std::string();
  });
  progress_ = std::make_unique<StatusProgress>([this]() -> QStatusBar* { return main_ ? main_->StatusBar() : nullptr; });
  files_ = std::make_unique<QtFileChooser>([this] { return static_cast<QWidget*>(main_); }, messages_.get(),
                                           [] { return CurrentAppTitle(); });
  controller_ = std::make_unique<ProgramMain>(services_, *sounds_, messages_.get(), &busy_);
  controller_->SetCommandLine(args_);
}

KorvanApp::~KorvanApp() {
  if (BusyWait::SharedBusyState() == &busy_) BusyWait::SetBusyState(nullptr);
  if (attachedSettings_ != nullptr) {
    attachedSettings_->SetWindow(nullptr);
  }
  // The main window owns the other fourteen.
  delete main_;
}

void KorvanApp::Create() {
  if (created_) return;
  controller_->InitMainUnit();
  created_ = true;

  main_ = new MainWindow();
  korvan::SetAppTitle(main_, InitialAppTitle());
  windows_.push_back(main_);
  // Every dialog of every subsystem opens over the main window (owned by it).
  new DialogPlacement(main_);
  // Every other window is a placeholder until it is needed or the parts are built: the about box
  // alone takes two fonts of its own, which would hold up the main window's first map.
  for (std::size_t i = 1; i < kWindowOrder.size(); ++i) windows_.push_back(CreateWindowShell(kWindowOrder[i], main_));

  qtPrompter_->SetInputDialog([this] { return Input(); });

  main_->onShow = [this] { controller_->StartMainWindow(); };
  // A command or a close that comes before the parts are built finds them built.
  main_->beforeCommand = [this] { EnsureParts(); };
  main_->onCloseQuery = [this] {
    EnsureParts();
    const bool accepted = controller_->CloseMainWindow();
    if (accepted && running_) QCoreApplication::quit();
    return accepted;
  };
  busy_.onDeferredClose = [this] { QTimer::singleShot(0, main_, [this] { main_->close(); }); };
  // Every wait of the program holds this busy state while it lasts.
  BusyWait::SetBusyState(&busy_);
  main_->Commands().Register(kTagAbout, [this] { ShowAbout(); });
}

int KorvanApp::Run() {
  Create();
  running_ = true;
  main_->show();
  const int code = QCoreApplication::exec();
  running_ = false;
  controller_->FinishProgram();
  return code;
}

void KorvanApp::EnsureParts() {
  About();
  Input();
  if (!buildParts_) return;
  // Taken first: whatever the build calls finds it done.
  std::function<void()> build = std::move(buildParts_);
  buildParts_ = nullptr;
  build();
}

Seams KorvanApp::OwnSeams() {
  return Seams{messages_.get(), files_.get(), progress_.get(), sounds_.get(), &busy_};
}

QWidget* KorvanApp::Window(std::string_view name) const {
  for (QWidget* w : windows_)
    if (w->objectName().toStdString() == name) return w;
  return nullptr;
}

bool KorvanApp::ReplaceWindow(QWidget* window) {
  if (window == nullptr) return false;
  for (QWidget*& w : windows_) {
    if (w == main_ || w->objectName() != window->objectName()) continue;
    if (w != window) {
      delete w;
      w = window;
    }
    window->hide();
    return true;
  }
  return false;
}

void KorvanApp::AttachSettings(SettingsFileService& settings) {
  Create();
  settingsGlue_ = std::make_unique<MainWindowSettingsGlue>(main_);
  settings.SetWindow(settingsGlue_.get());
  main_->ShowRecentFiles(&settings.Recent());
  attachedSettings_ = &settings;
}

QStringList KorvanApp::AboutModels() const {
  QStringList out;
  // Description text is Windows-1251.
  for (const std::string& m : BuildAboutModelList(services_.descriptions->BinIds(), aboutPrefixes_))
    out << QString::fromStdString(Cp1251ToUtf8(m));
  return out;
}

// Builds the application's own window of type W in its placeholder's place, once; true when
// it was built now.
template <typename W>
bool KorvanApp::BuildInPlace(W*& window) {
  Create();
  if (window != nullptr) return false;
  window = new W(main_);
  ReplaceWindow(window);
  return true;
}

AboutDialog* KorvanApp::About() {
  if (BuildInPlace(about_)) {
    if (aboutTextWanted_) about_->FillAboutText();
    if (aboutPictureWanted_) about_->WantPicture();
  }
  return about_;
}

InputDialog* KorvanApp::Input() {
  BuildInPlace(input_);
  return input_;
}

void KorvanApp::ShowAbout() { About()->ShowAbout(AboutModels(), sounds_.get()); }

}  // namespace korvan
