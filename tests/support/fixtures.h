// Small helpers for tests that touch the file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace korvan::testing {

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// Runs a command line through /bin/sh (tests only: fixed commands with paths they made), returns
// its exit code and fills `output` with its standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);
// Runs `body` in a child process that has dropped root's rights (it runs as "nobody" when the
// test runs as root, as CI does), so tests of refused permissions run everywhere. Returns 0 when
// `body` returned true, 1 when it returned false, kCannotDropRights when rights could not be
// dropped. GoogleTest assertions inside `body` do not reach the parent: return the verdict.
inline constexpr int kCannotDropRights = 77;
int RunWithoutRootRights(const std::function<bool()>& body);

// True when `program` is on PATH.
bool HaveProgram(std::string_view program);

}  // namespace korvan::testing
