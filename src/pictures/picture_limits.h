// Caps on picture geometry, checked before anything is allocated from a header's numbers.
#pragma once

#include <cstdint>

namespace korvan {

inline constexpr std::int64_t kMaxPictureSide = 65535;          // 16-bit fields everywhere
inline constexpr std::int64_t kMaxPicturePixels = 64LL << 20;   // 192 MiB as a 24-bit bitmap

inline bool PictureSizeAllowed(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

}  // namespace korvan
