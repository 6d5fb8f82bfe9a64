// The sound library's MaSound_ entry points: one synthesiser, any number of loaded sounds, one
// playing at a time. Audio goes to the desktop's sound server or ALSA; without a device a pacing
// thread renders in real time into nothing, so the end still arrives when the melody is over.
// The end is reported through the sound's callback from the library's own notice thread.
#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "soundlib/melody_library_api.h"
#include "soundlib/score.h"
#include "soundlib/synth_engine.h"

// Default visibility keeps the entry points exported even when the library is built with hidden
// symbols.
#define MA_EXPORT extern "C" __attribute__((visibility("default")))

namespace korvan::sound {
namespace {

// The event code every end notice passes to a sound's callback.
constexpr std::uint8_t kEventEnded = 0x7F;
// The only kinds that load; MaSound_Create returns the kind itself as the function id that Load
// checks.
constexpr int kKindSmaf = 1;
constexpr int kKindMidi = 5;

// Open must come before Standby and Standby before Start; Close clears both flags.
struct LoadedSound {
  std::shared_ptr<const Score> score;
  MaSoundCallback callback = nullptr;
  bool open = false;
  bool ready = false;
};

// mutex_ guards all state, and wake_ serves every waiter: the pacer, the notice thread and callers
// in Silence.
class Library {
 public:
  // Stops the threads and the device if MaSound_End was never called.
  ~Library() { End(); }
  std::int32_t Initialize();
  void End();
  std::int32_t Load(std::int32_t func, std::span<const std::uint8_t> data, MaSoundCallback callback);
  std::int32_t Open(std::int32_t file);
  std::int32_t Standby(std::int32_t file);
  std::int32_t Start(std::int32_t file);
  std::int32_t Stop(std::int32_t file);
  std::int32_t Close(std::int32_t file);
  std::int32_t Unload(std::int32_t file);
  std::int32_t SetVolume(std::int32_t file, int volume);
  std::uint64_t FramesPlayed();

