#include "firmware/byte_search.h"

#include "firmware/simd_filter.h"
#include "firmware/vectorscan_library.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <string.h>  // memmem

namespace korvan {

ScanBar::ScanBar(ProgressSink* progress, std::uint64_t start, std::uint64_t last) : progress_(progress), at_(start) {
  if (progress_ == nullptr) return;
  progress_->Show(static_cast<long long>(start), static_cast<long long>(last));
  stopped_ = progress_->Cancelled();
}

ScanBar::~ScanBar() {
  if (progress_ != nullptr) progress_->Hide();
}

bool ScanBar::Move(std::uint64_t position) {
  at_ = position;
  progress_->Set(static_cast<long long>(position));
  progress_->Pump();
  stopped_ = progress_->Cancelled();
  return !stopped_;
}

LazyTable<VectorscanFunctions>& VectorscanLibrary() {
  static LazyTable<VectorscanFunctions> library(KORVAN_LIBHS_SONAME);
  return library;
}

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

// The patterns' first bytes compiled into one vectorised literal matcher: a single pass whose
// cost hardly grows with the number of patterns. A hit of a prefix is confirmed against the
// whole pattern. Not valid when the library cannot be loaded or refuses the CPU or the patterns;
// the caller then falls back to the pair scan.
class LiteralMatcher {
 public:
  explicit LiteralMatcher(std::span<const std::string> patterns)
      : hs_(VectorscanLibrary().Get()), patterns_(patterns) {
    if (hs_ == nullptr || hs_->hs_valid_platform() != HS_SUCCESS || patterns.size() > UINT_MAX) return;
    // Written as escaped expressions: the literal entry point refuses patterns that start with
    // a zero byte, and those are common (packed pointers).
    std::vector<std::string> expressions;
    std::vector<unsigned> ids;
    prefixLengths_.assign(patterns.size(), 0);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      if (patterns[i].empty()) continue;
      const std::size_t n = std::min<std::size_t>(patterns[i].size(), kPrefix);
      std::string e;
      e.reserve(n * 4);
      for (std::size_t k = 0; k < n; ++k) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(patterns[i][k])));
        e += hex;
      }
      expressions.push_back(std::move(e));
      ids.push_back(static_cast<unsigned>(i));
      prefixLengths_[i] = n;
      maxPrefix_ = std::max<std::uint64_t>(maxPrefix_, n);
    }
    if (expressions.empty()) return;
    std::vector<const char*> pointers;
    for (const std::string& e : expressions) pointers.push_back(e.c_str());
    // No single-match flag: with it, the library drops a one-byte pattern that is the prefix of
    // a longer one.
    const std::vector<unsigned> flags(expressions.size(), 0);
    hs_database_t* db = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_->hs_compile_multi(pointers.data(), flags.data(), ids.data(), static_cast<unsigned>(pointers.size()),
                              HS_MODE_BLOCK, nullptr, &db, &error) != HS_SUCCESS) {
      hs_->hs_free_compile_error(error);
      return;
    }
    database_ = {db, hs_->hs_free_database};
    hs_scratch_t* scratch = nullptr;
    if (hs_->hs_alloc_scratch(db, &scratch) != HS_SUCCESS) {
      database_.reset();
      return;
    }
    scratch_ = {scratch, hs_->hs_free_scratch};
  }

  bool valid() const { return scratch_ != nullptr; }

  // As PatternSet::Scan: starts in [start, posLimit), matches ending inside [0, size).
  MultiMatch Scan(const std::uint8_t* data, std::uint64_t size, std::uint64_t start, std::uint64_t posLimit) const {
    posLimit = std::min(posLimit, size);
    if (start >= posLimit) return {};
    const std::uint64_t regionEnd = std::min(size, posLimit + maxPrefix_ - 1);
    if (regionEnd - start > UINT_MAX) return {};
    Best best{this, data + start, size - start, posLimit - start};
    hs_->hs_scan(database_.get(), reinterpret_cast<const char*>(data + start), static_cast<unsigned>(regionEnd - start),
                 0, scratch_.get(), &Best::OnMatch, &best);
    if (best.start == NotFound) return {};
    return {start + best.start, best.pattern};
  }

 private:
  // Longer prefixes make the library pick slower engines (measured with 64 patterns of 4 to 32
  // bytes); the confirmation is cheap.
  static constexpr std::size_t kPrefix = 8;

  // The earliest confirmed start so far and, at that start, the lowest pattern index. Hits
  // arrive by rising end offset, so once one ends more than the longest prefix past that start
  // no better one can follow.
  struct Best {
    const LiteralMatcher* matcher;
    const std::uint8_t* data;
    std::uint64_t size;
    std::uint64_t starts;  // only starts below this count
    std::uint64_t start = NotFound;
    std::size_t pattern = 0;

    static int OnMatch(unsigned id, unsigned long long, unsigned long long to, unsigned, void* context) {
      Best& b = *static_cast<Best*>(context);
      const std::uint64_t s = to - b.matcher->prefixLengths_[id];
      if (s < b.starts && (s < b.start || (s == b.start && id < b.pattern))) {
        const std::string& p = b.matcher->patterns_[id];
        if (p.size() <= b.size - s && std::memcmp(b.data + s, p.data(), p.size()) == 0) {
          b.start = s;
          b.pattern = id;
        }
      }
      return b.start != NotFound && to > b.start + b.matcher->maxPrefix_ ? 1 : 0;
    }
  };
  const VectorscanFunctions* hs_;
  std::span<const std::string> patterns_;
  std::unique_ptr<hs_database_t, decltype(VectorscanFunctions::hs_free_database)> database_{nullptr, nullptr};
  std::unique_ptr<hs_scratch_t, decltype(VectorscanFunctions::hs_free_scratch)> scratch_{nullptr, nullptr};
  std::vector<std::size_t> prefixLengths_;
  std::uint64_t maxPrefix_ = 0;
};

