/*
 * Writes a theme package into a folder and links a read index to the firmware's caption tree.
 * ThemeFileNames gives each exported file a name no other file of the run holds.
 * ThemePackageWriter hands out paths in a run folder inside the package folder and records one
 * index line per file found there. Complete calls Place, which moves the earlier index and
 * anything in the way aside, moves the new files in with the index last, and then either deletes
 * what the earlier package held or undoes each move. Every relative name must stay inside the
 * package, also through links.
 */
#include "editors/theme_package.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "core/markup.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/text.h"

namespace korvan {

namespace fs = std::filesystem;

namespace {

// "Unrecognised" in the code page, as the finders caption their groups (two spellings occur).
constexpr std::string_view kUnrecognised1 = "\xCD\xE5\xEE\xEF\xEE\xE7\xED\xE0\xED\xED\xEE\xE5";
constexpr std::string_view kUnrecognised2 = "\xCD\xE5\xEE\xEF\xEE\xE7\xED\xE0\xED\xEE\xE5";

// Control characters and DEL become "_". A segment of dots only, such as "." or "..", becomes as
// many underscores, so no segment names the folder itself or its parent.
std::string SafeSegment(std::string segment) {
  for (char& c : segment)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  if (!segment.empty() && segment.find_first_not_of('.') == std::string::npos) segment.assign(segment.size(), '_');
  return segment;
}

// Unlike Segments this keeps empty pieces: "a,,b," split at "," gives "a", "", "b" and "", and an
// empty text gives one empty piece, so callers skip empty pieces themselves.
std::vector<std::string> SplitPath(std::string_view path, std::string_view separators) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find_first_of(separators, at), path.size());
    out.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// "+" stands in no name a package writes, so these folders never meet one of its files.
constexpr std::string_view kRunFolderName = ".index.rmi+new";
constexpr std::string_view kKeptFolderName = ".index.rmi+kept";

// A new folder `name` below `folder`, or "name-2", "name-3" ... when the name is taken.
std::optional<std::filesystem::path> NewFolderIn(const std::filesystem::path& folder, std::string_view name,
                                                 std::string& error) {
  // create_directory returns false both when the name is taken and when the folder cannot be made.
  // symlink_status tells the two apart: only a free name that still failed ends the search with
  // the system's message, and a dangling link counts as taken.
  for (int n = 1; n <= 999; ++n) {
    const std::filesystem::path at = folder / (std::string(name) + (n == 1 ? std::string() : "-" + std::to_string(n)));
    std::error_code ec, there;
    if (std::filesystem::create_directory(at, ec)) return at;
    if (std::filesystem::symlink_status(at, there).type() == std::filesystem::file_type::not_found) {
      error = ec ? ec.message() : "it could not be made";
      return std::nullopt;
    }
  }
  error = "every name for it is taken";
  return std::nullopt;
}

std::string FolderOf(std::string_view path) {
  const std::size_t at = path.rfind('\\');
  return std::string(at == std::string_view::npos ? std::string_view() : path.substr(0, at));
}

// The package tree as it grows: each node's first child of a caption found at once, so an
// index of many entries at paths of their own is not walked again for every line.
class PackageNodes {
 public:
  explicit PackageNodes(std::vector<ThemeTreeNode>& nodes) : nodes_(nodes) {}
  // A new child is appended even when a sibling has this caption; try_emplace keeps the earliest
  // one in `first_`, so At resolves a caption to the first child just as FindThemeNodeByPath does.
  std::size_t Add(std::size_t parent, std::string caption) {
    nodes_.push_back({caption, {}});
    const std::size_t id = nodes_.size() - 1;
    nodes_[parent].children.push_back(id);
    first_.try_emplace({parent, std::move(caption)}, id);
    return id;
  }
  // As FindThemeNodeByPath with create.
  std::size_t At(std::string_view path) {
    // Empty segments are skipped and missing ones added: with nothing yet, "A\B" adds "A" and "B"
    // and returns "B"; an empty path returns the root 0.
    std::size_t at = 0;
    for (std::string& segment : SplitPath(path, "\\")) {
      if (segment.empty()) continue;
      const auto found = first_.find({at, segment});
      at = found != first_.end() ? found->second : Add(at, std::move(segment));
    }
    return at;
  }

 private:
  std::vector<ThemeTreeNode>& nodes_;
  std::map<std::pair<std::size_t, std::string>, std::size_t> first_;
};

}  // namespace

