// The icon table editor's domain: reading entries, writing them back with a trailer, moving them
// in place, restoring and the small-icon copy, on generated images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/icon_table.h"
#include "firmware/moved_blocks.h"
#include "pictures/picture_codecs.h"
#include "generated_image.h"

namespace korvan {
namespace {

using testing::GeneratedImage;

// Builds one icon table of four icons with differing positions, sizes, depths and drawn patterns,
// at the given base and mode. The tests use them as items 1 to 4 in this order.
firmgen::FirmwareSpec IconSpec(std::uint32_t base, std::string mode = "") {
  firmgen::FirmwareSpec s;
  s.baseAddress = base;
  s.mode = std::move(mode);
  firmgen::IconTableSpec t;
  t.icons = {{"Eight", 4, 6, 10, 8, 8, firmgen::Pattern::Disc},
             {"Sixteen", 20, 30, 12, 10, 16, firmgen::Pattern::Checkerboard},
             {"Eighteen", 40, 2, 9, 7, 18, firmgen::Pattern::Stripes},
             {"TwentyFour", 1, 1, 8, 8, 24, firmgen::Pattern::HorizontalGradient}};
  s.iconTables = {t};
  return s;
}

// A repeatable 24-bit colour per pixel, mixed from the seed and the position, so patterns with
// different seeds differ almost everywhere.
Bitmap Pattern(int w, int h, std::uint32_t seed) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, (seed * 0x9E3779B1u + static_cast<std::uint32_t>(x * 31 + y * 17) * 0x45D9F3Bu) & 0xFFFFFF);
  return b;
}

// A base address and mode for the generated image; the instantiation below builds each test name
// from them.
struct Case {
  std::uint32_t base;
  const char* mode;
};

class IconRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(IconRoundTrip, ApplyTwiceThenRestoreOnceGivesTheOriginalImage) {
  // Each item gets a freshly generated image, so every round trip starts from the original bytes.
  for (std::uint32_t item = 1; item <= 4; ++item) {
    GeneratedImage gi(IconSpec(GetParam().base, GetParam().mode));
    const std::vector<std::uint8_t> original = gi.Bytes();
    const std::string line = gi.Line("<iconstable");
    IconSetup s = SetupIconEntry(gi.image, line, item, "Icon");
    ASSERT_EQ(s.error, IconSetupError::None);
    const firmgen::PlacedIcon& placed = gi.g.iconTables[0].icons[item - 1];
    // Setup must agree with where the generator placed the icon: data offset, depth, left and size
    // in bytes.
    EXPECT_EQ(s.icon.dataOffset, placed.offset);
    EXPECT_EQ(s.icon.depth, placed.spec.bpp);
    EXPECT_EQ(s.icon.initial.left, placed.spec.left);
    EXPECT_EQ(s.icon.byteSize, placed.size);

    // First apply: bigger, another depth; second apply: another size again.
    IconApplyInput in{7, 9, 14, 11, 16, false, true, 100, std::nullopt};
    // The record now holds left 7, top 9, 14 by 11 pixels and 14 * 11 * 2 = 308 bytes at 16 bits.
    // Its pixel pointer still equals the setup's dataOffset.
    ASSERT_TRUE(ApplyIcon(gi.image, s.icon, Pattern(14, 11, item), in).status.ok);
    const auto first = ReadIconRecord(gi.image, s.icon.table, s.icon.record);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->geometry, (IconGeometry{7, 9, 14, 11, 14 * 11 * 2, 2}));
    EXPECT_EQ(first->pixels, s.icon.dataOffset);
    // Setup is read again so that the second apply starts from the icon the first one moved.
    IconSetup again = SetupIconEntry(gi.image, line, item, "Icon");
    in = {3, 4, 6, 5, 24, false, true, 150, std::nullopt};
    ASSERT_TRUE(ApplyIcon(gi.image, again.icon, Pattern(6, 5, item + 9), in).status.ok);
    // The second block's trailer still holds the very first geometry.
    const auto trailer = ReadIconTrailer(gi.image, again.icon.dataOffset);
    ASSERT_TRUE(trailer);
    EXPECT_EQ(trailer->initial.width, placed.spec.width);
    EXPECT_EQ(trailer->initial.depthCode, placed.depthCode);

