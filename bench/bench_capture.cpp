// A 176 x 220 x 18-bit capture from the simulated phone on a pseudo-terminal, the phone's output
// paced at the line rate (8N1: 10 bits a byte). Reports the payload rate of the file transfer
// against the line's byte rate; the goal is at least 0.90.
#include <benchmark/benchmark.h>

#include <chrono>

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

void BM_Capture176x220x18(benchmark::State& state) {
  const int baud = static_cast<int>(state.range(0));
  const bool d500 = state.range(1) != 0;
  const std::filesystem::path folder = korvan::ProcessTempFolder();
  (void)korvan::WriteFileAtomic(folder / "screenshot.rxt",
                                std::string("<screenshot>\n<phone model=\"SGH-D500\" path=\"/\" width=\"176\" "
                                            "height=\"220\" bpp=\"18\"") +
                                    (d500 ? " gen=\"D500\"" : "") + ">\n</screenshot>\n");
  const std::string frame = sim::MakeTestFrame(176, 220, 18);
  double ratio = 0, wholeRatio = 0;
  for (auto _ : state) {
    sim::SimPhone phone;
    phone.Configure([&](sim::PhoneConfig& c) {
      c.model = "SGH-D500";
      c.screenFrame = frame;
      c.framing = d500 ? sim::Framing::D500 : sim::Framing::Plain;
      c.blockSize = d500 ? 500 : 512;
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
    ratio = frame.size() / transfer / lineBytesPerSecond;
    wholeRatio = frame.size() / whole / lineBytesPerSecond;
    state.SetIterationTime(whole);
  }
  state.counters["payload_over_line_rate"] = ratio;
  state.counters["whole_capture_over_line_rate"] = wholeRatio;
  state.counters["bytes"] = static_cast<double>(frame.size());
}

BENCHMARK(BM_Capture176x220x18)
    ->ArgNames({"baud", "d500"})
    ->Args({115200, 0})
    ->Args({115200, 1})
    ->Args({921600, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
