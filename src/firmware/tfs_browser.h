// What the TFS browser does to an open TFS image: the listing of one folder, and adding,
// replacing, deleting, renaming and exporting files inside the image buffer, the two Java suite
// lists and the raw picture values. The files' bytes stay back to back in listing order, so
// every change moves the bytes behind it and lays the offsets anew; the used end is always the
// end of the last file. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "firmware/tfs_image.h"
#include "platform/status.h"

namespace korvan {

// The open TFS image as the browser changes it: the listing, the buffer and the description
// lines its entries point into.
struct TfsContext {
  TfsImage& tfs;
  FirmwareImage& image;
  const DescriptionLines& lines;
};

// The folder the list shows, from its `dir` line.
struct TfsFolderState {
  std::string currentPath;  // with a trailing "/" ("/" for the root)
  std::string desc;
  std::string ext;
  std::string mask;
  std::uint64_t size = 0;
  std::uint64_t maxFiles = 0;
  int fileRows = 0;
  int folderRows = 0;
  bool melodyFolder() const { return ext == "mel"; }
  bool numberedMelodies() const { return mask == "melody$$"; }
};

enum class TfsRowKind { Parent, Folder, File };

struct TfsRow {
  TfsRowKind kind = TfsRowKind::File;
  int index = 0;         // the folder entry of a folder row, the file entry of a file row
  std::string path;      // the folder a folder row leads to; the file's path
  std::string caption;   // name without its extension
  std::string ext;       // extension without the dot
  std::string sizeText;  // bytes, or the folder word
  std::string desc;
  std::string name() const { return ext.empty() ? caption : caption + "." + ext; }
};

struct TfsFolderListing {
  TfsFolderState state;
  std::vector<TfsRow> rows;  // sorted with TfsListCompare
};

inline constexpr std::string_view kTfsFolderWord = "<folder>";

// The rows of `folderPath` ("/", "/java" or "/java/"): the parent row away from the root, one row
// per sub-folder among those the tree shows (names that differ only in case once), one per file
// directly inside. Every row's index is its entry's place in the whole listing.
TfsFolderListing ShowTfsFolder(const TfsContext& ctx, std::string_view folderPath);
// The row order: the parent row first, folders before files, then caption and extension byte by
// byte. True when `a` sorts before `b`.
bool TfsListCompare(const TfsRow& a, const TfsRow& b);
// The folder a tree node of BuildTfsFolderTree stands for ("/" for the root).
std::string TfsFolderPathOfNode(const TfsImage& tfs, const ResourceTreeModel& tree, ResourceNodeId node);

// The file entry of `path` (ASCII letters compared without case), or -1.
int FindTfsFile(const TfsImage& tfs, std::string_view path);
bool TfsFileExists(const TfsImage& tfs, std::string_view path);

// A plain file name for the listing: not empty, no "/", "|", CR, LF or other control character,
// not "." or "..".
Status CheckTfsFileName(std::string_view name);

// Stores `bytes` under `path`, replacing a file of that path. The room (the buffer's capacity and
// the image's maxsize) is checked before anything changes, so a refused replace keeps the old
// file. The new entry goes into its folder's run of files in byte order of the paths.
Status InsertTfsFile(const TfsContext& ctx, std::string_view path, std::span<const std::uint8_t> bytes);
// Removes the file and its bytes; false when there is no such file.
bool DeleteTfsFile(const TfsContext& ctx, std::string_view path);
// Renames file `index` within its folder. Refuses a bad name and a name that is already taken
// (the unchanged name included). When a ".jad" is involved the suite lists of `shownFolder` are
// rebuilt.
Status RenameTfsFile(const TfsContext& ctx, int index, std::string_view newName, std::string_view shownFolder);
// The end of a caption edit in the list: refused for folder and parent rows and in a "melody$$"
// folder; the typed text keeps the row's extension and must not equal a listed name.
Status TfsListEndEdit(const TfsContext& ctx, const TfsFolderListing& listing, const TfsRow& row,
                      std::string_view typedText);

// A name as a plain file name for the PC: cut at NUL, separators and control characters become
// "_", never "." or ".."; `fallback` when nothing is left.
std::string SanitiseExportName(std::string_view name, std::string_view fallback = "file");
// The file name an export proposes: the file's name, or in a melody folder the title in its name
// header with the extension ".mmf"; always a plain name.
std::string TfsExportName(const TfsContext& ctx, int index, const TfsFolderState& state);
// The bytes an export writes: the whole file, or in a melody folder the SMAF data after the name
// header (its length word + 8, at most what the file holds).
std::optional<std::span<const std::uint8_t>> TfsExportBytes(const TfsContext& ctx, int index, bool melodyFolder);
// The bytes playback hands to the player: the file without its name header when its name holds
// ".mel" and the image gives melodies one.
std::optional<std::span<const std::uint8_t>> TfsPlayBytes(const TfsContext& ctx, int index);
// The program folder's temporary file a TFS file is played from: "temp.mel" for a melody slot,
// "temp." and the lower-cased extension of a melody file, "temp.dat" for anything else; every
// one of them is among the names the close deletes.
std::string TfsPlayTempName(std::string_view fileName);
// Writes those bytes to `target` atomically.
Status ExportTfsFile(const TfsContext& ctx, int index, const std::filesystem::path& target, bool melodyFolder);

// The suite lists: one record per name, a zero byte, a length byte and the name's bytes.
struct JavaSuiteListFile {
  std::vector<std::string> names;
  // Names longer than 255 bytes are cut at a character boundary.
  std::vector<std::uint8_t> Encode() const;
  static Status Decode(std::span<const std::uint8_t> bytes, JavaSuiteListFile& out);
};
inline constexpr std::string_view kJavaSuitesPath = "/java/suites.utf";
inline constexpr std::string_view kJavaSuiteNamesPath = "/java/suitesName.utf";
// Rewrites both lists from the ".jad" files in "/java/" when `shownFolder` is "/java/": per suite
// its name without "_suite" and with "_" appended, and its MIDlet-Name (the suite's name when
// the ".jad" has none), so the lists stay one entry per suite.
Status RebuildJavaSuites(const TfsContext& ctx, std::string_view shownFolder);

// The lowest "melodyNN.mel" number from 1 to `maxFiles` that no file of the folder uses.
std::optional<std::string> NextMelodyName(const TfsImage& tfs, std::string_view folderPath, std::uint64_t maxFiles);

struct TfsAddResult {
  int added = 0;
  bool suitesRebuilt = false;
  std::string message;  // why the add stopped (a warning), empty when every file went in
};
// Adds the PC files to the shown folder in order, as the add button does: a melody folder gives
// each file a name header and ".mel"; a "melody$$" folder numbers them and, when full, replaces
// the selected ".mel" row (`selectedRowName`) or stops; ".jad" and ".jar" get "_suite". Stops at
// the first file that does not fit; earlier files stay added.
TfsAddResult AddTfsFiles(const TfsContext& ctx, const TfsFolderState& state,
                         const std::vector<std::filesystem::path>& pcFiles, std::string_view selectedRowName = {});

// A raw ("ani") picture of a file line: its geometry with a zero width or height taken from the
// file's size. Not previewable when a side or the depth is 0 or a side is beyond kTfsRawMaxSide.
struct TfsRawPicture {
  bool present = false;  // the file has a `file` line of type "ani"
  int width = 0;
  int height = 0;
  int bpp = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::string desc;
  bool previewable() const { return present && width > 0 && height > 0 && bpp > 0; }
};
inline constexpr int kTfsRawMaxSide = 4096;
TfsRawPicture TfsRawPictureOf(const TfsContext& ctx, int index);
// Writes the encoded pixels at the file's offset, never more than the file's size.
Status ApplyTfsRawPicture(const TfsContext& ctx, int index, std::span<const std::uint8_t> encoded);

}  // namespace korvan
