// A folder marked as in use by the programs running from it. A program holds its program folder
// for as long as it runs; a tool that rewrites the folder's files (make-demo) holds it alone, and
// only while no program does. The mark is a lock on the folder itself (no file is made in it); it
// goes with the process, however that ends.
#pragma once

#include <filesystem>
#include <optional>

namespace korvan {

class FolderUse {
 public:
  FolderUse() = default;
  FolderUse(FolderUse&& other) noexcept;
  FolderUse& operator=(FolderUse&& other) noexcept;
  FolderUse(const FolderUse&) = delete;
  FolderUse& operator=(const FolderUse&) = delete;
  ~FolderUse();

  // Held beside any number of other programs; waits while a tool holds the folder alone. Holds
  // nothing when the folder cannot be opened or locked (a folder that is not there, a file
  // system without locks): the program runs all the same.
  static FolderUse Shared(const std::filesystem::path& folder);
  // Held alone, without waiting: nothing while a program holds the folder. A folder that cannot be
  // opened or locked for another reason gives a use that holds nothing, as no program can hold
  // it either.
  static std::optional<FolderUse> Alone(const std::filesystem::path& folder);

  bool held() const { return fd_ >= 0; }

 private:
  explicit FolderUse(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace korvan
