// A SIMD filter for the batch byte search: the patterns are put into 8 buckets, and for each of
// a pattern's first four bytes two 128-entry tables mark its bucket, one by the byte's low seven
// bits and one by its high seven bits. One pass looks up 64 positions at a time with byte
// permutes; a position whose four bytes pass for some bucket is then compared with that
// bucket's patterns. No match is missed: a matching pattern's bytes always pass for its bucket.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "firmware/byte_search.h"

namespace korvan {

class SimdFilter {
 public:
  static constexpr std::size_t kMinLength = 4;
  static constexpr std::size_t kMaxPatterns = 64;

  // Usable when the processor has AVX-512BW and AVX-512VBMI, there are 1 to kMaxPatterns
  // non-empty patterns and each of them has at least kMinLength bytes.
  explicit SimdFilter(std::span<const std::string> patterns);
  bool valid() const { return valid_; }

  // Starts in [start, posLimit), matches ending inside [0, size); as the other engines. Bytes
  // that pass the filter nearly everywhere (a fill of the bytes a pattern starts with) make the
  // comparisons the cost: then the scan gives up, sets `stoppedAt` to the first position it did
  // not check (none before it matches) and returns no match, for another engine to go on.
  MultiMatch Scan(const std::uint8_t* data, std::uint64_t size, std::uint64_t start, std::uint64_t posLimit,
                  std::uint64_t& stoppedAt) const;

 private:
  static constexpr int kBuckets = 8;
  static constexpr int kPositions = 4;

  // The lowest-index pattern that matches at `pos`, among the buckets in `buckets`.
  MultiMatch Confirm(const std::uint8_t* data, std::uint64_t size, std::uint64_t pos, unsigned buckets) const;
  // The same test as the SIMD pass, one position at a time, for the last bytes.
  unsigned ScalarBuckets(const std::uint8_t* at) const;

  std::span<const std::string> patterns_;
  std::array<std::vector<std::uint32_t>, kBuckets> members_;  // pattern indexes, ascending
  // By position: bucket bits by the low seven bits and by the high seven bits of the byte.
  alignas(64) std::uint8_t low_[kPositions][128] = {};
  alignas(64) std::uint8_t high_[kPositions][128] = {};
  bool valid_ = false;
};

}  // namespace korvan
