// The font glyph editor's domain on generated images of both layouts: decoding, writing in place,
// rebuilding into moved blocks, restoring, and glyph strips.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editors/font_table.h"
#include "firmware/moved_blocks.h"
#include "generated_image.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using testing::GeneratedImage;

// One layout the font tests run on. The mode and base go to the generator. A cellWidth above zero
// gives every range fixed cells of that width, and zero leaves each glyph's width to the
// generator.
struct Layout {
  const char* name;
  const char* mode;
  std::uint32_t base;
  int cellWidth;  // indexed: fixed cells
};

// Builds two fonts. "Alpha" has the given height and codes 0x20..last, plus a second range
// 0x400..0x40F. "Beta" has height 8 and the digits 0x30..0x39. Item 1 of the font table opens
// Alpha with its two ranges and item 2 opens Beta with one. With the default last of 0x7F, the
// first range holds 0x7F - 0x20 + 1 = 96 codes.
firmgen::FirmwareSpec FontSpec(const Layout& l, int height = 10, std::uint16_t last = 0x7F) {
  firmgen::FirmwareSpec s;
  s.mode = l.mode;
  s.baseAddress = l.base;
  s.fonts = {{"Alpha", height, {{0x20, last, l.cellWidth}, {0x400, 0x40F, l.cellWidth}}},
             {"Beta", 8, {{0x30, 0x39, l.cellWidth}}}};
  return s;
}

// Renders a generated glyph the way DecodeGlyph's result is compared: white paper (0xFFFFFF) with
// black (0) wherever the generator inked. Equality therefore means the same size and the same ink.
Bitmap ToBitmap(const firmgen::DrawnGlyph& g) {
  Bitmap b(g.width, g.height, 0xFFFFFF);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.Ink(x, y)) b.SetPixel(x, y, 0);
  return b;
}

// A repeatable glyph in which a pixel is inked when (5x + 3y + seed) mod 4 is 0. With seed 3, the
// top row inks x = 1, 5, 9 because 5 + 3 = 8 and 25 + 3 = 28. Different seeds shift the pattern,
// so a written glyph can be told apart from the one it replaced.
Bitmap Glyph(int w, int h, std::uint32_t seed) {
  Bitmap b(w, h, 0xFFFFFF);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (((x * 5 + y * 3 + static_cast<int>(seed)) % 4) == 0) b.SetPixel(x, y, 0);
  return b;
}

// Opens one font of a freshly generated image through the description's fonttable line; item
// numbers start at 1, since item 0 is refused below. A failed open only records a test failure, so
// the object is still built and later checks see a default font.
struct Open {
  GeneratedImage gi;
  FontRef font;
  explicit Open(const firmgen::FirmwareSpec& spec, std::uint32_t item = 1) : gi(spec) {
    FontOpenResult r = OpenFont(gi.image, gi.Line("<fonttable"), item);
    EXPECT_TRUE(r.status.ok) << r.status.message;
    font = r.font;
  }
  // Reads the state of range `index`; an unreadable range fails the test and yields a default
  // RangeState.
  RangeState Range(std::size_t index) {
    auto r = ReadGlyphRange(gi.image, font, index);
    EXPECT_TRUE(r);
    return r.value_or(RangeState{});
  }
};

// Every TEST_P below runs once for each of the four layouts in INSTANTIATE_TEST_SUITE_P.
class FontLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(FontLayouts, GlyphsDecodeToWhatTheGeneratorDrew) {
  Open o(FontSpec(GetParam()), 1);
  ASSERT_EQ(o.font.ranges.size(), 2u);
  const auto& placed = o.gi.g.fonts.fonts[0].ranges;
  for (std::size_t r = 0; r < 2; ++r) {
    const RangeState range = o.Range(r);
    EXPECT_EQ(range.height, 10);
    // Each code of each range is compared. The generator's glyph list starts at the range's first
    // code, so code 0x41 of the first range is glyphs[0x21].
    for (std::uint32_t code = range.first; code <= range.last; ++code)
      ASSERT_EQ(DecodeGlyph(o.gi.image, o.font, range, code), ToBitmap(placed[r].glyphs[code - range.first]))
          << std::hex << code;
  }
  Open second(FontSpec(GetParam()), 2);
  ASSERT_EQ(second.font.ranges.size(), 1u);
  EXPECT_EQ(second.Range(0).height, 8);
  // 0x35 is the sixth code of Beta's 0x30..0x39 range, hence glyphs[5].
  EXPECT_EQ(DecodeGlyph(second.gi.image, second.font, second.Range(0), 0x35),
            ToBitmap(second.gi.g.fonts.fonts[1].ranges[0].glyphs[5]));
}