    // One restore after two applies must give back the original used end and bytes. A further
    // restore finds nothing to undo.
    ASSERT_TRUE(RestoreIcon(gi.image, again.icon.table, again.icon.record).ok);
    EXPECT_EQ(gi.image.usedEnd(), original.size());
    EXPECT_TRUE(gi.Bytes() == original) << "item " << item;
    // Nothing is left to restore.
    EXPECT_FALSE(RestoreIcon(gi.image, again.icon.table, again.icon.record).ok);
  }
}

// Three images: base 0 and base 0x10000000 with empty mode, and 0x00800000 under D500. The names
// are BaseZero, Based and BasedD500.
INSTANTIATE_TEST_SUITE_P(Bases, IconRoundTrip,
                         ::testing::Values(Case{0, ""}, Case{0x10000000, ""}, Case{0x00800000, "D500"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.base == 0 ? "BaseZero" : "Based") + info.param.mode;
                         });

TEST(IconTable, APositionOnlyChangeWritesLeftAndTopAndNothingElse) {
  GeneratedImage gi(IconSpec(0x10000000));
  const std::vector<std::uint8_t> original = gi.Bytes();
  IconSetup s = SetupIconEntry(gi.image, gi.Line("<iconstable"), 2, "Icon");
  ASSERT_EQ(s.error, IconSetupError::None);
  // A changed depth is not written on this path.
  const IconApplyInput in{33, 44, 12, 10, 24, true, false, 100, std::nullopt};
  const IconApplyResult r = ApplyIcon(gi.image, s.icon, s.picture, in);
  ASSERT_TRUE(r.status.ok);
  EXPECT_TRUE(r.positionOnly);
  // Only the first four bytes of item 2's record should differ from the original: left and top,
  // each as a 16-bit value.
  std::vector<std::uint8_t> want = original;
  const std::uint32_t rec = gi.g.iconTables[0].icons[1].record;
  want[rec + 0] = 0; want[rec + 1] = 33;  // big-endian u16
  want[rec + 2] = 0; want[rec + 3] = 44;
  EXPECT_TRUE(gi.Bytes() == want);
  // No moved block was made, so no trailer follows the pixels.
  EXPECT_FALSE(ReadIconTrailer(gi.image, s.icon.dataOffset));
}

TEST(IconTable, AnythingButThePositionGoesIntoAMovedBlockEvenWithReplaceInPlace) {
  struct Row { IconApplyInput in; };
  // Every row keeps replace-in-place set but changes more than the position: pasted pixels,
  // brightness 120, or width 13. Each must go to a moved block that carries a trailer.
  const Row rows[] = {
      {{1, 1, 12, 10, 16, true, true, 100, std::nullopt}},   // loaded or pasted
      {{1, 1, 12, 10, 16, true, false, 120, std::nullopt}},  // brightened
      {{1, 1, 13, 10, 16, true, false, 100, std::nullopt}},  // resized
  };
  for (const Row& row : rows) {
    GeneratedImage gi(IconSpec(0));
    IconSetup s = SetupIconEntry(gi.image, gi.Line("<iconstable"), 2, "Icon");
    // The pixels come from IconPreview at the row's size and brightness, as an edited icon would.
    const IconApplyResult r = ApplyIcon(gi.image, s.icon, IconPreview(s.picture, row.in.width, row.in.height, true, row.in.brightness), row.in);
    ASSERT_TRUE(r.status.ok);
    EXPECT_TRUE(r.movedBlock);
    EXPECT_TRUE(ReadIconTrailer(gi.image, s.icon.dataOffset));
  }
}

