/*
 * Builds the rows and totals of both file manager panes without touching the phone, plus helpers
 * that pick places and folders for the PC side. PC entries come from ReadLocalFolder, are ordered
 * by SortLocalEntries and become rows through LocalPaneRows. Phone rows join a phone listing with
 * the folders the profile names, so profile folders show even where the listing leaves them out.
 * Rows read from entries keep their entry's index, and rows made here carry -1.
 */
#include "phonelink/file_manager_panes.h"

#include <algorithm>

#include "platform/cp1251.h"

namespace korvan {

std::vector<LocalEntry> ReadLocalFolder(const std::filesystem::path& folder) {
  std::vector<LocalEntry> entries;
  std::error_code ec;
  // Iteration stops at the first error with what was read so far; folders denied by permission are
  // skipped instead of failing the read.
  for (auto it = std::filesystem::directory_iterator(folder, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    LocalEntry e;
    std::error_code ec2;
    e.name = it->path().filename().string();
    e.folder = it->is_directory(ec2);
    if (!e.folder) e.size = it->file_size(ec2);
    // A size that cannot be read becomes 0.
    if (ec2) e.size = 0;
    e.time = it->last_write_time(ec2);
    entries.push_back(std::move(e));
  }
  return entries;
}

void SortLocalEntries(std::vector<LocalEntry>& entries, int column) {
  std::stable_sort(entries.begin(), entries.end(), [column](const LocalEntry& a, const LocalEntry& b) {
    // Folders come before files, and unlike the phone pane folders are also ordered by the column.
    // Names compare in ASCII lower case, and the stable sort keeps read order for ties and unknown
    // columns.
    if (a.folder != b.folder) return a.folder;
    switch (column) {
      case 0: return AsciiLowerCopy(a.name) < AsciiLowerCopy(b.name);
      case 1: return AsciiLowerCopy(SplitExtension(a.name).second) < AsciiLowerCopy(SplitExtension(b.name).second);
      case 2: return a.size < b.size;
      case 3: return a.time < b.time;
      default: return false;
    }
  });
}

PaneRows LocalPaneRows(const std::vector<LocalEntry>& entries, const std::filesystem::path& folder) {
  PaneRows out;
  // Every folder but the root gets an up row, whose index -1 points at no entry.
  if (folder != folder.root_path()) out.rows.push_back({kRowUp, kUpRowCaption, "", kFolderWord, "", 0, -1});
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LocalEntry& e = entries[i];
    auto [stem, ext] = SplitExtension(e.name);
    // Each row keeps its entry's index i, so the row leads back to its entry whatever order the
    // rows take.
    out.rows.push_back({e.folder ? kRowFolder : kRowFile, std::move(stem), std::move(ext),
                        e.folder ? kFolderWord : FormatSize(e.size, false), "", static_cast<std::int64_t>(e.size),
                        static_cast<int>(i)});
    if (e.folder) {
      ++out.folders;
    } else {
      ++out.files;
      out.total += e.size;
    }
  }
  return out;
}

std::string PaneTotalsText(std::uint64_t total, int files, int folders) {
  // Two files, one folder and 3072 bytes give "Files: 2, folders: 1, 3 KB".
  return "Files: " + std::to_string(files) + ", folders: " + std::to_string(folders) + ", " + FormatSize(total, true);
}

std::pair<std::filesystem::path, std::string> LocalParent(const std::filesystem::path& folder) {
  // "/home/u/docs" gives "/home/u" and "docs".
  return {folder.parent_path(), folder.filename().string()};
}

// A listing name ends at the first "|"; a name without one is taken whole.
std::string ListingName(const PhoneListingEntry& entry) { return entry.name.substr(0, entry.name.find('|')); }

std::string ProfileDirLine(const ProfileDirList& dirs, const DescriptionLines* lines, std::string_view dir) {
  // The first entry with the folder's name and an index inside the lines wins; without lines or
  // such an entry the line is empty.
  for (const auto& [name, index] : dirs)
    if (name == dir && lines && index >= 0 && static_cast<std::size_t>(index) < lines->size())
      return (*lines)[static_cast<std::size_t>(index)];
  return {};
}

std::pair<std::string, std::string> PhoneParent(std::string_view dir) {
  const std::size_t slash = dir.rfind('/');
  std::string last(dir.substr(slash == std::string_view::npos ? 0 : slash + 1));
  // "/a/b" gives "/a" and "b"; "/a" and "a" both give "/" and "a".
  std::string parent = slash == 0 || slash == std::string_view::npos ? "/" : std::string(dir.substr(0, slash));
  return {std::move(parent), std::move(last)};
}

PaneRows PhonePaneRows(const PhoneListing& listing, const PhoneFolderView& s, const DescriptionLines* lines,
                       std::uint64_t profileCluster, int sortColumn) {
  PaneRows out;
  const PhoneDirProfile here = ReadDirProfile(ProfileDirLine(s.profileDirs, lines, s.currentDir));
  // A cluster named in the folder's own line wins over the profile-wide one.
  const std::uint64_t cluster = here.cluster > 0 ? here.cluster : profileCluster;
  if (s.currentDir != "/") out.rows.push_back({kRowUp, kUpRowCaption, "", kFolderWord, here.desc, 0, -1});
  // At the root the prefix is empty, so child paths read "/name" and not "//name".
  const std::string prefix = s.currentDir == "/" ? std::string() : s.currentDir;
  auto isProfileDir = [&](const std::string& path) {
    return std::any_of(s.profileDirs.begin(), s.profileDirs.end(), [&](const auto& d) { return d.first == path; });
  };
  auto descOf = [&](const std::string& path) {
    return ReadDirProfile(ProfileDirLine(s.profileDirs, lines, path)).desc;
  };
  std::vector<std::string> shownFolders;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const std::string name = ListingName(listing[i]);
    const std::int64_t size = listing[i].size;
    // In the pims and uafam modes a size of -1 marks a folder; otherwise only the profile's folder
    // list makes an entry a folder.
    const bool folder = ((s.pimsMode || s.uafamPaths) && size == -1) || isProfileDir(prefix + "/" + name);
    auto [stem, ext] = SplitExtension(name);
    PaneItem r{folder ? kRowFolder : kRowFile, std::move(stem), std::move(ext), {}, {}, size, static_cast<int>(i)};
    if (folder) {
      r.sizeText = kFolderWord;
      r.desc = descOf(prefix + "/" + name);
      shownFolders.push_back(name);
      ++out.folders;
    } else {
      // A size the listing did not give is shown as unknown and counts in no total.
      const auto bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
      r.sizeText = size == kUnknownSize ? "?" : FormatSize(bytes, false);
      out.total += bytes;
      // The rounded total is what the files take in whole clusters; sizes of 0 or below add
      // nothing.
      out.rounded += RoundUpToCluster(size, cluster);
      ++out.files;
    }
    out.rows.push_back(std::move(r));
  }
  // The profile's folders below this one, also where the phone's listing leaves them out.
  for (const auto& [path, index] : s.profileDirs) {
    // Only direct children are added: with prefix "/a", "/a/b" adds "b", while "/a", "/ab",
    // "/a/b/c" and names already listed are skipped.
    if (path.size() <= prefix.size() + 1 || path.compare(0, prefix.size() + 1, prefix + "/") != 0) continue;
    const std::string name = path.substr(prefix.size() + 1);
    if (name.find('/') != std::string::npos || std::find(shownFolders.begin(), shownFolders.end(), name) != shownFolders.end())
      continue;
    auto [stem, ext] = SplitExtension(name);
    out.rows.push_back({kRowFolder, std::move(stem), std::move(ext), kFolderWord, descOf(path), 0, -1});
    ++out.folders;
  }
  // The stable sort keeps listing order among rows ComparePhoneItems finds equal.
  std::stable_sort(out.rows.begin(), out.rows.end(), [sortColumn](const PaneItem& a, const PaneItem& b) {
    return ComparePhoneItems({a.kind, a.name, a.ext, a.size}, {b.kind, b.name, b.ext, b.size}, sortColumn);
  });
  return out;
}

