// The byte searches against std::search: FindInSpan, SparseNeedle (Find, and Probe's give-up
// point) and FindBytes over an image, from a chosen start. Input: +0 flags (bit 0 lead the
// haystack with filler so that it starts `back` bytes before a progress step's end, bit 1 show
// a progress bar, bit 2 a bar that is stopped at its first move), +1 u16 needle length, +3 s16
// start relative to the haystack's first byte, +5 u16 back, +7 the filler byte, then the needle
// and the haystack. The image's bytes past its used end repeat the needle, so a search that
// reads past the used end finds what is not there.
#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "firmware/byte_search.h"
#include "firmware/firmware_image.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

// Above this the reference skips ahead as Boyer and Moore do: the naive one costs the needle's
// length at every filler byte that starts like it.
constexpr std::size_t kNaiveReferenceMax = 0x10000;

std::uint64_t Reference(std::span<const std::uint8_t> hay, std::uint64_t start, std::span<const std::uint8_t> needle) {
  if (needle.empty() || start >= hay.size()) return NotFound;
  const auto from = hay.begin() + static_cast<std::ptrdiff_t>(start);
  const auto hit = hay.size() <= kNaiveReferenceMax
                       ? std::search(from, hay.end(), needle.begin(), needle.end())
                       : std::search(from, hay.end(), std::boyer_moore_searcher(needle.begin(), needle.end()));
  return hit == hay.end() ? NotFound : static_cast<std::uint64_t>(hit - hay.begin());
}

// A bar that never stops, or one that the user stops at its first move.
class Bar final : public ProgressSink {
 public:
  explicit Bar(bool stopAtFirstMove) : stopAtFirstMove_(stopAtFirstMove) {}
  void Show(long long, long long) override { ++shown_; }
  void Set(long long) override {}
  void Hide() override { --shown_; }
  void Pump() override { stopped_ = stopAtFirstMove_; }
  bool Cancelled() const override { return stopped_; }
  int shown() const { return shown_; }

 private:
  bool stopAtFirstMove_;
  bool stopped_ = false;
  int shown_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t flags = in.U8();
  const std::size_t needleLength = in.U16();
  const auto relStart = static_cast<std::int16_t>(in.U16());
  const std::uint64_t back = in.U16() % kSearchProgressStep;
  const std::uint8_t filler = in.U8();
  const std::vector<std::uint8_t> needle = Copy(in.Take(needleLength));
  const std::span<const std::uint8_t> given = in.Rest();

  const std::uint64_t lead = (flags & 1) ? kSearchProgressStep - back : 0;
  std::vector<std::uint8_t> hay(lead, filler);
  hay.insert(hay.end(), given.begin(), given.end());
  const std::uint64_t start = relStart < 0 && static_cast<std::uint64_t>(-relStart) > lead
                                  ? 0
                                  : static_cast<std::uint64_t>(static_cast<std::int64_t>(lead) + relStart);
  const std::string_view pattern = AsText(needle);
  const std::uint64_t expected = Reference(hay, start, needle);

  FUZZ_CHECK(FindInSpan(hay, start, pattern) == expected);

  const SparseNeedle sparse(pattern);
  if (needle.size() < kSparseMinLength) FUZZ_CHECK(!sparse.usable());
  if (sparse.usable()) {
    FUZZ_CHECK(sparse.Find(hay, start) == expected);
    std::uint64_t resume = start;
    const std::optional<std::uint64_t> probed = sparse.Probe(hay, start, resume);
    if (probed) {
      FUZZ_CHECK(*probed == expected);
    } else {
      // Given up: nothing before `resume`, which the plain search takes from there.
      FUZZ_CHECK(resume >= start && (expected == NotFound || expected >= resume));
      FUZZ_CHECK(FindInSpan(hay, resume, pattern) == expected);
    }
  }

  FirmwareImage image;
  FUZZ_CHECK(image.Allocate(hay.size() + needle.size() + 16).ok);
  auto bytes = image.bytes();
  std::copy(hay.begin(), hay.end(), bytes.begin());
  for (std::size_t i = hay.size(), k = 0; i < bytes.size(); ++i, ++k)
    bytes[i] = needle.empty() ? filler : needle[k % needle.size()];
  FUZZ_CHECK(image.SetUsedEnd(hay.size()));
  if ((flags & 6) == 0) {
    FUZZ_CHECK(FindBytes(image, start, pattern) == expected);
  } else {
    Bar bar((flags & 4) != 0);
    const std::uint64_t found = FindBytes(image, start, pattern, &bar);
    FUZZ_CHECK(bar.shown() == 0);
    if ((flags & 4) == 0) {
      FUZZ_CHECK(found == expected);
    } else {
      // Stopped once the first step's end is reached: what starts before it is still found.
      FUZZ_CHECK(found == expected || found == NotFound);
      if (found == NotFound && expected != NotFound)
        FUZZ_CHECK(expected >= (start / kSearchProgressStep + 1) * kSearchProgressStep);
    }
  }
  return 0;
}
