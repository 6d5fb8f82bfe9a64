// The entry points of a sound emulator library as the melody player calls them. Every one takes
// and returns integers and pointers only, so a library written in C serves as well.
#pragma once

#include <cstdint>

extern "C" {
// The event callback a library calls when playback of a loaded sound ends (or another event
// happens); the argument is the library's event code.
typedef std::int32_t (*MaSoundCallback)(std::uint8_t event);

typedef std::int32_t (*MaSoundInitializeFn)(void);
typedef std::int32_t (*MaSoundCreateFn)(std::int32_t kind);
typedef std::int32_t (*MaSoundLoadFn)(std::int32_t func, const std::uint8_t* data, std::uint32_t size,
                                      std::int32_t mode, MaSoundCallback callback, void* ext);
typedef std::int32_t (*MaSoundOpenFn)(std::int32_t func, std::int32_t file, std::int32_t mode, void* ext);
typedef std::int32_t (*MaSoundStandbyFn)(std::int32_t func, std::int32_t file, void* ext);
typedef std::int32_t (*MaSoundStartFn)(std::int32_t func, std::int32_t file, std::int32_t loops, void* ext);
typedef std::int32_t (*MaSoundSeekFn)(std::int32_t func, std::int32_t file, std::uint32_t pos, std::int32_t flag,
                                      void* ext);
typedef std::int32_t (*MaSoundControlFn)(std::int32_t func, std::int32_t file, std::int32_t control, void* param,
                                         void* ext);
typedef std::int32_t (*MaSoundStopFn)(std::int32_t func, std::int32_t file, void* ext);
typedef std::int32_t (*MaSoundCloseFn)(std::int32_t func, std::int32_t file, void* ext);
typedef std::int32_t (*MaSoundUnloadFn)(std::int32_t func, std::int32_t file, void* ext);
typedef std::int32_t (*MaSoundEndFn)(void);
typedef std::int32_t (*MaSoundDeleteFn)(std::int32_t func);
typedef std::int32_t (*MaSoundGetEmuInfoFn)(std::int32_t what);
typedef std::int32_t (*MaSoundEmuInitializeFn)(std::int32_t rate, std::int32_t channels, std::int32_t flags,
                                               std::int32_t* out);
typedef std::int32_t (*MaSoundDeviceControlFn)(std::int32_t command, std::int32_t a, std::int32_t b, std::int32_t c);
typedef std::int32_t (*MaSoundTerminateFn)(void);
typedef std::int32_t (*MaSoundEmuTerminateFn)(void);
}

namespace korvan {

// Control codes of MaSound_Control the player sends.
inline constexpr std::int32_t kMaControlVolume = 0;     // param: the volume 0..127
inline constexpr std::int32_t kMaControlReset = 5;      // param: none
// MaSound_Load's mode for a sound that plays from the caller's buffer.
inline constexpr std::int32_t kMaLoadFromBuffer = 1;

}  // namespace korvan
