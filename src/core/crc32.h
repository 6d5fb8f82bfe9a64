// CRC-32 in its two variants on a caller-owned state, and Base64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace korvan {

void Crc32Init(std::uint32_t& state);
// Reflected, polynomial 0xEDB88320 (zlib's crc32).
void Crc32Update(std::uint32_t& state, const void* bytes, std::size_t length);
// Polynomial 0x04C11DB7, most significant bit first (CRC-32/BZIP2).
void Crc32UpdateMsbFirst(std::uint32_t& state, const void* bytes, std::size_t length);
// Complements the state in place; returns it as eight upper-case hex digits.
std::string Crc32FinalHex(std::uint32_t& state);

// Whole-buffer reflected CRC-32 (init, update, complement) as a number.
std::uint32_t Crc32Of(const void* bytes, std::size_t length);

}  // namespace korvan
