/*
 * Checks the pixel codecs first against fixed byte vectors and then by running every codec over
 * shared generated pictures. The vector tests pin down several things: the bit layouts of the raw
 * depths, the transparent marker at 16 and 18 bits, the page layout of 1-bit pictures, and the
 * item streams of the Pal09, MF04 and 030B formats, including their refusal of bad input. Codecs
 * gives each codec the same encode and decode signature. The later tests use that to round-trip
 * every size, decode every prefix of an encoding, and probe bitmaps smaller than the geometry and
 * huge geometry. Pictures come from a seeded generator, so a failing case repeats exactly.
 */
#include "pictures/picture_codecs.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace korvan {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stretches the low `bits` bits of x over 0..255 by multiplying by 255 / (2^bits - 1) and rounding
// to nearest. For bits 5 and x 16 that is 16 * 255 / 31 = 131.6, so 132, and an all-ones field
// gives exactly 255.
std::uint32_t Widen(std::uint32_t x, int bits) {
  const double max = (1 << bits) - 1;
  return static_cast<std::uint32_t>(std::nearbyint((x & ((1u << bits) - 1)) * 255.0 / max));
}

// A colour each format can hold exactly, from a random number.
using ColourMaker = std::function<std::uint32_t(std::uint32_t)>;
// Each maker below takes its fields from r starting at bit 0, red lowest, and widens them as Widen
// does, so a codec that widens its fields the same way decodes the colour back exactly. Exact565
// takes 5, 6 and 5 bits, Exact8 takes 3, 3 and 2, and Mono picks black or white from bit 0.
std::uint32_t Any24(std::uint32_t r) { return r & 0xFFFFFF; }
std::uint32_t Exact18(std::uint32_t r) { return (Widen(r, 6) << 16) | (Widen(r >> 6, 6) << 8) | Widen(r >> 12, 6); }
std::uint32_t Exact16(std::uint32_t r) { return (Widen(r, 5) << 16) | (Widen(r >> 5, 5) << 8) | Widen(r >> 10, 5); }
std::uint32_t Exact565(std::uint32_t r) { return (Widen(r, 5) << 16) | (Widen(r >> 5, 6) << 8) | Widen(r >> 11, 5); }
std::uint32_t Exact12(std::uint32_t r) { return (Widen(r, 4) << 16) | (Widen(r >> 4, 4) << 8) | Widen(r >> 8, 4); }
std::uint32_t Exact8(std::uint32_t r) { return (Widen(r, 3) << 16) | (Widen(r >> 3, 3) << 8) | Widen(r >> 6, 2); }
std::uint32_t Mono(std::uint32_t r) { return (r & 1) ? 0xFFFFFF : 0; }

// Random pictures with runs: each pixel repeats its left neighbour now and then, drawn from a
// limited number of colours.
Bitmap Picture(int w, int h, const ColourMaker& make, int colours, std::uint32_t seed) {
  // A fixed seed makes the picture depend only on its arguments, so a failing size can be rerun.
  // colours must be at least 1, because set[0] seeds the first run.
  std::mt19937 rng(seed);
  std::vector<std::uint32_t> set(static_cast<std::size_t>(colours));
  for (auto& c : set) c = make(rng());
  Bitmap b(w, h);
  std::uint32_t last = set[0];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // About two times in three a new colour is drawn from the set, and it can still equal the
      // last one; otherwise the left neighbour repeats. last carries over row ends, so runs can
      // wrap from one row into the next.
      if (rng() % 3 != 0) last = set[rng() % set.size()];
      b.SetPixel(x, y, last);
    }
  return b;
}

// ---- vectors ----

