/*
 * Tests the resampler: ResampleKernel values and default supports for the seven filters, and
 * ResampleInto and ResizeBitmap on Bitmaps. The cases cover exact reproduction with Box at the
 * same size, constant pictures staying constant, bounds checks over all small size pairs,
 * one-pixel sources and destinations, clamping of Lanczos ringing, empty bitmaps, bad filter
 * values and a custom support.
 */
#include "editors/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/picture_reference.h"

namespace korvan {
namespace {

using testing::PatternBitmap;

// All seven filters; the enum values 7 and -1 used further down lie outside this list and must be
// rejected.
constexpr ResampleFilter kFilters[] = {ResampleFilter::Box,     ResampleFilter::Triangle, ResampleFilter::Hermite,
                                       ResampleFilter::Bell,    ResampleFilter::BSpline,  ResampleFilter::Lanczos3,
                                       ResampleFilter::Mitchell};

TEST(ResampleKernel, ValuesAndSupports) {
  EXPECT_EQ(ResampleKernel(ResampleFilter::Box, 0.5f), 1.0f);
  // The Box kernel is 1 at +0.5 but 0 at -0.5, so its interval includes only one end.
  EXPECT_EQ(ResampleKernel(ResampleFilter::Box, -0.5f), 0.0f);
  EXPECT_FLOAT_EQ(ResampleKernel(ResampleFilter::Triangle, 0.25f), 0.75f);
  EXPECT_FLOAT_EQ(ResampleKernel(ResampleFilter::Hermite, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(ResampleKernel(ResampleFilter::Bell, 1.0f), 0.125f);
  EXPECT_FLOAT_EQ(ResampleKernel(ResampleFilter::BSpline, 0.0f), 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(ResampleKernel(ResampleFilter::BSpline, 1.0f), 1.0f / 6.0f);
  EXPECT_FLOAT_EQ(ResampleKernel(ResampleFilter::Lanczos3, 0.0f), 1.0f);
  EXPECT_NEAR(ResampleKernel(ResampleFilter::Lanczos3, 1.0f), 0.0f, 1e-6);
  EXPECT_NEAR(ResampleKernel(ResampleFilter::Lanczos3, 0.5f), 0.6079271f, 1e-5);
  EXPECT_FLOAT_EQ(ResampleKernel(ResampleFilter::Mitchell, 0.0f), 16.0f / 18.0f);
  EXPECT_NEAR(ResampleKernel(ResampleFilter::Mitchell, 1.0f), 1.0f / 18.0f, 1e-6);
  // Just past its default support, every kernel must be exactly zero.
  for (ResampleFilter f : kFilters) EXPECT_EQ(ResampleKernel(f, DefaultSupport(f) + 0.01f), 0.0f);
  EXPECT_EQ(DefaultSupport(ResampleFilter::Lanczos3), 3.0f);
  EXPECT_EQ(DefaultSupport(ResampleFilter::Bell), 1.5f);
}

TEST(Resample, BoxAtTheSameSizeReproducesThePicture) {
  for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {17, 11}, {64, 1}}) {
    const Bitmap src = PatternBitmap(w, h, 3);
    Bitmap dst(w, h);
    ASSERT_TRUE(ResampleInto(ResampleFilter::Box, dst, src));
    EXPECT_EQ(dst, src);
  }
}

TEST(Resample, ConstantPicturesStayConstantForEveryFilterAndSize) {
  // Source heights run 1, 2, 3, 4, 8, 12 and destination heights 1, 2, 3, 4, 7, 10, keeping the
  // loop count down while still covering the smallest sizes.
  for (ResampleFilter f : kFilters)
    for (int sw = 1; sw <= 12; ++sw)
      for (int sh = 1; sh <= 12; sh += (sh < 4 ? 1 : 4))
        for (int dw = 1; dw <= 12; ++dw)
          for (int dh = 1; dh <= 12; dh += (dh < 4 ? 1 : 3)) {
            const Bitmap src(sw, sh, 0xC86432);
            Bitmap dst(dw, dh);
            ASSERT_TRUE(ResampleInto(f, dst, src));
            // A constant colour must come back exactly, so any weights that do not sum to one, or
            // any rounding drift, fail here.
            ASSERT_EQ(dst, Bitmap(dw, dh, 0xC86432))
                << static_cast<int>(f) << ": " << sw << "x" << sh << " -> " << dw << "x" << dh;
          }
}

TEST(Resample, AllSmallSizePairsStayInBounds) {
  // Run under the sanitizers: every pair from 1x1 to 4x4, every filter.
  for (ResampleFilter f : kFilters)
    for (int sw = 1; sw <= 4; ++sw)
      for (int sh = 1; sh <= 4; ++sh)
        for (int dw = 1; dw <= 4; ++dw)
          for (int dh = 1; dh <= 4; ++dh) {
            const Bitmap src = PatternBitmap(sw, sh, 5);
            Bitmap dst(dw, dh);
            ASSERT_TRUE(ResampleInto(f, dst, src));
          }
}

TEST(Resample, OnePixelSourceFillsTheDestination) {
  const Bitmap src(1, 1, 0x3399CC);
  for (ResampleFilter f : kFilters) {
    Bitmap dst(4, 4);
    ASSERT_TRUE(ResampleInto(f, dst, src));
    EXPECT_EQ(dst, Bitmap(4, 4, 0x3399CC)) << static_cast<int>(f);
  }
}

TEST(Resample, OnePixelWideAndHighDestinations) {
  // A ramp along x: one column is one average repeated down; one row keeps the ramp for the
  // filters that interpolate.
  Bitmap src(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) src.SetPixel(x, y, static_cast<std::uint32_t>(x * 20) << 16);
  for (ResampleFilter f : kFilters) {
    SCOPED_TRACE(static_cast<int>(f));
    Bitmap column(1, 10), row(10, 1);
    ASSERT_TRUE(ResampleInto(f, column, src));
    ASSERT_TRUE(ResampleInto(f, row, src));
    const std::uint32_t average = column.Pixel(0, 0) >> 16;
    // The bounds 40..140 leave room for each filter's weighting around the mean of 90.
    EXPECT_GT(average, 40u);
    EXPECT_LT(average, 140u);
    for (int y = 1; y < 10; ++y) EXPECT_EQ(column.Pixel(0, y), column.Pixel(0, 0));
    // Only these four filters are expected to keep the ramp exactly at the same width; the others
    // are checked only for the column.
    if (f == ResampleFilter::Box || f == ResampleFilter::Triangle || f == ResampleFilter::Hermite ||
        f == ResampleFilter::Lanczos3) {
      for (int x = 0; x < 10; ++x) EXPECT_EQ(row.Pixel(x, 0), static_cast<std::uint32_t>(x * 20) << 16);
    }
  }
}

TEST(Resample, LanczosOvershootIsClamped) {
  Bitmap src(8, 1);
  // A step: the left half is black and the right half white.
  for (int x = 4; x < 8; ++x) src.SetPixel(x, 0, 0xFFFFFF);
  Bitmap dst(29, 1);
  ASSERT_TRUE(ResampleInto(ResampleFilter::Lanczos3, dst, src));
  // Before the edge the ringing would go below 0, after it above 255; clamped, the ends stay exact.
  EXPECT_EQ(dst.Pixel(0, 0), 0u);
  EXPECT_EQ(dst.Pixel(28, 0), 0xFFFFFFu);
  bool sawClampLow = false, sawClampHigh = false;
  for (int x = 0; x < 29; ++x) {
    const std::uint32_t c = dst.Pixel(x, 0);
    // Red equals blue, so each channel is filtered and clamped the same way.
    EXPECT_TRUE((c >> 16) == (c & 0xFF));
    // Exact black or white at an interior pixel on either side of the edge shows that the ringing
    // was clamped.
    if (x > 0 && x < 14 && c == 0) sawClampLow = true;
    if (x > 14 && x < 28 && c == 0xFFFFFF) sawClampHigh = true;
  }
  EXPECT_TRUE(sawClampLow && sawClampHigh);
}

TEST(Resample, ShrinkingAveragesAndEnlargingInterpolates) {
  Bitmap src(2, 1);
  src.SetPixel(0, 0, 0x000000);
  src.SetPixel(1, 0, 0xC8C8C8);
  Bitmap dst(3, 1);
  ASSERT_TRUE(ResampleInto(ResampleFilter::Triangle, dst, src));
  EXPECT_EQ(dst.Pixel(0, 0), 0x000000u);
  // Triangle from two pixels to three puts the middle at the midpoint: 200 / 2 = 100 = 0x64 in
  // each channel.
  EXPECT_EQ(dst.Pixel(1, 0), 0x646464u);
  EXPECT_EQ(dst.Pixel(2, 0), 0xC8C8C8u);
}

TEST(Resample, ZeroSizesChangeNothingAndBadFiltersFail) {
  const Bitmap src = PatternBitmap(4, 4, 1);
  Bitmap empty;
  // An empty destination or an empty source succeeds and leaves the destination unchanged.
  EXPECT_TRUE(ResampleInto(ResampleFilter::Lanczos3, empty, src));
  Bitmap dst(3, 3, 0x111111);
  EXPECT_TRUE(ResampleInto(ResampleFilter::Lanczos3, dst, Bitmap()));
  EXPECT_EQ(dst, Bitmap(3, 3, 0x111111));
  EXPECT_FALSE(ResampleInto(static_cast<ResampleFilter>(7), dst, src).ok);
  EXPECT_FALSE(ResampleInto(static_cast<ResampleFilter>(-1), dst, src).ok);
}

TEST(ResizeBitmap, ReplacesTheBitmap) {
  Bitmap b = PatternBitmap(20, 10, 2);
  b.sourceBits = 16;
  ASSERT_TRUE(ResizeBitmap(7, 5, ResampleFilter::Lanczos3, b));
  EXPECT_EQ(b.width, 7);
  EXPECT_EQ(b.height, 5);
  // The resized bitmap reports 24 source bits whatever it held before.
  EXPECT_EQ(b.sourceBits, 24);
  // A width of 0 succeeds and leaves the bitmap empty.
  ASSERT_TRUE(ResizeBitmap(0, 5, ResampleFilter::Box, b));
  EXPECT_TRUE(b.empty());
  Bitmap c(2, 2);
  EXPECT_FALSE(ResizeBitmap(-1, 5, ResampleFilter::Box, c).ok);
  EXPECT_FALSE(ResizeBitmap(70000, 70000, ResampleFilter::Box, c).ok);
  // Refused sizes leave the bitmap as it was.
  EXPECT_EQ(c.width, 2);
}

TEST(Resample, CustomSupportReplacesTheDefault) {
  const Bitmap src = PatternBitmap(9, 9, 4);
  Bitmap a(5, 5), b(5, 5);
  ASSERT_TRUE(ResampleInto(ResampleFilter::Lanczos3, a, src));
  // A support of 1.0 in place of Lanczos3's default of 3 must change the result.
  ASSERT_TRUE(ResampleInto(ResampleFilter::Lanczos3, b, src, 1.0f));
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace korvan
