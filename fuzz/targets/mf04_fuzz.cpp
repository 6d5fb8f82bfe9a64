// DecodeMF04 on fuzzed data; EncodeMF04 round trips of what it decoded when it has at most 256
// colours (the palette is 24-bit, so the pixels come back exactly).
#include "codec_target.h"

using namespace korvan;
using namespace korvan::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CodecUnderTest codec;
  codec.decode = [](std::span<const std::uint8_t> buffer, std::uint64_t offset, Bitmap& bmp, const CodecParams& p) {
    return DecodeMF04(buffer, offset, bmp, p.width, p.height);
  };
  codec.encode = [](const Bitmap& bmp, const CodecParams& p) -> std::optional<std::vector<std::uint8_t>> {
    PictureEncodeResult e = EncodeMF04(bmp, p.width, p.height);
    if (e.tooManyColours) return std::nullopt;
    FUZZ_CHECK(e.status.ok && !e.bytes.empty() && e.bytes.back() == 0xFF);
    return std::move(e.bytes);
  };
  codec.decodedLength = [](std::uint64_t size) { return size - 1; };
  // Run-length bytes that no entry needs are never read, so a cut there can still decode.
  codec.prefixMustFail = false;
  RunCodec(data, size, codec);
  return 0;
}
