/*
 * Reads the model list as plain lines and scans them without a full markup parser: an entry must
 * sit on one line that starts with "<phone " and has model as its first attribute. ParseModelList
 * lists every comma-separated model item with a display name. LookupModel applies the attributes
 * of every entry that has an item beginning with the requested model. Both return nothing unless
 * the first line holds "<screenshot", and neither looks for entries on that first line.
 */
#include "capture/model_list.h"

#include "core/markup.h"
#include "platform/atomic_file.h"

namespace snapvale {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t SkipBlanks(std::string_view s, std::size_t i) {
  while (i < s.size() && IsBlank(s[i])) ++i;
  return i;
}

// The text between `model="` and its closing quote of a phone line; false for other lines.
bool ModelValue(std::string_view line, std::string_view& value, std::size_t& afterQuote) {
  std::size_t i = SkipBlanks(line, 0);
  // A line shorter than seven bytes after its blanks gives a shorter substr, so the comparison
  // simply fails.
  if (line.substr(i, 7) != "<phone ") return false;
  i = SkipBlanks(line, i + 7);
  if (line.substr(i, 7) != "model=\"") return false;
  i += 7;
  std::size_t close = line.find('"', i);
  if (close == std::string_view::npos) return false;
  value = line.substr(i, close - i);
  // Attribute scanning in ApplyAttributes starts here, just past the closing quote.
  afterQuote = close + 1;
  return true;
}

std::vector<std::string_view> Items(std::string_view value) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = value.find(',', start);
    std::string_view item = value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Example: "SGH-D500,,X" gives three items, the middle one empty; each item is cut to
    // kMaxModelItem bytes.
    items.push_back(item.substr(0, kMaxModelItem));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

int LeadingDecimal(std::string_view s) { return static_cast<int>(korvan::LeadingDecimal(s, 1000000000)); }

void ApplyAttributes(std::string_view line, std::size_t i, korvan::ScreenshotModel& values) {
  while (i < line.size()) {
    i = SkipBlanks(line, i);
    if (i >= line.size()) break;
    std::string_view rest = line.substr(i);
    if (rest[0] == '>') break;
    // Only path moves this past its value, so a blank inside a path does not split it; for every
    // other attribute the search for the next blank starts at the attribute itself.
    std::size_t next = i;  // where the attribute's text ends
    if (rest.substr(0, 6) == "path=\"") {
      std::size_t close = rest.find('"', 6);
      if (close == std::string_view::npos) break;
      values.path = std::string(rest.substr(6, close - 6));
      next = i + close + 1;
    } else if (rest.substr(0, 11) == "mode=\"PIMS\"") {
      // The flag is set only for the exact value; any other mode or gen value leaves it as it was.
      values.pims = true;
    } else if (rest.substr(0, 10) == "gen=\"D500\"") {
      values.genD500 = true;
    } else if (rest.substr(0, 7) == "width=\"") {
      values.width = LeadingDecimal(rest.substr(7));
    } else if (rest.substr(0, 8) == "height=\"") {
      values.height = LeadingDecimal(rest.substr(8));
    } else if (rest.substr(0, 5) == "bpp=\"") {
      values.bpp = LeadingDecimal(rest.substr(5));
    }
    // Unknown attributes, and a "/>" ending, are passed over up to the next blank; with no blank
    // left the scan stops.
    std::size_t blank = line.find_first_of(" \t", next);
    if (blank == std::string_view::npos) break;
    i = blank;
  }
}

}  // namespace

korvan::Status ReadModelFile(const std::filesystem::path& path, std::vector<std::string>& lines) {
  lines.clear();
  std::string text;
  if (!korvan::ReadWholeFile(path, text, korvan::kTextFileLimit)) return korvan::Status::Fail("Cannot open file \"" + path.string() + "\".");
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    // Example: "a\r\nb\n" gives "a" and "b"; a trailing LF adds no empty line, and an empty file
    // gives no lines with an Ok status.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return korvan::Status::Ok();
}

std::vector<ModelListItem> ParseModelList(const std::vector<std::string>& lines) {
  std::vector<ModelListItem> out;
  if (lines.empty() || lines[0].find("<screenshot") == std::string::npos) return out;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    std::string_view value;
    std::size_t after;
    if (!ModelValue(lines[n], value, after)) continue;
    for (std::string_view item : Items(value)) {
      ModelListItem m;
      m.fullName = std::string(item);
      // Example: "SAMSUNG SGH-X100" is shown as "SGH-X100".
      m.shown = item.substr(0, 8) == "SAMSUNG " ? std::string(item.substr(8)) : m.fullName;
      out.push_back(std::move(m));
    }
  }
  return out;
}

void LookupModel(const std::vector<std::string>& lines, std::string_view model, korvan::ScreenshotModel& values) {
  if (lines.empty() || lines[0].find("<screenshot") == std::string::npos) return;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    std::string_view value;
    std::size_t after;
    if (!ModelValue(lines[n], value, after)) continue;
    bool match = false;
    for (std::string_view item : Items(value))
      if (item.substr(0, model.size()) == model) match = true;
    // Every matching entry is applied in file order, so a later entry's width, height, bpp or path
    // overrides an earlier one.
    if (match) ApplyAttributes(lines[n], after, values);
  }
}

}  // namespace snapvale
