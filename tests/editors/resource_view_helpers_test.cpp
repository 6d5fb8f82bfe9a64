// Line classification, node decoding, page choice and the small shared text helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "editors/described_picture.h"
#include "editors/export_names.h"
#include "editors/midi_length.h"
#include "editors/resource_kind.h"
#include "editors/resource_text.h"

namespace korvan {
namespace {

TEST(ClassifyResourceLine, FirstTagInFixedOrderWins) {
  struct Case {
    const char* line;
    ResourceKind kind;
  } cases[] = {
      {"<iconstable title=\"a\" count=\"3\">", ResourceKind::IconsTable},
      {"<imgtable ofs=\"0x10\">", ResourceKind::ImgTable},
      // "<imgtable" text inside an iconstable line: the earlier rule decides.
      {"<iconstable title=\"<imgtable\">", ResourceKind::IconsTable},
      {"<lang title=\"x\">", ResourceKind::Lang},
      {"<langlist ofs=\"1\">", ResourceKind::LangList},
      {"<keybind keys=\"a=1\">", ResourceKind::KeyBind},
      {"<patches title=\"p\">", ResourceKind::Patches},
      {"<fonttable ofs=\"1\">", ResourceKind::FontTable},
      {"<colorthemes count=\"2\">", ResourceKind::ColorThemes},
      {"<menus ofs=\"1\">", ResourceKind::Menus},
      {"<mmf ofs=\"1\">", ResourceKind::Mmf},
      {"<img ofs=\"1\">", ResourceKind::Img},
      // An img whose title holds "<lang " is a string table: substrings anywhere count.
      {"<img title=\"<lang \" ofs=\"1\">", ResourceKind::Lang},
      {"<IMG ofs=\"1\">", ResourceKind::None},  // case-sensitive
      {"<img>", ResourceKind::None},            // needs the blank
      {"<group title=\"g\">", ResourceKind::None},
      {"<pictable ofs=\"1\">", ResourceKind::None},
      {"", ResourceKind::None},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyResourceLine(c.line), c.kind) << c.line;
}

TEST(ClassifyResourceLine, PagesOfKinds) {
  EXPECT_EQ(EditorPageOfKind(ResourceKind::Img), 0);
  EXPECT_EQ(EditorPageOfKind(ResourceKind::ImgTable), 0);
  EXPECT_EQ(EditorPageOfKind(ResourceKind::Mmf), 1);
  EXPECT_EQ(EditorPageOfKind(ResourceKind::IconsTable), 2);
  EXPECT_EQ(EditorPageOfKind(ResourceKind::LangList), 3);
  EXPECT_EQ(EditorPageOfKind(ResourceKind::Menus), 8);
  EXPECT_EQ(EditorPageOfKind(ResourceKind::None), -1);
}

TEST(DecodeNodeValue, Table) {
  struct Case {
    std::uint32_t value;
    NodeTarget target;
    std::uint32_t line, item, pack;
  } cases[] = {
      {0x00000005, NodeTarget::DescriptionLine, 5, 0, 0},
      {0x00030012, NodeTarget::DescriptionLine, 0x12, 3, 0},
      // Line 0x8000 and above with item 0 is still a description node.
      {0x00008001, NodeTarget::DescriptionLine, 0x8001, 0, 0},
      {0x0000C002, NodeTarget::DescriptionLine, 0xC002, 0, 0},
      {0xFFFFFFFF, NodeTarget::PackRoot, 0, 0, 0},
      {0x8003FFFF, NodeTarget::Pack, 0, 0, 3},
      {0xC007FFFF, NodeTarget::PackOptions, 0, 0, 7},
      {0x0042FFFF, NodeTarget::ResourceMapLine, 0x42, 0, 0},
  };
  for (const Case& c : cases) {
    const NodeRef r = DecodeNodeValue(c.value);
    EXPECT_EQ(r.target, c.target) << std::hex << c.value;
    EXPECT_EQ(r.line, c.line) << std::hex << c.value;
    EXPECT_EQ(r.item, c.item) << std::hex << c.value;
    EXPECT_EQ(r.pack, c.pack) << std::hex << c.value;
    // The typed value decodes the same way.
    const NodeRef t = DecodeNode(ResourceNodeData::FromPacked(c.value));
    EXPECT_EQ(t.target, r.target);
    EXPECT_EQ(t.line, r.line);
    EXPECT_EQ(t.item, r.item);
    EXPECT_EQ(t.pack, r.pack);
  }
  // Lines beyond 16 bits survive the typed form.
  ResourceNodeData wide;
  wide.lineIndex = 0x12345;
  wide.high = 2;
  EXPECT_EQ(DecodeNode(wide).line, 0x12345u);
  EXPECT_EQ(DecodeNode(wide).item, 2u);
}

TEST(EditorPageFromSelection, OrderOfFlags) {
  EditorSelection s;
  EXPECT_EQ(EditorPageFromSelection(s), 0);
  s.image = true;
  EXPECT_EQ(EditorPageFromSelection(s), 0);
  s.packOptions = true;
  EXPECT_EQ(EditorPageFromSelection(s), 9);
  s.packPage = true;
  EXPECT_EQ(EditorPageFromSelection(s), 5);
  s.font = true;
  EXPECT_EQ(EditorPageFromSelection(s), 6);
  s.melody = true;
  EXPECT_EQ(EditorPageFromSelection(s), 1);
  s.icon = true;
  EXPECT_EQ(EditorPageFromSelection(s), 2);
}

TEST(SafeFileName, ReplacesAndCollapses) {
  EXPECT_EQ(SafeFileName("Main menu: icons"), "Main_menu_icons");
  EXPECT_EQ(SafeFileName("a / b\\c'd"), "a_b_c_d");
  EXPECT_EQ(SafeFileName("x____y"), "x_y");
  EXPECT_EQ(SafeFileName("plain"), "plain");
  EXPECT_EQ(SafeFileName(""), "");
}

TEST(SuffixCompare, DecimalSortsByTrailingNumber) {
  std::vector<std::string> names = {"frame10.bmp", "frame2.bmp", "frame1.bmp", "other.bmp", "b1.png"};
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return CompareDecimalSuffix(a, b) < 0; });
  const std::vector<std::string> want = {"other.bmp", "b1.png", "frame1.bmp", "frame2.bmp", "frame10.bmp"};
  EXPECT_EQ(names, want);
  EXPECT_EQ(CompareDecimalSuffix("a5.bmp", "a5.bmp"), 0);
  EXPECT_LT(CompareDecimalSuffix("a05.bmp", "b5.bmp"), 0);  // equal numbers: names byte by byte
  EXPECT_EQ(DecimalSuffix("x99999999999999999999999.bmp"), ~0ull);  // saturates
}

