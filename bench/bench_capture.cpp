// A 176 x 220 x 18-bit capture from the simulated phone on a pseudo-terminal, the phone's output
// paced at the line rate (8N1: 10 bits a byte) and answering each request at once. Reports the
// payload rate of the file transfer against the line's byte rate, the framing's own limit (the
// share of the line left for data when every block's header, CRC, trailer and the "##>" that
// asks for it cross one after the other with no time between them), and the payload rate
// against that limit; the goal is at least 0.90 of it at both speeds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string_view>

#include "capture/byte_channel.h"
#include "capture/capture_session.h"
#include "platform/atomic_file.h"
#include "platform/program_folder.h"
#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"
#include "simphone/test_frame.h"

namespace {

namespace sim = korvan::sim;
using Clock = std::chrono::steady_clock;

// Notes when the transfer starts (header taken) and ends (final "OK" taken).
class TimingUi final : public snapvale::CaptureUi {
 public:
  Clock::time_point start, end;
  bool drawn = false;
  std::string lastStatus, lastBox;
  void SetStatus(std::string_view t) override { lastStatus = t; }
  void SetModel(std::string_view) override {}
  void ShowMessage(std::string_view t, unsigned) override { lastBox = t; }
  void ShowProgress(long long) override { start = Clock::now(); }
  void StepProgress(long long) override {}
  void ResetProgress() override { end = Clock::now(); }
  void HideProgress() override {}
  void Pump() override {}
  void SetBusy(bool) override {}
  void ShowFrame(std::span<const std::uint8_t>, int, int, int) override { drawn = true; }
};

// Bytes that cross the line, in turn, between the header and the final "OK": the first "##>",
// then per block its 19-character header, the D500 CRC and comma, the data, "#OK#" CR LF and the
// "##>" CR LF that asks for the next, then "OK" CR LF.
double FramingLimit(const std::string& frame, std::size_t blockSize, bool d500) {
  constexpr std::size_t kAsk = 5, kHeader = 19, kTrailer = 6, kOk = 4;
  std::size_t line = kAsk + kOk;
  for (std::size_t at = 0; at < frame.size(); at += blockSize) {
    const std::size_t length = std::min(blockSize, frame.size() - at);
    line += kHeader + length + kTrailer + kAsk;
    if (d500) line += std::to_string(sim::Crc32(std::string_view(frame).substr(at, length))).size() + 1;
  }
  return static_cast<double>(frame.size()) / static_cast<double>(line);
}

void BM_Capture176x220x18(benchmark::State& state) {
  const int baud = static_cast<int>(state.range(0));
  const bool d500 = state.range(1) != 0;
  const std::size_t blockSize = d500 ? 500 : 512;
  const std::filesystem::path folder = korvan::ProcessTempFolder();
  (void)korvan::WriteFileAtomic(folder / "screenshot.rxt",
                                std::string("<screenshot>\n<phone model=\"SGH-D500\" path=\"/\" width=\"176\" "
                                            "height=\"220\" bpp=\"18\"") +
                                    (d500 ? " gen=\"D500\"" : "") + ">\n</screenshot>\n");
  const std::string frame = sim::MakeTestFrame(176, 220, 18);
  const double limit = FramingLimit(frame, blockSize, d500);
  double ratioSum = 0, wholeSum = 0;
  int runs = 0;
  for (auto _ : state) {
    sim::SimPhone phone;
    phone.Configure([&](sim::PhoneConfig& c) {
      c.model = "SGH-D500";
      c.screenFrame = frame;
      c.framing = d500 ? sim::Framing::D500 : sim::Framing::Plain;
      c.blockSize = blockSize;
    });
    sim::PtyPhone pty(phone, baud);
    if (!pty.Start()) {
      state.SkipWithError("no pseudo-terminal");
      return;
    }
    TimingUi ui;
    snapvale::SteadyClock clock;
    snapvale::ScreenCapture capture(ui, clock, snapvale::OpenSerialChannel, folder / "screenshot.rxt");
    const auto t0 = Clock::now();
    snapvale::CaptureOutcome out = capture.Run(pty.slavePath(), std::to_string(baud));
    const auto t1 = Clock::now();
    if (!out.drawn || !ui.drawn) {
      state.SkipWithError(("capture failed: " + ui.lastStatus + " " + ui.lastBox).c_str());
      return;
    }
    const double lineBytesPerSecond = baud / 10.0;
    const double transfer = std::chrono::duration<double>(ui.end - ui.start).count();
    const double whole = std::chrono::duration<double>(t1 - t0).count();
    ratioSum += frame.size() / transfer / lineBytesPerSecond;
    wholeSum += frame.size() / whole / lineBytesPerSecond;
    ++runs;
    state.SetIterationTime(whole);
  }
  const double ratio = runs > 0 ? ratioSum / runs : 0;
  state.counters["payload_over_line_rate"] = ratio;
  state.counters["framing_limit_over_line_rate"] = limit;
  state.counters["payload_over_framing_limit"] = ratio / limit;
  state.counters["whole_capture_over_line_rate"] = runs > 0 ? wholeSum / runs : 0;
  state.counters["bytes"] = static_cast<double>(frame.size());
}

benchmark::internal::Benchmark* AtSpeed(int baud, int iterations) {
  return benchmark::RegisterBenchmark("BM_Capture176x220x18", BM_Capture176x220x18)
      ->ArgNames({"baud", "d500"})
      ->Args({baud, 0})
      ->Args({baud, 1})
      ->Iterations(iterations)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
}

// The fast line: each block's turnaround weighs eight times more, so take the mean of a few.
[[maybe_unused]] benchmark::internal::Benchmark* const kRegistered[] = {AtSpeed(115200, 1), AtSpeed(921600, 3)};

}  // namespace

BENCHMARK_MAIN();
