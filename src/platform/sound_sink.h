// Interface sounds and melodies as domain code sees them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace korvan {

// The ten interface sounds by their slot numbers.
enum class UiSound : int {
  Start = 1,
  Exit = 2,
  MsgInfo = 5,
  MsgConfirm = 6,
  MsgError = 7,
  Search = 8,
  WndAbout = 9,
  BinOpen = 10,
  BinClose = 11,
  Ding = 12,
};

class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual void Play(UiSound sound) = 0;
  virtual void Stop() = 0;
};

// Plays melody data; an implementation that cannot play stays silent.
class MelodyPlayer {
 public:
  virtual ~MelodyPlayer() = default;
  // `kind` is the file extension with its dot (".mmf", ".mid" ...). The buffer stays the caller's
  // and must live until playback ends or Stop. `onEnd` runs on the window thread.
  virtual bool PlayBuffer(std::span<const std::uint8_t> data, std::string_view kind,
                          std::function<void()> onEnd = {}) = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() const = 0;
};

// Until the melody player lands, nothing plays.
class SilentMelodyPlayer final : public MelodyPlayer {
 public:
  bool PlayBuffer(std::span<const std::uint8_t>, std::string_view, std::function<void()>) override { return false; }
  void Stop() override {}
  bool IsPlaying() const override { return false; }
};

}  // namespace korvan
