/*
 * Checks the EMS picture writer and reader. It covers the header bytes written for a still picture
 * sized to a named phone's screen, and a three-frame animation that decodes back to its frames and
 * splits into numbered BMP files. It also covers the reader refusing bad geometry or frames past
 * the file's end, the writer's limits on size, frame count and buffer, and how the name is cut and
 * the left offset clamped. Pattern gives each frame a seed-dependent diagonal pattern, so a
 * shifted, flipped or swapped frame compares unequal.
 */
#include "phonelink/ems_picture.h"

#include <gtest/gtest.h>

#include "pictures/bmp_file.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

// Views the string's bytes as unsigned bytes without copying, so the span is only usable while `s`
// lives.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A black-and-white picture with a pattern that shows a shifted or flipped page.
Bitmap Pattern(int w, int h, int seed) {
  // Starts all white and turns black each pixel where x*7 + y*3 + seed is a multiple of 5. With
  // seed 0, pixel (0,0) is black and (1,0) is white; seeds 1 and 2 move the pattern, so frames
  // differ.
  Bitmap b(w, h, 0xFFFFFF);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x * 7 + y * 3 + seed) % 5 == 0) b.SetPixel(x, y, 0);
  return b;
}

TEST(EmsPicture, StillPictureHeaderForAnE700) {
  const EmsEncodeResult e = EncodeEmsPicture({Pattern(128, 128, 0)}, "wallpaper", EmsScreenOf("SGH-E700"));
  ASSERT_TRUE(e.status) << e.status.message;
  const std::string& b = e.bytes;
  // The same layout as the animation test: 48 header bytes, then 128 columns of 16 eight-row pages
  // (2048 bytes), then one closing byte: 48 + 2048 + 1 = 2097.
  ASSERT_EQ(b.size(), 2097u);
  // Byte 1 is the left offset that the name test also checks; here it comes out 0.
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[3], 16);
  // Byte 5 is the width the reader checks (see "width 0" below). It is read as unsigned because
  // 128 does not fit a signed char.
  EXPECT_EQ(static_cast<unsigned char>(b[5]), 128);
  EXPECT_EQ(b.substr(8, 2), std::string("\x08\x00", 2));
  EXPECT_EQ(b.substr(10, 6), "\x01\x01\x01\x45\xA1\xBC");
  EXPECT_EQ(b.substr(16, 3), std::string("\xFF\xFF\x00", 3));
  // The name starts at byte 22.
  EXPECT_EQ(b.substr(22, 9), "wallpaper");
  // The file ends with a zero byte after the picture data.
  EXPECT_EQ(b.back(), '\0');
}

TEST(EmsPicture, ThreeFrameAnimationRoundTripsThroughWriterAndReader) {
  const std::vector<Bitmap> frames = {Pattern(16, 12, 0), Pattern(16, 12, 1), Pattern(16, 12, 2)};
  // The screen is given directly as 128 by 128 rather than looked up from a model.
  const EmsEncodeResult e = EncodeEmsPicture(frames, "anim", {128, 128});
  ASSERT_TRUE(e.status);
  // 12 rows take two pages per column: frames are 32 bytes apart.
  EXPECT_EQ(e.bytes.size(), 48u + 3 * 32 + 1);
  // Byte 18 is the frame count the reader checks below: 3 here, where the still picture has 0.
  EXPECT_EQ(e.bytes.substr(16, 3), "\x01\xF4\x03");
  const EmsDecodeResult d = DecodeEmsPicture(Bytes(e.bytes));
  ASSERT_TRUE(d.status) << d.status.message;
  ASSERT_EQ(d.frames.size(), 3u);
  // Each decoded frame equals the one written, pixel for pixel; the message names the frame index.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(d.frames[k], frames[k]) << k;

  testing::TempDir dir;
  testing::WriteFile(dir / "image00.ani", e.bytes);
  std::vector<std::filesystem::path> written;
  // One BMP is written per frame, named from the output path with a suffix counting from 1, so the
  // third frame is anim_3.bmp.
  ASSERT_TRUE(EmsToBitmapFiles(dir / "image00.ani", dir / "anim.bmp", &written));
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[2].filename(), "anim_3.bmp");
  const std::string third = testing::ReadFile(written[2]);
  const BmpDecodeResult back = DecodeBmp(Bytes(third));
  // The third file on disk decodes to the third frame, so the frames are written in order.
  EXPECT_EQ(back.bitmap, frames[2]);
}

