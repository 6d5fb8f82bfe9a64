/*
 * Shared text parsing for editor pages: name=value lists split on any separator, hex text turned
 * into bytes, and leading decimal numbers read with a cap.
 */
#include "editors/resource_text.h"

#include "core/markup.h"

namespace korvan {

// Consecutive separators give empty pieces: with ",", the text "a=1,,b" yields a=1, an empty name
// with 0, and b with 0.
std::vector<NameValue> ParseNameValueList(std::string_view text, std::string_view separator) {
  std::vector<NameValue> out;
  if (text.empty()) return out;
  auto add = [&](std::string_view piece) {
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      out.push_back({std::string(piece), 0});
    } else {
      out.push_back({std::string(piece.substr(0, eq)), ParseNumber(piece.substr(eq + 1))});
    }
  };
  if (separator.empty()) {
    add(text);
    return out;
  }
  std::size_t pos = 0;
  // Each found separator ends one piece; the text after the last one, even when empty, becomes the
  // final piece.
  while (true) {
    const std::size_t hit = text.find(separator, pos);
    if (hit == std::string_view::npos) {
      add(text.substr(pos));
      break;
    }
    add(text.substr(pos, hit - pos));
    pos = hit + separator.size();
  }
  return out;
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Example: "4 1f" becomes "41f", giving the single byte 0x41, because the odd last digit has no
// partner.
std::vector<std::uint8_t> HexToBytes(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (char c : text)
    if (c != ' ') digits += c;
  std::vector<std::uint8_t> out;
  out.reserve(digits.size() / 2);
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    const int hi = HexDigit(digits[i]), lo = HexDigit(digits[i + 1]);
    // A non-hex pair stops the conversion instead of being skipped, so later pairs are never read.
    if (hi < 0 || lo < 0) break;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

// The 0x7FFFFFFF cap passed to LeadingDecimal is what keeps the result within int32 range.
std::int64_t DecimalValue(std::string_view text) {
  return static_cast<std::int64_t>(LeadingDecimal(text, 0x7FFFFFFF));
}

}  // namespace korvan
