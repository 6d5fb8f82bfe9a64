// The recently opened image paths shown in the File menu.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace korvan {

// Newest first; at most five after each TrimForMenu. Paths compare by their exact text.
class RecentFiles {
 public:
  static constexpr std::size_t kMenuLimit = 5;

  // Puts the path at the front, moving an entry with the same text there.
  void Add(const std::filesystem::path& p);
  // Removes every entry with the same text.
  void Remove(const std::filesystem::path& p);
  const std::vector<std::filesystem::path>& Items() const { return items_; }
  // As read from the settings file; duplicates stay until TrimForMenu.
  void SetItems(std::vector<std::filesystem::path> items);
  // Drops later duplicates (case matters), then every entry past the fifth.
  void TrimForMenu();

 private:
  std::vector<std::filesystem::path> items_;
};

}  // namespace korvan
