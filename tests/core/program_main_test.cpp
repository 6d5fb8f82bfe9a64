/*
 * Drives ProgramMain through start-up, close and finish against RecordedServices, a double that
 * implements every service interface and logs each call, so tests can compare exact call orders.
 * Before each test the fixture wires UiSounds to the double's player, gives ProgramMain the
 * services, a scripted prompter and a BusyState, points it at temporary program and sound folders
 * and calls InitMainUnit. StartMainWindow runs the first show and passes follow-up work to
 * AfterFirstPaint. The double runs that work at once, or stores it for the test to run later, and
 * it holds the background library callback until the test fires it. Command-line classification,
 * emulator library choice, temp-file cleanup and the title are tested as free functions.
 */
#include "core/program_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using testing::ScriptedPrompter;
using testing::TempDir;
using testing::WriteFile;

// Every service at once, logging each call in order.
class RecordedServices : public DescriptionService,
                         public SettingsService,
                         public PlayerService,
                         public FirmwareService,
                         public PatchLibraryService,
                         public PhoneService,
                         public FrameService,
                         public MelodyPlayer {
 public:
  // Every logging override appends one fixed string here; tests clear it between phases and
  // compare whole sequences.
  std::vector<std::string> log;
  // Read both by SoundOff and by the fixture's UiSounds lambda, so changing it mid-test mutes the
  // sounds from then on.
  bool soundOff = false;
  // Returned by PhoneMode; with it set, the accepted close begins with CloseFileManager, and with
  // it clear, a cancelled close logs no CloseFileManager.
  bool phoneMode = false;
  std::deque<bool> closeAnswers;  // CloseFirmware results; true when empty
  // Returned as EmulatorLibrarySetting; it stays empty in the fixture tests, so a library can only
  // come from the program folder.
  std::string ma3dll;
  // Stays at -1 until Pause is called, which lets a test tell "no pause" apart from any real
  // duration.
  int pauseMs = -1;
  // Owned copies of each buffer passed to PlayBuffer, for comparison with entries of the sound
  // table.
  std::vector<std::vector<std::uint8_t>> played;
  // Empty until SelectPlayerLibraryInBackground is called, so tests use its truth value to see
  // whether a background load was requested.
  std::function<void(bool)> libraryReady;
  // What LibraryLoaded reports; a test sets it before firing libraryReady so the program sees a
  // loaded library.
  bool libraryLoaded = false;
  // The work the first show leaves for after the first paint; run by the test.
  std::vector<std::function<void()>> afterPaint;
  // Run the work left for after the first paint at once, as a frame without a screen does.
  bool paintAtOnce = true;
  // Returned by SaveSettings, letting a test make the settings write fail.
  Status saveResult = Status::Ok();

  // Every service slot points at this one object, so a single log records calls across all seven
  // interfaces; MelodyPlayer is reached through Player().
  AppServices All() { return {this, this, this, this, this, this, this}; }

  // DescriptionService
  void LoadDescriptions(const std::filesystem::path&) override { log.push_back("LoadDescriptions"); }
  void FreeDescriptions() override { log.push_back("FreeDescriptions"); }
  // SettingsService
  void SetDefaults() override { log.push_back("SetDefaults"); }
  // Logs only the file name, so expected strings do not depend on the temporary folder's path.
  void LoadSettings(const std::filesystem::path& p) override { log.push_back("LoadSettings " + p.filename().string()); }
  void ApplyUpdateAddressRule() override { log.push_back("ApplyUpdateAddressRule"); }
  Status SaveSettings(const std::filesystem::path& p) override {
    log.push_back("SaveSettings " + p.filename().string());
    return saveResult;
  }
  bool SoundOff() const override { return soundOff; }
  std::string EmulatorLibrarySetting() const override { return ma3dll; }
  bool MelodyPlayerAvailable() const override { return true; }
  // PlayerService
  bool SelectPlayerLibrary(const std::filesystem::path& p) override {
    log.push_back("SelectPlayerLibrary " + p.string());
    return true;
  }
  // Held until the test says the library is ready, as a load on the loader thread would be.
  void SelectPlayerLibraryInBackground(const std::filesystem::path& p, std::function<void(bool)> ready) override {
    log.push_back("SelectPlayerLibraryInBackground " + p.string());
    // Keeps the callback without calling it, so the load counts as still running until the test
    // calls libraryReady.
    libraryReady = std::move(ready);
  }
  bool LibraryLoaded() override { return libraryLoaded; }
  void UnloadPlayerLibrary() override { log.push_back("UnloadPlayerLibrary"); }
  void StopMelody() override { log.push_back("StopMelody"); }
  // Returning this routes the fixture's sounds into PlayBuffer below, where they are logged and
  // copied.
  MelodyPlayer& Player() override { return *this; }
  // MelodyPlayer (the interface sounds arrive here)
  bool PlayBuffer(std::span<const std::uint8_t> data, std::string_view kind, std::function<void()>) override {
    // The span does not own its bytes, so they are copied into `played` before the call returns.
    played.emplace_back(data.begin(), data.end());
    log.push_back("PlayBuffer " + std::string(kind));
    return true;
  }
  void Stop() override { log.push_back("Player.Stop"); }
  bool IsPlaying() const override { return false; }
  // FirmwareService
  void OpenFirmwareByName(const std::filesystem::path& p) override { log.push_back("Open " + p.filename().string()); }
  bool CloseFirmware(bool ask) override {
    log.push_back(ask ? "CloseFirmware ask" : "CloseFirmware");
    // Once the queued answers run out, every close is accepted, so a test queues only the refusals
    // it needs.
    if (closeAnswers.empty()) return true;
    bool a = closeAnswers.front();
    closeAnswers.pop_front();
    return a;
  }
  void FreeTfsLists() override { log.push_back("FreeTfsLists"); }
  void FreeImage() override { log.push_back("FreeImage"); }
  // PatchLibraryService
  void CreatePackList() override { log.push_back("CreatePackList"); }
  void CreateFileLists() override { log.push_back("CreateFileLists"); }
  void FreePatchLibrary() override { log.push_back("FreePatchLibrary"); }
  // PhoneService
  bool PhoneMode() const override { return phoneMode; }
  void CloseFileManager() override { log.push_back("CloseFileManager"); }
  void ReleaseThreadedPort() override { log.push_back("ReleaseThreadedPort"); }
  // FrameService
  void SetAppTitle(const std::string& t) override { log.push_back("SetAppTitle " + t); }
  void FillAboutText() override { log.push_back("FillAboutText"); }
  void AttachPagesLock() override { log.push_back("AttachPagesLock"); }
  void DetachPagesLock() override { log.push_back("DetachPagesLock"); }
  void HideDriveListItem() override { log.push_back("HideDriveListItem"); }
  void ApplyPreviewSwitches(const PreviewSwitches&) override { log.push_back("ApplyPreviewSwitches"); }
  void SetUpStatusBar() override { log.push_back("SetUpStatusBar"); }
  void LoadAboutPicture() override { log.push_back("LoadAboutPicture"); }
  void SetMelodyPlayButtonVisible(bool v) override { log.push_back(v ? "PlayButton shown" : "PlayButton hidden"); }
  void AfterFirstPaint(std::function<void()> work) override {
    log.push_back("AfterFirstPaint");
    // With paintAtOnce set, the work runs inside StartMainWindow, and its calls land in the log
    // before StartMainWindow returns.
    if (paintAtOnce) work();
    else afterPaint.push_back(std::move(work));
  }
  void UpdateMenuState() override { log.push_back("UpdateMenuState"); }
  void RebuildRecentMenu() override { log.push_back("RebuildRecentMenu"); }
  void Pause(int ms) override {
    // Recorded before logging so a test can check the duration without parsing the log.
    pauseMs = ms;
    log.push_back("Pause " + std::to_string(ms));
  }
};

