/*
 * Covers the interface sounds: which sound a message box's flags choose, the built-in SMAF
 * melodies and their CRC, and override files in the working folder. It also covers the slot table
 * that UiSounds fills, plays from and frees, and the message box helpers that play a sound before
 * showing the box. RecordingPlayer keeps what UiSounds hands the player, so the tests can check
 * buffer pointers, stop calls and the sound-off switch without any audio.
 */
#include "core/ui_sounds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/message_box.h"
#include "platform/bytes.h"
#include "core/smaf_tones.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using testing::RecordingSound;
using testing::ScriptedPrompter;
using testing::TempDir;
using testing::WriteFile;

// Each PlayBuffer call records its pointer, size and kind and sets playing, which Stop clears, so
// IsPlaying follows the last call; the completion callback is ignored.
class RecordingPlayer : public MelodyPlayer {
 public:
  struct Call {
    const std::uint8_t* data;
    std::size_t size;
    std::string kind;
  };
  std::vector<Call> calls;
  bool playing = false;
  int stops = 0;
  bool PlayBuffer(std::span<const std::uint8_t> d, std::string_view kind, std::function<void()>) override {
    calls.push_back({d.data(), d.size(), std::string(kind)});
    playing = true;
    return true;
  }
  void Stop() override {
    ++stops;
    playing = false;
  }
  bool IsPlaying() const override { return playing; }
};

// In these rows 0x10 gives error, 0x20 and 0x30 give confirm and 0x40 gives info. Adding 0x04,
// 0x03, 0x100 or 0x2000 does not change the result. 0x50 and 0x70 give error, 0x60 gives info, and
// 0x00 or 0x04 alone give no sound.
TEST(SoundRule, IconBitsChooseTheSound) {
  struct Case {
    unsigned flags;
    std::optional<UiSound> sound;
  };
  const Case cases[] = {
      {0x40, UiSound::MsgInfo},    {0x10, UiSound::MsgError},   {0x30, UiSound::MsgConfirm},
      {0x24, UiSound::MsgConfirm}, {0x34, UiSound::MsgConfirm}, {0x23, UiSound::MsgConfirm},
      {0x14, UiSound::MsgError},   {0x00, std::nullopt},        {0x04, std::nullopt},
      {0x2034, UiSound::MsgConfirm}, {0x134, UiSound::MsgConfirm}, {0x50, UiSound::MsgError},
      {0x60, UiSound::MsgInfo},    {0x70, UiSound::MsgError},   {0x20, UiSound::MsgConfirm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(SoundForMessageFlags(c.flags), c.sound);
  }
}

// 0xD64E is the bitwise complement of 0x29B1, the CCITT result for the check string 123456789.
TEST(SmafTones, CrcIsCcittWithComplement) {
  const std::string check = "123456789";
  EXPECT_EQ(SmafCrc(AsBytes(check)), 0xD64E);
}

// Reads four bytes from offset at as a big-endian 32-bit number; the caller must keep at+3 inside
// the vector.
std::uint32_t U32Be(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Each built-in sound must be an MMMD container whose size field equals the length minus its
// 8-byte header. It holds exactly a CNTI chunk and then one MTR chunk, followed by a 2-byte CRC,
// high byte first, over everything before it. The length is checked first so the reads below stay
// in range.
TEST(SmafTones, BuiltInSoundsAreCompleteContainers) {
  std::set<std::vector<std::uint8_t>> distinct;
  for (const UiSoundName& s : kUiSoundNames) {
    SCOPED_TRACE(std::string(s.name));
    const auto data = BuiltInUiSound(s.name);
    ASSERT_GE(data.size(), 8u + 13u + 2u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "MMMD");
    EXPECT_EQ(U32Be(data, 4), data.size() - 8);
    // Chunks follow each other exactly up to the CRC.
    std::size_t at = 8;
    std::vector<std::string> ids;
    // Each chunk is a 4-byte id and a 4-byte big-endian length followed by its data. The walk
    // stops 2 bytes before the end, where the CRC starts, and must land exactly there.
    while (at + 8 <= data.size() - 2) {
      ids.emplace_back(data.begin() + at, data.begin() + at + 4);
      at += 8 + U32Be(data, at + 4);
    }
    EXPECT_EQ(at, data.size() - 2);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], "CNTI");
    EXPECT_EQ(ids[1].substr(0, 3), "MTR");
    const std::uint16_t crc = SmafCrc(std::span(data.data(), data.size() - 2));
    EXPECT_EQ(data[data.size() - 2], crc >> 8);
    EXPECT_EQ(data[data.size() - 1], crc & 0xFF);
    distinct.insert(data);
  }
  // Every name yields different bytes, so no two names share one melody.
  EXPECT_EQ(distinct.size(), kUiSoundNames.size());
  EXPECT_EQ(BuiltInUiSound("ding"), BuiltInUiSound("Ding"));  // names ignore case
  EXPECT_TRUE(BuiltInUiSound("Nothing").empty());
}

// Only the given working folder is searched. A file there replaces the built-in data byte for
// byte, a file elsewhere is ignored, and an unknown name gives empty data.
TEST(UiSoundData, OverrideFileInTheWorkingFolderOnly) {
  TempDir work;
  TempDir other;
  WriteFile(work / "Ding.mmf", "MMMD-own-ding");
  WriteFile(other / "Exit.mmf", "MMMD-own-exit");
  const auto ding = LoadUiSoundData("Ding", "mmf", work.path());
  EXPECT_EQ(std::string(ding.begin(), ding.end()), "MMMD-own-ding");
  // Exit.mmf lies elsewhere: the built-in one is used.
  EXPECT_EQ(LoadUiSoundData("Exit", "mmf", work.path()), BuiltInUiSound("Exit"));
  EXPECT_TRUE(LoadUiSoundData("Unknown", "mmf", work.path()).empty());
}

