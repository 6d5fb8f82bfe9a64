// Frames for the simulated phone's screen: a pattern whose every pixel can be checked.
#pragma once

#include <cstdint>
#include <string>

namespace korvan::sim {

// The 6-bit channels of the pattern at (x, y).
struct PatternPixel {
  std::uint32_t r6, g6, b6;
};
PatternPixel PatternAt(int x, int y, int width, int height);

// The raw frame bytes: 16 bpp big-endian 5-6-5 (the 6-bit red and blue lose their low bit),
// 18 bpp little-endian words with blue's low two bits in bits 16-17.
std::string MakeTestFrame(int width, int height, int bpp);

}  // namespace korvan::sim