TEST_P(FontLayouts, ATallerGlyphRebuildsTheRangeAndRestoreGivesTheOriginalBytes) {
  Open o(FontSpec(GetParam()));
  const std::vector<std::uint8_t> original = o.gi.Bytes();
  const RangeState range = o.Range(0);
  // The width is the fixed cell when the layout has one and 6 otherwise. A height of 12 exceeds
  // the range's 10, so the glyph cannot be written over its old pages.
  const Bitmap tall = Glyph(GetParam().cellWidth > 0 ? GetParam().cellWidth : 6, 12, 3);
  // In-place writing is allowed here by the last argument, yet the taller glyph still makes
  // WriteGlyphs rebuild the range into a moved block.
  const GlyphWriteResult w = WriteGlyphs(o.gi.image, o.font, range, {{0x41, tall}}, true);
  ASSERT_TRUE(w.status.ok) << w.status.message;
  EXPECT_TRUE(w.rebuilt);
  const RangeState after = o.Range(0);
  EXPECT_EQ(after.height, 12);
  EXPECT_TRUE(RangeInMovedBlock(o.gi.image, o.font, after));
  EXPECT_EQ(DecodeGlyph(o.gi.image, o.font, after, 0x41), tall);
  // Other glyphs keep their ink and get a second page of paper.
  const Bitmap b = DecodeGlyph(o.gi.image, o.font, after, 0x42);
  // The old 0x42 is glyphs[0x22]. In the rebuilt 12-row glyph, rows 0-9 must carry the old ink and
  // rows 10-11 must be white.
  const Bitmap was = ToBitmap(o.gi.g.fonts.fonts[0].ranges[0].glyphs[0x42 - 0x20]);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < std::min(b.width, was.width); ++x)
      ASSERT_EQ(b.Pixel(x, y), y < 10 ? was.Pixel(x, y) : 0xFFFFFFu) << x << "," << y;
  // A second rebuild, then one restore.
  ASSERT_TRUE(WriteGlyphs(o.gi.image, o.font, after, {{0x43, Glyph(tall.width, 16, 1)}}, false).status.ok);
  // After two rebuilds, 12 and then 16 rows high, a single restore brings back height 10, the
  // original used end and the original bytes. A second restore then finds nothing to undo.
  const RangeState twice = o.Range(0);
  EXPECT_EQ(twice.height, 16);
  ASSERT_TRUE(RestoreOriginalFont(o.gi.image, o.font, twice).ok);
  EXPECT_EQ(o.Range(0).height, 10);
  EXPECT_EQ(o.gi.image.usedEnd(), original.size());
  EXPECT_TRUE(o.gi.Bytes() == original);
  EXPECT_FALSE(RestoreOriginalFont(o.gi.image, o.font, o.Range(0)).ok);
}

TEST_P(FontLayouts, AGlyphThatFitsIsWrittenInPlaceOverAllItsPages) {
  Open o(FontSpec(GetParam()));
  const RangeState range = o.Range(0);
  // LocateGlyph gives the glyph's width and where its pages start. The byte check below treats
  // `pages` as a byte offset into the image, with the glyph taking 2 * width bytes there.
  const auto at = LocateGlyph(o.gi.image, o.font, range, 0x50);
  ASSERT_TRUE(at);
  const std::vector<std::uint8_t> before = o.gi.Bytes();
  // Two pages for height 10; the smaller bitmap leaves the rest of the glyph as paper.
  const Bitmap small = Glyph(at->width - 1, 9, 2);
  const GlyphWriteResult w = WriteGlyphs(o.gi.image, o.font, range, {{0x50, small}}, true);
  ASSERT_TRUE(w.status.ok);
  EXPECT_EQ(w.inPlace, 1);
  EXPECT_FALSE(w.rebuilt);
  // The expected glyph is the stored width by 10 rows: white everywhere except the 9-row by (width
  // - 1) area copied from `small`.
  Bitmap want(at->width, 10, 0xFFFFFF);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < small.width; ++x) want.SetPixel(x, y, small.Pixel(x, y));
  EXPECT_EQ(DecodeGlyph(o.gi.image, o.font, range, 0x50), want);
  // Only the glyph's page bytes changed.
  const std::vector<std::uint8_t> now = o.gi.Bytes();
  ASSERT_EQ(now.size(), before.size());
  // Every changed byte must lie in [pages, pages + 2 * width); a glyph 6 wide, for example, may
  // change only 12 bytes.
  for (std::size_t i = 0; i < now.size(); ++i)
    if (now[i] != before[i]) {
      ASSERT_GE(i, at->pages);
      ASSERT_LT(i, at->pages + 2 * at->width);
    }
  // Without the setting the same glyph rebuilds the range.
  EXPECT_TRUE(WriteGlyphs(o.gi.image, o.font, range, {{0x50, small}}, false).rebuilt);
}

