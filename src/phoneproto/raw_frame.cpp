/*
 * Turns the phone's headerless raw screen frame into a Bitmap, and checks its geometry before
 * that. RawFrameBytesPerPixel gives the per-pixel size, which RawFrameBytes multiplies out and
 * RawFrameFits compares against a buffer. DecodeRawFrame walks the pixels in row order and reads
 * each as a big-endian 16-bit or little-endian 32-bit word. It hands that word to DecodeRawPixel16
 * or DecodeRawPixel18, whose two variants differ in bit placement and in how channels reach eight
 * bits.
 */
#include "phoneproto/raw_frame.h"

#include <cmath>

namespace korvan {
namespace {

// round(x * 255 / max), halves to even (never a tie for these maxima, but kept exact).
std::uint32_t Widen(std::uint32_t x, std::uint32_t max) {
  // Example: x = 16 with max 31 gives 4080 / 31 = 131.6, stored as 132; x = 31 gives exactly 255.
  return static_cast<std::uint32_t>(std::nearbyint(static_cast<double>(x) * 255.0 / max));
}

std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 16) | (g << 8) | b; }

}  // namespace

int RawFrameBytesPerPixel(int bpp) {
  if (bpp == 16) return 2;
  if (bpp == 18) return 4;
  return 0;
}

// The 64-bit product cannot overflow for any pair of int sizes; an unknown depth gives a per-pixel
// size of 0 and so a total of 0.
std::uint64_t RawFrameBytes(int width, int height, int bpp) {
  if (width < 0 || height < 0) return 0;
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
         static_cast<std::uint64_t>(RawFrameBytesPerPixel(bpp));
}

bool RawFrameFits(int width, int height, int bpp, std::size_t bufferBytes) {
  // The picture-area limits are tested before the byte count, so a 16-bit frame 320 wide and 240
  // high is refused even though its 153600 bytes fit the buffer.
  if (width < 0 || height < 0 || width > kRawFrameMaxWidth || height > kRawFrameMaxHeight) return false;
  return RawFrameBytes(width, height, bpp) <= bufferBytes;
}

std::uint32_t DecodeRawPixel16(std::uint16_t w, RawFrameVariant variant) {
  if (variant == RawFrameVariant::Snapvale)
    return Rgb(((w >> 11) & 0x1F) << 3, ((w >> 5) & 0x3F) << 2, (w & 0x1F) << 3);
  // Korvan reads green from bits 6-10 only, dropping bit 5, and rounds each 5-bit channel: red 31
  // becomes 255 here but 248 in the shifted branch above.
  return Rgb(Widen((w >> 11) & 0x1F, 31), Widen((w >> 6) & 0x1F, 31), Widen(w & 0x1F, 31));
}

std::uint32_t DecodeRawPixel18(std::uint32_t w, RawFrameVariant variant) {
  const std::uint32_t r6 = (w >> 10) & 0x3F;
  const std::uint32_t g6 = (w >> 4) & 0x3F;
  // Both choices read the third byte: Snapvale takes its two lowest bits, Korvan its two highest.
  const std::uint32_t low = variant == RawFrameVariant::Snapvale ? (w >> 16) & 0x3 : (w >> 22) & 0x3;
  // Example: a low nibble of 0xF and low bits 3 give b6 = 63, which is full blue in both variants.
  const std::uint32_t b6 = ((w & 0xF) << 2) | low;
  if (variant == RawFrameVariant::Snapvale) return Rgb(r6 << 2, g6 << 2, b6 << 2);
  return Rgb(Widen(r6, 63), Widen(g6, 63), Widen(b6, 63));
}

Bitmap DecodeRawFrame(std::span<const std::uint8_t> data, int width, int height, int bpp,
                      RawFrameVariant variant) {
  if (width <= 0 || height <= 0) return Bitmap();
  // The bitmap starts white, so an unknown depth still returns a picture of the requested size;
  // sourceBits records that depth even then.
  Bitmap bmp(width, height, 0xFFFFFF);
  bmp.sourceBits = bpp;
  const int bytesPerPixel = RawFrameBytesPerPixel(bpp);
  if (bytesPerPixel == 0) return bmp;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint64_t at = (static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(width) +
                                static_cast<std::uint64_t>(x)) * static_cast<std::uint64_t>(bytesPerPixel);
      std::uint32_t colour = 0;  // beyond the data: black, as a short file reads zeros
      // Only whole pixels are read, so a partial pixel at the end of the data also stays black.
      if (at + static_cast<std::uint64_t>(bytesPerPixel) <= data.size()) {
        const std::uint8_t* p = data.data() + at;
        if (bpp == 16) {
          colour = DecodeRawPixel16(static_cast<std::uint16_t>((p[0] << 8) | p[1]), variant);
        } else {
          const std::uint32_t word = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                     (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
          colour = DecodeRawPixel18(word, variant);
        }
      }
      bmp.SetPixel(x, y, colour);
    }
  return bmp;
}

}  // namespace korvan
