// The table of supported firmware: one row per `bin` element of a supported family in the
// description files, with the resource kinds it describes and whether a phone profile names
// its model.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/description_library.h"

namespace korvan {

enum FirmwareTableMark : std::size_t {
  kMarkProfile,    // a `filemanager` profile names the model
  kMarkPictures,   // pictable or img
  kMarkMelodies,   // mmftable or mmf
  kMarkFonts,      // fonttable
  kMarkLanguages,  // langtable
  kMarkLangList,   // langlist
  kMarkMenus,      // menus
  kMarkCount,
};

struct FirmwareTableRow {
  int number = 0;      // from 1, in sorted order
  std::string model;   // ModelCode of the id
  std::string id;
  std::string author;
  std::array<bool, kMarkCount> marks{};
};

struct FirmwareTable {
  std::vector<FirmwareTableRow> rows;  // sorted by CompareFirmwareRows
  std::size_t models = 0;              // distinct model codes
  std::size_t profiled = 0;            // of those, named by a phone profile
};

// The id up to the end of its first run of digits, padded with "0" to 4 characters, then the
// letter after the digits when it is E, F, M or N.
std::string ModelCode(std::string_view id);
// Five characters: those before the first "_", else the last five; a third W, D or E becomes
// 3, 4 or 5 so those versions sort after 0 to 2.
std::string NormaliseVersionCode(std::string_view id);
int CompareFirmwareRows(const FirmwareTableRow& a, const FirmwareTableRow& b);

FirmwareTable BuildFirmwareTable(const std::vector<DescriptionFile>& files);

}  // namespace korvan
