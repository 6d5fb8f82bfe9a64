/*
 * Builds a screen frame whose every pixel follows from its position through PatternAt, row by row,
 * so a received screenshot can be checked exactly; bpp 18 packs 4 bytes a pixel and any other bpp
 * packs 2.
 */
#include "simphone/test_frame.h"

namespace korvan::sim {

PatternPixel PatternAt(int x, int y, int width, int height) {
  // Red ramps from 0 to 63 across the row: with width 128, x 127 gives 127*63/127 = 63, and a
  // width of one gives 0.
  const std::uint32_t r = width > 1 ? static_cast<std::uint32_t>(x * 63 / (width - 1)) : 0;
  const std::uint32_t g = height > 1 ? static_cast<std::uint32_t>(y * 63 / (height - 1)) : 0;
  const std::uint32_t b = static_cast<std::uint32_t>((x * 7 + y * 3) & 63);
  return {r, g, b};
}

std::string MakeTestFrame(int width, int height, int bpp) {
  std::string out;
  if (width <= 0 || height <= 0) return out;
  out.reserve(static_cast<std::size_t>(width) * height * (bpp == 18 ? 4 : 2));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const PatternPixel p = PatternAt(x, y, width, height);
      if (bpp == 18) {
        const std::uint32_t w = (p.r6 << 10) | (p.g6 << 4) | (p.b6 >> 2) | ((p.b6 & 3u) << 16);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
      } else {
        const std::uint32_t w = ((p.r6 >> 1) << 11) | (p.g6 << 5) | (p.b6 >> 1);
        out.push_back(static_cast<char>((w >> 8) & 0xFF));
        out.push_back(static_cast<char>(w & 0xFF));
      }
    }
  return out;
}

}  // namespace korvan::sim
