#include "core/program_main.h"

#include <system_error>

#include "core/message_box.h"
#include "platform/cp1251.h"
#include "platform/program_folder.h"

namespace korvan {
namespace {

bool IsFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

std::string Quoted(const std::filesystem::path& p) { return "\"" + p.string() + "\""; }

}  // namespace

std::string AppTitle(std::string_view suffix) {
  std::string title(kProductName);
  title += " v";
  title += kVersionText;
  if (!suffix.empty()) {
    title += " - [";
    title += suffix;
    title += "]";
  }
  return title;
}

CommandLineChoice ClassifyCommandLine(const std::vector<std::string>& args) {
  CommandLineChoice choice;
  if (args.empty() || args.front().empty()) return choice;
  const std::filesystem::path path = args.front();
  const std::string ext = AsciiLowerCopy(path.extension().string());
  choice.path = path;
  const bool binary = ext == ".bin" || ext == ".cla" || ext == ".s3";
  if (!binary && ext != ".tfs") {
    choice.kind = CommandLineChoice::Warn;
    choice.warning = "Files of this type cannot be opened: " + Quoted(path);
    return choice;
  }
  if (!IsFile(path)) {
    choice.kind = CommandLineChoice::Warn;
    choice.warning = "The file " + Quoted(path) + " does not exist.";
    return choice;
  }
  if (ext == ".tfs") {
    std::filesystem::path cfg = path;
    cfg.replace_extension(".cfg");
    if (!IsFile(cfg)) {
      choice.kind = CommandLineChoice::Warn;
      choice.warning = "The TFS image " + Quoted(path) + " cannot be opened without its listing file " +
                       Quoted(cfg) + ".";
      return choice;
    }
  }
  choice.kind = CommandLineChoice::Open;
  return choice;
}

std::string EmulatorLibraryFileName(std::string_view baseName) { return std::string(baseName) + ".so"; }

std::optional<std::filesystem::path> ChooseEmulatorLibrary(const std::filesystem::path& programFolder,
                                                           std::string_view configured) {
  for (std::string_view base : {"M5_EmuSmw5", "ma3smwemu_gsm"}) {
    std::filesystem::path p = programFolder / EmulatorLibraryFileName(base);
    if (IsFile(p)) return p;
  }
  if (!configured.empty()) return std::filesystem::path(configured);
  return std::nullopt;
}

namespace {

void DeleteTempFile(const std::filesystem::path& programFolder, std::string_view ext) {
  const std::filesystem::path p = programFolder / ("temp." + std::string(ext));
  std::error_code ec;
  const auto st = std::filesystem::symlink_status(p, ec);
  if (!ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st)) std::filesystem::remove(p, ec);
}

}  // namespace

const std::array<std::string_view, 9> kTempFileExtensions = {"mmf", "dat", "bmp", "jpg", "ani",
                                                             "gif", "png", "mid", "wav"};

void DeleteTempFiles(const std::filesystem::path& programFolder) {
  // The TFS browser plays a melody from "temp" and the file's own extension; of those, only a
  // ".mel" file is none of the names above.
  constexpr std::string_view kTfsMelody = "mel";
  for (std::string_view ext : kTempFileExtensions) DeleteTempFile(programFolder, ext);
  DeleteTempFile(programFolder, kTfsMelody);
}

ProgramMain::ProgramMain(AppServices services, UiSounds& sounds, Prompter* prompter, BusyState* busy)
    : services_(WithDoNothingDefaults(services)), sounds_(sounds), prompter_(prompter), busy_(busy) {}

void ProgramMain::InitMainUnit() {
  firstShowPending_ = true;
  openTfsRequested_ = false;
  mainWindowReady_ = false;
  mainWindowClosed_ = false;
  closingDown_ = false;
  reselectFrame_ = -1;
}