TEST(RawPicture, WhiteAt16BitsAvoidsTheTransparentMarkerUnlessAsked) {
  Bitmap white(1, 1, 0xFFFFFF);
  // At 16 bits FF FF is the transparent marker. Plain white is therefore written with bit 5 clear
  // as 0xFFDF, low byte first (DF FF), or high byte first when swapping. Only when white itself is
  // the transparent colour is FF FF written; another transparent colour leaves white as DF FF.
  EXPECT_EQ(EncodeRawPixels(white, 1, 1, 16, false, std::nullopt).bytes, (Bytes{0xDF, 0xFF}));
  EXPECT_EQ(EncodeRawPixels(white, 1, 1, 16, true, std::nullopt).bytes, (Bytes{0xFF, 0xDF}));
  EXPECT_EQ(EncodeRawPixels(white, 1, 1, 16, false, 0xFFFFFFu).bytes, (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(EncodeRawPixels(white, 1, 1, 16, false, 0x000000u).bytes, (Bytes{0xDF, 0xFF}));
}

TEST(RawPicture, TransparentAt18BitsSetsTheLowTwoBits) {
  Bitmap b(1, 1, 0x123456);
  // Here the 6-bit fields are 4, 13 and 21, placed as red in bits 18-23, green in 12-17 and blue
  // in 6-11 of a big-endian 24-bit word, which gives 0x10D540. Marking transparency sets bits 0
  // and 1, so the last byte becomes 0x43.
  EXPECT_EQ(EncodeRawPixels(b, 1, 1, 18, false, std::nullopt).bytes, (Bytes{0x10, 0xD5, 0x40}));
  EXPECT_EQ(EncodeRawPixels(b, 1, 1, 18, false, 0x123456u).bytes, (Bytes{0x10, 0xD5, 0x43}));
}

TEST(RawPicture, DecodersReportTheTransparentMarker) {
  Bitmap b(2, 1);
  // Two pixels, the first carrying the marker: the result flags it, reports that pixel's colour
  // widened from its fields, and counts all 6 bytes as read.
  PictureDecodeResult r = DecodeRawPixels(Bytes{0x10, 0xD5, 0x43, 0, 0, 0}, 0, b, 2, 1, 18, false);
  EXPECT_TRUE(r.transparentSeen);
  EXPECT_EQ(r.transparentColor18, (Widen(4, 6) << 16) | (Widen(13, 6) << 8) | Widen(21, 6));
  EXPECT_EQ(r.bytes, 6u);
  r = DecodeRawPixels(Bytes{0x10, 0xD5, 0x40}, 0, b, 1, 1, 18, false);
  EXPECT_FALSE(r.transparentSeen);
  // At 16 bits, FF FF sets the flag, yet both FF FF and DF FF decode as white, since bit 5 plays
  // no part in the colour.
  r = DecodeRawPixels(Bytes{0xFF, 0xFF}, 0, b, 1, 1, 16, false);
  EXPECT_TRUE(r.transparentSeen);
  EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFu);
  r = DecodeRawPixels(Bytes{0xDF, 0xFF}, 0, b, 1, 1, 16, false);
  EXPECT_FALSE(r.transparentSeen);
  EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFu);
}

TEST(RawPicture, PixelLayoutsOfEachDepth) {
  struct Case {
    int bpp;
    bool swap;
    Bytes bytes;
    std::uint32_t colour;
  } cases[] = {
      {24, false, {0x12, 0x34, 0x56}, 0x123456},
      {16, false, {0x1F, 0x00}, 0x0000FF},  // blue bits 0-4
      {16, false, {0xC0, 0x07}, 0x00FF00},  // green bits 6-10
      {16, false, {0x00, 0xF8}, 0xFF0000},  // red bits 11-15
      {16, true, {0xF8, 0x00}, 0xFF0000},
      {8, false, {0xE0}, 0xFF0000},
      {8, false, {0x1C}, 0x00FF00},
      {8, false, {0x03}, 0x0000FF},
      {8, false, {0x49}, (Widen(2, 3) << 16) | (Widen(2, 3) << 8) | Widen(1, 2)},
  };
  // Each case decodes one pixel and re-encodes it, so the bytes and the colour must map to each
  // other exactly. At 8 bits red sits in bits 5-7, green in 2-4 and blue in 0-1, so 0x49 is red 2,
  // green 2, blue 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    Bitmap b(1, 1);
    EXPECT_TRUE(DecodeRawPixels(c.bytes, 0, b, 1, 1, c.bpp, c.swap).status.ok);
    EXPECT_EQ(b.Pixel(0, 0), c.colour);
    EXPECT_EQ(EncodeRawPixels(b, 1, 1, c.bpp, c.swap, std::nullopt).bytes, c.bytes);
  }
}

TEST(RawPicture, TwelveBitPixelsShareThreeBytes) {
  // First pixel in bits 12-23 (red F, green 0, blue 8), second in bits 0-11 (red 0, green F, blue 0).
  Bitmap b(2, 1);
  ASSERT_TRUE(DecodeRawPixels(Bytes{0xF0, 0x80, 0xF0}, 0, b, 2, 1, 12, false).status.ok);
  // Each 4-bit field widens to n * 17, so the blue 8 becomes 0x88.
  EXPECT_EQ(b.Pixel(0, 0), 0xFF0088u);
  EXPECT_EQ(b.Pixel(1, 0), 0x00FF00u);
  EXPECT_EQ(EncodeRawPixels(b, 2, 1, 12, false, std::nullopt).bytes, (Bytes{0xF0, 0x80, 0xF0}));
}