TEST(IconTable, EntriesWhoseRecordOrPixelsLieOutsideAreRefused) {
  GeneratedImage gi(IconSpec(0));
  const std::string line = gi.Line("<iconstable");
  // Item 0 is no item, and item 100000's record lies past the image.
  EXPECT_EQ(SetupIconEntry(gi.image, line, 0, "").error, IconSetupError::NoItem);
  EXPECT_EQ(SetupIconEntry(gi.image, line, 100000, "").error, IconSetupError::RecordOutside);
  const std::uint32_t rec = gi.g.iconTables[0].icons[0].record;
  // The pixel pointer at record + 12 is set to exactly the used end, which leaves no pixel data
  // inside the image.
  gi.image.ImageWriteU32(rec + 12, static_cast<std::uint32_t>(gi.image.usedEnd()));
  EXPECT_EQ(SetupIconEntry(gi.image, line, 1, "").error, IconSetupError::DataOutside);
  // A pointer just inside decodes what lies inside and no more.
  gi.image.ImageWriteU32(rec + 12, static_cast<std::uint32_t>(gi.image.usedEnd() - 4));
  EXPECT_EQ(SetupIconEntry(gi.image, line, 1, "").error, IconSetupError::None);
}

TEST(IconTable, AFullFreeAreaChangesNothing) {
  GeneratedImage gi(IconSpec(0));
  // Only 64 free bytes remain, while a 40 by 40 icon at 24 bits would need 4800. The apply must
  // fail with the bytes unchanged.
  gi.image.freeEnd = gi.image.freeStart + 64;
  const std::vector<std::uint8_t> original = gi.Bytes();
  IconSetup s = SetupIconEntry(gi.image, gi.Line("<iconstable"), 2, "Icon");
  const IconApplyInput in{1, 1, 40, 40, 24, false, true, 100, std::nullopt};
  EXPECT_FALSE(ApplyIcon(gi.image, s.icon, Pattern(40, 40, 1), in).status.ok);
  EXPECT_TRUE(gi.Bytes() == original);
}

TEST(IconTable, TransparentPixelsAreAllOnesAtSixteenAndEighteenBits) {
  Bitmap b(2, 1);
  b.SetPixel(0, 0, 0x123456);
  b.SetPixel(1, 0, 0xFF00FF);
  // With 0xFF00FF as the transparent colour, the second pixel becomes all ones: three bytes at 18
  // bits and two at 16. The first pixel's opaque colour does not start with 0xFF.
  const auto p18 = EncodeIconPixels(b, 2, 1, 18, 0xFF00FF);
  ASSERT_EQ(p18.size(), 6u);
  EXPECT_EQ(std::vector<std::uint8_t>(p18.begin() + 3, p18.end()), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF}));
  EXPECT_NE(p18[0], 0xFF);
  const auto p16 = EncodeIconPixels(b, 2, 1, 16, 0xFF00FF);
  EXPECT_EQ(std::vector<std::uint8_t>(p16.begin() + 2, p16.end()), (std::vector<std::uint8_t>{0xFF, 0xFF}));
  // Other depths write zero bytes of the size the record gets.
  EXPECT_EQ(EncodeIconPixels(b, 2, 1, 12, std::nullopt), std::vector<std::uint8_t>(2, 0));
  // Byte size is width * height times 3 at 18 bits, 2 at 16 and 0 at 1 bit: 5 * 3 * 3 = 45 and 5 *
  // 3 * 2 = 30.
  EXPECT_EQ(IconByteSize(5, 3, 18), 45u);
  EXPECT_EQ(IconByteSize(5, 3, 16), 30u);
  EXPECT_EQ(IconByteSize(5, 3, 1), 0u);
}

