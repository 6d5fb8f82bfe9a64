// Raw pixel pictures and the colour conversions.
#include "pictures/picture_codecs.h"

#include "pictures/codec_support.h"

namespace korvan {

using codec::Narrow;
using codec::Rgb;
using codec::Widen;

// Reads 5-bit red, green and blue fields at bits 11, 6 and 0; Color24To16 packs them the same way
// and leaves bit 5 zero.
std::uint32_t Color16To24(std::uint32_t v) {
  return Rgb(Widen(5, v >> 11), Widen(5, v >> 6), Widen(5, v));
}

std::uint32_t Color24To16(std::uint32_t v) {
  return (Narrow(5, v >> 16) << 11) | (Narrow(5, v >> 8) << 6) | Narrow(5, v);
}

// Exchanges bytes 0 and 2 and keeps bytes 1 and 3: 0x00112233 becomes 0x00332211.
std::uint32_t SwapRB(std::uint32_t v) {
  return (v & 0xFF00FF00u) | ((v & 0xFF) << 16) | ((v >> 16) & 0xFF);
}

// Standard 5-6-5: red at bit 11, 6-bit green at bit 5, blue at bit 0.
std::uint32_t Color565To24(std::uint32_t v) {
  return Rgb(Widen(5, v >> 11), Widen(6, v >> 5), Widen(5, v));
}

std::uint32_t Color24To565(std::uint32_t v) {
  return (Narrow(5, v >> 16) << 11) | (Narrow(6, v >> 8) << 5) | Narrow(5, v);
}

// Byte size of a raw picture; 0 for a non-positive size or an unknown depth. Depth 1 packs eight
// rows per byte per column, so width 10 by height 9 gives 10 * 2 = 20. Depth 18 takes three bytes
// per pixel. Depth 12 rounds down: 3x3 gives 108 / 8 = 13 bytes.
std::uint64_t RawPictureSize(int width, int height, int bpp) {
  if (width <= 0 || height <= 0) return 0;
  const std::uint64_t w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
  switch (bpp) {
    case 1: return w * ((h + 7) / 8);
    case 18: return h * w * 3;
    case 8:
    case 12:
    case 16:
    case 24: return h * w * bpp / 8;
    default: return 0;
  }
}

namespace {

bool KnownDepth(int bpp) {
  return bpp == 1 || bpp == 8 || bpp == 12 || bpp == 16 || bpp == 18 || bpp == 24;
}

// Byte span [first, last] of pixel (x, y) within the picture.
struct PixelBytes {
  std::uint64_t first, last;
};

// Depth 1 puts column x of each 8-row band at x + band * w, with the row inside the band as the
// bit. Depth 12 counts nibbles, so pixel 3 starts at nibble 9 and spans bytes 4 and 5.
PixelBytes Locate(std::uint64_t x, std::uint64_t y, std::uint64_t w, int bpp) {
  switch (bpp) {
    case 1: return {x + (y / 8) * w, x + (y / 8) * w};
    case 8: return {y * w + x, y * w + x};
    case 12: {
      const std::uint64_t nibble = (y * w + x) * 3;
      return {nibble / 2, nibble / 2 + 1};
    }
    case 16: return {(y * w + x) * 2, (y * w + x) * 2 + 1};
    default: return {(y * w + x) * 3, (y * w + x) * 3 + 2};  // 18, 24
  }
}

}  // namespace

// Draws into bmp as far as both the data and the bitmap reach. A short buffer still draws every
// pixel whose bytes are present and sets a failing status. r.bytes is the full expected size
// either way.
PictureDecodeResult DecodeRawPixels(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                                    Bitmap& bmp, int width, int height, int bpp, bool swap,
                                    int monoPolarity) {
  PictureDecodeResult r;
  if (!KnownDepth(bpp)) {
    r.status = Status::Fail("Unsupported pixel depth.");
    return r;
  }
  if (!codec::GeometryOk(width, height)) {
    r.status = Status::Fail("Unsupported picture size.");
    return r;
  }
  const std::uint64_t size = RawPictureSize(width, height, bpp);
  r.bytes = size;
  const std::uint64_t available = offset < buffer.size() ? buffer.size() - offset : 0;
  if (available < size) r.status = Status::Fail("The picture data ends early.");
  // A bitmap that is not drawable gets only the size check.
  if (!codec::Drawable(bmp)) return r;
  bmp.sourceBits = bpp;

  // With nothing available, data points at the buffer start, and no pixel passes the availability
  // check below.
  const std::uint8_t* data = buffer.data() + (available ? offset : 0);
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t drawW = std::min<std::uint64_t>(w, bmp.width);
  const std::uint64_t drawH = std::min<std::uint64_t>(height, bmp.height);
  // monoPolarity picks which bit value means black.
  const std::uint32_t black = monoPolarity ? 1u : 0u;
  for (std::uint64_t y = 0; y < drawH; ++y) {
    std::uint8_t* out = &bmp.rgb[y * bmp.stride()];
    for (std::uint64_t x = 0; x < drawW; ++x, out += 3) {
      const PixelBytes at = Locate(x, y, w, bpp);
      // The last pixel of an odd-sized 12-bit picture has no byte for its low nibble.
      const bool lowNibbleMissing = bpp == 12 && at.last >= size;
      // Pixels whose bytes fall past the available data are left as they were.
      if (at.first >= available || (!lowNibbleMissing && at.last >= available)) continue;
      const std::uint8_t* p = data + at.first;
      std::uint32_t c = 0;
      switch (bpp) {
        case 1: c = ((p[0] >> (y & 7)) & 1) == black ? 0x000000 : 0xFFFFFF; break;
        // 3-3-2 layout: red in bits 5-7, green in 2-4, blue in 0-1.
        case 8: c = Rgb(Widen(3, p[0] >> 5), Widen(3, p[0] >> 2), Widen(2, p[0])); break;
        case 12: {
          const std::uint32_t next = lowNibbleMissing ? 0 : p[1];
          // Odd pixels start mid-byte and take the low nibble of p[0] and all of p[1]. Even pixels
          // take all of p[0] and the high nibble of p[1].
          const std::uint32_t v = ((y * w + x) & 1) ? ((p[0] & 0xF) << 8) | next : (p[0] << 4) | (next >> 4);
          c = Rgb(Widen(4, v >> 8), Widen(4, v >> 4), Widen(4, v));
          break;
        }
        case 16: {
          // Little-endian unless swap is set.
          const std::uint32_t v = swap ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8);
          if (v == 0xFFFF) r.transparentSeen = true;
          c = Color16To24(v);
          break;
        }
        case 18: {
          const std::uint32_t v = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
          c = Rgb(Widen(6, v >> 18), Widen(6, v >> 12), Widen(6, v >> 6));
          // Six-bit channels fill the top 18 of 24 bits. Low bits equal to 3 mark transparency,
          // and that pixel's colour is recorded.
          if ((v & 3) == 3) {
            r.transparentSeen = true;
            r.transparentColor18 = c;
          }
          break;
        }
        case 24: c = Rgb(p[0], p[1], p[2]); break;
      }
      out[0] = static_cast<std::uint8_t>(c >> 16);
      out[1] = static_cast<std::uint8_t>(c >> 8);
      out[2] = static_cast<std::uint8_t>(c);
    }
  }
  return r;
}

