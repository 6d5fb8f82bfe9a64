#include "pictures/bmp_file.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "pictures/picture_limits.h"
#include "platform/atomic_file.h"

namespace korvan {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

void PutU16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void PutU32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// File header plus BITMAPINFOHEADER for an uncompressed bottom-up picture.
std::string Headers(const Bitmap& bmp, int bits, std::uint32_t paletteEntries,
                    std::uint64_t imageSize) {
  const std::uint32_t dataOffset = kFileHeaderSize + kInfoHeaderSize + paletteEntries * 4;
  std::string s(dataOffset, '\0');
  s[0] = 'B';
  s[1] = 'M';
  PutU32(s, 2, static_cast<std::uint32_t>(dataOffset + imageSize));
  PutU32(s, 10, dataOffset);
  PutU32(s, 14, kInfoHeaderSize);
  PutU32(s, 18, static_cast<std::uint32_t>(bmp.width));
  PutU32(s, 22, static_cast<std::uint32_t>(bmp.height));
  PutU16(s, 26, 1);
  PutU16(s, 28, static_cast<std::uint32_t>(bits));
  PutU32(s, 30, 0);  // BI_RGB
  PutU32(s, 34, static_cast<std::uint32_t>(imageSize));
  PutU32(s, 38, 2835);  // 72 dpi
  PutU32(s, 42, 2835);
  PutU32(s, 46, paletteEntries);
  PutU32(s, 50, paletteEntries);
  return s;
}

bool Encodable(const Bitmap& bmp, std::uint64_t imageSize) {
  return !bmp.empty() && bmp.rgb.size() >= static_cast<std::size_t>(bmp.width) * bmp.height * 3 &&
         imageSize < 0xFFFF0000ULL;
}

}  // namespace

std::string EncodeBmp24(const Bitmap& bmp) {
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(bmp.width) * 3 + 3) & ~3ULL;
  const std::uint64_t imageSize = rowBytes * static_cast<std::uint64_t>(bmp.height > 0 ? bmp.height : 0);
  if (!Encodable(bmp, imageSize)) return {};
  std::string s = Headers(bmp, 24, 0, imageSize);
  const std::size_t start = s.size();
  s.resize(start + imageSize, '\0');
  for (int y = 0; y < bmp.height; ++y) {
    const std::uint8_t* src = &bmp.rgb[static_cast<std::size_t>(y) * bmp.stride()];
    char* dst = &s[start + static_cast<std::size_t>(bmp.height - 1 - y) * rowBytes];
    for (int x = 0; x < bmp.width; ++x, src += 3, dst += 3) {
      dst[0] = static_cast<char>(src[2]);
      dst[1] = static_cast<char>(src[1]);
      dst[2] = static_cast<char>(src[0]);
    }
  }
  return s;
}

std::string EncodeBmp1(const Bitmap& bmp, std::uint32_t inkColour) {
  inkColour &= 0xFFFFFF;
  const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(bmp.width) + 31) / 32) * 4;
  const std::uint64_t imageSize = rowBytes * static_cast<std::uint64_t>(bmp.height > 0 ? bmp.height : 0);
  if (!Encodable(bmp, imageSize)) return {};
  std::string s = Headers(bmp, 1, 2, imageSize);
  const std::uint32_t paper = ~inkColour & 0xFFFFFF;
  const std::size_t pal = kFileHeaderSize + kInfoHeaderSize;
  for (int i = 0; i < 2; ++i) {
    const std::uint32_t c = i == 0 ? inkColour : paper;
    s[pal + i * 4] = static_cast<char>(c & 0xFF);
    s[pal + i * 4 + 1] = static_cast<char>((c >> 8) & 0xFF);
    s[pal + i * 4 + 2] = static_cast<char>((c >> 16) & 0xFF);
  }
  const std::size_t start = s.size();
  s.resize(start + imageSize, '\0');
  for (int y = 0; y < bmp.height; ++y) {
    char* row = &s[start + static_cast<std::size_t>(bmp.height - 1 - y) * rowBytes];
    for (int x = 0; x < bmp.width; ++x)
      if (bmp.Pixel(x, y) != inkColour) row[x >> 3] = static_cast<char>(row[x >> 3] | (0x80 >> (x & 7)));
  }
  return s;
}