TEST(MonoPagePicture, EightByTenTakesTwoPages) {
  Bitmap b(8, 10, 0xFFFFFF);
  b.SetPixel(3, 8, 0);
  b.SetPixel(5, 9, 0);
  b.SetPixel(0, 0, 0);
  // The last argument is the polarity. Each page covers 8 rows with one byte per column, and bit k
  // stands for row 8 * page + k. Ten rows need two pages, so 8 * 2 = 16 bytes, and polarity 1 sets
  // a bit for black.
  const PictureEncodeResult e = EncodeRawPixels(b, 8, 10, 1, false, std::nullopt, 1);
  ASSERT_EQ(e.bytes.size(), 16u);
  EXPECT_EQ(RawPictureSize(8, 10, 1), 16u);
  EXPECT_EQ(e.bytes[0], 0x01);
  EXPECT_EQ(e.bytes[8 + 3], 0x01);  // row 8 is bit 0 of the second page
  EXPECT_EQ(e.bytes[8 + 5], 0x02);  // row 9 is bit 1
  for (int x : {0, 1, 2, 4, 6, 7}) EXPECT_EQ(e.bytes[8 + x], 0x00);  // bits below the picture stay 0

  // Polarity 0: black is a clear bit; white rows of the last page are set only inside.
  const PictureEncodeResult inverse = EncodeRawPixels(b, 8, 10, 1, false, std::nullopt, 0);
  // Column 3 of page two has row 8 black (bit clear) and row 9 white (bit 1 set), so 0x02. Column
  // 0 has both rows white, so 0x03, and rows 10-15 stay clear.
  EXPECT_EQ(inverse.bytes[8 + 3], 0x02);
  EXPECT_EQ(inverse.bytes[8 + 0], 0x03);
  Bitmap back(8, 10);
  // Decoding with the same polarity must give back the original.
  ASSERT_TRUE(DecodeRawPixels(inverse.bytes, 0, back, 8, 10, 1, false, 0).status.ok);
  EXPECT_EQ(back, b);
}

TEST(RawPicture, UnknownDepthLeavesTheBitmapAlone) {
  Bitmap b(2, 2, 0x445566);
  const Bitmap before = b;
  for (int bpp : {0, 2, 4, 7, 15, 32}) {
    // Depths 0, 2, 4, 7, 15 and 32 fail in both directions, and a failed decode must not have
    // written any pixel.
    EXPECT_FALSE(DecodeRawPixels(Bytes(64, 0xAB), 0, b, 2, 2, bpp, false).status.ok);
    EXPECT_EQ(b, before);
    EXPECT_FALSE(EncodeRawPixels(b, 2, 2, bpp, false, std::nullopt).status.ok);
  }
}

TEST(RawPicture, ByteCounts) {
  // The byte count is width * height * bpp / 8 rounded down, with 18 bits taking three bytes like
  // 24; for 12 bits, 5 * 3 * 12 / 8 = 22.5 gives 22. At 1 bit it is width times pages of 8 rows: 3
  // rows need one page and 9 rows need two, so 5 and 10.
  EXPECT_EQ(RawPictureSize(5, 3, 24), 45u);
  EXPECT_EQ(RawPictureSize(5, 3, 18), 45u);
  EXPECT_EQ(RawPictureSize(5, 3, 16), 30u);
  EXPECT_EQ(RawPictureSize(5, 3, 12), 22u);  // rounded down
  EXPECT_EQ(RawPictureSize(5, 3, 8), 15u);
  EXPECT_EQ(RawPictureSize(5, 3, 1), 5u);
  EXPECT_EQ(RawPictureSize(5, 9, 1), 10u);
}

