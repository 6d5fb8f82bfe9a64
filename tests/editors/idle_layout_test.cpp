/*
 * Tests the idle-screen layout code from description text to drawn preview. A param line is read
 * into an ExtraDesktopParam. FindExtraDesktopLayout picks the layout out of the description files.
 * A param's values are then written to and read from an IdleLayoutBlock and turned into column
 * texts. The clock and date texts are built from a std::tm. A PhoneFont is loaded from a small
 * firmware image made here and draws glyphs from it. A whole preview is rendered with text drawing
 * captured by a callback.
 */
#include "editors/idle_layout.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

// One line that sets every attribute. The value "4;small=0,big=1" gives the view value 4 and two
// named options, and the rect value "0,0x102030" gives the bar colour 0x102030.
const char* kParam =
    "  <param title=\"Clock\" type=\"time\" ofs=\"100\" vis=\"40\" x=\"1\" y=\"2\" font=\"3\" "
    "view=\"4;small=0,big=1\" format=\"5\" rect=\"0,0x102030\">";

// Only the second file has a section that ends with </extradesktop>. The first file's section
// never closes and the third comes later, so the layout must come from files[1].
TEST(IdleLayout, ParamsAndTheFirstCompleteSection) {
  const ExtraDesktopParam p = ReadExtraDesktopParamLine(kParam);
  EXPECT_EQ(p.title, "Clock");
  EXPECT_EQ(p.ofs, 100u);
  EXPECT_EQ(*p.vis, 40u);
  EXPECT_EQ(*p.view, 4u);
  ASSERT_EQ(p.viewOptions.size(), 2u);
  EXPECT_EQ(p.viewOptions[1].name, "big");
  EXPECT_EQ(p.viewOptions[1].value, 1);
  EXPECT_EQ(*p.barColor, 0x102030u);
  // An attribute that is left out stays an empty optional rather than becoming 0.
  EXPECT_FALSE(ReadExtraDesktopParamLine("<param title=\"T\" ofs=\"1\">").x);

  std::vector<DescriptionFile> files(3);
  // This section has a size and one param but no closing tag, so it must not be taken as the
  // layout.
  files[0].lines = {"<extradesktop filename=\"/a/b.cfg\" size=\"64\">", "<param title=\"unfinished\">"};
  files[1].lines = {"<bin id=\"x\">", "; <param title=\"comment\">", "<extradesktop filename=\"/setting/idle/idledisplay.cfg\" size=\"272\">",
                    "", kParam, "  <param title=\"Keys\" type=\"softkeys\" ofs=\"0\" vis=\"0\">", "</extradesktop>"};
  files[2].lines = {"<extradesktop filename=\"other.cfg\" size=\"1\">", "</extradesktop>"};
  const ExtraDesktopLayout l = FindExtraDesktopLayout(files);
  ASSERT_TRUE(l.found);
  // The filename attribute splits at its last slash: "/setting/idle" is the folder and
  // "idledisplay.cfg" is the file.
  EXPECT_EQ(l.phoneFolder, "/setting/idle");
  EXPECT_EQ(l.fileName, "idledisplay.cfg");
  EXPECT_EQ(l.size, 272u);
  ASSERT_EQ(l.params.size(), 2u);
  EXPECT_EQ(l.softkeys, 1);
  // No files at all gives a layout with found left false.
  EXPECT_FALSE(FindExtraDesktopLayout({}).found);
}

TEST(IdleLayout, WritingRaisesTheUsedLengthAndLoadsAreCapped) {
  const ExtraDesktopParam p = ReadExtraDesktopParamLine(kParam);
  IdleLayoutBlock block;
  // The used length starts below where kParam's values lie, so the write has to raise it, here to
  // 144.
  block.used = 64;
  ExtraDesktopValues v;
  v.visible = true;
  v.x = 255;
  v.font = 7;
  WriteExtraDesktopValues(block, p, v);
  EXPECT_EQ(block.used, 144u);
  const ExtraDesktopValues back = ReadExtraDesktopValues(block, p);
  EXPECT_TRUE(back.visible);
  EXPECT_EQ(*back.x, 255);
  EXPECT_EQ(*back.font, 7);
  // y was never set, so it reads back as 0.
  EXPECT_EQ(*back.y, 0);
  const ExtraDesktopColumns c = ExtraDesktopColumnsOf(p, back);
  EXPECT_EQ(c.visible, "yes");
  // Font 7 shows as "16", the same size that PreviewFontSizeText gives for font 8 without the
  // bold.
  EXPECT_EQ(c.font, "16");
  // The view was never written, so it reads 0, and option "small" carries the value 0.
  EXPECT_EQ(c.view, "small");
  std::vector<std::uint8_t> big(70000, 7);
  // 70000 bytes are loaded, but used stops at kIdleBlockSize.
  block.Load(big);
  EXPECT_EQ(block.used, kIdleBlockSize);
  EXPECT_EQ(PreviewFontSizeText(8), "16 bold");
  EXPECT_EQ(PreviewFontSizeText(23), "32");
  // A font number as large as 200 still maps to a font 8 pixels high.
  EXPECT_EQ(PreviewFontOf(200).height, 8);
}

