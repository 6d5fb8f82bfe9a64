/*
 * Checks the melody editor against a raw image that the MelodyImage fixture builds by hand: a
 * melody table at 0x100 whose second record points at a SMAF tone, a volume byte, and a free area
 * for moved blocks. SetUpMelody parses an entry line and a table line into a record. The record
 * holds the data offset, size, room, and the table slot and size field. ReplaceMelody,
 * RestoreMelody, SetMelodyVolume, SaveMelody and the fixed-slot calls all take that record.
 * Changes move data, so tests call Show again after a change to get a record that reflects it.
 * Further cases cover playing through an external program or a library, the replace messages, and
 * title strings kept in language tables.
 */
#include "editors/melody_editor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/smaf_tones.h"
#include "editors/melody_player.h"
#include "platform/dispatcher.h"
#include "firmware/moved_blocks.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "lang_fixture.h"

namespace korvan {
namespace {

// Base address of the image; table slots hold base plus file offset, so the tone at 0x1000 is
// stored as 0x10001000.
constexpr std::uint32_t kMelodyBase = 0x10000000;
constexpr std::uint64_t kTable = 0x100;
constexpr std::uint64_t kMelody = 0x1000;
// Records of 8 bytes, with the data pointer at offset 0 and the size at offset 4 of each record.
const std::string kTableLine = R"(<mmftable ofs="0x100" reclen="8" ofsptr="0" ofssize="4">)";
// Index 1 selects the record at 0x100 + 8 = 0x108, and the volume byte lives at 0x180.
const std::string kEntryLine = R"(<mmf title="Ring" index="1" volume="0x180">)";

// A table of two melody records (pointer, size), the second pointing at a SMAF tone at 0x1000
// with the next melody 0x500 bytes further on, and a free area for moved blocks.
class MelodyImage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(image.Allocate(0x80000));
    // 0x80000 bytes are allocated but only 0x20000 are in use; moved blocks go between 0x20000 and
    // 0x40000.
    image.SetUsedEnd(0x20000);
    image.baseAddress = kMelodyBase;
    image.freeStart = 0x20000;
    image.freeEnd = 0x40000;
    image.defaultEnd = 0x20000;
    image.loadedSize = 0x20000;
    image.openKind = ImageOpenKind::Raw;
    tone = BuiltInUiSound("Start");
    image.ImageWriteBytes(kMelody, tone);
    // The next melody starts 0x500 bytes after the tone, which sets the tone's room.
    image.ImageWriteBytes(kMelody + 0x500, BuiltInUiSound("Exit"));
    image.ImageWriteU32(kTable + 8, kMelodyBase + kMelody);
    image.ImageWriteU32(kTable + 12, static_cast<std::uint32_t>(tone.size()));
    // Volume 64, which the editor shows as position 50.
    const std::uint8_t volume = 64;
    image.ImageWriteBytes(0x180, std::span(&volume, 1));
    // Marking the image saved makes imageModified start false, so later checks see only the test's
    // own changes.
    image.MarkSaved();
  }
  // Each call re-reads the record from the image, so tests call it again after every change.
  MelodySetUp Show(const std::string& line = kEntryLine, const std::string& table = kTableLine) {
    return SetUpMelody(image, line, table, "Ring");
  }
  FirmwareImage image;
  std::vector<std::uint8_t> tone;
};

TEST_F(MelodyImage, SetUpReadsKindSizeRoomAndStatus) {
  const MelodySetUp s = Show();
  ASSERT_TRUE(s.status);
  EXPECT_EQ(s.record.kind, "MMF");
  EXPECT_EQ(s.record.size, tone.size());
  EXPECT_EQ(s.record.data, kMelody);
  EXPECT_EQ(*s.record.slot, kTable + 8);
  EXPECT_EQ(*s.record.sizeField, kTable + 12);
  // Room is the distance to the next melody: 0x1500 - 0x1000 = 0x500.
  EXPECT_EQ(s.record.room, 0x500u);
  EXPECT_FALSE(s.restoreVisible);
  char size[16];
  std::snprintf(size, sizeof size, "%06zX", tone.size());
  EXPECT_EQ(s.statusText, std::string("Offset: 001000, Size: ") + size);
  EXPECT_EQ(s.volumePosition, 50);
  EXPECT_EQ(MelodyBytes(image, s.record).size(), tone.size());
}

