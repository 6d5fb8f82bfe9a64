/*
 * Writes 24-bit and 1-bit Windows bitmap files, and reads the common uncompressed, bit-field and
 * run-length kinds into a 24-bit Bitmap. Each encoder sizes its 4-byte-aligned rows, checks the
 * picture with Encodable, lays down Headers and fills the rows bottom-up. The Write functions fail
 * on an empty encoding and otherwise pass the bytes to WriteFileAtomic. For reading, DecodeBmp has
 * ReadLayout validate the headers into a BmpLayout of size, orientation, depth, masks and palette.
 * It then hands the bytes from the data offset to DecodeRle or DecodePlain, which rebuild the
 * output bitmap.
 */
#include "pictures/bmp_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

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
  // Palette entries take four bytes each, so the 1-bit writer puts its pixels at 14 + 40 + 2 * 4 =
  // 62.
  const std::uint32_t dataOffset = kFileHeaderSize + kInfoHeaderSize + paletteEntries * 4;
  std::string s(dataOffset, '\0');
  s[0] = 'B';
  s[1] = 'M';
  // Encodable keeps imageSize below 0xFFFF0000, so adding the headers of at most 62 bytes cannot
  // wrap this 32-bit field.
  PutU32(s, 2, static_cast<std::uint32_t>(dataOffset + imageSize));
  PutU32(s, 10, dataOffset);
  PutU32(s, 14, kInfoHeaderSize);
  PutU32(s, 18, static_cast<std::uint32_t>(bmp.width));
  // A positive height marks the file as bottom-up, which is the row order both encoders write.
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
  // This refuses an empty bitmap and a pixel vector shorter than width * height * 3, which the row
  // loops would read past. It also refuses an image too large for the 32-bit size fields.
  return !bmp.empty() && bmp.rgb.size() >= static_cast<std::size_t>(bmp.width) * bmp.height * 3 &&
         imageSize < 0xFFFF0000ULL;
}

}  // namespace

std::string EncodeBmp24(const Bitmap& bmp) {
  // Rows round up to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (15 + 3) & ~3 = 16.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(bmp.width) * 3 + 3) & ~3ULL;
  const std::uint64_t imageSize = rowBytes * static_cast<std::uint64_t>(bmp.height > 0 ? bmp.height : 0);
  if (!Encodable(bmp, imageSize)) return {};
  std::string s = Headers(bmp, 24, 0, imageSize);
  const std::size_t start = s.size();
  s.resize(start + imageSize, '\0');
  for (int y = 0; y < bmp.height; ++y) {
    const std::uint8_t* src = &bmp.rgb[static_cast<std::size_t>(y) * bmp.stride()];
    // Source row y lands in file row height - 1 - y because the file stores the bottom row first;
    // the padding bytes stay zero from the resize.
    char* dst = &s[start + static_cast<std::size_t>(bmp.height - 1 - y) * rowBytes];
    for (int x = 0; x < bmp.width; ++x, src += 3, dst += 3) {
      // The bitmap holds red, green, blue, while the file wants blue, green, red.
      dst[0] = static_cast<char>(src[2]);
      dst[1] = static_cast<char>(src[1]);
      dst[2] = static_cast<char>(src[0]);
    }
  }
  return s;
}

std::string EncodeBmp1(const Bitmap& bmp, std::uint32_t inkColour) {
  inkColour &= 0xFFFFFF;
  // One bit per pixel, with rows rounded up to whole 32-bit words: a width of 33 needs 2 words, or
  // 8 bytes.
  const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(bmp.width) + 31) / 32) * 4;
  const std::uint64_t imageSize = rowBytes * static_cast<std::uint64_t>(bmp.height > 0 ? bmp.height : 0);
  if (!Encodable(bmp, imageSize)) return {};
  std::string s = Headers(bmp, 1, 2, imageSize);
  // The paper colour is the ink's inverse, so black ink gives white as entry 1; each entry's
  // fourth byte stays zero from the header's fill.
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
    // All bits start at zero, which means ink, so only other pixels set their bit, most
    // significant first: x = 10 sets 0x20 in byte 1.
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

  // shift is the position of the mask's lowest set bit, and max is the mask moved down to bit 0.
  // Mask 0x03E0 gives shift 5 and max 31, and the table maps 16 to round(16 * 255 / 31) = 132.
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
    // (px & mask) never exceeds mask, so v stays within 0..max and the table index is in range;
    // masks wider than 8 bits are scaled on each call instead.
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

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5,
                        kAlphaBitFields = 6;