// tm_mon counts from 0, so 3 is April, and tm_wday 5 is Friday. This is the date 21 April 2006 at
// 15:07.
TEST(IdleLayout, ClockAndDateTexts) {
  std::tm t{};
  t.tm_year = 2006 - 1900;
  t.tm_mon = 3;
  t.tm_mday = 21;
  t.tm_wday = 5;
  t.tm_hour = 15;
  t.tm_min = 7;
  EXPECT_EQ(ExtraDesktopTimeText(t, false, 0), "15:07");
  // Format 1 gives the 12-hour form: 15 becomes 3, marked PM, and the minutes keep their leading
  // zero.
  EXPECT_EQ(ExtraDesktopTimeText(t, false, 1), "3:07 PM");
  EXPECT_EQ(ExtraDesktopTimeText(t, true, 1), "21.04.2006");
  EXPECT_EQ(ExtraDesktopTimeText(t, true, 2), "Fri 21 Apr 06");
  EXPECT_EQ(ExtraDesktopTimeText(t, true, 4), "Fri 21/04");
  EXPECT_EQ(ExtraDesktopTimeText(t, true, 7), "21/04/2006");
}

// A classic font table at 0x100: heights of fonts 0..2 at 0x80 (all 8 pixels: plain, bold,
// italic), a pointer table with a zero entry, and per font one range 'A'..'B' whose glyphs are
// 1 (plain), 2 (bold) or 3 (italic) pixels wide, all ink.
FirmwareImage FontImage() {
  FirmwareImage img;
  // Pointers in the image hold device addresses, which are offsets plus this base of 0x1000.
  img.baseAddress = 0x1000;
  EXPECT_TRUE(img.Allocate(0x1000).ok);
  img.SetUsedEnd(0x1000);
  for (int i = 0; i < 3; ++i) img.ImageWriteBytes(0x80 + i, std::string_view("\x08", 1));
  // Image offsets 0x200, 0x300 and 0x400 hold fonts 0, 1 and 2. The expected widths 1, 2 and 3
  // below show the zero entry is passed over.
  const std::uint32_t ptrs[] = {0x1000 + 0x200, 0, 0x1000 + 0x300, 0x1000 + 0x400};
  for (int i = 0; i < 4; ++i) img.ImageWriteU32(0x100 + 4 * i, ptrs[i]);
  for (int f = 0; f < 3; ++f) {
    // Each font record has its glyph data 0x40 bytes on and its offset table 0x80 bytes on.
    const std::uint64_t font = 0x200 + 0x100 * f, data = font + 0x40, table = font + 0x80;
    img.ImageWriteU16(font, 'A');
    img.ImageWriteU16(font + 2, 'B');
    img.ImageWriteU32(font + 4, static_cast<std::uint32_t>(0x1000 + data));
    img.ImageWriteU32(font + 8, static_cast<std::uint32_t>(0x1000 + table));
    img.ImageWriteU16(font + 16 + 4, 0);  // no next record
    // The entries for 'A' and 'B' are both 0, so the two characters of one font come out the same
    // width.
    img.ImageWriteU16(table, 0);
    img.ImageWriteU16(table + 2, 0);
    const std::uint8_t w = static_cast<std::uint8_t>(f + 1);
    // The first data byte is the glyph width, f + 1, and w bytes of 0xFF ink follow it.
    img.ImageWriteBytes(data, std::span<const std::uint8_t>(&w, 1));
    for (int c = 0; c < w; ++c) img.ImageWriteBytes(data + 1 + c, std::string_view("\xFF", 1));
  }
  return img;
}

