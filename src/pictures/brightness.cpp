/*
 * Scales every channel byte of a bitmap through a 256-entry table built on each call; zero,
 * negative and 100 percent leave it unchanged.
 */
#include "pictures/brightness.h"

#include <algorithm>
#include <cstdint>

namespace korvan {

void ApplyBrightness(Bitmap& bmp, int percent) {
  if (percent == 100 || percent <= 0) return;
  std::uint8_t table[256];
  for (int c = 0; c < 256; ++c) {
    const long q = static_cast<long>(c) * percent;
    long v = q / 100;
    const long r = q % 100;
    // Example at 50 percent: c = 1 gives 0.5, which stays 0 because 0 is even; c = 3 gives 1.5,
    // which becomes 2.
    if (r > 50 || (r == 50 && (v & 1))) ++v;
    table[c] = static_cast<std::uint8_t>(std::min<long>(v, 255));
  }
  for (std::uint8_t& b : bmp.rgb) b = table[b];
}

}  // namespace korvan