bool ThemeGroupLine(std::string_view line) { return Contains(line, "<group"); }

// Keybinding, patch and menu lines are left out whatever the caption; a group line is left out
// only when its code-page caption is one of the two spellings above.
bool ThemeSkipsNode(std::string_view line, std::string_view captionCp1251) {
  if (Contains(line, "<keybind") || Contains(line, "<patches") || Contains(line, "<menus")) return true;
  return Contains(line, "<group ") && (captionCp1251 == kUnrecognised1 || captionCp1251 == kUnrecognised2);
}

// The five characters are replaced first, then each "\" segment goes through SafeSegment:
// "Pics\.." gives "Pics\__". An empty path stays empty, since splitting it would give one empty
// segment; otherwise the loop's trailing "\" is dropped.
std::string ThemeSafeSubFolder(std::string_view parentPath) {
  const std::string replaced = ThemeSubFolder(parentPath);
  std::string out;
  if (replaced.empty()) return out;
  for (const std::string& segment : SplitPath(replaced, "\\")) out += SafeSegment(segment) + "\\";
  out.pop_back();
  return out;
}

// A "\" becomes "_" as well, so a title stays one path segment below its sub-folder.
std::string ThemeSafeTitle(std::string_view title) {
  std::string out = ThemeFileTitle(title);
  for (char& c : out)
    if (c == '\\') c = '_';
  return SafeSegment(std::move(out));
}

namespace {

// Whether the real path `real` lies below the real folder `realFolder`.
bool RealBelow(const std::filesystem::path& realFolder, const std::filesystem::path& real) {
  // std::mismatch compares element by element. The folder must be used up and the path must have
  // at least one element left, so the folder is not below itself.
  const auto [end, rest] = std::mismatch(realFolder.begin(), realFolder.end(), real.begin(), real.end());
  return end == realFolder.end() && rest != real.end();
}

// ThemePackageFile below `folder`, whose real place is `realFolder` (none: no file).
std::optional<std::filesystem::path> PackageFileBelow(const std::filesystem::path& folder,
                                                      const std::filesystem::path& realFolder,
                                                      std::string_view relative) {
  // An empty real place means the folder could not be resolved, and then no name is accepted.
  if (realFolder.empty()) return std::nullopt;
  std::filesystem::path out = folder;
  std::vector<std::string> names;
  // Both separators split; empty pieces and "." are dropped, while "..", a ":" or a control
  // character refuses the whole name: "Pics/./a.bmp" gives folder/Pics/a.bmp, and "Pics\..\a.bmp"
  // gives none.
  for (const std::string& segment : SplitPath(relative, "\\/")) {
    if (segment.empty() || segment == ".") continue;
    if (segment == ".." || Contains(segment, ":")) return std::nullopt;
    for (char c : segment)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    names.push_back(Cp1251ToUtf8(segment));
    out /= names.back();
  }
  if (names.empty()) return std::nullopt;
  // A link inside the package may not lead out of it either. The names are followed one by one
  // from the folder's real place; from a link met on the way the rest is resolved whole, and what
  // is not there yet is taken as it is named.
  std::filesystem::path real = realFolder;
  for (std::size_t i = 0; i < names.size(); ++i) {
    real /= names[i];
    std::error_code ec;
    const std::filesystem::file_type type = std::filesystem::symlink_status(real, ec).type();
    if (type == std::filesystem::file_type::symlink) {
      for (std::size_t k = i + 1; k < names.size(); ++k) real /= names[k];
      real = std::filesystem::weakly_canonical(real, ec);
      if (ec) return std::nullopt;
      break;
    }
    // Beyond a name that is not there, nothing can be a link yet, so the rest is appended as
    // named; this check comes before the error check.
    if (type == std::filesystem::file_type::not_found) {
      for (std::size_t k = i + 1; k < names.size(); ++k) real /= names[k];
      break;
    }
    if (ec) return std::nullopt;
  }
  // The lexical path below `folder` is returned; the resolved one only decides whether it is
  // accepted.
  if (!RealBelow(realFolder, real)) return std::nullopt;
  return out;
}

// weakly_canonical resolves links and ".." in the part that exists; a failure gives an empty path,
// which PackageFileBelow refuses.
std::filesystem::path RealPlace(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::weakly_canonical(folder, ec);
  return ec ? std::filesystem::path() : real;
}

}  // namespace

