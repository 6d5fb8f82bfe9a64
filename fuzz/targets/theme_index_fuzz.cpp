// Theme packages: the index file "index.rmi" read from disk, each entry read, the package tree
// linked against the demo image's tree, and the file names a package gets. Input: the index.
// The header written back with ThemeIndexText reads the same (values the markup can carry); the package tree is well formed
// and every entry and link points inside it; a package file never leaves the package folder;
// safe names hold no separator, no wildcard and no control character; names claimed for one
// package never clash, ignoring case; plain charsets hold only ranges of hex digits.
#include <cctype>
#include <functional>
#include <set>
#include <string>

#include "core/markup.h"
#include "demo_image.h"
#include "editors/theme_index.h"
#include "editors/theme_package.h"
#include "fuzz_support.h"
#include "platform/cp1251.h"
#include "temp_folder.h"

using namespace korvan;
using namespace korvan::fuzz;
namespace fs = std::filesystem;

namespace {

// Values the markup cannot carry: one holding an entity literally (the reader decodes it), or
// an "=" (a value that spells " name=" hides the attribute of that name).
bool Storable(std::string_view v) {
  for (std::string_view e : {"&amp;", "&apos;", "&quot;", "&lt;", "&gt;", "="})
    if (v.find(e) != std::string_view::npos) return false;
  return true;
}

void CheckSafe(std::string_view name, bool sub) {
  for (char c : name) {
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != ':' && c != '/' && c != '*' && c != '+' && c != '?');
    if (!sub) FUZZ_CHECK(c != '\\');
  }
  std::size_t at = 0;
  while (at <= name.size() && !name.empty()) {
    const std::size_t end = std::min(name.find('\\', at), name.size());
    const std::string_view seg = name.substr(at, end - at);
    FUZZ_CHECK(seg.find_first_not_of('.') != std::string_view::npos || seg.empty());
    at = end + 1;
  }
}

ThemeFirmwareTree FirmwareTree(const DemoImage& d) {
  ThemeFirmwareTree t;
  std::function<void(ResourceNodeId, std::size_t)> add = [&](ResourceNodeId node, std::size_t id) {
    for (ResourceNodeId c : d.build.tree.nodes[static_cast<std::size_t>(node)].children) {
      const ResourceNode& n = d.build.tree.nodes[static_cast<std::size_t>(c)];
      t.nodes.push_back({n.caption, {}});
      const std::size_t childId = t.nodes.size() - 1;
      t.nodes[id].children.push_back(childId);
      t.lineTitles.push_back(n.data.lineIndex < d.lines.size() ? GetTagAttr(d.lines[n.data.lineIndex], "title") : "");
      t.highs.push_back(n.data.high);
      add(c, childId);
    }
  };
  t.nodes.push_back({});
  t.lineTitles.emplace_back();
  t.highs.push_back(0);
  if (!d.build.tree.nodes.empty()) add(0, 0);
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path folder = FuzzFolder() / "package";
  static const bool made = fs::create_directories(folder) || fs::is_directory(folder);
  FUZZ_CHECK(made);
  const fs::path file = folder / "INDEX.RMI";
  WriteBytes(file, AsText({data, size}));
  std::string error;
  const std::optional<ThemeIndex> index = ReadThemeIndex(file, &error);
  FUZZ_CHECK(index.has_value());
  for (const TagLine& l : index->lines) FUZZ_CHECK(!l.empty() && l.find('\n') == std::string::npos);

  // The header and the lines written back read the same.
  const fs::path again = folder / "again.rmi";
  WriteBytes(again, ThemeIndexText(ThemeHeaderLine(index->firmware, index->author, index->description), index->lines));
  const std::optional<ThemeIndex> back = ReadThemeIndex(again);
  FUZZ_CHECK(back.has_value());
  const bool plainHeader = Storable(index->firmware) && Storable(index->author) && Storable(index->description);
  if (plainHeader)
    FUZZ_CHECK(back->firmware == index->firmware && back->author == index->author && back->description == index->description);
  FUZZ_CHECK(back->lines == index->lines);

  ThemeFileNames names;
  std::set<std::string> claimed;
  for (const TagLine& line : index->lines) {
    const ThemeEntryValues e = ReadThemeEntry(line);
    CheckSafe(ThemeSafeSubFolder(e.path), true);
    CheckSafe(ThemeSafeTitle(e.title), false);
    std::vector<std::string> rejected;
    for (char c : ThemePlainCharsets(e.charsets, rejected))
      FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(c)) || c == '-' || c == ',');
    if (const auto p = ThemePackageFile(folder, e.filename)) {
      const fs::path rel = p->lexically_normal().lexically_relative(folder);
      FUZZ_CHECK(!rel.empty() && *rel.begin() != ".." && !rel.is_absolute());
    }
    if (claimed.size() < 64 && e.filename.size() < 64) {
      const int frames = std::min(e.count, 8);
      const std::string name = names.Claim(e.filename, frames);
      std::vector<std::string> keys;
      if (frames > 1)
        for (int k = 1; k <= frames; ++k) keys.push_back(ThemeFrameFileName(name, k));
      else
        keys.push_back(name);
      for (std::string key : keys) {
        key = Cp1251Lower(key);
        for (char& c : key)
          if (c == '/') c = '\\';
        FUZZ_CHECK(claimed.insert(key).second);
      }
    }
  }

  ThemeFirmwareTree firmware = FirmwareTree(Demo(""));
  const std::size_t firmwareNodes = firmware.nodes.size();
  const ThemePackageTree tree = BuildThemePackageTree(*index, firmware);
  FUZZ_CHECK(!tree.nodes.empty() && tree.entries.size() <= index->lines.size());
  for (const ThemeTreeNode& n : tree.nodes)
    for (std::size_t c : n.children) FUZZ_CHECK(c > 0 && c < tree.nodes.size());
  for (const ThemeLinkedEntry& e : tree.entries) {
    FUZZ_CHECK(e.line < index->lines.size() && e.node < tree.nodes.size());
    if (e.link) FUZZ_CHECK(*e.link < firmware.nodes.size());
  }
  FUZZ_CHECK(firmware.nodes.size() >= firmwareNodes);
  return 0;
}
