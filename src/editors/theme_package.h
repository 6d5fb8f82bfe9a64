// Theme packages beyond the index file: which tree nodes a package offers, the names its files
// get on disk (safe segments, no clashes, never outside the package folder), and how an index's
// entries find their place in the package tree and their resource in the firmware tree.
// Text here is in the program's code page (Windows-1251), as the editors and descriptions keep it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "editors/resource_kind.h"
#include "editors/theme_index.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "platform/status.h"

namespace korvan {

// A node that a package never offers, with its subtree: key bindings, patches, menus and the
// groups of unrecognised resources.
bool ThemeSkipsNode(std::string_view line, std::string_view captionCp1251);
bool ThemeGroupLine(std::string_view line);

// A parent path as the sub-folder of its files: the sub-folder characters as "_", and each
// segment made harmless (control characters as "_", a segment of dots only as "_").
std::string ThemeSafeSubFolder(std::string_view parentPath);
// A title or caption as one file name: the same, and "\" as "_" too.
std::string ThemeSafeTitle(std::string_view title);

// The file on disk of a name relative to the package folder ("Pictures\Logo.bmp"); nullopt when
// the name would leave the folder (a ".." segment, a drive or an absolute path, control
// characters) or names no file.
std::optional<std::filesystem::path> ThemePackageFile(const std::filesystem::path& folder, std::string_view relative);
// Whether `file`, links followed, lies inside the package `folder`.
bool InsideThemePackage(const std::filesystem::path& folder, const std::filesystem::path& file);

// The relative names handed out for one package: a name already taken (ignoring case, as the
// package may be read on a system that does) gets "_2", "_3" ... before its extension. A picture
// of several frames claims its frame names too.
class ThemeFileNames {
 public:
  std::string Claim(std::string_view name, int frames = 0);

 private:
  bool Free(std::string_view name, int frames) const;
  static std::string Key(std::string_view name);
  std::set<std::string> used_;
};

enum class ThemeEntryKind { Icon, Img, Mmf, Lang, Font, ColorTheme, Unknown };

// One index line, read.
struct ThemeEntryValues {
  ThemeEntryKind kind = ThemeEntryKind::Unknown;
  std::string path;   // as written; for a melody the folder, "\" and its title
  std::string elementTitle;  // a melody's: the last segment of `path` as written
  std::string index;  // empty when absent
  std::string title;
  std::string filename;
  int left = 0, top = 0, width = 0, height = 0, bpp = 0;
  int count = 0;  // frames; 0 when absent
  bool raw = false;
  std::string charsets;
  // An entry in the package tree is a child of the node at `path` captioned with its title.
  bool numbered() const;
};
ThemeEntryValues ReadThemeEntry(std::string_view line);

// The ranges of a `charsets` value that are plain ("0020-007F": hex digits on both sides of one
// "-"), joined by ","; each other one goes to `rejected`. Only plain ranges make strip names, as
// anything else could name a file outside the package.
std::string ThemePlainCharsets(std::string_view charsets, std::vector<std::string>& rejected);

// The copy of the resource tree the import links against; node 0 is the root.
struct ThemeFirmwareTree {
  std::vector<ThemeTreeNode> nodes;
  std::vector<std::string> lineTitles;  // per node: the `title` of its description line, or ""
  std::vector<std::uint32_t> highs;     // per node: the high half of its node value (item number)
};

struct ThemeLinkedEntry {
  std::size_t line = 0;                // index into ThemeIndex::lines
  std::size_t node = 0;                // its node in the package tree
  std::optional<std::size_t> link;     // its node in the firmware tree
};
struct ThemePackageTree {
  std::vector<ThemeTreeNode> nodes;  // node 0 the root
  std::vector<ThemeLinkedEntry> entries;
};
// Entries whose path has more segments than this are left out.
inline constexpr std::ptrdiff_t kThemePathDepth = 64;
// The package tree of an index and each entry's link by its tree path (melodies also by their
// title, fonts also by their number).
ThemePackageTree BuildThemePackageTree(const ThemeIndex& index, ThemeFirmwareTree& firmware);

// The sub-folder, "\" and the name; a name directly below the root keeps its leading "\" when
// `alwaysSlash`.
std::string ThemeInFolder(const std::string& subFolder, const std::string& name, bool alwaysSlash);

// What the end of an export run left on disk. Texts are UTF-8, for the user.
struct ThemePackageOutcome {
  bool placed = false;  // the new package stands in the folder
  std::string why;      // what went wrong on the way; empty when nothing did
  std::string onDisk;   // what the folder holds now, when that is more than the new package
};

// One export run's package: the names handed out (the index's own first), the index lines of the
// resources written and what could not be written. The kinds write into a folder of the run's
// own inside the package folder; only at the end do the files take their places, the index last,
// so a run that does not finish leaves an earlier package whole.
class ThemePackageWriter {
 public:
  explicit ThemePackageWriter(std::filesystem::path folder = {});
  // A run not finished takes its written files with it.
  ~ThemePackageWriter();
  ThemePackageWriter(ThemePackageWriter&& other) noexcept;
  ThemePackageWriter& operator=(ThemePackageWriter&& other) noexcept;
  ThemePackageWriter(const ThemePackageWriter&) = delete;
  ThemePackageWriter& operator=(const ThemePackageWriter&) = delete;