// Building the literal matcher costs a few milliseconds; the pair scan gets through about a
// megabyte in that time. The SIMD filter is built in microseconds.
constexpr std::uint64_t kMatcherMinBytes = 1ull << 20;
constexpr std::uint64_t kSimdMinBytes = 4096;

}  // namespace

// The patterns (copied) and their engines: the pair scan, the SIMD filter where the processor
// and the pattern lengths allow it (the quickest), else the literal matcher. The long-scan
// engines are built on the first scan that is long enough to repay them.
struct BatchPatterns::Impl {
  Impl(std::span<const std::string> p, BatchEngine e) : patterns(p.begin(), p.end()), pairs(patterns), engine(e) {}

  // The engine `which`, built on first use; null when it is neither forced nor worth building
  // for the scan, or cannot take the patterns.
  template <typename Engine>
  const Engine* Get(BatchEngine which, bool worthIt, std::unique_ptr<Engine>& slot, bool& tried) const {
    if (engine != which && !(engine == BatchEngine::Auto && worthIt)) return nullptr;
    if (!tried) {
      tried = true;
      slot = std::make_unique<Engine>(patterns);
      if (!slot->valid()) slot.reset();
    }
    return slot.get();
  }
  const SimdFilter* SimdFor(std::uint64_t bytes) const {
    return Get(BatchEngine::SimdFilter, bytes >= kSimdMinBytes, simd, simdTried);
  }
  const LiteralMatcher* MatcherFor(std::uint64_t bytes) const {
    return Get(BatchEngine::LiteralMatcher, bytes >= kMatcherMinBytes, matcher, matcherTried);
  }

  std::vector<std::string> patterns;
  PatternSet pairs;  // views `patterns`
  BatchEngine engine;
  mutable std::unique_ptr<SimdFilter> simd;
  mutable bool simdTried = false;
  mutable std::unique_ptr<LiteralMatcher> matcher;
  mutable bool matcherTried = false;
};

BatchPatterns::BatchPatterns(std::span<const std::string> patterns, BatchEngine engine)
    : impl_(std::make_unique<Impl>(patterns, engine)) {}
BatchPatterns::~BatchPatterns() = default;
BatchPatterns::BatchPatterns(BatchPatterns&&) noexcept = default;
BatchPatterns& BatchPatterns::operator=(BatchPatterns&&) noexcept = default;

MultiMatch BatchPatterns::Search(const std::uint8_t* data, std::uint64_t start, std::uint64_t end,
                                 ScanBar& bar) const {
  MultiMatch result;
  if (impl_->pairs.empty() || start >= end) return result;
  const SimdFilter* simd = impl_->SimdFor(end - start);
  const LiteralMatcher* matcher = simd ? nullptr : impl_->MatcherFor(end - start);
  ScanInSteps(bar, start, end, [&](std::uint64_t pos, std::uint64_t chunkEnd) {
    if (simd) {
      std::uint64_t stoppedAt = NotFound;
      result = simd->Scan(data, end, pos, chunkEnd, stoppedAt);
      if (stoppedAt == NotFound) return result.found();
      // A fill that passes the filter: the rest goes to the matcher (or the pair scan).
      simd = nullptr;
      matcher = impl_->MatcherFor(kMatcherMinBytes);
      pos = stoppedAt;
    }
    if (matcher)
      result = matcher->Scan(data, end, pos, chunkEnd);
    else
      result = impl_->pairs.Scan(data, end, pos, chunkEnd);
    return result.found();
  });
  return result;
}

