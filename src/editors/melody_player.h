// The melody player: drives a sound emulator library loaded at run time through its MaSound_
// entry points. Everything but the library's callback and a background load runs on the window
// thread; the callback only posts "ended" through the dispatcher, and the posted work stops the
// melody there. A background load works on a state of its own, which the window thread takes
// over only after joining the loader.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/sound_sink.h"
#include "soundlib/melody_library_api.h"
#include "platform/dispatcher.h"
#include "platform/dynamic_library.h"

namespace korvan {

// The kind MaSound_Create is given for a file extension or path (lower-cased): ".wav" 11,
// ".hvs" 9, ".mid" 5, ".saf" 4, anything else (".mmf" too) 1.
int MelodyKind(std::string_view extensionOrPath);

// The library used when no name is given.
std::string DefaultPlayerLibraryName();

struct MaSoundEntryPoints {
  MaSoundInitializeFn initialize = nullptr;
  MaSoundCreateFn create = nullptr;
  MaSoundLoadFn load = nullptr;
  MaSoundOpenFn open = nullptr;
  MaSoundStandbyFn standby = nullptr;
  MaSoundStartFn start = nullptr;
  MaSoundSeekFn seek = nullptr;
  MaSoundControlFn control = nullptr;
  MaSoundStopFn stop = nullptr;
  MaSoundCloseFn close = nullptr;
  MaSoundUnloadFn unload = nullptr;
  MaSoundEndFn end = nullptr;
  MaSoundDeleteFn del = nullptr;
  MaSoundGetEmuInfoFn getEmuInfo = nullptr;
  MaSoundEmuInitializeFn emuInitialize = nullptr;
  MaSoundDeviceControlFn deviceControl = nullptr;
  MaSoundTerminateFn terminate = nullptr;
  MaSoundEmuTerminateFn emuTerminate = nullptr;
};

struct PlayerState {
  std::string libraryName;
  DynamicLibrary module;
  MaSoundEntryPoints api;
  bool emulatorFlavour = false;
  std::int32_t emuInitOut = 0;
  std::int32_t functionId = -1;
  std::int32_t fileId = -1;
  bool playing = false;
  std::function<void()> endNotice;
  // The sound's bytes: `owned` for a file, the caller's buffer when borrowed.
  std::vector<std::uint8_t> owned;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool borrowed = false;
};

class LibraryMelodyPlayer final : public MelodyPlayer {
 public:
  // One per run: the library's callback carries no context, so it reaches the newest player.
  explicit LibraryMelodyPlayer(Dispatcher& dispatcher);
  ~LibraryMelodyPlayer() override;
  LibraryMelodyPlayer(const LibraryMelodyPlayer&) = delete;
  LibraryMelodyPlayer& operator=(const LibraryMelodyPlayer&) = delete;

  // Unloads a bound library, then loads and initialises `name` (the default library when empty).
  // True when the library was loaded; its initialisation result is not looked at.
  bool SelectPlayerLibrary(const std::string& name);
  // The same, with the loading and initialising on a worker thread, so that the caller goes on
  // at once. `ready` runs on the window thread once the library is bound (true) or cannot be
  // (false): posted through the dispatcher, or earlier, inside the first call that needs the
  // library, which waits for the load to finish.
  void SelectPlayerLibraryInBackground(const std::string& name, std::function<void(bool loaded)> ready);
  // A background load has not been taken over yet.
  bool LoadPending() const { return loader_.joinable(); }
  bool LoadPlayerLibrary();
  // 0 or more on success, a negative value (-1) on failure.
  std::int32_t InitPlayerLibrary();

  // Plays a file; false when it is missing, no library is bound or a step fails. `onEnd` runs
  // on the window thread when playback ends or is stopped.
  bool PlayMelodyFile(const std::filesystem::path& path, std::function<void()> onEnd = {});
  // Plays the caller's buffer, which must live until playback ends or stops.
  bool PlayMelodyBuffer(std::span<const std::uint8_t> data, std::string_view extension,
                        std::function<void()> onEnd = {});
  void StopMelody();
  void UnloadPlayerLibrary();

  // The callback handed to the library; safe on any thread.
  static std::int32_t OnSoundEvent(std::uint8_t event);

  // Waits for a background load.
  bool Loaded() {
    FinishPendingLoad();
    return state_.module.IsOpen();
  }
  bool Playing() const { return state_.playing; }
  const PlayerState& State() const { return state_; }

  // MelodyPlayer
  bool PlayBuffer(std::span<const std::uint8_t> data, std::string_view kind,
                  std::function<void()> onEnd = {}) override {
    return PlayMelodyBuffer(data, kind, std::move(onEnd));
  }
  void Stop() override { StopMelody(); }
  bool IsPlaying() const override { return Playing(); }

 private:
  struct PendingLoad {
    PlayerState state;
    bool loaded = false;
  };
  // Clears what a new library replaces and keeps its name.
  void ResetForLibrary(const std::string& name);
  // Joins the loader, takes over what it made and runs the ready notice.
  void FinishPendingLoad();
  bool Play(int kind, std::function<void()> onEnd);
  bool StartPlayback();
  void ReleaseSound();
  void ForgetBuffer();
  void TerminatePlayerLibrary();
  void Ended(std::uint64_t generation);

  Dispatcher& dispatcher_;
  PlayerState state_;
  // Counts plays, so a late "ended" of an earlier melody does not stop the current one.
  std::atomic<std::uint64_t> generation_{0};
  // Posted work checks this before touching the player, which may be gone by then.
  std::shared_ptr<LibraryMelodyPlayer*> self_;
  // The loader touches only `pending_` until it is joined.
  std::thread loader_;
  std::unique_ptr<PendingLoad> pending_;
  std::function<void(bool)> ready_;
};

}  // namespace korvan
