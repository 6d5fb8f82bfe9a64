// The rules of the file manager's two panes as plain functions: what a PC folder and a phone
// folder list as rows and in which order, their totals, the ways into and out of folders, and
// the drive box's places. The Qt panes show what these return.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "firmware/description_lines.h"
#include "phonelink/file_man.h"
#include "phonelink/file_manager_conversions.h"

namespace korvan {

// The size column's word for folders and the up row, in both panes.
inline constexpr const char* kFolderWord = "<folder>";
inline constexpr const char* kUpRowCaption = " ..";

// One row of either pane as the rules give it; the pane turns it into its shown texts.
struct PaneItem {
  PaneRowKind kind = kRowFile;
  std::string name;  // without extension; PC rows UTF-8, phone rows Windows-1251
  std::string ext;   // without the dot
  std::string sizeText;
  std::string desc;  // phone folders and the up row: the folder's description
  std::int64_t size = 0;
  int entry = -1;    // index in the listing; -1 the up row or a folder only the profile names
  std::string FullName() const { return ext.empty() ? name : name + "." + ext; }
};

struct PaneRows {
  std::vector<PaneItem> rows;
  std::uint64_t total = 0;    // bytes of the files
  std::uint64_t rounded = 0;  // phone: the files' sizes each rounded up to the folder's cluster
  int files = 0;
  int folders = 0;
};

// ---------------------------------------------------------------- the PC pane

struct LocalEntry {
  std::string name;  // UTF-8, with extension
  bool folder = false;
  std::uint64_t size = 0;
  std::filesystem::file_time_type time{};
};

// The folder's entries in the order the file system gives them; entries it will not show are
// left out, a size it will not tell counts 0.
std::vector<LocalEntry> ReadLocalFolder(const std::filesystem::path& folder);
// Folders first, then by the column: 0 name, 1 extension (both case ignored), 2 size, 3 time;
// any other column keeps the order within folders and files.
void SortLocalEntries(std::vector<LocalEntry>& entries, int column);
// The up row unless the folder is its root, then a row for each entry.
PaneRows LocalPaneRows(const std::vector<LocalEntry>& entries, const std::filesystem::path& folder);
// "Files: n, folders: m, size".
std::string PaneTotalsText(std::uint64_t total, int files, int folders);

// Going up: the parent folder and the name of the folder left, which the pane selects.
std::pair<std::filesystem::path, std::string> LocalParent(const std::filesystem::path& folder);

// ---------------------------------------------------------------- the phone pane

// The name of a listing entry (the text before an optional "|").
std::string ListingName(const PhoneListingEntry& entry);
// The profile's folders: name ("/Sounds") and the index of its `dir` line.
using ProfileDirList = std::vector<std::pair<std::string, int>>;
// The profile's `dir` line of the phone folder `dir`; empty when the profile does not name it.
std::string ProfileDirLine(const ProfileDirList& dirs, const DescriptionLines* lines, std::string_view dir);
// Going up: the parent folder ("/" at the top) and the name of the folder left.
std::pair<std::string, std::string> PhoneParent(std::string_view dir);

// The phone folder a pane shows, and what of the session decides how its entries show.
struct PhoneFolderView {
  std::string currentDir = "/";
  ProfileDirList profileDirs;
  bool pimsMode = false;
  bool uafamPaths = false;
  static PhoneFolderView Of(const FileManState& state) {
    return {state.CurrentDir, state.ProfileDirs, state.PimsMode, state.UafamPaths};
  }
};

// The rows of the folder: the up row below the top, an entry a folder when the profile names it
// (or, with PIMS mode or root-prefixed paths, when its size is -1), the profile's folders below
// this one that the phone did not list, all sorted by ComparePhoneItems. The rounded total uses
// the folder's own `cluster`, else `profileCluster`.
PaneRows PhonePaneRows(const PhoneListing& listing, const PhoneFolderView& folder, const DescriptionLines* lines,
                       std::uint64_t profileCluster, int sortColumn);
// The totals sentence with the space the files take on the phone.
std::string PhoneTotalsText(const PaneRows& rows);

// The row to select again after a refill: row 0 when none was, the last when the old one is gone.
int RestoredRow(int selected, int count);

// ---------------------------------------------------------------- the drive box

// A place of the drive box: its text and the folder it stands for.
struct DrivePlace {
  std::string text;
  std::string folder;
};
// "/" and the mount points of `mounts` (lines as /proc/self/mounts has them) where a user's
// disks are: below /media, /mnt or /run/media, and /home; each once, in their order.
std::vector<std::string> UserMountPoints(std::istream& mounts);
// The place that names `folder`: the one that is the folder, else the longest mount point
// ("/" + ...) it lies below; -1 when none.
int PlaceOfFolder(const std::vector<DrivePlace>& places, const std::string& folder);
// A folder typed into the drive box: an absolute path of a folder, without its trailing "/".
std::optional<std::filesystem::path> TypedFolder(const std::string& text);

}  // namespace korvan
