// Colour theme files (".rct") imported into a theme of the generated demo image. Input: +0 flags
// (bit 0 the little-endian image), +1 the theme, then the file. The import writes no more values
// than the file has lines, changes bytes only at the entries' value addresses, and what it left
// exports to a file that, imported into the untouched image, gives the same image; every value
// written as text parses back.
#include <string>

#include "demo_image.h"
#include "editors/color_themes.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t flags = in.U8();
  const std::uint8_t themeChoice = in.U8();
  const std::vector<std::uint8_t> rest = Copy(in.Rest());
  const std::string_view text = AsText(rest);

  const DemoImage& demo = Demo((flags & 1) ? "D500" : "");
  std::size_t setLine = 0;
  while (setLine < demo.lines.size() && !HasTag(demo.lines[setLine], "<colorthemes")) ++setLine;
  FUZZ_CHECK(setLine < demo.lines.size());
  const ColorThemeSet set = ReadColorThemeSet(demo.lines[setLine]);
  FUZZ_CHECK(set.count > 0);
  const std::uint32_t theme = 1 + themeChoice % set.count;

  FirmwareImage image;
  LoadDemo(demo, image);
  const std::vector<ColorThemeEntry> entries = ReadColorThemeEntries(image, demo.lines, setLine, set, theme);
  FUZZ_CHECK(!entries.empty());
  const std::vector<std::uint8_t> before(image.usedBytes().begin(), image.usedBytes().end());

  const ColorThemeImport r = ImportColorThemeText(image, set, entries, text);
  std::size_t withEquals = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lf = text.find('\n', at);
    const std::string_view line = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    if (line.find('=') != std::string_view::npos) ++withEquals;
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  FUZZ_CHECK(static_cast<std::size_t>(r.written) <= withEquals && r.masked.size() <= static_cast<std::size_t>(r.written));
  FUZZ_CHECK(image.usedEnd() == before.size());
  const std::uint64_t width = set.wide() ? 3 : 2;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == image.bytes()[i]) continue;
    bool inEntry = false;
    for (const ColorThemeEntry& e : entries) inEntry = inEntry || (i >= e.address && i < e.address + width);
    FUZZ_CHECK(inEntry);
  }

  const std::string exported = ColorThemeFileText(image, set, entries);
  FirmwareImage fresh;
  LoadDemo(demo, fresh);
  (void)ImportColorThemeText(fresh, set, entries, exported);
  FUZZ_CHECK(std::equal(image.usedBytes().begin(), image.usedBytes().end(), fresh.usedBytes().begin()));
  FUZZ_CHECK(ColorThemeFileText(fresh, set, entries) == exported);
  for (const ColorThemeEntry& e : entries)
    if (const auto v = ReadThemeValue(image, set, e)) FUZZ_CHECK(ParseHexValue(RawValueText(*v)) == *v);
  return 0;
}
