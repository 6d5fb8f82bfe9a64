/*
 * Tests the colour-theme editor. ReadColorThemeSet parses a colorthemes element line, and
 * ReadColorThemeEntries turns the color lines after it into per-theme entries with addresses.
 * Values are then written, read back and converted between raw and RGB. The tests also cover
 * export to text and import from it, the patch check, lookup by id and the preview layout.
 * ThemeImage provides the shared setup: a 0x400-byte image with its used end at 0x200.
 */
#include "editors/color_themes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan {
namespace {

// Two themes of three static entries (4 bytes apart at 24 bpp, 2 at 16) from 0x100, and one shared
// entry at 0x180; the used end is 0x200.
struct ThemeImage {
  ThemeImage(std::string mode, int bpp) {
    EXPECT_TRUE(image.Allocate(0x400));
    image.SetUsedEnd(0x200);
    image.mode = std::move(mode);
    // Entry width in bytes. reclen is three widths, so theme n's static entries start at 0x100 +
    // (n - 1) * reclen.
    const int w = bpp == 24 ? 4 : 2;
    // It holds a ';' commented line, a line with an empty title, an entry at 0x1FF whose bytes
    // cross the used end, and a color line after "</bin>" that belongs to the next element.
    lines = {
        "<bin name=\"x.bin\">",
        " <colorthemes title=\"Themes\" count=\"2\" reclen=\"" + std::to_string(3 * w) + "\" ofs=\"0x100\" bpp=\"" +
            std::to_string(bpp) + "\" patchofs=\"0x1F0\" patchdata=\"DE AD\">",
        "  <color title=\"Background\" id=\"MainBackgroundColor\" ofs=\"0\" type=\"static\">",
        ";  <color title=\"Commented\" id=\"Gone\" ofs=\"0\" type=\"static\">",
        "  <color title=\"\" id=\"IdleIconSet\" ofs=\"" + std::to_string(w) + "\" type=\"static\">",
        "  <color title=\"Font\" id=\"TitleFont\" ofs=\"" + std::to_string(2 * w) + "\" type=\"static\">",
        "  <color title=\"Shared\" id=\"SoftColor\" ofs=\"0x180\">",
        "  <color title=\"Outside\" id=\"FarColor\" ofs=\"0x1FF\">",
        "</bin>",
        "  <color title=\"Next\" id=\"NextBinColor\" ofs=\"0\" type=\"static\">",
    };
    set = ReadColorThemeSet(lines[1]);
    // Marks the image saved, so that imageModified() later reflects only the writes under test.
    image.MarkSaved();
  }
  std::vector<ColorThemeEntry> Entries(std::uint32_t theme) { return ReadColorThemeEntries(image, lines, 1, set, theme); }
  FirmwareImage image;
  DescriptionLines lines;
  ColorThemeSet set;
};

TEST(ColorThemes, EntriesAddressesAndKinds) {
  ThemeImage t("", 16);
  const auto e = t.Entries(2);
  ASSERT_EQ(e.size(), 5u);  // the comment and the next element's line are not entries
  // For theme 2 at 16 bpp: 0x100 + (2 - 1) * 6 + 0.
  EXPECT_EQ(e[0].address, 0x100u + 6);
  EXPECT_TRUE(e[0].color);
  EXPECT_EQ(e[1].caption, "IdleIconSet");  // an empty title shows the id
  EXPECT_TRUE(e[1].icon);
  EXPECT_FALSE(e[2].color);
  EXPECT_EQ(e[3].address, 0x180u);  // not static: the same for every theme
  EXPECT_TRUE(e[3].valid);
  EXPECT_FALSE(e[4].valid);  // its two bytes cross the used end
}

TEST(ColorThemes, SixteenAndTwentyFourBitValuesAreWrittenAndReadBack) {
  struct Case {
    int bpp;
    const char* mode;
    std::uint32_t raw;
    std::uint32_t rgb;
  };
  const Case cases[] = {
      {16, "", 0xF800, 0xFF0000}, {16, "", 0x07C0, 0x00FF00}, {16, "", 0x0020, 0x000000},
      {16, "C100", 0x001F, 0x0000FF}, {24, "", 0x123456, 0x123456}, {24, "D500", 0xFEDCBA, 0xFEDCBA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    ThemeImage t(c.mode, c.bpp);
    const auto e = t.Entries(1);
    // Every case writes to theme 1's first entry at 0x100.
    const ThemeWrite w = WriteThemeValue(t.image, t.set, e[0], c.raw);
    ASSERT_TRUE(w.status);
    EXPECT_FALSE(w.masked);
    EXPECT_EQ(ReadThemeValue(t.image, t.set, e[0]), c.raw);
    EXPECT_EQ(ThemeRawToRgb(t.set, c.raw), c.rgb);
    EXPECT_EQ(ThemeValueText(t.set, e[0], c.raw), RgbValueText(c.rgb));
    // Only the entry's own bytes changed, in the image byte order.
    const std::uint64_t width = c.bpp == 24 ? 4 : 2;
    const std::uint8_t first = *t.image.ImageReadU8(0x100);
    // The first stored byte depends on byte order. At 16 bpp 0xF800 gives 0x00 little-endian and
    // 0xF8 big-endian; at 24 bpp big-endian it is raw >> 24.
    EXPECT_EQ(first, static_cast<std::uint8_t>(t.image.littleEndian() ? c.raw : c.raw >> (8 * (width - 1))));
    // The next entry's first byte must stay zero.
    EXPECT_EQ(*t.image.ImageReadU8(0x100 + width), 0);
  }
  // RGB to raw narrows on 16-bit themes: 00FF00 is 0x07C0.
  ThemeImage t("", 16);
  EXPECT_EQ(ThemeRgbToRaw(t.set, 0x00FF00), 0x07C0u);
  // TitleFont is not a colour, so its raw value is shown as four hex digits.
  EXPECT_EQ(ThemeValueText(t.set, t.Entries(1)[2], 0x2A), "002A");  // not a colour: four digits
}

TEST(ColorThemes, ExportThenImportIsTheIdentityAndIconEntriesTravel) {
  ThemeImage t("", 16);
  auto e = t.Entries(2);
  WriteThemeValue(t.image, t.set, e[0], 0x1234);
  WriteThemeValue(t.image, t.set, e[1], 0xBEEF);
  WriteThemeValue(t.image, t.set, e[3], 0x0F0F);
  const std::string text = ColorThemeFileText(t.image, t.set, e);
  // One "id=HEX\r\n" line per entry. FarColor, which crosses the used end, is left out, and the
  // unwritten TitleFont exports as 0000.
  EXPECT_EQ(text, "MainBackgroundColor=1234\r\nIdleIconSet=BEEF\r\nTitleFont=0000\r\nSoftColor=0F0F\r\n");
  const std::vector<std::uint8_t> before(t.image.usedBytes().begin(), t.image.usedBytes().end());
  for (const auto& entry : e) WriteThemeValue(t.image, t.set, entry, 0x5555);
  const ColorThemeImport r = ImportColorThemeText(t.image, t.set, e, text);
  EXPECT_EQ(r.written, 4);
  EXPECT_TRUE(r.masked.empty());
  const std::vector<std::uint8_t> after(t.image.usedBytes().begin(), t.image.usedBytes().end());
  // The comparison stops at 0x1FF, the address of the entry that crosses the used end.
  EXPECT_EQ(std::vector<std::uint8_t>(after.begin(), after.begin() + 0x1FF),
            std::vector<std::uint8_t>(before.begin(), before.begin() + 0x1FF));
}

TEST(ColorThemes, ImportMasksLargeValuesAndIgnoresUnknownLines) {
  ThemeImage t("", 16);
  const auto e = t.Entries(1);
  const std::vector<std::uint8_t> before(t.image.usedBytes().begin(), t.image.usedBytes().end());
  const ColorThemeImport none =
      ImportColorThemeText(t.image, t.set, e, "Unknown=1234\r\nno equals sign\r\nSoftColor=zz\r\n=12\r\n");
  EXPECT_EQ(none.written, 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), t.image.usedBytes().begin()));
  EXPECT_FALSE(t.image.imageModified());