TEST(EmsPicture, ReaderRefusesBadGeometryAndFramesPastTheFile) {
  // Two 8 by 8 frames take 8 bytes each, so the file is 48 + 16 + 1 = 65 bytes. A cut at 60 ends
  // inside the second frame (bytes 56 to 63), and a cut at 47 leaves less than the 48-byte header.
  std::string good = EncodeEmsPicture({Pattern(8, 8, 0), Pattern(8, 8, 1)}, "x", {128, 128}).bytes;
  struct Case {
    const char* what;
    std::size_t at;
    char value;
    std::size_t cut;
  } cases[] = {
      {"width 0", 5, 0, 0},
      {"height 0", 7, 0, 0},
      {"more frames than the file holds", 18, 3, 0},
      {"file cut inside the second frame", 18, 2, 60},
      {"header only", 18, 2, 47},
  };
  for (const Case& c : cases) {
    std::string b = good;
    // Each case changes one byte and, when `cut` is nonzero, truncates the copy; a `cut` of 0
    // keeps the full length.
    b[c.at] = c.value;
    if (c.cut) b.resize(c.cut);
    EXPECT_FALSE(DecodeEmsPicture(Bytes(b)).status) << c.what;
  }
  // The untouched file decodes, so each failure above comes from its own change.
  EXPECT_TRUE(DecodeEmsPicture(Bytes(good)).status);
}

TEST(EmsPicture, WriterRefusesWhatDoesNotFit) {
  // A width, height or frame count of 256 is each refused, with an empty screen size.
  EXPECT_FALSE(EncodeEmsPicture({Pattern(256, 8, 0)}, "w", {}).status);
  EXPECT_FALSE(EncodeEmsPicture({Pattern(8, 256, 0)}, "h", {}).status);
  EXPECT_FALSE(EncodeEmsPicture(std::vector<Bitmap>(256, Pattern(8, 8, 0)), "n", {}).status);
  // 176 x 220: thirteen frames fit the buffer, fourteen do not.
  EXPECT_TRUE(EncodeEmsPicture(std::vector<Bitmap>(13, Pattern(176, 220, 0)), "t", {}).status);
  // Only the frame count differs from the accepted call above, so the buffer limit alone refuses
  // it.
  EXPECT_FALSE(EncodeEmsPicture(std::vector<Bitmap>(14, Pattern(176, 220, 0)), "t", {}).status);
}

TEST(EmsPicture, NameIsCutToTwentyFourBytesOnWholeCharactersAndOffsetsClamp) {
  const std::string ascii(30, 'a');
  // A 30-letter name is kept to its first 24 bytes, and zero bytes follow it.
  std::string b = EncodeEmsPicture({Pattern(200, 8, 0)}, ascii, {176, 220}).bytes;
  EXPECT_EQ(b.substr(22, 26), std::string(24, 'a') + std::string(2, '\0'));
  EXPECT_EQ(b[1], 0);  // wider than the screen: the left edge
  // Twelve two-byte letters (24 bytes) and one more: the last one goes whole.
  std::string cyr;
  for (int i = 0; i < 13; ++i) cyr += "\xD0\x96";
  b = EncodeEmsPicture({Pattern(8, 8, 0)}, cyr, {}).bytes;
  // Byte 24 falls on a character boundary here, so the name keeps exactly twelve letters and the
  // thirteenth is dropped whole.
  EXPECT_EQ(b.substr(22, 24), cyr.substr(0, 24));
}

}  // namespace
}  // namespace korvan