TEST(ColourConversion, SixteenAndTwentyFourBits) {
  // The 16-bit layout is blue in bits 0-4, green in 6-10 and red in 11-15, each field widened to 8
  // bits, so 0x001F is full blue.
  EXPECT_EQ(Color16To24(0xFFFF), 0xFFFFFFu);
  EXPECT_EQ(Color16To24(0xFFDF), 0xFFFFFFu);  // bit 5 ignored
  EXPECT_EQ(Color16To24(0x001F), 0x0000FFu);
  EXPECT_EQ(Color16To24(0x07C0), 0x00FF00u);
  EXPECT_EQ(Color16To24(0xF800), 0xFF0000u);
  // White narrows to 0xFFDF rather than the 0xFFFF marker.
  EXPECT_EQ(Color24To16(0xFFFFFF), 0xFFDFu);
  EXPECT_EQ(Color24To16(0x808080), (16u << 11) | (16u << 6) | 16u);
  // Every value with bit 5 clear must survive the trip to 24 bits and back unchanged. A value with
  // bit 5 set comes back without it, so those are skipped.
  for (std::uint32_t v = 0; v < 0x10000; ++v)
    if (!(v & 0x20)) {
      ASSERT_EQ(Color24To16(Color16To24(v)), v);
    }
  // SwapRB exchanges the red and blue bytes, so applying it twice gives back the input.
  EXPECT_EQ(SwapRB(0x123456), 0x563412u);
  EXPECT_EQ(SwapRB(SwapRB(0xABCDEF)), 0xABCDEFu);
}

TEST(Pal09Picture, EightEqualPixelsEncodeInSixBytes) {
  Bitmap b(8, 1, 0xFF0000);
  const PictureEncodeResult e = EncodePal09(b, 8, 1);
  // The bytes are the header 9, a palette of one entry, that entry as the 5-6-5 red 0xF800 low
  // byte first, and then a single run item 0xC8 for eight pixels of palette index 0. The decoder
  // must report all 6 bytes as read.
  EXPECT_EQ(e.bytes, (Bytes{9, 1, 0x00, 0xF8, 0xC8, 0}));
  Bitmap back(8, 1);
  const PictureDecodeResult d = DecodePal09(e.bytes, 0, back, 8, 1);
  EXPECT_TRUE(d.status.ok);
  EXPECT_EQ(d.bytes, 6u);
  EXPECT_EQ(back, b);
}

TEST(Pal09Picture, LiteralsRunsAndKinds) {
  // a b b c : literal [a], run of 2 b, literal [c].
  Bitmap b(4, 1);
  b.SetPixel(0, 0, 0xFF0000);
  b.SetPixel(1, 0, 0x00FF00);
  b.SetPixel(2, 0, 0x00FF00);
  b.SetPixel(3, 0, 0x0000FF);
  const PictureEncodeResult e = EncodePal09(b, 4, 1);
  // The palette holds the three colours in the order they are met. Then 0x41 with index 0 is a
  // literal of one, 0xC2 with index 1 is the run of two, and 0x41 with index 2 is the last
  // literal.
  EXPECT_EQ(e.bytes, (Bytes{9, 3, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x41, 0, 0xC2, 1, 0x41, 2}));
}

TEST(Pal09Picture, RunDetectionComparesKindAndValue) {
  // 127 colours fill the palette; then palette index 5 meets the colour whose 5-6-5 value is 5.
  Bitmap b(130, 1);
  for (int x = 0; x < 127; ++x) b.SetPixel(x, 0, Exact565(static_cast<std::uint32_t>(x)));
  const std::uint32_t index5 = b.Pixel(5, 0);
  const std::uint32_t value5 = Color565To24(5);
  b.SetPixel(127, 0, index5);
  b.SetPixel(128, 0, value5);
  b.SetPixel(129, 0, value5);
  const PictureEncodeResult e = EncodePal09(b, 130, 1);
  // The palette count stops at 127, so the 128th distinct colour, the one whose 5-6-5 value is 5,
  // is written by value. Getting the bitmap back shows that the index-5 pixel and the two value-5
  // pixels were not merged into one run.
  EXPECT_EQ(e.bytes[1], 127);
  Bitmap back(130, 1);
  ASSERT_TRUE(DecodePal09(e.bytes, 0, back, 130, 1).status.ok);
  EXPECT_EQ(back, b);
}

TEST(Pal09Picture, BadInputIsAnError) {
  Bitmap b(4, 4);
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"index past palette (literal)", {9, 1, 0, 0, 0x41, 1}},
      {"index past palette (run)", {9, 1, 0, 0, 0xC4, 7}},
      {"empty palette and index", {9, 0, 0xC4, 0}},
      {"palette cut short", {9, 5, 0, 0}},
      {"items end early", {9, 1, 0, 0, 0xC4, 0}},
      {"zero-length items only", {9, 1, 0, 0, 0x40, 0x00, 0x80, 0, 0, 0xC0, 0}},
      {"header only", {9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case must fail. They cover indexes past the palette in both item kinds, a palette or
    // item list shorter than declared, a header alone, and items that cover no pixels.
    EXPECT_FALSE(DecodePal09(c.data, 0, b, 4, 4).status.ok);
  }
}

