// The line-level rules of ".rxt" description files: how a file's bytes become lines and back,
// which lines carry data, and how an element is recognised on a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// One line of a description: the file's Windows-1251 bytes without the line end.
using DescriptionLines = std::vector<std::string>;

// Splits a file's bytes into lines at LF, dropping one CR right before each LF; every other
// byte (a lone CR included) stays in its line. A last line without a line end is kept; a final
// line end does not start an empty line.
DescriptionLines SplitDescriptionText(std::string_view bytes);
// Hands each of those lines to f as a view into the bytes, in order, until f returns false.
template <typename F>
void ForEachDescriptionLine(std::string_view bytes, F&& f) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t lf = bytes.find('\n', start);
    if (lf == std::string_view::npos) {
      f(bytes.substr(start));
      return;
    }
    std::size_t end = lf;
    if (end > start && bytes[end - 1] == '\r') --end;
    if (!f(bytes.substr(start, end - start))) return;
    start = lf + 1;
  }
}

// The bytes written for the lines: each line followed by CR LF.
std::string JoinDescriptionLines(const DescriptionLines& lines);

// A comment starts with ";" in the very first column; a blank before it makes the line data.
inline bool IsCommentLine(std::string_view line) { return !line.empty() && line.front() == ';'; }

// Neither empty nor a comment: something a reader looks at.
inline bool IsDataLine(std::string_view line) { return !line.empty() && line.front() != ';'; }

// Elements are recognised by their tag text anywhere in the line, case-sensitively.
inline bool HasTag(std::string_view line, std::string_view tagText) {
  return line.find(tagText) != std::string_view::npos;
}

}  // namespace korvan