TEST_F(MelodyImage, SizeFromHeaderAttributeAndUsedEnd) {
  // A header value of 1000 gives 1008, so the 8 bytes up to and including the field are added; a
  // size attribute overrides the header.
  image.ImageWriteU32(kMelody + 4, 1000);
  EXPECT_EQ(Show().record.size, 1008u);
  EXPECT_EQ(Show(R"(<mmf index="1" size="2000">)").record.size, 2000u);
  // A size field that reaches past the image is cut at its used end.
  image.ImageWriteU32(kMelody + 4, 0xFFFFFFF0);
  // 0x20000 - 0x1000 = 0x1F000 bytes.
  EXPECT_EQ(Show().record.size, image.usedEnd() - kMelody);
}

TEST_F(MelodyImage, RoomIsTheSizeWhenTheNextMelodyIsFarAway) {
  // Zeroing 16 bytes erases the next melody's MMMD mark at 0x1500.
  image.ImageFill(kMelody + 0x500, 16, 0);
  // The only mark left sits at 0x40000, past the 0x20000 used end, so room falls back to the
  // melody's own size.
  image.ImageWriteBytes(kMelody + 0x40000 - 0x1000, std::string_view("MMMD\0", 5));
  EXPECT_EQ(Show().record.room, tone.size());
}

TEST_F(MelodyImage, UnreachableDataIsAnError) {
  // A pointer to 0x30000 lies past the used end.
  image.ImageWriteU32(kTable + 8, kMelodyBase + 0x30000);
  EXPECT_FALSE(Show().status);
  // An ofs attribute with no table line, far outside the image.
  EXPECT_FALSE(Show(R"(<mmf ofs="0x7FFFFFFF">)", "").status);
}

TEST_F(MelodyImage, LongerFileGoesIntoAMovedBlockAndRestoreGivesTheSameBytes) {
  const std::vector<std::uint8_t> before(image.usedBytes().begin(), image.usedBytes().end());
  const std::uint64_t usedBefore = image.usedEnd();
  std::vector<std::uint8_t> longer = BuiltInUiSound("WndAbout");
  // 0x600 bytes exceed the 0x500 room, so the melody has to move.
  longer.resize(0x600, 0xAB);
  const MelodySetUp s = Show();
  EXPECT_EQ(ReplaceMelody(image, s.record, longer, true).outcome, MelodyReplaceOutcome::Moved);
  EXPECT_TRUE(image.imageModified());

  const MelodySetUp moved = Show();
  ASSERT_TRUE(moved.status);
  EXPECT_NE(moved.record.data, kMelody);
  // initialData keeps the original offset 0x1000 while data follows the moved block.
  EXPECT_EQ(moved.record.initialData, kMelody);
  EXPECT_TRUE(moved.restoreVisible);
  const auto bytes = image.View(moved.record.data, longer.size());
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), longer.begin()));

  // Restoring shrinks the used end again and gives back the image byte for byte; a fresh record
  // then has nothing to undo.
  ASSERT_TRUE(RestoreMelody(image, moved.record));
  EXPECT_EQ(image.usedEnd(), usedBefore);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), image.usedBytes().begin()));
  EXPECT_FALSE(RestoreMelody(image, Show().record));
}

