/*
 * Plays melody files through a dynamically loaded sound library, resolving its MaSound_* entry
 * points and initialising it in one of two flavours chosen by which entry points exist. A melody
 * goes through create, load from buffer, open, standby and start, and ReleaseSound undoes that. A
 * library can load synchronously or on a background thread into a separate PendingLoad state,
 * which FinishPendingLoad moves into state_ on the window thread; every load or init call first
 * finishes a pending load. The library's end callback only posts to the dispatcher, and a
 * generation counter drops ends of melodies already superseded. A weak pointer to self_, nulled in
 * the destructor, lets posted work detect a destroyed player.
 */
#include "editors/melody_player.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/program_main.h"
#include "platform/cp1251.h"
#include "platform/file_read.h"

namespace korvan {
namespace {

// The sound callback is registered with a null user pointer, so the static OnSoundEvent finds its
// player through this. The most recently constructed player is stored here, and a destructor
// clears it only when it still names itself.
std::atomic<LibraryMelodyPlayer*> gActivePlayer{nullptr};

// Melody files are small; anything bigger is not one.
constexpr std::uint64_t kMelodyFileLimit = 16ull << 20;

// Opens the library named in `s` and resolves its entry points; nothing else is touched, so a
// loader thread can fill a state of its own.
bool LoadLibraryInto(PlayerState& s) {
  // An empty library name means the default library.
  std::filesystem::path path = s.libraryName.empty() ? DefaultPlayerLibraryName() : s.libraryName;
  // A bare name would be searched on the system's library path, not beside the program.
  if (!path.has_parent_path()) path = std::filesystem::path(".") / path;
  if (!s.module.Open(path)) return false;
  const DynamicLibrary& m = s.module;
  MaSoundEntryPoints& a = s.api;
  // An entry point the library lacks stays null, and each use checks it before calling.
  a.initialize = m.Function<MaSoundInitializeFn>("MaSound_Initialize");
  a.create = m.Function<MaSoundCreateFn>("MaSound_Create");
  a.load = m.Function<MaSoundLoadFn>("MaSound_Load");
  a.open = m.Function<MaSoundOpenFn>("MaSound_Open");
  a.standby = m.Function<MaSoundStandbyFn>("MaSound_Standby");
  a.start = m.Function<MaSoundStartFn>("MaSound_Start");
  a.seek = m.Function<MaSoundSeekFn>("MaSound_Seek");
  a.control = m.Function<MaSoundControlFn>("MaSound_Control");
  a.stop = m.Function<MaSoundStopFn>("MaSound_Stop");
  a.close = m.Function<MaSoundCloseFn>("MaSound_Close");
  a.unload = m.Function<MaSoundUnloadFn>("MaSound_Unload");
  a.end = m.Function<MaSoundEndFn>("MaSound_End");
  a.del = m.Function<MaSoundDeleteFn>("MaSound_Delete");
  a.getEmuInfo = m.Function<MaSoundGetEmuInfoFn>("MaSound_GetEmuInfo");
  a.emuInitialize = m.Function<MaSoundEmuInitializeFn>("MaSound_EmuInitialize");
  a.deviceControl = m.Function<MaSoundDeviceControlFn>("MaSound_DeviceControl");
  a.terminate = m.Function<MaSoundTerminateFn>("MaSound_Terminate");
  a.emuTerminate = m.Function<MaSoundEmuTerminateFn>("MaSound_EmuTerminate");
  // The flavour depends only on whether MaSound_EmuInitialize exists.
  s.emulatorFlavour = a.emuInitialize != nullptr;
  return true;
}

// Returns -1 when an entry point is missing or any step fails. The plain flavour returns
// initialize()'s own result. The emulator flavour requires getEmuInfo(2) to be non-negative with
// its 8 bit set, then runs emuInitialize, initialize and the listed device-control steps in order.
std::int32_t InitLibrary(PlayerState& s) {
  const MaSoundEntryPoints& a = s.api;
  if (a.initialize == nullptr) return -1;
  if (!s.emulatorFlavour) return a.initialize();

  if (a.getEmuInfo == nullptr) return -1;
  const std::int32_t info = a.getEmuInfo(2);
  if (info < 0 || (info & 8) == 0) return -1;
  // emuInitialize cannot be null here, since the emulator flavour is set only when it exists.
  if (a.emuInitialize(48000, 3, 0x81, &s.emuInitOut) < 0) return -1;
  if (a.initialize() < 0) return -1;
  if (a.deviceControl == nullptr) return -1;
  static constexpr std::int32_t kSteps[][4] = {{13, 0, 0, 0}, {2, 31, 0, 0}, {3, 0, 31, 31}, {4, 31, 0, 0},
                                              {5, 2, 0, 0},  {6, 0, 0, 0},  {8, 2, 0, 0},   {9, 0, 0, 0}};
  std::int32_t r = 0;
  // Every step runs, but only the last step's result is returned.
  for (const auto& step : kSteps) r = a.deviceControl(step[0], step[1], step[2], step[3]);
  return r;
}

}  // namespace

// Accepts a path or a bare extension. Text without a dot is treated as the extension itself, and
// matching ignores case. For example, "Song.MID" gives 5, "wav" gives 11, and anything unlisted,
// including ".mmf", gives 1.
int MelodyKind(std::string_view extensionOrPath) {
  std::string ext(extensionOrPath);
  const std::size_t dot = ext.rfind('.');
  ext = AsciiLowerCopy(dot == std::string::npos ? "." + ext : ext.substr(dot));
  if (ext == ".wav") return 11;
  if (ext == ".hvs") return 9;
  if (ext == ".mid") return 5;
  if (ext == ".saf") return 4;
  return 1;
}

std::string DefaultPlayerLibraryName() { return EmulatorLibraryFileName("ma3smwemu_gsm"); }

LibraryMelodyPlayer::LibraryMelodyPlayer(Dispatcher& dispatcher)
    : dispatcher_(dispatcher), self_(std::make_shared<LibraryMelodyPlayer*>(this)) {
  gActivePlayer.store(this);
}

LibraryMelodyPlayer::~LibraryMelodyPlayer() {
  // A load still running is waited for, but whoever wanted to hear of it may be gone.
  ready_ = nullptr;
  UnloadPlayerLibrary();
  *self_ = nullptr;
  LibraryMelodyPlayer* expected = this;
  gActivePlayer.compare_exchange_strong(expected, nullptr);
}

void LibraryMelodyPlayer::ResetForLibrary(const std::string& name) {
  // Unloading stops any melody and terminates the library. The remaining fields are cleared even
  // when nothing was loaded.
  if (Loaded()) UnloadPlayerLibrary();
  state_.module.Close();
  state_.api = {};
  state_.emulatorFlavour = false;
  state_.functionId = -1;
  state_.fileId = -1;
  ForgetBuffer();
  state_.playing = false;
  state_.libraryName = name;
}

// Synchronous. True means the library opened; the result of its initialisation is ignored.
bool LibraryMelodyPlayer::SelectPlayerLibrary(const std::string& name) {
  ResetForLibrary(name);
  if (!LoadPlayerLibrary()) return false;
  InitPlayerLibrary();
  return true;
}

void LibraryMelodyPlayer::SelectPlayerLibraryInBackground(const std::string& name, std::function<void(bool)> ready) {
  ResetForLibrary(name);
  pending_ = std::make_unique<PendingLoad>();
  pending_->state.libraryName = name;
  ready_ = std::move(ready);
  // The player outlives the loader (every way out joins it); the posted work may not.
  loader_ = std::thread([this, pending = pending_.get(), self = std::weak_ptr<LibraryMelodyPlayer*>(self_)] {
    pending->loaded = LoadLibraryInto(pending->state);
    if (pending->loaded) InitLibrary(pending->state);
    dispatcher_.Post([self] {
      if (auto alive = self.lock(); alive && *alive) (*alive)->FinishPendingLoad();
    });
  });
}

void LibraryMelodyPlayer::FinishPendingLoad() {
  // Runs both from the posted work and at the start of LoadPlayerLibrary and InitPlayerLibrary.
  // Whichever comes first joins the thread and takes the state, and later calls find nothing to
  // join.
  if (!loader_.joinable()) return;
  loader_.join();
  const bool loaded = pending_->loaded;
  state_ = std::move(pending_->state);
  pending_.reset();
  // Cleared first: the notice may well use the player.
  if (std::function<void(bool)> ready = std::exchange(ready_, nullptr)) ready(loaded);
}

bool LibraryMelodyPlayer::LoadPlayerLibrary() {
  FinishPendingLoad();
  return LoadLibraryInto(state_);
}

std::int32_t LibraryMelodyPlayer::InitPlayerLibrary() {
  FinishPendingLoad();
  return InitLibrary(state_);
}

bool LibraryMelodyPlayer::PlayMelodyFile(const std::filesystem::path& path, std::function<void()> onEnd) {
  if (!Loaded()) return false;
  std::string bytes;
  // Files are capped at kMelodyFileLimit. A read failure leaves the current melody playing.
  if (!ReadWholeFile(path, bytes, kMelodyFileLimit)) return false;
  StopMelody();
  state_.fileId = 0;
  ForgetBuffer();
  // The player owns a copy of the file's bytes, so the file may change or vanish while the melody
  // plays.
  state_.owned.assign(bytes.begin(), bytes.end());
  state_.data = state_.owned.data();
  state_.size = state_.owned.size();
  state_.borrowed = false;
  return Play(MelodyKind(path.extension().string()), std::move(onEnd));
}

bool LibraryMelodyPlayer::PlayMelodyBuffer(std::span<const std::uint8_t> data, std::string_view extension,
                                           std::function<void()> onEnd) {
  if (!Loaded()) return false;
  StopMelody();
  state_.fileId = 0;
  ForgetBuffer();
  // Only the pointer is kept. The caller's bytes must stay valid until the melody ends, and
  // ForgetBuffer never frees them.
  state_.data = data.data();
  state_.size = data.size();
  state_.borrowed = true;
  return Play(MelodyKind(extension), std::move(onEnd));
}

bool LibraryMelodyPlayer::Play(int kind, std::function<void()> onEnd) {
  const MaSoundEntryPoints& a = state_.api;
  // Raised on every attempt, so end events posted for any earlier melody no longer match in Ended.
  ++generation_;
  state_.functionId = a.create ? a.create(kind) : -1;
  // Empty buffers, and buffers whose length does not fit the 32-bit length load takes, are
  // refused.
  if (state_.functionId < 0 || a.load == nullptr || state_.size == 0 || state_.size > UINT32_MAX) {
    state_.fileId = -1;
    ReleaseSound();
    return false;
  }
  state_.fileId = a.load(state_.functionId, state_.data, static_cast<std::uint32_t>(state_.size),
                         kMaLoadFromBuffer, &LibraryMelodyPlayer::OnSoundEvent, nullptr);
  // A file id of 0 or below counts as a failed load. On any failure, onEnd is dropped without
  // being called.
  if (state_.fileId <= 0 || !StartPlayback()) {
    ReleaseSound();
    return false;
  }
  state_.endNotice = std::move(onEnd);
  return true;
}

bool LibraryMelodyPlayer::StartPlayback() {
  const MaSoundEntryPoints& a = state_.api;
  if (!a.open || !a.standby || !a.start || !a.control) return false;
  const std::int32_t f = state_.functionId;
  const std::int32_t d = state_.fileId;
  // Marked playing first: a library may report the end before Start returns.
  state_.playing = true;
  if (a.open(f, d, 0, nullptr) < 0 || a.standby(f, d, nullptr) < 0) return false;
  a.control(f, d, kMaControlReset, nullptr, nullptr);
  // The volume is always set to 100 before start; the volume byte in the image is not used here.
  std::int32_t volume = 100;
  a.control(f, d, kMaControlVolume, &volume, nullptr);
  return a.start(f, d, 1, nullptr) >= 0;
}

void LibraryMelodyPlayer::StopMelody() {
  if (!state_.playing) return;
  // Taken out before ReleaseSound, which clears endNotice.
  std::function<void()> notice = std::exchange(state_.endNotice, nullptr);
  ReleaseSound();
  // After the release, so a notice that starts another melody finds the player idle.
  if (notice) notice();
}

void LibraryMelodyPlayer::ReleaseSound() {
  const MaSoundEntryPoints& a = state_.api;
  const std::int32_t f = state_.functionId;
  const std::int32_t d = state_.fileId;
  // Stop and close are called only when stop, close and unload all exist; otherwise only unload
  // runs. The function id is deleted whenever it is valid, even when loading failed.
  if (d > 0 && a.stop && a.close && a.unload) {
    a.stop(f, d, nullptr);
    a.close(f, d, nullptr);
    a.unload(f, d, nullptr);
  } else if (d > 0 && a.unload) {
    a.unload(f, d, nullptr);
  }
  if (f >= 0 && a.del) a.del(f);
  state_.functionId = -1;
  state_.fileId = -1;
  state_.playing = false;
  state_.endNotice = nullptr;
  ForgetBuffer();
}

void LibraryMelodyPlayer::ForgetBuffer() {
  // Swapping with an empty vector also releases the owned buffer's capacity.
  if (!state_.borrowed) std::vector<std::uint8_t>().swap(state_.owned);
  state_.data = nullptr;
  state_.size = 0;
  state_.borrowed = false;
}

// Runs on the library's thread, and every event, whatever its code, is treated as the end.
std::int32_t LibraryMelodyPlayer::OnSoundEvent(std::uint8_t /*event*/) {
  // Stopping here would re-enter the library from its own thread and free a buffer it may
  // still read: hand the end to the window thread.
  LibraryMelodyPlayer* player = gActivePlayer.load();
  if (player == nullptr) return 0;
  // The generation read here is compared in Ended. If a new melody starts before the post is
  // handled, the event is dropped.
  const std::uint64_t generation = player->generation_.load();
  std::weak_ptr<LibraryMelodyPlayer*> self = player->self_;
  player->dispatcher_.Post([self, generation] {
    if (auto alive = self.lock(); alive && *alive) (*alive)->Ended(generation);
  });
  return 0;
}

void LibraryMelodyPlayer::Ended(std::uint64_t generation) {
  // Ends from an earlier melody are ignored, so they cannot stop the current one.
  if (generation != generation_.load()) return;
  StopMelody();
}

void LibraryMelodyPlayer::TerminatePlayerLibrary() {
  const MaSoundEntryPoints& a = state_.api;
  // The emulator flavour needs both terminate calls, in this order; the plain flavour needs only
  // end.
  if (state_.emulatorFlavour) {
    if (a.terminate) a.terminate();
    if (a.emuTerminate) a.emuTerminate();
  } else if (a.end) {
    a.end();
  }
}

void LibraryMelodyPlayer::UnloadPlayerLibrary() {
  if (!Loaded()) return;
  // StopMelody runs the end notice. The release after it catches a function or file left over when
  // nothing was marked playing.
  StopMelody();
  if (state_.functionId >= 0 || state_.fileId > 0) ReleaseSound();
  TerminatePlayerLibrary();
  state_.module.Close();
  state_.api = {};
  state_.emulatorFlavour = false;
}

}  // namespace korvan