TEST_P(FontLayouts, AStripWrittenAndReadBackIsTheIdentity) {
  Open o(FontSpec(GetParam()));
  const RangeState range = o.Range(0);
  const Bitmap strip = DrawGlyphStrip(o.gi.image, o.font, range);
  EXPECT_EQ(strip.height, 10);
  // Each of the 96 codes 0x20..0x7F gets a cell 10 pixels wide, so the strip is 960 pixels wide.
  EXPECT_EQ(strip.width, 10 * (0x7F - 0x20 + 1));
  const auto glyphs = GlyphsFromStrip(strip, range);
  ASSERT_EQ(glyphs.size(), std::size_t{0x7F - 0x20 + 1});
  for (const auto& [code, bmp] : glyphs) ASSERT_EQ(bmp, DecodeGlyph(o.gi.image, o.font, range, code)) << code;
  // Importing it changes nothing of the glyphs, in one rebuild.
  const GlyphWriteResult w = WriteGlyphs(o.gi.image, o.font, range, glyphs, false);
  ASSERT_TRUE(w.status.ok);
  const RangeState after = o.Range(0);
  for (const auto& [code, bmp] : glyphs) ASSERT_EQ(DecodeGlyph(o.gi.image, o.font, after, code), bmp);
}

TEST_P(FontLayouts, AStripBeyondThePictureLimitsIsNotDrawn) {
  Open o(FontSpec(GetParam()));
  // The image says the range holds every code at the greatest height: gigabytes of strip.
  RangeState range = o.Range(0);
  range.first = 0;
  range.last = 0xFFFF;
  range.height = 255;
  // 65536 codes at height 255 would make a strip past the picture limits, so an empty bitmap is
  // returned instead.
  EXPECT_TRUE(DrawGlyphStrip(o.gi.image, o.font, range).empty());
  range.last = 0x7F;
  range.height = 10;
  // Codes 0..0x7F are 128 cells of 10 pixels, so the strip is 1280 pixels wide.
  EXPECT_EQ(DrawGlyphStrip(o.gi.image, o.font, range).width, 10 * 0x80);
}

TEST_P(FontLayouts, ARebuildThatDoesNotFitChangesNothing) {
  Open o(FontSpec(GetParam()));
  // Room for the glyph data but not for the offset table too (fixed cells: not for the cells):
  // nothing is placed.
  const RangeState range = o.Range(1);
  // This leaves 0x80 free bytes with fixed cells and 0x100 otherwise. A 7 by 14 glyph in the 0x400
  // range then cannot be rebuilt, and the failed write must leave both the bytes and the used end
  // as they were.
  o.gi.image.freeEnd = o.gi.image.freeStart + (GetParam().cellWidth > 0 ? 0x80 : 0x100);
  const std::vector<std::uint8_t> before = o.gi.Bytes();
  const GlyphWriteResult w = WriteGlyphs(o.gi.image, o.font, range, {{0x401, Glyph(7, 14, 1)}}, false);
  EXPECT_FALSE(w.status.ok);
  EXPECT_TRUE(o.gi.Bytes() == before);
  EXPECT_EQ(o.gi.image.usedEnd(), before.size());
}

