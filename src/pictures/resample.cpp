#include "pictures/resample.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <type_traits>
#include <utility>
#include <vector>

#include "pictures/picture_limits.h"

namespace korvan {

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
  return 0.5f;
}

namespace {

float Sinc(float x) {
  if (x == 0.0f) return 1.0f;
  const float px = x * std::numbers::pi_v<float>;
  return std::sin(px) / px;
}

}  // namespace

float ResampleKernel(ResampleFilter filter, float x) {
  const float a = std::fabs(x);
  switch (filter) {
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

// Division of a weighted sum by its list's total weight without a division per channel: for a
// total d in [1, 2^22) and 0 <= n < 2^N with 256 * d <= 2^N, floor(n / d) is (n * m) >> (N + l)
// with l = ceil(log2 d) and m = ceil(2^(N + l) / d), exactly (the error term stays below 1/d).
// Sums below 0 finish as 0 and sums of 256 * d or more as 255 whatever the quotient, so clamping
// n to [0, 256 * d - 1] first gives the clamped quotient. Other totals (0, negative, huge) keep
// the plain rule.
struct Divider {
  std::int64_t total = 0;
  std::int32_t limit = 0;  // 256 * total - 1
  std::uint32_t magic = 0;
  std::uint32_t shift = 0;
  bool exact = false;

  explicit Divider(std::int64_t d) : total(d) {
    if (d < 1 || d >= (std::int64_t{1} << 22)) return;
    const auto ud = static_cast<std::uint64_t>(d);
    const unsigned n = static_cast<unsigned>(std::bit_width(256 * ud - 1));
    const unsigned l = static_cast<unsigned>(std::bit_width(ud - 1));  // ceil(log2 d)
    shift = n + l;
    magic = static_cast<std::uint32_t>(((std::uint64_t{1} << shift) + ud - 1) / ud);
    limit = static_cast<std::int32_t>(256 * d - 1);
    exact = true;
  }

  // The plain rule: truncating division, or the sum shifted right by 8 bits as an unsigned
  // 32-bit value when the total is 0; clamped to 0..255.
  std::uint8_t Slow(std::int64_t sum) const {
    std::int64_t v;
    if (total != 0)
      v = sum / total;
    else
      v = static_cast<std::int64_t>(static_cast<std::uint32_t>(sum) >> 8);
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
  }

  // Only when exact.
  std::uint8_t Fast(std::int32_t sum) const {
    const auto n = static_cast<std::uint32_t>(std::clamp<std::int32_t>(sum, 0, limit));
    return static_cast<std::uint8_t>((std::uint64_t{n} * magic) >> shift);
  }
};

// For every output index, a run of consecutive source indexes from `first` with one integer
// weight each. Weights of source indexes that mirroring maps together are added up and indexes
// inside the run that no weight reaches get 0: neither changes a sum or a total, and the run
// lets the inner loops read the pixels in order.
struct Contributors {
  std::vector<std::size_t> start;  // n + 1 entries into weight
  std::vector<std::int32_t> first;
  std::vector<std::int32_t> weight;
  std::vector<Divider> divider;
  // Every weight fits 16 bits and every sum of weight x channel fits 32 bits.
  bool narrow = true;
};

Contributors Build(ResampleFilter filter, float support, std::int64_t sourceLength,
                   std::int64_t targetLength, double scale) {
  Contributors c;
  c.start.reserve(static_cast<std::size_t>(targetLength) + 1);
  c.first.reserve(static_cast<std::size_t>(targetLength));
  c.divider.reserve(static_cast<std::size_t>(targetLength));
  const bool shrinking = scale < 1.0;
  const double halfWidth = shrinking ? support / scale : support;
  std::vector<std::pair<std::int64_t, std::int32_t>> list;  // (source index, weight)
  for (std::int64_t i = 0; i < targetLength; ++i) {
    const double center = static_cast<double>(i) / scale;
    const std::int64_t lo = static_cast<std::int64_t>(std::floor(center - halfWidth));
    const std::int64_t hi = static_cast<std::int64_t>(std::ceil(center + halfWidth));
    list.clear();
    std::int64_t total = 0, magnitude = 0;
    for (std::int64_t j = lo; j <= hi; ++j) {
      double w;
      if (shrinking)
        w = static_cast<double>(ResampleKernel(filter, static_cast<float>((center - j) * scale))) * scale * 256.0;
      else
        w = static_cast<double>(ResampleKernel(filter, static_cast<float>(center - j))) * 256.0;
      const std::int32_t weight = static_cast<std::int32_t>(std::nearbyint(w));
      if (weight == 0) continue;
      // Mirror once at the edge the index is beyond, then clamp: on a small source a wide
      // kernel still reaches past the far edge after the reflection, and reflecting again
      // there would fold it back into the middle.
      std::int64_t k = j;
      if (k < 0)
        k = -k;
      else if (k >= sourceLength)
        k = (sourceLength - k) + sourceLength - 1;
      k = std::clamp<std::int64_t>(k, 0, sourceLength - 1);
      list.emplace_back(k, weight);
      total += weight;
      magnitude += std::abs(std::int64_t{weight});
    }
    if (magnitude * 255 > INT32_MAX) c.narrow = false;
    c.divider.emplace_back(total);
    std::int64_t lowest = 0, highest = -1;  // an empty run when every weight was 0
    if (!list.empty()) {
      const auto [lo, hi] = std::minmax_element(list.begin(), list.end());
      lowest = lo->first;
      highest = hi->first;
    }
    c.start.push_back(c.weight.size());
    c.first.push_back(static_cast<std::int32_t>(lowest));
    c.weight.resize(c.weight.size() + static_cast<std::size_t>(highest - lowest + 1), 0);
    std::int32_t* run = c.weight.data() + c.start.back();
    for (const auto& [k, w] : list) run[k - lowest] += w;
    for (std::int64_t k = 0; k <= highest - lowest; ++k)
      if (run[k] < INT16_MIN || run[k] > INT16_MAX) c.narrow = false;
  }
  c.start.push_back(c.weight.size());
  return c;
}

double Scale(std::int64_t source, std::int64_t target) {
  if (source == 1 || target == 1) return static_cast<double>(target) / static_cast<double>(source);
  return static_cast<double>(target - 1) / static_cast<double>(source - 1);
}

bool Consistent(const Bitmap& b) {
  return b.width >= 0 && b.height >= 0 &&
         b.rgb.size() == static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height) * 3;
}

// Rows source rows (consecutive, `sourceStride` bytes apart) resampled to the destination
// width; they share the weights, so each weight is loaded once for all of them. Acc is
// std::int32_t when the lists are narrow, else std::int64_t.
template <typename Acc, int Rows>
void ResampleRows(const Contributors& cols, const std::uint8_t* src, std::size_t sourceStride, std::uint8_t* out,
                  std::size_t width) {
  const std::size_t* start = cols.start.data();
  const std::int32_t* first = cols.first.data();
  const std::int32_t* weight = cols.weight.data();
  for (std::size_t i = 0; i < width; ++i) {
    Acc sum[Rows][3] = {};
    const std::uint8_t* p = src + static_cast<std::size_t>(first[i]) * 3;
    for (std::size_t k = start[i]; k < start[i + 1]; ++k, p += 3) {
      const Acc w = weight[k];
      for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < 3; ++c) sum[r][c] += w * p[r * sourceStride + c];
    }
    const Divider& d = cols.divider[i];
    for (int r = 0; r < Rows; ++r) {
      std::uint8_t* o = out + r * width * 3 + i * 3;
      for (int c = 0; c < 3; ++c) {
        if constexpr (std::is_same_v<Acc, std::int32_t>)
          o[c] = d.exact ? d.Fast(sum[r][c]) : d.Slow(sum[r][c]);
        else
          o[c] = d.Slow(sum[r][c]);
      }
    }
  }
}