// Members are built in declaration order, so services, prompter, busy and both folders exist
// before sounds and program, which take references to them.
class ProgramMainTest : public ::testing::Test {
 protected:
  // The sound-off lambda reads services.soundOff on each call, not once, and InitMainUnit runs
  // only after both folders are set.
  ProgramMainTest()
      : sounds(&services.Player(), [this] { return services.soundOff; }),
        program(services.All(), sounds, &prompter, &busy) {
    program.SetProgramFolder(home.path());
    program.SetSoundFolder(sounds_dir.path());
    program.InitMainUnit();
  }

  RecordedServices services;
  ScriptedPrompter prompter;
  BusyState busy;
  TempDir home;
  TempDir sounds_dir;
  UiSounds sounds;
  ProgramMain program;
};

TEST_F(ProgramMainTest, InitMainUnitSetsTheStartFlags) {
  EXPECT_TRUE(program.FirstShowPending());
  EXPECT_FALSE(program.OpenTfsRequested());
  EXPECT_FALSE(program.MainWindowReady());
  EXPECT_FALSE(program.MainWindowClosed());
  EXPECT_FALSE(program.ClosingDown());
  // InitMainUnit leaves ReselectFrame at -1.
  EXPECT_EQ(program.ReselectFrame(), -1);
}

