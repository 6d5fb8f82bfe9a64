#include "pictures/bmp_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/picture_reference.h"
#include "platform/bytes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using testing::Convert;
using testing::HavePictureTools;
using testing::MaxDifference;
using testing::PatternBitmap;
using testing::PillowPixels;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using testing::WritePpm;

BmpDecodeResult DecodeFile(const std::filesystem::path& p) {
  const std::string bytes = ReadFile(p);
  return DecodeBmp(AsBytes(bytes));
}

struct Variant {
  const char* name;
  const char* options;  // convert options before the output
  const char* format;   // output prefix
  int bits;
  int tolerance;  // Pillow widens 5-bit channels by truncation, we round
};

const Variant kVariants[] = {
    {"1-bit", "-monochrome", "BMP3", 1, 0},
    {"4-bit", "-colors 16 -type palette -compress none", "BMP3", 4, 0},
    {"8-bit", "-colors 200 -type palette -compress none", "BMP3", 8, 0},
    {"16-bit 565", "-define bmp:subtype=RGB565", "BMP", 16, 1},
    {"16-bit 555", "-define bmp:subtype=RGB555", "BMP", 16, 1},
    {"24-bit", "-type truecolor", "BMP3", 24, 0},
    {"24-bit OS/2", "-type truecolor", "BMP2", 24, 0},
    {"32-bit", "-type truecolor", "BMP", 24, 0},
};

class BmpFixtures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HavePictureTools()) GTEST_SKIP() << "ImageMagick or Pillow missing";
    source_ = PatternBitmap(13, 7, 5);
    WritePpm(dir_ / "src.ppm", source_);
  }
  TempDir dir_;
  Bitmap source_;
};

TEST_F(BmpFixtures, MatchesPillowForEveryDepthBottomUpAndTopDown) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    const auto file = dir_ / (std::string("v") + std::to_string(v.bits) + v.format + ".bmp");
    const auto flipped = dir_ / "flipped.bmp";
    ASSERT_TRUE(Convert("'" + (dir_ / "src.ppm").string() + "' " + v.options + " " + v.format + ":'" + file.string() + "'"));
    ASSERT_TRUE(Convert("'" + (dir_ / "src.ppm").string() + "' -flip " + v.options + " " + v.format + ":'" + flipped.string() + "'"));
    const std::optional<Bitmap> expected = PillowPixels(file);
    ASSERT_TRUE(expected.has_value());

    const BmpDecodeResult r = DecodeFile(file);
    ASSERT_TRUE(r.status.ok) << r.status.message;
    EXPECT_LE(MaxDifference(r.bitmap, *expected), v.tolerance);
    if (v.bits == 24) {
      EXPECT_EQ(r.bitmap, source_);
    }

    // The flipped picture stored top-down is the original picture again.
    std::string bytes = ReadFile(flipped);
    const std::uint32_t headerSize = static_cast<std::uint8_t>(bytes[14]) | (static_cast<std::uint8_t>(bytes[15]) << 8);
    if (headerSize == 12) continue;  // the OS/2 header has an unsigned height
    std::int32_t height;
    std::memcpy(&height, &bytes[22], 4);
    height = -height;
    std::memcpy(&bytes[22], &height, 4);
    WriteFile(dir_ / "topdown.bmp", bytes);
    const BmpDecodeResult top = DecodeBmp(AsBytes(bytes));
    ASSERT_TRUE(top.status.ok) << top.status.message;
    const std::optional<Bitmap> topExpected = PillowPixels(dir_ / "topdown.bmp");
    ASSERT_TRUE(topExpected.has_value());
    EXPECT_LE(MaxDifference(top.bitmap, *topExpected), v.tolerance);
    if (v.bits >= 16) {
      EXPECT_LE(MaxDifference(top.bitmap, r.bitmap), v.tolerance);  // not re-quantised
    }
  }
}

