/*
 * Reads the phone entries of the screenshot configuration and answers which values apply to a
 * phone model. AddLines skips comment lines and tracks, through the caller's flag, whether a
 * section is open. It passes each line inside a section to ParseScreenshotPhone, which fills a
 * ScreenshotEntry from the tag's attributes. FindContaining then scans the collected entries in
 * order, and the last match wins.
 */
#include "phoneproto/screenshot_config.h"

namespace korvan {
namespace {

std::vector<std::string> SplitCommas(std::string_view text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    // Adjacent commas give empty items: "a,,b" yields three items, the middle one empty, and text
    // without a comma yields one item.
    items.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

bool IsSkipped(std::string_view line) {
  // Blank lines and lines whose first non-blank character is ';' are treated as comments.
  std::size_t i = line.find_first_not_of(" \t\r\n");
  return i == std::string_view::npos || line[i] == ';';
}

}  // namespace

std::optional<ScreenshotEntry> ParseScreenshotPhone(std::string_view line) {
  // Any line containing "<phone " counts, wherever that text appears in it.
  if (line.find("<phone ") == std::string_view::npos) return std::nullopt;
  ScreenshotEntry e;
  e.line = std::string(line);
  const std::string model = GetTagAttr(line, "model");
  e.models = SplitCommas(model);
  e.values.path = GetTagAttr(line, "path");
  e.values.width = ParseNumber(GetTagAttr(line, "width"));
  e.values.height = ParseNumber(GetTagAttr(line, "height"));
  e.values.bpp = ParseNumber(GetTagAttr(line, "bpp"));
  // Both flags need an exact, case-sensitive match; any other mode or gen value leaves them false.
  e.values.pims = GetTagAttr(line, "mode") == "PIMS";
  e.values.genD500 = GetTagAttr(line, "gen") == "D500";
  return e;
}

void ScreenshotConfig::AddLines(const std::vector<std::string>& lines, bool& sectionOpen) {
  for (const auto& line : lines) {
    if (IsSkipped(line)) continue;
    // A line holding a section tag only changes the open state and is never parsed as a phone
    // entry, even if it also holds one.
    if (line.find("</screenshot") != std::string::npos) {
      sectionOpen = false;
      continue;
    }
    if (line.find("<screenshot") != std::string::npos) {
      sectionOpen = true;
      continue;
    }
    if (!sectionOpen) continue;
    if (auto e = ParseScreenshotPhone(line)) entries.push_back(std::move(*e));
  }
}

std::optional<ScreenshotModel> ScreenshotConfig::FindContaining(std::string_view phoneModel) const {
  std::optional<ScreenshotModel> found;
  for (const auto& e : entries) {
    const std::string model = GetTagAttr(e.line, "model");
    // Matching is a substring search in the raw model attribute, not in the split list: "A1"
    // matches an entry for "A10,B2", and an empty phoneModel matches every entry.
    if (model.find(phoneModel) != std::string::npos) found = e.values;
  }
  return found;
}

}  // namespace korvan
