// Small helpers for tests that touch the file system.
#pragma once

#include <cstdint>
#include <filesystem>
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
// True when `program` is on PATH.
bool HaveProgram(std::string_view program);

}  // namespace korvan::testing
