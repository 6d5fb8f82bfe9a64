// Screen frames as the simulated phone writes them for Korvan, with the picture Korvan must show.
#pragma once

#include <cstdint>
#include <string>

#include "core/bitmap.h"
#include "simphone/test_frame.h"

namespace korvan::testing {

// A screen frame as the phone writes it for Korvan (18 bpp: blue's low bits in bits 22-23, junk in
// bits 16-17 and the top byte) and the picture Korvan shows of it, widened by rounding.
struct KorvanFrame {
  std::string bytes;
  Bitmap picture;
};

inline KorvanFrame MakeKorvanFrame(int width, int height, int bpp) {
  KorvanFrame f;
  f.picture = Bitmap(width, height);
  auto widen = [](std::uint32_t x, std::uint32_t max) { return (x * 255 * 2 + max) / (2 * max); };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const sim::PatternPixel p = sim::PatternAt(x, y, width, height);
      if (bpp == 18) {
        const std::uint32_t w = (p.r6 << 10) | (p.g6 << 4) | (p.b6 >> 2) | ((p.b6 & 3u) << 22) |
                                ((~p.b6 & 3u) << 16) | (0xA5u << 24);
        for (int i = 0; i < 4; ++i) f.bytes.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
        f.picture.SetPixel(x, y, (widen(p.r6, 63) << 16) | (widen(p.g6, 63) << 8) | widen(p.b6, 63));
      } else {
        const std::uint32_t r5 = p.r6 >> 1, b5 = p.b6 >> 1;
        const std::uint32_t w = (r5 << 11) | (p.g6 << 5) | b5;
        f.bytes.push_back(static_cast<char>(w >> 8));
        f.bytes.push_back(static_cast<char>(w & 0xFF));
        // Green from its five high bits.
        f.picture.SetPixel(x, y, (widen(r5, 31) << 16) | (widen(p.g6 >> 1, 31) << 8) | widen(b5, 31));
      }
    }
  return f;
}

}  // namespace korvan::testing