TEST(MF04Picture, FortyEqualPixelsMakeThreeRunEntries) {
  Bitmap b(40, 1, 0x336699);
  const PictureEncodeResult e = EncodeMF04(b, 40, 1);
  ASSERT_TRUE(e.status.ok);
  const Bytes& d = e.bytes;
  ASSERT_GE(d.size(), 794u);
  // The header is the tag, then width 40 and height 1 as big-endian 16-bit numbers, then the entry
  // count 3 as a big-endian 32-bit number. The palette follows at byte 12.
  EXPECT_EQ(Bytes(d.begin(), d.begin() + 12), (Bytes{'M', 'F', '0', '4', 0, 40, 0, 1, 0, 0, 0, 3}));
  EXPECT_EQ(d[12], 0x99);  // palette entries are blue, green, red
  EXPECT_EQ(d[13], 0x66);
  EXPECT_EQ(d[14], 0x33);
  // indexes (3, padded to 4), mask length 1, mask 0b111, 2 nibble bytes: 15 15 4 0, 0xFF.
  EXPECT_EQ(Bytes(d.begin() + 780, d.end()), (Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0x07, 0, 2, 0xFF, 0x40, 0xFF}));
  // The palette is 256 entries of 3 bytes, so the data after it starts at 12 + 768 = 780. It holds
  // 4 index bytes, a 4-byte mask length, 1 mask byte, a 2-byte nibble count, 2 nibble bytes and a
  // closing 0xFF.
  EXPECT_EQ(d.size(), 780u + 4 + 4 + 1 + 2 + 2 + 1);
  Bitmap back(40, 1);
  const PictureDecodeResult r = DecodeMF04(d, 0, back, 40, 1);
  EXPECT_TRUE(r.status.ok);
  // The decoder's byte count stops one short of the encoding, leaving out the closing byte.
  EXPECT_EQ(r.bytes, d.size() - 1);
  EXPECT_EQ(back, b);
}

TEST(MF04Picture, NarrowRowsArePaddedAndStoredBottomUp) {
  Bitmap b(3, 2);
  b.SetPixel(0, 0, 0x111111);  // top row: index 1 (the bottom row is read first)
  b.SetPixel(1, 0, 0x111111);
  b.SetPixel(2, 0, 0x111111);
  const PictureEncodeResult e = EncodeMF04(b, 3, 2);
  ASSERT_TRUE(e.status.ok);
  const Bytes& d = e.bytes;
  EXPECT_EQ(d[11], 4);  // per row one run entry and one padding entry
  // Bottom row black: a run of 3 (nibble 1) and a pad; top row: a run of 3 of index 1 and a pad.
  EXPECT_EQ(Bytes(d.begin() + 780, d.end()), (Bytes{0, 0, 1, 0, 0, 0, 0, 1, 0x05, 0, 2, 0x11, 0x00, 0xFF}));
  Bitmap back(3, 2);
  EXPECT_TRUE(DecodeMF04(d, 0, back, 3, 2).status.ok);
  EXPECT_EQ(back, b);
}

TEST(MF04Picture, MoreThan256ColoursIsRefused) {
  Bitmap b(257, 1);
  for (int x = 0; x < 257; ++x) b.SetPixel(x, 0, static_cast<std::uint32_t>(x) * 3);
  const PictureEncodeResult e = EncodeMF04(b, 257, 1);
  // 257 distinct colours (x * 3 for x from 0 to 256) are refused with no bytes and the
  // tooManyColours flag. Turning the last pixel black repeats pixel 0's colour, which leaves 256
  // colours, and those are accepted.
  EXPECT_TRUE(e.tooManyColours);
  EXPECT_FALSE(e.status.ok);
  EXPECT_TRUE(e.bytes.empty());
  b.SetPixel(256, 0, 0);
  EXPECT_TRUE(EncodeMF04(b, 257, 1).status.ok);
}

