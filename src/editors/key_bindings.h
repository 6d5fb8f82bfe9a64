// The key binding editor's domain: a `keybind` element names the u32 slots of phone keys and the
// values a key may take; each slot holds its value in the image byte order and is written in
// place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/resource_text.h"
#include "firmware/firmware_image.h"
#include "platform/status.h"

namespace korvan {

struct KeyBindingTable {
  std::vector<NameValue> keys;    // key name -> image offset of its u32 slot
  std::vector<NameValue> values;  // value name -> u32 value
};
KeyBindingTable ReadKeyBindingTable(std::string_view keybindLine);

// One row of the key list as the image holds it now.
struct KeyRow {
  std::string name;
  std::uint64_t slot = 0;
  bool valid = false;             // the slot lies inside the used end
  std::uint32_t value = 0;        // the slot's u32 (0 when not valid)
  std::optional<std::size_t> match;  // the first value whose number equals it
  std::string valueText;          // its name, "0x" and at least six hex digits, or "?" when not valid
};
std::vector<KeyRow> ReadKeyRows(const FirmwareImage& image, const KeyBindingTable& table);
KeyRow ReadKeyRow(const FirmwareImage& image, const KeyBindingTable& table, std::size_t key);

// Writes value `value` (an index into the values) into key `key`'s slot: exactly four bytes.
Status ApplyKeyValue(FirmwareImage& image, const KeyBindingTable& table, std::size_t key, std::size_t value);

}  // namespace korvan