// The four layouts are: the classic layout with empty mode at 0x10000000, the same under D500 at
// 0x00400000, and C100 at 0x00800000 once with an offset table and once with 7-pixel fixed cells.
// Each instance is named from Layout::name.
INSTANTIATE_TEST_SUITE_P(Both, FontLayouts,
                         ::testing::Values(Layout{"ClassicBigEndian", "", 0x10000000, 0},
                                           Layout{"ClassicD500", "D500", 0x00400000, 0},
                                           Layout{"IndexedTable", "C100", 0x00800000, 0},
                                           Layout{"IndexedCells", "C100", 0x00800000, 7}),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// Codes 0x20..0x7FF at height 32 make 2016 glyphs. Rebuilding them with one 64-row glyph must be
// refused, even with 0x100000 bytes of free area backed by the grown buffer.
TEST(FontTable, ARebuildPastSixteenBitOffsetsIsRefusedWithNothingChanged) {
  Open o(FontSpec({"c", "", 0, 0}, 32, 0x7FF));
  const RangeState range = o.Range(0);
  o.gi.image.freeEnd = o.gi.image.freeStart + 0x100000;
  ASSERT_LE(o.gi.image.freeEnd, o.gi.image.capacity() + 0x100000);
  ASSERT_TRUE(o.gi.image.Resize(o.gi.image.freeEnd, o.gi.image.capacity()).ok);
  const std::vector<std::uint8_t> before = o.gi.Bytes();
  const GlyphWriteResult w = WriteGlyphs(o.gi.image, o.font, range, {{0x41, Glyph(6, 64, 1)}}, false);
  EXPECT_FALSE(w.status.ok);
  EXPECT_TRUE(o.gi.Bytes() == before);
}

TEST(FontTable, UnreachableRangeListsAndGlyphsAreRefused) {
  Open o(FontSpec({"c", "", 0x10000000, 0}));
  const std::string line = o.gi.Line("<fonttable");
  // Item 0 and item 50 name no font in the table, so both opens fail.
  EXPECT_FALSE(OpenFont(o.gi.image, line, 0).status.ok);
  EXPECT_FALSE(OpenFont(o.gi.image, line, 50).status.ok);
  // A range whose offset table points past the end has no glyphs.
  o.gi.image.ImageWriteU32(o.font.ranges[0].record + 8, static_cast<std::uint32_t>(o.gi.image.usedEnd() + 0x10000000));
  const RangeState range = o.Range(0);
  EXPECT_FALSE(LocateGlyph(o.gi.image, o.font, range, 0x20));
  EXPECT_TRUE(DecodeGlyph(o.gi.image, o.font, range, 0x20).empty());
  EXPECT_FALSE(WriteGlyphs(o.gi.image, o.font, range, {{0x20, Glyph(3, 10, 0)}}, false).status.ok);
}

TEST(FontTable, RangeLabelsStripNamesAndCellSides) {
  Open o(FontSpec({"c", "", 0, 0}));
  // Only the first range's label gets a script name in brackets.
  EXPECT_EQ(RangeLabel(o.font, o.font.ranges[0]), "0020-007F (Latin)");
  EXPECT_EQ(RangeLabel(o.font, o.font.ranges[1]), "0400-040F");
  RangeState r;
  r.first = 0x20;
  r.last = 0x7F;
  // The strip's file name gets the range as _first-last, in four hex digits, before the extension.
  EXPECT_EQ(StripFileName("/t/font.bmp", r), std::filesystem::path("/t/font_0020-007F.bmp"));
  // The cell side comes from the range: height 0 with 96 codes gives 32, and 256 codes give 8.
  r.height = 0;
  EXPECT_EQ(StripCellSide(r), 32);
  r.first = 0;
  r.last = 0xFF;
  EXPECT_EQ(StripCellSide(r), 8);
  // Codes are read from a file name in either hex case. A name with one number yields only `last`,
  // and "plain.bmp" yields no pair.
  const auto both = StripCodesOfName("/x/big_0020-007f.bmp");
  EXPECT_EQ(both.first, 0x20u);
  EXPECT_EQ(both.last, 0x7Fu);
  const auto last = StripCodesOfName("font7F.bmp");
  EXPECT_FALSE(last.first);
  EXPECT_EQ(last.last, 0x7Fu);
  EXPECT_FALSE(StripCodesOfName("plain.bmp").last.has_value() && StripCodesOfName("plain.bmp").first.has_value());
}

TEST(FontTable, AStripCellWhoseTopRowStartsWithInkTakesItsWidthFromTheBottomRow) {
  RangeState r;
  r.first = 0x41;
  r.last = 0x42;
  // Columns 0-3 are white on a black strip, except the black top-left pixel. Cell 0x41 must still
  // come out 4 wide, measured on the bottom row, and only one glyph is returned for the two codes.
  Bitmap strip(20, 10, 0);  // black background
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 4; ++x) strip.SetPixel(x, y, 0xFFFFFF);
  strip.SetPixel(0, 0, 0);  // ink in the top left corner
  const auto glyphs = GlyphsFromStrip(strip, r);
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs.at(0x41).width, 4);
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

