// Every picture encoding found in firmware images and phone files, to and from the 24-bit
// bitmap: raw pixels at 1 (vertical pages), 8, 12, 16, 18 and 24 bits, the "09" palette
// run-length format, "MF04" and the "030B" run-length format.
//
// Decoders read from `buffer` starting at `offset`; pass the image only up to its used end.
// They draw the width x height picture into a bitmap the caller made (pixels outside the
// bitmap are dropped) and never read outside the buffer. Encoders read an exact width x height
// view of the bitmap (pixels outside it count as black) and return the encoded bytes; the
// caller writes them where they belong.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/bitmap.h"
#include "platform/status.h"

namespace korvan {

struct PictureDecodeResult {
  Status status;            // !ok: data ended early or is malformed; what came before is drawn
  std::uint64_t bytes = 0;  // the format's length (see each decoder)
  bool transparentSeen = false;          // a transparent marker was met
  std::uint32_t transparentColor18 = 0;  // 18 bpp: the decoded colour of that pixel
};

struct PictureEncodeResult {
  Status status;
  std::vector<std::uint8_t> bytes;
  bool tooManyColours = false;  // MF04: more than 256 colours, nothing encoded
};

// Raw pixels, rows from the top. bpp 1 is the vertical page layout; `monoPolarity` is the bit
// value of a black pixel there. `swap` selects big-endian 16-bit pixels. 12 bpp pixels are one
// continuous stream of 12-bit values, so odd widths need no half-byte rows.
std::uint64_t RawPictureSize(int width, int height, int bpp);

// Any depth other than 1, 8, 12, 16, 18, 24 leaves the bitmap unchanged and fails.
// bytes = RawPictureSize.
PictureDecodeResult DecodeRawPixels(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                                    Bitmap& bmp, int width, int height, int bpp, bool swap,
                                    int monoPolarity = 1);
// `transparent` (0xRRGGBB) is written as the format's transparent marker at 16 and 18 bpp.
PictureEncodeResult EncodeRawPixels(const Bitmap& bmp, int width, int height, int bpp, bool swap,
                                    std::optional<std::uint32_t> transparent, int monoPolarity = 1);

// "09": bytes = length from the first byte to the end of the last item read.
PictureDecodeResult DecodePal09(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                                Bitmap& bmp, int width, int height);
PictureEncodeResult EncodePal09(const Bitmap& bmp, int width, int height);

// "MF04": decoding uses the width and height given, not the header's; bytes = the picture's
// size without its closing 0xFF.
PictureDecodeResult DecodeMF04(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                               Bitmap& bmp, int width, int height);
PictureEncodeResult EncodeMF04(const Bitmap& bmp, int width, int height);

// "030B": bytes = the data length D of the header (the picture takes D + 6 bytes). Encoding
// fails, producing nothing, when the words do not fit the 16-bit length field.
PictureDecodeResult Decode030B(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                               Bitmap& bmp, int width, int height);
PictureEncodeResult Encode030B(const Bitmap& bmp, int width, int height);

// The 16-bit colour of raw pixels and colour themes (blue 0-4, green 6-10, red 11-15) to and
// from 0xRRGGBB.
std::uint32_t Color16To24(std::uint32_t value);
std::uint32_t Color24To16(std::uint32_t value);
// Exchanges the low and high bytes (Windows colour reference <-> 0xRRGGBB).
std::uint32_t SwapRB(std::uint32_t value);

// The 5-6-5 colour of "09" and "030B" pictures to and from 0xRRGGBB.
std::uint32_t Color565To24(std::uint32_t value);
std::uint32_t Color24To565(std::uint32_t value);

}  // namespace korvan