TEST(IdleLayout, PhoneGlyphsByHeightAndStyleStayInsideTheFont) {
  FirmwareImage img = FontImage();
  PhoneFont font;
  // 0x100 is the pointer table, 0x80 the height bytes, and 3 the number of fonts.
  ASSERT_TRUE(font.Load(&img, 0x100, 0x80, 3));
  Bitmap bmp(16, 16, 0xFFFFFF);
  EXPECT_EQ(font.DrawPhoneGlyph(&bmp, 2, 2, 0, 0, 8, 'A'), 1);
  EXPECT_EQ(font.DrawPhoneGlyph(&bmp, 2, 2, 0, 1, 8, 'A'), 2);  // the same character bold: its own font
  // With no bitmap the call still returns the width, so it can be used only to measure.
  EXPECT_EQ(font.DrawPhoneGlyph(nullptr, 0, 0, 0, 2, 8, 'B'), 3);
  // The bold 'A' at x 2 is 2 wide and 8 high, so it inks columns 2 to 3 and rows 2 to 9. (3, 9) is
  // its last pixel, and column 4 stays white.
  EXPECT_EQ(bmp.Pixel(3, 9), 0u);
  EXPECT_EQ(bmp.Pixel(4, 2), 0xFFFFFFu);
  EXPECT_EQ(font.DrawPhoneGlyph(&bmp, 0, 0, 0, 0, 8, 'Z'), 0);   // outside every range
  EXPECT_EQ(font.DrawPhoneGlyph(&bmp, 0, 0, 0, 0, 12, 'A'), 0);  // no font of that height
  // A range pointing past the source gives no glyph.
  img.ImageWriteU32(0x200 + 4, 0x1000 + 0xFFF);
  PhoneFont cut;
  ASSERT_TRUE(cut.Load(&img, 0x100, 0x80, 3));
  EXPECT_EQ(cut.DrawPhoneGlyph(&bmp, 0, 0, 0, 0, 8, 'A'), 0);
}

TEST(IdleLayout, PreviewPlacesItemsAndTheSoftKeyBar) {
  std::vector<DescriptionFile> files(1);
  files[0].lines = {"<extradesktop filename=\"/i/idle.cfg\" size=\"32\">",
                    "<param title=\"Name\" ofs=\"0\" vis=\"0\" y=\"1\" text=\"Hi\">",
                    "<param title=\"Keys\" type=\"softkeys\" ofs=\"8\" vis=\"0\" rect=\"0,0x0000FF\">", "</extradesktop>"};
  const ExtraDesktopLayout layout = FindExtraDesktopLayout(files);
  IdleLayoutBlock block;
  block.Put(0, 1);
  // Offset 0 is Name's vis byte, set to shown, and offset 1 is its y, set to 30. Offset 8 is the
  // soft-key vis byte.
  block.Put(1, 30);
  block.Put(8, 1);
  std::vector<std::tuple<int, int, std::string, int>> drawn;  // x, y, text, height
  IdlePreviewInput in;
  in.layout = &layout;
  in.block = &block;
  in.systemText = [&](Bitmap* target, int x, int y, std::string_view text, int height, int, std::uint32_t) {
    // Calls with a null target only measure, so only real drawing is recorded.
    if (target) drawn.emplace_back(x, y, std::string(text), height);
    return 10;  // every text is 10 pixels wide
  };
  for (const int h : {128, 160}) {
    drawn.clear();
    in.screenHeight = h;
    const Bitmap bmp = RenderExtraDesktopPreview(in);
    ASSERT_EQ(bmp.height, h);
    // The soft-key bar is 18 pixels high on a 128-high screen and 20 pixels on a 160-high one. Its
    // top row takes the rect colour 0x0000FF and the row above it is background.
    const int bar = h == 160 ? 20 : 18;
    EXPECT_EQ(bmp.Pixel(60, h - bar), 0x0000FFu);
    EXPECT_EQ(bmp.Pixel(60, h - bar - 1), 0xFCCE84u);
    EXPECT_EQ(bmp.Pixel(0, 0), 0xFFFFFFu);  // the status strip
    // Three texts are drawn, and the third is the Name item.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[2], std::make_tuple(59, 30, std::string("Hi"), 8));  // no x: centred; no font: 8
  }
}

}  // namespace
}  // namespace korvan
