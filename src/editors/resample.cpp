/*
 * Resizes 24-bit RGB bitmaps with a separable filter. Build turns a kernel and a pair of lengths
 * into per-output lists of source indexes and integer weights, scaled so that a full weight is
 * 256. ResampleInto applies the column lists to every source row, writing into a work buffer of
 * destination width. It then applies the row lists down that buffer into the destination, and
 * Finish divides each sum by its weight total. ResizeBitmap wraps this and replaces the caller's
 * bitmap only after the resample succeeds.
 */
#include "editors/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "pictures/picture_limits.h"

namespace korvan {

// The half-width beyond which each kernel in ResampleKernel is zero; ResampleInto uses it when the
// caller passes no positive support.
float DefaultSupport(ResampleFilter filter) {
  switch (filter) {
    case ResampleFilter::Box: return 0.5f;
    case ResampleFilter::Triangle:
    case ResampleFilter::Hermite: return 1.0f;
    case ResampleFilter::Bell: return 1.5f;
    case ResampleFilter::BSpline:
    case ResampleFilter::Mitchell: return 2.0f;
    case ResampleFilter::Lanczos3: return 3.0f;
  }
  // Reached only for a value outside the enumerators; it falls back to the box width.
  return 0.5f;
}

namespace {

// Normalised sinc, sin(pi x) / (pi x); the zero case returns the limit 1 and avoids dividing by
// zero.
float Sinc(float x) {
  if (x == 0.0f) return 1.0f;
  const float px = x * std::numbers::pi_v<float>;
  return std::sin(px) / px;
}

}  // namespace

// The kernel value at distance x from the sample centre; every branch is zero outside the width
// DefaultSupport gives for that filter.
float ResampleKernel(ResampleFilter filter, float x) {
  const float a = std::fabs(x);
  switch (filter) {
    // Half-open on purpose: a sample exactly midway between two sources (x = -0.5 for one, 0.5 for
    // the other) counts for only one of them.
    case ResampleFilter::Box: return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f;
    case ResampleFilter::Triangle: return a < 1.0f ? 1.0f - a : 0.0f;
    case ResampleFilter::Hermite: return a < 1.0f ? (2.0f * a - 3.0f) * x * x + 1.0f : 0.0f;
    case ResampleFilter::Bell:
      if (a < 0.5f) return 0.75f - x * x;
      if (a < 1.5f) return 0.5f * (a - 1.5f) * (a - 1.5f);
      return 0.0f;
    case ResampleFilter::BSpline:
      if (a < 1.0f) return a * a * a / 2.0f - x * x + 2.0f / 3.0f;
      if (a < 2.0f) return (2.0f - a) * (2.0f - a) * (2.0f - a) / 6.0f;
      return 0.0f;
    case ResampleFilter::Lanczos3: return a < 3.0f ? Sinc(x) * Sinc(x / 3.0f) : 0.0f;
    case ResampleFilter::Mitchell:
      if (a < 1.0f) return (7.0f * a * a * a - 12.0f * x * x + 16.0f / 3.0f) / 6.0f;
      if (a < 2.0f) return (-(7.0f / 3.0f) * a * a * a + 12.0f * x * x - 20.0f * a + 32.0f / 3.0f) / 6.0f;
      return 0.0f;
  }
  return 0.0f;
}

namespace {

// For every output index, its source indexes and integer weights (zero weights left out).
struct Contributors {
  // Output i owns entries start[i] up to start[i + 1]; the extra last entry closes the final
  // range.
  std::vector<std::size_t> start;  // n + 1 entries into index/weight
  std::vector<std::int32_t> index;
  std::vector<std::int32_t> weight;
  // The sum of the kept weights per output, used as the divisor so rounded weights still average
  // correctly.
  std::vector<std::int64_t> total;
};

// Example for Triangle enlarging at scale 2, output 1: the centre is 0.5 and the half-width 1, so
// j runs from -1 to 2. The weights are 0, 128, 128 and 0; the zeros are dropped and the total is
// 256.
Contributors Build(ResampleFilter filter, float support, std::int64_t sourceLength,
                   std::int64_t targetLength, double scale) {
  Contributors c;
  c.start.reserve(static_cast<std::size_t>(targetLength) + 1);
  c.total.reserve(static_cast<std::size_t>(targetLength));
  const bool shrinking = scale < 1.0;
  // When shrinking, the kernel is stretched by 1 / scale and each weight is multiplied by scale.
  // Each source then still covers about one output's worth of weight: at scale 0.5, Triangle spans
  // 2 source pixels each side.
  const double halfWidth = shrinking ? support / scale : support;
  for (std::int64_t i = 0; i < targetLength; ++i) {
    c.start.push_back(c.index.size());
    // Maps the output index straight to source coordinates; with Scale's (n - 1) ratio, the first
    // and last outputs land exactly on the first and last source pixels.
    const double center = static_cast<double>(i) / scale;
    const std::int64_t lo = static_cast<std::int64_t>(std::floor(center - halfWidth));
    const std::int64_t hi = static_cast<std::int64_t>(std::ceil(center + halfWidth));
    std::int64_t total = 0;
    for (std::int64_t j = lo; j <= hi; ++j) {
      double w;
      if (shrinking)
        w = static_cast<double>(ResampleKernel(filter, static_cast<float>((center - j) * scale))) * scale * 256.0;
      else
        w = static_cast<double>(ResampleKernel(filter, static_cast<float>(center - j))) * 256.0;
      // Weights are rounded to integers so the passes can sum in 64-bit integers; those that round
      // to zero are left out of the lists.
      const std::int32_t weight = static_cast<std::int32_t>(std::nearbyint(w));
      if (weight == 0) continue;
      // Mirror once at the edges, then clamp: small sources still reach outside after one
      // reflection.
      std::int64_t k = j;
      // Reflection about the edges: with a source length of 4, index -1 maps to 1 and index 5 maps
      // to 2. The clamp after that catches indexes still outside once reflected.
      if (k < 0) k = -k;
      if (k >= sourceLength) k = (sourceLength - k) + sourceLength - 1;
      k = std::clamp<std::int64_t>(k, 0, sourceLength - 1);
      c.index.push_back(static_cast<std::int32_t>(k));
      c.weight.push_back(weight);
      total += weight;
    }
    c.total.push_back(total);
  }
  c.start.push_back(c.index.size());
  return c;
}

// Aligns the outer pixels: 5 to 9 gives (9 - 1) / (5 - 1) = 2. A length of 1 on either side would
// divide by zero in that form, so it uses the plain ratio.
double Scale(std::int64_t source, std::int64_t target) {
  if (source == 1 || target == 1) return static_cast<double>(target) / static_cast<double>(source);
  return static_cast<double>(target - 1) / static_cast<double>(source - 1);
}

// Divides by the weight total; with no total it undoes the 256 scaling by a shift instead. The
// result is clamped to 0..255 because negative lobes (Lanczos3, Mitchell) can overshoot.
inline std::uint8_t Finish(std::int64_t sum, std::int64_t total) {
  std::int64_t v;
  if (total != 0)
    v = sum / total;
  else
    v = static_cast<std::int64_t>(static_cast<std::uint32_t>(sum) >> 8);
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

// The RGB buffer must hold exactly 3 bytes per pixel, because both passes index it by width and
// height without further checks.
bool Consistent(const Bitmap& b) {
  return b.width >= 0 && b.height >= 0 &&
         b.rgb.size() == static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height) * 3;
}

}  // namespace

Status ResampleInto(ResampleFilter filter, Bitmap& destination, const Bitmap& source, float support) {
  const int f = static_cast<int>(filter);
  // Seven filters are numbered 0 to 6; any other value cast into the enum is refused here before
  // DefaultSupport or ResampleKernel sees it.
  if (f < 0 || f > 6) return Status::Fail("Unknown resampling filter.");
  if (!Consistent(source) || !Consistent(destination)) return Status::Fail("Inconsistent bitmap.");
  const std::int64_t sw = source.width, sh = source.height;
  const std::int64_t dw = destination.width, dh = destination.height;
  // A zero dimension on either bitmap leaves the destination untouched and still succeeds.
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0) return Status::Ok();
  // Limits the intermediate buffer, which holds destination width by source height pixels.
  if (dw * sh > kMaxPicturePixels) return Status::Fail("Unsupported picture size.");
  // Written as a negated comparison so that a NaN support also falls back to the filter's default.
  if (!(support > 0.0f)) support = DefaultSupport(filter);

