// The frame around the one message loop: the main unit's start state, the main window's one-time
// start-up work at first show, and the orderly close. Everything it does in other subsystems
// goes through AppServices, so the order is testable without windows.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_services.h"
#include "core/busy_guard.h"
#include "platform/prompter.h"
#include "core/ui_sounds.h"

namespace korvan {

inline constexpr std::string_view kProductName = "Korvanta Workbox";
inline constexpr std::string_view kVersionText = "5.4";

// Product name + " v" + version, and " - [" + suffix + "]" for a non-empty suffix (the open
// image's file name or the phone's model).
std::string AppTitle(std::string_view suffix = {});

// What the first command-line argument asks for at first show.
struct CommandLineChoice {
  enum Kind { Nothing, Open, Warn };
  Kind kind = Nothing;
  std::filesystem::path path;
  std::string warning;  // UTF-8, for Warn
};
// ".bin", ".cla" and ".s3" open when the file exists, ".tfs" when its ".cfg" exists too (the
// extension ignoring case). A missing file, a ".tfs" without its ".cfg" or another extension
// gives one warning; no argument or an empty one gives nothing.
CommandLineChoice ClassifyCommandLine(const std::vector<std::string>& args);

// The sound emulator library names, with this platform's shared-library suffix.
std::string EmulatorLibraryFileName(std::string_view baseName);
// The first emulator library in `programFolder`, else the configured path when not empty.
std::optional<std::filesystem::path> ChooseEmulatorLibrary(const std::filesystem::path& programFolder,
                                                           std::string_view configured);

// The temporary files some commands leave in the program folder; deleted at an accepted close.
extern const std::array<std::string_view, 9> kTempFileExtensions;
// Deletes "temp.<ext>" for each of them in `programFolder`, and the TFS browser's "temp.mel";
// failures are ignored.
void DeleteTempFiles(const std::filesystem::path& programFolder);

class ProgramMain {
 public:
  // `prompter` shows message boxes the ShowMessageBox way (with sounds and the app title);
  // `busy` may be null.
  ProgramMain(AppServices services, UiSounds& sounds, Prompter* prompter, BusyState* busy);

  void SetProgramFolder(std::filesystem::path folder) { programFolder_ = std::move(folder); }
  void SetCommandLine(std::vector<std::string> args) { args_ = std::move(args); }
  // The folder the interface-sound override files are looked for in (the working folder).
  void SetSoundFolder(std::filesystem::path folder) { soundFolder_ = std::move(folder); }

  // Before any window exists.
  void InitMainUnit();
  // The main window's show handler; does its work on the first show only. After the first
  // paint the sound library loads in the background and the command line's file opens.
  void StartMainWindow();
  // The main window's close handler; false keeps the window open.
  bool CloseMainWindow();
  // After the message loop: the pause for the exit sound unless sounds are off, unloading the
  // emulator library, freeing the sounds.
  void FinishProgram();

  bool FirstShowPending() const { return firstShowPending_; }
  bool OpenTfsRequested() const { return openTfsRequested_; }
  void SetOpenTfsRequested(bool v) { openTfsRequested_ = v; }
  bool MainWindowReady() const { return mainWindowReady_; }
  // The command line's file was opened (or its warning shown), after the first paint.
  bool CommandLineDone() const { return commandLineDone_; }
  // The sound library is bound (or has failed) and the start sound was played.
  bool PlayerReady() const { return playerReady_; }
  bool MainWindowClosed() const { return mainWindowClosed_; }
  bool ClosingDown() const { return closingDown_; }
  int ReselectFrame() const { return reselectFrame_; }
  const std::filesystem::path& ProgramFolderPath() const { return programFolder_; }

 private:
  bool SoundOff() const { return settings().SoundOff(); }
  DescriptionService& descriptions() const { return *services_.descriptions; }
  SettingsService& settings() const { return *services_.settings; }
  PlayerService& player() const { return *services_.player; }
  FirmwareService& firmware() const { return *services_.firmware; }
  PatchLibraryService& patches() const { return *services_.patches; }
  PhoneService& phone() const { return *services_.phone; }
  FrameService& frame() const { return *services_.frame; }
  void LoadPlayerLibrary();
  // The melody button and the start sound, once the sound library is bound or has failed.
  void PlayerLibraryReady();
  void OpenCommandLineFile();
  void RefreshMenus();

  AppServices services_;
  UiSounds& sounds_;
  Prompter* prompter_;
  BusyState* busy_;
  std::filesystem::path programFolder_;
  std::filesystem::path soundFolder_;
  std::vector<std::string> args_;

  bool firstShowPending_ = false;
  bool openTfsRequested_ = false;
  bool mainWindowReady_ = false;
  bool mainWindowClosed_ = false;
  bool closingDown_ = false;
  bool commandLineDone_ = false;
  bool playerReady_ = false;
  int reselectFrame_ = -1;
};

}  // namespace korvan
