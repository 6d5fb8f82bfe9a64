// The "030B" format: 5-6-5 words with marker-introduced runs, behind a 6-byte header.
#include <vector>

#include "pictures/codec_support.h"
#include "pictures/picture_codecs.h"

namespace korvan {

// Reads a 6-byte header of three little-endian 16-bit words (data length in bytes, a pixel count,
// the marker), then 5-6-5 words: each word other than the marker is one pixel, and a marker is
// followed by a count and a colour that repeat that colour.
PictureDecodeResult Decode030B(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                               Bitmap& bmp, int width, int height) {
  PictureDecodeResult r;
  if (!codec::GeometryOk(width, height)) {
    r.status = Status::Fail("Unsupported picture size.");
    return r;
  }
  codec::Reader in(buffer, offset);
  std::uint32_t length = 0, pixelCount = 0, marker = 0;
  if (!in.U16LE(length) || !in.U16LE(pixelCount) || !in.U16LE(marker)) {
    r.status = Status::Fail("The picture data ends early.");
    return r;
  }
  r.bytes = length;
  // An overrun is recorded but decoding still goes on with the bytes that are there.
  if (in.remaining() < length) r.status = Status::Fail("The picture's length runs past the data.");
  if (codec::Drawable(bmp)) bmp.sourceBits = 16;

  codec::PixelCursor out(bmp, width, width, height);
  std::uint64_t used = 0;
  std::uint32_t word = 0;
  // Stops at the declared length, a full bitmap or the end of the buffer, whichever comes first.
  while (used + 2 <= length && !out.full() && in.U16LE(word)) {
    used += 2;
    if (word != marker) {
      out.Put(Color565To24(word));
      continue;
    }
    std::uint32_t count = 0, colour = 0;
    if (used + 4 > length || !in.U16LE(count) || !in.U16LE(colour)) {
      // Keeps the earlier overrun message when there is one.
      if (r.status.ok) r.status = Status::Fail("A run of the picture is cut off.");
      break;
    }
    used += 4;
    out.Run(Color565To24(colour), count);
  }
  return r;
}

// Runs of one or two pixels are written as plain words, since a marker run costs three words; a
// longer run is split into parts of at most 0xFFFF because its count is 16 bits, so a run of 70000
// becomes 65535 and then 4465.
PictureEncodeResult Encode030B(const Bitmap& bmp, int width, int height) {
  PictureEncodeResult r;
  if (!PictureSizeAllowed(width, height)) {
    r.status = Status::Fail("Unsupported picture size.");
    return r;
  }
  constexpr std::uint32_t kMarker = 1;
  constexpr std::uint64_t kMaxRun = 0xFFFF;
  const codec::SourceView src(bmp);
  std::vector<std::uint8_t> words;
  auto word = [&](std::uint32_t v) {
    words.push_back(static_cast<std::uint8_t>(v));
    words.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto writeRun = [&](std::uint32_t colour, std::uint64_t length) {
    while (length > 0) {
      const std::uint64_t part = length < kMaxRun ? length : kMaxRun;
      if (part == 1) {
        word(colour);
      } else if (part == 2) {
        word(colour);
        word(colour);
      } else {
        word(kMarker);
        word(static_cast<std::uint32_t>(part));
        word(colour);
      }
      length -= part;
    }
  };

  std::uint32_t runColour = 0;
  std::uint64_t runLength = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t v = Color24To565(src.Get(x, y));
      // Encoding marker value 1 as 0 keeps every plain word from being read as a marker.
      if (v == kMarker) v = 0;  // no pixel may read as the marker
      // The first pixel always starts a run, and writeRun with length 0 writes nothing.
      if (runLength > 0 && v == runColour) {
        ++runLength;
      } else {
        writeRun(runColour, runLength);
        runColour = v;
        runLength = 1;
      }
    }
  writeRun(runColour, runLength);

  // words.size() counts bytes, and the header stores it in 16 bits.
  if (words.size() > 0xFFFF) {
    r.status = Status::Fail("The picture does not fit the 030B format.");
    return r;
  }
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  r.bytes.reserve(6 + words.size());
  // Only the low 16 bits of the pixel count go into the header.
  for (std::uint64_t v : {static_cast<std::uint64_t>(words.size()), pixels & 0xFFFF, std::uint64_t{kMarker}}) {
    r.bytes.push_back(static_cast<std::uint8_t>(v));
    r.bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  r.bytes.insert(r.bytes.end(), words.begin(), words.end());
  return r;
}

}  // namespace korvan
