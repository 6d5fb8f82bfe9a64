// Byte searches over the used bytes of the image. Every search finds the first occurrence,
// overlapping partial matches included, and returns an offset or NotFound.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/progress_sink.h"
#include "firmware/firmware_image.h"

namespace korvan {

inline constexpr std::uint64_t NotFound = 0x7FFFFFFF;
// Scans move the progress bar once per this many bytes.
inline constexpr std::uint64_t kSearchProgressStep = 0x40000;

// The bar of one scan, from `start` to `last`: shown when made, hidden when done. Reach says where
// the scan stands; each time that passes a multiple of kSearchProgressStep the bar moves there
// and the events run, so that it paints and the user's Escape is seen. Once the user has stopped
// the scan, or had stopped the operation before the bar was made, Reach says false and the bar
// stays. Without a sink nothing is shown and nothing stops.
class ScanBar {
 public:
  ScanBar(ProgressSink* progress, std::uint64_t start, std::uint64_t last);
  ~ScanBar();
  ScanBar(const ScanBar&) = delete;
  ScanBar& operator=(const ScanBar&) = delete;

  bool Reach(std::uint64_t position) {
    if (stopped_) return false;
    if (progress_ == nullptr || position / kSearchProgressStep == at_ / kSearchProgressStep) return true;
    return Move(position);
  }
  bool stopped() const { return stopped_; }

 private:
  bool Move(std::uint64_t position);

  ProgressSink* progress_;
  std::uint64_t at_;
  bool stopped_ = false;
};

// Runs search(from, to) over [start, end) in pieces that end on multiples of kSearchProgressStep,
// the bar reaching each piece's end before the next one, until the search returns true or the
// bar is stopped. True when the search returned true.
template <typename Search>
bool ScanInSteps(ScanBar& bar, std::uint64_t start, std::uint64_t end, Search&& search) {
  if (bar.stopped()) return false;
  for (std::uint64_t pos = start; pos < end;) {
    const std::uint64_t to = std::min(end, (pos / kSearchProgressStep + 1) * kSearchProgressStep);
    if (search(pos, to)) return true;
    pos = to;
    if (pos < end && !bar.Reach(pos)) return false;
  }
  return false;
}

// First offset >= start where `needle` lies wholly inside `haystack`; NotFound when none (an
// empty needle is never found).
std::uint64_t FindInSpan(std::span<const std::uint8_t> haystack, std::uint64_t start,
                         std::string_view needle);

// First match at or after `start` inside [0, usedEnd), with the progress bar shown from start to
// usedEnd - 1 and moved every 0x40000 bytes. `progress` may be null.
std::uint64_t FindBytes(const FirmwareImage& image, std::uint64_t start, std::string_view pattern,
                        ProgressSink* progress = nullptr);

// Where needle[index, index + length) occurs in the image at or after `start`; no progress bar.
// NotFound when the range is not inside the needle or the bytes do not occur.
std::uint64_t FindBytesIn(const FirmwareImage& image, std::span<const std::uint8_t> needle,
                          std::uint64_t start, std::uint64_t length, std::uint64_t index);

// The four bytes of a value, most significant first when bigEndian.
std::string PackU32(std::uint32_t value, bool bigEndian);

// The bytes from `offset` up to the next zero byte, at most maxLength of them and never past
// usedEnd. Empty when the offset is outside.
inline constexpr std::uint64_t kCStringCap = 0x10000;
std::string ReadCString(const FirmwareImage& image, std::uint64_t offset,
                        std::uint64_t maxLength = kCStringCap);

// One pass for several patterns: the lowest offset at or after `start` where any of them matches
// (the lowest pattern index among those matching there). Empty patterns are ignored. Long scans
// use a SIMD filter (up to 64 patterns of at least 4 bytes, on processors with AVX-512 VBMI)
// or a vectorised literal matcher; short ones, where building those would cost more than they
// save, a byte-pair scan. All give the same results.
struct MultiMatch {
  std::uint64_t offset = NotFound;
  std::size_t pattern = 0;
  bool found() const { return offset != NotFound; }
};

// Which engine a batch search uses; Auto picks by the length to scan and the patterns (tests
// force the others; a forced engine that cannot take the patterns leaves the pair scan).
enum class BatchEngine { Auto, PairScan, LiteralMatcher, SimdFilter };

// A set of patterns prepared once for many batch searches (the matcher is built on the first
// long one). Not for use from several threads at once.
class BatchPatterns {
 public:
  explicit BatchPatterns(std::span<const std::string> patterns, BatchEngine engine = BatchEngine::Auto);
  ~BatchPatterns();
  BatchPatterns(BatchPatterns&&) noexcept;
  BatchPatterns& operator=(BatchPatterns&&) noexcept;

 private:
  friend MultiMatch FindAnyBytes(const FirmwareImage&, std::uint64_t, const BatchPatterns&, ProgressSink*);
  friend MultiMatch FindAnyInSpan(std::span<const std::uint8_t>, std::uint64_t, const BatchPatterns&);
  MultiMatch Search(const std::uint8_t* data, std::uint64_t start, std::uint64_t end, ScanBar& bar) const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

MultiMatch FindAnyBytes(const FirmwareImage& image, std::uint64_t start, const BatchPatterns& patterns,
                        ProgressSink* progress = nullptr);
MultiMatch FindAnyBytes(const FirmwareImage& image, std::uint64_t start,
                        std::span<const std::string> patterns, ProgressSink* progress = nullptr);
MultiMatch FindAnyInSpan(std::span<const std::uint8_t> haystack, std::uint64_t start, const BatchPatterns& patterns);
MultiMatch FindAnyInSpan(std::span<const std::uint8_t> haystack, std::uint64_t start,
                         std::span<const std::string> patterns, BatchEngine engine = BatchEngine::Auto);

}  // namespace korvan