template <typename Acc>
void FirstPass(const Contributors& cols, const Bitmap& source, std::vector<std::uint8_t>& work, std::size_t width) {
  const std::size_t sourceStride = source.stride();
  const auto height = static_cast<std::size_t>(source.height);
  constexpr int kRows = 4;
  std::size_t y = 0;
  for (; y + kRows <= height; y += kRows)
    ResampleRows<Acc, kRows>(cols, &source.rgb[y * sourceStride], sourceStride, &work[y * width * 3], width);
  for (; y < height; ++y)
    ResampleRows<Acc, 1>(cols, &source.rgb[y * sourceStride], sourceStride, &work[y * width * 3], width);
}

// One destination row from the work rows of its contributor list.
template <typename Acc>
void CombineRows(const Contributors& rows, std::size_t i, const std::vector<std::uint8_t>& work, std::size_t rowBytes,
                 std::vector<Acc>& acc, std::uint8_t* out) {
  std::fill(acc.begin(), acc.end(), 0);
  Acc* a = acc.data();
  const std::uint8_t* p = &work[static_cast<std::size_t>(rows.first[i]) * rowBytes];
  for (std::size_t k = rows.start[i]; k < rows.start[i + 1]; ++k, p += rowBytes) {
    if constexpr (std::is_same_v<Acc, std::int32_t>) {
      // 16 x 16 -> 32-bit products, which vectorise.
      const auto w = static_cast<std::int16_t>(rows.weight[k]);
      for (std::size_t x = 0; x < rowBytes; ++x) a[x] += std::int32_t{w} * std::int16_t{p[x]};
    } else {
      const Acc w = rows.weight[k];
      for (std::size_t x = 0; x < rowBytes; ++x) a[x] += w * p[x];
    }
  }
  const Divider& d = rows.divider[i];
  if (std::is_same_v<Acc, std::int32_t> && d.exact) {
    for (std::size_t x = 0; x < rowBytes; ++x) out[x] = d.Fast(static_cast<std::int32_t>(a[x]));
  } else {
    for (std::size_t x = 0; x < rowBytes; ++x) out[x] = d.Slow(a[x]);
  }
}

}  // namespace