std::optional<std::filesystem::path> ThemePackageFile(const std::filesystem::path& folder, std::string_view relative) {
  return PackageFileBelow(folder, RealPlace(folder), relative);
}

// Also false when either path cannot be resolved.
bool InsideThemePackage(const std::filesystem::path& folder, const std::filesystem::path& file) {
  const std::filesystem::path realFolder = RealPlace(folder);
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(file, ec);
  return !realFolder.empty() && !ec && RealBelow(realFolder, real);
}

// Lower-cased in the code page with "/" as "\", so "Pics/A.bmp" and "pics\a.bmp" claim the same
// name.
std::string ThemeFileNames::Key(std::string_view name) {
  std::string key = Cp1251Lower(name);
  for (char& c : key)
    if (c == '/') c = '\\';
  return key;
}

// A picture of several frames is written as "name_1" to "name_k", so each frame name must be free,
// and the bare name is not checked.
bool ThemeFileNames::Free(std::string_view name, int frames) const {
  if (frames > 1) {
    for (int k = 1; k <= frames; ++k)
      if (used_.count(Key(ThemeFrameFileName(name, k)))) return false;
    return true;
  }
  return used_.count(Key(name)) == 0;
}

// Candidates are the name, then "_2", "_3" and so on built from the original name: with "a.bmp"
// taken, the next claim gets "a_2.bmp". Claiming 3 frames reserves "a_1.bmp" to "a_3.bmp" but not
// "a.bmp".
std::string ThemeFileNames::Claim(std::string_view name, int frames) {
  std::string chosen(name);
  for (int n = 2; !Free(chosen, frames); ++n) {
    // "_n" goes before the extension; ThemeFrameFileName places it the same way.
    chosen = ThemeFrameFileName(name, n);
  }
  if (frames > 1) {
    for (int k = 1; k <= frames; ++k) used_.insert(Key(ThemeFrameFileName(chosen, k)));
  } else {
    used_.insert(Key(chosen));
  }
  return chosen;
}

// A range is kept only as hex digits, one "-" and hex digits, with both sides non-empty.
// "0020-007F,zz,,0410-044F" gives "0020-007F,0410-044F" and adds "zz" to `rejected`; empty pieces
// vanish unreported, and digit count and case are not checked.
std::string ThemePlainCharsets(std::string_view charsets, std::vector<std::string>& rejected) {
  std::string out;
  for (const std::string& range : SplitPath(charsets, ",")) {
    const std::size_t dash = range.find('-');
    bool plain = dash != std::string::npos && dash > 0 && dash + 1 < range.size();
    for (std::size_t i = 0; plain && i < range.size(); ++i)
      plain = i == dash || std::isxdigit(static_cast<unsigned char>(range[i]));
    if (plain) {
      out += (out.empty() ? "" : ",") + range;
    } else if (!range.empty()) {
      rejected.push_back(range);
    }
  }
  return out;
}

// These entries stand for one item of a node: BuildThemePackageTree gives each its own package
// node titled `title` and links it by its 1-based `index` among the firmware node's children.
bool ThemeEntryValues::numbered() const {
  return kind == ThemeEntryKind::Icon || kind == ThemeEntryKind::ColorTheme ||
         (kind == ThemeEntryKind::Img && !index.empty());
}

ThemeEntryValues ReadThemeEntry(std::string_view line) {
  ThemeEntryValues e;
  // The kind comes from how the line starts, except "<mmf ", which may stand anywhere in it; a
  // line matching none keeps the default kind.
  if (line.rfind("<icon ", 0) == 0) e.kind = ThemeEntryKind::Icon;
  else if (line.rfind("<img ", 0) == 0) e.kind = ThemeEntryKind::Img;
  else if (Contains(line, "<mmf ")) e.kind = ThemeEntryKind::Mmf;
  else if (line.rfind("<lang ", 0) == 0) e.kind = ThemeEntryKind::Lang;
  else if (line.rfind("<font ", 0) == 0) e.kind = ThemeEntryKind::Font;
  else if (line.rfind("<colortheme ", 0) == 0) e.kind = ThemeEntryKind::ColorTheme;
  e.path = GetTagAttr(line, "path");
  e.index = GetTagAttr(line, "index");
  e.title = GetTagAttr(line, "title");
  e.filename = GetTagAttr(line, "filename");
  e.left = ParseNumber(GetTagAttr(line, "left"));
  e.top = ParseNumber(GetTagAttr(line, "top"));
  e.width = ParseNumber(GetTagAttr(line, "width"));
  e.height = ParseNumber(GetTagAttr(line, "height"));
  e.bpp = ParseNumber(GetTagAttr(line, "bpp"));
  e.count = ParseNumber(GetTagAttr(line, "count"));
  e.raw = GetTagAttr(line, "type") == "raw";
  e.charsets = GetTagAttr(line, "charsets");
  // A melody's path ends in its element's caption. That caption moves to `elementTitle` and the
  // title takes its place: path "Melodies\Ring" with title "Song" gives "Melodies\Song" and
  // elementTitle "Ring".
  if (e.kind == ThemeEntryKind::Mmf) {
    const std::string folder = FolderOf(e.path);
    e.elementTitle = LastPathSegment(e.path);
    e.path = folder.empty() ? e.title : folder + "\\" + e.title;
  }
  return e;
}