std::string PhoneTotalsText(const PaneRows& rows) {
  return PaneTotalsText(rows.total, rows.files, rows.folders) + ", " + FormatSizeKb(rows.rounded) + " on the phone";
}

// -1 (nothing selected) gives 0, and 7 with 5 rows gives 4; with no rows the result is -1.
int RestoredRow(int selected, int count) { return selected < 0 ? 0 : std::min(selected, count - 1); }

std::vector<std::string> UserMountPoints(std::istream& mounts) {
  std::vector<std::string> places = {"/"};
  std::string device, point, type, rest;
  // Each line is read as device, mount point and type, and the rest of the line is discarded; "/"
  // is always the first place and each point is added once.
  while (mounts >> device >> point >> type && std::getline(mounts, rest)) {
    const bool user = point.rfind("/media/", 0) == 0 || point.rfind("/mnt/", 0) == 0 ||
                      point.rfind("/run/media/", 0) == 0 || point == "/home";
    if (user && std::find(places.begin(), places.end(), point) == places.end()) places.push_back(point);
  }
  return places;
}

int PlaceOfFolder(const std::vector<DrivePlace>& places, const std::string& folder) {
  int place = -1;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const std::string& p = places[i].folder;
    if (p.empty()) continue;
    // An exact match returns at once.
    if (folder == p) return static_cast<int>(i);
    if (p.size() > longest && !places[i].text.empty() && places[i].text[0] == '/' &&
        folder.compare(0, p.size(), p) == 0 && (p == "/" || folder[p.size()] == '/')) {
      place = static_cast<int>(i);
      longest = p.size();
    }
  }
  // -1 when no place holds the folder.
  return place;
}

std::optional<std::filesystem::path> TypedFolder(const std::string& text) {
  const std::filesystem::path typed = text;
  std::error_code ec;
  // Only an absolute path naming an existing folder is accepted; a relative path, a file or an
  // unreadable path gives nullopt.
  if (!typed.is_absolute() || !std::filesystem::is_directory(typed, ec)) return std::nullopt;
  std::filesystem::path folder = typed.lexically_normal();
  // Normalising keeps a trailing slash as an empty file name, so "/home/u/" is cut back to
  // "/home/u"; the root stays as it is.
  if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();
  return folder;
}

}  // namespace korvan
