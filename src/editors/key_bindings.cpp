/*
 * Reads key bindings from a description line and the image: each key gets a row showing its slot's
 * current u32 and the matching value name, and ApplyKeyValue writes a chosen value into a key's
 * slot.
 */
#include "editors/key_bindings.h"

#include <cstdio>

#include "core/markup.h"

namespace korvan {

// A missing or empty keys or values attribute leaves that list empty, so ReadKeyRows then returns
// no rows.
KeyBindingTable ReadKeyBindingTable(std::string_view line) {
  KeyBindingTable t;
  const std::string keys = GetTagAttr(line, "keys");
  const std::string values = GetTagAttr(line, "values");
  if (!keys.empty()) t.keys = ParseNameValueList(keys, ",");
  if (!values.empty()) t.values = ParseNameValueList(values, ",");
  return t;
}

namespace {

// Slot offsets are the numbers as written; a negative one reads as its 32-bit pattern.
std::uint64_t SlotOffset(const NameValue& key) { return static_cast<std::uint32_t>(key.value); }

}  // namespace

KeyRow ReadKeyRow(const FirmwareImage& image, const KeyBindingTable& table, std::size_t key) {
  KeyRow row;
  // An index past the keys gives a default row: not valid, with an empty name and text.
  if (key >= table.keys.size()) return row;
  row.name = table.keys[key].name;
  row.slot = SlotOffset(table.keys[key]);
  row.valid = image.InsideUsed(row.slot, 4);
  if (!row.valid) {
    row.valueText = "?";
    return row;
  }
  row.value = image.ImageReadU32(row.slot).value_or(0);
  for (std::size_t i = 0; i < table.values.size(); ++i) {
    // Values compare by their low 32 bits and the first match wins, so duplicate numbers show the
    // earlier name.
    if (static_cast<std::uint32_t>(table.values[i].value) == row.value) {
      row.match = i;
      break;
    }
  }
  if (row.match) {
    row.valueText = table.values[*row.match].name;
  } else {
    char buf[16];
    // Unnamed values show as hex with at least six digits: 0x1A gives "0x00001A".
    std::snprintf(buf, sizeof buf, "0x%06X", row.value);
    row.valueText = buf;
  }
  return row;
}

std::vector<KeyRow> ReadKeyRows(const FirmwareImage& image, const KeyBindingTable& table) {
  std::vector<KeyRow> rows;
  rows.reserve(table.keys.size());
  for (std::size_t k = 0; k < table.keys.size(); ++k) rows.push_back(ReadKeyRow(image, table, k));
  return rows;
}

Status ApplyKeyValue(FirmwareImage& image, const KeyBindingTable& table, std::size_t key, std::size_t value) {
  if (key >= table.keys.size() || value >= table.values.size()) return Status::Fail("Choose a key and a value.");
  const std::uint64_t slot = SlotOffset(table.keys[key]);
  // A slot beyond the used end would write into the free area or past the image.
  if (!image.InsideUsed(slot, 4))
    return Status::Fail("The slot of the key \"" + table.keys[key].name + "\" lies outside the image.");
  // Only the value's low 32 bits are written, in place.
  image.ImageWriteU32(slot, static_cast<std::uint32_t>(table.values[value].value));
  return Status::Ok();
}

}  // namespace korvan
