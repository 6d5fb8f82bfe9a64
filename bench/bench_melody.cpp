// Interface-sound latency: the time from PlayMelodyBuffer to the first audio block the sound
// library renders, through the built library as the program loads it. Goal: under 30 ms, so a
// message box's sound starts with the box. No other program plays through this library, so the
// reference is that fixed 30 ms: the RATIO line gives the median latency over it (goal at most 1).
// Rendering a melody against `fluidsynth -F` is bench_melody_render.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "core/smaf_tones.h"
#include "editors/melody_player.h"
#include "platform/dispatcher.h"
#include "platform/dynamic_library.h"

namespace {

const std::string kLibrary = std::string(KORVAN_BINARY_DIR) + "/src/app/korvan/ma3smwemu_gsm.so";
constexpr double kGoalSeconds = 0.030;

void BM_PlayToFirstBlock(benchmark::State& state) {
  korvan::QueueDispatcher dispatcher;
  korvan::LibraryMelodyPlayer player(dispatcher);
  if (!player.SelectPlayerLibrary(kLibrary)) {
    state.SkipWithError("sound library not built or not loadable");
    return;
  }
  korvan::DynamicLibrary probe;
  probe.Open(kLibrary);
  auto framesPlayed = probe.Function<std::uint64_t (*)()>("KorvanSound_FramesPlayed");
  if (framesPlayed == nullptr) {
    state.SkipWithError("library lacks KorvanSound_FramesPlayed");
    return;
  }
  const std::vector<std::uint8_t> sound = korvan::BuiltInUiSound("MsgInfo");
  double total = 0;
  std::vector<double> latencies;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!player.PlayMelodyBuffer(sound, ".mmf")) {
      state.SkipWithError("the library refused the sound (no sound font?)");
      return;
    }
    const auto limit = start + std::chrono::seconds(1);
    while (framesPlayed() == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    latencies.push_back(seconds);
    player.StopMelody();
    dispatcher.Drain();
  }
  state.counters["goal_ratio"] = total / static_cast<double>(state.iterations()) / kGoalSeconds;
  bench::Paired p;
  p.oursMs = bench::Median(latencies) * 1e3;
  p.peerMs = kGoalSeconds * 1e3;
  p.ratio = p.oursMs / p.peerMs;
  p.rounds = static_cast<int>(latencies.size());
  bench::PrintRatio("first sound block / 30 ms", p, 1.0);
}
BENCHMARK(BM_PlayToFirstBlock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
