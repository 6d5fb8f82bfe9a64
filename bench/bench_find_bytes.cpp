// FindBytes over a 128 MiB image against glibc memmem on the same buffer and pattern, for a rare
// pattern and for one that starts with 00 (zero bytes are common in firmware). A plain byte loop
// is timed too, to show what the search is ahead of. The batch search (FindAnyBytes) runs with
// 1 to 64 patterns of 4 to 32 bytes, and with 64 packed pointers, against one memmem pass for
// the rare pattern, against memmem once per pattern and against the byte-pair scan it replaces;
// the vectorised literal matcher (the engine on processors without AVX-512 VBMI) is timed on its
// own too. Everything is timed in this process. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <string.h>  // memmem

#include "firmware/byte_search.h"
#include "firmware/firmware_image.h"

namespace {

constexpr std::uint64_t kSize = 128ull << 20;
const std::string kRare = "\xA7\x5C\x13\xE9KRVN-rare";
const std::string kZero = std::string("\x00\x00\x01\xB2\x7F\x00\x3C", 7);

// Batch sets: 0 = 64 random patterns of 4 to 32 bytes (the first n are used), 1 = 64 packed
// big-endian pointers into a 16 MiB image at 0x10000000. Only the last one occurs, near the end.
constexpr int kRandomSet = 0, kPointerSet = 1;
std::vector<std::string> MakeSet(int which) {
  std::mt19937_64 rng(which == kRandomSet ? 5 : 6);
  std::vector<std::string> set;
  for (int i = 0; i < 64; ++i) {
    if (which == kPointerSet) {
      set.push_back(korvan::PackU32(0x10000000u + static_cast<std::uint32_t>(rng() % 0x1000000 & ~3ull), true));
    } else {
      std::string p(4 + rng() % 29, '\0');
      for (char& c : p) c = static_cast<char>(rng());
      set.push_back(p);
    }
  }
  return set;
}
const std::vector<std::string>& Set(int which) {
  static const std::vector<std::string> sets[2] = {MakeSet(kRandomSet), MakeSet(kPointerSet)};
  return sets[which];
}

// Made-up firmware-like bytes: a third zeros, the rest random; both patterns only at the end.
korvan::FirmwareImage& Image() {
  static korvan::FirmwareImage image = [] {
    korvan::FirmwareImage im;
    if (!im.Allocate(kSize).ok) std::abort();
    std::mt19937_64 rng(99);
    auto bytes = im.bytes();
    for (std::uint64_t i = 0; i < kSize; i += 8) {
      std::uint64_t v = rng();
      for (int k = 0; k < 8; ++k, v >>= 8) bytes[i + k] = (v & 0xFF) % 3 == 0 ? 0 : static_cast<std::uint8_t>(v >> 8);
    }
    im.SetUsedEnd(kSize);
    std::vector<const std::string*> all = {&kRare, &kZero};
    for (int set = 0; set < 2; ++set)
      for (const std::string& p : Set(set)) all.push_back(&p);
    // Remove accidental earlier matches so every search runs over the whole buffer.
    for (bool clean = false; !clean;) {
      clean = true;
      for (const std::string* p : all)
        for (std::uint64_t at; (at = korvan::FindInSpan(im.usedBytes(), 0, *p)) != korvan::NotFound; clean = false)
          bytes[at] ^= 0x55;
    }
    im.ImageWriteBytes(kSize - 64, kRare);
    im.ImageWriteBytes(kSize - 32, kZero);
    im.ImageWriteBytes(kSize - 1024, Set(kRandomSet).back());
    im.ImageWriteBytes(kSize - 512, Set(kPointerSet).back());
    return im;
  }();
  return image;
}

const std::string& Pattern(int which) { return which == 0 ? kRare : kZero; }

void BM_FindBytes(benchmark::State& state) {
  const auto& image = Image();
  const std::string& p = Pattern(static_cast<int>(state.range(0)));
  korvan::NullProgress progress;
  for (auto _ : state) benchmark::DoNotOptimize(korvan::FindBytes(image, 0, p, &progress));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_Memmem(benchmark::State& state) {
  const auto& image = Image();
  const std::string& p = Pattern(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(memmem(image.bytes().data(), kSize, p.data(), p.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// The byte-by-byte comparison loop the search replaces.
void BM_ByteLoop(benchmark::State& state) {
  const auto& image = Image();
  const std::string& p = Pattern(static_cast<int>(state.range(0)));
  const std::uint8_t* data = image.bytes().data();
  for (auto _ : state) {
    std::uint64_t found = korvan::NotFound;
    for (std::uint64_t i = 0; i + p.size() <= kSize && found == korvan::NotFound; ++i) {
      std::size_t k = 0;
      while (k < p.size() && data[i + k] == static_cast<std::uint8_t>(p[k])) ++k;
      if (k == p.size()) found = i;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// Arguments: the set and how many of its patterns (counted from its end, so the planted one is
// always among them).
std::vector<std::string> Patterns(const benchmark::State& state) {
  const auto& set = Set(static_cast<int>(state.range(0)));
  return {set.end() - state.range(1), set.end()};
}

void BM_FindAnyBytes(benchmark::State& state) {
  const auto& image = Image();
  const std::vector<std::string> patterns = Patterns(state);
  korvan::NullProgress progress;
  for (auto _ : state) {
    const korvan::MultiMatch m = korvan::FindAnyBytes(image, 0, patterns, &progress);
    if (m.pattern != patterns.size() - 1) state.SkipWithError("wrong match");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// The byte-pair scan the matcher replaced.
void BM_PairScan(benchmark::State& state) {
  const auto& image = Image();
  const std::vector<std::string> patterns = Patterns(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(korvan::FindAnyInSpan(image.usedBytes(), 0, patterns, korvan::BatchEngine::PairScan));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// The literal matcher forced, as processors without the SIMD filter's instructions run it.
void BM_LiteralMatcher(benchmark::State& state) {
  const auto& image = Image();
  const std::vector<std::string> patterns = Patterns(state);
  const korvan::BatchPatterns prepared(patterns, korvan::BatchEngine::LiteralMatcher);
  for (auto _ : state) benchmark::DoNotOptimize(korvan::FindAnyInSpan(image.usedBytes(), 0, prepared));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_MemmemEach(benchmark::State& state) {
  const auto& image = Image();
  const std::vector<std::string> patterns = Patterns(state);
  for (auto _ : state)
    for (const std::string& p : patterns) benchmark::DoNotOptimize(memmem(image.bytes().data(), kSize, p.data(), p.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// The patterns prepared once, as a caller searching several times with one set does.
void BM_FindAnyBytesPrepared(benchmark::State& state) {
  const auto& image = Image();
  const std::vector<std::string> patterns = Patterns(state);
  const korvan::BatchPatterns prepared(patterns);
  korvan::NullProgress progress;
  for (auto _ : state) benchmark::DoNotOptimize(korvan::FindAnyBytes(image, 0, prepared, &progress));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_FindBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAnyBytesPrepared)->Args({kRandomSet, 64})->Args({kPointerSet, 64})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAnyBytes)
    ->Args({kRandomSet, 1})->Args({kRandomSet, 4})->Args({kRandomSet, 16})->Args({kRandomSet, 64})
    ->Args({kPointerSet, 4})->Args({kPointerSet, 64})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralMatcher)->Args({kRandomSet, 64})->Args({kPointerSet, 64})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairScan)->Args({kRandomSet, 4})->Args({kRandomSet, 64})->Args({kPointerSet, 64})
    ->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MemmemEach)->Args({kRandomSet, 4})->Args({kRandomSet, 64})->Args({kPointerSet, 64})
    ->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Memmem)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// Keeps the time per iteration of every run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  // "BM_X/0" also finds "BM_X/0/iterations:2".
  double Find(const std::string& name) const {
    for (const auto& [key, value] : seconds) {
      if (key == name || key.rfind(name + "/", 0) == 0) return value;
    }
    return 0;
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.iterations > 0) seconds[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Image();  // built before any timing
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* names[] = {"rare pattern", "pattern starting with 00"};
  for (int i = 0; i < 2; ++i) {
    const std::string arg = "/" + std::to_string(i);
    const double ours = reporter.Find("BM_FindBytes" + arg);
    const double ref = reporter.Find("BM_Memmem" + arg);
    const double loop = reporter.Find("BM_ByteLoop" + arg);
    if (ours > 0 && ref > 0) std::printf("FindBytes / memmem, %s: %.2f (goal: at most 1.5)\n", names[i], ours / ref);
    if (ours > 0 && loop > 0) std::printf("byte loop / FindBytes, %s: %.1f\n", names[i], loop / ours);
  }
  // The goal's ratio: each batch search against one memmem pass for the rare pattern, timed in
  // turns and the best of each kept, so that load from other programs on the machine counts
  // against neither side.
  const auto& image = Image();
  const auto seconds = [](auto&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  const char* setNames[] = {"random patterns of 4-32 bytes", "packed pointers"};
  for (int set = 0; set < 2; ++set)
    for (int n : {1, 4, 16, 64}) {
      const std::string arg = "/" + std::to_string(set) + "/" + std::to_string(n);
      if (reporter.Find("BM_FindAnyBytes" + arg) <= 0) continue;
      const auto& all = Set(set);
      const std::vector<std::string> patterns(all.end() - n, all.end());
      double ours = 1e9, prepared = 1e9, onePass = 1e9;
      korvan::NullProgress progress;
      const korvan::BatchPatterns once(patterns);
      for (int round = 0; round < 15; ++round) {
        onePass = std::min(onePass, seconds([&] {
          benchmark::DoNotOptimize(memmem(image.bytes().data(), kSize, kRare.data(), kRare.size()));
        }));
        ours = std::min(ours, seconds([&] { benchmark::DoNotOptimize(korvan::FindAnyBytes(image, 0, patterns, &progress)); }));
        prepared = std::min(prepared, seconds([&] { benchmark::DoNotOptimize(korvan::FindAnyBytes(image, 0, once, &progress)); }));
      }
      std::printf("FindAnyBytes, %d %s (best of 15 in turns): one memmem pass (rare pattern) %.1f ms; "
                  "ours %.1f ms, ratio %.2f with the engine built in the call, %.1f ms, ratio %.2f "
                  "with the patterns prepared once (goal: at most 1.5)\n",
                  n, setNames[set], onePass * 1e3, ours * 1e3, ours / onePass, prepared * 1e3, prepared / onePass);
      const double mean = reporter.Find("BM_FindAnyBytes" + arg);
      const double each = reporter.Find("BM_MemmemEach" + arg);
      const double pairs = reporter.Find("BM_PairScan" + arg);
      if (each > 0) std::printf("  memmem once per pattern / FindAnyBytes: %.1f\n", each / mean);
      if (pairs > 0) std::printf("  byte-pair scan / FindAnyBytes: %.1f\n", pairs / mean);
      const double literal = reporter.Find("BM_LiteralMatcher" + arg);
      const double memmemMean = reporter.Find("BM_Memmem/0");
      if (literal > 0 && memmemMean > 0)
        std::printf("  literal matcher alone (patterns prepared): %.1f ms, %.2f x one memmem pass (means)\n",
                    literal * 1e3, literal / memmemMean);
    }
  benchmark::Shutdown();
  return 0;
}