TEST(IconTable, TheSmallCopyIsWrittenInPlaceAndOutsideEntriesAreRefused) {
  firmgen::FirmwareSpec spec = IconSpec(0x10000000);
  spec.tablePictures = {{"S1", 8, 8, 16, firmgen::Pattern::Disc, false}, {"S2", 8, 8, 16, firmgen::Pattern::Disc, false}};
  GeneratedImage gi(spec);
  // The small table's slots in the filler below the pictures, pointing at the table's pixels.
  const std::uint32_t slots = 0x400;
  ASSERT_LT(slots + 8, gi.image.usedEnd());
  // Each slot holds a table picture's offset plus the base 0x10000000, since slots store
  // addresses.
  for (int n = 0; n < 2; ++n) gi.image.ImageWriteU32(slots + 4 * n, gi.g.table.entries[n].offset + 0x10000000);
  // The small table's line is built with the slot offset in hex.
  const auto small = ReadSmallIconsTable("<imgtable type=\"smallicons\" ofs=\"0x" + [&] {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", slots);
    return std::string(buf);
  }() + "\" width=\"8\" height=\"8\" bpp=\"16\" count=\"2\">");
  ASSERT_TRUE(small);
  const Bitmap red(16, 16, 0xFF0000);
  // The 16 by 16 red bitmap is scaled into S2's 8 by 8 pixels at 16 bits. Decoded back, a pixel
  // equals red after a round trip through 16-bit colour.
  ASSERT_TRUE(WriteSmallIconCopy(gi.image, *small, 2, red).ok);
  Bitmap back(8, 8);
  DecodeRawPixels(gi.image.usedBytes(), gi.g.table.entries[1].offset, back, 8, 8, 16, false);
  EXPECT_EQ(back.Pixel(3, 3), Color16To24(Color24To16(0xFF0000)));
  // Slot 1 now points 4 bytes before the used end, too few for 8 * 8 * 2 = 128 bytes. The write is
  // refused and nothing changes.
  gi.image.ImageWriteU32(slots, static_cast<std::uint32_t>(gi.image.usedEnd() - 4 + 0x10000000));
  const std::vector<std::uint8_t> before = gi.Bytes();
  EXPECT_FALSE(WriteSmallIconCopy(gi.image, *small, 1, red).ok);
  EXPECT_TRUE(gi.Bytes() == before);
  EXPECT_FALSE(ReadSmallIconsTable(""));
}

TEST(IconTable, ASmallCopyThatCannotBeScaledWritesNothing) {
  GeneratedImage gi(IconSpec(0x10000000));
  // A small table whose slot points at the first icon's pixels, so a write would land.
  const std::uint32_t slots = 0x400;
  ASSERT_LT(slots + 4, gi.image.usedEnd());
  gi.image.ImageWriteU32(slots, gi.g.iconTables[0].icons[0].offset + 0x10000000);
  char line[128];
  // The line asks for 2048 by 1 pixels at 16 bits and gives no count.
  std::snprintf(line, sizeof line, "<imgtable type=\"smallicons\" ofs=\"0x%X\" width=\"2048\" height=\"1\" bpp=\"16\">", slots);
  const auto small = ReadSmallIconsTable(line);
  ASSERT_TRUE(small);
  Bitmap inconsistent(4, 4, 0xFF0000);
  // Only 3 colour values remain for a 4 by 4 bitmap.
  inconsistent.rgb.resize(3);
  const struct {
    const char* what;
    Bitmap preview;
  } cases[] = {
      {"no picture", Bitmap()},
      {"a bitmap whose pixels do not match its size", inconsistent},
      // 2048 columns of 65535 source rows pass the resampler's working limit.
      {"a resample over the limit", Bitmap(1, 65535, 0xFF0000)},
  };
  // Each case must fail with a message and leave every byte as it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> before = gi.Bytes();
    const Status s = WriteSmallIconCopy(gi.image, *small, 1, c.preview);
    EXPECT_FALSE(s.ok);
    EXPECT_FALSE(s.message.empty());
    EXPECT_TRUE(gi.Bytes() == before);
  }
}

