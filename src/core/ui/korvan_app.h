// The Korvan application object: the application window's title, the fifteen windows in their
// fixed order, the seams' Qt implementations, and the main window's show and close wired to the
// start-up controller.
#pragma once

#include <QApplication>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app_services.h"
#include "core/busy_guard.h"
#include "core/message_box.h"
#include "core/program_main.h"
#include "core/seams.h"
#include "core/ui_sounds.h"
#include "core/ui/window_shells.h"

class QDialog;
class QWidget;

namespace korvan {

class AboutDialog;
class InputDialog;
class MainWindow;
class MainWindowSettingsGlue;
class SettingsFileService;
class QtFileChooser;
class QtPrompter;
class StatusProgress;

// Two pieces of the start-up that main() runs each on a thread of its own (a std::jthread, joined
// when it goes), so that the main window's first text finds them done:
// - reads the system's font configuration; started first, while the application connects to the
//   display, where it would take the window's build that long again;
void ReadFontConfiguration();
// - fills the toolkit's font database (its functions share one lock), so that the first text only
//   loads its font; started once the application exists, and made after it, so that it goes first.
void FillFontDatabase();

// An exception that reaches the event loop shows an error box and ends the loop with exit code 1.
class KorvanApplication : public QApplication {
  Q_OBJECT
 public:
  KorvanApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// The error box of an exception nobody handled.
void ShowFatalError(const std::string& what);
// Runs `body`; an exception escaping it is reported and gives exit code 1.
int RunProtected(const std::function<int()>& body, const std::function<void(const std::string&)>& report);

// The window names (objectName) in creation order; the main window is "MainWindowForm".
extern const std::array<std::string_view, 15> kWindowOrder;

// What the start-up work hands to pages that other subsystems own; their controllers set these
// when they join (an unset hook is skipped).
struct StartupPageHooks {
  std::function<void(const PreviewSwitches&)> applyPreviewSwitches;  // the file manager panel
  std::function<void(bool visible)> setMelodyPlayButtonVisible;      // the melody page
};

class KorvanApp {
 public:
  // `args`: the command-line arguments after the program name. Services left null do nothing;
  // the frame service is always the application's own.
  explicit KorvanApp(std::vector<std::string> args = {}, AppServices services = {});
  ~KorvanApp();
  KorvanApp(const KorvanApp&) = delete;
  KorvanApp& operator=(const KorvanApp&) = delete;

  // The main unit's start state, the application window's title, the fifteen windows (all but
  // the main window hidden) and the wiring. Once.
  void Create();
  // Shows the main window, runs the message loop until it has closed, then the end of the
  // program (pause for the exit sound, player and sounds released). Returns the exit code.
  int Run();

  MainWindow* Main() const { return main_; }
  // The about box, built in its shell's place when first asked for (EnsureParts builds it too).
  AboutDialog* About();
  // The input box likewise.
  InputDialog* Input();
  // All fifteen, in creation order (a window not built yet is its placeholder).
  const std::vector<QWidget*>& Windows() const { return windows_; }
  QWidget* Window(std::string_view name) const;
  // A subsystem's real window takes the place of the shell of the same object name (kept in the
  // creation order); the shell goes. False when there is no such shell.
  bool ReplaceWindow(QWidget* window);

  ProgramMain& Controller() { return *controller_; }
  UiSounds& Sounds() { return *sounds_; }
  // ShowMessageBox for every component: the icon's sound, the application title, task-modal.
  MessageBoxPrompter& Messages() { return *messages_; }
  StatusProgress& Progress() { return *progress_; }
  QtFileChooser& Files() { return *files_; }
  BusyState& Busy() { return busy_; }
  // All of the above as one value, the application's own seams.
  Seams OwnSeams();

  // What the program builds once the main window is first drawn: `build` runs once, right after
  // the first paint and before the start-up's own work there, or sooner when a command or a
  // close reaches the window first. Given before the window is shown.
  void DeferParts(std::function<void()> build) { buildParts_ = std::move(build); }
  // Runs the deferred build when it has not run yet, and builds the about and input boxes.
  void EnsureParts();

  // Connects the settings file to the main window: its geometry is applied at the first show
  // and read back before the file is written, and its recent-files list is the settings' list.
  // `settings` should be the AppServices' settings service; it is detached again when the
  // application goes. Creates the windows first when needed.
  void AttachSettings(SettingsFileService& settings);

  // The family prefixes the about box lists models of (the firmware's discovery gate).
  void SetAboutFamilyPrefixes(std::vector<std::string> prefixes) { aboutPrefixes_ = std::move(prefixes); }

  StartupPageHooks pageHooks;

  // The about command.
  void ShowAbout();
  QStringList AboutModels() const;

 private:
  class Frame;
  template <typename W>
  bool BuildInPlace(W*& window);

  std::vector<std::string> args_;
  AppServices services_;

  BusyState busy_;
  std::unique_ptr<UiSounds> sounds_;
  std::unique_ptr<QtPrompter> qtPrompter_;
  std::unique_ptr<MessageBoxPrompter> messages_;
  std::unique_ptr<StatusProgress> progress_;
  std::unique_ptr<QtFileChooser> files_;
  std::unique_ptr<Frame> frame_;
  std::unique_ptr<ProgramMain> controller_;
  std::unique_ptr<MainWindowSettingsGlue> settingsGlue_;
  SettingsFileService* attachedSettings_ = nullptr;
  std::vector<std::string> aboutPrefixes_;
  std::function<void()> buildParts_;

  MainWindow* main_ = nullptr;
  AboutDialog* about_ = nullptr;
  // What the first show asked of the about box before it was built.
  bool aboutTextWanted_ = false;
  bool aboutPictureWanted_ = false;
  InputDialog* input_ = nullptr;
  std::vector<QWidget*> windows_;
  bool created_ = false;
  bool running_ = false;
};

}  // namespace korvan