  // First pass: every source row resampled to the destination width.
  const Contributors cols = Build(filter, support, sw, dw, Scale(sw, dw));
  // Each work row is one source row already resampled horizontally; the second pass reads whole
  // rows from here.
  std::vector<std::uint8_t> work(static_cast<std::size_t>(dw * sh * 3));
  for (std::int64_t y = 0; y < sh; ++y) {
    const std::uint8_t* src = &source.rgb[static_cast<std::size_t>(y * sw * 3)];
    std::uint8_t* out = &work[static_cast<std::size_t>(y * dw * 3)];
    for (std::int64_t i = 0; i < dw; ++i) {
      std::int64_t r = 0, g = 0, b = 0;
      for (std::size_t k = cols.start[i]; k < cols.start[i + 1]; ++k) {
        const std::uint8_t* p = src + static_cast<std::size_t>(cols.index[k]) * 3;
        const std::int64_t w = cols.weight[k];
        r += w * p[0];
        g += w * p[1];
        b += w * p[2];
      }
      out[i * 3] = Finish(r, cols.total[i]);
      out[i * 3 + 1] = Finish(g, cols.total[i]);
      out[i * 3 + 2] = Finish(b, cols.total[i]);
    }
  }

  // Second pass: the work rows combined into each destination row.
  const Contributors rows = Build(filter, support, sh, dh, Scale(sh, dh));
  const std::size_t rowBytes = static_cast<std::size_t>(dw * 3);
  // One 64-bit accumulator per byte of a destination row, so a weighted sum of many 255 values
  // cannot overflow.
  std::vector<std::int64_t> acc(rowBytes);
  for (std::int64_t i = 0; i < dh; ++i) {
    // The accumulator is reused for each destination row and must be zeroed before the weighted
    // work rows are added.
    std::fill(acc.begin(), acc.end(), 0);
    for (std::size_t k = rows.start[i]; k < rows.start[i + 1]; ++k) {
      const std::uint8_t* p = &work[static_cast<std::size_t>(rows.index[k]) * rowBytes];
      const std::int64_t w = rows.weight[k];
      for (std::size_t x = 0; x < rowBytes; ++x) acc[x] += w * p[x];
    }
    std::uint8_t* out = &destination.rgb[static_cast<std::size_t>(i) * rowBytes];
    for (std::size_t x = 0; x < rowBytes; ++x) out[x] = Finish(acc[x], rows.total[i]);
  }
  // The result is always stored as 24-bit RGB, whatever depth the source came from.
  destination.sourceBits = 24;
  return Status::Ok();
}

Status ResizeBitmap(int width, int height, ResampleFilter filter, Bitmap& bitmap, float support) {
  // Zero sizes skip PictureSizeAllowed; ResampleInto then leaves the empty result as it is, and
  // the bitmap becomes empty.
  if (width < 0 || height < 0 || (width > 0 && height > 0 && !PictureSizeAllowed(width, height)))
    return Status::Fail("Unsupported picture size.");
  // Resamples into a fresh bitmap, so a failure leaves the caller's bitmap as it was.
  Bitmap resized(width, height);
  Status s = ResampleInto(filter, resized, bitmap, support);
  if (!s) return s;
  bitmap = std::move(resized);
  return Status::Ok();
}

}  // namespace korvan
