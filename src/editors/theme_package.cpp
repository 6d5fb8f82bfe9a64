#include "editors/theme_package.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>

#include "core/markup.h"
#include "platform/cp1251.h"
#include "platform/text.h"

namespace korvan {

namespace {

// "Unrecognised" in the code page, as the finders caption their groups (two spellings occur).
constexpr std::string_view kUnrecognised1 = "\xCD\xE5\xEE\xEF\xEE\xE7\xED\xE0\xED\xED\xEE\xE5";
constexpr std::string_view kUnrecognised2 = "\xCD\xE5\xEE\xEF\xEE\xE7\xED\xE0\xED\xEE\xE5";

std::string SafeSegment(std::string segment) {
  for (char& c : segment)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  if (!segment.empty() && segment.find_first_not_of('.') == std::string::npos) segment.assign(segment.size(), '_');
  return segment;
}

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

std::string FolderOf(std::string_view path) {
  const std::size_t at = path.rfind('\\');
  return std::string(at == std::string_view::npos ? std::string_view() : path.substr(0, at));
}

// The package tree as it grows: each node's first child of a caption found at once, so an
// index of many entries at paths of their own is not walked again for every line.
class PackageNodes {
 public:
  explicit PackageNodes(std::vector<ThemeTreeNode>& nodes) : nodes_(nodes) {}
  std::size_t Add(std::size_t parent, std::string caption) {
    nodes_.push_back({caption, {}});
    const std::size_t id = nodes_.size() - 1;
    nodes_[parent].children.push_back(id);
    first_.try_emplace({parent, std::move(caption)}, id);
    return id;
  }
  // As FindThemeNodeByPath with create.
  std::size_t At(std::string_view path) {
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

bool ThemeSkipsNode(std::string_view line, std::string_view captionCp1251) {
  if (Contains(line, "<keybind") || Contains(line, "<patches") || Contains(line, "<menus")) return true;
  return Contains(line, "<group ") && (captionCp1251 == kUnrecognised1 || captionCp1251 == kUnrecognised2);
}

std::string ThemeSafeSubFolder(std::string_view parentPath) {
  const std::string replaced = ThemeSubFolder(parentPath);
  std::string out;
  if (replaced.empty()) return out;
  for (const std::string& segment : SplitPath(replaced, "\\")) out += SafeSegment(segment) + "\\";
  out.pop_back();
  return out;
}

std::string ThemeSafeTitle(std::string_view title) {
  std::string out = ThemeFileTitle(title);
  for (char& c : out)
    if (c == '\\') c = '_';
  return SafeSegment(std::move(out));
}

std::optional<std::filesystem::path> ThemePackageFile(const std::filesystem::path& folder, std::string_view relative) {
  std::filesystem::path out = folder;
  bool named = false;
  for (const std::string& segment : SplitPath(relative, "\\/")) {
    if (segment.empty() || segment == ".") continue;
    if (segment == ".." || Contains(segment, ":")) return std::nullopt;
    for (char c : segment)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    out /= Cp1251ToUtf8(segment);
    named = true;
  }
  if (!named) return std::nullopt;
  // A link inside the package may not lead out of it either.
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::weakly_canonical(folder, ec);
  const std::filesystem::path real = ec ? std::filesystem::path() : std::filesystem::weakly_canonical(out, ec);
  if (ec) return std::nullopt;
  const auto [end, rest] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
  if (end != base.end() || rest == real.end()) return std::nullopt;
  return out;
}

std::string ThemeFileNames::Key(std::string_view name) {
  std::string key = Cp1251Lower(name);
  for (char& c : key)
    if (c == '/') c = '\\';
  return key;
}

bool ThemeFileNames::Free(std::string_view name, int frames) const {
  if (frames > 1) {
    for (int k = 1; k <= frames; ++k)
      if (used_.count(Key(ThemeFrameFileName(name, k)))) return false;
    return true;
  }
  return used_.count(Key(name)) == 0;
}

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

bool ThemeEntryValues::numbered() const {
  return kind == ThemeEntryKind::Icon || kind == ThemeEntryKind::ColorTheme ||
         (kind == ThemeEntryKind::Img && !index.empty());
}

ThemeEntryValues ReadThemeEntry(std::string_view line) {
  ThemeEntryValues e;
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
    entry.line = i;
    if (e.numbered()) {
      entry.node = package.Add(package.At(e.path), e.title);
      const std::int64_t item = ParseNumber(e.index);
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

std::string ThemeInFolder(const std::string& subFolder, const std::string& name, bool alwaysSlash) {
  if (subFolder.empty() && !alwaysSlash) return name;
  return subFolder + "\\" + name;
}

void ExportThroughPage(ThemeExportItem& item, std::string_view element, ThemeEntryFields fields,
                       const std::string& relative, std::filesystem::path& handOver, const std::function<void()>& save) {
  if (item.package.MakeSubFolder(item.sub, relative)) {
    handOver = item.package.FileOf(relative);
    save();
  }
  handOver.clear();
  item.package.Finish(element, std::move(fields), relative, item.path);
}

ThemePackageWriter::ThemePackageWriter(std::filesystem::path folder) : folder_(std::move(folder)) {
  names_.Claim(kThemeIndexName);
}

std::filesystem::path ThemePackageWriter::FileOf(std::string_view relative) const {
  return ThemePackageFile(folder_, relative).value_or(std::filesystem::path());
}

bool ThemePackageWriter::MakeSubFolder(const std::string& subFolder, const std::string& relative) const {
  if (FileOf(relative).empty()) return false;
  if (subFolder.empty()) return true;
  const auto at = ThemePackageFile(folder_, subFolder);
  std::error_code ec;
  return at && (std::filesystem::create_directories(*at, ec) || std::filesystem::is_directory(*at, ec));
}

bool ThemePackageWriter::Written(std::string_view relative) const {
  std::error_code ec;
  const std::filesystem::path file = FileOf(relative);
  return !file.empty() && std::filesystem::is_regular_file(file, ec);
}

void ThemePackageWriter::Add(std::string_view element, const ThemeEntryFields& fields) {
  lines_.push_back(ThemeEntryLine(element, fields));
}

void ThemePackageWriter::Failed(std::string_view path, std::string_view why) {
  failures_.push_back(Cp1251ToUtf8(path) + ": " + std::string(why));
}

void ThemePackageWriter::Finish(std::string_view element, ThemeEntryFields fields, const std::string& relative,
                                std::string_view path) {
  if (!Written(relative)) {
    Failed(path, "no file was written");
    return;
  }
  fields.attributes.emplace_back("filename", relative);
  Add(element, fields);
}

}  // namespace korvan
