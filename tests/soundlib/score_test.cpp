#include "soundlib/score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/smaf_tones.h"
#include "core/ui_sounds.h"
#include "soundlib/midi_fixture.h"

namespace korvan::sound {
namespace {

TEST(ScoreTest, EveryInterfaceSoundReadsAsNotesWithItsScoreLength) {
  // Lengths of the built-in figures: the sum of their note ticks of 4 ms.
  const std::map<std::string, std::uint64_t> lengthMs = {
      {"Start", 480}, {"Exit", 480},     {"MsgInfo", 160},  {"MsgConfirm", 260}, {"MsgError", 340},
      {"Search", 220}, {"WndAbout", 500}, {"BinOpen", 220}, {"BinClose", 220},   {"Ding", 240}};
  for (const UiSoundName& s : kUiSoundNames) {
    const std::vector<std::uint8_t> data = BuiltInUiSound(s.name);
    const std::optional<Score> score = ReadScore(data);
    ASSERT_TRUE(score) << s.name;
    EXPECT_EQ(score->lengthUs, lengthMs.at(std::string(s.name)) * 1000) << s.name;
    EXPECT_TRUE(score->HasNotes());
    EXPECT_EQ(score->events.front().status, 0xC0) << "program first";
  }
}

TEST(ScoreTest, MidiTempoAndRunningStatus) {
  // 120 bpm for the first beat, then 60 bpm: notes at 0, 0.5 s and 1.5 s, end at 2.5 s.
  const std::vector<std::uint8_t> midi = MakeTestMidi({60, 64, 67}, 480, {500000, 1000000});
  const std::optional<Score> score = ReadScore(midi);
  ASSERT_TRUE(score);
  std::vector<std::uint64_t> onsMs;
  for (const ScoreEvent& e : score->events)
    if ((e.status & 0xF0) == 0x90 && e.data2 > 0) onsMs.push_back(e.timeUs / 1000);
  EXPECT_EQ(onsMs, (std::vector<std::uint64_t>{0, 500, 1500}));
  EXPECT_EQ(score->lengthUs, 2500000u);
  EXPECT_TRUE(score->drums[9]);
}

// A tempo change on every beat, more than the reader keeps: each note starts at the sum of the
// beats before it, and the changes past the kept ones leave the last kept tempo in force.
TEST(ScoreTest, TempoMapsAtTheirLimitTimeEveryNote) {
  constexpr std::size_t kBeats = 6000;
  constexpr std::size_t kKept = 4096;
  std::vector<std::uint8_t> keys(kBeats);
  std::vector<std::uint32_t> tempos(kBeats);
  for (std::size_t i = 0; i < kBeats; ++i) {
    keys[i] = static_cast<std::uint8_t>(40 + i % 40);
    tempos[i] = i % 3 == 0 ? 500000 : i % 3 == 1 ? 250000 : 333333;
  }
  const std::optional<Score> score = ReadScore(MakeTestMidi(keys, 480, tempos));
  ASSERT_TRUE(score);
  std::vector<std::uint64_t> ons, expected;
  for (const ScoreEvent& e : score->events)
    if ((e.status & 0xF0) == 0x90 && e.data2 > 0) ons.push_back(e.timeUs);
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < kBeats; ++i) {
    expected.push_back(at);
    at += tempos[std::min(i, kKept - 1)];
  }
  EXPECT_EQ(ons, expected);
  EXPECT_EQ(score->lengthUs, at);
}

TEST(ScoreTest, DamagedOrUnplayableDataIsRefused) {
  std::vector<std::uint8_t> tone = BuiltInUiSound("Ding");
  struct Case {
    std::string name;
    std::vector<std::uint8_t> data;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"unknown", {'R', 'I', 'F', 'F', 0, 0, 0, 0}});
  cases.push_back({"smaf header only", {'M', 'M', 'M', 'D', 0xFF, 0xFF, 0xFF, 0xFF}});
  cases.push_back({"midi header only", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}});
  // A score track in the compressed format: nothing this reader plays.
  std::vector<std::uint8_t> compressed = tone;
  for (std::size_t i = 0; i + 4 < compressed.size(); ++i)
    if (compressed[i] == 'M' && compressed[i + 1] == 'T' && compressed[i + 2] == 'R') compressed[i + 8] = 0x01;
  cases.push_back({"compressed track", compressed});
  for (std::size_t cut = 1; cut < tone.size(); cut += 7)
    cases.push_back({"cut at " + std::to_string(cut), std::vector<std::uint8_t>(tone.begin(), tone.begin() + cut)});
  for (const Case& c : cases) {
    const std::optional<Score> score = ReadScore(c.data);
    // A cut file may still carry the note that comes before the cut; never more than it has.
    if (score) {
      EXPECT_TRUE(score->HasNotes()) << c.name;
      EXPECT_LE(score->lengthUs, 240000u) << c.name;
    }
    if (c.name == "empty" || c.name == "unknown" || c.name.find("only") != std::string::npos ||
        c.name == "compressed track") {
      EXPECT_FALSE(score) << c.name;
    }
  }
}

TEST(ScoreTest, HugeDeclaredLengthsAreClamped) {
  // A delta time of the four-byte maximum on every event must not run the melody for days.
  std::vector<std::uint8_t> midi = MakeTestMidi({60}, 96, {500000});
  std::vector<std::uint8_t> track = {0x00, 0x90, 60, 100};
  for (int i = 0; i < 200; ++i) track.insert(track.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 61, 100});
  midi = MakeRawMidi(96, track);
  const std::optional<Score> score = ReadScore(midi);
  ASSERT_TRUE(score);
  EXPECT_LE(score->lengthUs, kMaxScoreLengthUs);
}

TEST(ScoreTest, ANoteLongerThanTheLengthCapEndsAtTheCap) {
  // A SMAF note whose gate time reaches past the hour a score may last: its note-off comes at the
  // cap, so a player that stops at the score's length still ends the note it started.
  const std::vector<std::uint8_t> smaf = {0x4D, 0x4D, 0x4D, 0x44, 0x00, 0x00, 0x00, 0x53, 0x43, 0x4E, 0x54, 0x49, 0x00, 0x00, 0x00, 0x05, 0x00, 0x32, 0x00, 0x00, 0x00, 0x4D, 0x54, 0x52, 0x05, 0x00, 0x00, 0x00, 0x3C, 0x02, 0x00, 0x02, 0x02, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4D, 0x74, 0x73, 0x71, 0x00, 0x00, 0x00, 0x20, 0x00, 0xC0, 0x0C, 0x00, 0x90, 0x3C, 0xA1, 0xEB, 0xEB, 0x6F, 0xBF, 0x9F, 0xF5, 0xF5, 0x90, 0x43, 0x60, 0x28, 0x28, 0x4D, 0x4D, 0x4D, 0x44, 0x05, 0x90, 0x48, 0x60, 0x01, 0x01, 0xFF, 0x2F, 0x00, 0xBF, 0x4B};
  const std::optional<Score> score = ReadScore(smaf);
  ASSERT_TRUE(score);
  EXPECT_LE(score->lengthUs, kMaxScoreLengthUs);
  for (const ScoreEvent& e : score->events) EXPECT_LE(e.timeUs, score->lengthUs);
  EXPECT_TRUE(std::any_of(score->events.begin(), score->events.end(),
                          [](const ScoreEvent& e) { return (e.status & 0xF0) == 0x80 && e.timeUs == kMaxScoreLengthUs; }));
}

}  // namespace
}  // namespace korvan::sound