TEST_F(ProgramMainTest, FirstShowRunsTheStartUpInOrder) {
  // The settings file makes LoadSettings appear, the library file in the program folder is the one
  // chosen, and demo.bin gives the command line something that opens.
  WriteFile(home / "Korvan.ini", "[Global]\n");
  WriteFile(home / EmulatorLibraryFileName("ma3smwemu_gsm"), "x");
  WriteFile(home / "demo.bin", "firmware");
  program.SetCommandLine({(home / "demo.bin").string()});

  // The first show's full order, up to the point where the remaining work is handed to
  // AfterFirstPaint.
  const std::vector<std::string> expected = {
      "SetAppTitle Korvanta Workbox v5.4",
      "FillAboutText",
      "AttachPagesLock",
      "LoadDescriptions",
      "CreatePackList",
      "SetDefaults",
      "HideDriveListItem",
      "LoadSettings Korvan.ini",
      "ApplyUpdateAddressRule",
      "ApplyPreviewSwitches",
      "SetUpStatusBar",
      "CreateFileLists",
      "LoadAboutPicture",
      "UpdateMenuState",
      "RebuildRecentMenu",
      "AfterFirstPaint",
  };
  // Stores the after-paint work so the log can be checked before and after it runs.
  services.paintAtOnce = false;
  program.StartMainWindow();
  // The show is over before the library is bound or the image opened: the window can map.
  EXPECT_EQ(services.log, expected);
  EXPECT_FALSE(program.FirstShowPending());
  EXPECT_TRUE(program.MainWindowReady());
  EXPECT_FALSE(program.CommandLineDone());
  EXPECT_TRUE(services.played.empty());

  // The window is drawn: the library starts loading, the command line's image opens while it
  // loads, and the menus follow the image.
  ASSERT_EQ(services.afterPaint.size(), 1u);
  services.log.clear();
  services.afterPaint[0]();
  EXPECT_EQ(services.log,
            (std::vector<std::string>{"SelectPlayerLibraryInBackground " +
                                          (home / EmulatorLibraryFileName("ma3smwemu_gsm")).string(),
                                      "Open demo.bin", "UpdateMenuState", "RebuildRecentMenu"}));
  EXPECT_TRUE(program.CommandLineDone());
  EXPECT_TRUE(services.played.empty());

  // The library is ready: the melody button and the start sound.
  ASSERT_TRUE(services.libraryReady);
  services.log.clear();
  // Set before the callback fires, so the program sees the library as loaded when it shows the
  // button and plays the start sound.
  services.libraryLoaded = true;
  services.libraryReady(true);
  EXPECT_EQ(services.log, (std::vector<std::string>{"PlayButton shown", "PlayBuffer .mmf"}));
  ASSERT_EQ(services.played.size(), 1u);
  // The start sound's bytes are the Start entry of the sounds table.
  EXPECT_EQ(services.played[0], sounds.Table().entries[static_cast<int>(UiSound::Start)]);
  EXPECT_TRUE(prompter.boxes.empty());
}

