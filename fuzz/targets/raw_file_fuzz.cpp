// DecodeRawFile, the byte form of LoadRawPicture: header +0 depth (16, 18, 24 or anything),
// +1 packed, +2 width, +4 height (16-bit, signed), then the file's bytes.
#include "pictures/picture_files.h"
#include "pictures/picture_limits.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

// Feeds DecodeRawFile a depth picked from four choices, a packed flag, signed 16-bit width and
// height, and the remaining bytes as the file. A failed decode must leave the preset 2x3 bitmap
// unchanged, and a success must give a consistent bitmap of the asked width and depth whose pixels
// fit in the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  // Index 3 picks a depth outside 16, 18 and 24, so it takes the non-16 byte counts below.
  static constexpr int kDepths[4] = {16, 18, 24, 12};
  const int bpp = kDepths[in.U8() % 4];
  const bool packed = (in.U8() & 1) != 0;
  const int width = static_cast<std::int16_t>(in.U16());
  const int height = static_cast<std::int16_t>(in.U16());
  const std::vector<std::uint8_t> file = Copy(in.Rest());
  Bitmap bmp(2, 3, 0x445566);
  const Status s = DecodeRawFile(file, bmp, width, height, bpp, packed);
  if (!s.ok) {
    FUZZ_CHECK(bmp == Bitmap(2, 3, 0x445566));
    return 0;
  }
  FUZZ_CHECK(Consistent(bmp) && bmp.width == width && bmp.sourceBits == bpp);
  // A zero height is not compared, so any bitmap height passes then.
  FUZZ_CHECK(height == 0 || bmp.height == height);
  // Sixteen-bit pixels take 2 bytes and other depths take 4 packed or 3 unpacked, so an unpacked
  // 24-bit 10x10 picture needs 300 bytes.
  const std::uint64_t pixelBytes = packed ? (bpp == 16 ? 2 : 4) : (bpp == 16 ? 2 : 3);
  FUZZ_CHECK(static_cast<std::uint64_t>(bmp.width) * bmp.height * pixelBytes <= file.size());
  return 0;
}