Status WriteBmp24(const std::filesystem::path& path, const Bitmap& bmp) {
  const std::string bytes = EncodeBmp24(bmp);
  if (bytes.empty()) return Status::Fail("The picture is empty or too large for a bitmap file.");
  return WriteFileAtomic(path, bytes);
}

Status WriteBmp1(const std::filesystem::path& path, const Bitmap& bmp, std::uint32_t inkColour) {
  const std::string bytes = EncodeBmp1(bmp, inkColour);
  if (bytes.empty()) return Status::Fail("The picture is empty or too large for a bitmap file.");
  return WriteFileAtomic(path, bytes);
}

// ---- reading ----

namespace {

std::uint32_t U16(std::span<const std::uint8_t> d, std::size_t at) {
  return d[at] | (std::uint32_t(d[at + 1]) << 8);
}
std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) {
  return d[at] | (std::uint32_t(d[at + 1]) << 8) | (std::uint32_t(d[at + 2]) << 16) |
         (std::uint32_t(d[at + 3]) << 24);
}

// One channel of a bit-field pixel: the mask's bits, widened to 8 bits by rounding.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  std::array<std::uint8_t, 256> small{};  // lookup for max < 256

  explicit Field(std::uint32_t m = 0) : mask(m) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    max = mask >> shift;
    if (max < 256)
      for (std::uint32_t v = 0; v <= max; ++v)
        small[v] = static_cast<std::uint8_t>(std::nearbyint(v * 255.0 / max));
  }
  std::uint8_t Get(std::uint32_t px) const {
    if (mask == 0) return 0;
    const std::uint32_t v = (px & mask) >> shift;
    if (max < 256) return small[v];
    return static_cast<std::uint8_t>(std::nearbyint(static_cast<double>(v) * 255.0 / max));
  }
};

BmpDecodeResult Fail(const char* why) {
  BmpDecodeResult r;
  r.status = Status::Fail(why);
  return r;
}

}  // namespace

