// Starting an external program with an argument list: no shell, no quoting, no waiting.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/status.h"

namespace korvan {

// Starts `program` with `args` (after the program name) in `workingFolder` (unchanged when
// empty) and does not wait for it. The child is reaped by a detached waiter, so it never stays
// a zombie. Fails when the program cannot be executed.
Status SpawnDetached(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workingFolder = {});

}  // namespace korvan