TEST(IconTable, AStretchThatCannotBeMadePreviewsThePictureAsItStands) {
  const Bitmap tall(1, 65535, 0x00FF00);
  // Stretching 1 by 65535 to 2048 by 2 is past the limit, so the preview is the source unchanged;
  // row 40000 still holds the green.
  const Bitmap preview = IconPreview(tall, 2048, 2, true, 100);
  EXPECT_EQ(preview.width, 1);
  EXPECT_EQ(preview.height, 65535);
  EXPECT_EQ(preview.Pixel(0, 40000), 0x00FF00u);
  // A stretch within the limit still stretches.
  EXPECT_EQ(IconPreview(Bitmap(1, 8, 0x00FF00), 4, 4, true, 100).width, 4);
}

TEST(IconTable, PositionForAllWritesEveryRecordInside) {
  GeneratedImage gi(IconSpec(0, "D500"));
  IconsTableLine t = ReadIconsTable(gi.Line("<iconstable"));
  // All four records get left 5 and top 6, and the count of records written is 4.
  EXPECT_EQ(PositionAllIcons(gi.image, t, 5, 6), 4u);
  for (const auto& icon : gi.g.iconTables[0].icons) {
    EXPECT_EQ(*gi.image.ImageReadU16(icon.record), 5);
    EXPECT_EQ(*gi.image.ImageReadU16(icon.record + 2), 6);
  }
  // A count of a million runs past the image, so only the records inside are written and fewer are
  // counted.
  t.count = 1000000;
  EXPECT_LT(PositionAllIcons(gi.image, t, 1, 1), 1000000u);
  // Records without a length are all the first one: it is written once, whatever the count.
  t.reclen = 0;
  EXPECT_EQ(PositionAllIcons(gi.image, t, 7, 8), 1u);
  EXPECT_EQ(*gi.image.ImageReadU16(gi.g.iconTables[0].icons[0].record), 7);
}

TEST(IconTable, TheTableLineAndTitleRules) {
  // Of the bpp pairs, "bad" and "24=" are dropped and three remain. Codes are hex: 16 maps to
  // 0x0A, 0x1F maps to 18, and the unknown 0x55 gives 0.
  const IconsTableLine t = ReadIconsTable(R"(<iconstable type="bigicons" bpp="8=1,16=A,18=1F,bad,24=" ofs="0x100">)");
  ASSERT_EQ(t.depths.size(), 3u);
  EXPECT_EQ(t.CodeOf(16), 0x0A);
  EXPECT_EQ(t.BitsOf(0x1F), 18);
  EXPECT_EQ(t.BitsOf(0x55), 0);
  EXPECT_TRUE(t.bigIcons());
  EXPECT_EQ(t.ofs, 0x100u);
  struct Row { const char* lang; std::uint32_t item; std::optional<std::int64_t> string, prefix; };
  // Title rules are a table number, then ranges first-last=prefix,string. The string grows with
  // the item's place in its range: item 6 in 5-9 gives 200 + 1 = 201, and item 3 in 1-4=2,50 gives
  // 52 once the malformed "x-4" part is skipped.
  const Row rows[] = {
      {"3;1-4=7,100;5-9=0,200", 1, 100, 7},
      {"3;1-4=7,100;5-9=0,200", 6, 201, 0},
      {"3;1-4=7,100;5-9=0,200", 10, std::nullopt, std::nullopt},
      {"1-4=7,100", 2, std::nullopt, std::nullopt},  // the leading part is the table number
      {"0;x-4=7,100;1-4=2,50", 3, 52, 2},
  };
  for (const Row& r : rows) {
    const auto got = IconTitleFor(r.lang, r.item);
    EXPECT_EQ(got.has_value(), r.string.has_value()) << r.lang << " " << r.item;
    if (got && r.string) {
      EXPECT_EQ(got->string, *r.string);
      EXPECT_EQ(got->prefix, *r.prefix);
    }
  }
  // Centering 25 in 128 gives (128 - 25) / 2 = 51, and 25 in 20 gives -2; both round toward zero.
  EXPECT_EQ(CenteredPosition(128, 25), 51);
  EXPECT_EQ(CenteredPosition(20, 25), -2);
}

}  // namespace
}  // namespace korvan
