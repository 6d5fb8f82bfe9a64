/*
 * Converts between Windows-1251 bytes and Unicode, and folds case byte by byte, all from one
 * 128-entry table of the upper half's code points. The other lookups are built from that table at
 * compile time. A copy sorted by code point serves byte lookups by binary search, and two 256-byte
 * case tables are derived through UnicodeLower and that search. Utf8ToCp1251 walks its input with
 * DecodeUtf8 and Lookup, writing one byte or '?' per character. Cp1251ToUtf8 maps each byte
 * through the table and AppendUtf8.
 */
#include "platform/cp1251.h"

#include <algorithm>
#include <array>
#include <utility>

namespace korvan {
namespace {

// Code points of the bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> kHighHalf = {
    // 0x80
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    // 0x90 (0x98 has no character; it stands for U+0098 as on Windows)
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    // 0xA0
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    // 0xB0
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    // 0xC0..0xFF: А..я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// One entry of the reverse table: a code point and the byte 0x80..0xFF that holds it.
struct Reverse {
  char16_t cp;
  std::uint8_t byte;
};

// Pairs entry i with byte 0x80 + i, then sorts by code point. Lookup's lower_bound depends on this
// order, and a constexpr std::sort (C++20) lets it all run at compile time.
constexpr std::array<Reverse, 128> MakeReverse() {
  std::array<Reverse, 128> r{};
  for (int i = 0; i < 128; ++i) r[i] = {kHighHalf[i], static_cast<std::uint8_t>(0x80 + i)};
  std::sort(r.begin(), r.end(), [](const Reverse& a, const Reverse& b) { return a.cp < b.cp; });
  return r;
}
constexpr std::array<Reverse, 128> kReverse = MakeReverse();

// Lower case of the Cyrillic and ASCII letters the code page holds; others map to themselves.
constexpr char32_t UnicodeLower(char32_t cp) {
  if (cp >= U'A' && cp <= U'Z') return cp + 0x20;
  if (cp >= 0x0410 && cp <= 0x042F) return cp + 0x20;   // А..Я
  if (cp >= 0x0400 && cp <= 0x040F) return cp + 0x50;   // Ѐ..Џ (Ё, Ђ, Є, Ї, Ў ...)
  if (cp == 0x0490) return 0x0491;                      // Ґ
  return cp;
}

// Bytes below 0x80 are their own code points. The rest are found by binary search in kReverse,
// which fails when the code point is absent or past the table's last entry.
constexpr bool Lookup(char32_t cp, std::uint8_t& byte) {
  if (cp < 0x80) {
    byte = static_cast<std::uint8_t>(cp);
    return true;
  }
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), cp,
                             [](const Reverse& r, char32_t c) { return r.cp < c; });
  if (it == kReverse.end() || it->cp != cp) return false;
  byte = it->byte;
  return true;
}

using CaseTable = std::array<std::uint8_t, 256>;

// A byte whose lower case differs and exists in the code page gets lower mapped down, and upper
// maps that lower byte back up; all other entries map to themselves. Example: 'A' 0x41 lowers to
// U+0061, which is found as byte 0x61, so lower[0x41] = 0x61 and upper[0x61] = 0x41.
constexpr std::pair<CaseTable, CaseTable> MakeCaseTables() {
  CaseTable lower{}, upper{};
  for (int b = 0; b < 256; ++b) lower[b] = upper[b] = static_cast<std::uint8_t>(b);
  for (int b = 0; b < 256; ++b) {
    char32_t cp = b < 0x80 ? char32_t(b) : char32_t(kHighHalf[b - 0x80]);
    char32_t lc = UnicodeLower(cp);
    std::uint8_t lb = 0;
    if (lc != cp && Lookup(lc, lb)) {
      lower[b] = lb;
      upper[lb] = static_cast<std::uint8_t>(b);
    }
  }
  return {lower, upper};
}
constexpr auto kCase = MakeCaseTables();

// Writes at most three bytes. That is enough here, since every code point passed in comes from
// ASCII or the char16_t table and so lies below U+10000. Example: U+0410 gives 0xC0|0x10 = 0xD0,
// then 0x80|0x10 = 0x90.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at `i`. On a malformed sequence returns false and sets `len` to the
// length of its longest valid prefix (at least 1), so one bad sequence is counted once.
bool DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp, std::size_t& len) {
  // The caller keeps i below s.size(). len starts at 1, so a bad lead byte is skipped on its own.
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  len = 1;
  if (b0 < 0x80) {
    cp = b0;
    return true;
  }
  std::size_t need;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // Leads 0xC0 and 0xC1 (overlong two-byte forms), lone continuation bytes 0x80..0xBF, and 0xF5
  // and above all fall through to the final else.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;          // no overlong forms
    if (b0 == 0xED) hi = 0x9F;          // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;          // nothing above U+10FFFF
  } else {
    return false;
  }
  // A sequence cut off by the end, or by a byte out of range, stops here with len covering the
  // bytes accepted so far. Example: E2 82 at the end of input fails at k = 2 with len = 2, giving
  // one '?' for both bytes.
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return false;
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
    cp = (cp << 6) | (b & 0x3F);
    len = k + 1;
  }
  return true;
}

}  // namespace

char32_t Cp1251ToUnicode(std::uint8_t byte) {
  return byte < 0x80 ? char32_t(byte) : char32_t(kHighHalf[byte - 0x80]);
}

bool UnicodeToCp1251(char32_t cp, std::uint8_t& byte) { return Lookup(cp, byte); }

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  // Two bytes per character covers the Cyrillic letters; characters that need three bytes make the
  // string grow.
  out.reserve(cp1251.size() * 2);
  for (char c : cp1251) AppendUtf8(out, Cp1251ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

Cp1251Conversion Utf8ToCp1251(std::string_view utf8) {
  Cp1251Conversion r;
  // Each character yields one output byte from at least one input byte, so the input size bounds
  // the output.
  r.text.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    std::size_t len = 1;
    // Malformed and unmappable input each leave one '?' but are counted apart. firstBadOffset
    // keeps whichever came first.
    if (!DecodeUtf8(utf8, i, cp, len)) {
      ++r.invalidUtf8;
      if (r.firstBadOffset == std::string::npos) r.firstBadOffset = i;
      r.text += '?';
    } else {
      std::uint8_t b = 0;
      if (Lookup(cp, b)) {
        r.text += static_cast<char>(b);
      } else {
        ++r.unmappable;
        if (r.firstBadOffset == std::string::npos) r.firstBadOffset = i;
        r.text += '?';
      }
    }
    // len is at least 1 on both paths, so the loop always advances.
    i += len;
  }
  return r;
}

// Both directions index straight into the compile-time tables: first lowers, second raises.
std::uint8_t Cp1251ToLower(std::uint8_t byte) { return kCase.first[byte]; }
std::uint8_t Cp1251ToUpper(std::uint8_t byte) { return kCase.second[byte]; }

std::string Cp1251Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(kCase.first[static_cast<std::uint8_t>(c)]);
  return out;
}

std::string Cp1251Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(kCase.second[static_cast<std::uint8_t>(c)]);
  return out;
}

std::string AsciiLowerCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

}  // namespace korvan
