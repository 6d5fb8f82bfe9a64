// FindBytes over a 128 MiB image against glibc memmem on the same buffer and pattern, for a rare
// pattern and for one that starts with 00 (zero bytes are common in firmware). A plain byte loop
// is timed too, to show what the search is ahead of. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include <string.h>  // memmem

#include "firmware/byte_search.h"
#include "firmware/firmware_image.h"

namespace {

constexpr std::uint64_t kSize = 128ull << 20;
const std::string kRare = "\xA7\x5C\x13\xE9KRVN-rare";
const std::string kZero = std::string("\x00\x00\x01\xB2\x7F\x00\x3C", 7);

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
    for (const std::string* p : {&kRare, &kZero}) {
      // Remove accidental earlier matches so every search runs over the whole buffer.
      for (std::uint64_t at; (at = korvan::FindInSpan(im.usedBytes(), 0, *p)) != korvan::NotFound;) bytes[at] ^= 0x55;
    }
    im.ImageWriteBytes(kSize - 64, kRare);
    im.ImageWriteBytes(kSize - 32, kZero);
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

BENCHMARK(BM_FindBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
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
  benchmark::Shutdown();
  return 0;
}
