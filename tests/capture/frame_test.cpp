/*
 * Tests frame placement, drawing, raw-file loading and bitmap saving. A raw file is loaded into a
 * FrameBuffer of fixed size, DrawFrame decodes it into a Bitmap within the 240 x 320 area, and
 * PlaceFrame centres it.
 */
#include "capture/frame.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fixtures.h"

namespace snapvale {
namespace {

struct PlaceCase {
  int w, h, left, top;
};

TEST(PlaceFrame, CentresInTheTwoFortyByThreeTwentyArea) {
  // left is (240 - w) / 2 and top is (320 - h) / 2, rounded down: 127 gives 113 / 2 = 56 across
  // and 193 / 2 = 96 down.
  for (const PlaceCase& c : std::vector<PlaceCase>{{128, 160, 56, 80}, {176, 220, 32, 50}, {240, 320, 0, 0},
                                                   {0, 0, 120, 160}, {127, 127, 56, 96}}) {
    FramePlacement p = PlaceFrame(c.w, c.h);
    EXPECT_EQ(p.left, c.left) << c.w << "x" << c.h;
    EXPECT_EQ(p.top, c.top) << c.w << "x" << c.h;
  }
}

TEST(DrawFrame, OversizedGeometryIsRefusedAndNothingIsRead) {
  FrameBuffer buffer = MakeFrameBuffer();
  // One pixel past 240 wide or 320 high is refused, while exactly 240 x 320 is drawn.
  EXPECT_TRUE(DrawFrame(buffer, 241, 320, 16).empty());
  EXPECT_TRUE(DrawFrame(buffer, 240, 321, 16).empty());
  EXPECT_TRUE(DrawFrame(buffer, 100000, 100000, 18).empty());
  EXPECT_TRUE(DrawFrame(buffer, 0, 0, 16).empty());  // an entry without a size: nothing drawn
  EXPECT_EQ(DrawFrame(buffer, 240, 320, 18).width, 240);
}

TEST(DrawFrame, UnknownDepthGivesAWhitePictureOfTheEntrysSize) {
  FrameBuffer buffer = MakeFrameBuffer();
  korvan::Bitmap b = DrawFrame(buffer, 10, 20, 24);
  ASSERT_EQ(b.width, 10);
  // A depth with no decoder still gives a bitmap of the entry's size, filled white.
  EXPECT_EQ(b.Pixel(9, 19), 0xFFFFFFu);
}

TEST(LoadRawFrameFile, ShortFileLeavesZerosAndResultsAreReported) {
  korvan::testing::TempDir dir;
  FrameBuffer buffer = MakeFrameBuffer();
  buffer[100] = 0x55;  // cleared by the load
  korvan::testing::WriteFile(dir / "short.raw", std::string("\xFF\xFF", 2));
  ASSERT_EQ(LoadRawFrameFile(dir / "short.raw", buffer), RawFileResult::Ok);
  EXPECT_EQ(buffer.size(), korvan::kRawFrameBufferBytes);
  EXPECT_EQ(buffer[100], 0);
  korvan::Bitmap b = DrawFrame(buffer, 128, 160, 16);
  // 0xFFFF at 16 bits expands to 31 << 3 = 0xF8 for red and blue and 63 << 2 = 0xFC for green.
  EXPECT_EQ(b.Pixel(0, 0), 0xF8FCF8u);
  EXPECT_EQ(b.Pixel(1, 0), 0u);  // missing pixels are black

  korvan::testing::WriteFile(dir / "empty.raw", "");
  // An empty file counts as a failed read; a missing one fails to open.
  EXPECT_EQ(LoadRawFrameFile(dir / "empty.raw", buffer), RawFileResult::CannotRead);
  EXPECT_EQ(LoadRawFrameFile(dir / "missing.raw", buffer), RawFileResult::CannotOpen);
}

TEST(LoadRawFrameFile, ReadsAtMostTheBuffer) {
  korvan::testing::TempDir dir;
  korvan::testing::WriteFile(dir / "big.raw", std::string(korvan::kRawFrameBufferBytes + 1000, '\x01'));
  FrameBuffer buffer;
  ASSERT_EQ(LoadRawFrameFile(dir / "big.raw", buffer), RawFileResult::Ok);
  EXPECT_EQ(buffer.size(), korvan::kRawFrameBufferBytes);
  // Only the first kRawFrameBufferBytes are read, so the buffer keeps its size and the extra bytes
  // are dropped.
  EXPECT_EQ(buffer.back(), 1);
}

// A FIFO or a device named as a frame file is refused at once: no hang, no endless read.
TEST(LoadRawFrameFile, OnlyRegularFilesAreRead) {
  korvan::testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.raw").c_str(), 0600), 0);
  FrameBuffer buffer;
  EXPECT_EQ(LoadRawFrameFile(dir / "pipe.raw", buffer), RawFileResult::CannotOpen);
  // A FIFO and /dev/zero are not regular files, so both are refused before any read.
  EXPECT_EQ(LoadRawFrameFile("/dev/zero", buffer), RawFileResult::CannotOpen);
}

TEST(SaveFrameBitmap, RefusesAnEmptyPicture) {
  korvan::testing::TempDir dir;
  EXPECT_FALSE(SaveFrameBitmap(dir / "x.bmp", korvan::Bitmap()));
  // A refused picture creates no file.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.bmp"));
}

}  // namespace
}  // namespace snapvale