TEST_F(BmpFixtures, KeepsTheFilesBitCount) {
  const struct {
    const char* options;
    const char* format;
    int bits;
  } cases[] = {{"-monochrome", "BMP3", 1},
               {"-colors 16 -type palette -compress none", "BMP3", 4},
               {"-colors 200 -type palette -compress none", "BMP3", 8},
               {"-define bmp:subtype=RGB565", "BMP", 16},
               {"-type truecolor", "BMP3", 24},
               {"-alpha set", "BMP", 32}};
  for (const auto& c : cases) {
    const auto file = dir_ / "depth.bmp";
    ASSERT_TRUE(Convert("'" + (dir_ / "src.ppm").string() + "' " + c.options + " " + c.format + ":'" + file.string() + "'"));
    const BmpDecodeResult r = DecodeFile(file);
    ASSERT_TRUE(r.status.ok);
    EXPECT_EQ(r.bitmap.sourceBits, c.bits);
    if (c.bits == 32) {
      EXPECT_EQ(r.bitmap, source_);  // alpha is ignored
    }
  }
}

TEST_F(BmpFixtures, BitFieldsAfterAnInfoHeader) {
  // The V5 file rewritten with a 40-byte header followed by the three masks: same pixels.
  const auto v5 = dir_ / "v5.bmp";
  ASSERT_TRUE(Convert("'" + (dir_ / "src.ppm").string() + "' -define bmp:subtype=RGB565 BMP:'" + v5.string() + "'"));
  const std::string five = ReadFile(v5);
  ASSERT_EQ(five[14], 124);
  ASSERT_EQ(five[30], 3);
  std::uint32_t dataOffset;
  std::memcpy(&dataOffset, &five[10], 4);
  std::string three = five.substr(0, 14 + 40) + five.substr(54, 12) + five.substr(dataOffset);
  three[14] = 40;
  const std::uint32_t newOffset = 66;
  std::memcpy(&three[10], &newOffset, 4);
  const BmpDecodeResult a = DecodeBmp(AsBytes(three)), b = DecodeFile(v5);
  ASSERT_TRUE(a.status.ok && b.status.ok);
  EXPECT_EQ(a.bitmap, b.bitmap);
  EXPECT_LE(MaxDifference(a.bitmap, *PillowPixels(v5)), 1);
}

TEST_F(BmpFixtures, OurBitmapsReadBackInPillow) {
  for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {13, 7}, {33, 5}}) {
    const Bitmap b = PatternBitmap(w, h, 9);
    ASSERT_TRUE(WriteBmp24(dir_ / "ours.bmp", b));
    EXPECT_EQ(PillowPixels(dir_ / "ours.bmp"), b);
    EXPECT_EQ(DecodeFile(dir_ / "ours.bmp").bitmap, b);

    Bitmap mono(w, h, 0xFFFFFF);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((x * 7 + y * 3) % 5 < 2) mono.SetPixel(x, y, 0);
    ASSERT_TRUE(WriteBmp1(dir_ / "mono.bmp", mono, 0x000000));
    EXPECT_EQ(PillowPixels(dir_ / "mono.bmp"), mono);
    const BmpDecodeResult r = DecodeFile(dir_ / "mono.bmp");
    EXPECT_EQ(r.bitmap, mono);
    EXPECT_EQ(r.bitmap.sourceBits, 1);
  }
}

TEST(BmpWriter, LayoutOfA24BitFile) {
  Bitmap b(2, 2);
  b.SetPixel(0, 0, 0x112233);
  b.SetPixel(1, 1, 0xAABBCC);
  const std::string s = EncodeBmp24(b);
  ASSERT_EQ(s.size(), 54u + 2 * 8);
  EXPECT_EQ(s.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<std::uint8_t>(s[2]), 70);
  EXPECT_EQ(static_cast<std::uint8_t>(s[10]), 54);
  EXPECT_EQ(static_cast<std::uint8_t>(s[28]), 24);
  // Bottom row first, blue green red, padded to 4 bytes.
  EXPECT_EQ(s.substr(54, 8), std::string("\0\0\0\xCC\xBB\xAA\0\0", 8));
  EXPECT_EQ(s.substr(62, 8), std::string("\x33\x22\x11\0\0\0\0\0", 8));
}

