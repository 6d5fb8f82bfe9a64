// The values kept in "Korvan.ini": given their first-show defaults, read once when the main
// window is first shown, written once when its close is accepted. Each record below is the
// state of one owner (the program itself, FileMan's connection, the file manager, the
// idle-screen editor, the patch server client); the owners copy from and back into them.
//
// Paths are kept as the file system spells them (UTF-8 on Linux); the other texts are
// Windows-1251 bytes as everywhere in the domain.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/recent_files.h"
#include "platform/ini_file.h"
#include "platform/status.h"

namespace korvan {

class SecretStore;

inline constexpr std::string_view kSettingsFileName = "Korvan.ini";
inline constexpr int kMinMainWindowWidth = 630;

// The patch server the program talks to unless the user names another, and the two addresses
// earlier versions shipped with; a file still holding one of those is moved to the current one.
inline constexpr std::string_view kDefaultPatchServerUrl = "http://patches.korvanta.example.net/server.php";
inline constexpr std::string_view kOldPatchServerUrls[] = {
    "http://korvanta.example.net/patches/server.php",
    "http://www.korvanta.example.org/sps/server.php",
};

// The main window's normal (not maximized) position and size, in screen pixels.
struct WindowGeometry {
  int left = 0;
  int top = 0;
  int width = 800;
  int height = 600;
};

// Section Global.
struct GlobalSettings {
  std::filesystem::path mmfPlayer;   // external melody player
  std::filesystem::path ma3dll;      // sound emulator library outside ProgramFolder
  bool autoApply = false;
  bool dontShowApplied = false;
  bool replaceInPlace = false;
  std::filesystem::path lastOpenedFile;
  bool forceExtMmfPlayer = false;
  // Filled by the window with its geometry as created before loading: a missing key keeps it.
  WindowGeometry window;
  bool maximized = false;
  bool developer = false;            // read only; the file keeps what the user set by hand
  bool soundOff = false;
  bool melodyPlayerAvailable = false;  // no key: set when MMFPlayer is not empty
};

// The connection part of FileManState (section FileManager).
struct FileManConnectionSettings {
  int portNumber = 0;                // COMPort; 0 stands for 1 when used
  std::string portName;              // PortName: the device path; empty: derived from COMPort
  int baudRate = 0;                  // 0 stands for 115200 when used
  bool pimsMode = false;             // PIMS
  bool blockingTransport = true;     // NewFMMode
  bool addHiddenMidlets = true;
  bool uafamPaths = false;           // UAFAM; 1 when the key is missing from an existing file
  bool askSettings = false;          // no key
};

// The file manager's own options (section FileManager).
struct FileManagerSettings {
  bool readFS = true;
  std::filesystem::path compPath;    // PC folder of the left pane
  bool autoMel = true;
  bool autoAni = true;
  bool phonePreview = false;
  bool autoZoomView = false;         // 1 when the key is missing from an existing file
  bool sortJava = false;
  bool integralSpace = false;
};

// The idle-screen editor's state (section ExtraDesktop).
struct ExtraDesktopSettings {
  std::filesystem::path background;
  std::filesystem::path fontBin;
  // The display-size item to select. Kept as read when no item matches, so it is written back
  // unchanged; the editor replaces it with the text of the item the user picks.
  std::string display = "128x128";
  int fontStyle = 0;
};

// The patch server and proxy (section Update).
struct UpdateSettings {
  std::string url;
  std::string lastTime;
  bool useProxy = false;
  std::string proxyServer;
  int proxyPort = 0;
  std::string proxyUser;
  std::string proxyPass;             // plain in memory; protected in the file
  // A sealed ProxyPass that does not open here (no key, another key, another system): written
  // back as it was read until a new password is set, and why the key was refused, if it was.
  std::string sealedProxyPass;
  std::string proxyPassProblem;
};

struct Settings {
  GlobalSettings global;
  FileManConnectionSettings connection;
  FileManagerSettings fileManager;
  ExtraDesktopSettings extraDesktop;
  UpdateSettings update;
  RecentFiles recentFiles;           // section History
  // The file as read. Saving writes into it, so sections, keys and comments this program does
  // not know, and keys it never writes (Developer), are kept as they were.
  IniFile stored;
};

// Every value to its first-show default; the window geometry is left alone (it is the window's
// as created) and `stored` is emptied.
void SetSettingsDefaults(Settings& settings);

// Reads the sections Global, FileManager, ExtraDesktop, Update and History from `ini` into the
// records, over the values they hold (a missing key keeps the window geometry as it is).
void LoadSettings(const IniFile& ini, Settings& settings, const SecretStore& secrets);
// Writes the same sections into `ini`. Values holding CR or LF are not written (the key keeps
// what the file had) and such recent entries are dropped. Fails only when the proxy password
// could not be protected (it is then never written in the clear: a sealed value read from the
// file stays, else it is written empty) or when a sealed value is kept because its key was
// refused.
Status SaveSettings(IniFile& ini, const Settings& settings, const SecretStore& secrets);

// Reads `file` into `settings.stored` and the records. A missing file is not an error and reads
// nothing; a file that exists but cannot be read fails and leaves the records as they were.
Status LoadSettings(const std::filesystem::path& file, Settings& settings, const SecretStore& secrets);
// Writes the records into `settings.stored` and saves it to `file` (atomically; created when
// missing). A failure names what was not saved; the caller shows it once.
Status SaveSettings(const std::filesystem::path& file, Settings& settings, const SecretStore& secrets);

// Run after loading, also when there was no file: an empty or old patch-server address becomes
// the built-in one.
void ApplyUpdateAddressRule(UpdateSettings& update);

// The index of the item whose text equals `display` ignoring case, -1 when none does.
int FindDisplayItem(const std::vector<std::string>& items, std::string_view display);

// One screen's available area, in the same pixels as WindowGeometry.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Left and Top may be negative (a screen left of or above the primary one). A window whose
// title strip cannot be reached on any screen is moved onto the screen it overlaps most (the
// first one when it overlaps none), shrunk to fit it but not below the minimum width.
WindowGeometry PlaceOnVisibleScreen(const WindowGeometry& window, const std::vector<ScreenRect>& screens);

}  // namespace korvan
