/*
 * Checks LibraryMelodyPlayer against fake masound libraries built in several variants, judging
 * each run by the exact sequence of calls the fake logs. FakeControls opens a second handle on the
 * same library to read and reset that log, force a call's result and fire the end callback. The
 * player posts end notices through a QueueDispatcher, so tests drain it to run them. Draining also
 * shows that late notices from a stopped or destroyed play do nothing. Further cases cover cleanup
 * after failures, the emulator initialisation, and choosing a library in the background.
 */
#include "editors/melody_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatcher.h"
#include "platform/dynamic_library.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

// Path of one fake variant; missing names no built library, so selecting it fails.
std::string FakePath(const char* variant) {
  return std::string(KORVAN_BINARY_DIR) + "/tests/fake_masound/fake_masound_" + variant + ".so";
}

// The fake's own controls, reached through a second handle on the same loaded library.
struct FakeControls {
  DynamicLibrary lib;
  const char* (*log)() = nullptr;
  void (*reset)() = nullptr;
  void (*setResult)(const char*, std::int32_t) = nullptr;
  std::int32_t (*fire)(std::uint8_t) = nullptr;
  std::int32_t (*lastVolume)() = nullptr;

  // The reset clears the log, so a FakeControls made after selecting a library misses the
  // load-time calls, and one made before sees them.
  explicit FakeControls(const std::string& path) {
    EXPECT_TRUE(lib.Open(path)) << lib.Error();
    log = lib.Function<const char* (*)()>("FakeMa_Log");
    reset = lib.Function<void (*)()>("FakeMa_Reset");
    setResult = lib.Function<void (*)(const char*, std::int32_t)>("FakeMa_SetResult");
    fire = lib.Function<std::int32_t (*)(std::uint8_t)>("FakeMa_FireCallback");
    lastVolume = lib.Function<std::int32_t (*)()>("FakeMa_LastVolume");
    reset();
  }
  // Splits the log into lines; any text after the last newline is dropped.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    std::string all = log(), line;
    for (char c : all) {
      if (c == '\n') {
        out.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return out;
  }
};

// 12 bytes, the length that appears in the Load calls below.
const std::vector<std::uint8_t> kSound = {'M', 'M', 'M', 'D', 0, 0, 0, 4, 1, 2, 3, 4};

TEST(MelodyKindTest, ExtensionChoosesKind) {
  struct Case {
    const char* ext;
    int kind;
  } cases[] = {{".wav", 11}, {".HVS", 9}, {".mid", 5}, {"song.MID", 5}, {".saf", 4},
               {".mmf", 1},  {".xyz", 1}, {"", 1},     {"dir.x/ring.wav", 11}};
  for (const Case& c : cases) EXPECT_EQ(MelodyKind(c.ext), c.kind) << c.ext;
}

TEST(MelodyPlayerTest, PlainFlavourCallSequence) {
  QueueDispatcher dispatcher;
  LibraryMelodyPlayer player(dispatcher);
  ASSERT_TRUE(player.SelectPlayerLibrary(FakePath("plain")));
  FakeControls fake(FakePath("plain"));
  EXPECT_FALSE(player.State().emulatorFlavour);

  int ended = 0;
  ASSERT_TRUE(player.PlayMelodyBuffer(kSound, ".mmf", [&] { ++ended; }));
  EXPECT_TRUE(player.IsPlaying());
  player.StopMelody();
  EXPECT_EQ(ended, 1);
  player.StopMelody();  // not playing: nothing more
  EXPECT_EQ(ended, 1);
  player.UnloadPlayerLibrary();
  // Create, Load of the 12 bytes, Open, Standby and two Controls come before Start; stopping
  // undoes them in reverse, and unloading ends with End.
  const std::vector<std::string> want = {
      "Create(1)",       "Load(1,12,1,77,1,0)", "Open(1,7,0)", "Standby(1,7)", "Control(1,7,5,-1)",
      "Control(1,7,0,100)", "Start(1,7,1)",     "Stop(1,7)",   "Close(1,7)",   "Unload(1,7)",
      "Delete(1)",       "End()"};
  EXPECT_EQ(fake.Calls(), want);
  EXPECT_FALSE(player.Loaded());
}

TEST(MelodyPlayerTest, EmulatorFlavourInitialisesTheDevice) {
  QueueDispatcher dispatcher;
  LibraryMelodyPlayer player(dispatcher);
  FakeControls fake(FakePath("emulator"));
  ASSERT_TRUE(player.SelectPlayerLibrary(FakePath("emulator")));
  EXPECT_TRUE(player.State().emulatorFlavour);
  // 42 is what the emulator fake hands back from its initialisation.
  EXPECT_EQ(player.State().emuInitOut, 42);
  player.UnloadPlayerLibrary();
  // Device setup follows Initialize; unloading calls Terminate and then EmuTerminate.
  const std::vector<std::string> want = {
      "GetEmuInfo(2)",          "EmuInitialize(48000,3,129,1)", "Initialize()",
      "DeviceControl(13,0,0,0)", "DeviceControl(2,31,0,0)",     "DeviceControl(3,0,31,31)",
      "DeviceControl(4,31,0,0)", "DeviceControl(5,2,0,0)",      "DeviceControl(6,0,0,0)",
      "DeviceControl(8,2,0,0)",  "DeviceControl(9,0,0,0)",      "Terminate()",
      "EmuTerminate()"};
  EXPECT_EQ(fake.Calls(), want);
}

TEST(MelodyPlayerTest, EmulatorWithoutTheDeviceBitStopsInitialising) {
  QueueDispatcher dispatcher;
  LibraryMelodyPlayer player(dispatcher);
  FakeControls fake(FakePath("emulator"));
  // GetEmuInfo now returns 4, which lacks the device bit, so initialisation stops after that
  // query.
  fake.setResult("GetEmuInfo", 4);
  ASSERT_TRUE(player.SelectPlayerLibrary(FakePath("emulator")));
  EXPECT_EQ(player.InitPlayerLibrary(), -1);
  for (const std::string& call : fake.Calls()) EXPECT_EQ(call, "GetEmuInfo(2)");
}

TEST(MelodyPlayerTest, LibraryEndIsHandedToTheWindowThread) {
  QueueDispatcher dispatcher;
  LibraryMelodyPlayer player(dispatcher);
  ASSERT_TRUE(player.SelectPlayerLibrary(FakePath("plain")));
  FakeControls fake(FakePath("plain"));
  int ended = 0;
  ASSERT_TRUE(player.PlayMelodyBuffer(kSound, ".mmf", [&] { ++ended; }));
  const std::size_t before = fake.Calls().size();
  ASSERT_EQ(fake.fire(1), 0);
  // The callback only posted: the library was not re-entered and nothing ended yet.
  EXPECT_EQ(fake.Calls().size(), before);
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(player.IsPlaying());
  // Drain returns the number of posted tasks run: the one end notice, which closes and deletes the
  // sound.
  EXPECT_EQ(dispatcher.Drain(), 1);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(fake.Calls().back(), "Delete(1)");
}

TEST(MelodyPlayerTest, SecondPlayStopsTheFirstAndItsLateEndIsIgnored) {
  QueueDispatcher dispatcher;
  LibraryMelodyPlayer player(dispatcher);
  ASSERT_TRUE(player.SelectPlayerLibrary(FakePath("plain")));
  FakeControls fake(FakePath("plain"));
  int first = 0, second = 0;
  ASSERT_TRUE(player.PlayMelodyBuffer(kSound, ".mmf", [&] { ++first; }));
  fake.fire(1);  // the first's end is on its way when the second starts
  ASSERT_TRUE(player.PlayMelodyBuffer(kSound, ".mid", [&] { ++second; }));
  // Starting the second play stopped the first and ran its ended callback at once.
  EXPECT_EQ(first, 1);
  dispatcher.Drain();
  // The first play's stale notice is drained here and must not end the second play.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_TRUE(player.IsPlaying());
  fake.fire(1);
  dispatcher.Drain();
  EXPECT_EQ(second, 1);
  EXPECT_EQ(first, 1);
}

TEST(MelodyPlayerTest, FailedLoadReleasesWhatWasCreated) {
  QueueDispatcher dispatcher;
  LibraryMelodyPlayer player(dispatcher);
  ASSERT_TRUE(player.SelectPlayerLibrary(FakePath("plain")));
  FakeControls fake(FakePath("plain"));
  // Load results of -1 and 0 both count as failure.
  for (std::int32_t bad : {-1, 0}) {
    fake.reset();
    fake.setResult("Load", bad);
    int ended = 0;
    EXPECT_FALSE(player.PlayMelodyBuffer(kSound, ".mmf", [&] { ++ended; })) << bad;
    EXPECT_FALSE(player.IsPlaying());
    // Only Create and Delete surround the failed Load, and no ended callback runs.
    const std::vector<std::string> want = {"Create(1)", "Load(1,12,1,77,1,0)", "Delete(1)"};
    EXPECT_EQ(fake.Calls(), want) << bad;
    EXPECT_EQ(ended, 0);
  }
}

TEST(MelodyPlayerTest, FailedOpenUnloadsTheSound) {
  QueueDispatcher dispatcher;
  LibraryMelodyPlayer player(dispatcher);
  ASSERT_TRUE(player.SelectPlayerLibrary(FakePath("plain")));
  FakeControls fake(FakePath("plain"));
  fake.setResult("Open", -3);
  EXPECT_FALSE(player.PlayMelodyBuffer(kSound, ".mmf"));
  EXPECT_FALSE(player.IsPlaying());
  // A failed Open still stops, closes and unloads the sound before deleting it.
  const std::vector<std::string> want = {"Create(1)",  "Load(1,12,1,77,1,0)", "Open(1,7,0)", "Stop(1,7)",
                                         "Close(1,7)", "Unload(1,7)",         "Delete(1)"};
  EXPECT_EQ(fake.Calls(), want);
}

TEST(MelodyPlayerTest, MissingEntryPointsFailAndRelease) {
  QueueDispatcher dispatcher;
  {
    LibraryMelodyPlayer player(dispatcher);
    ASSERT_TRUE(player.SelectPlayerLibrary(FakePath("nostart")));
    FakeControls fake(FakePath("nostart"));
    EXPECT_FALSE(player.PlayMelodyBuffer(kSound, ".mmf"));
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(fake.Calls().back(), "Delete(1)");
    // The cleanup follows Create and Load directly with Stop and ends with Delete.
    EXPECT_EQ(fake.Calls()[2], "Stop(1,7)");
  }
  {
    LibraryMelodyPlayer player(dispatcher);
    ASSERT_TRUE(player.SelectPlayerLibrary(FakePath("nocreate")));
    FakeControls fake(FakePath("nocreate"));
    EXPECT_FALSE(player.PlayMelodyBuffer(kSound, ".mmf"));
    // Without Create nothing at all is called.
    EXPECT_TRUE(fake.Calls().empty());
  }
}

TEST(MelodyPlayerTest, NoLibraryOrNoFileMeansNoPlay) {
  QueueDispatcher dispatcher;
  LibraryMelodyPlayer player(dispatcher);
  EXPECT_FALSE(player.PlayMelodyBuffer(kSound, ".mmf"));
  EXPECT_FALSE(player.SelectPlayerLibrary(FakePath("missing")));
  EXPECT_FALSE(player.Loaded());
  EXPECT_FALSE(player.PlayMelodyBuffer(kSound, ".mmf"));

  ASSERT_TRUE(player.SelectPlayerLibrary(FakePath("plain")));
  testing::TempDir dir;
  EXPECT_FALSE(player.PlayMelodyFile(dir.path() / "nothing.mmf"));
  // An 8-byte file: the .MID extension gives Create(5), and Load is given 8 bytes.
  testing::WriteFile(dir.path() / "ring.MID", "MThd....");
  FakeControls fake(FakePath("plain"));
  ASSERT_TRUE(player.PlayMelodyFile(dir.path() / "ring.MID"));
  EXPECT_EQ(fake.Calls()[0], "Create(5)");
  EXPECT_EQ(fake.Calls()[1], "Load(1,8,1,77,1,0)");
  // The file's bytes are held by the player rather than borrowed, and they are freed when it
  // stops.
  EXPECT_FALSE(player.State().borrowed);
  player.StopMelody();
  EXPECT_TRUE(player.State().owned.empty());
}

TEST(MelodyPlayerTest, SelectingAnotherLibraryUnloadsTheFirst) {
  QueueDispatcher dispatcher;
  LibraryMelodyPlayer player(dispatcher);
  ASSERT_TRUE(player.SelectPlayerLibrary(FakePath("plain")));
  FakeControls fake(FakePath("plain"));
  int ended = 0;
  ASSERT_TRUE(player.PlayMelodyBuffer(kSound, ".mmf", [&] { ++ended; }));
  // Switching libraries stops the play and ends the first library.
  ASSERT_TRUE(player.SelectPlayerLibrary(FakePath("emulator")));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(fake.Calls().back(), "End()");
}

TEST(MelodyPlayerTest, EndNoticeAfterThePlayerIsGoneDoesNothing) {
  QueueDispatcher dispatcher;
  int ended = 0;
  {
    LibraryMelodyPlayer player(dispatcher);
    ASSERT_TRUE(player.SelectPlayerLibrary(FakePath("plain")));
    FakeControls fake(FakePath("plain"));
    ASSERT_TRUE(player.PlayMelodyBuffer(kSound, ".mmf", [&] { ++ended; }));
    fake.fire(1);
  }
  EXPECT_EQ(ended, 1);  // the unload at destruction stopped it
  // The notice fired before destruction still runs, but it finds no player.
  EXPECT_EQ(dispatcher.Drain(), 1);
  EXPECT_EQ(ended, 1);
}

TEST(MelodyPlayerTest, BackgroundLoadIsTakenOverOnTheWindowThread) {
  QueueDispatcher dispatcher;
  LibraryMelodyPlayer player(dispatcher);
  FakeControls fake(FakePath("emulator"));
  std::vector<bool> ready;
  // The callback reports whether the load succeeded.
  player.SelectPlayerLibraryInBackground(FakePath("emulator"), [&](bool loaded) { ready.push_back(loaded); });
  EXPECT_TRUE(player.LoadPending());
  // Only the posted work takes the library over; the loader itself never calls back.
  dispatcher.RunPending(5000);
  dispatcher.Drain();
  EXPECT_EQ(ready, std::vector<bool>{true});
  EXPECT_FALSE(player.LoadPending());
  EXPECT_TRUE(player.State().emulatorFlavour);
  EXPECT_EQ(player.State().emuInitOut, 42);
  EXPECT_TRUE(player.Loaded());
  // Initialised exactly as a load in place is.
  EXPECT_EQ(fake.Calls().size(), 11u);
  // 11 calls: the 13 of an emulator load minus Terminate and EmuTerminate, which come only at
  // unload.
  EXPECT_EQ(fake.Calls()[0], "GetEmuInfo(2)");
  EXPECT_EQ(fake.Calls()[10], "DeviceControl(9,0,0,0)");
  // Nothing more is posted, and ready fired only once.
  EXPECT_EQ(dispatcher.Drain(), 0);
  EXPECT_EQ(ready.size(), 1u);
}

TEST(MelodyPlayerTest, APlayDuringABackgroundLoadWaitsForIt) {
  QueueDispatcher dispatcher;
  LibraryMelodyPlayer player(dispatcher);
  FakeControls fake(FakePath("plain"));
  std::vector<std::size_t> callsAtReady;
  player.SelectPlayerLibraryInBackground(FakePath("plain"), [&](bool loaded) {
    EXPECT_TRUE(loaded);
    callsAtReady.push_back(fake.Calls().size());
  });
  // At once, before anything posted has run.
  int ended = 0;
  ASSERT_TRUE(player.PlayMelodyBuffer(kSound, ".mmf", [&] { ++ended; }));
  // The ready notice came first, after the initialisation and before the sound was created.
  ASSERT_EQ(callsAtReady, std::vector<std::size_t>{1u});
  EXPECT_EQ(fake.Calls()[0], "Initialize()");
  EXPECT_EQ(fake.Calls()[1], "Create(1)");
  EXPECT_TRUE(player.IsPlaying());
  // The posted takeover finds nothing left to do.
  dispatcher.Drain();
  EXPECT_EQ(callsAtReady.size(), 1u);
  EXPECT_EQ(ended, 0);
  player.StopMelody();
  EXPECT_EQ(ended, 1);
}

TEST(MelodyPlayerTest, ABackgroundLoadThatFailsSaysSo) {
  QueueDispatcher dispatcher;
  LibraryMelodyPlayer player(dispatcher);
  std::vector<bool> ready;
  player.SelectPlayerLibraryInBackground(FakePath("missing"), [&](bool loaded) { ready.push_back(loaded); });
  EXPECT_FALSE(player.Loaded());
  // A failing load reports false at once, with no drain needed.
  EXPECT_EQ(ready, std::vector<bool>{false});
  EXPECT_FALSE(player.PlayMelodyBuffer(kSound, ".mmf"));
  dispatcher.Drain();
  EXPECT_EQ(ready.size(), 1u);
}

TEST(MelodyPlayerTest, APlayerGoneDuringABackgroundLoadJoinsItAndTellsNobody) {
  QueueDispatcher dispatcher;
  FakeControls fake(FakePath("plain"));
  int ready = 0;
  {
    LibraryMelodyPlayer player(dispatcher);
    // The player is destroyed right after the load starts.
    player.SelectPlayerLibraryInBackground(FakePath("plain"), [&](bool) { ++ready; });
  }
  // The loaded library was initialised and ended again; the posted takeover finds no player.
  dispatcher.Drain();
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"Initialize()", "End()"}));
}

TEST(MelodyPlayerTest, ASecondSelectionFinishesTheBackgroundLoadFirst) {
  QueueDispatcher dispatcher;
  LibraryMelodyPlayer player(dispatcher);
  FakeControls fake(FakePath("plain"));
  std::vector<std::string> events;
  player.SelectPlayerLibraryInBackground(FakePath("plain"), [&](bool) { events.push_back("ready"); });
  // A plain select while a background load is pending first completes that load, so its ready
  // callback runs before this call returns.
  ASSERT_TRUE(player.SelectPlayerLibrary(FakePath("emulator")));
  events.push_back("selected");
  EXPECT_EQ(events, (std::vector<std::string>{"ready", "selected"}));
  // The first library was ended before the second was bound.
  EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"Initialize()", "End()"}));
  EXPECT_TRUE(player.State().emulatorFlavour);
  dispatcher.Drain();
  EXPECT_EQ(events.size(), 2u);
}

}  // namespace
}  // namespace korvan
