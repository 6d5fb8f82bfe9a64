// A private folder for the targets that must go through files, made once per process and
// removed at exit.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace korvan::fuzz {

class TempFolder {
 public:
  TempFolder() {
    // Uses /dev/shm when it exists, else /tmp; mkdtemp replaces the trailing X's in place, so the
    // pattern must be a writable buffer.
    std::string pattern = (std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/korvan-fuzz-XXXXXX");
    // If mkdtemp fails, path_ stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps cleanup at exit from throwing.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline const std::filesystem::path& FuzzFolder() {
  // Made on the first call and destroyed at process exit, which removes the folder.
  static TempFolder folder;
  return folder.path();
}

inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  // Truncation keeps a longer earlier write from leaving bytes behind.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace korvan::fuzz
