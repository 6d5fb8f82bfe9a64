// The built sound library driven by the melody player, as the program drives it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/smaf_tones.h"
#include "editors/melody_player.h"
#include "platform/dispatcher.h"
#include "soundlib/midi_fixture.h"
#include "soundlib/synth_engine.h"

namespace korvan {
namespace {

// The shared library under test, taken from the build tree.
const std::string kLibrary = std::string(KORVAN_BINARY_DIR) + "/src/app/korvan/ma3smwemu_gsm.so";

class SoundLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a General MIDI sound font the synth engine cannot be created, so the whole suite is
    // skipped rather than failed; a library that will not load fails with the module's own error
    // text.
    if (sound::SynthEngine::Create() == nullptr) GTEST_SKIP() << "no General MIDI sound font installed";
    ASSERT_TRUE(player_.SelectPlayerLibrary(kLibrary)) << player_.State().module.Error();
  }
  // Drains the dispatcher until `done` or a generous limit.
  bool WaitFor(const bool& done) {
    // The flag is re-read only between Drain calls, so only a callback the dispatcher delivers can
    // set it; after 20 s the wait gives up and returns false.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < limit) {
      dispatcher_.Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done;
  }
  QueueDispatcher dispatcher_;
  LibraryMelodyPlayer player_{dispatcher_};
};

TEST_F(SoundLibraryTest, InterfaceSoundPlaysToItsEndAndReportsIt) {
  const std::vector<std::uint8_t> tone = BuiltInUiSound("Start");
  bool ended = false;
  // Taken before the play starts, so the measured time covers the whole melody.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(player_.PlayMelodyBuffer(tone, ".mmf", [&] { ended = true; }));
  EXPECT_TRUE(player_.IsPlaying());
  ASSERT_TRUE(WaitFor(ended));
  // The end comes when the melody is over, not at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  EXPECT_FALSE(player_.IsPlaying());
}

TEST_F(SoundLibraryTest, MidiFilePlaysAndStopsOnRequest) {
  const std::vector<std::uint8_t> midi = sound::MakeTestMidi({60, 62, 64, 65, 67, 69, 71, 72}, 96, {500000});
  // A counter rather than a flag, so a second end report would show.
  int ended = 0;
  ASSERT_TRUE(player_.PlayMelodyBuffer(midi, ".mid", [&] { ++ended; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Stopping reports the end once and at once, with no Drain needed; the later drain proves no
  // second, late report is queued.
  player_.StopMelody();
  EXPECT_EQ(ended, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  dispatcher_.Drain();
  EXPECT_EQ(ended, 1);
  // A second play right after works as the first did.
  bool done = false;
  ASSERT_TRUE(player_.PlayMelodyBuffer(BuiltInUiSound("Ding"), ".mmf", [&] { done = true; }));
  EXPECT_TRUE(WaitFor(done));
}

TEST_F(SoundLibraryTest, NothingPlayableFailsTheLoad) {
  // Neither buffer carries anything playable, so both loads must be refused without leaving the
  // player busy, and a valid sound must still load afterwards.
  const std::vector<std::uint8_t> pcmOnly = {'M', 'M', 'M', 'D', 0, 0, 0, 16, 'A', 'T', 'R', 0, 0, 0, 0, 4, 0, 0, 0, 0};
  EXPECT_FALSE(player_.PlayMelodyBuffer(pcmOnly, ".mmf"));
  const std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
  EXPECT_FALSE(player_.PlayMelodyBuffer(wav, ".wav"));
  EXPECT_FALSE(player_.IsPlaying());
  EXPECT_TRUE(player_.PlayMelodyBuffer(BuiltInUiSound("Ding"), ".mmf"));
}

}  // namespace
}  // namespace korvan
