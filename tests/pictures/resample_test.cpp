/*
 * Tests the separable resampler behind ResampleInto and ResizeBitmap in three ways. It checks
 * kernel values and supports. It checks properties every output must keep: constant pictures stay
 * constant, a same-size Box pass copies, overshoot is clamped, empty sizes change nothing, and
 * filter numbers 7 and -1 fail. It checks exact bytes, both by CRC-32 against a stored table and
 * against a per-pixel reference. In that reference, ReferenceWeights lists fixed-point weights,
 * ReferenceChannel divides by their total, and ReferenceResample runs a horizontal pass into a dw
 * by sh work bitmap, then a vertical pass. Bitmap::rgb is read as three bytes per pixel, row by
 * row.
 */
#include "pictures/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/crc32.h"

#include "support/picture_reference.h"

namespace korvan {
namespace {

using testing::PatternBitmap;

// The seven filters every property test loops over; failure messages print a filter by its number,
// not its place in this list.
constexpr ResampleFilter kFilters[] = {ResampleFilter::Box,     ResampleFilter::Triangle, ResampleFilter::Hermite,
                                       ResampleFilter::Bell,    ResampleFilter::BSpline,  ResampleFilter::Lanczos3,
                                       ResampleFilter::Mitchell};

// Box is 1 at +0.5 but 0 at -0.5, so its interval is closed on one side only.
TEST(ResampleKernel, ValuesAndSupports) {
  EXPECT_EQ(ResampleKernel(ResampleFilter::Box, 0.5f), 1.0f);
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
  // Every kernel must be exactly 0 just past its default support, e.g. Lanczos3 at 3.01 and Bell
  // at 1.51.
  for (ResampleFilter f : kFilters) EXPECT_EQ(ResampleKernel(f, DefaultSupport(f) + 0.01f), 0.0f);
  EXPECT_EQ(DefaultSupport(ResampleFilter::Lanczos3), 3.0f);
  EXPECT_EQ(DefaultSupport(ResampleFilter::Bell), 1.5f);
}

// At equal sizes the scale is 1 and Box weights only the pixel under the centre, so each output
// pixel is the source pixel, including the 1x1 and one-row cases.
TEST(Resample, BoxAtTheSameSizeReproducesThePicture) {
  for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {17, 11}, {64, 1}}) {
    const Bitmap src = PatternBitmap(w, h, 3);
    Bitmap dst(w, h);
    ASSERT_TRUE(ResampleInto(ResampleFilter::Box, dst, src));
    EXPECT_EQ(dst, src);
  }
}