TEST(MF04Picture, BadInputIsAnError) {
  Bitmap good(5, 5, 0x102030);
  const Bytes valid = EncodeMF04(good, 5, 5).bytes;
  auto withU32 = [&](std::size_t at, std::uint32_t v) {
    Bytes d = valid;
    d[at] = static_cast<std::uint8_t>(v >> 24);
    d[at + 1] = static_cast<std::uint8_t>(v >> 16);
    d[at + 2] = static_cast<std::uint8_t>(v >> 8);
    d[at + 3] = static_cast<std::uint8_t>(v);
    return d;
  };
  // withU32 overwrites four bytes, big-endian. The mask length comes after the 780 bytes of header
  // and palette and the index bytes, which are padded to a multiple of 4. n is read from the low
  // byte of the entry count.
  const std::size_t n = valid[11];
  const std::size_t maskLengthAt = 780 + (n + 3) / 4 * 4;
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"entry count near 2^32", withU32(8, 0xFFFFFFFF)},
      {"entry count past the data", withU32(8, 0x00100000)},
      {"mask length near 2^32", withU32(maskLengthAt, 0xFFFFFFF0)},
      {"mask shorter than the entries", withU32(maskLengthAt, 0)},
      {"header only", Bytes(valid.begin(), valid.begin() + 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap b(5, 5);
    EXPECT_FALSE(DecodeMF04(c.data, 0, b, 5, 5).status.ok);
  }
}

TEST(Rle030BPicture, FivePixelsOfValueOneBecomeARunOfZero) {
  Bitmap b(5, 1, Color565To24(1));
  const PictureEncodeResult e = Encode030B(b, 5, 1);
  // The 5-6-5 colour 1 is written as 0, so the decoded picture is black. The decoder reports 6
  // bytes read out of the 12.
  EXPECT_EQ(e.bytes, (Bytes{6, 0, 5, 0, 1, 0, 1, 0, 5, 0, 0, 0}));
  Bitmap back(5, 1, 0xFFFFFF);
  const PictureDecodeResult d = Decode030B(e.bytes, 0, back, 5, 1);
  EXPECT_TRUE(d.status.ok);
  EXPECT_EQ(d.bytes, 6u);
  EXPECT_EQ(back, Bitmap(5, 1, 0));
}

TEST(Rle030BPicture, ShortRunsAreWords) {
  Bitmap b(3, 1, 0xFF0000);
  b.SetPixel(2, 0, 0x0000FF);
  // Neither colour repeats often enough to form a run, so all three pixels are written as plain
  // 5-6-5 words, low byte first: red 0xF800 twice, then blue 0x001F.
  EXPECT_EQ(Encode030B(b, 3, 1).bytes, (Bytes{6, 0, 3, 0, 1, 0, 0x00, 0xF8, 0x00, 0xF8, 0x1F, 0x00}));
}

TEST(Rle030BPicture, LongRunsAreSplitAt65535) {
  Bitmap b(240, 320, 0x00FF00);
  // Run counts are little-endian words, so the first run is FF FF and the second, 11265 or 0x2C01,
  // is 01 2C. 65535 + 11265 = 240 * 320.
  const PictureEncodeResult e = Encode030B(b, 240, 320);
  ASSERT_TRUE(e.status.ok);
  // 76800 pixels: a run of 65535 and one of 11265.
  EXPECT_EQ(e.bytes, (Bytes{12, 0, 0x00, 0x2C, 1, 0, 1, 0, 0xFF, 0xFF, 0xE0, 0x07, 1, 0, 0x01, 0x2C, 0xE0, 0x07}));
  Bitmap back(240, 320);
  EXPECT_TRUE(Decode030B(e.bytes, 0, back, 240, 320).status.ok);
  EXPECT_EQ(back, b);
}

TEST(Rle030BPicture, AStreamThatCannotFitIsRefused) {
  Bitmap b(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) b.SetPixel(x, y, ((x + y) & 1) ? 0xFFFFFF : 0xFF0000);
  // Each pixel differs from its neighbours, so no run forms and all 65536 pixels need their own
  // word. The encoder then fails and returns no bytes rather than a cut stream.
  const PictureEncodeResult e = Encode030B(b, 256, 256);
  EXPECT_FALSE(e.status.ok);
  EXPECT_TRUE(e.bytes.empty());
}

TEST(Rle030BPicture, BadInputIsAnError) {
  Bitmap b(4, 4);
  EXPECT_FALSE(Decode030B(Bytes{10, 0, 16, 0, 1, 0, 0, 0}, 0, b, 4, 4).status.ok);  // length past data
  EXPECT_FALSE(Decode030B(Bytes{4, 0, 16, 0, 1, 0, 1, 0, 3, 0}, 0, b, 4, 4).status.ok);  // run cut off
  EXPECT_FALSE(Decode030B(Bytes{4, 0}, 0, b, 4, 4).status.ok);
  // A huge run count only fills the picture.
  PictureDecodeResult r = Decode030B(Bytes{6, 0, 16, 0, 1, 0, 1, 0, 0xFF, 0xFF, 0x1F, 0}, 0, b, 4, 4);
  EXPECT_TRUE(r.status.ok);
  EXPECT_EQ(b, Bitmap(4, 4, 0x0000FF));
}