constexpr const char* kTruncated = "The bitmap file is truncated.";
constexpr const char* kBadCompression = "The bitmap's compression is not supported.";

// What the headers say about the pixels.
struct BmpLayout {
  std::int64_t width = 0, height = 0;
  bool topDown = false;
  std::uint32_t bits = 0, compression = kRgb;
  std::uint64_t dataOffset = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha (0: no alpha)
  std::array<std::uint32_t, 256> palette{};
};

const char* ReadLayout(std::span<const std::uint8_t> d, BmpLayout& l) {
  // Requires the 14-byte file header plus the smallest, 12-byte, info header before any field is
  // read.
  if (d.size() < kFileHeaderSize + 12 || d[0] != 'B' || d[1] != 'M') return "This is not a bitmap file.";
  l.dataOffset = U32(d, 10);
  const std::uint32_t headerSize = U32(d, 14);
  // The whole declared header must lie inside the data, and each later read is gated on
  // headerSize, so no field read passes the header's end.
  if (headerSize < 12 || kFileHeaderSize + std::uint64_t(headerSize) > d.size()) return kTruncated;

  std::uint32_t colorsUsed = 0;
  std::uint32_t paletteEntrySize = 4;
  bool headerMasks = false;
  if (headerSize == 12) {  // OS/2 BITMAPCOREHEADER
    l.width = U16(d, 18);
    // Core headers hold a signed 16-bit height, so a negative value also means top-down here.
    l.height = static_cast<std::int16_t>(U16(d, 20));
    l.bits = U16(d, 24);
    paletteEntrySize = 3;
  } else {
    if (headerSize < 16) return "The bitmap header is not supported.";
    l.width = static_cast<std::int32_t>(U32(d, 18));
    l.height = static_cast<std::int32_t>(U32(d, 22));
    l.bits = U16(d, 28);
    if (headerSize >= 20) l.compression = U32(d, 30);
    if (headerSize >= 36) colorsUsed = U32(d, 46);
    if (headerSize >= 52) {
      for (int i = 0; i < 3; ++i) l.masks[i] = U32(d, 54 + 4 * i);
      headerMasks = true;
    }
    if (headerSize >= 56) l.masks[3] = U32(d, 66);
  }
  // OS/2 2.x headers number their compressions differently (3 Huffman, 4 RLE24).
  const bool os2 = headerSize == 64 || (headerSize > 12 && headerSize < 40);
  if (os2 && (l.compression == 3 || l.compression == 4)) return kBadCompression;
  if (l.compression == kJpeg) return "The bitmap holds a JPEG picture; that compression is not supported.";
  if (l.compression == kPng) return "The bitmap holds a PNG picture; that compression is not supported.";

  // Width and height are 64-bit, so negating even the most negative 32-bit height cannot overflow
  // before PictureSizeAllowed judges it.
  l.topDown = l.height < 0;
  if (l.topDown) l.height = -l.height;
  if (!PictureSizeAllowed(l.width, l.height)) return "The bitmap's size is not supported.";
  if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32)
    return "The bitmap's colour depth is not supported.";

  // The palette, or masks that follow a 40-byte header, start right after the declared header.
  std::size_t paletteStart = kFileHeaderSize + headerSize;
  switch (l.compression) {
    case kRle8:
    case kRle4:
      if (l.bits != (l.compression == kRle8 ? 8u : 4u)) return kBadCompression;
      // Run-length data always runs from the bottom row up.
      if (l.topDown) return "The bitmap is compressed but stored top-down; the file is damaged.";
      // Run-length data has no alpha, so any alpha mask from a V4 or V5 header is dropped.
      l.masks[3] = 0;
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (l.bits != 16 && l.bits != 32) return kBadCompression;
      // Masks from a header of 52 bytes or more are used as they are; only smaller headers take
      // them from the bytes after the header, which then moves the palette start.
      if (!headerMasks) {
        // The masks follow a 40-byte header.
        const std::size_t count = l.compression == kAlphaBitFields ? 4 : 3;
        if (paletteStart + 4 * count > d.size()) return kTruncated;
        for (std::size_t i = 0; i < count; ++i) l.masks[i] = U32(d, paletteStart + 4 * i);
        paletteStart += 4 * count;
      }
      break;
    case kRgb:
      // Without bit fields the fourth byte of a 32-bit pixel means nothing.
      l.masks[3] = 0;
      if (l.bits == 16) {
        l.masks[0] = 0x7C00;
        l.masks[1] = 0x03E0;
        l.masks[2] = 0x001F;
      } else if (l.bits == 32) {
        l.masks[0] = 0xFF0000;
        l.masks[1] = 0x00FF00;
        l.masks[2] = 0x0000FF;
      }
      break;
    default:
      return kBadCompression;
  }

  // Palette: colorsUsed entries (0 = all), never more than fit before the pixels.
  if (l.bits <= 8) {
    // Example at 8 bits: colorsUsed 0 means 256 entries, 300 is cut to 256, and a data offset
    // leaving room for only 16 entries cuts it to 16. Entries never read stay 0, which is black.
    std::uint64_t count = colorsUsed == 0 ? (1u << l.bits) : colorsUsed;
    if (count > (1u << l.bits)) count = 1u << l.bits;
    const std::uint64_t limit = l.dataOffset > paletteStart ? (l.dataOffset - paletteStart) / paletteEntrySize : 0;
    if (count > limit) count = limit;
    if (paletteStart + count * paletteEntrySize > d.size()) return kTruncated;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::size_t at = paletteStart + i * paletteEntrySize;
      // Entries store blue, green, red; core entries are three bytes, the others four, with the
      // fourth byte ignored.
      l.palette[i] = (std::uint32_t(d[at + 2]) << 16) | (std::uint32_t(d[at + 1]) << 8) | d[at];
    }
  }
  // This check lets DecodeBmp take the subspan from the data offset without passing the end; the
  // pixel span may then be empty.
  if (l.dataOffset > d.size()) return kTruncated;
  return nullptr;
}