 private:
  static int AudioCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[]);
  void RenderLocked(int frames, float* left, float* right);
  void PaceLoop();
  void NoticeLoop();
  // Stops `file` if it plays and drops its pending end notice.
  void Silence(std::int32_t file, std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::unique_ptr<SynthEngine> engine_;
  fluid_audio_driver_t* driver_ = nullptr;
  std::thread pacer_;
  std::thread notifier_;
  bool quit_ = false;
  std::map<std::int32_t, LoadedSound> sounds_;
  // Handles start at 1 and wrap back to 1 near INT32_MAX, so 0 never names a sound.
  std::int32_t nextFile_ = 1;
  // 0 when nothing plays.
  std::int32_t playing_ = 0;
  int volume_ = 100;
  // Set by RenderLocked when a melody ends and taken by NoticeLoop; pendingFile_ tells Silence
  // whose notice it is.
  MaSoundCallback pendingCallback_ = nullptr;
  std::int32_t pendingFile_ = 0;
  // True while a callback runs with the lock released; Silence waits for it to clear.
  bool inCallback_ = false;
};

Library gLibrary;

void SilentLog(int, const char*, void*) {}

// ALSA prints its failures to stderr when there is no card; ask it only when one exists.
bool HaveSoundCard() {
  std::error_code ec;
  // A missing /dev/snd sets ec and yields no entries, which means no card.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec))
    if (entry.path().filename().string().rfind("pcm", 0) == 0) return true;
  return false;
}

fluid_audio_driver_t* OpenAudioDevice(fluid_settings_t* settings, fluid_audio_func_t func, void* data) {
  // No JACK: it may start a server of its own.
  const bool card = HaveSoundCard();
  for (const char* name : {"pulseaudio", "alsa", "sdl2"}) {
    // Without a card only the sound server is tried.
    if (!card && std::string_view(name) != "pulseaudio") continue;
    if (fluid_settings_setstr(settings, "audio.driver", name) != FLUID_OK) continue;
    if (fluid_audio_driver_t* d = new_fluid_audio_driver2(settings, func, data)) return d;
  }
  return nullptr;
}

std::int32_t Library::Initialize() {
  std::unique_lock lock(mutex_);
  // A second call while initialised does nothing and returns 0.
  if (engine_ != nullptr) return 0;
  for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
    fluid_set_log_function(level, &SilentLog, nullptr);
  engine_ = SynthEngine::Create(48000.0);
  if (engine_ == nullptr) return -1;
  quit_ = false;
  fluid_settings_setnum(engine_->Settings(), "audio.period-size", 256);
  fluid_settings_setint(engine_->Settings(), "audio.periods", 2);
  // The lock is dropped while the device opens because its AudioCallback takes the same mutex.
  lock.unlock();
  fluid_audio_driver_t* driver = OpenAudioDevice(engine_->Settings(), &Library::AudioCallback, this);
  lock.lock();
  driver_ = driver;
  // Without a device, the pacer renders in its place.
  if (driver_ == nullptr) pacer_ = std::thread([this] { PaceLoop(); });
  notifier_ = std::thread([this] { NoticeLoop(); });
  return 0;
}

void Library::End() {
  std::unique_lock lock(mutex_);
  if (engine_ == nullptr) return;
  quit_ = true;
  playing_ = 0;
  pendingCallback_ = nullptr;
  wake_.notify_all();
  // The driver is taken out under the lock and deleted outside it, so a callback running at that
  // moment can take the lock and return.
  fluid_audio_driver_t* driver = std::exchange(driver_, nullptr);
  lock.unlock();
  if (driver != nullptr) delete_fluid_audio_driver(driver);
  if (pacer_.joinable()) pacer_.join();
  if (notifier_.joinable()) {
    // Ended from inside a notice: that thread finishes on its own once the notice returns.
    if (notifier_.get_id() == std::this_thread::get_id()) notifier_.detach();
    else notifier_.join();
  }
  lock.lock();
  // Sounds and the engine go only after the threads that use them have stopped.
  sounds_.clear();
  engine_.reset();
}

std::int32_t Library::Load(std::int32_t func, std::span<const std::uint8_t> data, MaSoundCallback callback) {
  if (func != kKindSmaf && func != kKindMidi) return -1;
  // Read now: the sound owns its score, so nothing reads the caller's buffer later.
  std::optional<Score> score = ReadScore(data);
  if (!score) return -1;
  std::lock_guard lock(mutex_);
  if (engine_ == nullptr) return -1;
  // After a wrap an id can be handed out again, and a sound still loaded under it is replaced.
  if (nextFile_ >= INT32_MAX - 1) nextFile_ = 1;
  const std::int32_t id = nextFile_++;
  sounds_[id] = LoadedSound{std::make_shared<const Score>(std::move(*score)), callback};
  return id;
}

std::int32_t Library::Open(std::int32_t file) {
  std::lock_guard lock(mutex_);
  auto it = sounds_.find(file);
  if (it == sounds_.end()) return -1;
  it->second.open = true;
  return 0;
}

std::int32_t Library::Standby(std::int32_t file) {
  std::lock_guard lock(mutex_);
  auto it = sounds_.find(file);
  if (it == sounds_.end() || !it->second.open) return -1;
  it->second.ready = true;
  return 0;
}

std::int32_t Library::SetVolume(std::int32_t file, int volume) {
  std::lock_guard lock(mutex_);
  if (sounds_.find(file) == sounds_.end()) return -1;
  // One volume for the whole library, clamped to 0..127 (200 becomes 127); it takes effect at the
  // next Start, and the file only has to exist.
  volume_ = std::clamp(volume, 0, 127);
  return 0;
}

std::int32_t Library::Start(std::int32_t file) {
  std::lock_guard lock(mutex_);
  auto it = sounds_.find(file);
  if (engine_ == nullptr || it == sounds_.end() || !it->second.ready) return -1;
  // A new Start replaces whatever was playing and drops any end notice not yet taken.
  engine_->Begin(it->second.score, volume_);
  playing_ = file;
  pendingCallback_ = nullptr;
  pendingFile_ = 0;
  wake_.notify_all();
  return 0;
}

void Library::Silence(std::int32_t file, std::unique_lock<std::mutex>& lock) {
  // Only the playing sound is stopped; naming another one leaves playback alone.
  if (playing_ == file) {
    engine_->Stop();
    playing_ = 0;
  }
  if (pendingFile_ == file) {
    pendingCallback_ = nullptr;
    pendingFile_ = 0;
  }
  // Once this returns no notice of the sound is on its way. A notice running on our own thread
  // cannot be waited for: the caller is inside it.
  if (std::this_thread::get_id() == notifier_.get_id()) return;
  // Waits with the lock released until a running notice returns, so once Stop or Unload returns,
  // no callback for the sound runs.
  wake_.wait(lock, [this] { return !inCallback_; });
}

std::int32_t Library::Stop(std::int32_t file) {
  std::unique_lock lock(mutex_);
  if (sounds_.find(file) == sounds_.end()) return -1;
  Silence(file, lock);
  return 0;
}

std::int32_t Library::Close(std::int32_t file) {
  std::lock_guard lock(mutex_);
  auto it = sounds_.find(file);
  if (it == sounds_.end()) return -1;
  // Playback goes on; the sound only needs Open and Standby again before its next Start.
  it->second.open = it->second.ready = false;
  return 0;
}

std::int32_t Library::Unload(std::int32_t file) {
  std::unique_lock lock(mutex_);
  // An unknown handle returns -1 without touching playback.
  if (sounds_.erase(file) == 0) return -1;
  Silence(file, lock);
  return 0;
}

std::uint64_t Library::FramesPlayed() {
  std::lock_guard lock(mutex_);
  return engine_ && playing_ ? engine_->FramesPlayed() : 0;
}

void Library::RenderLocked(int frames, float* left, float* right) {
  engine_->Render(frames, left, right);
  // playing_ drops to 0 here, so each end is seen once; the queued callback is null when the sound
  // was unloaded.
  if (playing_ != 0 && engine_->Finished()) {
    auto it = sounds_.find(playing_);
    pendingCallback_ = it != sounds_.end() ? it->second.callback : nullptr;
    pendingFile_ = playing_;
    playing_ = 0;
    wake_.notify_all();
  }
}

int Library::AudioCallback(void* data, int len, int, float*[], int nout, float* out[]) {
  // Needs separate left and right output buffers.
  if (nout < 2) return FLUID_FAILED;
  auto* self = static_cast<Library*>(data);
  std::lock_guard lock(self->mutex_);
  if (self->engine_ == nullptr) return FLUID_OK;
  self->RenderLocked(len, out[0], out[1]);
  return FLUID_OK;
}

void Library::PaceLoop() {
  std::vector<float> left(256), right(256);
  std::unique_lock lock(mutex_);
  for (;;) {
    // Sleeps until a sound starts or the library quits.
    wake_.wait(lock, [this] { return quit_ || playing_ != 0; });
    if (quit_) return;
    auto next = std::chrono::steady_clock::now();
    // One block at the engine's rate: 256 frames at 48000 Hz is 5333 microseconds.
    const auto block = std::chrono::microseconds(static_cast<long long>(256 * 1e6 / engine_->SampleRate()));
    while (!quit_ && playing_ != 0) {
      RenderLocked(256, left.data(), right.data());
      // Deadlines advance from a fixed start, so rendering time does not add up as drift.
      next += block;
      // The lock is free while waiting, so other calls run between blocks; only quit_ ends the
      // wait early.
      wake_.wait_until(lock, next, [this] { return quit_; });
    }
  }
}

void Library::NoticeLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || pendingCallback_ != nullptr; });
    if (quit_) return;
    // The lock is dropped before the call, so the callback can call back into the library, even
    // Stop or Unload, without deadlock.
    MaSoundCallback callback = std::exchange(pendingCallback_, nullptr);
    pendingFile_ = 0;
    inCallback_ = true;
    lock.unlock();
    callback(kEventEnded);
    lock.lock();
    inCallback_ = false;
    // Wakes any Silence waiting for this notice to finish.
    wake_.notify_all();
  }
}

}  // namespace
}  // namespace korvan::sound

