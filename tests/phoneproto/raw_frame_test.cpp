/*
 * Checks the raw phone frame decoders: single 16- and 18-bit pixel words under the Snapvale and
 * Korvan layouts, whole frames built from those words, and the frame size limits and byte counts.
 * Each table case sets one bit range so it shows which channel that range feeds under each layout.
 * The frame cases cover word byte order, row order, short data, an unknown depth and sizes of zero
 * or less.
 */
#include "phoneproto/raw_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvan {
namespace {

// Packs each word into four bytes, least significant first, the order the 18-bit frame cases feed
// to DecodeRawFrame; 0x0000FC00 becomes 00 FC 00 00.
std::vector<std::uint8_t> Le32Words(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  return out;
}

// One 18-bit word and the 0xRRGGBB colour each layout should decode it to; name labels the
// generated case.
struct Pixel18Case {
  const char* name;
  std::uint32_t word;
  std::uint32_t snapvale;
  std::uint32_t korvan;
};

class Pixel18 : public ::testing::TestWithParam<Pixel18Case> {};

TEST_P(Pixel18, DecodesBothVariants) {
  const auto& c = GetParam();
  EXPECT_EQ(DecodeRawPixel18(c.word, RawFrameVariant::Snapvale), c.snapvale) << c.name;
  EXPECT_EQ(DecodeRawPixel18(c.word, RawFrameVariant::Korvan), c.korvan) << c.name;
}

// Tracing white18 for Korvan: its low blue bits (22-23) are zero here, so blue is the 6-bit 0x3C
// and widens to round(60 * 255 / 63) = 243 = 0xF3. Snapvale also takes bits 16-17, making blue
// 0x3F, which shifts to 0xFC.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Pixel18,
    ::testing::Values(
        // Every channel at its top: shifting gives 0xFC, widening 0xFF.
        Pixel18Case{"white18", 0x0003FFFFu, 0xFCFCFCu, 0xFFFFF3u},
        Pixel18Case{"black", 0x00000000u, 0x000000u, 0x000000u},
        // Red alone (bits 10-15).
        Pixel18Case{"red", 0x0000FC00u, 0xFC0000u, 0xFF0000u},
        // Green alone (bits 4-9).
        Pixel18Case{"green", 0x000003F0u, 0x00FC00u, 0x00FF00u},
        // Blue's high bits alone (0-3) -> 6-bit 0x3C.
        Pixel18Case{"blueHigh", 0x0000000Fu, 0x0000F0u, 0x0000F3u},
        // Third byte 0x03 (bits 16-17): Snapvale's low blue bits; Korvan sees none.
        Pixel18Case{"third03", 0x00030000u, 0x00000Cu, 0x000000u},
        // Third byte 0xC0 (bits 22-23): Korvan's low blue bits; Snapvale sees none.
        Pixel18Case{"thirdC0", 0x00C00000u, 0x000000u, 0x00000Cu},
        // The top byte is ignored by both.
        Pixel18Case{"topByte", 0xFF000000u, 0x000000u, 0x000000u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RawPixel16, SnapvaleShiftsAndKorvanWidens) {
  // Red 11-15, green 5-10 (Korvan: 6-10), blue 0-4.
  EXPECT_EQ(DecodeRawPixel16(0xF800, RawFrameVariant::Snapvale), 0xF80000u);
  EXPECT_EQ(DecodeRawPixel16(0xF800, RawFrameVariant::Korvan), 0xFF0000u);
  EXPECT_EQ(DecodeRawPixel16(0x07E0, RawFrameVariant::Snapvale), 0x00FC00u);
  // Korvan's green has five bits, so its full green mask is 0x07C0 rather than 0x07E0.
  EXPECT_EQ(DecodeRawPixel16(0x07C0, RawFrameVariant::Korvan), 0x00FF00u);
  EXPECT_EQ(DecodeRawPixel16(0x0020, RawFrameVariant::Snapvale), 0x000400u);  // green's low bit counts
  EXPECT_EQ(DecodeRawPixel16(0x0020, RawFrameVariant::Korvan), 0x000000u);    // ... and not here
  EXPECT_EQ(DecodeRawPixel16(0x001F, RawFrameVariant::Snapvale), 0x0000F8u);
  EXPECT_EQ(DecodeRawPixel16(0x0010, RawFrameVariant::Korvan), 0x000084u);    // round(16*255/31)=132
}

TEST(RawFrame, SixteenBitWordsAreBigEndianRowsFromTheTop) {
  // Four big-endian 16-bit words, left to right along the top row and then the bottom row: red,
  // green, blue, then 0xFFFF, which Snapvale shifts to 0xF8FCF8.
  const std::vector<std::uint8_t> data = {0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0xFF, 0xFF};
  Bitmap b = DecodeRawFrame(data, 2, 2, 16, RawFrameVariant::Snapvale);
  ASSERT_EQ(b.width, 2);
  ASSERT_EQ(b.height, 2);
  EXPECT_EQ(b.Pixel(0, 0), 0xF80000u);
  EXPECT_EQ(b.Pixel(1, 0), 0x00FC00u);
  EXPECT_EQ(b.Pixel(0, 1), 0x0000F8u);
  EXPECT_EQ(b.Pixel(1, 1), 0xF8FCF8u);
  EXPECT_EQ(b.sourceBits, 16);
}

TEST(RawFrame, EighteenBitDecodesEveryColumnIncludingTheLast) {
  // The third word holds blue's high bits 0xF and, in bits 16-17, Snapvale's low bits 0x3, so blue
  // is 0x3F and shifts to 0xFC; checking column 2 catches a loop that stops one column short.
  auto data = Le32Words({0x0000FC00u, 0x000003F0u, 0x0003000Fu});
  Bitmap b = DecodeRawFrame(data, 3, 1, 18, RawFrameVariant::Snapvale);
  EXPECT_EQ(b.Pixel(0, 0), 0xFC0000u);
  EXPECT_EQ(b.Pixel(1, 0), 0x00FC00u);
  EXPECT_EQ(b.Pixel(2, 0), 0x0000FCu);
}

TEST(RawFrame, ShortDataLeavesMissingPixelsBlackAndNeverReadsPast) {
  // One and a half pixels of data for a 2 x 2 frame.
  std::vector<std::uint8_t> data = {0xFF, 0xFF, 0xFF};
  Bitmap b = DecodeRawFrame(data, 2, 2, 16, RawFrameVariant::Snapvale);
  // Only the first two bytes make a whole pixel, 0xFFFF; the lone third byte does not produce a
  // pixel.
  EXPECT_EQ(b.Pixel(0, 0), 0xF8FCF8u);
  EXPECT_EQ(b.Pixel(1, 0), 0u);
  EXPECT_EQ(b.Pixel(1, 1), 0u);
}

TEST(RawFrame, UnknownDepthIsWhiteAndNoSizeIsEmpty) {
  std::vector<std::uint8_t> data(64, 0);
  // 24 is not a depth the raw decoder knows, so it fills the frame with white.
  Bitmap white = DecodeRawFrame(data, 2, 2, 24, RawFrameVariant::Snapvale);
  EXPECT_EQ(white.Pixel(1, 1), 0xFFFFFFu);
  EXPECT_TRUE(DecodeRawFrame(data, 0, 5, 16, RawFrameVariant::Snapvale).empty());
  EXPECT_TRUE(DecodeRawFrame(data, -3, 5, 16, RawFrameVariant::Snapvale).empty());
}

TEST(RawFrame, GeometryLimits) {
  // Widths go up to 240 and heights up to 320; an 18-bit pixel takes four bytes and a 16-bit pixel
  // two.
  EXPECT_TRUE(RawFrameFits(240, 320, 18));  // exactly 307200 bytes
  EXPECT_TRUE(RawFrameFits(240, 320, 16));
  EXPECT_FALSE(RawFrameFits(241, 10, 16));
  EXPECT_FALSE(RawFrameFits(10, 321, 16));
  EXPECT_FALSE(RawFrameFits(-1, 10, 16));
  // The fourth argument is a byte limit, and 307199 is one byte short of a 240 x 320 18-bit frame.
  EXPECT_FALSE(RawFrameFits(240, 320, 18, 307199));
  EXPECT_EQ(RawFrameBytes(176, 220, 18), 176u * 220u * 4u);
  EXPECT_EQ(RawFrameBytes(65535, 65535, 18), 65535ull * 65535ull * 4ull);  // no 32-bit wrap
}

}  // namespace
}  // namespace korvan
