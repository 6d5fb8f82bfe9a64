// An open TFS image: the ".tfs" file's bytes in the image buffer and its ".cfg" listing, the
// matching `tfs` section of the description library, the folder tree and the save of the pair.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/progress_sink.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "firmware/free_space.h"
#include "firmware/resource_tree.h"
#include "firmware/tfs_listing.h"
#include "platform/status.h"

namespace korvan {

class DescriptionLibrary;

struct TfsImage {
  TfsListing listing;             // folders, files, version, kept lines
  std::filesystem::path tfsPath;  // the two files of the pair
  std::filesystem::path cfgPath;
  std::uint64_t maxSize = 0;      // `maxsize` of the matched `tfs` line, 0 for none
  int tfsFirstLine = 0;           // the matched section in the current description (0: none)
  int tfsLastLine = 0;

  std::vector<TfsFolderEntry>& folders() { return listing.folders; }
  const std::vector<TfsFolderEntry>& folders() const { return listing.folders; }
  std::vector<TfsFileEntry>& files() { return listing.files; }
  const std::vector<TfsFileEntry>& files() const { return listing.files; }
  std::uint64_t melPrefix() const { return listing.melPrefix(); }
};

// The most folders the tree shows: they fill it beside its root within the tree's node budget.
// A listing of more keeps them all (and saves them all); the others are not browsed.
inline constexpr std::size_t kMaxTfsFolders = kMaxTreeNodes - 1;

// `path` with its extension replaced by ".cfg".
std::filesystem::path TfsListingPathFor(const std::filesystem::path& path);

struct TfsDescriptionMatch {
  int fileIndex = -1;  // into DescriptionLibrary::files; -1 when no `tfs` line has the version
  int line = 0;        // the `tfs` line in that file
};
// The first `tfs` line (in library order) whose `version` equals `version` exactly and whose
// `phones` names the first four letters of the image's file name (without regard to case);
// without such a line the first one of that version.
TfsDescriptionMatch FindTfsDescription(const DescriptionLibrary& library, std::string_view version,
                                       std::string_view tfsFileName);

// The `dir` line of `path` and the `file` line of a file path in the section [first, last] of
// `lines` (0 for none). Folders compare exactly, files without regard to ASCII case.
int FindTfsDirLine(const DescriptionLines& lines, int first, int last, std::string_view path);
int FindTfsFileLine(const DescriptionLines& lines, int first, int last, std::string_view path);

struct TfsOpenReport {
  ResourceTreeModel tree;             // the root and a node per folder, each level sorted
  std::vector<std::string> warnings;  // UTF-8
};

// Reads the listing beside the ".tfs" whose bytes are in `image` (usedEnd is their length),
// makes the matching description current and fills `tfs`. The used end becomes the end of the
// listed files' data: bytes the ".tfs" holds past it are not part of the image, and listed
// files that run past the bytes read are kept (read as zeros) and reported. The buffer grows
// when the listed data needs it; a listing that needs more than an image can hold is refused.
// `foldersOnly` reads the folders alone (used end 0). Every folder and file is kept, also past
// what the tree shows (a warning says so). On failure `tfs` is empty.
Status OpenTfsListing(TfsImage& tfs, FirmwareImage& image, DescriptionLibrary& library, bool foldersOnly,
                      TfsOpenReport& report);

// The folder tree: a root "TFS (name)" and a node per folder under its parent's node (the root
// when the parent is not listed), node data lineIndex = the folder's index; every level sorted
// by caption. Captions are Windows-1251. At most kMaxTfsFolders folders are shown.
ResourceTreeModel BuildTfsFolderTree(const TfsImage& tfs);

// The free-space display of a TFS image.
FreeSpaceGauge ShowTfsFreeSpace(const TfsImage& tfs, const FirmwareImage& image);

// Writes the ".tfs" (the used bytes) and the ".cfg" beside `target`, together: both are
// replaced or neither is, and a failure's message says what is on disk. Refused
// before anything is written when the files' sizes do not add up to the used end or their
// offsets are not back to back. On success the pair's paths become the written ones.
Status SaveTfsImage(TfsImage& tfs, const FirmwareImage& image, const std::filesystem::path& target,
                    ProgressSink* progress = nullptr);

}  // namespace korvan