TEST(Decoders, OffsetsPastTheBufferAreErrors) {
  Bitmap b(2, 2);
  const Bytes data(64, 0);
  // Offsets past the end fail, and so do offsets that leave too few bytes: at 60 only 4 of the 8
  // bytes needed for 2x2 at 16 bits remain. Offsets near 2^64 must fail as well, even though
  // offset plus length would wrap past zero in 64 bits.
  EXPECT_FALSE(DecodeRawPixels(data, 1000, b, 2, 2, 16, false).status.ok);
  EXPECT_FALSE(DecodeRawPixels(data, 60, b, 2, 2, 16, false).status.ok);
  EXPECT_FALSE(DecodePal09(data, 64, b, 2, 2).status.ok);
  EXPECT_FALSE(DecodeMF04(data, ~0ull, b, 2, 2).status.ok);
  EXPECT_FALSE(Decode030B(data, ~0ull - 1, b, 2, 2).status.ok);
}

// ---- round trips and prefixes ----

struct Codec {
  const char* name;
  ColourMaker colour;
  int colours;
  std::function<PictureEncodeResult(const Bitmap&, int, int)> encode;
  std::function<PictureDecodeResult(std::span<const std::uint8_t>, std::uint64_t, Bitmap&, int, int)> decode;
};

std::vector<Codec> Codecs() {
  std::vector<Codec> list;
  struct Raw {
    const char* name;
    int bpp;
    bool swap;
    ColourMaker colour;
  } raws[] = {{"raw24", 24, false, Any24}, {"raw18", 18, false, Exact18}, {"raw16", 16, false, Exact16},
              {"raw16swap", 16, true, Exact16}, {"raw12", 12, false, Exact12}, {"raw8", 8, false, Exact8},
              {"mono", 1, false, Mono}};
  // Raw codecs are wrapped in lambdas that copy bpp and swap and pass no transparent colour, so no
  // pixel gets the transparent marker.
  for (const Raw& r : raws) {
    const int bpp = r.bpp;
    const bool swap = r.swap;
    list.push_back({r.name, r.colour, 40,
                    [=](const Bitmap& b, int w, int h) { return EncodeRawPixels(b, w, h, bpp, swap, std::nullopt); },
                    [=](std::span<const std::uint8_t> d, std::uint64_t o, Bitmap& b, int w, int h) {
                      return DecodeRawPixels(d, o, b, w, h, bpp, swap);
                    }});
  }
  // 20 colours fit the palette; 400 overflow its 127 entries and force some colours to be written
  // by value.
  list.push_back({"09 small palette", Exact565, 20, EncodePal09, DecodePal09});
  list.push_back({"09 full palette", Exact565, 400, EncodePal09, DecodePal09});
  // MF04 gets up to 256 colours, its limit, drawn from all 24 bits.
  list.push_back({"MF04", Any24, 256, EncodeMF04, DecodeMF04});
  // 030B writes the colour 1 as 0; keep it out of the set.
  list.push_back({"030B",
                  [](std::uint32_t r) {
                    const std::uint32_t c = Exact565(r);
                    return Color24To565(c) == 1 ? 0u : c;
                  },
                  60, Encode030B, Decode030B});
  return list;
}

TEST(Codecs, RoundTripEverySizeUpTo33) {
  for (const Codec& c : Codecs()) {
    for (int w = 1; w <= 33; ++w)
      for (int h : {1, 2, 3, 7, 8, 9, 16, 33}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h));
        // The seed follows the size, so each size gets its own picture and a failure repeats.
        Bitmap b = Picture(w, h, c.colour, c.colours, static_cast<std::uint32_t>(w * 100 + h));
        const PictureEncodeResult e = c.encode(b, w, h);
        ASSERT_TRUE(e.status.ok) << e.status.message;
        // Seven filler bytes before the encoding check that decoders start reading at the given
        // offset.
        Bytes padded(7, 0xEE);
        padded.insert(padded.end(), e.bytes.begin(), e.bytes.end());
        // The bitmap starts filled with 0x5A5A5A rather than black, so a pixel the decoder leaves
        // unwritten is not hidden behind a black expected pixel.
        Bitmap back(w, h, 0x5A5A5A);
        const PictureDecodeResult d = c.decode(padded, 7, back, w, h);
        ASSERT_TRUE(d.status.ok) << d.status.message;
        // For 3x1, 3 * 12 / 8 = 4.5 rounds down to 4 bytes, so the last pixel's blue nibble is
        // never stored and is expected as 0.
        if (std::string(c.name) == "raw12" && (w * h) % 2 == 1) {
          // w x h x 12 / 8 bytes leave no room for the blue of an odd last pixel.
          b.SetPixel(w - 1, h - 1, b.Pixel(w - 1, h - 1) & 0xFFFF00);
        }
        ASSERT_EQ(back, b);
      }
  }
}

