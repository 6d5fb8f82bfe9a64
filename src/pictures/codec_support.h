// Pieces the picture codecs share: channel scaling with round-half-even, bounded byte reads and
// a cursor that places decoded pixels without ever leaving the bitmap.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "core/bitmap.h"
#include "pictures/picture_limits.h"

namespace korvan::codec {

// n-bit channel (n = 1..8) to 8 bits: round(x * 255 / max).
inline std::uint8_t Widen(int bits, std::uint32_t x) {
  static const auto tables = [] {
    std::array<std::array<std::uint8_t, 256>, 9> t{};
    for (int b = 1; b <= 8; ++b) {
      const double max = (1 << b) - 1;
      for (int v = 0; v < (1 << b); ++v) t[b][v] = static_cast<std::uint8_t>(std::nearbyint(v * 255.0 / max));
    }
    return t;
  }();
  return tables[bits][x & ((1u << bits) - 1)];
}

// 8-bit channel to n bits: round(c * max / 255).
inline std::uint32_t Narrow(int bits, std::uint32_t c) {
  static const auto tables = [] {
    std::array<std::array<std::uint8_t, 256>, 9> t{};
    for (int b = 1; b <= 8; ++b) {
      const double max = (1 << b) - 1;
      for (int v = 0; v < 256; ++v) t[b][v] = static_cast<std::uint8_t>(std::nearbyint(v * max / 255.0));
    }
    return t;
  }();
  return tables[bits][c & 0xFF];
}

inline std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 16) | (g << 8) | b; }

// A bounded little window on the input: every read checks the end first.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> buffer, std::uint64_t offset)
      : data_(buffer.data()), end_(buffer.size()), start_(offset), pos_(offset) {}
  std::uint64_t consumed() const { return pos_ - start_; }
  std::uint64_t remaining() const { return pos_ <= end_ ? end_ - pos_ : 0; }
  bool Has(std::uint64_t n) const { return pos_ <= end_ && end_ - pos_ >= n; }
  bool U8(std::uint32_t& v) {
    if (!Has(1)) return false;
    v = data_[pos_++];
    return true;
  }
  bool U16LE(std::uint32_t& v) {
    if (!Has(2)) return false;
    v = data_[pos_] | (std::uint32_t(data_[pos_ + 1]) << 8);
    pos_ += 2;
    return true;
  }
  // Absolute reads, relative to the start offset.
  bool At(std::uint64_t rel, std::uint64_t n) const {
    return start_ <= end_ && rel <= end_ - start_ && end_ - start_ - rel >= n;
  }
  std::uint8_t ByteAt(std::uint64_t rel) const { return data_[start_ + rel]; }
  std::uint32_t U16BEAt(std::uint64_t rel) const { return (std::uint32_t(ByteAt(rel)) << 8) | ByteAt(rel + 1); }
  std::uint32_t U32BEAt(std::uint64_t rel) const {
    return (std::uint32_t(ByteAt(rel)) << 24) | (std::uint32_t(ByteAt(rel + 1)) << 16) |
           (std::uint32_t(ByteAt(rel + 2)) << 8) | ByteAt(rel + 3);
  }

 private:
  const std::uint8_t* data_;
  std::uint64_t end_;
  std::uint64_t start_;
  std::uint64_t pos_;
};

// Places pixels left to right in rows of `rowWidth`, of which the first `visibleWidth`
// columns are drawn; rows go top down, or bottom up. Work is bounded by the pixels drawn plus
// the rows crossed, never by the counts in the data.
class PixelCursor {
 public:
  PixelCursor(Bitmap& bmp, std::int64_t rowWidth, std::int64_t visibleWidth, std::int64_t height,
              bool bottomUp = false)
      : bmp_(bmp), rowWidth_(rowWidth), visible_(std::min<std::int64_t>(visibleWidth, bmp.width)),
        height_(height), bottomUp_(bottomUp) {
    if (bmp.empty() || bmp.rgb.size() < static_cast<std::size_t>(bmp.width) * bmp.height * 3) visible_ = 0;
  }

  bool full() const { return row_ >= height_; }

  void Put(std::uint32_t colour) { Run(colour, 1); }

  void Run(std::uint32_t colour, std::int64_t count) {
    while (count > 0 && row_ < height_) {
      const std::int64_t span = std::min(count, rowWidth_ - x_);
      const std::int64_t y = bottomUp_ ? height_ - 1 - row_ : row_;
      if (y >= 0 && y < bmp_.height && x_ < visible_) {
        const std::int64_t to = std::min(x_ + span, visible_);
        std::uint8_t* p = &bmp_.rgb[(static_cast<std::size_t>(y) * bmp_.width + x_) * 3];
        for (std::int64_t x = x_; x < to; ++x, p += 3) {
          p[0] = static_cast<std::uint8_t>(colour >> 16);
          p[1] = static_cast<std::uint8_t>(colour >> 8);
          p[2] = static_cast<std::uint8_t>(colour);
        }
      }
      x_ += span;
      count -= span;
      if (x_ >= rowWidth_) {
        x_ = 0;
        ++row_;
      }
    }
  }

 private:
  Bitmap& bmp_;
  std::int64_t rowWidth_;
  std::int64_t visible_;
  std::int64_t height_;
  bool bottomUp_;
  std::int64_t x_ = 0;
  std::int64_t row_ = 0;
};

inline bool GeometryOk(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

// A bitmap whose pixel vector matches its size; anything else is drawn into not at all.
inline bool Drawable(const Bitmap& bmp) {
  return !bmp.empty() && bmp.rgb.size() >= static_cast<std::size_t>(bmp.width) * bmp.height * 3;
}

// The exact width x height view an encoder reads: pixels outside the bitmap are black.
class SourceView {
 public:
  explicit SourceView(const Bitmap& bmp) : bmp_(bmp), ok_(Drawable(bmp)) {}
  std::uint32_t Get(std::int64_t x, std::int64_t y) const {
    if (!ok_ || x < 0 || y < 0 || x >= bmp_.width || y >= bmp_.height) return 0;
    const std::uint8_t* p = &bmp_.rgb[(static_cast<std::size_t>(y) * bmp_.width + x) * 3];
    return Rgb(p[0], p[1], p[2]);
  }

 private:
  const Bitmap& bmp_;
  bool ok_;
};

}  // namespace korvan::codec
