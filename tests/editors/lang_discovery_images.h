// Synthetic images whose language tables the language table finder must find: the anchor strings,
// the pointer chains from them to the language records, and decoys beside them. Built by code as
// plain bytes, for unit tests (loaded into a FirmwareImage) and GUI tests (written to a file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "firmgen/image_bytes.h"

namespace korvan::testing {

// The finders' byte writer, shared with the demo's undescribed image.
using LangImageBytes = firmgen::ImageBytes;

using namespace std::string_view_literals;

inline constexpr std::string_view kRussianUtf8 = "Русский";
inline constexpr std::string_view kUkrainianUtf8 = "Українська";

// Strings of a language: "<language letter><n>".
inline std::string LangString(int language, int n) {
  return std::string(1, static_cast<char>('A' + language)) + "-string " + std::to_string(n);
}

// A big-endian image (base 0) found through "*ERROR*": three languages named through the index
// bytes [1, 3, 2] (English, Ukrainian, Russian), three strings each, a browser table found through
// "langs", and a zero tail after the six main entries.
inline LangImageBytes BigEndianLangImage() {
  LangImageBytes b(0x8000, 0, true);
  b.Put(0x100, "DMOB100");
  b.Put(0x200, "*ERRO!\0"sv);  // a partial prefix
  b.Put(0x234, "*ERROR*\0"sv);
  b.U32(0x2FC, 3);             // items1
  b.Ptr(0x300, 0x234);
  b.Ptr(0x308, 0x600);         // the main table
  b.Put(0x380, "Deutsch\0\0\0\0\0\0\0\0X"sv);  // eight zeros only
  b.NameRecord(0x400, "Deutsch");
  b.NameRecord(0x428, "English");
  b.NameRecord(0x450, kRussianUtf8);
  b.NameRecord(0x478, kUkrainianUtf8);
  b.Put(0x5FC, "\x01\x03\x02\x00"sv);  // index bytes
  for (int k = 0; k < 6; ++k) {
    const std::uint64_t table = 0x700 + 0x40 * k;
    b.Ptr(0x600 + 4 * k, table);
    b.U32(table, 0xFFFFFFFF);  // entry 0 is not a string
    for (int n = 0; n < 3; ++n) {
      const std::uint64_t text = 0x1000 + 0x100 * k + 0x20 * n;
      b.Ptr(table + 4 * (n + 1), text);
      b.Put(text, LangString(k % 3, n) + std::string(1, '\0'));
    }
  }
  // Browser records: the code's address and a non-zero table address.
  b.Put(0x1800, "langs\0\0\0"sv);
  b.Ptr(0x17FC, 0x1900);
  const std::string_view codes[] = {"en", "ru-ru", "xx-yy", "uk-ua"};
  for (int k = 0; k < 4; ++k) {
    b.Ptr(0x1900 + 8 * k, 0x1A00 + 0x10 * k);
    b.Ptr(0x1904 + 8 * k, 0x1B00);
    b.Put(0x1A00 + 0x10 * k, codes[k]);
  }
  return b;
}

}  // namespace korvan::testing