// Weights are divided by their own total, so one colour survives every filter and size pair. The
// height steps run 1 to 4, then 8 and 12 for the source and 7 and 10 for the destination.
TEST(Resample, ConstantPicturesStayConstantForEveryFilterAndSize) {
  for (ResampleFilter f : kFilters)
    for (int sw = 1; sw <= 12; ++sw)
      for (int sh = 1; sh <= 12; sh += (sh < 4 ? 1 : 4))
        for (int dw = 1; dw <= 12; ++dw)
          for (int dh = 1; dh <= 12; dh += (dh < 4 ? 1 : 3)) {
            const Bitmap src(sw, sh, 0xC86432);
            Bitmap dst(dw, dh);
            ASSERT_TRUE(ResampleInto(f, dst, src));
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

// With a 1x1 source every contributor index reflects and clamps to pixel 0, so each filter must
// fill the destination with that one colour.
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
  // Only red carries the ramp, 0 to 180 in steps of 20; green and blue stay 0.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) src.SetPixel(x, y, static_cast<std::uint32_t>(x * 20) << 16);
  for (ResampleFilter f : kFilters) {
    SCOPED_TRACE(static_cast<int>(f));
    Bitmap column(1, 10), row(10, 1);
    ASSERT_TRUE(ResampleInto(f, column, src));
    ASSERT_TRUE(ResampleInto(f, row, src));
    // A one-pixel-wide destination uses scale 1/10, so the kernel is stretched tenfold and blends
    // many columns; only a loose range is required.
    const std::uint32_t average = column.Pixel(0, 0) >> 16;
    EXPECT_GT(average, 40u);
    EXPECT_LT(average, 140u);
    // Every source row is the same, so the vertical pass cannot make output rows differ.
    for (int y = 1; y < 10; ++y) EXPECT_EQ(column.Pixel(0, y), column.Pixel(0, 0));
    // At scale 9/9 = 1, a kernel that is 1 at 0 and 0 at every other whole offset copies each
    // pixel. Bell, BSpline and Mitchell are nonzero at 1 (0.125, 1/6, 1/18) and blur the ramp, so
    // they are left out.
    if (f == ResampleFilter::Box || f == ResampleFilter::Triangle || f == ResampleFilter::Hermite ||
        f == ResampleFilter::Lanczos3) {
      for (int x = 0; x < 10; ++x) EXPECT_EQ(row.Pixel(x, 0), static_cast<std::uint32_t>(x * 20) << 16);
    }
  }
}

TEST(Resample, LanczosOvershootIsClamped) {
  // Black on pixels 0 to 3 and white on 4 to 7 make one step edge.
  Bitmap src(8, 1);
  for (int x = 4; x < 8; ++x) src.SetPixel(x, 0, 0xFFFFFF);
  // Scale is (29-1)/(8-1) = 4, so source pixel k maps to output 4k and the edge lies between
  // outputs 12 and 16, around 14.
  Bitmap dst(29, 1);
  ASSERT_TRUE(ResampleInto(ResampleFilter::Lanczos3, dst, src));
  // Before the edge the ringing would go below 0, after it above 255; clamped, the ends stay exact.
  EXPECT_EQ(dst.Pixel(0, 0), 0u);
  EXPECT_EQ(dst.Pixel(28, 0), 0xFFFFFFu);
  bool sawClampLow = false, sawClampHigh = false;
  for (int x = 0; x < 29; ++x) {
    const std::uint32_t c = dst.Pixel(x, 0);
    // The source is grey everywhere, so red and blue of every output must stay equal.
    EXPECT_TRUE((c >> 16) == (c & 0xFF));
    // Exact black inside the dark half and exact white inside the light half are required away
    // from the ends, not only at them.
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
  // Scale is (3-1)/(2-1) = 2, so output 1 centres at source 0.5, where Triangle gives each
  // neighbour 0.5 * 256 = 128; (128*0 + 128*200) / 256 = 100 = 0x64.
  ASSERT_TRUE(ResampleInto(ResampleFilter::Triangle, dst, src));
  EXPECT_EQ(dst.Pixel(0, 0), 0x000000u);
  EXPECT_EQ(dst.Pixel(1, 0), 0x646464u);
  EXPECT_EQ(dst.Pixel(2, 0), 0xC8C8C8u);
}

TEST(Resample, ZeroSizesChangeNothingAndBadFiltersFail) {
  const Bitmap src = PatternBitmap(4, 4, 1);
  Bitmap empty;
  // An empty destination succeeds with nothing to write.
  EXPECT_TRUE(ResampleInto(ResampleFilter::Lanczos3, empty, src));
  Bitmap dst(3, 3, 0x111111);
  // An empty source also succeeds and leaves the destination's pixels untouched.
  EXPECT_TRUE(ResampleInto(ResampleFilter::Lanczos3, dst, Bitmap()));
  EXPECT_EQ(dst, Bitmap(3, 3, 0x111111));
  // Numbers past the filters at either end return a Status whose ok is false.
  EXPECT_FALSE(ResampleInto(static_cast<ResampleFilter>(7), dst, src).ok);
  EXPECT_FALSE(ResampleInto(static_cast<ResampleFilter>(-1), dst, src).ok);
}

TEST(ResizeBitmap, ReplacesTheBitmap) {
  Bitmap b = PatternBitmap(20, 10, 2);
  // Set to 16 only so the test can see the resize reset it to 24.
  b.sourceBits = 16;
  ASSERT_TRUE(ResizeBitmap(7, 5, ResampleFilter::Lanczos3, b));
  EXPECT_EQ(b.width, 7);
  EXPECT_EQ(b.height, 5);
  EXPECT_EQ(b.sourceBits, 24);
  // A zero width succeeds and leaves an empty bitmap.
  ASSERT_TRUE(ResizeBitmap(0, 5, ResampleFilter::Box, b));
  EXPECT_TRUE(b.empty());
  Bitmap c(2, 2);
  EXPECT_FALSE(ResizeBitmap(-1, 5, ResampleFilter::Box, c).ok);
  // 70000 by 70000 is refused, and after both refusals c keeps its width of 2.
  EXPECT_FALSE(ResizeBitmap(70000, 70000, ResampleFilter::Box, c).ok);
  EXPECT_EQ(c.width, 2);
}

TEST(Resample, CustomSupportReplacesTheDefault) {
  const Bitmap src = PatternBitmap(9, 9, 4);
  Bitmap a(5, 5), b(5, 5);
  ASSERT_TRUE(ResampleInto(ResampleFilter::Lanczos3, a, src));
  // A positive support replaces Lanczos3's default of 3, so cutting the kernel at 1 gives other
  // bytes.
  ASSERT_TRUE(ResampleInto(ResampleFilter::Lanczos3, b, src, 1.0f));
  EXPECT_NE(a, b);
}

// CRC-32 of the outputs of every filter on fixed synthetic pictures, recorded from the
// straightforward division-per-channel code: a faster inner loop must give the same bytes. The
// sizes keep every kernel within one reflection of the edges.
struct StoredCase {
  // The source is a PatternBitmap seeded with sw * 31 + dh.
  int sw, sh, dw, dh;
  // Passed to ResampleInto; 0 keeps each filter's default.
  float support;
  std::uint32_t crc[7];  // by filter number
};

// In the same-size 40x30 row, Box, Triangle, Hermite and Lanczos3 share one CRC, matching the copy
// property at scale 1.
constexpr StoredCase kStored[] = {
    {160, 120, 17, 22, 0.0f, {0xDACDC3A8, 0xF06E67C2, 0x76D60D4F, 0x344F3B2E, 0x8C54C4FC, 0x97BA7A00, 0x98EE19E2}},
    {320, 240, 24, 32, 0.0f, {0x3E19B5F3, 0x276C8F7B, 0xDF78184F, 0xCC8D86F6, 0x2A07FC9F, 0x62C9FC05, 0xD68D450A}},
    {23, 19, 61, 47, 0.0f, {0x64E045AC, 0x49BA3953, 0xADE44388, 0x72EF42F5, 0x714AA7FB, 0xE578C864, 0xB407A688}},
    {40, 30, 40, 30, 0.0f, {0xFE83BB54, 0xFE83BB54, 0xFE83BB54, 0xE94C0FEE, 0xED884413, 0xFE83BB54, 0x7704408D}},
    {57, 13, 20, 31, 0.0f, {0x2EEEE73A, 0x5B6B51D5, 0x754B54B5, 0x73A620A5, 0x57D794DC, 0xCC458D3C, 0x5E69E7D4}},
    {1, 9, 5, 4, 0.0f, {0x4AAC4619, 0x4B01821E, 0xD5BF1687, 0xC1113A0B, 0xE9ED74A1, 0x9D2C35C6, 0x37D01CE2}},
    {64, 48, 30, 20, 1.0f, {0x1D18DA46, 0xB6232092, 0x4D110429, 0x64CD1C71, 0xF4B28E96, 0x8DE72CD1, 0xDE05F117}},
    {64, 48, 30, 20, 0.5f, {0x1D18DA46, 0x5B82BDE2, 0x9743C514, 0x71D9368D, 0xDFB9D7E9, 0x16893946, 0x5A0B08E6}},
};

// Every case runs before the test fails. same gathers the verdict, while actual rebuilds each row
// in kStored's own initializer format, so the message shows every CRC the code now gives.
TEST(Resample, StoredOutputsAreUnchanged) {
  std::string actual;
  bool same = true;
  for (const StoredCase& c : kStored) {
    const Bitmap src = PatternBitmap(c.sw, c.sh, static_cast<std::uint32_t>(c.sw * 31 + c.dh));
    char line[160];
    // %.1ff prints the support as a float literal such as 0.5f.
    std::snprintf(line, sizeof line, "    {%d, %d, %d, %d, %.1ff, {", c.sw, c.sh, c.dw, c.dh, c.support);
    actual += line;
    for (int f = 0; f < 7; ++f) {
      Bitmap dst(c.dw, c.dh);
      // Filters are cast from 0 to 6, so the crc columns follow the enum's numbering.
      ASSERT_TRUE(ResampleInto(static_cast<ResampleFilter>(f), dst, src, c.support));
      const std::uint32_t crc = Crc32Of(dst.rgb.data(), dst.rgb.size());
      same = same && crc == c.crc[f];
      std::snprintf(line, sizeof line, "%s0x%08X", f ? ", " : "", crc);
      actual += line;
    }
    actual += "}},\n";
  }
  EXPECT_TRUE(same) << "outputs now:\n" << actual;
}

// The resampling rule written out plainly, one pixel at a time: scales, contributor weights
// rounded half to even, an index beyond an edge reflected once at that edge and then clamped,
// and the truncating division by the total weight (the sum shifted right by 8 when it is 0).
std::vector<std::pair<int, std::int64_t>> ReferenceWeights(ResampleFilter f, float support, int n, int i, double scale) {
  // Pairs of source index and weight in units of 1/256.
  std::vector<std::pair<int, std::int64_t>> list;
  // Output i maps back to source position i / scale; with scale (dw-1)/(sw-1), the first and last
  // outputs fall on the first and last source pixels.
  const double center = i / scale;
  // When shrinking, the kernel is widened by 1/scale: Bell's 1.5 at scale 1/4 reaches 6 pixels
  // each way.
  const double half = scale < 1 ? support / scale : support;
  for (long j = static_cast<long>(std::floor(center - half)); j <= static_cast<long>(std::ceil(center + half)); ++j) {
    const double x = scale < 1 ? (center - j) * scale : center - j;
    // When shrinking, weights are also multiplied by scale, so the widened kernel still sums to
    // about 256.
    const double w = static_cast<double>(ResampleKernel(f, static_cast<float>(x))) * (scale < 1 ? scale : 1.0) * 256.0;
    // nearbyint follows the current rounding mode, which by default rounds halves to even.
    const auto weight = static_cast<std::int64_t>(std::nearbyint(w));
    // Zero weights are dropped, so they count in neither the total nor the list.
    if (weight == 0) continue;
    // Reflection differs at the two edges: for n = 4, j = -1 becomes 1, but j = 4 becomes 3 and j
    // = 5 becomes 2. An index still outside after one reflection is clamped, so j = -5 gives 5 and
    // then 3.
    long k = j < 0 ? -j : (j >= n ? 2L * n - 1 - j : j);
    list.emplace_back(static_cast<int>(std::clamp<long>(k, 0, n - 1)), weight);
  }
  return list;
}

std::uint8_t ReferenceChannel(const std::vector<std::pair<int, std::int64_t>>& list, auto value) {
  std::int64_t total = 0, sum = 0;
  for (const auto& [k, w] : list) {
    total += w;
    sum += w * value(k);
  }
  // Weights can be negative, as the Lanczos ringing shows, so they can cancel to 0; then the sum
  // is cut to 32 unsigned bits and shifted right by 8. Otherwise the division truncates toward
  // zero before the clamp to 0 to 255.
  const std::int64_t v = total != 0 ? sum / total : static_cast<std::int64_t>(static_cast<std::uint32_t>(sum) >> 8);
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

Bitmap ReferenceResample(ResampleFilter f, const Bitmap& src, int dw, int dh, float support = 0) {
  // A support of 0 or below means the filter's default.
  if (support <= 0) support = DefaultSupport(f);
  const int sw = src.width, sh = src.height;
  // A side of 1 on either end uses dw / sw, which avoids dividing by 0 when sw is 1; otherwise the
  // ends align, e.g. 8 to 29 gives 28 / 7 = 4.
  const double xs = sw == 1 || dw == 1 ? double(dw) / sw : double(dw - 1) / (sw - 1);
  const double ys = sh == 1 || dh == 1 ? double(dh) / sh : double(dh - 1) / (sh - 1);
  // The horizontal pass writes bytes into work, and the vertical pass reads those rounded bytes,
  // so the order of the passes is part of the rule.
  Bitmap work(dw, sh), out(dw, dh);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < dw; ++x) {
      // The list depends only on x, not on y.
      const auto list = ReferenceWeights(f, support, sw, x, xs);
      for (int c = 0; c < 3; ++c)
        work.rgb[(y * dw + x) * 3 + c] = ReferenceChannel(list, [&](int k) { return src.rgb[(y * sw + k) * 3 + c]; });
    }
  for (int y = 0; y < dh; ++y) {
    // One list per output row serves every column and channel.
    const auto list = ReferenceWeights(f, support, sh, y, ys);
    for (int x = 0; x < dw; ++x)
      for (int c = 0; c < 3; ++c)
        out.rgb[(y * dw + x) * 3 + c] = ReferenceChannel(list, [&](int k) { return work.rgb[(k * dw + x) * 3 + c]; });
  }
  return out;
}

TEST(Resample, AKernelReachingPastBothEdgesIsReflectedOnce) {
  // 4 x 1 to 1 x 1 with the bell filter: the scale is 1/4, so the half-width is 6 pixels and
  // index -5 (weight 2) lies past the far edge even after its reflection to 5. Reflected once
  // and clamped it lands on pixel 3; reflected a second time it would land on pixel 2.
  // Weights by pixel: 48, 44 + 44, 32 + 32 + 2, 18 + 18 + 8 + 8 + 2, total 256.
  Bitmap src(4, 1);
  src.SetPixel(3, 0, 0xFFFFFF);
  Bitmap dst(1, 1);
  ASSERT_TRUE(ResampleInto(ResampleFilter::Bell, dst, src));
  EXPECT_EQ(dst.Pixel(0, 0), 0x353535u);  // 54 * 255 / 256 = 53
  EXPECT_EQ(dst, ReferenceResample(ResampleFilter::Bell, src, 1, 1));

  // Lanczos, 4 x 4 to 2 x 2: the half-width is 9 pixels in both directions.
  const Bitmap pattern = PatternBitmap(4, 4, 11);
  Bitmap small(2, 2);
  ASSERT_TRUE(ResampleInto(ResampleFilter::Lanczos3, small, pattern));
  EXPECT_EQ(small, ReferenceResample(ResampleFilter::Lanczos3, pattern, 2, 2));
}

// Every filter, ten size pairs and three supports (default, 0.7, 2.5) must match the reference
// byte for byte, across one-pixel sides, shrinking, enlarging and mixes of both.
TEST(Resample, AgreesWithThePlainRuleOnSmallPictures) {
  for (ResampleFilter f : kFilters)
    for (auto [sw, sh, dw, dh] : {std::array{1, 1, 3, 2}, {2, 5, 1, 1}, {3, 3, 9, 2}, {4, 4, 2, 2}, {5, 2, 3, 7},
                                  {7, 1, 2, 1}, {9, 6, 4, 3}, {12, 12, 5, 5}, {16, 3, 2, 9}, {30, 20, 7, 11}}) {
      // The seed varies with sw and dh, so each pair gets a different picture.
      const Bitmap src = PatternBitmap(sw, sh, static_cast<std::uint32_t>(sw + 7 * dh));
      for (float support : {0.0f, 0.7f, 2.5f}) {
        Bitmap dst(dw, dh);
        ASSERT_TRUE(ResampleInto(f, dst, src, support));
        ASSERT_EQ(dst, ReferenceResample(f, src, dw, dh, support))
            << static_cast<int>(f) << ": " << sw << "x" << sh << " -> " << dw << "x" << dh << " support " << support;
      }
    }
}

}  // namespace
}  // namespace korvan
