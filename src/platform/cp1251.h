// Windows-1251, the code page the programs keep their text in, to and from UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvan {

// The Unicode code point of one Windows-1251 byte. 0x98, undefined in the code page, maps to
// U+0098 as Windows does.
char32_t Cp1251ToUnicode(std::uint8_t byte);
// The byte for a code point; false when the code page has none.
bool UnicodeToCp1251(char32_t cp, std::uint8_t& byte);

// Always succeeds: every byte has a code point.
std::string Cp1251ToUtf8(std::string_view cp1251);

struct Cp1251Conversion {
  std::string text;           // '?' stands where a character could not be represented
  std::size_t unmappable = 0; // characters without a byte in the code page
  std::size_t invalidUtf8 = 0;// malformed UTF-8 sequences met
  std::size_t firstBadOffset = std::string::npos;  // byte offset in the input of the first problem
  bool ok() const { return unmappable == 0 && invalidUtf8 == 0; }
};
Cp1251Conversion Utf8ToCp1251(std::string_view utf8);

// Byte-wise case folding in the code page (ASCII and Cyrillic letters, Ё/ё, Ў/ў, Є/є ...);
// lengths never change, so offsets found in a folded copy line up with the original.
std::uint8_t Cp1251ToLower(std::uint8_t byte);
std::uint8_t Cp1251ToUpper(std::uint8_t byte);
std::string Cp1251Lower(std::string_view text);
std::string Cp1251Upper(std::string_view text);

// ASCII letters only, for comparisons the platform makes that way (extensions, file names).
constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string AsciiLowerCopy(std::string_view text);
constexpr bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}
constexpr bool AsciiStartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && AsciiEqualNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace korvan
