#include "firmware/byte_search.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <utility>

#include <string.h>  // memmem

namespace korvan {

namespace {

std::uint64_t FindRaw(const std::uint8_t* data, std::uint64_t size, std::uint64_t start,
                      std::string_view needle) {
  if (needle.empty() || start >= size || needle.size() > size - start) return NotFound;
  const void* hit = memmem(data + start, static_cast<std::size_t>(size - start), needle.data(), needle.size());
  if (hit == nullptr) return NotFound;
  return static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - data);
}

// The patterns of a batch search arranged for a one-pass scan: a bitmap of first bytes (for the
// one-byte patterns) and of first byte pairs, and the pattern indexes sorted by their pair.
class PatternSet {
 public:
  explicit PatternSet(std::span<const std::string> patterns) : patterns_(patterns) {
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      const std::string& p = patterns[i];
      if (p.empty()) continue;
      const auto b0 = static_cast<std::uint8_t>(p[0]);
      maxLength_ = std::max<std::uint64_t>(maxLength_, p.size());
      if (p.size() == 1) {
        if (!single_[b0]) singleIndex_[b0] = i;
        single_.set(b0);
        continue;
      }
      const unsigned key = (unsigned{b0} << 8) | static_cast<std::uint8_t>(p[1]);
      pairs_.set(key);
      byPair_.emplace_back(key, i);
    }
    std::sort(byPair_.begin(), byPair_.end());
  }

  bool empty() const { return maxLength_ == 0; }
  std::uint64_t maxLength() const { return maxLength_; }

  // Positions in [start, posLimit); a match must end inside [0, size).
  MultiMatch Scan(const std::uint8_t* data, std::uint64_t size, std::uint64_t start,
                  std::uint64_t posLimit) const {
    posLimit = std::min(posLimit, size);
    for (std::uint64_t p = start; p < posLimit; ++p) {
      const std::uint8_t b0 = data[p];
      std::size_t best = SIZE_MAX;
      if (single_[b0]) best = singleIndex_[b0];
      if (p + 1 < size) {
        const unsigned key = (unsigned{b0} << 8) | data[p + 1];
        if (pairs_[key]) {
          auto range = std::equal_range(byPair_.begin(), byPair_.end(), std::pair<unsigned, std::size_t>{key, 0},
                                        [](const auto& a, const auto& b) { return a.first < b.first; });
          for (auto it = range.first; it != range.second && it->second < best; ++it) {
            const std::string& pat = patterns_[it->second];
            if (pat.size() <= size - p && std::memcmp(data + p, pat.data(), pat.size()) == 0) {
              best = it->second;
              break;  // sorted by index within one pair
            }
          }
        }
      }
      if (best != SIZE_MAX) return {p, best};
    }
    return {};
  }

 private:
  std::span<const std::string> patterns_;
  std::bitset<256> single_;
  std::array<std::size_t, 256> singleIndex_{};
  std::bitset<65536> pairs_;
  std::vector<std::pair<unsigned, std::size_t>> byPair_;
  std::uint64_t maxLength_ = 0;
};

// Walks [start, end) in chunks that end on multiples of the progress step, moving the bar at
// each boundary. `search(pos, chunkEnd)` returns true to stop.
template <typename Search>
void ChunkedWalk(std::uint64_t start, std::uint64_t end, ProgressSink* progress, Search&& search) {
  std::uint64_t pos = start;
  while (pos < end) {
    const std::uint64_t chunkEnd = std::min(end, (pos / kSearchProgressStep + 1) * kSearchProgressStep);
    if (search(pos, chunkEnd)) return;
    pos = chunkEnd;
    if (pos < end && progress != nullptr) progress->Set(static_cast<long long>(pos));
  }
}

void ShowBar(ProgressSink* progress, std::uint64_t start, std::uint64_t end) {
  if (progress == nullptr) return;
  progress->Show(static_cast<long long>(start), static_cast<long long>(end == 0 ? 0 : end - 1));
}

}  // namespace

std::uint64_t FindInSpan(std::span<const std::uint8_t> haystack, std::uint64_t start,
                         std::string_view needle) {
  return FindRaw(haystack.data(), haystack.size(), start, needle);
}

std::uint64_t FindBytes(const FirmwareImage& image, std::uint64_t start, std::string_view pattern,
                        ProgressSink* progress) {
  const std::uint64_t end = image.hasBuffer() ? image.usedEnd() : 0;
  ShowBar(progress, start, end);
  std::uint64_t result = NotFound;
  if (!pattern.empty() && start < end && pattern.size() <= end - start) {
    const std::uint8_t* data = image.bytes().data();
    const std::uint64_t tail = pattern.size() - 1;
    ChunkedWalk(start, end, progress, [&](std::uint64_t pos, std::uint64_t chunkEnd) {
      // Matches that start in this chunk may run into the next one.
      const std::uint64_t regionEnd = std::min(end, chunkEnd + tail);
      const std::uint64_t hit = FindRaw(data, regionEnd, pos, pattern);
      if (hit == NotFound) return false;
      result = hit;
      return true;
    });
  }
  if (progress != nullptr) progress->Hide();
  return result;
}

std::uint64_t FindBytesIn(const FirmwareImage& image, std::span<const std::uint8_t> needle,
                          std::uint64_t start, std::uint64_t length, std::uint64_t index) {
  if (length == 0 || index > needle.size() || length > needle.size() - index) return NotFound;
  if (!image.hasBuffer()) return NotFound;
  const std::string_view part(reinterpret_cast<const char*>(needle.data() + index),
                              static_cast<std::size_t>(length));
  return FindRaw(image.bytes().data(), image.usedEnd(), start, part);
}

std::string PackU32(std::uint32_t value, bool bigEndian) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) {
    const int shift = bigEndian ? 8 * (3 - i) : 8 * i;
    out[static_cast<std::size_t>(i)] = static_cast<char>((value >> shift) & 0xFF);
  }
  return out;
}

std::string ReadCString(const FirmwareImage& image, std::uint64_t offset, std::uint64_t maxLength) {
  if (!image.hasBuffer() || offset >= image.usedEnd()) return {};
  const std::uint64_t n = std::min(maxLength, image.usedEnd() - offset);
  const char* p = reinterpret_cast<const char*>(image.bytes().data() + offset);
  const void* zero = std::memchr(p, 0, static_cast<std::size_t>(n));
  const std::size_t len = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - p)
                               : static_cast<std::size_t>(n);
  return std::string(p, len);
}

MultiMatch FindAnyInSpan(std::span<const std::uint8_t> haystack, std::uint64_t start,
                         std::span<const std::string> patterns) {
  PatternSet set(patterns);
  if (set.empty()) return {};
  return set.Scan(haystack.data(), haystack.size(), start, haystack.size());
}

MultiMatch FindAnyBytes(const FirmwareImage& image, std::uint64_t start,
                        std::span<const std::string> patterns, ProgressSink* progress) {
  const std::uint64_t end = image.hasBuffer() ? image.usedEnd() : 0;
  ShowBar(progress, start, end);
  MultiMatch result;
  PatternSet set(patterns);
  if (!set.empty() && start < end) {
    const std::uint8_t* data = image.bytes().data();
    ChunkedWalk(start, end, progress, [&](std::uint64_t pos, std::uint64_t chunkEnd) {
      result = set.Scan(data, end, pos, chunkEnd);
      return result.found();
    });
  }
  if (progress != nullptr) progress->Hide();
  return result;
}

}  // namespace korvan
