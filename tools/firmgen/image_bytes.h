// A made-up image written by hand: bytes at offsets, 16- and 32-bit words in the image's byte
// order, pointers as device addresses (base + offset) and the 40-byte language-name records of
// the big-endian and "D500" firmware. The finders' images are built with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "firmware/byte_search.h"

namespace korvan::firmgen {

struct ImageBytes {
  std::string bytes;
  std::uint32_t base = 0;
  bool bigEndian = true;

  ImageBytes(std::size_t size, std::uint32_t baseAddress, bool be) : bytes(size, '\0'), base(baseAddress), bigEndian(be) {}
  // Grows the image when the data passes its end.
  void Put(std::uint64_t at, std::string_view data) {
    if (at + data.size() > bytes.size()) bytes.resize(at + data.size(), '\0');
    bytes.replace(at, data.size(), data);
  }
  void U16(std::uint64_t at, std::uint16_t v) {
    const char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v & 0xFF);
    Put(at, bigEndian ? std::string{hi, lo} : std::string{lo, hi});
  }
  void U32(std::uint64_t at, std::uint32_t v) { Put(at, PackU32(v, bigEndian)); }
  // The device address of offset `target`.
  void Ptr(std::uint64_t at, std::uint64_t target) { U32(at, static_cast<std::uint32_t>(base + target)); }
  // A 40-byte language-name record.
  void NameRecord(std::uint64_t at, std::string_view name) {
    Put(at, std::string(40, '\0'));
    Put(at, name);
  }
};

}  // namespace korvan::firmgen