TEST(SuffixCompare, HexReadsUpperCaseDigitsOnly) {
  EXPECT_EQ(HexSuffix("_20-7F.bmp"), 0x7Fu);
  EXPECT_EQ(HexSuffix("font_1A"), 0x1Au);
  EXPECT_EQ(HexSuffix("font_1a"), 0u);  // lower case is no digit
  EXPECT_LT(CompareHexSuffix("g_0F.bmp", "g_10.bmp"), 0);
  EXPECT_GT(CompareHexSuffix("g_FF.bmp", "g_1F.bmp"), 0);
  // Decimal sorting sees only the "1" of "1F" as a digit... none: F ends the decimal run.
  EXPECT_EQ(DecimalSuffix("g_1F.bmp"), 0u);
}

TEST(ParseNameValueList, SplitsAtAnySeparator) {
  const auto list = ParseNameValueList("Up=0x10,Down=17,Left", ",");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Up");
  EXPECT_EQ(list[0].value, 0x10);
  EXPECT_EQ(list[1].value, 17);
  EXPECT_EQ(list[2].name, "Left");
  const auto wide = ParseNameValueList("a=1;;b=2", ";;");
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[1].name, "b");
  EXPECT_TRUE(ParseNameValueList("", ",").empty());
}

TEST(HexToBytes, PairsBlanksAndOddDigit) {
  EXPECT_EQ(HexToBytes("01 ab FF"), (std::vector<std::uint8_t>{0x01, 0xAB, 0xFF}));
  EXPECT_EQ(HexToBytes("123"), (std::vector<std::uint8_t>{0x12}));
  EXPECT_TRUE(HexToBytes("7").empty());
  EXPECT_TRUE(HexToBytes("  ").empty());
  EXPECT_EQ(HexToBytes("12zz34"), (std::vector<std::uint8_t>{0x12}));
}

// A Standard MIDI File made by code: header with `tracks` tracks, each of `trackBytes` bytes.
std::vector<std::uint8_t> MakeMidi(int tracks, int trackBytes) {
  std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<std::uint8_t>(tracks), 0, 96};
  for (int t = 0; t < tracks; ++t) {
    const std::uint8_t n = static_cast<std::uint8_t>(trackBytes);
    const std::uint8_t head[] = {'M', 'T', 'r', 'k', 0, 0, 0, n};
    out.insert(out.end(), head, head + 8);
    for (int i = 0; i < trackBytes - 4; ++i) out.push_back(0);
    const std::uint8_t end[] = {0xFF, 0x2F, 0x00, 0x00};
    out.insert(out.end(), end, end + 4);
  }
  return out;
}