// No library file and no setting means no background load, so the after-paint work itself makes
// the player ready and plays the start sound.
TEST_F(ProgramMainTest, WithoutALibraryTheStartSoundPlaysOnceTheWindowIsDrawn) {
  services.paintAtOnce = false;
  program.StartMainWindow();
  EXPECT_TRUE(services.played.empty());
  ASSERT_EQ(services.afterPaint.size(), 1u);
  services.afterPaint[0]();
  EXPECT_FALSE(services.libraryReady);
  EXPECT_TRUE(program.PlayerReady());
  ASSERT_EQ(services.played.size(), 1u);
  EXPECT_EQ(services.played[0], sounds.Table().entries[static_cast<int>(UiSound::Start)]);
  // The external player's setting alone shows the button.
  EXPECT_NE(std::find(services.log.begin(), services.log.end(), "PlayButton shown"), services.log.end());
}

// paintAtOnce is left true, so the background load starts inside StartMainWindow; the close then
// happens before the library reports ready.
TEST_F(ProgramMainTest, ALibraryReadyOnlyAfterTheCloseKeepsTheStartSoundSilent) {
  WriteFile(home / EmulatorLibraryFileName("ma3smwemu_gsm"), "x");
  program.StartMainWindow();
  ASSERT_TRUE(program.CloseMainWindow());
  const std::size_t afterClose = services.played.size();  // the exit sound
  ASSERT_TRUE(services.libraryReady);
  services.libraryReady(true);
  EXPECT_EQ(services.played.size(), afterClose);
}

// The close comes before the stored after-paint work runs, so that work must open nothing and
// touch no menu.
TEST_F(ProgramMainTest, ACloseBeforeTheFirstPaintOpensNothingAfterIt) {
  WriteFile(home / "demo.bin", "firmware");
  program.SetCommandLine({(home / "demo.bin").string()});
  services.paintAtOnce = false;
  program.StartMainWindow();
  ASSERT_TRUE(program.CloseMainWindow());
  ASSERT_EQ(services.afterPaint.size(), 1u);
  services.log.clear();
  services.afterPaint[0]();
  EXPECT_TRUE(services.log.empty());
}

// The home folder holds no Korvan.ini and no library, and the setting is empty.
TEST_F(ProgramMainTest, WithoutSettingsFileNothingIsLoadedButTheAddressRuleRuns) {
  program.StartMainWindow();
  EXPECT_EQ(std::count_if(services.log.begin(), services.log.end(),
                          [](const std::string& s) { return s.starts_with("LoadSettings"); }), 0);
  EXPECT_NE(std::find(services.log.begin(), services.log.end(), "ApplyUpdateAddressRule"), services.log.end());
  // No library anywhere and no setting: nothing is bound.
  EXPECT_EQ(std::count_if(services.log.begin(), services.log.end(),
                          [](const std::string& s) { return s.starts_with("SelectPlayerLibrary"); }), 0);
  EXPECT_FALSE(services.libraryReady);
}

// The first show clears FirstShowPending, so a second call must log nothing.
TEST_F(ProgramMainTest, SecondShowDoesNothing) {
  program.StartMainWindow();
  const auto afterFirst = services.log;
  program.StartMainWindow();
  EXPECT_EQ(services.log, afterFirst);
}

TEST_F(ProgramMainTest, StartSoundIsSilentWithSoundOff) {
  services.soundOff = true;
  program.StartMainWindow();
  EXPECT_TRUE(services.played.empty());
}

