/*
 * Holds recently opened paths, newest first, compared by their exact text. Add moves a path to the
 * front. SetItems may bring in duplicates, and TrimForMenu drops them and keeps at most kMenuLimit
 * entries.
 */
#include "core/recent_files.h"

#include <algorithm>

namespace korvan {

namespace {
bool SameText(const std::filesystem::path& a, const std::filesystem::path& b) {
  // The exact text: path equality would treat "a//b" and "a/b" as one entry.
  return a.native() == b.native();
}
}  // namespace

void RecentFiles::Add(const std::filesystem::path& p) {
  // Removing first leaves one entry per text. For example, Add("a") on [b, a] gives [a, b].
  Remove(p);
  items_.insert(items_.begin(), p);
}

void RecentFiles::Remove(const std::filesystem::path& p) {
  std::erase_if(items_, [&](const std::filesystem::path& item) { return SameText(item, p); });
}

void RecentFiles::SetItems(std::vector<std::filesystem::path> items) { items_ = std::move(items); }

void RecentFiles::TrimForMenu() {
  std::vector<std::filesystem::path> kept;
  for (const auto& item : items_) {
    const bool seen = std::any_of(kept.begin(), kept.end(),
                                  [&](const std::filesystem::path& k) { return SameText(k, item); });
    if (!seen) kept.push_back(item);
  }
  // After duplicates are dropped, seven distinct entries become the first five, which are the
  // newest.
  if (kept.size() > kMenuLimit) kept.resize(kMenuLimit);
  items_ = std::move(kept);
}

}  // namespace korvan