void Put(Bitmap& out, std::int64_t x, std::int64_t y, std::uint32_t c) {
  // Put does no bounds check, so its callers keep x below the width and y within the rows.
  std::uint8_t* p = &out.rgb[(static_cast<std::size_t>(y) * out.width + static_cast<std::size_t>(x)) * 3];
  p[0] = static_cast<std::uint8_t>(c >> 16);
  p[1] = static_cast<std::uint8_t>(c >> 8);
  p[2] = static_cast<std::uint8_t>(c);
}

// RLE8 and RLE4: rows from the bottom; every run is clipped to its row, a delta or end of line
// past the last row ends the picture, and pixels no command reaches keep colour index 0.
const char* DecodeRle(std::span<const std::uint8_t> s, const BmpLayout& l, Bitmap& out) {
  const bool four = l.compression == kRle4;
  const std::int64_t width = l.width, height = l.height;
  // Starting from palette entry 0 is what gives pixels that no command reaches colour index 0.
  out = Bitmap(static_cast<int>(width), static_cast<int>(height), l.palette[0]);
  std::int64_t x = 0, row = 0;
  // Runs stop at the row's end; x never passes the width.
  auto put = [&](std::uint32_t index) { Put(out, x++, height - 1 - row, l.palette[index]); };
  std::size_t pos = 0;
  while (row < height) {
    // pos never passes s.size(), because absolute runs clamp it, so this subtraction cannot wrap;
    // running out of data only leaves the loop, and the check after it judges the result.
    if (s.size() - pos < 2) break;
    const std::uint32_t count = s[pos], value = s[pos + 1];
    pos += 2;
    if (count > 0) {  // encoded run: one index, or two alternating ones in RLE4
      const std::uint32_t first = four ? value >> 4 : value, second = four ? value & 0xF : value;
      // In RLE4 the two nibbles alternate, high first: count 5 with value 0x12 gives indexes 1, 2,
      // 1, 2, 1. Any part of a run past the width is dropped.
      for (std::uint32_t i = 0; i < count && x < width; ++i) put((i & 1) ? second : first);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++row;
    } else if (value == 1) {  // end of bitmap
      return nullptr;
    } else if (value == 2) {  // delta: right and up
      if (s.size() - pos < 2) break;
      // The rightward move is clamped to the width; an upward move past the top row ends the loop,
      // and the picture then counts as complete.
      x = std::min(width, x + s[pos]);
      row += s[pos + 1];
      pos += 2;
    } else {  // absolute run of `value` indexes, padded to a 16-bit word
      // RLE4 packs two indexes per byte, so 5 indexes take 3 bytes, and the odd count adds one pad
      // byte. The clamp below keeps a missing final pad byte from moving pos past the end.
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      if (s.size() - pos < bytes) break;
      // In RLE4, even positions read the high nibble and odd positions the low one.
      for (std::uint32_t i = 0; i < value && x < width; ++i)
        put(four ? (s[pos + i / 2] >> ((i & 1) ? 0 : 4)) & 0xF : s[pos + i]);
      pos = std::min(s.size(), pos + bytes + (bytes & 1));
    }
  }
  // Without an end-of-bitmap marker the data must reach the end of the last row.
  if (row >= height || (row == height - 1 && x >= width)) return nullptr;
  return kTruncated;
}