TEST(FontTable, EveryReadableRangeIsExportedAndAStripFindsItsRangeByName) {
  Open o(FontSpec({"c", "", 0, 0}));
  // The second range's record lies past the image: its glyphs cannot be read.
  o.font.ranges[1].record = o.gi.image.usedEnd() + 0x100;
  testing::TempDir dir;
  const GlyphStripsExport out = ExportGlyphStrips(o.gi.image, o.font, dir / "f.bmp");
  // Only the readable range is written out. The other is reported with kGlyphRangeOutside, and no
  // file is made for it.
  EXPECT_EQ(out.written, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x20, 0x7F}}));
  EXPECT_EQ(out.failures, (std::vector<std::string>{std::string(kGlyphRangeOutside)}));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "f_0020-007F.bmp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "f_0400-040F.bmp"));

  const std::vector<std::size_t> listed = ListedRanges(o.font);
  struct Case {
    const char* file;
    std::size_t k;
    std::optional<std::size_t> range;
  };
  // k is an index into the listed ranges, used when the name carries no codes. A name with codes
  // picks its range whatever k is, "plain.bmp" with k 1 picks range 1, k 5 lies past the list, and
  // codes matching no range give nothing.
  for (const Case& c : {Case{"f_0400-040f.bmp", 0, 1}, Case{"f_0020-007F.bmp", 1, 0}, Case{"plain.bmp", 1, 1},
                        Case{"plain.bmp", 5, std::nullopt}, Case{"f_0500-0510.bmp", 0, std::nullopt}})
    EXPECT_EQ(StripTargetRange(o.font, listed, c.file, c.k), c.range) << c.file << " " << c.k;

  // The strip read back changes no glyph; a file that is no picture writes nothing.
  const RangeState range = o.Range(0);
  const auto before = o.gi.Bytes();
  // Importing the strip just exported leaves every byte unchanged.
  const GlyphStripImport same = ImportGlyphStrip(o.gi.image, o.font, range, dir / "f_0020-007F.bmp", true);
  EXPECT_TRUE(same.read);
  EXPECT_TRUE(same.status.ok) << same.status.message;
  EXPECT_EQ(o.gi.Bytes(), before);
  // A missing file is not read; the import reports a message and writes nothing.
  const GlyphStripImport none = ImportGlyphStrip(o.gi.image, o.font, range, dir / "missing.bmp", true);
  EXPECT_FALSE(none.read);
  EXPECT_FALSE(none.status.message.empty());
  EXPECT_EQ(o.gi.Bytes(), before);
}

TEST(FontTable, OneCodeRangesAreNotListedOnTheIndexedLayout) {
  firmgen::FirmwareSpec spec;
  spec.mode = "C100";
  // The middle range holds the single code 0x40. ListedRanges leaves it out and keeps indices 0
  // and 2 of the font's ranges.
  spec.fonts = {{"Main", 10, {{0x20, 0x3F, 0}, {0x40, 0x40, 0}, {0x41, 0x5A, 6}}}};
  GeneratedImage gi(spec);
  const FontOpenResult r = OpenFont(gi.image, gi.Line("<fonttable"), 1);
  ASSERT_TRUE(r.status.ok);
  ASSERT_EQ(r.font.ranges.size(), 3u);
  EXPECT_EQ(ListedRanges(r.font), (std::vector<std::size_t>{0, 2}));
}

}  // namespace
}  // namespace korvan