TEST_F(MelodyImage, ShorterFileIsWrittenInPlaceWhenAllowed) {
  const std::vector<std::uint8_t> ding = BuiltInUiSound("Ding");
  ASSERT_LT(ding.size(), tone.size());
  const MelodySetUp s = Show();
  EXPECT_EQ(ReplaceMelody(image, s.record, ding, true).outcome, MelodyReplaceOutcome::InPlace);
  const auto at = image.View(kMelody, 0x500);
  EXPECT_TRUE(std::equal(ding.begin(), ding.end(), at->begin()));
  // The rest of the 0x500 room, up to the next melody, is zero-filled.
  EXPECT_TRUE(std::all_of(at->begin() + ding.size(), at->end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(image.ImageMatchAt(kMelody + 0x500, "MMMD"));  // the next melody is untouched
  // Without permission the same file goes into a moved block.
  EXPECT_EQ(ReplaceMelody(image, Show().record, ding, false).outcome, MelodyReplaceOutcome::Moved);
  // An empty file is refused.
  EXPECT_EQ(ReplaceMelody(image, Show().record, {}, true).outcome, MelodyReplaceOutcome::EmptyFile);
}

TEST_F(MelodyImage, FullFreeAreaChangesNothing) {
  // Only 0x100 bytes of free area, too few for the 0x800-byte file.
  image.freeEnd = image.freeStart + 0x100;
  testing::ScriptedPrompter prompter;
  const std::vector<std::uint8_t> before(image.usedBytes().begin(), image.usedBytes().end());
  std::vector<std::uint8_t> big(0x800, 1);
  EXPECT_EQ(ReplaceMelody(image, Show().record, big, true, &prompter).outcome, MelodyReplaceOutcome::NoSpace);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), image.usedBytes().begin()));
  EXPECT_FALSE(image.imageModified());
}

TEST_F(MelodyImage, FixedSlotRefusesLargeAndEmptyFilesAndPadsWith0xFF) {
  image.ogmImage = true;
  const std::uint64_t slot = 0x8000;
  // A 32-byte header holding the title Tune padded with 0xFF; the melody data follows it.
  std::vector<std::uint8_t> header(32, 0xFF);
  std::copy_n("Tune", 4, header.begin());
  image.ImageWriteBytes(slot, header);
  image.ImageWriteBytes(slot + 32, tone);
  const std::string line = R"(<mmf ofs="0x8000" ext="mel" size="0x200">)";
  const MelodySetUp s = Show(line, "");
  ASSERT_TRUE(s.status);
  EXPECT_TRUE(s.record.fixedSlot);
  EXPECT_EQ(s.record.kind, "MMF");
  EXPECT_EQ(s.fixedTitle, "Tune");
  // Of the 0x200-byte slot, 32 bytes are header, leaving 0x200 - 32 = 480 bytes for data.
  EXPECT_EQ(s.sizeText, std::to_string(0x200 - 32) + " bytes");
  EXPECT_EQ(MelodyBytes(image, s.record).size(), 0x200u - 32);

  struct Case {
    std::size_t size;
    MelodyReplaceOutcome want;
  } cases[] = {{0, MelodyReplaceOutcome::EmptyFile},
               {0x200 - 32 + 1, MelodyReplaceOutcome::TooLarge},
               {0x200 - 32, MelodyReplaceOutcome::SlotWritten},
               {10, MelodyReplaceOutcome::SlotWritten}};
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> before(image.usedBytes().begin(), image.usedBytes().end());
    const std::vector<std::uint8_t> file(c.size, 0x42);
    EXPECT_EQ(ReplaceMelody(image, s.record, file, true).outcome, c.want) << c.size;
    if (c.want != MelodyReplaceOutcome::SlotWritten) {
      EXPECT_TRUE(std::equal(before.begin(), before.end(), image.usedBytes().begin())) << c.size;
      continue;
    }
    const auto area = *image.View(slot + 32, 0x200 - 32);
    // Written bytes come first, then 0xFF to the slot end; for 10 bytes that is 470 padding bytes.
    for (std::size_t i = 0; i < area.size(); ++i) ASSERT_EQ(area[i], i < c.size ? 0x42 : 0xFF) << c.size << " " << i;
    // A data write never touches the header and its title.
    EXPECT_TRUE(std::equal(header.begin(), header.end(), image.View(slot, 32)->begin()));
  }

  // The 32737-byte limit holds even for a slot that would take more.
  const MelodySetUp big = Show(R"(<mmf ofs="0x8000" ext="mel" size="0x9000">)", "");
  // 0x9000 - 32 = 36832 bytes would fit the slot, yet 32737 is refused and 32736 accepted.
  EXPECT_EQ(ReplaceMelody(image, big.record, std::vector<std::uint8_t>(32737, 1), true).outcome,
            MelodyReplaceOutcome::TooLarge);
  EXPECT_EQ(ReplaceMelody(image, big.record, std::vector<std::uint8_t>(32736, 1), true).outcome,
            MelodyReplaceOutcome::SlotWritten);
}