const char* DecodePlain(std::span<const std::uint8_t> d, const BmpLayout& l, Bitmap& out) {
  const std::int64_t width = l.width, height = l.height;
  const std::uint32_t bits = l.bits;
  // Each row is padded to 4 bytes: a width of 3 at 24 bits is 72 bits, rounded up to 3 words, or
  // 12 bytes.
  const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
  const std::uint64_t need = rowBytes * static_cast<std::uint64_t>(height);
  if (d.size() < need) {
    // Writers commonly drop the padding of the last row; accept that, nothing shorter.
    const std::uint64_t lastRow = (static_cast<std::uint64_t>(width) * bits + 7) / 8;
    // Example: a width of 3 at 24 bits leaves 9 bytes in the last row, so the data may fall 3
    // bytes short of need and no more.
    if (d.size() < need - rowBytes + lastRow) return kTruncated;
  }

  const Field red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]), alpha(l.masks[3]);
  std::vector<std::uint8_t> alphas;  // one a pixel, while an alpha mask is given
  if (l.masks[3] != 0) alphas.resize(static_cast<std::size_t>(width * height));
  bool anyAlpha = false;
  out = Bitmap(static_cast<int>(width), static_cast<int>(height));
  for (std::int64_t row = 0; row < height; ++row) {
    const std::uint8_t* src = d.data() + row * rowBytes;
    // Without the top-down flag the first stored row is the bottom one.
    const std::int64_t y = l.topDown ? row : height - 1 - row;
    for (std::int64_t x = 0; x < width; ++x) {
      std::uint32_t c = 0;
      std::uint32_t px = 0;
      switch (bits) {
        // The leftmost pixel sits in the byte's most significant bit; at 4 bits, in its high
        // nibble.
        case 1: c = l.palette[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: c = l.palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
        case 8: c = l.palette[src[x]]; break;
        case 24: c = (std::uint32_t(src[x * 3 + 2]) << 16) | (std::uint32_t(src[x * 3 + 1]) << 8) | src[x * 3]; break;
        case 16:
          px = src[x * 2] | (std::uint32_t(src[x * 2 + 1]) << 8);
          break;
        case 32: {
          const std::uint8_t* p = src + x * 4;
          px = p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
          break;
        }
      }
      if (bits == 16 || bits == 32) {
        // Both 16- and 32-bit pixels go through the masks, which for uncompressed files are the
        // defaults set by ReadLayout: 5-5-5 at 16 bits.
        c = (std::uint32_t(red.Get(px)) << 16) | (std::uint32_t(green.Get(px)) << 8) | blue.Get(px);
        if (!alphas.empty()) {
          const std::uint8_t a = alpha.Get(px);
          alphas[static_cast<std::size_t>(y * width + x)] = a;
          anyAlpha |= a != 0;
        }
      }
      Put(out, x, y, c);
    }
  }
  // Over black, as PNG pictures are. A mask whose alpha is 0 everywhere is taken as unused:
  // writers that fill in the mask but not the alpha are more common than invisible pictures.
  if (anyAlpha) {
    for (std::size_t i = 0; i < alphas.size(); ++i) {
      const unsigned a = alphas[i];
      for (int c = 0; c < 3; ++c) {
        std::uint8_t& v = out.rgb[i * 3 + c];
        // Each channel is scaled by alpha with rounding: v = 200 with a = 128 gives (25600 + 127)
        // / 255 = 100, while a = 255 leaves v unchanged.
        v = static_cast<std::uint8_t>((v * a + 127) / 255);
      }
    }
  }
  return nullptr;
}

}  // namespace

BmpDecodeResult DecodeBmp(std::span<const std::uint8_t> d) {
  BmpLayout layout;
  if (const char* why = ReadLayout(d, layout)) return Fail(why);
  const std::span<const std::uint8_t> pixels = d.subspan(layout.dataOffset);
  BmpDecodeResult r;
  const bool rle = layout.compression == kRle8 || layout.compression == kRle4;
  if (const char* why = rle ? DecodeRle(pixels, layout, r.bitmap) : DecodePlain(pixels, layout, r.bitmap))
    return Fail(why);
  // sourceBits records the file's bit count, not the decoded 24 bits.
  r.bitmap.sourceBits = static_cast<int>(layout.bits);
  return r;
}

}  // namespace korvan
