// Connecting to the phone from the main window, the one connect path of the program: the
// connection settings dialog when the port needs it (or the user asked for it), FmConnect with
// the dialog shown again after a port that did not open or a phone that did not answer, the
// title and menu state of phone mode, and the lost-link handling every phone command runs after
// a time-out. The settings record keeps what the dialog chose.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "core/seams.h"
#include "core/settings.h"
#include "firmware/description_library.h"
#include "phonelink/file_man.h"

namespace korvan {

class ConnectionSettingsDialog;
class MainWindow;
class MessageBoxPrompter;

struct PhoneConnectionContext {
  FileMan* fileMan = nullptr;
  DescriptionLibrary* library = nullptr;
  Settings* settings = nullptr;  // the record the settings file is written from
  Seams seams;                   // prompter (required), progress, busy
  std::function<void()> updateMenuState;
  std::function<bool()> closingDown;  // the main window is closing: no reconnect
};

// Where the file manager's panes join a connect and a close (unset: skipped).
struct PhoneConnectionHooks {
  // Before each attempt, once the connection values are taken: the panes made ready.
  std::function<void()> connecting;
  std::function<void()> connected;
  std::function<void()> closed;
  // Phone mode's own switch: when set, the connection-settings command goes through it, so that
  // the program is in one state (the image closed, the panes shown).
  std::function<void()> connectionSettings;
  // The transfers' own progress while connected (unset: the seams').
  ProgressSink* progress = nullptr;
};

class PhoneConnectionController : public QObject {
  Q_OBJECT
 public:
  // Registers the phone menu's connection-settings command (kTagConnectionSettings).
  PhoneConnectionController(MainWindow& window, ConnectionSettingsDialog& dialog, PhoneConnectionContext context);

  PhoneConnectionHooks hooks;
  // The ports offered in the dialog's list (the serial ports present).
  std::function<std::vector<std::string>()> ports;
  // Shows the dialog modally; tests replace it.
  std::function<void(ConnectionSettingsDialog&)> runDialog;

  // The dialog filled from the settings, shown, and read back into them; false when cancelled.
  bool AskConnectionSettings();
  // Phone mode on: the dialog when needed, then FmConnect until it connects, the user cancels
  // the dialog or no profile names the phone; the description holding the phone's profile
  // becomes the current one. True when connected.
  bool OpenPhoneLink();
  // Phone mode off: the link closed, the title and status texts back, the menu state.
  void ClosePhoneLink();
  // Nothing while a phone operation runs; else the link is closed and opened again with the
  // dialog shown first.
  void ConnectionSettingsMenuClick();
  // After a phone command: the link was lost (and the program is not closing).
  bool IsPhoneLinkLost() const;
  // For a lost link: close, say so, connect again (one reconnect at a time).
  void HandlePhoneLinkLost();

  FileMan& fileMan() { return *ctx_.fileMan; }
  ConnectionSettingsDialog& dialog() { return dialog_; }

 private:
  void SetStatusText(const std::string& text);
  FileManHooks FileManHooksOf();

  MainWindow& window_;
  ConnectionSettingsDialog& dialog_;
  PhoneConnectionContext ctx_;
  bool reconnecting_ = false;
};

}  // namespace korvan