// A slot is filled exactly when some kUiSoundNames entry names it, and the other slots stay empty.
// Start.mmf in the folder replaces the built-in Start, and FreeUiSounds empties every slot.
TEST(UiSounds, LoadFillsTheTenSlotsOnly) {
  TempDir work;
  WriteFile(work / "Start.mmf", "own start");
  RecordingPlayer player;
  UiSounds sounds(&player, [] { return false; });
  sounds.LoadUiSounds(work.path());
  for (int slot = 0; slot < UiSoundTable::kSlots; ++slot) {
    bool used = false;
    for (const UiSoundName& s : kUiSoundNames) used |= static_cast<int>(s.slot) == slot;
    EXPECT_EQ(!sounds.Table().entries[slot].empty(), used) << slot;
  }
  const auto& start = sounds.Table().entries[static_cast<int>(UiSound::Start)];
  EXPECT_EQ(std::string(start.begin(), start.end()), "own start");
  sounds.FreeUiSounds();
  for (const auto& slot : sounds.Table().entries) EXPECT_TRUE(slot.empty());
}

// PlayUiSound passes the table's own buffer and size to the player, with kind .mmf. Slot 3 is
// empty and -1 and 21 lie outside the table, so none of them reaches the player. StopUiSound calls
// Stop only while the player reports playing.
TEST(UiSounds, PlayHandsTheTablesBufferToThePlayer) {
  TempDir work;
  RecordingPlayer player;
  bool off = false;
  UiSounds sounds(&player, [&] { return off; });
  sounds.LoadUiSounds(work.path());
  sounds.PlayUiSound(static_cast<int>(UiSound::Ding));
  ASSERT_EQ(player.calls.size(), 1u);
  const auto& ding = sounds.Table().entries[static_cast<int>(UiSound::Ding)];
  EXPECT_EQ(player.calls[0].data, ding.data());  // no copy: the table keeps the buffer
  EXPECT_EQ(player.calls[0].size, ding.size());
  EXPECT_EQ(player.calls[0].kind, ".mmf");

  sounds.PlayUiSound(3);   // an empty slot
  sounds.PlayUiSound(-1);  // outside the table
  sounds.PlayUiSound(21);
  EXPECT_EQ(player.calls.size(), 1u);

  sounds.StopUiSound();
  EXPECT_EQ(player.stops, 1);
  sounds.StopUiSound();  // not playing
  EXPECT_EQ(player.stops, 1);

  // With sound off, Play sends nothing, and StopUiSound does not stop even though the player is
  // marked as playing.
  off = true;
  sounds.Play(UiSound::Start);
  player.playing = true;
  sounds.StopUiSound();
  EXPECT_EQ(player.calls.size(), 1u);
  EXPECT_EQ(player.stops, 1);
}

// Order records how many boxes the prompter had shown when the sound played, so zero proves the
// sound comes before the box. The caption comes from the supplied function, and mb::TaskModal is
// added to the caller's flags.
TEST(MessageBox, SoundBeforeTheBoxTitleAndTaskModal) {
  ScriptedPrompter prompter;
  prompter.answers = {id::No};
  RecordingSound sounds;
  std::vector<std::string> order;
  struct Order : SoundSink {
    std::vector<std::string>* order;
    ScriptedPrompter* prompter;
    void Play(UiSound) override { order->push_back("sound, boxes=" + std::to_string(prompter->boxes.size())); }
    void Stop() override {}
  } orderSink;
  orderSink.order = &order;
  orderSink.prompter = &prompter;

  MessageBoxPrompter boxes(prompter, &orderSink, [] { return std::string("Korvanta Workbox v5.4"); });
  EXPECT_EQ(boxes.ShowMessageBox("Save changes?", 0x34), id::No);
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].caption, "Korvanta Workbox v5.4");
  EXPECT_EQ(prompter.boxes[0].flags, 0x34u | mb::TaskModal);
  EXPECT_EQ(order, (std::vector<std::string>{"sound, boxes=0"}));

  // An explicit caption stays; no sound for flags 0.
  EXPECT_EQ(ShowMessageBox(prompter, &sounds, "Own", "Plain", 0), id::Ok);
  EXPECT_EQ(prompter.boxes[1].caption, "Own");
  EXPECT_TRUE(sounds.played.empty());
  ShowMessageBox(prompter, &sounds, "", "Error", 0x14);
  EXPECT_EQ(sounds.played, (std::vector<UiSound>{UiSound::MsgError}));

  // Before the application window exists: no caption.
  MessageBoxPrompter early(prompter, nullptr, {});
  early.ShowMessageBox("early", 0x40);
  EXPECT_EQ(prompter.boxes.back().caption, "");
}

// With the sound-off function returning true, no flags make the player play, yet all four boxes
// are still shown.
TEST(MessageBox, SoundOffSilencesBoxes) {
  RecordingPlayer player;
  UiSounds sounds(&player, [] { return true; });
  TempDir work;
  sounds.LoadUiSounds(work.path());
  ScriptedPrompter prompter;
  for (unsigned flags : {0x10u, 0x30u, 0x40u, 0x24u}) ShowMessageBox(prompter, &sounds, "", "text", flags);
  EXPECT_TRUE(player.calls.empty());
  EXPECT_EQ(prompter.boxes.size(), 4u);
}

}  // namespace
}  // namespace korvan