TEST(Codecs, EveryPrefixOfAValidEncodingDecodesSafely) {
  for (const Codec& c : Codecs()) {
    for (auto [w, h] : {std::pair{1, 1}, {5, 3}, {13, 9}, {33, 2}}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h));
      const Bitmap b = Picture(w, h, c.colour, c.colours, 7);
      const Bytes full = c.encode(b, w, h).bytes;
      // Only the full encoding must decode successfully; shorter prefixes may succeed or fail but
      // must read only their own bytes.
      for (std::size_t n = 0; n <= full.size(); ++n) {
        // Each prefix in its own exact-size heap block, so ASan sees any over-read.
        std::vector<std::uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        Bitmap out(w, h);
        const PictureDecodeResult r = c.decode(prefix, 0, out, w, h);
        if (n == full.size()) {
          EXPECT_TRUE(r.status.ok);
        }
      }
    }
  }
}

TEST(Codecs, RawPrefixesShorterThanThePictureAreErrors) {
  const Bitmap b = Picture(6, 5, Any24, 10, 3);
  for (int bpp : {1, 8, 12, 16, 18, 24}) {
    const Bytes full = EncodeRawPixels(b, 6, 5, bpp, false, std::nullopt).bytes;
    // Raw sizes follow from the geometry alone, so every shorter prefix must fail, the empty one
    // included.
    for (std::size_t n = 0; n < full.size(); ++n) {
      Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      Bitmap out(6, 5);
      EXPECT_FALSE(DecodeRawPixels(prefix, 0, out, 6, 5, bpp, false).status.ok) << bpp << " " << n;
    }
  }
}

TEST(Codecs, EncodersSeeBlackOutsideASmallerBitmap) {
  const Bitmap small(2, 2, 0xFFFFFF);
  Bitmap expected(5, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) expected.SetPixel(x, y, 0xFFFFFF);
  for (const Codec& c : Codecs()) {
    SCOPED_TRACE(c.name);
    // The 5x4 geometry is larger than the 2x2 bitmap; encoders read the missing pixels as black,
    // which is what the expected picture holds there.
    const PictureEncodeResult e = c.encode(small, 5, 4);
    ASSERT_TRUE(e.status.ok);
    Bitmap back(5, 4, 0x123456);
    ASSERT_TRUE(c.decode(e.bytes, 0, back, 5, 4).status.ok);
    EXPECT_EQ(back, expected);
  }
}

TEST(Codecs, DecodersStayInsideASmallerBitmap) {
  const Bitmap b = Picture(9, 9, Exact565, 8, 11);
  for (const Codec& c : Codecs()) {
    SCOPED_TRACE(c.name);
    const PictureEncodeResult e = c.encode(b, 9, 9);
    Bitmap small(4, 3);
    // 9x9 data is decoded into a 4x3 bitmap and into an empty one. The status is ignored; the
    // empty bitmap must stay empty.
    c.decode(e.bytes, 0, small, 9, 9);
    Bitmap empty;
    c.decode(e.bytes, 0, empty, 9, 9);
    EXPECT_TRUE(empty.empty());
  }
}

TEST(Codecs, HugeGeometryIsRefusedBeforeAllocating) {
  const Bitmap b(1, 1);
  for (const Codec& c : Codecs()) {
    SCOPED_TRACE(c.name);
    // 65535 x 65535, a zero width and a negative width must all fail, whatever the 1x1 source
    // holds.
    EXPECT_FALSE(c.encode(b, 65535, 65535).status.ok);
    EXPECT_FALSE(c.encode(b, 0, 5).status.ok);
    EXPECT_FALSE(c.encode(b, -3, 5).status.ok);
  }
}

}  // namespace
}  // namespace korvan