ThemePackageTree BuildThemePackageTree(const ThemeIndex& index, ThemeFirmwareTree& firmware) {
  ThemePackageTree out;
  out.nodes.push_back({});
  PackageNodes package(out.nodes);
  // A root is made for an empty firmware tree, and the titles and numbers are sized to the nodes
  // so any child index can be read below.
  if (firmware.nodes.empty()) firmware.nodes.push_back({});
  firmware.lineTitles.resize(firmware.nodes.size());
  firmware.highs.resize(firmware.nodes.size());
  for (std::size_t i = 0; i < index.lines.size(); ++i) {
    const std::string& line = index.lines[i];
    if (Contains(line, "<theme")) continue;
    const ThemeEntryValues e = ReadThemeEntry(line);
    // The resource tree is a few levels deep; a path of thousands of levels is no entry, and
    // would nest the package tree deeper than its items can be freed.
    if (std::count(e.path.begin(), e.path.end(), '\\') >= kThemePathDepth) continue;
    ThemeLinkedEntry entry;
    // `line` is the position among the index's lines with skipped lines counted, so it still names
    // the right line after a skip.
    entry.line = i;
    if (e.numbered()) {
      entry.node = package.Add(package.At(e.path), e.title);
      const std::int64_t item = ParseNumber(e.index);
      // Index 3 links the third child, children[2]; zero, a negative number or one beyond the
      // children leaves no link.
      if (const auto at = FindThemeNodeByPath(firmware.nodes, e.path, false);
          at && item >= 1 && static_cast<std::uint64_t>(item) <= firmware.nodes[*at].children.size())
        entry.link = firmware.nodes[*at].children[static_cast<std::size_t>(item - 1)];
    } else {
      entry.node = package.At(e.path);
      entry.link = FindThemeNodeByPath(firmware.nodes, e.path, false);
      if (entry.link == 0u) entry.link.reset();  // the root is no resource
    }
    // A melody whose caption changed is found by its title, a font by its number.
    if (!entry.link && (e.kind == ThemeEntryKind::Mmf || e.kind == ThemeEntryKind::Font)) {
      // A melody matches the child whose line title equals its old caption. A font matches the
      // child whose `highs` value is its index plus one, so index 2 finds the child with 3.
      if (const auto folder = FindThemeNodeByPath(firmware.nodes, FolderOf(e.path), false)) {
        const std::string& last = e.elementTitle;
        const std::int64_t number = ParseNumber(e.index);
        for (std::size_t child : firmware.nodes[*folder].children) {
          const bool match = e.kind == ThemeEntryKind::Mmf ? !last.empty() && firmware.lineTitles[child] == last
                                                           : static_cast<std::int64_t>(firmware.highs[child]) == number + 1;
          if (match) {
            entry.link = child;
            break;
          }
        }
      }
    }
    out.entries.push_back(entry);
  }
  return out;
}

// An empty sub-folder with `alwaysSlash` still gets the separator: ("", "a.bmp", true) gives
// "\a.bmp".
std::string ThemeInFolder(const std::string& subFolder, const std::string& name, bool alwaysSlash) {
  if (subFolder.empty() && !alwaysSlash) return name;
  return subFolder + "\\" + name;
}