TEST(BmpWriter, OneBitUsesTheInkColourAndItsInverse) {
  Bitmap b(9, 1, 0x00FF00);
  b.SetPixel(0, 0, 0xFF00FF);
  b.SetPixel(8, 0, 0xFF00FF);
  const std::string s = EncodeBmp1(b, 0xFF00FF);
  ASSERT_EQ(s.size(), 62u + 4);
  EXPECT_EQ(static_cast<std::uint8_t>(s[28]), 1);
  EXPECT_EQ(s.substr(54, 8), std::string("\xFF\x00\xFF\0\x00\xFF\x00\0", 8));
  EXPECT_EQ(s.substr(62, 4), std::string("\x7F\x00\0\0", 4));
  const BmpDecodeResult r = DecodeBmp(AsBytes(s));
  EXPECT_EQ(r.bitmap, b);
}

TEST(BmpWriter, EmptyBitmapsAreRefused) {
  TempDir dir;
  EXPECT_TRUE(EncodeBmp24(Bitmap()).empty());
  EXPECT_FALSE(WriteBmp24(dir / "x.bmp", Bitmap()).ok);
  EXPECT_FALSE(WriteBmp1(dir / "x.bmp", Bitmap(0, 5), 0).ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.bmp"));
}

TEST(BmpReader, EveryPrefixIsSafeAndShortFilesFail) {
  for (int bits : {1, 24}) {
    Bitmap b = PatternBitmap(11, 5, 3);
    if (bits == 1)
      for (auto& c : b.rgb) c = c > 127 ? 255 : 0;
    const std::string full = bits == 1 ? EncodeBmp1(b, 0) : EncodeBmp24(b);
    // The last row's padding may be missing; nothing shorter is accepted.
    const std::size_t lastRowPadding = bits == 1 ? 2 : 3;
    for (std::size_t n = 0; n <= full.size(); ++n) {
      std::vector<std::uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      const BmpDecodeResult r = DecodeBmp(prefix);
      EXPECT_EQ(r.status.ok, n + lastRowPadding >= full.size()) << bits << " " << n;
    }
  }
}

TEST(BmpReader, HostileHeadersAreRefused) {
  std::string base = EncodeBmp24(Bitmap(4, 4, 0x808080));
  auto with = [&](std::size_t at, std::uint32_t v, int bytes = 4) {
    std::string s = base;
    for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"huge width", with(18, 0x7FFFFFFF)},
      {"huge height", with(22, 0x40000000)},
      {"most negative height", with(22, 0x80000000)},
      {"zero width", with(18, 0)},
      {"pixel offset past the end", with(10, 0xFFFFFFF0)},
      {"header size past the end", with(14, 0xFFFFFF00)},
      {"unknown depth", with(28, 7, 2)},
      {"RLE compression", with(30, 1)},
      {"not a bitmap", "XM" + base.substr(2)},
      {"big but short", with(18, 4000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(DecodeBmp(AsBytes(c.data)).status.ok);
  }
}

TEST(BmpReader, IndexesPastAShortPaletteReadBlack) {
  // An 8-bit picture whose palette has two entries, with an index of 200.
  std::string s(14 + 40 + 8 + 4, '\0');
  s[0] = 'B';
  s[1] = 'M';
  s[10] = 62;
  s[14] = 40;
  s[18] = 2;
  s[22] = 1;
  s[26] = 1;
  s[28] = 8;
  s[46] = 2;
  s[54 + 4] = '\xFF';  // entry 1: blue
  s[62] = 1;
  s[63] = static_cast<char>(200);
  const BmpDecodeResult r = DecodeBmp(AsBytes(s));
  ASSERT_TRUE(r.status.ok);
  EXPECT_EQ(r.bitmap.Pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(r.bitmap.Pixel(1, 0), 0u);
}

}  // namespace
}  // namespace korvan
