// Byte searches over the used bytes of the image. Every search finds the first occurrence,
// overlapping partial matches included, and returns an offset or NotFound.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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

// A long needle prepared for searches that look at a small share of the haystack. The haystack
// is probed every `stride` bytes; wherever the needle starts, one probe lands on it at one of
// `stride` consecutive offsets of the needle, whose 8-byte pieces a table holds, so the needle is
// compared whole only where a probe's bytes are such a piece. Needles shorter than
// kSparseMinLength, or whose pieces repeat too much for the probes to tell places apart, are not
// prepared (usable() is false). In a haystack where the probes keep matching without the needle
// being there, the rest of the search is a plain one. Either way the result is FindInSpan's.
inline constexpr std::size_t kSparseMinLength = 128;

class SparseNeedle {
 public:
  // The needle's bytes must outlive the object.
  explicit SparseNeedle(std::string_view needle);
  bool usable() const { return stride_ != 0; }
  // The first offset >= start where the needle lies wholly inside the haystack; NotFound when
  // none. Only for a usable needle.
  std::uint64_t Find(std::span<const std::uint8_t> haystack, std::uint64_t start) const;
  // The same, or nullopt once the probes stop paying: no start below `resume` holds the needle,
  // and the caller searches on from there its own way.
  std::optional<std::uint64_t> Probe(std::span<const std::uint8_t> haystack, std::uint64_t start,
                                     std::uint64_t& resume) const;

  static constexpr std::size_t kMaxStride = 256;

 private:
  static constexpr std::size_t kSlots = 2 * kMaxStride;
  static constexpr std::size_t kFilterBits = 8192;
  // The most times one piece stands among the `stride` offsets from `first` on, once they are in
  // the table.
  std::size_t Fill(std::size_t first, std::size_t stride);

  std::string_view needle_;
  std::size_t first_ = 0;   // the first of the offsets the table holds
  std::size_t stride_ = 0;  // 0: not usable
  // Open addressing by the piece's hash; an offset of -1 marks a free slot. Offsets count from
  // first_.
  std::array<std::uint64_t, kSlots> pieces_;
  std::array<std::int16_t, kSlots> offsets_;
  // A bit per hash that some piece of the table has: most probes end at it.
  std::array<std::uint64_t, kFilterBits / 64> filter_;
  std::size_t checkA_ = 0, checkB_ = 0;  // two bytes compared before the whole needle
};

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
