// Typed options of a patch pack: settings the user can switch after applying the pack, each a few
// bytes at a known image offset with named values. A `check` line has the two values `on` and
// `off`; a `list` line has "name=value" entries separated by ";". The page shows each option
// with the choice whose bytes stand in the image now and writes the chosen one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/firmware_image.h"
#include "firmware/patch_pack.h"
#include "platform/status.h"

namespace korvan {

// The two choice names of a `check` option.
inline constexpr std::string_view kOptionOnWord = "On";
inline constexpr std::string_view kOptionOffWord = "Off";

struct OptionLine {
  enum class Kind { Check, List };
  Kind kind = Kind::Check;
  std::string title;
  std::string type;  // "byte", "int16", "int32", anything else: hex bytes as they stand
  std::uint32_t offset = 0;
  std::string on, off;  // check
  std::string values;   // list
};

// The option of one line of a pack's `options` block; nullopt for a line that is neither a
// `check` nor a `list` element.
std::optional<OptionLine> ReadOptionLine(std::string_view line);

// The hex text of a value: "byte", "int16" and "int32" values are read as numbers and written as
// 2, 4 or 8 hex digits, most significant first; other types take the value as hex pairs. nullopt
// for an empty value, a number that does not fit the type (only "int32" takes negative numbers,
// as 32-bit two's complement) or text that is not hex pairs.
std::optional<std::string> FormatOptionValue(std::string_view type, std::string_view value);

struct OptionChoice {
  std::string name;
  std::string hex;       // empty when the value cannot be written
  bool matches = false;  // its bytes stand in the image now
  bool empty = false;    // the line gives it no value (nothing or blanks)
};

struct OptionChoices {
  std::vector<OptionChoice> choices;
  int current = -1;     // the last matching choice, -1 for none
  std::string Current() const { return current < 0 ? std::string() : choices[static_cast<std::size_t>(current)].name; }
};

// Every choice of the option with its hex and whether it stands in the image.
OptionChoices ParseOptionLine(const OptionLine& option, const FirmwareImage& image);

// One row of the options page: a titled option line of the pack.
struct OptionRow {
  int lineIndex = 0;    // index into the pack's options lines
  std::string title;
  std::string current;  // name of the current choice, empty when none matches
};
std::vector<OptionRow> PackOptionRows(const PatchPack& pack, const FirmwareImage& image);

// The choices of option line `lineIndex` of the pack (none for an index that is no option).
OptionChoices ShowOptionChoices(const PatchPack& pack, int lineIndex, const FirmwareImage& image);

struct OptionWrite {
  Status status;         // why nothing was written
  OptionChoices choices;  // the choices afterwards
};
// Writes choice `choice` of option line `lineIndex` into the image. Nothing is written for no
// choice (-1), a value that cannot be written, or bytes that would pass the used end.
OptionWrite WriteOptionClick(const PatchPack& pack, int lineIndex, int choice, FirmwareImage& image);

}  // namespace korvan
