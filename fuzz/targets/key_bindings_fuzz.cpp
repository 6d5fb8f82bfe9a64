// Key bindings reached from a `keybind` line: the key and value lists, each key's slot read,
// then a value written into a key. Input: see described_input.h; the choice byte picks the key
// (low 4 bits) and the value.
// The lists hold one entry per comma-separated piece; nothing past the used end gets into a
// row; a row is valid exactly when its four bytes lie inside the used bytes, and then holds
// their value with the name of the first value of that number; a write changes exactly the
// slot's four bytes (or nothing when the slot lies outside) and reads back as the value written.
#include <algorithm>
#include <string>
#include <vector>

#include "core/markup.h"
#include "described_input.h"
#include "editors/key_bindings.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

std::size_t Pieces(const std::string& list) {
  return list.empty() ? 0 : 1 + static_cast<std::size_t>(std::count(list.begin(), list.end(), ','));
}

std::vector<std::string> Texts(const std::vector<KeyRow>& rows) {
  std::vector<std::string> out;
  for (const KeyRow& r : rows) out.push_back(r.name + "|" + r.valueText + "|" + std::to_string(r.value) + "|" + (r.valid ? "1" : "0"));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const DescribedInput d = DescribedInput::Read(in);
  const std::string line = d.Line("<keybind");
  const KeyBindingTable table = ReadKeyBindingTable(line);
  FUZZ_CHECK(table.keys.size() == Pieces(GetTagAttr(line, "keys")));
  FUZZ_CHECK(table.values.size() == Pieces(GetTagAttr(line, "values")));

  FirmwareImage image, other;
  d.Build(image, 0);
  d.Build(other, 0xA5);
  const std::vector<KeyRow> rows = ReadKeyRows(image, table);
  FUZZ_CHECK(rows.size() == table.keys.size() && Texts(ReadKeyRows(other, table)) == Texts(rows));
  for (const KeyRow& r : rows) {
    FUZZ_CHECK(r.valid == image.InsideUsed(r.slot, 4));
    if (!r.valid) {
      FUZZ_CHECK(r.valueText == "?" && !r.match);
      continue;
    }
    FUZZ_CHECK(r.value == *image.ImageReadU32(r.slot));
    if (r.match) {
      FUZZ_CHECK(static_cast<std::uint32_t>(table.values[*r.match].value) == r.value && r.valueText == table.values[*r.match].name);
      for (std::size_t i = 0; i < *r.match; ++i) FUZZ_CHECK(static_cast<std::uint32_t>(table.values[i].value) != r.value);
    } else {
      for (const NameValue& v : table.values) FUZZ_CHECK(static_cast<std::uint32_t>(v.value) != r.value);
      FUZZ_CHECK(r.valueText.rfind("0x", 0) == 0 && r.valueText.size() >= 8);
    }
  }
  if (table.keys.empty() || table.values.empty()) return 0;

  const std::size_t key = (d.choice & 15) % table.keys.size();
  const std::size_t value = (d.choice >> 4) % table.values.size();
  const std::vector<std::uint8_t> before = UsedCopy(image);
  const Status s = ApplyKeyValue(image, table, key, value);
  FUZZ_CHECK(s.ok == rows[key].valid && image.usedEnd() == before.size());
  const std::uint64_t slot = rows[key].slot;
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] != image.bytes()[i]) FUZZ_CHECK(s.ok && i >= slot && i < slot + 4);
  if (!s.ok) return 0;
  const KeyRow after = ReadKeyRow(image, table, key);
  FUZZ_CHECK(after.valid && after.value == static_cast<std::uint32_t>(table.values[value].value));
  FUZZ_CHECK(after.match && *after.match <= value);
  return 0;
}