// Writes the same layouts DecodeRawPixels reads. The buffer starts zeroed, which the depth-1 and
// 12-bit paths rely on, since they OR bits or merge nibbles into bytes.
PictureEncodeResult EncodeRawPixels(const Bitmap& bmp, int width, int height, int bpp, bool swap,
                                    std::optional<std::uint32_t> transparent, int monoPolarity) {
  PictureEncodeResult r;
  if (!KnownDepth(bpp)) {
    r.status = Status::Fail("Unsupported pixel depth.");
    return r;
  }
  if (!PictureSizeAllowed(width, height)) {
    r.status = Status::Fail("Unsupported picture size.");
    return r;
  }
  const std::uint64_t size = RawPictureSize(width, height, bpp);
  r.bytes.assign(size, 0);
  std::uint8_t* out = r.bytes.data();
  const codec::SourceView src(bmp);
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const bool useKey = transparent.has_value();
  const std::uint32_t key = transparent.value_or(0) & 0xFFFFFF;
  const std::uint8_t black = monoPolarity ? 1 : 0;
  for (std::uint64_t y = 0; y < static_cast<std::uint64_t>(height); ++y) {
    for (std::uint64_t x = 0; x < w; ++x) {
      const std::uint32_t c = src.Get(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y));
      const std::uint32_t red = c >> 16, green = (c >> 8) & 0xFF, blue = c & 0xFF;
      const PixelBytes at = Locate(x, y, w, bpp);
      std::uint8_t* p = out + at.first;
      switch (bpp) {
        case 1: {
          // Only pure black (0) takes the black bit value; every other colour takes the other one.
          const std::uint8_t bit = c == 0 ? black : static_cast<std::uint8_t>(black ^ 1);
          if (bit) *p = static_cast<std::uint8_t>(*p | (1u << (y & 7)));
          break;
        }
        case 8: *p = static_cast<std::uint8_t>((Narrow(3, red) << 5) | (Narrow(3, green) << 2) | Narrow(2, blue)); break;
        case 12: {
          const std::uint32_t v = (Narrow(4, red) << 8) | (Narrow(4, green) << 4) | Narrow(4, blue);
          // For an odd pixel count, the last even pixel has no second byte, so its low nibble is
          // dropped.
          const bool hasLow = at.last < size;
          if ((y * w + x) & 1) {
            p[0] = static_cast<std::uint8_t>((p[0] & 0xF0) | (v >> 8));
            p[1] = static_cast<std::uint8_t>(v);
          } else {
            p[0] = static_cast<std::uint8_t>(v >> 4);
            if (hasLow) p[1] = static_cast<std::uint8_t>((p[1] & 0x0F) | ((v & 0xF) << 4));
          }
          break;
        }
        case 16: {
          // The key colour is written as 0xFFFF, the value the decoder reports as transparent.
          const std::uint32_t v = useKey && c == key ? 0xFFFF : Color24To16(c);
          p[swap ? 1 : 0] = static_cast<std::uint8_t>(v);
          p[swap ? 0 : 1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        case 18: {
          std::uint32_t v = (Narrow(6, red) << 18) | (Narrow(6, green) << 12) | (Narrow(6, blue) << 6);
          // Low bits set to 3 mark the key colour, as the decoder reads them.
          if (useKey && c == key) v |= 3;
          p[0] = static_cast<std::uint8_t>(v >> 16);
          p[1] = static_cast<std::uint8_t>(v >> 8);
          p[2] = static_cast<std::uint8_t>(v);
          break;
        }
        case 24:
          p[0] = static_cast<std::uint8_t>(red);
          p[1] = static_cast<std::uint8_t>(green);
          p[2] = static_cast<std::uint8_t>(blue);
          break;
      }
    }
  }
  return r;
}

}  // namespace korvan
