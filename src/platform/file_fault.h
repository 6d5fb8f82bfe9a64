// A seam for tests of what a failing disk leaves behind. The atomic writer asks the hook before
// each sync, link and rename it makes; a non-zero answer fails that step with that errno, as the
// disk would. Nothing in the programs sets it; a test sets it while no other thread writes files.
#pragma once

#include <filesystem>
#include <functional>
#include <utility>

namespace korvan {

enum class FileStep { Sync, Link, Rename };

// `path`: the target being synced, the name being made, the name being replaced.
using FileFaultHook = std::function<int(FileStep step, const std::filesystem::path& path)>;

// Sets the hook (an empty one: none) and gives back the one it replaces.
FileFaultHook SetFileFaultHook(FileFaultHook hook);

// A hook that fails the nth step (counted from 1) of the kind `step` with `error`; every other
// step runs. `fired`, when given, is set when it failed one.
FileFaultHook FailNthFileStep(FileStep step, int nth, int error, bool* fired = nullptr);

// Sets a hook for the lifetime of the object.
class ScopedFileFault {
 public:
  explicit ScopedFileFault(FileFaultHook hook) : previous_(SetFileFaultHook(std::move(hook))) {}
  ~ScopedFileFault() { SetFileFaultHook(std::move(previous_)); }
  ScopedFileFault(const ScopedFileFault&) = delete;
  ScopedFileFault& operator=(const ScopedFileFault&) = delete;

 private:
  FileFaultHook previous_;
};

}  // namespace korvan
