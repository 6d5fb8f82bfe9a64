// The "MF04" format: a 256-colour palette, one index per entry, a run mask and run-length
// nibbles; rows bottom up, each padded to a multiple of 4 pixels.
#include <unordered_map>
#include <vector>

#include "pictures/codec_support.h"
#include "pictures/picture_codecs.h"

namespace korvan {
namespace {

// Header: four tag bytes, width and height as big-endian u16, then the entry count n as a
// big-endian u32 at byte 8.
constexpr std::uint64_t kHeaderSize = 12;
// 256 entries of three bytes each, stored blue, green, red.
constexpr std::uint64_t kPaletteSize = 768;
constexpr std::uint64_t kIndexStart = kHeaderSize + kPaletteSize;  // 780

// Rounds v up to a multiple of a: Align(5, 4) is 8, and Align(8, 4) stays 8.
std::uint64_t Align(std::uint64_t v, std::uint64_t a) { return (v + a - 1) / a * a; }

}  // namespace

// After the palette come n index bytes padded to a multiple of 4, a u32 mask length, the mask with
// one bit per entry (bit k%8 of byte k/8), a u16 nibble byte count, then the nibbles, high half
// first.
PictureDecodeResult DecodeMF04(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                               Bitmap& bmp, int width, int height) {
  PictureDecodeResult r;
  auto fail = [&](const char* why) {
    r.status = Status::Fail(why);
    return r;
  };
  if (!codec::GeometryOk(width, height)) return fail("Unsupported picture size.");
  const codec::Reader in(buffer, offset);
  if (!in.At(0, kIndexStart)) return fail("The picture data ends early.");
  const std::uint64_t n = in.U32BEAt(8);
  std::uint32_t palette[256];
  for (int i = 0; i < 256; ++i) {
    const std::uint64_t at = kHeaderSize + i * 3;
    palette[i] = codec::Rgb(in.ByteAt(at + 2), in.ByteAt(at + 1), in.ByteAt(at));
  }
  const std::uint64_t maskLengthAt = kIndexStart + Align(n, 4);
  if (!in.At(maskLengthAt, 4)) return fail("The picture data ends early.");
  const std::uint64_t maskLength = in.U32BEAt(maskLengthAt);
  // The mask must give each entry a bit: 5 mask bytes cover at most 40 entries.
  if (maskLength * 8 < n) return fail("The picture's run mask is too short.");
  const std::uint64_t maskAt = maskLengthAt + 4;
  const std::uint64_t nibbleCountAt = maskAt + maskLength;
  if (!in.At(nibbleCountAt, 2)) return fail("The picture data ends early.");
  const std::uint64_t nibbleBytes = in.U16BEAt(nibbleCountAt);
  const std::uint64_t nibbleAt = nibbleCountAt + 2;
  // Reports the span through the last nibble byte; it is set before the pixels are walked, so a
  // later failure still carries it.
  r.bytes = nibbleAt + nibbleBytes;

  if (codec::Drawable(bmp)) bmp.sourceBits = 8;
  // Each cursor row is padded to a multiple of 4 slots: width 10 walks 12.
  const std::int64_t rowWidth = static_cast<std::int64_t>(Align(static_cast<std::uint64_t>(width), 4));
  codec::PixelCursor out(bmp, rowWidth, width, height, /*bottomUp=*/true);
  std::uint64_t nibble = 0;
  // Stops after n entries or when the cursor is full. An entry is one pixel, or a run when its
  // mask bit is set.
  for (std::uint64_t k = 0; k < n && !out.full(); ++k) {
    if (!in.At(kIndexStart + k, 1) || !in.At(maskAt + k / 8, 1)) return fail("The picture data ends early.");
    const std::uint32_t colour = palette[in.ByteAt(kIndexStart + k)];
    std::int64_t count = 1;
    if ((in.ByteAt(maskAt + k / 8) >> (k % 8)) & 1) {
      if (nibble / 2 >= nibbleBytes || !in.At(nibbleAt + nibble / 2, 1))
        return fail("The picture's run lengths end early.");
      const std::uint8_t b = in.ByteAt(nibbleAt + nibble / 2);
      // A run's length is its nibble plus 2, so 2..17. Nibble k is the high half of byte k/2 when
      // k is even and the low half when k is odd.
      count = ((nibble & 1) ? (b & 0xF) : (b >> 4)) + 2;
      ++nibble;
    }
    out.Run(colour, count);
  }
  return r;
}

// Walks the bitmap from the bottom row up. It builds a palette in first-seen order, collects runs
// as entries, then writes the header, palette, indexes, mask and nibbles in that order.
PictureEncodeResult EncodeMF04(const Bitmap& bmp, int width, int height) {
  PictureEncodeResult r;
  if (!PictureSizeAllowed(width, height)) {
    r.status = Status::Fail("Unsupported picture size.");
    return r;
  }
  const codec::SourceView src(bmp);
  std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
  std::vector<std::uint32_t> palette;
  std::vector<std::uint8_t> indexes;
  std::vector<bool> isRun;
  std::vector<std::uint8_t> nibbles;

  auto entry = [&](std::uint8_t index, int nibble) {
    indexes.push_back(index);
    isRun.push_back(nibble >= 0);
    if (nibble >= 0) nibbles.push_back(static_cast<std::uint8_t>(nibble));
  };
  // Splits a run into 17-pixel entries with nibble 15, then the rest: 3 or more pixels become one
  // run entry, and 1 or 2 become plain entries. A run of 40 gives two 17s plus nibble 4 for 6; a
  // run of 18 gives a 17 plus one plain entry; a run of 0 writes nothing.
  auto writeRun = [&](std::uint8_t index, std::int64_t length) {
    for (std::int64_t i = 0; i < length / 17; ++i) entry(index, 15);
    const std::int64_t rest = length % 17;
    if (rest >= 3)
      entry(index, static_cast<int>(rest - 2));
    else
      for (std::int64_t i = 0; i < rest; ++i) entry(index, -1);
  };

  std::uint8_t runIndex = 0;
  std::int64_t runLength = 0;
  std::uint32_t lastColour = 0;
  std::uint8_t lastIndex = 0;
  bool haveLast = false;
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = src.Get(x, y);
      std::uint8_t index;
      // Repeats of the last colour skip the hash lookup.
      if (haveLast && c == lastColour) {
        index = lastIndex;
      } else {
        auto it = indexOf.find(c);
        if (it == indexOf.end()) {
          if (palette.size() >= 256) {
            r.tooManyColours = true;
            r.status = Status::Fail("The picture has more than 256 colours.");
            return r;
          }
          it = indexOf.emplace(c, static_cast<std::uint8_t>(palette.size())).first;
          palette.push_back(c);
        }
        index = it->second;
        lastColour = c;
        lastIndex = index;
        haveLast = true;
      }
      if (runLength > 0 && index == runIndex) {
        ++runLength;
      } else {
        writeRun(runIndex, runLength);
        runIndex = index;
        runLength = 1;
      }
    }
    // When rows are padded, the run is closed at the row end and the padding is written as plain
    // index 0 entries; with widths that are a multiple of 4, runs carry across rows.
    if (width % 4 != 0) {
      writeRun(runIndex, runLength);
      runLength = 0;
      for (int i = width % 4; i < 4; ++i) entry(0, -1);
    }
  }
  writeRun(runIndex, runLength);

  const std::uint64_t n = indexes.size();
  const std::uint64_t nibbleBytes = Align(n, 2) / 2;
  // The nibble byte count is stored as a u16 and sized from all n entries, so more than 131070
  // entries cannot be written.
  if (nibbleBytes > 0xFFFF) {
    r.status = Status::Fail("The picture is too large for the MF04 format.");
    return r;
  }
  const std::uint64_t maskLength = Align(n, 8) / 8;
  std::vector<std::uint8_t>& out = r.bytes;
  out.reserve(kIndexStart + Align(n, 4) + 4 + maskLength + 2 + nibbleBytes + 1);
  auto u16 = [&](std::uint64_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  };
  auto u32 = [&](std::uint64_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  };
  out.insert(out.end(), {'M', 'F', '0', '4'});
  u16(static_cast<std::uint64_t>(width));
  u16(static_cast<std::uint64_t>(height));
  u32(n);
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint32_t c = i < palette.size() ? palette[i] : 0;
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c >> 16));
  }
  out.insert(out.end(), indexes.begin(), indexes.end());
  out.resize(out.size() + (Align(n, 4) - n), 0);
  u32(maskLength);
  const std::size_t maskAt = out.size();
  out.resize(maskAt + maskLength, 0);
  for (std::uint64_t k = 0; k < n; ++k)
    if (isRun[k]) out[maskAt + k / 8] = static_cast<std::uint8_t>(out[maskAt + k / 8] | (1u << (k % 8)));
  u16(nibbleBytes);
  const std::size_t nibbleAt = out.size();
  out.resize(nibbleAt + nibbleBytes, 0);
  for (std::size_t j = 0; j < nibbles.size(); ++j)
    out[nibbleAt + j / 2] = static_cast<std::uint8_t>(out[nibbleAt + j / 2] | (nibbles[j] << ((j & 1) ? 0 : 4)));
  // A trailing 0xFF byte ends the stream; the decoder's byte count stops just before it.
  out.push_back(0xFF);
  return r;
}

}  // namespace korvan