// The write runs only when FileIn gave a path. Finish runs either way, and when no regular file
// stands there afterwards it records a failure instead of an index line.
void ExportThemeFile(ThemeExportItem& item, std::string_view element, ThemeEntryFields fields,
                     const std::string& relative, const std::function<void(const std::filesystem::path&)>& write) {
  if (const std::filesystem::path file = item.package.FileIn(item.sub, relative); !file.empty()) write(file);
  item.package.Finish(element, std::move(fields), relative, item.path);
}

// Claiming the index's own name first keeps every exported file off "index.rmi" in any letter
// case.
ThemePackageWriter::ThemePackageWriter(std::filesystem::path folder) : folder_(std::move(folder)) {
  names_.Claim(kThemeIndexName);
}

// A run that was never placed or discarded still has its run folder, which is removed here with
// errors ignored.
ThemePackageWriter::~ThemePackageWriter() {
  std::error_code ec;
  if (!staging_.empty()) fs::remove_all(staging_, ec);
}

// The run folder's path is taken from `other` and left empty there, so only this writer removes
// that folder.
ThemePackageWriter::ThemePackageWriter(ThemePackageWriter&& other) noexcept
    : folder_(std::move(other.folder_)),
      staging_(std::exchange(other.staging_, {})),
      realFolder_(std::move(other.realFolder_)),
      realStaging_(std::move(other.realStaging_)),
      earlier_(other.earlier_),
      named_(std::move(other.named_)),
      names_(std::move(other.names_)),
      lines_(std::move(other.lines_)),
      failures_(std::move(other.failures_)) {}

ThemePackageWriter& ThemePackageWriter::operator=(ThemePackageWriter&& other) noexcept {
  if (this != &other) {
    std::error_code ec;
    // This writer's own run folder is removed before it takes over `other`'s.
    if (!staging_.empty()) fs::remove_all(staging_, ec);
    folder_ = std::move(other.folder_);
    staging_ = std::exchange(other.staging_, {});
    realFolder_ = std::move(other.realFolder_);
    realStaging_ = std::move(other.realStaging_);
    earlier_ = other.earlier_;
    named_ = std::move(other.named_);
    names_ = std::move(other.names_);
    lines_ = std::move(other.lines_);
    failures_ = std::move(other.failures_);
  }
  return *this;
}

Status ThemePackageWriter::Begin() {
  // Only the first call does work; later calls keep the run folder and what was read.
  if (!staging_.empty()) return Status::Ok();
  std::error_code ec;
  const fs::path index = folder_ / std::string(kThemeIndexName);
  // Anything at the index's place, even a dangling link, counts as an earlier package; Complete
  // then places only a whole export.
  earlier_ = fs::symlink_status(index, ec).type() != fs::file_type::not_found;
  named_.clear();
  if (earlier_)
    if (const auto old = ReadThemeIndex(index)) {
      for (const TagLine& line : old->lines) {
        const ThemeEntryValues e = ReadThemeEntry(line);
        const auto file = e.filename.empty() ? std::nullopt : ThemePackageFile(folder_, e.filename);
        if (!file) continue;
        EarlierFile& named = named_[file->lexically_normal()];
        if (e.kind == ThemeEntryKind::Img) named.frames = std::max(named.frames, e.count);
        std::vector<std::string> rejected;
        if (e.kind == ThemeEntryKind::Font)
          for (std::string& range : SplitPath(ThemePlainCharsets(e.charsets, rejected), ","))
            if (!range.empty()) named.ranges.insert(std::move(range));
      }
    }
  std::string error;
  const auto made = NewFolderIn(folder_, kRunFolderName, error);
  if (!made)
    return Status::Fail("No folder for the new package could be made in " + QuotedPath(folder_) + ": " + error + ".");
  staging_ = *made;
  // Every name is checked against these while the run goes, where its file will stand and where
  // it is written first.
  realFolder_ = RealPlace(folder_);
  realStaging_ = RealPlace(staging_);
  return Status::Ok();
}

std::filesystem::path ThemePackageWriter::FileOf(std::string_view relative) const {
  // The name is checked where the file will stand: no link there may lead it out of the package.
  if (staging_.empty() || !PackageFileBelow(folder_, realFolder_, relative)) return {};
  // The name must also stay inside the run folder, where the file is written first; the returned
  // path lies there.
  return PackageFileBelow(staging_, realStaging_, relative).value_or(std::filesystem::path());
}