  // Makes the folder the kinds write into and notes the earlier package, if any (done by the
  // first hand-over when not called).
  Status Begin();
  const std::filesystem::path& folder() const { return folder_; }
  // The folder holds an index from before the run.
  bool earlierPackage() const { return earlier_; }
  std::string Claim(std::string_view name, int frames = 0) { return names_.Claim(name, frames); }
  // The file to write for a relative name; empty when the package refuses the name
  // (it would lead out of the package folder).
  std::filesystem::path FileOf(std::string_view relative) const;
  // The file to write for `relative` with its sub-folder made; empty when it may not be written:
  // the package refuses the name (an empty one names no file) or the sub-folder cannot be made.
  std::filesystem::path FileIn(const std::string& subFolder, const std::string& relative);
  bool MakeSubFolder(const std::string& subFolder, const std::string& relative) {
    return !FileIn(subFolder, relative).empty();
  }
  // True when the file `relative` names was written in this run.
  bool Written(std::string_view relative) const;
  void Add(std::string_view element, const ThemeEntryFields& fields);
  // `path` in the program's code page.
  void Failed(std::string_view path, std::string_view why);
  // Once the kind's export ran: the entry, with `filename` last, when the file is there; else
  // the failure of the resource at `path`.
  void Finish(std::string_view element, ThemeEntryFields fields, const std::string& relative, std::string_view path);

  // The end of the run. The files written and `indexText` as the index take their places when
  // the run is `whole` (every ticked resource written, not stopped) or the folder held no
  // package before; a file they replace that the earlier index named goes, any other is kept
  // aside and named. Otherwise, and when anything fails on the way, the folder is left as it was
  // before the run and the files written go.
  ThemePackageOutcome Complete(std::string_view indexText, bool whole);

  std::vector<TagLine>& lines() { return lines_; }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  struct Move;
  ThemePackageOutcome Place(std::string_view indexText);
  std::string Discard();
  bool NamedBefore(const std::filesystem::path& file) const;

  std::filesystem::path folder_;
  std::filesystem::path staging_;  // the run's own folder; empty until begun or once finished
  std::filesystem::path realFolder_, realStaging_;  // both with every link resolved, once begun
  bool earlier_ = false;
  // The files the earlier index names: by their place, and per name the frames or font ranges.
  struct EarlierFile {
    int frames = 0;
    std::set<std::string> ranges;
  };
  std::map<std::filesystem::path, EarlierFile> named_;
  ThemeFileNames names_;
  std::vector<TagLine> lines_;
  std::vector<std::string> failures_;
};

// The export's choices.
struct ThemeExportOptions {
  bool changedIconsOnly = true;
  bool changedMelodiesOnly = true;
  bool changedFontsOnly = true;
  bool rawPictures = true;
};

// One ticked resource as its kind's export is given it. Captions are in the program's code page.
struct ThemeExportItem {
  explicit ThemeExportItem(ThemePackageWriter& into) : package(into) {}
  ThemePackageWriter& package;
  ResourceNodeId id = kNoNode;              // its node in the resource tree
  ResourceNodeData data;                    // the node's value
  NodeRef node;
  ResourceKind kind = ResourceKind::None;
  std::string path;    // the captions below the root, joined
  std::string parent;  // the parent's path
  std::string sub;     // the parent's path as the files' sub-folder
  std::string last;    // the resource's own caption
  ThemeExportOptions options;
};

// The export of one file: `write` is given the file `relative` names (when the package takes the
// name), and the entry is added once the file is there.
void ExportThemeFile(ThemeExportItem& item, std::string_view element, ThemeEntryFields fields,
                     const std::string& relative, const std::function<void(const std::filesystem::path&)>& write);

// One ticked index entry as the kind of its linked resource is given it.
struct ThemeImportItem {
  explicit ThemeImportItem(const ThemeEntryValues& values) : entry(values) {}
  const ThemeEntryValues& entry;
  std::filesystem::path folder;  // the package folder
  std::filesystem::path file;    // the entry's file there (a regular file, unless framed or a font)
  ResourceNodeId id = kNoNode;   // the linked resource's node
  ResourceNodeData data;         // its value
  ResourceKind kind = ResourceKind::None;  // the linked resource's
  std::function<void(const std::string& why)> skip;  // the entry is not applied, or not wholly
};

}  // namespace korvan
