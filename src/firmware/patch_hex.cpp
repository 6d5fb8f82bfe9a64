/*
 * Converts between bytes and hex text, and compares image bytes with decoded bytes. Decoding takes
 * each pair as a high digit then a low digit and allows blanks only between pairs. Encoding writes
 * upper-case pairs without blanks, so its output always decodes back to the same bytes.
 */
#include "firmware/patch_hex.h"

#include <algorithm>

namespace korvan {
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::vector<std::uint8_t>> DecodeHexText(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  // Holds the pair's first digit, or -1 between pairs. "0A 1f" gives 0x0A, 0x1F, while "0 A" fails
  // at the blank.
  int high = -1;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      if (high >= 0) return std::nullopt;  // a blank inside a pair
      continue;
    }
    const int d = HexDigitValue(c);
    if (d < 0) return std::nullopt;
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | d));
      high = -1;
    }
  }
  // An odd digit count fails: "ABC" leaves C without a partner.
  if (high >= 0) return std::nullopt;
  return bytes;
}

bool ImageHolds(const FirmwareImage& image, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  const std::optional<std::span<const std::uint8_t>> view = image.View(offset, bytes.size());
  // Outside the buffer there is no view, so the result is false.
  return view && std::equal(view->begin(), view->end(), bytes.begin());
}

std::string EncodeHexText(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    // High nibble first: 0xA5 gives "A5".
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

}  // namespace korvan
