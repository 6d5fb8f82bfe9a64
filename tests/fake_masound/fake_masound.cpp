// A stand-in sound emulator library: exports the MaSound_ names, records every call with its
// arguments, answers with results a test sets, and fires the stored callback from a thread of
// its own. Compiled several times with entry points left out (FAKE_OMIT_*) or the emulator
// flavour's extra entry points added (FAKE_EMULATOR).
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// Exports each function with C linkage and default visibility, so a loader can find it by its
// plain name.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// gMutex guards gLog, gResults and gCallback.
std::mutex gMutex;
// One "Name(args)" line per call, newline-ended, in call order.
std::string gLog;
// Holds answers a test set per entry point name. A name with no entry answers with that entry
// point's own fallback.
std::map<std::string, std::int32_t> gResults;
std::int32_t (*gCallback)(std::uint8_t) = nullptr;
// Load's default answer, returned as the file handle when no result is set.
std::int32_t gNextFile = 7;
// Stays -1 until a Control call with control 0 and a parameter, and is set back to -1 by
// FakeMa_Reset.
std::int32_t gLastVolume = -1;

// Logs the call and picks its answer under one lock. For example, after FakeMa_SetResult("Load",
// -3), Load logs its line and returns -3.
std::int32_t Record(const std::string& name, const std::string& args, std::int32_t fallback) {
  std::lock_guard lock(gMutex);
  gLog += name + "(" + args + ")\n";
  auto it = gResults.find(name);
  return it == gResults.end() ? fallback : it->second;
}
// Joins values with commas and no spaces: Args({3, 0, 1}) gives "3,0,1", and an empty list gives
// "".
std::string Args(std::initializer_list<long long> values) {
  std::string s;
  for (long long v : values) {
    if (!s.empty()) s += ",";
    s += std::to_string(v);
  }
  return s;
}
}  // namespace

// Test controls.
EXPORT const char* FakeMa_Log() {
  // The copy is static, so the returned pointer outlives the call; the next FakeMa_Log call
  // overwrites it.
  static std::string copy;
  std::lock_guard lock(gMutex);
  copy = gLog;
  return copy.c_str();
}
// gNextFile is left as it is.
EXPORT void FakeMa_Reset() {
  std::lock_guard lock(gMutex);
  gLog.clear();
  gResults.clear();
  gCallback = nullptr;
  gLastVolume = -1;
}
EXPORT void FakeMa_SetResult(const char* name, std::int32_t value) {
  std::lock_guard lock(gMutex);
  gResults[name] = value;
}
EXPORT std::int32_t FakeMa_LastVolume() { return gLastVolume; }
// Calls the stored callback on another thread and waits for it; -1 without a callback.
EXPORT std::int32_t FakeMa_FireCallback(std::uint8_t event) {
  // The callback is read under the lock but run without it. The callback thread may call MaSound_
  // functions, which take gMutex while this thread waits in join.
  std::int32_t (*cb)(std::uint8_t);
  {
    std::lock_guard lock(gMutex);
    cb = gCallback;
  }
  if (cb == nullptr) return -1;
  std::int32_t result = 0;
  // result is captured by reference, and join finishes the write before result is returned.
  std::thread([&] { result = cb(event); }).join();
  return result;
}

EXPORT std::int32_t MaSound_Initialize() { return Record("Initialize", "", 0); }
#ifndef FAKE_OMIT_CREATE
EXPORT std::int32_t MaSound_Create(std::int32_t kind) { return Record("Create", Args({kind}), 1); }
#endif
EXPORT std::int32_t MaSound_Load(std::int32_t func, const std::uint8_t* data, std::uint32_t size, std::int32_t mode,
                                 std::int32_t (*callback)(std::uint8_t), void* ext) {
  // The first byte shows that the buffer is readable and the one the caller gave.
  const int first = (data != nullptr && size > 0) ? data[0] : -1;
  // Logs size, mode, the first byte (-1 for null or empty data), and whether a callback and ext
  // were given, as 1 or 0.
  const std::int32_t r = Record("Load", Args({func, size, mode, first, callback != nullptr, ext != nullptr}), gNextFile);
  std::lock_guard lock(gMutex);
  // Only a positive answer stores the callback, so a Load failed through FakeMa_SetResult leaves
  // none to fire.
  if (r > 0) gCallback = callback;
  return r;
}
EXPORT std::int32_t MaSound_Open(std::int32_t f, std::int32_t d, std::int32_t mode, void*) {
  return Record("Open", Args({f, d, mode}), 0);
}
EXPORT std::int32_t MaSound_Standby(std::int32_t f, std::int32_t d, void*) { return Record("Standby", Args({f, d}), 0); }
#ifndef FAKE_OMIT_START
EXPORT std::int32_t MaSound_Start(std::int32_t f, std::int32_t d, std::int32_t loops, void*) {
  return Record("Start", Args({f, d, loops}), 0);
}
#endif
EXPORT std::int32_t MaSound_Seek(std::int32_t f, std::int32_t d, std::uint32_t pos, std::int32_t flag, void*) {
  return Record("Seek", Args({f, d, pos, flag}), 0);
}
EXPORT std::int32_t MaSound_Control(std::int32_t f, std::int32_t d, std::int32_t control, void* param, void*) {
  long long value = -1;
  // The parameter is read as one int32 when given; without one, value stays -1 in the log.
  if (param != nullptr) value = *static_cast<std::int32_t*>(param);
  // Control 0 with a parameter records its value for FakeMa_LastVolume.
  if (control == 0 && param != nullptr) gLastVolume = static_cast<std::int32_t>(value);
  return Record("Control", Args({f, d, control, value}), 0);
}
EXPORT std::int32_t MaSound_Stop(std::int32_t f, std::int32_t d, void*) { return Record("Stop", Args({f, d}), 0); }
EXPORT std::int32_t MaSound_Close(std::int32_t f, std::int32_t d, void*) { return Record("Close", Args({f, d}), 0); }
EXPORT std::int32_t MaSound_Unload(std::int32_t f, std::int32_t d, void*) {
  const std::int32_t r = Record("Unload", Args({f, d}), 0);
  std::lock_guard lock(gMutex);
  // Unload clears the callback whatever its answer, so FakeMa_FireCallback returns -1 afterwards.
  gCallback = nullptr;
  return r;
}
EXPORT std::int32_t MaSound_End() { return Record("End", "", 0); }
EXPORT std::int32_t MaSound_Delete(std::int32_t f) { return Record("Delete", Args({f}), 0); }
EXPORT std::int32_t MaSound_DeviceControl(std::int32_t c, std::int32_t a, std::int32_t b, std::int32_t d) {
  return Record("DeviceControl", Args({c, a, b, d}), 0);
}
#ifdef FAKE_EMULATOR
// Answers 8 unless a result is set for "GetEmuInfo".
EXPORT std::int32_t MaSound_GetEmuInfo(std::int32_t what) { return Record("GetEmuInfo", Args({what}), 8); }
EXPORT std::int32_t MaSound_EmuInitialize(std::int32_t rate, std::int32_t ch, std::int32_t flags, std::int32_t* out) {
  // out gets 42 before the call is logged, even when a set result makes the call report failure.
  if (out != nullptr) *out = 42;
  return Record("EmuInitialize", Args({rate, ch, flags, out != nullptr}), 0);
}
EXPORT std::int32_t MaSound_Terminate() { return Record("Terminate", "", 0); }
EXPORT std::int32_t MaSound_EmuTerminate() { return Record("EmuTerminate", "", 0); }
#endif
