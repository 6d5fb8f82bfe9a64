// Starting an external program with an argument list: no shell, no quoting, no waiting.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace korvan {

// Starts `program` with `args` (after the program name) in `workingFolder` (unchanged when
// empty) and does not wait for it. The child is reaped by a detached waiter, so it never stays
// a zombie. Fails when the program cannot be executed.
Status SpawnDetached(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workingFolder = {});

// A started program whose end the caller learns without waiting for it: `fd` becomes readable
// when the program has ended, and ReadWatchedExit then gives its exit code. The caller closes
// `fd`; the program runs on when it does.
struct WatchedSpawn {
  Status status;
  int fd = -1;
};
WatchedSpawn SpawnWatched(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const std::filesystem::path& workingFolder = {});
// The exit code once `fd` is readable: 0 to 255, or 128 + the signal that ended the program;
// nullopt when none could be read.
std::optional<int> ReadWatchedExit(int fd);

}  // namespace korvan
