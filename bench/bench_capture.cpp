// A 128 x 160 x 18-bit capture from the simulated phone on a pseudo-terminal at 115200 baud,
// both directions of the line paced at that rate, with the plain and the D500 block framing.
// Each round times the file transfer from the header taken to the final "OK"; the figure is the
// median over the rounds of the framing limit's time over the measured time (phone_framing.h:
// the same limit as the phone link's transfers), goal 0.98. "whole_capture_of_line" is the
// payload rate of the whole capture (connect, model, screen command, transfer) over the line's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string_view>
#include <vector>

#include "capture/byte_channel.h"
#include "capture/capture_session.h"
#include "phone_framing.h"
#include "platform/atomic_file.h"
#include "platform/program_folder.h"
#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"
#include "simphone/test_frame.h"

namespace {

namespace sim = korvan::sim;
using Clock = std::chrono::steady_clock;

constexpr int kBaud = 115200;
constexpr int kRounds = 5;
constexpr double kGoal = 0.98;
constexpr int kWidth = 128, kHeight = 160, kBpp = 18;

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

void BM_Capture(benchmark::State& state) {
  const bool d500 = state.range(0) != 0;
  const std::size_t blockSize = d500 ? 500 : 512;
  const std::filesystem::path folder = korvan::ProcessTempFolder();
  (void)korvan::WriteFileAtomic(folder / "screenshot.rxt",
                                "<screenshot>\n<phone model=\"SGH-D500\" path=\"/\" width=\"" + std::to_string(kWidth) +
                                    "\" height=\"" + std::to_string(kHeight) + "\" bpp=\"" + std::to_string(kBpp) +
                                    "\"" + (d500 ? " gen=\"D500\"" : "") + ">\n</screenshot>\n");
  const std::string frame = sim::MakeTestFrame(kWidth, kHeight, kBpp);
  const bench::Framing framing = d500 ? bench::Framing::D500 : bench::Framing::Plain;
  const double limit = bench::LineSeconds(bench::FramingWireBytes(framing, false, frame, blockSize), kBaud);
  std::vector<double> transfers;
  double wholeSum = 0;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      sim::SimPhone phone;
      phone.Configure([&](sim::PhoneConfig& c) {
        c.model = "SGH-D500";
        c.screenFrame = frame;
        c.framing = d500 ? sim::Framing::D500 : sim::Framing::Plain;
        c.blockSize = blockSize;
      });
      sim::PtyPhone pty(phone, kBaud);
      if (!pty.Start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
      }
      TimingUi ui;
      snapvale::SteadyClock clock;
      snapvale::ScreenCapture capture(ui, clock, snapvale::OpenSerialChannel, folder / "screenshot.rxt");
      const auto t0 = Clock::now();
      snapvale::CaptureOutcome out = capture.Run(pty.slavePath(), std::to_string(kBaud));
      const auto t1 = Clock::now();
      if (!out.drawn || !ui.drawn) {
        state.SkipWithError(("capture failed: " + ui.lastStatus + " " + ui.lastBox).c_str());
        return;
      }
      transfers.push_back(std::chrono::duration<double>(ui.end - ui.start).count());
      wholeSum += static_cast<double>(frame.size()) / std::chrono::duration<double>(t1 - t0).count() / (kBaud / 10.0);
    }
  }
  const bench::Paired p = bench::LimitRounds(limit, transfers);
  bench::PrintRatio(d500 ? "capture_D500_read" : "capture_plain_read", p, kGoal, false);
  state.counters["of_limit"] = p.ratio;
  state.counters["framing_limit_of_line"] =
      static_cast<double>(frame.size()) / static_cast<double>(bench::FramingWireBytes(framing, false, frame, blockSize));
  state.counters["whole_capture_of_line"] = transfers.empty() ? 0 : wholeSum / static_cast<double>(transfers.size());
}

BENCHMARK(BM_Capture)->ArgNames({"d500"})->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
