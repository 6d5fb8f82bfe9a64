// DecodeBmp on fuzzed files (and DecodePictureBytes agreeing with it); bytes appended to a file
// that decodes change nothing; what decodes is written again with EncodeBmp24 and EncodeBmp1
// and read back.
#include <cstdlib>

#include "pictures/bmp_file.h"
#include "pictures/picture_files.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {
std::span<const std::uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::int64_t Le32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::int32_t>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (std::uint32_t(d[at + 3]) << 24));
}

// A few bytes of RLE data may declare the largest picture; such inputs only slow the run down.
bool HugeRle(std::span<const std::uint8_t> d) {
  if (d.size() < 34 || d[14] == 12) return false;
  const std::int64_t compression = Le32(d, 30);
  return (compression == 1 || compression == 2) && std::abs(Le32(d, 18)) * std::abs(Le32(d, 22)) > (1 << 16);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file = Copy({data, size});
  if (HugeRle(file)) return 0;
  const BmpDecodeResult r = DecodeBmp(file);
  Bitmap viaExtension(3, 3, 0x123456);
  const PictureLoadResult loaded = DecodePictureBytes(viaExtension, file, ".BMP");
  FUZZ_CHECK(loaded.status.ok == r.status.ok);
  if (!r.status.ok) {
    FUZZ_CHECK(r.bitmap.empty() && loaded.outcome == PictureLoad::Failed);
    FUZZ_CHECK(viaExtension == Bitmap(3, 3, 0x123456));  // unchanged on failure
    return 0;
  }
  const Bitmap& b = r.bitmap;
  FUZZ_CHECK(!b.empty() && Consistent(b));
  FUZZ_CHECK(loaded.outcome == PictureLoad::Loaded && viaExtension == b && viaExtension.sourceBits == b.sourceBits);
  if (static_cast<std::uint64_t>(b.width) * b.height > (1u << 20)) return 0;  // keep the run fast

  // Bytes after what a good file needs change nothing: runs past the last row are clipped.
  std::vector<std::uint8_t> longer = file;
  longer.insert(longer.end(), {0, 5, 1, 2, 3, 4, 5, 0, 9, 7, 0, 2, 200, 0, 0, 0, 0x40, 0x40});
  const BmpDecodeResult extended = DecodeBmp(longer);
  FUZZ_CHECK(extended.status.ok && extended.bitmap == b);

  const BmpDecodeResult again = DecodeBmp(Span(EncodeBmp24(b)));
  FUZZ_CHECK(again.status.ok && again.bitmap == b && again.bitmap.sourceBits == 24);

  const std::uint32_t ink = b.Pixel(0, 0);
  const BmpDecodeResult mono = DecodeBmp(Span(EncodeBmp1(b, ink)));
  FUZZ_CHECK(mono.status.ok && mono.bitmap.width == b.width && mono.bitmap.height == b.height);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      FUZZ_CHECK(mono.bitmap.Pixel(x, y) == (b.Pixel(x, y) == ink ? ink : (~ink & 0xFFFFFF)));
  return 0;
}
