// Helpers for the programs' one-element-per-line markup (descriptions, patch packs, update and
// screenshot lists). Pure functions over Windows-1251 text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

using TagLine = std::string;

// The attribute's value with entities decoded; "" when absent. A blank must stand before the name,
// which is found without regard to case. Every reader of markup attributes goes through this.
std::string GetTagAttr(std::string_view line, std::string_view name);
// Sets the attribute (escaping the value) or adds it before the line's last ">".
void SetTagAttr(TagLine& line, std::string_view name, std::string_view value);
// One blank, the name, "=" and the value in double quotes, escaped as SetTagAttr escapes: an
// attribute for a line being put together.
std::string TagAttrText(std::string_view name, std::string_view value);
// "0x" + hex, else decimal leading digits; a text whose decimal reading is 0 is read as hex.
std::int32_t ParseNumber(std::string_view text);
// One to eight hexadecimal digits (either case) and nothing else; nullopt otherwise.
std::optional<std::uint32_t> HexDigitsValue(std::string_view digits);
// The decimal digits at the start of the text (none: 0), saturating at `cap` so that a long run
// of digits from a file cannot overflow. Description attributes read "as decimal" use this.
std::uint64_t LeadingDecimal(std::string_view text, std::uint64_t cap = 0xFFFFFFFFu);
// The same as the 32 bits a count or size attribute is.
inline std::uint32_t LeadingDecimal32(std::string_view text) { return static_cast<std::uint32_t>(LeadingDecimal(text)); }
// A number attribute (`ParseNumber` of its value) as the unsigned 32 bits an offset, size or
// count is, held in 64 bits so that sums and products made of such values do not wrap.
std::uint64_t GetTagNumber(std::string_view line, std::string_view name);
// The same, or nullopt when the attribute is absent or empty (a value of 0 is a value).
std::optional<std::uint64_t> FindTagNumber(std::string_view line, std::string_view name);
// "data:" + hex pairs, else the text's own bytes.
std::string DecodeDataAttr(std::string_view text);
// key=value|key=value lookup (case matters).
std::string GetPipeField(std::string_view text, std::string_view key);
// The "nick" fields of author lines joined with ", ".
std::string JoinAuthorNicks(const std::vector<std::string>& authorLines);
// Where `part` first occurs in the text with letters compared without regard to case (the code
// page's folding), as element names are looked for in a line; npos when it does not. Nothing is
// copied: the same as finding the folded part in the folded text.
std::size_t FindIgnoringCase(std::string_view text, std::string_view part);
inline bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  return FindIgnoringCase(text, part) != std::string_view::npos;
}
// Case-insensitive match with "*" and "?"; false when exactly one side is empty.
bool MatchesWildcard(std::string_view text, std::string_view mask);

}  // namespace korvan