Status ResampleInto(ResampleFilter filter, Bitmap& destination, const Bitmap& source, float support) {
  const int f = static_cast<int>(filter);
  if (f < 0 || f > 6) return Status::Fail("Unknown resampling filter.");
  if (!Consistent(source) || !Consistent(destination)) return Status::Fail("Inconsistent bitmap.");
  const std::int64_t sw = source.width, sh = source.height;
  const std::int64_t dw = destination.width, dh = destination.height;
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0) return Status::Ok();
  if (dw * sh > kMaxPicturePixels) return Status::Fail("Unsupported picture size.");
  if (!(support > 0.0f)) support = DefaultSupport(filter);

  // First pass: every source row resampled to the destination width.
  const Contributors cols = Build(filter, support, sw, dw, Scale(sw, dw));
  std::vector<std::uint8_t> work(static_cast<std::size_t>(dw * sh * 3));
  if (cols.narrow)
    FirstPass<std::int32_t>(cols, source, work, static_cast<std::size_t>(dw));
  else
    FirstPass<std::int64_t>(cols, source, work, static_cast<std::size_t>(dw));

  // Second pass: the work rows combined into each destination row.
  const Contributors rows = Build(filter, support, sh, dh, Scale(sh, dh));
  const std::size_t rowBytes = static_cast<std::size_t>(dw * 3);
  std::vector<std::int32_t> narrowAcc(rows.narrow ? rowBytes : 0);
  std::vector<std::int64_t> wideAcc(rows.narrow ? 0 : rowBytes);
  for (std::int64_t i = 0; i < dh; ++i) {
    std::uint8_t* out = &destination.rgb[static_cast<std::size_t>(i) * rowBytes];
    if (rows.narrow)
      CombineRows(rows, static_cast<std::size_t>(i), work, rowBytes, narrowAcc, out);
    else
      CombineRows(rows, static_cast<std::size_t>(i), work, rowBytes, wideAcc, out);
  }
  destination.sourceBits = 24;
  return Status::Ok();
}

Status ResizeBitmap(int width, int height, ResampleFilter filter, Bitmap& bitmap, float support) {
  if (width < 0 || height < 0 || (width > 0 && height > 0 && !PictureSizeAllowed(width, height)))
    return Status::Fail("Unsupported picture size.");
  Bitmap resized(width, height);
  Status s = ResampleInto(filter, resized, bitmap, support);
  if (!s) return s;
  bitmap = std::move(resized);
  return Status::Ok();
}

}  // namespace korvan
