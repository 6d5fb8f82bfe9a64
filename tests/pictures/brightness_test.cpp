/*
 * Checks that ApplyBrightness scales every channel by a percentage: 200 doubles each channel and
 * clips it at 255, and 50 halves each channel, rounding halves to even.
 */
#include "pictures/brightness.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

TEST(Brightness, ScalesEveryChannelRoundingHalfToEvenAndClipping) {
  Bitmap b(1, 1);
  b.SetPixel(0, 0, 0x64C81E);  // (100, 200, 30)
  ApplyBrightness(b, 200);
  EXPECT_EQ(b.Pixel(0, 0), 0xC8FF3Cu);  // (200, 255, 60)
  Bitmap half(1, 1);
  half.SetPixel(0, 0, 0x010305);
  ApplyBrightness(half, 50);  // 0.5 -> 0, 1.5 -> 2, 2.5 -> 2
  EXPECT_EQ(half.Pixel(0, 0), 0x000202u);
}

}  // namespace
}  // namespace korvan
