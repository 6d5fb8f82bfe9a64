// FindBytes over a 128 MiB image against glibc memmem on the same buffer and pattern, for a rare
// pattern and for one that starts with 00 (zero bytes are common in firmware). A plain byte loop
// is timed too, to show what the search is ahead of. The batch search (FindAnyBytes) runs with
// 1 to 64 patterns of 4 to 32 bytes, and with 64 packed pointers, against one memmem pass for
// the rare pattern, against memmem once per pattern and against the byte-pair scan it replaces;
// the vectorised literal matcher (the engine on processors without AVX-512 VBMI) is timed on its
// own too. Everything is timed in this process. The ratios come first, each the median of paired
// rounds against one memmem pass over the same buffer: FindBytes at most 1.05 of memmem for the
// same pattern, the batch search at most 1.5 of one pass; then Google Benchmark's table of every
// engine for reading. The digest covers the offsets found.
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

#include "bench_process.h"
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const auto& image = Image();  // built before any timing
  const int rounds = bench::Rounds(21);
  korvan::NullProgress progress;
  // FindBytes against memmem on the same buffer and pattern, in this process, rounds paired.
  const char* names[] = {"FindBytes rare / memmem", "FindBytes 00-led / memmem"};
  std::uint64_t digest = bench::Digest("find");
  for (int i = 0; i < 2; ++i) {
    const std::string& p = Pattern(i);
    std::uint64_t found = 0;
    const void* peerFound = nullptr;
    const bench::Paired r = bench::PairedRounds(
        [&] { return bench::Seconds([&] { found = korvan::FindBytes(image, 0, p, &progress); }); },
        [&] { return bench::Seconds([&] { peerFound = memmem(image.bytes().data(), kSize, p.data(), p.size()); }); },
        rounds);
    bench::PrintRatio(names[i], r, 1.05);
    const std::uint64_t peerAt = static_cast<const std::uint8_t*>(peerFound) - image.bytes().data();
    if (peerFound == nullptr || found != peerAt) std::printf("FindBytes found %llu, memmem %llu\n",
                                                     static_cast<unsigned long long>(found),
                                                     static_cast<unsigned long long>(peerAt));
    digest = bench::Digest(&found, sizeof found, digest);
  }
  // The batch search against one memmem pass for the rare pattern over the same buffer.
  const char* setNames[] = {"random", "pointers"};
  for (int set = 0; set < 2; ++set)
    for (int n : {1, 4, 16, 64}) {
      if (set == kPointerSet && n < 4) continue;
      const auto& all = Set(set);
      const std::vector<std::string> patterns(all.end() - n, all.end());
      const korvan::BatchPatterns once(patterns);
      korvan::MultiMatch m;
      const auto onePass = [&] {
        return bench::Seconds([&] { benchmark::DoNotOptimize(memmem(image.bytes().data(), kSize, kRare.data(), kRare.size())); });
      };
      const bench::Paired built = bench::PairedRounds(
          [&] { return bench::Seconds([&] { m = korvan::FindAnyBytes(image, 0, patterns, &progress); }); }, onePass,
          rounds);
      const std::string name = "FindAnyBytes " + std::to_string(n) + " " + setNames[set] + " / memmem";
      bench::PrintRatio(name.c_str(), built, 1.5);
      const bench::Paired prepared = bench::PairedRounds(
          [&] { return bench::Seconds([&] { m = korvan::FindAnyBytes(image, 0, once, &progress); }); }, onePass,
          rounds);
      bench::PrintRatio((name + " (prepared)").c_str(), prepared, 1.5);
      if (m.pattern != patterns.size() - 1) std::printf("%s: wrong match\n", name.c_str());
      digest = bench::Digest(&m.offset, sizeof m.offset, bench::Digest(&m.pattern, sizeof m.pattern, digest));
    }
  bench::PrintDigest("offsets found", digest);
  // The engines and the loops the search replaced, for reading (no goal).
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
