// The parameter header in front of every picture-codec fuzz input, shared by the targets and
// the seed generator:
//   +0 flags: bits 0-2 depth index (raw pixels: 1, 8, 12, 16, 18, 24), bit 3 swap,
//      bit 4 mono polarity 0, bit 5 any 16-bit geometry, bit 6 a bitmap of its own size
//   +1 width, +3 height (16-bit; without bit 5 read as 1 + value % 256)
//   +5 bitmap width, +6 bitmap height (1 + value % 64, used with bit 5 or 6)
//   +7 offset of the picture in the payload
//   +8 where the prefix of the re-encoding is cut (0..255 of its length)
//   +9 payload
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz_support.h"

namespace korvan::fuzz {

inline constexpr int kRawDepths[6] = {1, 8, 12, 16, 18, 24};
inline constexpr std::size_t kCodecHeaderSize = 9;

struct CodecParams {
  int bpp = 16;
  bool swap = false;
  int monoPolarity = 1;
  int width = 1, height = 1;
  int bmpWidth = 1, bmpHeight = 1;
  std::uint64_t offset = 0;
  std::uint8_t prefixCut = 0;
};

inline CodecParams ReadCodecParams(Bytes& in) {
  CodecParams p;
  const std::uint8_t flags = in.U8();
  p.bpp = kRawDepths[(flags & 7) % 6];
  p.swap = (flags & 8) != 0;
  p.monoPolarity = (flags & 16) ? 0 : 1;
  const bool big = (flags & 32) != 0;
  const bool ownBitmap = big || (flags & 64) != 0;
  const std::uint16_t w = in.U16(), h = in.U16();
  p.width = big ? w : 1 + w % 256;
  p.height = big ? h : 1 + h % 256;
  const std::uint8_t bw = in.U8(), bh = in.U8();
  p.bmpWidth = ownBitmap ? 1 + bw % 64 : p.width;
  p.bmpHeight = ownBitmap ? 1 + bh % 64 : p.height;
  p.offset = in.U8();
  p.prefixCut = in.U8();
  return p;
}

// A header for a picture of width x height (1..256) drawn into a bitmap of the same size.
inline std::vector<std::uint8_t> CodecHeader(int width, int height, int depthIndex = 3, bool swap = false,
                                             std::uint8_t offset = 0, std::uint8_t prefixCut = 128) {
  const std::uint16_t w = static_cast<std::uint16_t>(width - 1), h = static_cast<std::uint16_t>(height - 1);
  return {static_cast<std::uint8_t>(depthIndex | (swap ? 8 : 0)),
          static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
          static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8),
          0, 0, offset, prefixCut};
}

}  // namespace korvan::fuzz
