// The phone's raw screen frame ("screenshot.raw"): width x height pixels, rows from the top, no
// header. 16 bpp: a big-endian word per pixel, red 11-15, green 5-10, blue 0-4. 18 bpp: four
// bytes per pixel, the little-endian word holds red in 10-15, green in 4-9 and blue's high four
// bits in 0-3; blue's low two bits sit in the third byte, where the two programs disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/bitmap.h"

namespace korvan {

enum class RawFrameVariant {
  // Blue's low bits from bits 22-23; channels widened by round(x * 255 / max); green at 16 bpp
  // from bits 6-10.
  Korvan,
  // Blue's low bits from bits 16-17; channels widened by shifting; green at 16 bpp uses all six bits.
  Snapvale,
};

inline constexpr int kRawFrameMaxWidth = 240;
inline constexpr int kRawFrameMaxHeight = 320;
inline constexpr std::size_t kRawFrameBufferBytes = 240u * 320u * 4u;  // 307200

// 2 at 16 bpp, 4 at 18 bpp, 0 for any other depth.
int RawFrameBytesPerPixel(int bpp);
// width * height * bytes per pixel in 64 bits; 0 for negative sizes or an unknown depth.
std::uint64_t RawFrameBytes(int width, int height, int bpp);
// True when the geometry fits the 240 x 320 picture area and `bufferBytes`.
bool RawFrameFits(int width, int height, int bpp, std::size_t bufferBytes = kRawFrameBufferBytes);

// One pixel to 0xRRGGBB.
std::uint32_t DecodeRawPixel16(std::uint16_t word, RawFrameVariant variant);
std::uint32_t DecodeRawPixel18(std::uint32_t word, RawFrameVariant variant);

// Decodes a frame. Pixels that lie beyond the end of `data` stay black; a depth other than 16
// or 18 leaves the picture white; a negative size gives an empty bitmap. The caller bounds the
// geometry (RawFrameFits) before asking for a picture.
Bitmap DecodeRawFrame(std::span<const std::uint8_t> data, int width, int height, int bpp,
                      RawFrameVariant variant);

}  // namespace korvan