// A failed Begin gives an empty path.
std::filesystem::path ThemePackageWriter::FileIn(const std::string& subFolder, const std::string& relative) {
  if (staging_.empty() && !Begin()) return {};
  std::filesystem::path file = FileOf(relative);
  if (file.empty() || subFolder.empty()) return file;
  // The sub-folder passes the same two checks and is made in the run folder. create_directories
  // returns false for one that already stands, so is_directory accepts it then; a file's path
  // comes back only once its folder exists.
  const auto at = PackageFileBelow(folder_, realFolder_, subFolder) ? PackageFileBelow(staging_, realStaging_, subFolder)
                                                                      : std::nullopt;
  std::error_code ec;
  if (at && (std::filesystem::create_directories(*at, ec) || std::filesystem::is_directory(*at, ec))) return file;
  return {};
}

// This looks in the run folder, not the package folder.
bool ThemePackageWriter::Written(std::string_view relative) const {
  std::error_code ec;
  const std::filesystem::path file = FileOf(relative);
  return !file.empty() && std::filesystem::is_regular_file(file, ec);
}

void ThemePackageWriter::Add(std::string_view element, const ThemeEntryFields& fields) {
  lines_.push_back(ThemeEntryLine(element, fields));
}

// The path is turned from the code page into UTF-8 so the message in `failures_` is UTF-8
// throughout.
void ThemePackageWriter::Failed(std::string_view path, std::string_view why) {
  failures_.push_back(Cp1251ToUtf8(path) + ": " + std::string(why));
}

// "filename" goes last, after the caller's attributes, and only for a file that stands in the run
// folder.
void ThemePackageWriter::Finish(std::string_view element, ThemeEntryFields fields, const std::string& relative,
                                std::string_view path) {
  if (!Written(relative)) {
    Failed(path, "no file was written");
    return;
  }
  fields.attributes.emplace_back("filename", relative);
  Add(element, fields);
}

bool ThemePackageWriter::NamedBefore(const fs::path& file) const {
  // Normalizing the same way Begin did lets "a/./b.bmp" match "a/b.bmp".
  const fs::path at = file.lexically_normal();
  if (named_.count(at)) return true;
  // A frame ("name_2.bmp") or a font strip ("name_0020-007F.bmp") of a name the index holds.
  const std::string stem = at.stem().string();
  // Only the last "_" splits: "pic_2.bmp" is looked up as a part of "pic.bmp" in the same folder.
  const std::size_t cut = stem.rfind('_');
  if (cut == std::string::npos) return false;
  const auto base = named_.find(at.parent_path() / (stem.substr(0, cut) + at.extension().string()));
  if (base == named_.end()) return false;
  const std::string suffix = stem.substr(cut + 1);
  // At most nine digits keep std::stoi within int range. With "pic.bmp" named at a count of 3,
  // "pic_2.bmp" is a frame and "pic_4.bmp" is not.
  const bool number = !suffix.empty() && suffix.size() <= 9 &&
                      std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (number) {
    const int k = std::stoi(suffix);
    if (k >= 1 && k <= base->second.frames) return true;
  }
  // A strip matches its range exactly as the earlier index wrote it: "f_0020-007F.bmp" for the
  // range "0020-007F".
  return base->second.ranges.count(suffix) > 0;
}

// The run is forgotten before it is removed, so the destructor does not try again. With no run, or
// once it is removed, the text is empty; otherwise it names where the files stay and starts with a
// space for appending.
std::string ThemePackageWriter::Discard() {
  std::error_code ec;
  const fs::path run = std::exchange(staging_, {});
  if (run.empty() || (fs::remove_all(run, ec), !ec)) return {};
  return " The files written are left in " + QuotedPath(run) + ".";
}

// One step of putting the package in place: what stood at `target` went to `kept` (none when
// nothing stood there), then the new file came.
struct ThemePackageWriter::Move {
  fs::path target;
  fs::path kept;
  bool movedIn = false;
  bool folder = false;  // a whole folder of new files, where none stood
};

