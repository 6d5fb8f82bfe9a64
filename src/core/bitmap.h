// The one picture type every codec, file reader and page shares: 24-bit, rows tightly packed,
// top row first, bytes R, G, B (QImage::Format_RGB888 shows it without a copy). It remembers
// the pixel depth of the source it was decoded from, since pages choose a depth from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvan {

struct Bitmap {
  int width = 0;
  int height = 0;
  int sourceBits = 24;            // depth of the data it came from (1, 8, 12, 16, 18, 24 ...)
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes

  Bitmap() = default;
  Bitmap(int w, int h, std::uint32_t fill = 0)
      : width(w > 0 ? w : 0), height(h > 0 ? h : 0),
        rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    if (fill != 0)
      for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = static_cast<std::uint8_t>(fill >> 16);
        rgb[i + 1] = static_cast<std::uint8_t>(fill >> 8);
        rgb[i + 2] = static_cast<std::uint8_t>(fill);
      }
  }

  bool empty() const { return width <= 0 || height <= 0; }
  std::size_t stride() const { return static_cast<std::size_t>(width) * 3; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

  // 0xRRGGBB; 0 outside the bitmap.
  std::uint32_t Pixel(int x, int y) const {
    if (!contains(x, y)) return 0;
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
  }
  // Ignored outside the bitmap.
  void SetPixel(int x, int y, std::uint32_t c) {
    if (!contains(x, y)) return;
    std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    p[0] = static_cast<std::uint8_t>(c >> 16);
    p[1] = static_cast<std::uint8_t>(c >> 8);
    p[2] = static_cast<std::uint8_t>(c);
  }
  bool operator==(const Bitmap& o) const { return width == o.width && height == o.height && rgb == o.rgb; }
};

}  // namespace korvan