// phoneMode is set only after the show, so the close starts with CloseFileManager; the exit sound
// plays before the settings are saved.
TEST_F(ProgramMainTest, AcceptedCloseRunsTheCloseInOrder) {
  program.StartMainWindow();
  services.phoneMode = true;
  services.log.clear();
  EXPECT_TRUE(program.CloseMainWindow());
  const std::vector<std::string> expected = {
      "CloseFileManager", "ReleaseThreadedPort", "CloseFirmware ask", "StopMelody", "PlayBuffer .mmf",
      "SaveSettings Korvan.ini", "FreeTfsLists", "FreePatchLibrary", "FreeDescriptions", "FreeImage",
      "DetachPagesLock",
  };
  EXPECT_EQ(services.log, expected);
  EXPECT_EQ(services.played.back(), sounds.Table().entries[static_cast<int>(UiSound::Exit)]);
  EXPECT_TRUE(program.MainWindowClosed());

  // A later close request passes straight through.
  services.log.clear();
  EXPECT_TRUE(program.CloseMainWindow());
  EXPECT_TRUE(services.log.empty());
}

// The failing Status's text appears verbatim in one error box, and the close continues after it.
TEST_F(ProgramMainTest, RefusedSettingsWriteIsReportedOnceAndTheCloseGoesOn) {
  program.StartMainWindow();
  services.saveResult = Status::Fail("The settings could not be saved: read-only folder");
  services.log.clear();
  EXPECT_TRUE(program.CloseMainWindow());
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].text, "The settings could not be saved: read-only folder");
  EXPECT_EQ(prompter.boxes[0].flags & mb::IconMask, mb::IconError);
  // The rest of the close still runs after the box.
  EXPECT_EQ(services.log.back(), "DetachPagesLock");
  EXPECT_TRUE(program.MainWindowClosed());

  // Later close requests pass straight through: no second write, no second box.
  EXPECT_TRUE(program.CloseMainWindow());
  // The second close made no second save.
  EXPECT_EQ(std::count(services.log.begin(), services.log.end(), "SaveSettings Korvan.ini"), 1);
  EXPECT_EQ(prompter.boxes.size(), 1u);
}

TEST_F(ProgramMainTest, SuccessfulSettingsWriteShowsNoBox) {
  program.StartMainWindow();
  EXPECT_TRUE(program.CloseMainWindow());
  EXPECT_TRUE(prompter.boxes.empty());
}

// The first two answers refuse the close and the third accepts it; temp.mmf survives the refusals
// and is deleted only by the accepted close.
TEST_F(ProgramMainTest, CancelledCloseKeepsWindowAndStateAndAsksAgain) {
  program.StartMainWindow();
  WriteFile(home / "temp.mmf", "x");
  services.closeAnswers = {false, false, true};
  services.log.clear();

  EXPECT_FALSE(program.CloseMainWindow());
  EXPECT_FALSE(program.ClosingDown());
  EXPECT_FALSE(program.MainWindowClosed());
  EXPECT_TRUE(program.MainWindowReady());
  // With phoneMode clear, a refused close stops after CloseFirmware, so nothing is freed and no
  // sound plays.
  EXPECT_EQ(services.log, (std::vector<std::string>{"ReleaseThreadedPort", "CloseFirmware ask"}));
  EXPECT_TRUE(std::filesystem::exists(home / "temp.mmf"));

  services.log.clear();
  EXPECT_FALSE(program.CloseMainWindow());
  EXPECT_EQ(services.log, (std::vector<std::string>{"ReleaseThreadedPort", "CloseFirmware ask"}));

  EXPECT_TRUE(program.CloseMainWindow());
  EXPECT_TRUE(program.MainWindowClosed());
  EXPECT_FALSE(std::filesystem::exists(home / "temp.mmf"));
}

