/*
 * Checks the preview helpers: fitting a picture into the preview strip, brightening a bitmap by a
 * percentage, reading a brightness text with a fallback and a cap, and rendering raw and BMP
 * files, where short raw data leaves black pixels and fitting happens only when asked.
 */
#include "phonelink/file_manager_preview.h"

#include <gtest/gtest.h>

#include "pictures/bmp_file.h"
#include "pictures/brightness.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

TEST(FileManagerPreview, FitsIntoTheStripAndBrightens) {
  EXPECT_EQ(FitPreviewSize(352, 288), std::make_pair(176, 144));
  // 100x300 is bound by height: 300 becomes 220, and 100*220/300 = 73.3 truncates to 73; 50x60
  // already fits and stays.
  EXPECT_EQ(FitPreviewSize(100, 300), std::make_pair(73, 220));
  EXPECT_EQ(FitPreviewSize(50, 60), std::make_pair(50, 60));
  Bitmap b(1, 1, 0xC86400);  // (200, 100, 0)
  ApplyBrightness(b, 150);
  // 150% of (200, 100, 0) is (300, 150, 0), so red caps at 0xFF and green becomes 0x96.
  EXPECT_EQ(b.Pixel(0, 0), 0xFF9600u);
  EXPECT_EQ(ParseBrightness("0", 120), 120);
  EXPECT_EQ(ParseBrightness("abc", 120), 120);
  EXPECT_EQ(ParseBrightness("900%", 120), 500);
  EXPECT_EQ(ParseBrightness("65%", 120), 65);
}

TEST(FileManagerPreview, ShortRawPictureShowsBlackWhereItsDataEnds) {
  testing::TempDir dir;
  // 4 x 4 at 16 bits wants 32 bytes; give one white row and a half.
  testing::WriteFile(dir / "short.ani", std::string(12, '\xFF'));
  PreviewSource src{dir / "short.ani", ReadDirProfile("<dir ext=\"ani\" width=\"4\" height=\"4\" bpp=\"16\">"), true};
  Bitmap out;
  // 12 bytes at 2 bytes a pixel cover only the first 6 pixels: row 0 and half of row 1, so (3, 3)
  // lies past the data.
  ASSERT_TRUE(RenderPreviewPicture(src, false, 100, out));
  ASSERT_EQ(out.width, 4);
  ASSERT_EQ(out.height, 4);
  EXPECT_NE(out.Pixel(0, 0), 0u);
  EXPECT_EQ(out.Pixel(3, 3), 0u);
}

TEST(FileManagerPreview, LargePictureIsFittedWhenAsked) {
  testing::TempDir dir;
  ASSERT_TRUE(WriteBmp24(dir / "big.bmp", Bitmap(352, 288, 0x808080)));
  Bitmap out;
  ASSERT_TRUE(RenderPreviewPicture({dir / "big.bmp", {}, false}, true, 100, out));
  EXPECT_EQ(out.width, 176);
  EXPECT_EQ(out.height, 144);
  ASSERT_TRUE(RenderPreviewPicture({dir / "big.bmp", {}, false}, false, 100, out));
  EXPECT_EQ(out.width, 352);
}

}  // namespace
}  // namespace korvan
