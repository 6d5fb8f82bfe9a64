// The ".cfg" listing of a TFS image: the folders and the files whose bytes lie back to back in
// the ".tfs" file. Names stay as the listing holds them (UTF-8), so saving writes them back
// unchanged. Reading checks every size before anything uses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace korvan {

struct TfsFolderEntry {
  std::string path;  // absolute, "/" separators, ASCII letters lower-cased, no trailing "/"
  int line = 0;      // its `dir` line in the current description, 0 for none
  friend bool operator==(const TfsFolderEntry&, const TfsFolderEntry&) = default;
};

struct TfsFileEntry {
  std::string name;         // the full path, UTF-8 as listed
  std::uint64_t size = 0;
  int line = 0;             // its `file` line in the current description, 0 for none
  std::uint64_t offset = 0; // where its bytes start in the image buffer
  friend bool operator==(const TfsFileEntry&, const TfsFileEntry&) = default;
};

struct TfsListing {
  std::vector<std::string> commentLines;  // "#" lines, in order
  bool hasVersion = false;
  std::string version;       // the TFSVERSION value
  std::string numDirLine;    // kept as read ("" when absent)
  std::string maxFilesLine;  // kept as read ("" when absent)
  std::uint64_t maxFiles = 0;
  std::vector<TfsFolderEntry> folders;
  std::vector<TfsFileEntry> files;  // offsets from 0, back to back in listing order

  // The melody name-header length: 32 for up to 200 files, none above.
  std::uint64_t melPrefix() const { return maxFiles <= 200 ? 32 : 0; }
  // The end of the last file's data (the sum of the sizes).
  std::uint64_t dataEnd() const;
};

// No file in a listing may be larger than this (the largest image buffer).
inline constexpr std::uint64_t kMaxTfsFileSize = 256ull << 20;

// A line the listing leaves out: not a listing line, or one out of its place (a folder outside
// SET_DIR ... END_DIR, a file outside SET_FILE ... END_FILE, a FILE_SIZE without its FILE_NAME).
struct TfsDroppedLine {
  std::size_t number = 0;  // 1-based
  std::string text;        // as read
};

// Parses the listing's bytes (CR LF or LF lines). Keywords are the trimmed text before ":" (or
// the whole trimmed line), compared without regard to case but as whole words, so a file named
// "END_DIR.txt" is just a name. FILE_SIZE must be the line right after its FILE_NAME and a
// decimal number; otherwise the listing is refused with the line number. `foldersOnly` skips
// every file. The lines left out go to `dropped` when given (blank lines do not count, nor the
// file lines a folders-only read skips).
Status ParseTfsListing(std::string_view text, TfsListing& out, bool foldersOnly = false,
                       std::vector<TfsDroppedLine>* dropped = nullptr);

// The warning an open gives for the lines left out of `listingName` ("" for none).
std::string TfsDroppedLinesWarning(std::string_view listingName, const std::vector<TfsDroppedLine>& dropped);

// The listing's bytes: comments, version, the NUM_DIR and MAXFILES lines as kept, the folders
// (the folder "/drm" with a trailing "/" when the version contains "TFS4.0"), the files, "END_TFS";
// CR LF line ends.
std::string FormatTfsListing(const TfsListing& listing);

// Puts every file's offset right after the previous one's bytes, from 0.
void RelayTfsOffsets(std::vector<TfsFileEntry>& files);

// TFS paths compare with ASCII letters folded, one rule for folders and files.
bool TfsPathEqual(std::string_view a, std::string_view b);
bool TfsPathStartsWith(std::string_view path, std::string_view prefix);
// A file's folder: the path through its last "/" without that "/" ("/" for a top-level file).
std::string TfsParentFolder(std::string_view path);
// The text after the last "/".
std::string_view TfsBaseName(std::string_view path);

}  // namespace korvan
