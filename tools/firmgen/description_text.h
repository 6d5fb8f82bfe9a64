// The pieces the generator writes descriptions and table lines with, one copy for all its files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace korvan::firmgen {

// "0x" and `digits` upper-case hex digits, as the descriptions write offsets.
inline std::string Hex(std::uint32_t v, int digits = 6) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

// One blank, the name and the value in double quotes (the generator's values need no escaping).
inline std::string Attr(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + value + "\"";
}

// The next multiple of 16.
inline std::uint32_t Align16(std::uint64_t x) { return static_cast<std::uint32_t>((x + 15) / 16 * 16); }

}  // namespace korvan::firmgen
