// The capture's conversation with the phone over fuzzed replies: TSerialLink's line and byte
// reading under the file read (plain and D500 blocks), the folder change, the delete and the
// whole capture. The step must end (the fake clock runs out), stay inside its buffers, and
// hand out only a frame that fits the capture's buffer.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "capture/capture_session.h"
#include "capture_input.h"
#include "fuzz_support.h"

using namespace snapvale;
using namespace korvan::fuzz;

namespace {

// A UI that keeps only the announced progress maximum and the size and count of frames shown, for
// the checks after each step.
class QuietUi final : public CaptureUi {
 public:
  long long progressMax = -1;
  std::size_t frameBytes = 0;
  int frames = 0;
  void SetStatus(std::string_view) override {}
  void SetModel(std::string_view) override {}
  void ShowMessage(std::string_view, unsigned) override {}
  void ShowProgress(long long maximum) override { progressMax = maximum; }
  void StepProgress(long long) override {}
  void ResetProgress() override {}
  void HideProgress() override {}
  void Pump() override {}
  void SetBusy(bool) override {}
  void ShowFrame(std::span<const std::uint8_t> frame, int, int, int) override {
    frameBytes = frame.size();
    ++frames;
  }
};

// Written once by LLVMFuzzerInitialize and shared by every run; it stays empty if mkdtemp fails.
std::filesystem::path g_modelList;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/korvan-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 0;
  g_modelList = std::filesystem::path(folder) / "screenshot.rxt";
  std::ofstream(g_modelList, std::ios::binary) << kCaptureModelList;
  return 0;
}

// Input: +0 flags (bits 0-1 pick the step: 0 file read, 1 folder change, 2 delete, 3 whole
// capture; bit 2 D500 blocks; bit 3 handed to ReplayChannel), +1 piece length minus one, then the
// reply script.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t flags = in.U8();
  // The +1 keeps the piece length in 1..256, never zero.
  const std::size_t piece = std::size_t{in.U8()} + 1;
  const std::vector<std::uint8_t> script = Copy(in.Rest());

  FuzzClock clock;
  QuietUi ui;
  auto channel = std::make_unique<ReplayChannel>(clock, AsText(script), piece, (flags & 8) != 0);
  ReplayChannel* raw = channel.get();
  const int step = flags & 3;
  // The whole capture opens its own channel; the opener may be called at most once and gives up
  // the replay channel.
  if (step == 3) {
    bool opened = false;
    ScreenCapture capture(ui, clock,
                          [&](const std::string&, int, SerialOpenError&) -> std::unique_ptr<ByteChannel> {
                            FUZZ_CHECK(!opened);
                            opened = true;
                            return std::move(channel);
                          },
                          g_modelList);
    const CaptureOutcome out = capture.Run("/dev/fuzz", "115200");
    FUZZ_CHECK(out.frame.size() <= kMaxCaptureFile);
    // A frame counts as drawn exactly when the UI was shown one frame, and then it got the whole
    // frame.
    FUZZ_CHECK(out.drawn == (ui.frames == 1));
    if (out.drawn) FUZZ_CHECK(ui.frameBytes == out.frame.size());
    return 0;
  }
  (void)raw;
  // With no opener, the channel is attached directly after the model values (root path, D500 from
  // bit 2) are set.
  ScreenCapture capture(ui, clock, nullptr, g_modelList);
  korvan::ScreenshotModel values;
  values.genD500 = (flags & 4) != 0;
  values.path = "/";
  capture.SetModelValues(values);
  capture.AttachChannel(std::move(channel));
  if (step == 0) {
    // The buffer starts non-empty so that a failed read is seen to clear it.
    std::vector<std::uint8_t> file{1, 2, 3};
    const bool ok = capture.PhoneReadFile(std::string(kCaptureFileName), file);
    if (ok) {
      // A good read keeps within the capture limit and returns as many bytes as the progress bar
      // announced.
      FUZZ_CHECK(file.size() <= kMaxCaptureFile && static_cast<long long>(file.size()) == ui.progressMax);
    } else {
      FUZZ_CHECK(file.empty());
    }
  } else if (step == 1) {
    (void)capture.PhoneChangeDir("/shots");
  } else {
    (void)capture.PhoneDeleteFile(std::string(kCaptureFileName));
  }
  return 0;
}
