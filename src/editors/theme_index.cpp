/*
 * Builds the names and paths a theme package uses, and reads and writes its index. Captions are
 * joined with "\" into node paths and cleaned into sub-folders and frame, icon and font-strip file
 * names. The index is a header tag line followed by one tag line per file, split at LF when read
 * back. FindThemeNodeByPath walks a flat vector of caption nodes along such a path.
 */
#include "editors/theme_index.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp1251.h"
#include "platform/file_read.h"

namespace korvan {

namespace {

std::string Replaced(std::string_view text, std::string_view chars) {
  std::string out(text);
  for (char& c : out)
    if (chars.find(c) != std::string_view::npos) c = '_';
  return out;
}

// Splits at "\" and drops every empty piece, so a leading, doubled or trailing separator adds
// nothing: "\a\\b\" gives "a" and "b", and an empty path gives no segment at all.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    const std::size_t at = path.find('\\');
    if (at != 0) out.push_back(path.substr(0, at));
    if (at == std::string_view::npos) break;
    path.remove_prefix(at + 1);
  }
  return out;
}

}  // namespace

std::string ThemeNodePath(const std::vector<std::string>& captions) {
  std::string out;
  for (std::size_t i = 0; i < captions.size(); ++i) out += (i ? "\\" : "") + captions[i];
  return out;
}

// The last caption is the node itself and is dropped: {"Pictures", "Menu:1", "Logo"} gives
// "Pictures\Menu_1", while one caption or none gives an empty text.
std::string ThemeParentPath(const std::vector<std::string>& captions) {
  if (captions.empty()) return {};
  return Replaced(ThemeNodePath({captions.begin(), captions.end() - 1}), ":");
}

std::string ThemeSubFolder(std::string_view parentPath) { return Replaced(parentPath, ":/*+?"); }
std::string ThemeFileTitle(std::string_view title) { return Replaced(title, ":/*+?"); }

// A dot counts as the extension only after the last "\" or "/"; otherwise "_k" goes at the end:
// ("pic.bmp", 2) gives "pic_2.bmp" and ("old.dir\pic", 3) gives "old.dir\pic_3".
std::string ThemeFrameFileName(std::string_view fileName, int k) {
  const std::size_t slash = fileName.find_last_of("\\/");
  const std::size_t dot = fileName.rfind('.');
  const bool hasExt = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  const std::size_t at = hasExt ? dot : fileName.size();
  return std::string(fileName.substr(0, at)) + "_" + std::to_string(k) + std::string(fileName.substr(at));
}

// "%02d" pads to two digits and lets larger numbers grow: item 7 in "Icons" gives
// "Icons\icon07.bmp", item 123 gives "Icons\icon123.bmp".
std::string ThemeIconFileName(std::string_view subFolder, int item) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d", item);
  return std::string(subFolder) + "\\icon" + number + ".bmp";
}