TEST_F(MelodyImage, FixedSlotTitleIsCutAndPadded) {
  image.ogmImage = true;
  image.ImageWriteBytes(0x8000 + 32, tone);
  const MelodySetUp s = Show(R"(<mmf ofs="0x8000" ext="mel" size="0x200">)", "");
  // Five title bytes, then 0xFF up to the 32-byte header end.
  ASSERT_TRUE(SetFixedSlotTitle(image, s.record, "Hello"));
  auto h = *image.View(0x8000, 32);
  EXPECT_TRUE(std::equal(h.begin(), h.begin() + 5, "Hello"));
  EXPECT_TRUE(std::all_of(h.begin() + 5, h.end(), [](std::uint8_t b) { return b == 0xFF; }));
  const std::string forty(40, 'x');
  // A 40-character title is cut to 32 bytes and does not spill into the melody at 0x8020.
  ASSERT_TRUE(SetFixedSlotTitle(image, s.record, forty));
  h = *image.View(0x8000, 32);
  EXPECT_TRUE(std::all_of(h.begin(), h.end(), [](std::uint8_t b) { return b == 'x'; }));
  EXPECT_TRUE(image.ImageMatchAt(0x8000 + 32, "MMMD"));
  EXPECT_EQ(Show(R"(<mmf ofs="0x8000" ext="mel" size="0x200">)", "").fixedTitle, std::string(32, 'x'));
}

TEST_F(MelodyImage, VolumeByte) {
  // Positions are percent of 127: 64 is about 50.4 and shows as 50, and 255 is capped at 100;
  // going back, 50 gives 63.5, expected as 64, and 500 is capped at 127.
  EXPECT_EQ(MelodyVolumePosition(127), 100);
  EXPECT_EQ(MelodyVolumePosition(64), 50);
  EXPECT_EQ(MelodyVolumePosition(255), 100);
  EXPECT_EQ(MelodyVolumeValue(50), 64);
  EXPECT_EQ(MelodyVolumeValue(100), 127);
  EXPECT_EQ(MelodyVolumeValue(500), 127);
  const MelodySetUp s = Show();
  // Position 100 writes 127 to the byte at 0x180.
  ASSERT_TRUE(SetMelodyVolume(image, s.record, 100));
  EXPECT_EQ(image.ImageReadU8(0x180), 127);
  EXPECT_TRUE(image.imageModified());
  // No volume attribute, or one outside the image: no panel, nothing written.
  EXPECT_FALSE(Show(R"(<mmf index="1">)").volumePosition);
  const MelodySetUp outside = Show(R"(<mmf index="1" volume="0x7FFFFF00">)");
  EXPECT_FALSE(outside.volumePosition);
  EXPECT_FALSE(SetMelodyVolume(image, outside.record, 10));
}