using korvan::sound::gLibrary;

MA_EXPORT std::int32_t MaSound_Initialize(void) { return gLibrary.Initialize(); }
MA_EXPORT std::int32_t MaSound_End(void) {
  gLibrary.End();
  return 0;
}
MA_EXPORT std::int32_t MaSound_Create(std::int32_t kind) {
  // The function id is the kind: SMAF and MIDI are what this library plays.
  return (kind == korvan::sound::kKindSmaf || kind == korvan::sound::kKindMidi) ? kind : -1;
}
// Create allocates nothing, so there is nothing to delete.
MA_EXPORT std::int32_t MaSound_Delete(std::int32_t) { return 0; }
// The buffer is read only within size bytes and only during this call.
MA_EXPORT std::int32_t MaSound_Load(std::int32_t func, const std::uint8_t* data, std::uint32_t size, std::int32_t,
                                    MaSoundCallback callback, void*) {
  if (data == nullptr || size == 0) return -1;
  return gLibrary.Load(func, std::span(data, size), callback);
}
MA_EXPORT std::int32_t MaSound_Open(std::int32_t, std::int32_t file, std::int32_t, void*) { return gLibrary.Open(file); }
MA_EXPORT std::int32_t MaSound_Standby(std::int32_t, std::int32_t file, void*) { return gLibrary.Standby(file); }
MA_EXPORT std::int32_t MaSound_Start(std::int32_t, std::int32_t file, std::int32_t, void*) {
  return gLibrary.Start(file);
}
// Seeking always fails.
MA_EXPORT std::int32_t MaSound_Seek(std::int32_t, std::int32_t, std::uint32_t, std::int32_t, void*) { return -1; }
// Only a volume control with a value is acted on; every other control returns 0 and does nothing.
MA_EXPORT std::int32_t MaSound_Control(std::int32_t, std::int32_t file, std::int32_t control, void* param, void*) {
  if (control == korvan::kMaControlVolume && param != nullptr)
    return gLibrary.SetVolume(file, *static_cast<std::int32_t*>(param));
  return 0;
}
MA_EXPORT std::int32_t MaSound_Stop(std::int32_t, std::int32_t file, void*) { return gLibrary.Stop(file); }
MA_EXPORT std::int32_t MaSound_Close(std::int32_t, std::int32_t file, void*) { return gLibrary.Close(file); }
MA_EXPORT std::int32_t MaSound_Unload(std::int32_t, std::int32_t file, void*) { return gLibrary.Unload(file); }
// Frames rendered of the playing sound, 0 when none plays: lets a caller see that audio started.
MA_EXPORT std::uint64_t KorvanSound_FramesPlayed(void) { return gLibrary.FramesPlayed(); }
