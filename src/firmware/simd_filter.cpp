#include "firmware/simd_filter.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define KORVAN_SIMD_FILTER 1
#endif

namespace korvan {

SimdFilter::SimdFilter(std::span<const std::string> patterns) : patterns_(patterns) {
#if KORVAN_SIMD_FILTER
  if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
      !__builtin_cpu_supports("avx512vbmi"))
    return;
#else
  return;
#endif
  std::vector<std::uint32_t> order;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (patterns[i].empty()) continue;
    if (patterns[i].size() < kMinLength) return;
    order.push_back(static_cast<std::uint32_t>(i));
  }
  if (order.empty() || order.size() > kMaxPatterns) return;
  // Patterns that begin alike share a bucket, so its tables stay sparse.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return patterns[a].compare(0, kPositions, patterns[b], 0, kPositions) < 0;
  });
  const std::size_t perBucket = (order.size() + kBuckets - 1) / kBuckets;
  for (std::size_t n = 0; n < order.size(); ++n) {
    const auto bucket = static_cast<unsigned>(n / perBucket);
    const std::string& p = patterns[order[n]];
    members_[bucket].push_back(order[n]);
    for (int k = 0; k < kPositions; ++k) {
      const auto c = static_cast<std::uint8_t>(p[static_cast<std::size_t>(k)]);
      low_[k][c & 0x7F] |= static_cast<std::uint8_t>(1u << bucket);
      high_[k][c >> 1] |= static_cast<std::uint8_t>(1u << bucket);
    }
  }
  for (auto& m : members_) std::sort(m.begin(), m.end());
  valid_ = true;
}

unsigned SimdFilter::ScalarBuckets(const std::uint8_t* at) const {
  unsigned buckets = 0xFF;
  for (int k = 0; k < kPositions; ++k) buckets &= low_[k][at[k] & 0x7F] & high_[k][at[k] >> 1];
  return buckets;
}

MultiMatch SimdFilter::Confirm(const std::uint8_t* data, std::uint64_t size, std::uint64_t pos,
                               unsigned buckets) const {
  std::uint32_t best = UINT32_MAX;
  for (; buckets != 0; buckets &= buckets - 1) {
    for (const std::uint32_t index : members_[static_cast<std::size_t>(__builtin_ctz(buckets))]) {
      if (index >= best) break;
      const std::string& p = patterns_[index];
      if (p.size() <= size - pos && std::memcmp(data + pos, p.data(), p.size()) == 0) {
        best = index;
        break;
      }
    }
  }
  if (best == UINT32_MAX) return {};
  return {pos, best};
}

#if KORVAN_SIMD_FILTER
// The intrinsics headers start some results from an undefined value, which GCC reports (clang
// has no such warning and would report the unknown name instead).
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw,avx512vbmi")))
#endif
MultiMatch SimdFilter::Scan(const std::uint8_t* data, std::uint64_t size, std::uint64_t start,
                            std::uint64_t posLimit, std::uint64_t& stoppedAt) const {
  stoppedAt = NotFound;
  if (!valid_ || size < kMinLength) return {};
  // Comparisons allowed: a few per block on average, after a start-up allowance.
  std::uint64_t allowance = 4096;
  // Only positions with kMinLength bytes left can match.
  posLimit = std::min(posLimit, size - kMinLength + 1);
  std::uint64_t p = start;
#if KORVAN_SIMD_FILTER
  __m512i low[kPositions][2], high[kPositions][2];
  for (int k = 0; k < kPositions; ++k)
    for (int h = 0; h < 2; ++h) {
      low[k][h] = _mm512_load_si512(low_[k] + 64 * h);
      high[k][h] = _mm512_load_si512(high_[k] + 64 * h);
    }
  // 64 positions at a time, while the next 64 bytes are inside the data too: the bytes at
  // positions + 1, + 2 ... are cut from this block and the next one, so every byte is loaded once.
  static_assert(kPositions == 3 || kPositions == 4);
  __m512i current = p + 64 <= size ? _mm512_loadu_si512(data + p) : _mm512_setzero_si512();
  for (; p < posLimit && size - p >= 128; p += 64) {
    const __m512i next = _mm512_loadu_si512(data + p + 64);
    const __m512i across = _mm512_alignr_epi32(next, current, 4);  // bytes p + 16 to p + 79
    __m512i v[4] = {current, _mm512_alignr_epi8(across, current, 1), _mm512_alignr_epi8(across, current, 2),
                    _mm512_alignr_epi8(across, current, 3)};
    current = next;
    __m512i pass = _mm512_set1_epi8(-1);
    for (int k = 0; k < kPositions; ++k) {
      // The permutes read seven index bits, so the shifted-in bit 7 does not matter.
      const __m512i byLow = _mm512_permutex2var_epi8(low[k][0], v[k], low[k][1]);
      const __m512i byHigh = _mm512_permutex2var_epi8(high[k][0], _mm512_srli_epi16(v[k], 1), high[k][1]);
      pass = _mm512_and_si512(pass, _mm512_and_si512(byLow, byHigh));
    }
    std::uint64_t mask = _mm512_test_epi8_mask(pass, pass);
    if (posLimit - p < 64) mask &= (std::uint64_t{1} << (posLimit - p)) - 1;
    if (mask == 0) continue;
    const auto candidates = static_cast<std::uint64_t>(__builtin_popcountll(mask));
    if (candidates > allowance) {
      stoppedAt = p;
      return {};
    }
    allowance = allowance - candidates + 4;
    alignas(64) std::uint8_t buckets[64];
    _mm512_store_si512(buckets, pass);
    for (; mask != 0; mask &= mask - 1) {
      const int i = __builtin_ctzll(mask);
      const MultiMatch m = Confirm(data, size, p + static_cast<std::uint64_t>(i), buckets[i]);
      if (m.found()) return m;
    }
  }
#endif
  for (; p < posLimit; ++p) {
    const unsigned buckets = ScalarBuckets(data + p);
    if (buckets == 0) continue;
    const MultiMatch m = Confirm(data, size, p, buckets);
    if (m.found()) return m;
  }
  return {};
}
#if KORVAN_SIMD_FILTER
#pragma GCC diagnostic pop
#endif

}  // namespace korvan
