// Theme packages: the index file "index.rmi" that names, one line per file, which resource each
// file of a package folder belongs to, and the paths and file names the export writes. The
// export and import walk the tree and use each kind's export and import routines, the ones its
// editor page uses.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/markup.h"

namespace korvan {

inline constexpr std::string_view kThemeIndexName = "index.rmi";

// Captions below the tree's root joined with "\".
std::string ThemeNodePath(const std::vector<std::string>& captions);
// The parent path with every ":" as "_".
std::string ThemeParentPath(const std::vector<std::string>& captions);
// The sub-folder of a parent path: ":", "/", "*", "+" and "?" as "_".
std::string ThemeSubFolder(std::string_view parentPath);
// A title as a file name part: the same five characters as "_".
std::string ThemeFileTitle(std::string_view title);
// "name.ext" -> "name_k.ext" (frame k of a picture, from 1).
std::string ThemeFrameFileName(std::string_view fileName, int k);
// An icon's file: sub-folder, "\icon", the item number in at least two digits, ".bmp".
std::string ThemeIconFileName(std::string_view subFolder, int item);
// The text after the last "\".
std::string LastPathSegment(std::string_view path);

// The lines of the index (values escaped, so quotes and ">" read back).
TagLine ThemeHeaderLine(std::string_view firmware, std::string_view author, std::string_view description);
struct ThemeEntryFields {
  std::vector<std::pair<std::string, std::string>> attributes;  // in the order they are written
};
TagLine ThemeEntryLine(std::string_view element, const ThemeEntryFields& fields);

// Font ranges as "0020-007F,0410-044F".
std::string ThemeCharsets(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges);
// The multiple-selection list of a font's strip files: the folder, then per range a CR and
// the file name with "_" and the range before its extension.
std::string ThemeFontImportList(const std::filesystem::path& folder, std::string_view fileName, std::string_view charsets);
// The files such a list names, in order: each name below the folder (a list without a carriage
// return is one file).
std::vector<std::filesystem::path> SelectionFiles(std::string_view list);

struct ThemeIndex {
  std::string firmware, author, description;
  std::vector<TagLine> lines;  // every line after the header
};
// Reads an index; only a ".rmi" file (any case) gives lines. Without one, `error` (when given)
// says why.
std::optional<ThemeIndex> ReadThemeIndex(const std::filesystem::path& file, std::string* error = nullptr);
std::string ThemeIndexText(const TagLine& header, const std::vector<TagLine>& lines);

// A caption tree as the import walks it: node 0 is the root.
struct ThemeTreeNode {
  std::string caption;
  std::vector<std::size_t> children;
};
// The node at the "\"-separated path below the root, creating missing segments when `create`;
// without create, nullopt unless the whole path matches. Captions compare exactly.
std::optional<std::size_t> FindThemeNodeByPath(std::vector<ThemeTreeNode>& tree, std::string_view path, bool create);

}  // namespace korvan
