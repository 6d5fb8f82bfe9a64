// Decode030B on fuzzed data; Encode030B round trips of what it decoded. The encoder writes the
// one colour that would read as its run marker (5-6-5 value 1) as black.
#include "codec_target.h"

using namespace korvan;
using namespace korvan::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CodecUnderTest codec;
  codec.decode = [](std::span<const std::uint8_t> buffer, std::uint64_t offset, Bitmap& bmp, const CodecParams& p) {
    return Decode030B(buffer, offset, bmp, p.width, p.height);
  };
  codec.encode = [](const Bitmap& bmp, const CodecParams& p) -> std::optional<std::vector<std::uint8_t>> {
    PictureEncodeResult e = Encode030B(bmp, p.width, p.height);
    if (!e.status.ok) {
      FUZZ_CHECK(e.bytes.empty());  // too long for the 16-bit length: nothing written
      return std::nullopt;
    }
    FUZZ_CHECK(e.bytes.size() >= 6 && e.bytes.size() % 2 == 0);
    return std::move(e.bytes);
  };
  codec.decodedLength = [](std::uint64_t size) { return size - 6; };
  codec.expected = [](Bitmap b) {
    const std::uint32_t markerColour = Color565To24(1);
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x)
        if (b.Pixel(x, y) == markerColour) b.SetPixel(x, y, 0);
    return b;
  };
  RunCodec(data, size, codec);
  return 0;
}
