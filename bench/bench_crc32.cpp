// CRC-32 throughput: our reflected Crc32Update against zlib's crc32 on the same 64 MiB buffer,
// both in this program, rounds paired: our time over zlib's, goal at most 1.05 (parity). The
// digest is the CRC. Google Benchmark's tables follow for reading.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_process.h"
#include "core/crc32.h"

namespace {

// 64 << 20 is 67,108,864 bytes, which is below zlib's 1 << 30 chunk, so RunZlib makes a single
// call.
constexpr std::size_t kBufferSize = 64u << 20;

const std::vector<std::uint8_t>& Buffer() {
  // The static is built on the first call only; main calls Buffer before any timing, so the fill
  // is never measured.
  static const std::vector<std::uint8_t> buffer = [] {
    std::vector<std::uint8_t> b(kBufferSize);
    std::mt19937_64 rng(12345);
    for (std::size_t i = 0; i < b.size(); i += 8) {
      std::uint64_t v = rng();
      // Each 64-bit draw fills eight bytes, lowest byte first; the i + k bound keeps a size that
      // is not a multiple of 8 inside the buffer.
      for (std::size_t k = 0; k < 8 && i + k < b.size(); ++k) b[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    return b;
  }();
  return buffer;
}

std::uint32_t RunOurs(const std::vector<std::uint8_t>& b) { return korvan::Crc32Of(b.data(), b.size()); }

std::uint32_t RunZlib(const std::vector<std::uint8_t>& b) {
  // Calling zlib with a null buffer gives its starting CRC value.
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

// Both engines share this body through the function pointer, so their tables differ only in the
// call.
template <std::uint32_t (*Run)(const std::vector<std::uint8_t>&)>
void Throughput(benchmark::State& state) {
  const auto& b = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(Run(b));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(b.size()));
}

// The MSB-first variant appears only in the table; it is neither paired nor checked against zlib.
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

BENCHMARK_TEMPLATE(Throughput, RunOurs)->Name("BM_Crc32Ours")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Throughput, RunZlib)->Name("BM_Crc32Zlib")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32MsbFirst)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const auto& b = Buffer();
  std::uint32_t ours = 0, zlib = 0;
  // Each round times one full pass of each side. The results land in ours and zlib, so the last
  // pass's CRCs can be compared below.
  const bench::Paired p = bench::PairedRounds([&] { return bench::Seconds([&] { ours = RunOurs(b); }); },
                                              [&] { return bench::Seconds([&] { zlib = RunZlib(b); }); },
                                              bench::Rounds(21));
  bench::PrintRatio("CRC-32 64 MiB / zlib crc32", p, 1.05);
  bench::PrintDigest("CRC-32 of the buffer", ours);
  // A mismatch is only printed; the program still returns 0.
  if (ours != zlib) std::printf("our CRC %08x differs from zlib's %08x\n", ours, zlib);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
