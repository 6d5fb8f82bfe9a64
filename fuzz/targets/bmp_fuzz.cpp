// DecodeBmp on fuzzed files (and DecodePictureBytes agreeing with it); what decodes is written
// again with EncodeBmp24 and EncodeBmp1 and read back.
#include "pictures/bmp_file.h"
#include "pictures/picture_files.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {
std::span<const std::uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file = Copy({data, size});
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