ThemePackageOutcome ThemePackageWriter::Place(std::string_view indexText) {
  ThemePackageOutcome out;
  const std::string asBefore =
      (earlier_ ? "The earlier package in " : "The folder ") + QuotedPath(folder_) + " is as it was";
  const fs::path index(kThemeIndexName);
  // The index is written into the run folder first, so a failure here or in the listing leaves the
  // package folder untouched.
  if (Status s = WriteFileAtomic(staging_ / index, indexText); !s) {
    out.why = "The index could not be written: " + s.message;
    out.onDisk = asBefore + "; none of the new files were kept." + Discard();
    return out;
  }
  // Every file the run wrote, in name order, and the index last; and the run's folders that hold
  // files only, which go in place whole where no folder of that name stands.
  std::vector<fs::path> files;
  // A run folder stays true while only regular files are seen in it; any other entry, a sub-folder
  // included, sets its parent false, and emplace never turns false back to true.
  std::map<fs::path, bool> onlyFiles;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(staging_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code type;
    const fs::path relative = it->path().lexically_relative(staging_);
    if (it->is_regular_file(type)) {
      // The new index is left out here and appended after sorting, so it is moved in last, once
      // every file it names stands in place.
      if (it->path() != staging_ / index) files.push_back(relative);
      onlyFiles.emplace(relative.parent_path(), true);
    } else {
      onlyFiles[relative.parent_path()] = false;
    }
  }
  if (ec) {
    out.why = "The files written could not be listed: " + ec.message() + ".";
    out.onDisk = asBefore + "; none of the new files were kept." + Discard();
    return out;
  }
  std::sort(files.begin(), files.end());
  files.push_back(index);

  std::vector<Move> moves;
  std::vector<fs::path> madeFolders;
  std::optional<fs::path> keptFolder;
  std::string failed;
  // What stands at `target` goes aside, below the kept folder by its name in the package.
  auto putAside = [&](const fs::path& relative, Move& m) {
    std::error_code e;
    if (fs::symlink_status(m.target, e).type() == fs::file_type::not_found) return true;
    if (!keptFolder) {
      std::string error;
      // The kept folder is made when the first thing is found in the way, and it serves the whole
      // run.
      keptFolder = NewFolderIn(folder_, kKeptFolderName, error);
      if (!keptFolder) {
        failed = "No folder to keep the replaced files in could be made: " + error + ".";
        return false;
      }
    }
    // The relative path is kept, so "Pics\a.bmp" goes to "Pics\a.bmp" below the kept folder.
    const fs::path kept = *keptFolder / relative;
    fs::create_directories(kept.parent_path(), e);
    fs::rename(m.target, kept, e);
    if (e) {
      failed = QuotedPath(m.target) + " could not be moved aside: " + e.message() + ".";
      return false;
    }
    m.kept = kept;
    return true;
  };
  auto makeFolders = [&](const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code e;
    // Missing folders are collected from the deepest up and made from the top down; each one made
    // is noted so a rollback can remove it.
    for (fs::path p = folder; fs::symlink_status(p, e).type() == fs::file_type::not_found && p != p.parent_path();
         p = p.parent_path())
      missing.push_back(p);
    for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
      if (!fs::create_directory(*p, e)) {
        failed = "The folder " + QuotedPath(*p) + " could not be made: " + e.message() + ".";
        return false;
      }
      madeFolders.push_back(*p);
    }
    return true;
  };
  // The earlier index goes first, so no index ever names a mix of old and new files.
  bool ok = true;
  {
    // The earlier index's move is recorded only when something was actually moved aside.
    Move m{folder_ / index, {}, false};
    ok = putAside(index, m);
    if (!m.kept.empty()) moves.push_back(m);
  }
  std::set<fs::path> movedFolders;
  for (std::size_t i = 0; ok && i < files.size(); ++i) {
    const fs::path sub = files[i].parent_path();
    // Files of a folder that went in whole are already in place.
    if (movedFolders.count(sub)) continue;
    std::error_code e;
    // A run folder holding only files, with nothing at its place in the package, goes in with one
    // rename and is recorded with `folder` set, so a rollback removes it whole.
    if (!sub.empty() && onlyFiles[sub] && fs::symlink_status(folder_ / sub, e).type() == fs::file_type::not_found) {
      Move m{folder_ / sub, {}, false, true};
      ok = makeFolders(m.target.parent_path());
      if (ok) {
        fs::rename(staging_ / sub, m.target, e);
        m.movedIn = !e;
        if (e) {
          failed = "The folder " + QuotedPath(m.target) + " could not be put in place: " + e.message() + ".";
          ok = false;
        }
      }
      if (m.movedIn) moves.push_back(m);
      movedFolders.insert(sub);
      continue;
    }
    Move m{folder_ / files[i], {}, false};
    // Per file, missing parents are made, whatever stands at the target goes aside, and the file
    // is renamed in. A move is recorded when either step happened so a rollback can undo it, and
    // the first failure ends the loop.
    ok = makeFolders(m.target.parent_path()) && putAside(files[i], m);
    if (ok) {
      std::error_code e;
      fs::rename(staging_ / files[i], m.target, e);
      m.movedIn = !e;
      if (e) {
        failed = QuotedPath(m.target) + " could not be put in place: " + e.message() + ".";
        ok = false;
      }
    }
    if (!m.kept.empty() || m.movedIn) moves.push_back(m);
  }

  if (!ok) {
    // Back as it was: each file put aside returns over the new one, new files go.
    std::vector<std::string> stuck;
    // Moves are undone newest first: a kept file is renamed back, a folder moved in whole is
    // removed, and a file moved in without a kept one is deleted.
    for (auto m = moves.rbegin(); m != moves.rend(); ++m) {
      std::error_code e;
      if (!m->kept.empty()) {
        fs::rename(m->kept, m->target, e);
        if (e) stuck.push_back(QuotedPath(m->target) + " is in " + QuotedPath(m->kept));
      } else if (m->folder) {
        fs::remove_all(m->target, e);
      } else {
        fs::remove(m->target, e);
      }
    }
    // Folders go deepest first; fs::remove leaves any folder that still holds something.
    for (auto f = madeFolders.rbegin(); f != madeFolders.rend(); ++f) {
      std::error_code e;
      fs::remove(*f, e);
    }
    out.why = failed;
    if (stuck.empty()) {
      out.onDisk = asBefore + "; none of the new files were kept.";
      // With everything back, the kept folder holds nothing that is needed.
      if (keptFolder) fs::remove_all(*keptFolder, ec);
    } else {
      out.onDisk = "Not every file could be put back:";
      for (const std::string& s : stuck) out.onDisk += " " + s + ";";
      out.onDisk.back() = '.';
    }
    out.onDisk += Discard();
    return out;
  }

  out.placed = true;
  // Replaced files of the earlier package go; anything else that stood in the way stays aside.
  std::vector<fs::path> aside;
  for (const Move& m : moves) {
    if (m.kept.empty()) continue;
    std::error_code e;
    // A file put aside is deleted only when it was the earlier index or a file, frame or font
    // strip that index named; the loop below stops at the first parent fs::remove cannot delete.
    if ((m.target == folder_ / index || NamedBefore(m.target)) && fs::remove(m.kept, e)) {
      // Its folders there go with it once empty.
      for (fs::path f = m.kept.parent_path(); f != *keptFolder && fs::remove(f, e); f = f.parent_path()) {
      }
      continue;
    }
    aside.push_back(m.kept);
  }
  std::error_code e;
  if (keptFolder && aside.empty()) fs::remove_all(*keptFolder, e);
  // A run folder that could not be removed is reported first, without its leading space.
  if (const std::string left = Discard(); !left.empty()) out.onDisk = left.substr(1);
  if (!aside.empty()) {
    out.onDisk += (out.onDisk.empty() ? "" : " ") + std::to_string(aside.size()) +
                  " files stood where the new package's files go and were no part of the earlier package; they "
                  "were moved to " + QuotedPath(*keptFolder) + ":";
    constexpr std::size_t kNamed = 10;  // a long list is cut short; the folder holds them all
    // Each name is followed by a comma, and the last one is taken off below.
    for (std::size_t i = 0; i < aside.size() && i < kNamed; ++i)
      out.onDisk += " " + QuotedPath(aside[i].lexically_relative(*keptFolder)) + ",";
    out.onDisk.pop_back();
    out.onDisk += aside.size() > kNamed ? " and " + std::to_string(aside.size() - kNamed) + " more." : std::string(".");
  }
  return out;
}

ThemePackageOutcome ThemePackageWriter::Complete(std::string_view indexText, bool whole) {
  if (Status s = Begin(); !s) return {false, s.message, "The folder " + QuotedPath(folder_) + " is as it was."};
  // Without an earlier package any export is placed. Over an earlier package a partial export is
  // discarded and the earlier files stay as they were.
  if (whole || !earlier_) return Place(indexText);
  ThemePackageOutcome out;
  out.onDisk =
      "The earlier package in " + QuotedPath(folder_) + " is as it was; none of the new files were kept." + Discard();
  return out;
}

}  // namespace korvan