void ProgramMain::StartMainWindow() {
  if (!firstShowPending_) return;
  frame().SetAppTitle(AppTitle());
  frame().FillAboutText();
  if (programFolder_.empty()) programFolder_ = ProgramFolder();
  frame().AttachPagesLock();
  firstShowPending_ = false;

  descriptions().LoadDescriptions(programFolder_);
  patches().CreatePackList();
  settings().SetDefaults();
  frame().HideDriveListItem();
  const std::filesystem::path ini = programFolder_ / "Korvan.ini";
  if (IsFile(ini)) settings().LoadSettings(ini);
  settings().ApplyUpdateAddressRule();
  frame().ApplyPreviewSwitches(settings().Preview());
  frame().SetUpStatusBar();
  patches().CreateFileLists();
  mainWindowReady_ = true;
  frame().LoadAboutPicture();

  sounds_.SetPlayer(&player().Player());
  sounds_.LoadUiSounds(soundFolder_);

  // The window comes up with its menus right. Once it is drawn, the sound library (the
  // synthesiser and its sound font) starts loading on a thread of its own, which would only slow
  // the window down before, and the command line's image opens meanwhile, so that its progress
  // and any box it asks come up over the window. The start sound plays when the library is ready.
  RefreshMenus();
  frame().AfterFirstPaint([this] {
    if (mainWindowClosed_) return;
    LoadPlayerLibrary();
    OpenCommandLineFile();
  });
}

void ProgramMain::LoadPlayerLibrary() {
  if (auto library = ChooseEmulatorLibrary(programFolder_, settings().EmulatorLibrarySetting()))
    player().SelectPlayerLibraryInBackground(*library, [this](bool) { PlayerLibraryReady(); });
  else
    PlayerLibraryReady();
}

void ProgramMain::PlayerLibraryReady() {
  frame().SetMelodyPlayButtonVisible(settings().MelodyPlayerAvailable() || player().LibraryLoaded());
  // A close that came first has its own sound.
  if (!closingDown_ && !mainWindowClosed_) sounds_.Play(UiSound::Start);
  playerReady_ = true;
}

void ProgramMain::OpenCommandLineFile() {
  const CommandLineChoice choice = ClassifyCommandLine(args_);
  if (choice.kind == CommandLineChoice::Open) {
    firmware().OpenFirmwareByName(choice.path);
  } else if (choice.kind == CommandLineChoice::Warn && prompter_ != nullptr) {
    prompter_->MessageBox(choice.warning, {}, mb::IconWarning | mb::Ok);
  }
  RefreshMenus();
  commandLineDone_ = true;
}

void ProgramMain::RefreshMenus() {
  frame().UpdateMenuState();
  frame().RebuildRecentMenu();
}

bool ProgramMain::CloseMainWindow() {
  if (mainWindowClosed_) return true;
  // A long operation is pumping events: its buffers are in use, so the close waits for it.
  if (busy_ != nullptr && busy_->IsBusy()) {
    busy_->DeferClose();
    return false;
  }
  closingDown_ = true;
  if (phone().PhoneMode()) phone().CloseFileManager();
  phone().ReleaseThreadedPort();
  if (!firmware().CloseFirmware(true)) {
    closingDown_ = false;
    return false;
  }
  mainWindowClosed_ = true;
  player().StopMelody();
  sounds_.Play(UiSound::Exit);
  // The file is written once per run, so a refused write is said once, not lost.
  if (Status saved = settings().SaveSettings(programFolder_ / "Korvan.ini"); !saved && prompter_ != nullptr)
    prompter_->MessageBox(saved.message, {}, mb::IconError | mb::Ok);
  DeleteTempFiles(programFolder_);
  firmware().FreeTfsLists();
  patches().FreePatchLibrary();
  descriptions().FreeDescriptions();
  firmware().FreeImage();
  frame().DetachPagesLock();
  return true;
}

void ProgramMain::FinishProgram() {
  if (!SoundOff()) frame().Pause(1000);
  player().UnloadPlayerLibrary();
  sounds_.FreeUiSounds();
}

}  // namespace korvan
