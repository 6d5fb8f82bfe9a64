/*
 * Turns a description file's bytes into lines and back: splitting goes through
 * ForEachDescriptionLine, and joining puts CR LF after every line, the last one included.
 */
#include "firmware/description_lines.h"

namespace korvan {

DescriptionLines SplitDescriptionText(std::string_view bytes) {
  DescriptionLines lines;
  ForEachDescriptionLine(bytes, [&lines](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  return lines;
}

std::string JoinDescriptionLines(const DescriptionLines& lines) {
  std::size_t total = 0;
  // Two bytes per line for CR LF, so {"ab", ""} reserves 6.
  for (const auto& line : lines) total += line.size() + 2;
  std::string out;
  out.reserve(total);
  for (const auto& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace korvan
