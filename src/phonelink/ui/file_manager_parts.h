// What the file manager's controllers share: the context it was made with, the one set of
// controls, the actions over FileMan, the guard of every command, and each other. The
// FileManagerController builds them and fills this in; each controller reads it.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app_services.h"
#include "core/settings.h"
#include "firmware/description_library.h"
#include "phonelink/file_man.h"
#include "phonelink/file_manager_actions.h"
#include "phonelink/file_manager_gate.h"
#include "phonelink/ui/file_manager_panel.h"
#include "platform/prompter.h"
#include "platform/sound_sink.h"
#include "platform/ui/busy_wait.h"

class QDialog;

namespace korvan {

class MainWindow;
class PhoneConnectionController;
class PhoneModeController;
class LocalPaneController;
class PhonePaneController;
class PreviewStripController;
class FileCommandsController;

struct FileManagerContext {
  MainWindow* main = nullptr;
  FileMan* fm = nullptr;
  Settings* settings = nullptr;           // FileManager, connection and idle-screen values
  DescriptionLibrary* library = nullptr;  // where the phone's profile is looked up
  FirmwareService* firmware = nullptr;    // the image is closed before phone mode
  // The one connect path: the settings dialog, FmConnect, the lost-link handling.
  PhoneConnectionController* connection = nullptr;
  Prompter* prompter = nullptr;
  MelodyPlayer* player = nullptr;
  std::function<bool()> playerAvailable;
  std::function<bool()> closingDown;
  std::function<void()> updateMenuState;
  QDialog* suiteOrderWindow = nullptr;
  QDialog* extraDesktopWindow = nullptr;
  // The idle-screen editor's whole showing, given the layout fetched from the phone (empty: none)
  // and whether it may be sent back. Unset: the window above is shown as it is.
  std::function<void(const std::string& layout, bool uploadEnabled)> runExtraDesktopEditor;
  // Shows a window modally; tests replace it so nothing blocks.
  std::function<void(QDialog&)> runModal;
  std::filesystem::path workFolder;  // the process's private temporary folder
};

struct FileManagerParts {
  FileManagerContext& ctx;
  const FileManagerControls& ui;
  FileManagerActions& actions;
  ActionGate& gate;
  PhoneModeController* mode = nullptr;
  LocalPaneController* local = nullptr;
  PhonePaneController* phone = nullptr;
  PreviewStripController* preview = nullptr;
  FileCommandsController* commands = nullptr;

  FileMan& fm() const { return *ctx.fm; }
  void SetStatus(const QString& text) const;
  void Warn(const QString& text) const;
  void Fail(const QString& text) const;
  std::filesystem::path Work(const std::string& name) const { return ctx.workFolder / name; }
};

// Texts: UTF-8 from Qt, Windows-1251 on the phone.
QString Q(const std::string& utf8);
QString FromPhone(const std::string& cp1251);
std::string ToPhone(const QString& text);

// While an action runs: the panes, the menu and the toolbar take no input; Abort (and Escape)
// does, and what the user gives meanwhile is dropped by the wait.
class ActionScope {
 public:
  ActionScope(const FileManagerParts& parts, bool showAbort);
  ~ActionScope();
  ActionScope(const ActionScope&) = delete;
  ActionScope& operator=(const ActionScope&) = delete;

 private:
  const FileManagerParts& parts_;
  std::vector<QWidget*> disabled_;
  BusyWait wait_;
};

// The file manager's own progress: its bar, and pumps that let the abort button through.
std::unique_ptr<ProgressSink> MakePaneProgress(const FileManagerParts& parts);

}  // namespace korvan