TEST_F(MelodyImage, SaveWritesTheMelodyBytes) {
  testing::TempDir dir;
  const MelodySetUp s = Show();
  ASSERT_TRUE(SaveMelody(image, s.record, dir / "ring.mmf"));
  EXPECT_EQ(testing::ReadFile(dir / "ring.mmf"), std::string(tone.begin(), tone.end()));
  // The temp file name follows the record's kind, MMF here.
  EXPECT_EQ(MelodyTempFileName(s.record), "temp.mmf");
}

TEST(MelodyPlayFileTest, ForcedExternalPlayerGetsTheFileAsOneArgument) {
  testing::TempDir dir;
  const std::filesystem::path script = dir / "player.sh";
  // The script writes the argument count and first argument to a temp file and then renames it, so
  // the poll below never reads a half-written file.
  testing::WriteFile(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > args.tmp && mv args.tmp args.txt\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // The first field is the one cleared below as available; the third is the player program, and
  // the fourth is the directory.
  PlayFileOptions options{true, true, script, dir.path()};
  // A space, a semicolon and $(x) in the name must reach the player as one literal argument.
  const std::filesystem::path file = dir / "a tune; $(x).mmf";
  int started = 0;
  EXPECT_EQ(PlayFile(nullptr, file, options, [&] { ++started; }, {}), PlayFileOutcome::External);
  // An external player does not call the started callback.
  EXPECT_EQ(started, 0);
  std::string args;
  // Polls for up to 300 * 10 ms = 3 s, since the player runs on its own.
  for (int i = 0; i < 300 && args.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (std::filesystem::exists(dir / "args.txt")) args = testing::ReadFile(dir / "args.txt");
  }
  // One argument equal to the whole path: nothing was split or expanded.
  EXPECT_EQ(args, "1|" + file.string());

  options.available = false;
  EXPECT_EQ(PlayFile(nullptr, file, options, {}, {}), PlayFileOutcome::Nothing);
  // A player program that does not exist gives Failed.
  options = {true, false, dir / "missing", dir.path()};
  EXPECT_EQ(PlayFile(nullptr, file, options, {}, {}), PlayFileOutcome::Failed);
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

TEST_F(MelodyImage, PlayWritesTheTempFileAndUsesTheLibrary) {
  QueueDispatcher dispatcher;
  LibraryMelodyPlayer player(dispatcher);
  ASSERT_TRUE(player.SelectPlayerLibrary(std::string(KORVAN_BINARY_DIR) + "/tests/fake_masound/fake_masound_plain.so"));
  testing::TempDir dir;
  int started = 0, ended = 0;
  const PlayFileOptions options{true, false, {}, dir.path()};
  EXPECT_EQ(PlayShownMelody(image, Show().record, dir.path(), &player, options, [&] { ++started; }, [&] { ++ended; }),
            PlayFileOutcome::Library);
  // The record's bytes are written to temp.mmf in the given directory for the library to play.
  EXPECT_EQ(testing::ReadFile(dir / "temp.mmf"), std::string(tone.begin(), tone.end()));
  EXPECT_EQ(started, 1);
  player.StopMelody();
  // Stopping runs the ended callback exactly once.
  EXPECT_EQ(ended, 1);
}

TEST(MelodyReplaceMessageTest, ChangesInformRefusalsWarn) {
  // Moved informs and names the title in quotes; with the last argument true its text is empty,
  // and NoSpace also gives empty text.
  const MelodyMessage moved = MelodyReplaceMessage({MelodyReplaceOutcome::Moved, ""}, "Ring", "new.mmf", false);
  EXPECT_EQ(moved.flags, mb::IconInformation);
  EXPECT_NE(moved.text.find("\"Ring\""), std::string::npos);
  EXPECT_TRUE(MelodyReplaceMessage({MelodyReplaceOutcome::Moved, ""}, "Ring", "new.mmf", true).text.empty());
  EXPECT_EQ(MelodyReplaceMessage({MelodyReplaceOutcome::TooLarge, ""}, "Ring", "big.mmf", true).flags, mb::IconWarning);
  EXPECT_EQ(MelodyReplaceMessage({MelodyReplaceOutcome::EmptyFile, ""}, "Ring", "e.mmf", true).flags, mb::IconWarning);
  EXPECT_TRUE(MelodyReplaceMessage({MelodyReplaceOutcome::NoSpace, ""}, "Ring", "x.mmf", false).text.empty());
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

TEST(MelodyTitles, FixedSlotTitleIsCutByCharactersToItsPhoneForm) {
  const PhoneTextMode utf8{false, false, false};
  const PhoneTextMode phone{true, false, false};
  // Forty ASCII letters are cut to the 32-byte limit.
  EXPECT_EQ(FixedSlotTitleBytes(utf8, std::string(40, 'a'), false), std::string(32, 'a'));
  EXPECT_EQ(FixedSlotTitleBytes(utf8, "Tune", false), "Tune");
  // Twenty Cyrillic letters take two bytes each in UTF-8: sixteen fit, none is split.
  const std::string cyrillic(20, '\xE0');
  const std::string utf = FixedSlotTitleBytes(utf8, cyrillic, false);
  EXPECT_EQ(utf.size(), 32u);
  EXPECT_EQ(utf, AnsiToPhoneText(utf8, std::string(16, '\xE0'), false));
  // The phone's own set keeps one byte per letter.
  EXPECT_EQ(FixedSlotTitleBytes(phone, cyrillic, false).size(), 20u);
}

TEST(MelodyTitles, TitleStringsAreRenamedAndRestoredByteForByte) {
  // Adds a melody table at 0x80 whose one melody sits at 0x200 and lists lang 0,2,3.
  testing::LangImage t = testing::MakeLangImage(
      "", testing::Languages(6), 0x10000,
      {" <mmftable title=\"Tunes\" ofs=\"0x80\" reclen=\"8\" ofsptr=\"0\">", "  <mmf index=\"0\" lang=\"0,2,3\" ofs=\"0x200\">",
       " </mmftable>"});
  t.image.ImageWriteBytes(0x200, BuiltInUiSound("Ding"));
  t.image.MarkSaved();
  const std::vector<std::uint8_t> before = t.Bytes();
  const LangStringContext ctx{MainTableOf(t.build.anchors), {false, false, false}};
  MelodySetUp s = SetUpMelody(t.image, t.lines[t.lines.size() - 3], "", "Tune");
  ASSERT_TRUE(s.status);
  // The second and third numbers of lang become the two title string indexes.
  EXPECT_EQ(s.record.titleIndex, 2);
  EXPECT_EQ(s.record.titleIndex2, 3);
  // Titles are then read in language 1, so the first title is that language's string 2.
  s.record.titleLanguage = 1;
  EXPECT_EQ(MelodyTitleString(t.image, ctx, s.record), firmgen::LanguageText(1, 2));

  const std::string longer = "A much longer title than before";
  ASSERT_TRUE(SetMelodyTitleStrings(t.image, ctx, s.record, longer, false, nullptr));
  EXPECT_EQ(MelodyTitleString(t.image, ctx, s.record), longer);
  // The new text lands in both title strings of language 1, while language 0 keeps its own.
  EXPECT_EQ(GetLangString(t.image, ctx, 1, 3, false), longer);
  EXPECT_EQ(GetLangString(t.image, ctx, 0, 2, false), firmgen::LanguageText(0, 2));  // other languages keep theirs

  // Two strings are restored and the image comes back byte for byte; a second restore finds
  // nothing to undo.
  EXPECT_EQ(RestoreMelodyTitleStrings(t.image, ctx, s.record), 2);
  EXPECT_EQ(t.Bytes(), before);
  EXPECT_EQ(RestoreMelodyTitleStrings(t.image, ctx, s.record), 0);
}

}  // namespace
}  // namespace korvan
