// What the file manager's controllers share: the context it was made with, the one set of
// controls, the actions over FileMan with their phone steps, and the guard of every command;
// and the few things each part offers the others. The FileManagerController builds the parts
// and hands each only what it uses of the others.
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
struct LocalEntry;
struct PaneRow;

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

  FileMan& fm() const { return *ctx.fm; }
  // Every phone step of the file manager goes through these.
  PhoneSteps& steps() const { return actions.steps; }
  void SetStatus(const QString& text) const;
  void Warn(const QString& text) const;
  void Fail(const QString& text) const;
  std::filesystem::path Work(const std::string& name) const { return ctx.workFolder / name; }
};

// ---------------------------------------------------------------- what the parts offer

// Phone mode: the lost-link handling after a phone step, and the idle-screen command.
class PhoneModeCommands {
 public:
  // A lost link closes, says so and connects again; true then.
  virtual bool HandlePhoneLinkLost() = 0;
  virtual void OpenExtraDesktopEditor() = 0;

 protected:
  ~PhoneModeCommands() = default;
};

// The PC pane as the preview strip uses it.
class PcPane {
 public:
  virtual const PaneRow* Row(int row) const = 0;
  virtual int CurrentRow() const = 0;
  virtual const LocalEntry* Entry(const PaneRow& row) const = 0;
  virtual const std::filesystem::path& Folder() const = 0;
  virtual void ListLocalDir() = 0;

 protected:
  ~PcPane() = default;
};

// The phone pane as the preview strip and phone mode use it.
class PhonePane {
 public:
  virtual const PaneRow* Row(int row) const = 0;
  virtual int CurrentRow() const = 0;
  // The Windows-1251 name of a row's file or folder.
  virtual std::string NameOf(const PaneRow& row) const = 0;
  virtual void ShowPhoneDir(const std::string& refresh) = 0;

 protected:
  ~PhonePane() = default;
};

// Which pane the buttons act on (the commands).
class PaneFocus {
 public:
  virtual bool PhonePaneFocused() const = 0;

 protected:
  ~PaneFocus() = default;
};

// The preview strip as the panes and the commands use it.
class PanePreview {
 public:
  virtual void PreviewPcFile(int row) = 0;
  virtual void PreviewPhoneFile(int row, bool forced) = 0;
  virtual void UpdatePlayButton() = 0;
  virtual void PlaySelectedMelody() = 0;

 protected:
  ~PanePreview() = default;
};

// Texts: UTF-8 from Qt, Windows-1251 on the phone.
QString Q(const std::string& utf8);
QString FromPhone(const std::string& cp1251);
std::string ToPhone(const QString& text);

// While an action runs: the panes, the menu and the toolbar take no input; Abort (and Escape)
// does, and what the user gives meanwhile is dropped by the wait.
class ActionScope {
 public:
  // `pcFolder`: where a phone file that could not be put back is kept (the PC pane's folder).
  ActionScope(const FileManagerParts& parts, bool showAbort, const std::filesystem::path& pcFolder);
  ~ActionScope();
  ActionScope(const ActionScope&) = delete;
  ActionScope& operator=(const ActionScope&) = delete;

 private:
  const FileManagerParts& parts_;
  std::vector<QWidget*> disabled_;
  BusyWait wait_;
};

// The file manager's own progress: its bar, and pumps that let the abort button through;
// Escape during an action with the abort button shown runs `abort`.
std::unique_ptr<ProgressSink> MakePaneProgress(const FileManagerParts& parts, std::function<void()> abort);

}  // namespace korvan