  // 0x12F800 does not fit 16 bits, so it is masked to 0xF800 and reported. "$001F" is read as hex,
  // and a bare "\n" ends a line.
  const ColorThemeImport r = ImportColorThemeText(t.image, t.set, e, "MainBackgroundColor=12F800\nSoftColor=$001F");
  EXPECT_EQ(r.written, 2);
  ASSERT_EQ(r.masked, std::vector<std::string>{"MainBackgroundColor"});
  EXPECT_EQ(ReadThemeValue(t.image, t.set, e[0]), 0xF800u);
  EXPECT_EQ(ReadThemeValue(t.image, t.set, e[3]), 0x001Fu);
}

TEST(ColorThemes, ThePatchCheckAndNamedColours) {
  ThemeImage t("", 16);
  EXPECT_TRUE(ThemePatchMissing(t.image, t.set));
  t.image.ImageWriteU16(0x1F0, 0xDEAD);
  EXPECT_FALSE(ThemePatchMissing(t.image, t.set));
  // With patchOfs 0 the patch is never reported missing.
  t.set.patchOfs = 0;
  EXPECT_FALSE(ThemePatchMissing(t.image, t.set));

  const auto e = t.Entries(1);
  WriteThemeValue(t.image, t.set, e[0], 0xF800);
  // Returns the RGB form of the stored value, and nothing for an unknown id or an entry outside
  // the used bytes.
  EXPECT_EQ(ThemeColorByName(t.image, t.set, e, "MainBackgroundColor"), 0xFF0000u);
  EXPECT_FALSE(ThemeColorByName(t.image, t.set, e, "NoSuchColor"));
  EXPECT_FALSE(ThemeColorByName(t.image, t.set, e, "FarColor"));  // outside: no colour
}

TEST(ColorThemes, PreviewRectanglesLieInsideTheBoxes) {
  int perBox[3] = {0, 0, 0};
  for (const ThemePreviewRect& r : ColorThemePreviewRects()) {
    ++perBox[r.box];
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.w, kThemePreviewSize);
    EXPECT_LE(r.y + r.h, kThemePreviewSize);
  }
  // Three for both boxes, then 23 of the first and 18 of the second.
  EXPECT_EQ(perBox[0], 3);
  EXPECT_EQ(perBox[1], 23);
  EXPECT_EQ(perBox[2], 18);
  EXPECT_STREQ(ColorThemePreviewRects().front().id, "MainBackgroundColor");
  EXPECT_STREQ(ColorThemePreviewRects().back().id, "SmsInboxMainColor");
}

}  // namespace
}  // namespace korvan