// With two nested BusyGuards active, the close returns false at once, and onDeferredClose fires
// exactly once, only when the outer guard ends.
TEST_F(ProgramMainTest, CloseWhileBusyIsDeferredUntilTheOperationEnds) {
  program.StartMainWindow();
  services.log.clear();
  int reissued = 0;
  busy.onDeferredClose = [&] { ++reissued; };
  {
    BusyGuard guard(busy);
    {
      BusyGuard nested(busy);
      EXPECT_FALSE(program.CloseMainWindow());
    }
    EXPECT_EQ(reissued, 0);  // still inside the outer operation
    EXPECT_TRUE(busy.IsBusy());
  }
  EXPECT_FALSE(busy.IsBusy());
  EXPECT_EQ(reissued, 1);
  // Nothing was freed or closed while the operation ran.
  EXPECT_TRUE(services.log.empty());
  EXPECT_FALSE(program.ClosingDown());
  // The deferred close left ProgramMain able to close normally afterwards.
  EXPECT_TRUE(program.CloseMainWindow());
}

// Runs without a show; pauseMs and the log are reset for each pass so the two settings do not mix.
TEST_F(ProgramMainTest, FinishPausesForTheExitSoundUnlessSoundOff) {
  for (bool off : {false, true}) {
    services.soundOff = off;
    services.log.clear();
    services.pauseMs = -1;
    program.FinishProgram();
    if (off) {
      // With sound off, Pause is never called and only the library is unloaded.
      EXPECT_EQ(services.pauseMs, -1);
      EXPECT_EQ(services.log, (std::vector<std::string>{"UnloadPlayerLibrary"}));
    } else {
      EXPECT_EQ(services.pauseMs, 1000);
      EXPECT_EQ(services.log, (std::vector<std::string>{"Pause 1000", "UnloadPlayerLibrary"}));
    }
  }
}

TEST_F(ProgramMainTest, FinishReleasesTheSounds) {
  program.StartMainWindow();
  program.FinishProgram();
  // After FinishProgram, every slot of the sound table is empty.
  for (const auto& slot : sounds.Table().entries) EXPECT_TRUE(slot.empty());
}

// A missing command-line file gives a warning box from the after-paint work, not from inside the
// show, and no Open call.
TEST_F(ProgramMainTest, CommandLineWarningIsShownOnceAndOpensNothing) {
  program.SetCommandLine({(home / "missing.bin").string()});
  services.paintAtOnce = false;
  program.StartMainWindow();
  // Not from inside the show: the window is not on screen yet.
  EXPECT_TRUE(prompter.boxes.empty());
  ASSERT_EQ(services.afterPaint.size(), 1u);
  services.afterPaint[0]();
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].flags & mb::IconMask, mb::IconWarning);
  EXPECT_NE(prompter.boxes[0].text.find("missing.bin"), std::string::npos);
  EXPECT_EQ(std::count_if(services.log.begin(), services.log.end(),
                          [](const std::string& s) { return s.starts_with("Open "); }), 0);
}

// A .tfs file opens only when a .cfg of the same stem exists: e.tfs and g.TFS open, f.tfs warns.
// Extensions match in either case, and only the first argument is looked at, so an empty first
// argument means Nothing.
TEST(CommandLine, Classification) {
  TempDir dir;
  for (const char* name : {"a.bin", "b.BIN", "c.cla", "d.s3", "e.tfs", "e.cfg", "f.tfs", "g.TFS", "g.cfg",
                           "h.txt", "i.ogm"})
    WriteFile(dir / name, "x");
  struct Case {
    std::vector<std::string> args;
    CommandLineChoice::Kind kind;
  };
  // Builds a full path inside the temporary folder from a bare file name.
  const auto p = [&](const char* n) { return (dir / n).string(); };
  const Case cases[] = {
      {{}, CommandLineChoice::Nothing},
      {{""}, CommandLineChoice::Nothing},
      {{"", p("a.bin")}, CommandLineChoice::Nothing},  // only the first argument counts
      {{p("a.bin")}, CommandLineChoice::Open},
      {{p("b.BIN")}, CommandLineChoice::Open},
      {{p("c.cla")}, CommandLineChoice::Open},
      {{p("d.s3")}, CommandLineChoice::Open},
      {{p("e.tfs")}, CommandLineChoice::Open},
      {{p("g.TFS")}, CommandLineChoice::Open},
      {{p("f.tfs")}, CommandLineChoice::Warn},  // no f.cfg
      {{p("missing.bin")}, CommandLineChoice::Warn},
      {{p("missing.tfs")}, CommandLineChoice::Warn},
      {{p("h.txt")}, CommandLineChoice::Warn},
      {{p("i.ogm")}, CommandLineChoice::Warn},
      {{p("a.bin"), p("h.txt")}, CommandLineChoice::Open},
  };
  for (const Case& c : cases) {
    const CommandLineChoice choice = ClassifyCommandLine(c.args);
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
    EXPECT_EQ(choice.kind, c.kind);
    if (c.kind == CommandLineChoice::Open) {
      EXPECT_EQ(choice.path, std::filesystem::path(c.args.front()));
    }
    // Only a Warn choice carries warning text.
    EXPECT_EQ(choice.warning.empty(), c.kind != CommandLineChoice::Warn);
  }
}

