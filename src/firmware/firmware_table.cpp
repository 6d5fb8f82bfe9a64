/*
 * Builds the supported-firmware table by scanning every description line. Each `bin` line whose id
 * passes InDiscoveryGateIgnoringCase opens a row, and resource tags on the following lines set
 * that row's marks until `</bin>`. Models from `filemanager` lines are collected into one
 * comma-joined string. After the scan, the profile mark and model counts come from substring
 * searches in that string. The rows are then stable-sorted and numbered.
 */
#include "firmware/firmware_table.h"

#include <algorithm>
#include <set>

#include "core/markup.h"
#include "firmware/description_lines.h"
#include "firmware/identification.h"

namespace korvan {

// Example: "A1E9" skips "A", takes the digit "1", pads "A1" to "A100", then appends "E" to give
// "A100E".
std::string ModelCode(std::string_view id) {
  std::size_t at = 0;
  while (at < id.size() && !(id[at] >= '0' && id[at] <= '9')) ++at;
  while (at < id.size() && id[at] >= '0' && id[at] <= '9') ++at;
  std::string code(id.substr(0, at));
  while (code.size() < 4) code += '0';
  // Only uppercase letters are recognised.
  if (at < id.size() && (id[at] == 'E' || id[at] == 'F' || id[at] == 'M' || id[at] == 'N')) code += id[at];
  return code;
}

// Example: "ABC12W45" has no "_", so its last five characters "12W45" are kept; the third
// character W becomes 3, giving "12345".
std::string NormaliseVersionCode(std::string_view id) {
  const std::size_t underscore = id.find('_');
  const std::string_view head = underscore == std::string_view::npos ? id : id.substr(0, underscore);
  // Short ids give what they have.
  std::string code(head.substr(head.size() > 5 ? head.size() - 5 : 0));
  if (code.size() >= 3) {
    if (code[2] == 'W') code[2] = '3';
    else if (code[2] == 'D') code[2] = '4';
    else if (code[2] == 'E') code[2] = '5';
  }
  return code;
}

int CompareFirmwareRows(const FirmwareTableRow& a, const FirmwareTableRow& b) {
  // Model first, then the normalised version. Equal rows give 0, and stable_sort keeps their file
  // order.
  if (const int c = a.model.compare(b.model); c != 0) return c < 0 ? -1 : 1;
  const int c = NormaliseVersionCode(a.id).compare(NormaliseVersionCode(b.id));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

FirmwareTable BuildFirmwareTable(const std::vector<DescriptionFile>& files) {
  FirmwareTable table;
  std::vector<std::string> models;
  std::string profileModels;
  for (const DescriptionFile& file : files) {
    FirmwareTableRow* current = nullptr;
    for (const std::string& line : file.lines) {
      const std::size_t first = line.find_first_not_of(" \t");
      // Lines whose first non-blank character is ";" are skipped even if they hold tags.
      if (first != std::string::npos && line[first] == ';') continue;
      if (HasTag(line, "<bin ")) {
        const std::string id = GetTagAttr(line, "id");
        // An empty id, or one rejected by the gate, creates no row.
        if (!id.empty() && InDiscoveryGateIgnoringCase(id)) {
          FirmwareTableRow row;
          row.id = id;
          row.author = GetTagAttr(line, "author");
          row.model = ModelCode(id);
          if (std::find(models.begin(), models.end(), row.model) == models.end()) models.push_back(row.model);
          table.rows.push_back(std::move(row));
          // Taken right after push_back, so a reallocation caused by this push cannot leave it
          // dangling.
          current = &table.rows.back();
        }
      }
      if (current) {
        static constexpr std::pair<std::string_view, FirmwareTableMark> kTags[] = {
            {"<pictable ", kMarkPictures}, {"<img ", kMarkPictures},       {"<mmftable ", kMarkMelodies},
            {"<mmf ", kMarkMelodies},      {"<fonttable ", kMarkFonts},    {"<langtable ", kMarkLanguages},
            {"<langlist ", kMarkLangList}, {"<menus ", kMarkMenus}};
        // Only the first matching tag on a line sets a mark.
        for (const auto& [tag, mark] : kTags) {
          if (HasTag(line, tag)) {
            current->marks[mark] = true;
            break;
          }
        }
      }
      // Tested after the marks, so a line holding both a tag and `</bin>` still marks the row.
      if (HasTag(line, "</bin>")) current = nullptr;
      if (HasTag(line, "<filemanager ")) profileModels += "," + GetTagAttr(line, "model");
    }
  }
  // A plain substring search, so a model code contained in a longer listed name also counts as
  // profiled.
  for (FirmwareTableRow& row : table.rows) row.marks[kMarkProfile] = profileModels.find(row.model) != std::string::npos;
  table.models = models.size();
  table.profiled = static_cast<std::size_t>(std::count_if(models.begin(), models.end(), [&](const std::string& m) {
    return profileModels.find(m) != std::string::npos;
  }));
  std::stable_sort(table.rows.begin(), table.rows.end(),
                   [](const FirmwareTableRow& a, const FirmwareTableRow& b) { return CompareFirmwareRows(a, b) < 0; });
  // Numbering follows the sorted order.
  for (std::size_t i = 0; i < table.rows.size(); ++i) table.rows[i].number = static_cast<int>(i + 1);
  return table;
}

}  // namespace korvan