FirmwareImage ImageWith(const std::vector<std::uint8_t>& bytes, std::uint64_t at, std::uint64_t used) {
  FirmwareImage image;
  EXPECT_TRUE(image.Allocate(0x1000).ok);
  image.SetUsedEnd(used);
  image.ImageWriteBytes(at, bytes);
  return image;
}

TEST(MidiFileLength, WalksTracksWithinTheImage) {
  const auto midi = MakeMidi(2, 10);
  FirmwareImage image = ImageWith(midi, 0x100, 0x800);
  EXPECT_EQ(MidiFileLength(image, 0x100), midi.size());
  EXPECT_EQ(midi.size(), 14u + 2 * 18);
}

TEST(MidiFileLength, BoundedByTheUsedEnd) {
  // A lying header: 200 tracks, the second claims 4 GiB.
  auto midi = MakeMidi(2, 10);
  midi[11] = 200;
  midi[14 + 18 + 4] = 0xFF;
  midi[14 + 18 + 5] = 0xFF;
  FirmwareImage image = ImageWith(midi, 0x100, 0x140);
  EXPECT_EQ(MidiFileLength(image, 0x100), 0x40u);  // never past the used end
  EXPECT_EQ(MidiFileLength(image, 0x140), 0u);
  EXPECT_EQ(MidiFileLength(image, 0x13C), 4u);  // the header does not even fit
}

// Two 2 x 2 frames of 24-bit pixels at 0x100: frame 1 all 0x10..., frame 2 numbered pixels.
FirmwareImage TwoFramePicture() {
  std::vector<std::uint8_t> bytes(24, 0x10);
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<std::size_t>(12 + 3 * i)] = static_cast<std::uint8_t>(0xA0 + i);
    bytes[static_cast<std::size_t>(13 + 3 * i)] = 0;
    bytes[static_cast<std::size_t>(14 + 3 * i)] = 0;
  }
  return ImageWith(bytes, 0x100, 0x200);
}

constexpr const char* kTwoFrameLine = R"(<img ofs="0x100" width="2" height="2" bpp="24">)";

TEST(DrawDescribedPicture, DrawsTheFrameAtThePositionClipped) {
  const FirmwareImage image = TwoFramePicture();
  Bitmap target(3, 3);
  ASSERT_TRUE(DrawDescribedPicture(image, kTwoFrameLine, 1, 1, 2, target));
  EXPECT_EQ(target.Pixel(0, 0), 0u);
  EXPECT_EQ(target.Pixel(1, 1), 0xA00000u);
  EXPECT_EQ(target.Pixel(2, 1), 0xA10000u);
  EXPECT_EQ(target.Pixel(1, 2), 0xA20000u);
  EXPECT_EQ(target.Pixel(2, 2), 0xA30000u);
  // Partly and wholly off the target: what lands on it is drawn, the rest is left out.
  Bitmap clipped(3, 3);
  EXPECT_TRUE(DrawDescribedPicture(image, kTwoFrameLine, -1, 2, 2, clipped));
  EXPECT_EQ(clipped.Pixel(0, 2), 0xA10000u);
  EXPECT_EQ(clipped.Pixel(1, 2), 0u);
}

TEST(DrawDescribedPicture, PositionAndFrameFromTheDescriptionCannotOverflow) {
  const FirmwareImage image = TwoFramePicture();
  Bitmap target(3, 3);
  const Bitmap blank = target;
  // A position at the end of the int range draws nothing rather than wrapping.
  EXPECT_TRUE(DrawDescribedPicture(image, kTwoFrameLine, INT_MAX, 0, 1, target));
  EXPECT_TRUE(DrawDescribedPicture(image, kTwoFrameLine, 0, INT_MAX, 1, target));
  EXPECT_TRUE(DrawPreviewPart(
      image, "Pic;1;2147483647,2147483647", [](std::string_view) { return std::optional<std::string>(kTwoFrameLine); },
      target));
  EXPECT_EQ(target, blank);
  // A frame far past the image, at a depth no picture has, is no picture.
  EXPECT_FALSE(DrawDescribedPicture(image, R"(<img ofs="0x100" width="2" height="2" bpp="2147483647">)", 0, 0,
                                    INT_MAX, target));
  EXPECT_FALSE(DrawDescribedPicture(image, kTwoFrameLine, 0, 0, 100, target));
  EXPECT_EQ(target, blank);
}

}  // namespace
}  // namespace korvan