std::uint64_t FindInSpan(std::span<const std::uint8_t> haystack, std::uint64_t start,
                         std::string_view needle) {
  return FindRaw(haystack.data(), haystack.size(), start, needle);
}

namespace {

constexpr std::size_t kPiece = 8;
// A piece standing this often among the table's offsets makes a probe on it cost too many
// comparisons; a table without any piece standing more than kFewRepeats times is taken at once.
constexpr std::size_t kFewRepeats = 4;
constexpr std::size_t kMaxRepeats = 32;
// How far ahead the probes ask for their bytes: they touch one cache line in a stride, too far
// apart for the processor to fetch them ahead by itself.
constexpr std::uint64_t kPrefetchProbes = 16;

std::uint64_t PieceAt(const std::uint8_t* at) {
  std::uint64_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

std::uint64_t PieceHash(std::uint64_t piece) { return piece * 0x9E3779B97F4A7C15ull; }

}  // namespace

std::size_t SparseNeedle::Fill(std::size_t first, std::size_t stride) {
  offsets_.fill(-1);
  filter_.fill(0);
  const auto* nd = reinterpret_cast<const std::uint8_t*>(needle_.data());
  std::size_t most = 0;
  // Highest offsets first, so that a chain meets the offsets of one piece in falling order.
  for (std::size_t j = stride; j-- > 0;) {
    const std::uint64_t piece = PieceAt(nd + first + j);
    const std::uint64_t hash = PieceHash(piece);
    const std::uint64_t bit = (hash >> 20) % kFilterBits;
    filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    std::size_t same = 1;
    std::size_t at = hash >> 55;  // kSlots = 512 slots
    for (; offsets_[at] >= 0; at = (at + 1) % kSlots) same += pieces_[at] == piece;
    pieces_[at] = piece;
    offsets_[at] = static_cast<std::int16_t>(j);
    most = std::max(most, same);
  }
  return most;
}

SparseNeedle::SparseNeedle(std::string_view needle) : needle_(needle) {
  static_assert(kSlots == 512, "the slot of a hash is its top nine bits");
  const std::size_t m = needle.size();
  if (m < kSparseMinLength) return;
  const std::size_t stride = std::min(kMaxStride, (m - kPiece + 1) / 2);
  // The table's offsets at the start, the middle or the end of the needle, whichever repeats its
  // pieces least (pictures often start or end with a run of one colour).
  const std::size_t lastFirst = m - kPiece + 1 - stride;
  std::size_t best = 0, bestRepeats = SIZE_MAX, filled = 0;
  for (const std::size_t first : {std::size_t{0}, lastFirst / 2, lastFirst}) {
    const std::size_t repeats = Fill(first, stride);
    filled = first;
    if (repeats < bestRepeats) {
      best = first;
      bestRepeats = repeats;
    }
    if (repeats <= kFewRepeats) break;
  }
  if (bestRepeats > kMaxRepeats) return;
  if (filled != best) Fill(best, stride);
  first_ = best;
  stride_ = stride;
  // Bytes that are neither 0x00 nor 0xFF (the fill of most firmware) turn away most places in a
  // fill before the whole needle is compared.
  auto plain = [](char c) { return c != '\0' && c != '\xFF'; };
  const auto a = std::find_if(needle.begin(), needle.end(), plain);
  checkA_ = a == needle.end() ? 0 : static_cast<std::size_t>(a - needle.begin());
  const auto b = std::find_if(needle.rbegin(), needle.rend(), plain);
  checkB_ = b == needle.rend() ? m - 1 : m - 1 - static_cast<std::size_t>(b - needle.rbegin());
}

std::uint64_t SparseNeedle::Find(std::span<const std::uint8_t> haystack, std::uint64_t start) const {
  std::uint64_t resume = start;
  if (const std::optional<std::uint64_t> found = Probe(haystack, start, resume)) return *found;
  return FindRaw(haystack.data(), haystack.size(), resume, needle_);
}

std::optional<std::uint64_t> SparseNeedle::Probe(std::span<const std::uint8_t> haystack, std::uint64_t start,
                                                 std::uint64_t& resume) const {
  const std::uint64_t m = needle_.size();
  const std::uint64_t size = haystack.size();
  if (m > size || start > size - m) return NotFound;
  const std::uint64_t last = size - m;  // the last offset where the needle fits
  const std::uint8_t* hay = haystack.data();
  const auto* nd = reinterpret_cast<const std::uint8_t*>(needle_.data());
  // The probe for p reads the piece at p + first_ and covers the starts (p - stride, p]: each
  // start is covered once. It stays inside, as first_ + stride + kPiece - 1 <= m.
  std::uint64_t probes = 0, compared = 0;
  std::array<std::uint64_t, kMaxRepeats> found;
  for (std::uint64_t p = start;; p += stride_) {
    const std::uint64_t low = p < stride_ ? 0 : p - stride_ + 1;
    if (low > last) return NotFound;
    // Probes that keep matching where the needle is not: the rest is searched plainly.
    if (compared > 64 + 2 * probes) {
      resume = std::max(start, low);
      return std::nullopt;
    }
    ++probes;
    __builtin_prefetch(hay + std::min(p + first_ + kPrefetchProbes * stride_, size - 1));
    const std::uint64_t piece = PieceAt(hay + p + first_);
    const std::uint64_t hash = PieceHash(piece);
    const std::uint64_t bit = (hash >> 20) % kFilterBits;
    if (((filter_[bit / 64] >> (bit % 64)) & 1) == 0) continue;
    std::size_t n = 0;
    for (std::size_t at = hash >> 55; offsets_[at] >= 0; at = (at + 1) % kSlots) {
      if (pieces_[at] != piece) continue;
      const auto j = static_cast<std::uint64_t>(offsets_[at]);
      if (p < j) continue;
      const std::uint64_t candidate = p - j;
      if (candidate >= start && candidate <= last) found[n++] = candidate;
    }
    // A chain meets one piece's offsets in falling order: the starts rise.
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t c = found[i];
      ++compared;
      if (hay[c + checkA_] == nd[checkA_] && hay[c + checkB_] == nd[checkB_] && std::memcmp(hay + c, nd, m) == 0)
        return c;
    }
  }
}

