// Trimming of the blanks around a field, for every reader of lines and fields from outside, and
// the plain search of a part in a text.
#pragma once

#include <string_view>

namespace korvan {

// Which bytes a trim drops. Each reader keeps the set its format has always dropped, so a
// field keeps the bytes its format counts as part of it.
enum class TrimSet {
  Blanks,         // ' '
  BlanksAndTabs,  // ' ' and '\t'
  Whitespace,     // ' ', '\t', '\r' and '\n'
  Controls,       // every byte up to and including ' '
};

constexpr bool IsTrimmed(char c, TrimSet set) {
  switch (set) {
    case TrimSet::Blanks: return c == ' ';
    case TrimSet::BlanksAndTabs: return c == ' ' || c == '\t';
    case TrimSet::Whitespace: return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    case TrimSet::Controls: return static_cast<unsigned char>(c) <= ' ';
  }
  return false;
}

// The text without the set's bytes at its end.
constexpr std::string_view TrimEnd(std::string_view text, TrimSet set) {
  while (!text.empty() && IsTrimmed(text.back(), set)) text.remove_suffix(1);
  return text;
}

// Whether `part` occurs in the text, byte for byte.
constexpr bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The text without the set's bytes at either end; all of them gives the empty text.
constexpr std::string_view Trim(std::string_view text, TrimSet set) {
  while (!text.empty() && IsTrimmed(text.front(), set)) text.remove_prefix(1);
  return TrimEnd(text, set);
}

}  // namespace korvan