std::string LastPathSegment(std::string_view path) {
  const std::size_t at = path.rfind('\\');
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

TagLine ThemeHeaderLine(std::string_view firmware, std::string_view author, std::string_view description) {
  TagLine line = "<theme>";
  SetTagAttr(line, "firmware", firmware);
  SetTagAttr(line, "author", author);
  SetTagAttr(line, "description", description);
  return line;
}

TagLine ThemeEntryLine(std::string_view element, const ThemeEntryFields& fields) {
  TagLine line = "<" + std::string(element) + ">";
  for (const auto& [name, value] : fields.attributes) SetTagAttr(line, name, value);
  return line;
}

// Each bound is upper-case hex of at least four digits, with no trailing comma: {(0x20, 0x7F),
// (0x410, 0x44F)} gives "0020-007F,0410-044F".
std::string ThemeCharsets(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
  std::string out;
  char buf[32];
  for (const auto& [first, last] : ranges) {
    std::snprintf(buf, sizeof buf, "%04X-%04X", first, last);
    out += (out.empty() ? "" : ",") + std::string(buf);
  }
  return out;
}

std::string ThemeFontImportList(const std::filesystem::path& folder, std::string_view fileName, std::string_view charsets) {
  std::string out = folder.string();
  while (!out.empty() && (out.back() == '/' || out.back() == '\\')) out.pop_back();
  // The extension's dot is one after the last folder separator.
  std::size_t dot = fileName.rfind('.');
  if (const std::size_t sep = fileName.find_last_of("/\\"); dot != std::string_view::npos && sep != std::string_view::npos && dot < sep)
    dot = std::string_view::npos;
  const std::string stem(fileName.substr(0, dot));
  const std::string ext(dot == std::string_view::npos ? std::string_view() : fileName.substr(dot));
  std::string_view rest = charsets;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view range = rest.substr(0, comma);
    // Empty pieces between commas are skipped. Folder "pk\", file "font.bmp" and
    // "0020-007F,,0410-044F" give "pk", CR, "font_0020-007F.bmp", CR, "font_0410-044F.bmp"; empty
    // charsets leave only the folder.
    if (!range.empty()) out += "\r" + stem + "_" + std::string(range) + ext;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

// Everything up to the first CR is the folder and each later non-empty piece a file below it.
// Running on to `at == size` still takes a last piece without a closing CR, and CRs in a row add
// nothing.
std::vector<std::filesystem::path> SelectionFiles(std::string_view list) {
  std::vector<std::filesystem::path> files;
  const std::size_t cr = list.find('\r');
  if (cr == std::string_view::npos) {
    files.emplace_back(list);
    return files;
  }
  const std::filesystem::path folder(list.substr(0, cr));
  std::size_t at = cr + 1;
  while (at <= list.size()) {
    const std::size_t end = std::min(list.find('\r', at), list.size());
    if (end > at) files.push_back(folder / list.substr(at, end - at));
    at = end + 1;
  }
  return files;
}

// The extension is compared lower-cased, so "INDEX.RMI" is read too.
std::optional<ThemeIndex> ReadThemeIndex(const std::filesystem::path& file, std::string* error) {
  if (AsciiLowerCopy(file.extension().string()) != ".rmi") {
    if (error) *error = "A theme package is read from its \"index.rmi\" file.";
    return std::nullopt;
  }
  std::string text;
  if (const Status s = ReadWholeFile(file, text, 16u << 20); !s) {
    if (error) *error = s.message;
    return std::nullopt;
  }
  ThemeIndex index;
  bool first = true;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first line is taken as the header even when it is empty, and later empty lines are
    // dropped; an empty file gives an index with empty header values and no lines.
    if (first) {
      index.firmware = GetTagAttr(line, "firmware");
      index.author = GetTagAttr(line, "author");
      index.description = GetTagAttr(line, "description");
      first = false;
    } else if (!line.empty()) {
      index.lines.emplace_back(line);
    }
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  return index;
}

std::string ThemeIndexText(const TagLine& header, const std::vector<TagLine>& lines) {
  std::string out = header + "\r\n";
  for (const TagLine& l : lines) out += l + "\r\n";
  return out;
}

// An empty tree first gets its root, so node 0 exists. Each segment takes the first child with
// exactly that caption, and a path without segments returns the root.
std::optional<std::size_t> FindThemeNodeByPath(std::vector<ThemeTreeNode>& tree, std::string_view path, bool create) {
  if (tree.empty()) tree.push_back({});
  std::size_t at = 0;
  const std::vector<std::string_view> parts = Segments(path);
  std::size_t matched = 0;
  for (; matched < parts.size(); ++matched) {
    std::optional<std::size_t> next;
    for (std::size_t c : tree[at].children)
      if (tree[c].caption == parts[matched]) {
        next = c;
        break;
      }
    if (!next) break;
    at = *next;
  }
  if (matched == parts.size()) return at;
  if (!create) return std::nullopt;
  // Missing segments are appended as a chain: for "A\B\C" where only "A" exists, "B" is added
  // under "A", "C" under "B", and the index of "C" is returned.
  for (; matched < parts.size(); ++matched) {
    tree.push_back({std::string(parts[matched]), {}});
    const std::size_t id = tree.size() - 1;
    tree[at].children.push_back(id);
    at = id;
  }
  return at;
}

}  // namespace korvan
