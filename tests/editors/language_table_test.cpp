/*
 * Exercises reading, listing and rewriting of language string tables in firmware images that
 * MakeLangImage builds from generated texts. The generator's record (t.gen) supplies the expected
 * rows and entry offsets. Each test parses a config line into a table description: the languages
 * anchor's line, the Operators line, or a hand-written langtable tag. It then passes that
 * description, with the image and a PhoneTextMode, to ListLanguageStrings, ListLangList,
 * GetLangString or SetLangString. BothLayouts cases run once per image mode, so each expectation
 * must hold whichever byte order the mode gives. Damaged tables, noise geometry and refused writes
 * must keep the listing bounded and the image bytes unchanged.
 */
#include "editors/language_table.h"

#include <gtest/gtest.h>

#include "firmware/moved_blocks.h"
#include "lang_fixture.h"
#include "support/fakes.h"

namespace korvan {
namespace {

using testing::LangImage;
using testing::MakeLangImage;

// Pairs the main table found from the build anchors with a text mode whose first flag follows the
// image's C100 setting and whose other two flags are off; GetLangString and SetLangString take
// this pair.
LangStringContext Context(const LangImage& t) { return {MainTableOf(t.build.anchors), {t.image.modeC100(), false, false}}; }

// Finds the languages node in the build tree, takes the config line its data points at, and parses
// that line; the tests expect the result to be the main table.
LanguageTable MainTable(const LangImage& t) { return ReadLanguageTable(t.lines[t.build.tree.nodes[t.build.anchors.languagesNode].data.lineIndex]); }

class BothLayouts : public ::testing::TestWithParam<const char*> {};

TEST_P(BothLayouts, EveryEntryOfEveryLanguageIsListedAndReadBack) {
  // The count is the number of strings asked for per language; the listing is checked against the
  // generator's own rows, not against this count.
  const LangImage t = MakeLangImage(GetParam(), testing::Languages(25));
  const LanguageTable table = MainTable(t);
  ASSERT_TRUE(table.main);
  const PhoneTextMode mode{t.image.modeC100(), false, false};
  for (std::uint32_t l = 0; l < 3; ++l) {
    // Rows carry both the text and the image offset of the entry it was read from, so both are
    // compared.
    const StringListing listing = ListLanguageStrings(t.image, table, l, mode);
    ASSERT_TRUE(listing.reachable);
    ASSERT_EQ(listing.rows.size(), t.gen.languages.rows[l].size()) << "language " << l;
    for (std::size_t r = 0; r < listing.rows.size(); ++r) {
      EXPECT_EQ(listing.rows[r].text, t.gen.languages.rows[l][r]) << l << "/" << r;
      EXPECT_EQ(listing.rows[r].entry, t.gen.languages.entries[l][r]) << l << "/" << r;
    }
    // Big-endian images read index i from entry i + 1, little-endian ones from entry i, and
    // entry 0 is never listed.
    const std::int64_t shift = t.image.littleEndian() ? 1 : 0;
    for (std::uint32_t i = 0; i < 25; ++i) {
      EXPECT_EQ(GetLangString(t.image, Context(t), l, i + shift, false), t.gen.languages.rows[l][i]);
    }
  }
  // A language past the table, or a negative one, reads as an empty string instead of failing.
  EXPECT_EQ(GetLangString(t.image, Context(t), 7, 0, false), "");
  EXPECT_EQ(GetLangString(t.image, Context(t), -1, 0, false), "");
}

TEST_P(BothLayouts, TheOperatorListIsListed) {
  // The second count sizes the operator list, six entries here, which the asserts below rely on.
  const LangImage t = MakeLangImage(GetParam(), testing::Languages(2, 6));
  const StringListing listing = ListLangList(t.image, ReadLangList(t.lines[t.Data("Operators").lineIndex]),
                                             {t.image.modeC100(), false, false});
  ASSERT_TRUE(listing.reachable);
  ASSERT_EQ(listing.rows.size(), 6u);
  EXPECT_EQ(listing.rows[5].text, "Operator 6");
}

TEST_P(BothLayouts, ReversedRecordsListOneEntryInsteadOfRunningAway) {
  LangImage t = MakeLangImage(GetParam(), testing::Languages(10));
  const LanguageTable table = MainTable(t);
  // Swaps the first two 32-bit words of the table, so the listing meets its bounds in reversed
  // order; it must still end instead of walking on through the image.
  const auto r0 = *t.image.ImageReadU32(table.ofs), r1 = *t.image.ImageReadU32(table.ofs + 4);
  t.image.ImageWriteU32(table.ofs, r1);
  t.image.ImageWriteU32(table.ofs + 4, r0);
  const StringListing listing = ListLanguageStrings(t.image, table, 0, {t.image.modeC100(), false, false});
  ASSERT_TRUE(listing.reachable);
  // One entry of the first pass (at least one is examined); big-endian tables add the second.
  const std::size_t secondPass = t.image.littleEndian() ? 0 : t.gen.languages.rows[0].size() - 10;
  ASSERT_EQ(listing.rows.size(), 1 + secondPass);
  // The single row comes from the word now in front, which was the second one, so its text is
  // language 1's first string.
  EXPECT_EQ(listing.rows[0].text, t.gen.languages.rows[1][0]);
}

TEST_P(BothLayouts, AnUnterminatedStringStopsAtTheUsedEnd) {
  LangImage t = MakeLangImage(GetParam(), testing::Languages(4));
  // Entry of language 2, row 3; its pointer is read and turned into the file offset s of the
  // string.
  const std::uint64_t entry = t.gen.languages.entries[2][3];
  const std::uint64_t s = *t.image.PointerToOffset(*t.image.ImageReadU32(entry));
  // The last string of the image, cut after three bytes.
  t.image.SetUsedEnd(s + 3);
  const StringListing listing = ListLanguageStrings(t.image, MainTable(t), 2, {t.image.modeC100(), false, false});
  ASSERT_EQ(listing.rows.size(), 4u);
  // With no terminator before the used end, reading stops there, so three bytes give the first
  // three characters.
  EXPECT_EQ(listing.rows[3].text, t.gen.languages.rows[2][3].substr(0, 3));
}

TEST_P(BothLayouts, EntriesWithAPointerOffsetEndAtTheFFFEMark) {
  // A "msgs" table over the operator list's 8-byte records (an id, then the address): one
  // record of a pointer and a string count, written after the used bytes.
  LangImage t = MakeLangImage(GetParam(), testing::Languages(2, 6));
  // The record goes at the old used end, and the used end grows by 16 so reads of the record are
  // in range.
  const std::uint64_t record = t.image.usedEnd();
  ASSERT_TRUE(t.image.SetUsedEnd(record + 16));
  // The table pointer aims one 8-byte record before the operator list; the rows running up to
  // Operator 6 show that the first record listed is the list's first.
  t.image.ImageWriteU32(record, t.gen.languages.listOffset - 8 + t.image.baseAddress);
  // The count 50 is far above the list's six entries, so only the list's end can stop the walk.
  t.image.ImageWriteU32(record + 4, 50);
  LanguageTable table = ReadLanguageTable("<langtable type=\"msgs\" ofs=\"" + std::to_string(record) +
                                          "\" reclen1=\"8\" reclen2=\"8\" ofsptr2=\"4\" ofscnt1=\"4\" items1=\"50\">");
  EXPECT_FALSE(table.main);
  const PhoneTextMode mode{t.image.modeC100(), false, false};
  StringListing listing = ListLanguageStrings(t.image, table, 0, mode);
  ASSERT_EQ(listing.rows.size(), 6u);  // the end of the list stops it
  EXPECT_EQ(listing.rows[5].text, "Operator 6");
  // 0xFFFE written as 16 bits at 8 * 3 = 24 bytes into the list marks the fourth record, so the
  // listing keeps only records 1 to 3.
  t.image.ImageWriteU16(t.gen.languages.listOffset + 8 * 3, 0xFFFE);
  listing = ListLanguageStrings(t.image, table, 0, mode);
  ASSERT_EQ(listing.rows.size(), 3u);
  EXPECT_EQ(listing.rows[2].text, "Operator 3");
}

INSTANTIATE_TEST_SUITE_P(Modes, BothLayouts, ::testing::Values("", "C100", "D500"));

TEST(LanguageTable, UnreachableTablesAndLanguagesAreReported) {
  LangImage t = MakeLangImage("", testing::Languages(3));
  LanguageTable table = MainTable(t);
  EXPECT_FALSE(ListLanguageStrings(t.image, table, 40, {}).reachable);
  // Moving the table start to the used end puts its first record outside the image, so even
  // language 0 is unreachable.
  table.ofs = static_cast<std::uint32_t>(t.image.usedEnd());
  EXPECT_FALSE(ListLanguageStrings(t.image, table, 0, {}).reachable);
  // Going by the field order used further down, this list has offset 0xFFFFFF00, 4-byte entries,
  // the string pointer at offset 0 and three items; the offset puts it out of reach.
  EXPECT_FALSE(ListLangList(t.image, LangList{"x", 0xFFFFFF00u, 4, 0, 3, ""}, {}).reachable);
}

// Tables whose geometry and pointers are noise: every read stays inside the used bytes (the
// sanitizers watch), the listing stays bounded by what fits there, and nothing is written.
TEST(LanguageTable, NoiseGeometryStaysInsideTheImage) {
  // A 32-bit xorshift with shifts 13, 17 and 5 and a fixed seed, so every run draws the same noise
  // and any failure can be repeated.
  std::uint32_t state = 12345;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (const char* mode : {"", "C100", "D500"}) {
    for (int round = 0; round < 40; ++round) {
      FirmwareImage image;
      ASSERT_TRUE(image.Allocate(0x400).ok);
      image.SetUsedEnd(0x400);
      image.mode = mode;
      // Base 0 or 0x100, so the same stored pointer maps to different offsets from round to round.
      image.baseAddress = next() % 2 == 0 ? 0 : 0x100;
      for (std::uint64_t i = 0; i < 0x400; i += 4) {
        // Mostly pointers into the image, some zeros and some noise.
        const std::uint32_t r = next();
        // Words with r % 3 == 0 keep the raw value, r % 3 == 1 become base + r % 0x440, which
        // reaches up to 0x3F bytes past the 0x400-byte image, and the rest are zero.
        image.ImageWriteU32(i, r % 3 == 0 ? r : r % 3 == 1 ? image.baseAddress + r % 0x440 : 0);
      }
      // Copy of the used bytes, compared at the end to prove that nothing was written.
      const auto before = std::vector<std::uint8_t>(image.usedBytes().begin(), image.usedBytes().end());
      LanguageTable t;
      // The start can be anywhere up to 0x41F, so some rounds begin past the end or let a 4-byte
      // read at 0x3FE straddle it.
      t.ofs = next() % 0x420;
      t.count = next() % 5;
      // Lengths of 1 to 12 and field offsets of up to 5 or 7 give misaligned layouts and fields
      // that run over their record.
      t.recordLength = 1 + next() % 12;
      t.entryLength = 1 + next() % 12;
      t.tablePointerOfs = next() % 6;
      t.stringPointerOfs = next() % 6;
      t.countOfs = next() % 8;
      // Item limits and the browser type are set only in some rounds, so layouts both with and
      // without them meet noise.
      if (next() % 2 == 0) t.items1 = next();
      if (next() % 2 == 0) t.items2 = next();
      if (next() % 4 == 0) t.type = "browser";
      for (std::int64_t l = 0; l < 4; ++l) {
        const StringListing listing = ListLanguageStrings(image, t, l, {image.modeC100(), false, false});
        // For 0x400 bytes the bound is 2 * 0x400 + 2 = 2050 rows, however the pointers loop.
        EXPECT_LE(listing.rows.size(), 2u * 0x400 + 2);
        // The same geometry recast as a main table drives GetLangString for indexes 0 to 7; only
        // range safety and the absence of writes are judged, not the results.
        const MainLanguageTable main{t.ofs, t.recordLength, t.entryLength, false};
        for (std::int64_t i = 0; i < 8; ++i) GetLangString(image, {main, {}}, l, i, false);
      }
      // The last draw is the list's item count, so it can be any 32-bit value.
      ListLangList(image, LangList{"", t.ofs, t.entryLength, t.stringPointerOfs, next(), ""}, {});
      EXPECT_EQ(std::vector<std::uint8_t>(image.usedBytes().begin(), image.usedBytes().end()), before);
    }
  }
}

TEST(StoredForm, TextsArePaddedToAMultipleOfFourWithAtLeastOneZero) {
  // Each size is the length plus one zero, rounded up to a multiple of four: 0+1 gives 4, 3+1
  // gives 4, 4+1 gives 8, 5+1 gives 8.
  EXPECT_EQ(StoredStringForm("").size(), 4u);
  EXPECT_EQ(StoredStringForm("abc").size(), 4u);
  EXPECT_EQ(StoredStringForm("abcd").size(), 8u);
  EXPECT_EQ(StoredStringForm("abcde").size(), 8u);
  const auto form = StoredStringForm("abcd");
  EXPECT_EQ(form[3], 'd');
  EXPECT_EQ(form[4], 0);
}

TEST(SetLangString, FitsInPlaceOrMovesAndAFullFreeAreaChangesNothing) {
  LangImage t = MakeLangImage("C100", testing::Languages(5), 0x40);
  const LangStringContext ctx = Context(t);
  // Entry of language 1, string 2, and the pointer stored there before any change.
  const std::uint64_t entry = *LangStringEntry(t.image, ctx.main, 1, 2);
  const std::uint32_t before = *t.image.ImageReadU32(entry);
  testing::ScriptedPrompter prompter;

  // Shorter, in place: the pointer stays; blanks at both ends are trimmed; Cyrillic goes through
  // the phone table.
  ASSERT_TRUE(SetLangString(t.image, ctx, 1, 2, "  \xC1x  ", false, true, true, &prompter));
  EXPECT_EQ(*t.image.ImageReadU32(entry), before);
  EXPECT_EQ(GetLangString(t.image, ctx, 1, 2, false), "\xC1x");
  // The first stored byte is 0x81, the phone table's form of \xC1, not the input byte itself.
  EXPECT_EQ(t.image.ImageReadU8(*t.image.PointerToOffset(before)), 0x81);

  // In place not allowed: a moved block.
  ASSERT_TRUE(SetLangString(t.image, ctx, 1, 2, "ab", false, false, true, &prompter));
  const std::uint64_t moved = *t.image.PointerToOffset(*t.image.ImageReadU32(entry));
  // The new copy lies in the free area and is registered as a moved block.
  EXPECT_GE(moved, t.image.freeStart);
  EXPECT_TRUE(MovedBlockOfData(t.image, moved).has_value());

  // Far too long for the free area: false and not a byte changed.
  const auto snapshot = t.Bytes();
  const std::uint64_t usedEnd = t.image.usedEnd();
  EXPECT_FALSE(SetLangString(t.image, ctx, 0, 1, std::string(200, 'z'), false, true, true, &prompter));
  EXPECT_EQ(t.Bytes(), snapshot);
  EXPECT_EQ(t.image.usedEnd(), usedEnd);
  EXPECT_FALSE(prompter.boxes.empty());
  EXPECT_FALSE(SetLangString(t.image, ctx, 9, 1, "x", false, true, true, &prompter));
}

TEST(SetLangString, ForcedUtf8IsStoredAsUtf8OnC100) {
  LangImage t = MakeLangImage("C100", testing::Languages(3));
  const LangStringContext ctx = Context(t);
  ASSERT_TRUE(SetLangString(t.image, ctx, 0, 1, "\xC1", true, false, false, nullptr));
  const std::uint64_t entry = *LangStringEntry(t.image, ctx.main, 0, 1);
  // The one input byte is stored as the two bytes shown even though the image is in C100 mode;
  // reading back with the last flag on returns the input byte.
  EXPECT_EQ(StoredBytesAt(t.image, entry), "\xD0\x91");
  EXPECT_EQ(GetLangString(t.image, ctx, 0, 1, true), "\xC1");
}

}  // namespace
}  // namespace korvan