// The folder's M5_EmuSmw5 library wins over ma3smwemu_gsm, either one wins over the setting, and
// with neither file and an empty setting nothing is chosen.
TEST(EmulatorLibrary, Choice) {
  const std::string first = EmulatorLibraryFileName("M5_EmuSmw5");
  const std::string second = EmulatorLibraryFileName("ma3smwemu_gsm");
  struct Case {
    bool haveFirst, haveSecond;
    std::string setting;
    std::string expected;  // file name in the folder, the setting, or "" for none
  };
  const Case cases[] = {
      {true, true, "/opt/emu.so", first},
      {true, false, "", first},
      {false, true, "/opt/emu.so", second},
      {false, false, "/opt/emu.so", "/opt/emu.so"},
      {false, false, "", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.haveFirst) WriteFile(dir / first, "x");
    if (c.haveSecond) WriteFile(dir / second, "x");
    const auto chosen = ChooseEmulatorLibrary(dir.path(), c.setting);
    if (c.expected.empty()) {
      EXPECT_FALSE(chosen.has_value());
    } else if (c.expected.front() == '/') {
      EXPECT_EQ(chosen, std::filesystem::path(c.expected));
    } else {
      EXPECT_EQ(chosen, dir / c.expected);
    }
  }
  // EmulatorLibraryFileName appends ".so" to the base name.
  EXPECT_EQ(first, "M5_EmuSmw5.so");
}

// Only exact lower-case temp names with the listed extensions go; temp.MMF, names with an extra
// suffix and the copy in the subfolder stay.
TEST(TempFiles, CleanUpRemovesExactlyTheNineNames) {
  TempDir dir;
  for (std::string_view ext : kTempFileExtensions) WriteFile(dir / ("temp." + std::string(ext)), "x");
  for (const char* keep : {"temp.raw", "temp.MMF", "temp.mmf.bak", "Korvan.ini", "temp.txt"}) WriteFile(dir / keep, "x");
  std::filesystem::create_directory(dir / "sub");
  WriteFile(dir / "sub" / "temp.mmf", "x");
  DeleteTempFiles(dir.path());

  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Korvan.ini", "sub", "temp.MMF", "temp.mmf.bak", "temp.raw", "temp.txt"}));
  EXPECT_TRUE(std::filesystem::exists(dir / "sub" / "temp.mmf"));
  EXPECT_EQ(kTempFileExtensions.size(), 9u);
  // A second call, with nothing left to delete, must not fail.
  DeleteTempFiles(dir.path());  // nothing left to delete is fine
}

TEST(AppTitle, PlainAndWithSuffix) {
  EXPECT_EQ(AppTitle(), "Korvanta Workbox v5.4");
  // A suffix is appended after " - " in square brackets.
  EXPECT_EQ(AppTitle("demo.bin"), "Korvanta Workbox v5.4 - [demo.bin]");
}

}  // namespace
}  // namespace korvan
