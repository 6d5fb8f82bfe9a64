// Stand-ins for the capture's seams: a clock that moves only when told, a byte source that
// delivers scripted bytes at scripted times, a channel into an in-process simulated phone, and a
// UI that records what it was shown.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "capture/byte_channel.h"
#include "capture/capture_session.h"
#include "simphone/sim_phone.h"

namespace snapvale::testing {

class FakeClock final : public Clock {
 public:
  std::int64_t now = 0;
  std::int64_t NowMs() override { return now; }
};

// A real clock that runs `factor` times faster, so that waits for silence pass quickly.
class FastClock final : public Clock {
 public:
  explicit FastClock(int factor) : factor_(factor), start_(steady_.NowMs()) {}
  std::int64_t NowMs() override { return start_ + (steady_.NowMs() - start_) * factor_; }

 private:
  SteadyClock steady_;
  int factor_;
  std::int64_t start_;
};

// Bytes that arrive at given times on a FakeClock; a read that finds nothing moves the clock
// on by the wait (or to the next arrival, whichever is sooner).
class ScriptedChannel final : public ByteChannel {
 public:
  struct Arrival {
    std::int64_t atMs;
    std::string bytes;
  };
  explicit ScriptedChannel(FakeClock& clock) : clock_(clock) {}
  std::deque<Arrival> script;
  std::string written;
  std::size_t largestRead = 0;
  bool goneWhenEmpty = false;  // a hang-up once the script is used up

  long Read(std::uint8_t* buffer, std::size_t capacity, int waitMs) override {
    if (script.empty() && goneWhenEmpty) return -1;
    if (script.empty() || script.front().atMs > clock_.now) {
      const std::int64_t until = clock_.now + waitMs;
      if (script.empty() || script.front().atMs > until) {
        clock_.now = until;
        return 0;
      }
      clock_.now = script.front().atMs;
    }
    Arrival& a = script.front();
    const std::size_t n = std::min(capacity, a.bytes.size());
    std::memcpy(buffer, a.bytes.data(), n);
    a.bytes.erase(0, n);
    if (a.bytes.empty()) script.pop_front();
    largestRead = std::max(largestRead, n);
    return static_cast<long>(n);
  }
  bool Write(std::string_view bytes) override {
    written.append(bytes);
    writeTimes.push_back(clock_.now);
    return true;
  }
  std::vector<std::int64_t> writeTimes;  // the fake clock at each write

 private:
  FakeClock& clock_;
};

// The simulated phone in process; silence moves the fake clock on. With `maxPiece` set, each
// read hands out at most that many bytes (random sizes from 1 when `randomPieces`).
class SimChannel final : public ByteChannel {
 public:
  SimChannel(korvan::sim::SimPhone& phone, FakeClock& clock, std::size_t maxPiece = 0, bool randomPieces = false)
      : phone_(phone), clock_(clock), maxPiece_(maxPiece), random_(randomPieces) {}
  long Read(std::uint8_t* buffer, std::size_t capacity, int waitMs) override {
    if (pending_.empty() && phone_.hungUp()) return -1;
    if (pending_.empty()) {
      clock_.now += waitMs;
      return 0;
    }
    std::size_t n = std::min(capacity, pending_.size());
    if (maxPiece_ > 0) {
      std::size_t piece = maxPiece_;
      if (random_) {
        seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
        piece = 1 + static_cast<std::size_t>((seed_ >> 33) % maxPiece_);
      }
      n = std::min(n, piece);
    }
    std::memcpy(buffer, pending_.data(), n);
    pending_.erase(0, n);
    return static_cast<long>(n);
  }
  bool Write(std::string_view bytes) override {
    pending_ += phone_.Receive(bytes);
    return true;
  }

 private:
  korvan::sim::SimPhone& phone_;
  FakeClock& clock_;
  std::size_t maxPiece_;
  bool random_;
  std::uint64_t seed_ = 12345;
  std::string pending_;
};

class RecordingUi final : public CaptureUi {
 public:
  struct Box {
    std::string text;
    unsigned icon;
  };
  std::vector<std::string> statuses;
  std::vector<std::string> models;
  std::vector<Box> boxes;
  std::vector<std::string> events;  // 'busy', 'idle', 'frame', 'show', 'hide' ...
  long long progressMax = -1, progress = 0;
  bool progressVisible = false;
  bool busy = false;
  std::vector<std::uint8_t> frame;
  int frameW = -1, frameH = -1, frameBpp = -1;

  void SetStatus(std::string_view t) override { statuses.emplace_back(t); }
  void SetModel(std::string_view t) override { models.emplace_back(t); }
  void ShowMessage(std::string_view t, unsigned icon) override { boxes.push_back({std::string(t), icon}); }
  void ShowProgress(long long max) override {
    progressMax = max;
    progress = 0;
    progressVisible = true;
  }
  void StepProgress(long long by) override { progress += by; }
  void ResetProgress() override { progress = 0; }
  void HideProgress() override { progressVisible = false; }
  void Pump() override {}
  void SetBusy(bool b) override {
    busy = b;
    events.push_back(b ? "busy" : "idle");
  }
  void ShowFrame(std::span<const std::uint8_t> f, int w, int h, int bpp) override {
    frame.assign(f.begin(), f.end());
    frameW = w;
    frameH = h;
    frameBpp = bpp;
    events.push_back("frame");
  }
  std::string lastStatus() const { return statuses.empty() ? std::string("<none>") : statuses.back(); }
  std::vector<std::string> boxTexts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes) t.push_back(b.text);
    return t;
  }
};

}  // namespace snapvale::testing
