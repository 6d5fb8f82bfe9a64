/*
 * Finds the program's paths and manages one temporary folder per process. gTempFolder, guarded by
 * gTempMutex, caches that folder, so repeated calls return the same path. Clearing it lets a later
 * call make a fresh folder, while the exit hook is installed only once.
 */
#include "platform/program_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

namespace korvan {
namespace {

std::mutex gTempMutex;
std::filesystem::path gTempFolder;
bool gAtExitInstalled = false;

void RemoveAtExit() { RemoveProcessTempFolder(); }

}  // namespace

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Empty when /proc cannot be read; ProgramFolder then returns an empty path as well.
  return ec ? std::filesystem::path() : p;
}

std::filesystem::path ProgramFolder() {
  if (const char* home = std::getenv("KORVAN_HOME"); home != nullptr && *home != '\0') {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(home, ec);
    return ec ? std::filesystem::path(home) : p.lexically_normal();
  }
  return ExecutablePath().parent_path();
}

bool IsFolderWritable(const std::filesystem::path& folder) {
  return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::filesystem::path ProcessTempFolder() {
  std::lock_guard lock(gTempMutex);
  if (!gTempFolder.empty()) return gTempFolder;
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "korvan-XXXXXX").string();
  // mkdtemp fills in the X's in place and creates the folder with mode 0700. On failure nothing is
  // cached, so the next call tries again.
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  gTempFolder = pattern;
  if (!gAtExitInstalled) {
    gAtExitInstalled = true;
    std::atexit(RemoveAtExit);
  }
  return gTempFolder;
}

void RemoveProcessTempFolder() {
  std::lock_guard lock(gTempMutex);
  if (gTempFolder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(gTempFolder, ec);
  gTempFolder.clear();
}

std::filesystem::path UserConfigFolder() {
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory specification requires.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x == '/') return x;
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return std::filesystem::path(h) / ".config";
  return {};
}

}  // namespace korvan
