// CRC-32 throughput: our reflected Crc32Update against zlib's crc32 on the same 64 MiB buffer.
// Both run in this one program; BM_Crc32RatioToZlib reports ours/zlib throughput as "ratio".
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "core/crc32.h"

namespace {

constexpr std::size_t kBufferSize = 64u << 20;

const std::vector<std::uint8_t>& Buffer() {
  static const std::vector<std::uint8_t> buffer = [] {
    std::vector<std::uint8_t> b(kBufferSize);
    std::mt19937_64 rng(12345);
    for (std::size_t i = 0; i < b.size(); i += 8) {
      std::uint64_t v = rng();
      for (std::size_t k = 0; k < 8 && i + k < b.size(); ++k) b[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    return b;
  }();
  return buffer;
}

std::uint32_t RunOurs(const std::vector<std::uint8_t>& b) { return korvan::Crc32Of(b.data(), b.size()); }

std::uint32_t RunZlib(const std::vector<std::uint8_t>& b) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const std::uint8_t* p = b.data();
  std::size_t left = b.size();
  while (left > 0) {  // zlib takes 32-bit lengths
    uInt n = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
    crc = crc32(crc, p, n);
    p += n;
    left -= n;
  }
  return static_cast<std::uint32_t>(crc);
}

template <std::uint32_t (*Run)(const std::vector<std::uint8_t>&)>
void Throughput(benchmark::State& state) {
  const auto& b = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(Run(b));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(b.size()));
}

// Each iteration runs both on the buffer, alternating which goes first, so load from other
// processes falls on both alike. "ratio" is our throughput over zlib's (>= 1: at least as fast).
void BM_Crc32RatioToZlib(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto& b = Buffer();
  const std::uint32_t expected = RunZlib(b);
  double ours = 0, zlib = 0;
  bool oursFirst = false;
  for (auto _ : state) {
    oursFirst = !oursFirst;
    for (int k = 0; k < 2; ++k) {
      const bool runOurs = (k == 0) == oursFirst;
      const auto start = Clock::now();
      const std::uint32_t crc = runOurs ? RunOurs(b) : RunZlib(b);
      const double s = std::chrono::duration<double>(Clock::now() - start).count();
      benchmark::DoNotOptimize(crc);
      (runOurs ? ours : zlib) += s;
      if (runOurs && crc != expected) state.SkipWithError("CRC differs from zlib's");
    }
  }
  if (ours > 0) state.counters["ratio"] = zlib / ours;
  state.counters["ours_GBps"] = benchmark::Counter(ours > 0 ? state.iterations() * double(b.size()) / ours / 1e9 : 0);
  state.counters["zlib_GBps"] = benchmark::Counter(zlib > 0 ? state.iterations() * double(b.size()) / zlib / 1e9 : 0);
}

void BM_Crc32MsbFirst(benchmark::State& state) {
  const auto& b = Buffer();
  for (auto _ : state) {
    std::uint32_t s;
    korvan::Crc32Init(s);
    korvan::Crc32UpdateMsbFirst(s, b.data(), b.size());
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(b.size()));
}

}  // namespace

BENCHMARK(BM_Crc32RatioToZlib)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_TEMPLATE(Throughput, RunOurs)->Name("BM_Crc32Ours")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Throughput, RunZlib)->Name("BM_Crc32Zlib")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32MsbFirst)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