BmpDecodeResult DecodeBmp(std::span<const std::uint8_t> d) {
  if (d.size() < kFileHeaderSize + 12 || d[0] != 'B' || d[1] != 'M')
    return Fail("This is not a bitmap file.");
  const std::uint64_t dataOffset = U32(d, 10);
  const std::uint32_t headerSize = U32(d, 14);
  if (headerSize < 12 || kFileHeaderSize + std::uint64_t(headerSize) > d.size())
    return Fail("The bitmap file is truncated.");

  std::int64_t width = 0, height = 0;
  std::uint32_t bits = 0, compression = 0, colorsUsed = 0;
  std::uint32_t paletteEntrySize = 4;
  std::uint32_t masks[3] = {0, 0, 0};
  bool haveMasks = false;
  if (headerSize == 12) {  // OS/2 BITMAPCOREHEADER
    width = U16(d, 18);
    height = static_cast<std::int16_t>(U16(d, 20));
    bits = U16(d, 24);
    paletteEntrySize = 3;
  } else {
    if (headerSize < 16) return Fail("The bitmap header is not supported.");
    width = static_cast<std::int32_t>(U32(d, 18));
    height = static_cast<std::int32_t>(U32(d, 22));
    bits = U16(d, 28);
    if (headerSize >= 20) compression = U32(d, 30);
    if (headerSize >= 36) colorsUsed = U32(d, 46);
    if (headerSize >= 52) {
      masks[0] = U32(d, 54);
      masks[1] = U32(d, 58);
      masks[2] = U32(d, 62);
      haveMasks = true;
    }
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (!PictureSizeAllowed(width, height)) return Fail("The bitmap's size is not supported.");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Fail("The bitmap's colour depth is not supported.");

  std::size_t paletteStart = kFileHeaderSize + headerSize;
  if (compression == 3 || compression == 6) {  // BI_BITFIELDS, BI_ALPHABITFIELDS
    if (bits != 16 && bits != 32) return Fail("The bitmap's compression is not supported.");
    if (!haveMasks) {
      // The masks follow a 40-byte header.
      if (paletteStart + 12 > d.size()) return Fail("The bitmap file is truncated.");
      masks[0] = U32(d, paletteStart);
      masks[1] = U32(d, paletteStart + 4);
      masks[2] = U32(d, paletteStart + 8);
      paletteStart += compression == 6 ? 16 : 12;
    }
  } else if (compression == 0) {
    if (bits == 16) {
      masks[0] = 0x7C00;
      masks[1] = 0x03E0;
      masks[2] = 0x001F;
    } else if (bits == 32) {
      masks[0] = 0xFF0000;
      masks[1] = 0x00FF00;
      masks[2] = 0x0000FF;
    }
  } else {
    return Fail("The bitmap's compression is not supported.");
  }

  // Palette: colorsUsed entries (0 = all), never more than fit before the pixels.
  std::array<std::uint32_t, 256> palette{};
  if (bits <= 8) {
    std::uint64_t count = colorsUsed == 0 ? (1u << bits) : colorsUsed;
    if (count > (1u << bits)) count = 1u << bits;
    const std::uint64_t limit = dataOffset > paletteStart ? (dataOffset - paletteStart) / paletteEntrySize : 0;
    if (count > limit) count = limit;
    if (paletteStart + count * paletteEntrySize > d.size()) return Fail("The bitmap file is truncated.");
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::size_t at = paletteStart + i * paletteEntrySize;
      palette[i] = (std::uint32_t(d[at + 2]) << 16) | (std::uint32_t(d[at + 1]) << 8) | d[at];
    }
  }

  const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
  const std::uint64_t need = rowBytes * static_cast<std::uint64_t>(height);
  if (dataOffset > d.size() || d.size() - dataOffset < need) {
    // Writers commonly drop the padding of the last row; accept that, nothing shorter.
    const std::uint64_t lastRow = (static_cast<std::uint64_t>(width) * bits + 7) / 8;
    if (dataOffset > d.size() || d.size() - dataOffset < need - rowBytes + lastRow)
      return Fail("The bitmap file is truncated.");
  }

  const Field red(masks[0]), green(masks[1]), blue(masks[2]);
  BmpDecodeResult r;
  r.bitmap = Bitmap(static_cast<int>(width), static_cast<int>(height));
  r.bitmap.sourceBits = static_cast<int>(bits);
  for (std::int64_t row = 0; row < height; ++row) {
    const std::uint8_t* src = d.data() + dataOffset + row * rowBytes;
    const std::int64_t y = topDown ? row : height - 1 - row;
    std::uint8_t* dst = &r.bitmap.rgb[static_cast<std::size_t>(y) * r.bitmap.stride()];
    for (std::int64_t x = 0; x < width; ++x, dst += 3) {
      std::uint32_t c = 0;
      switch (bits) {
        case 1: c = palette[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: c = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
        case 8: c = palette[src[x]]; break;
        case 16: {
          const std::uint32_t px = src[x * 2] | (std::uint32_t(src[x * 2 + 1]) << 8);
          c = (std::uint32_t(red.Get(px)) << 16) | (std::uint32_t(green.Get(px)) << 8) | blue.Get(px);
          break;
        }
        case 24: c = (std::uint32_t(src[x * 3 + 2]) << 16) | (std::uint32_t(src[x * 3 + 1]) << 8) | src[x * 3]; break;
        case 32: {
          const std::uint8_t* p = src + x * 4;
          const std::uint32_t px = p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                   (std::uint32_t(p[3]) << 24);
          c = (std::uint32_t(red.Get(px)) << 16) | (std::uint32_t(green.Get(px)) << 8) | blue.Get(px);
          break;
        }
      }
      dst[0] = static_cast<std::uint8_t>(c >> 16);
      dst[1] = static_cast<std::uint8_t>(c >> 8);
      dst[2] = static_cast<std::uint8_t>(c);
    }
  }
  return r;
}

}  // namespace korvan
