// Windows bitmap files: our own reader (1/4/8/16/24/32 bits, bit fields with or without alpha,
// RLE4 and RLE8, top-down and bottom-up) and the 24-bit and 1-bit writers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "core/bitmap.h"
#include "platform/status.h"

namespace korvan {

// Whole .bmp file bytes, bottom-up, rows padded to 4. Empty for an empty bitmap.
std::string EncodeBmp24(const Bitmap& bmp);
// Written atomically; an empty bitmap is refused.
Status WriteBmp24(const std::filesystem::path& path, const Bitmap& bmp);

// 1-bit, for glyph strips: pixels equal to inkColour (0xRRGGBB) become palette entry 0, which
// holds inkColour; every other pixel becomes entry 1, which holds the inverse of inkColour
// (black ink gives the usual black/white palette). Bottom-up, rows padded to 4.
std::string EncodeBmp1(const Bitmap& bmp, std::uint32_t inkColour);
Status WriteBmp1(const std::filesystem::path& path, const Bitmap& bmp, std::uint32_t inkColour);

// Reads a .bmp file image (BITMAPCOREHEADER, INFO, V4 and V5 headers; uncompressed, bit fields,
// RLE8 and RLE4). The bitmap's sourceBits is the file's bit count. On failure the bitmap is empty
// and status says why; pixel indexes past a short palette read as black. Pixels with an alpha
// mask (bit fields only) are drawn over black; pixels that no RLE command reaches keep colour
// index 0.
struct BmpDecodeResult {
  Bitmap bitmap;
  Status status;
};
BmpDecodeResult DecodeBmp(std::span<const std::uint8_t> data);

}  // namespace korvan