std::uint64_t FindBytes(const FirmwareImage& image, std::uint64_t start, std::string_view pattern,
                        ProgressSink* progress) {
  const std::uint64_t end = image.hasBuffer() ? image.usedEnd() : 0;
  ScanBar bar(progress, start, end == 0 ? 0 : end - 1);
  std::uint64_t result = NotFound;
  if (!pattern.empty() && start < end && pattern.size() <= end - start) {
    const std::uint8_t* data = image.bytes().data();
    const std::uint64_t tail = pattern.size() - 1;
    ScanInSteps(bar, start, end, [&](std::uint64_t pos, std::uint64_t chunkEnd) {
      // Matches that start in this chunk may run into the next one.
      const std::uint64_t regionEnd = std::min(end, chunkEnd + tail);
      const std::uint64_t hit = FindRaw(data, regionEnd, pos, pattern);
      if (hit == NotFound) return false;
      result = hit;
      return true;
    });
  }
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

MultiMatch FindAnyInSpan(std::span<const std::uint8_t> haystack, std::uint64_t start, const BatchPatterns& patterns) {
  ScanBar none(nullptr, 0, 0);
  return patterns.Search(haystack.data(), start, haystack.size(), none);
}

MultiMatch FindAnyInSpan(std::span<const std::uint8_t> haystack, std::uint64_t start,
                         std::span<const std::string> patterns, BatchEngine engine) {
  return FindAnyInSpan(haystack, start, BatchPatterns(patterns, engine));
}

MultiMatch FindAnyBytes(const FirmwareImage& image, std::uint64_t start, const BatchPatterns& patterns,
                        ProgressSink* progress) {
  const std::uint64_t end = image.hasBuffer() ? image.usedEnd() : 0;
  ScanBar bar(progress, start, end == 0 ? 0 : end - 1);
  return end == 0 ? MultiMatch{} : patterns.Search(image.bytes().data(), start, end, bar);
}

MultiMatch FindAnyBytes(const FirmwareImage& image, std::uint64_t start,
                        std::span<const std::string> patterns, ProgressSink* progress) {
  return FindAnyBytes(image, start, BatchPatterns(patterns), progress);
}

}  // namespace korvan
