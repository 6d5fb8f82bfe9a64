// DecodePal09 on fuzzed data; EncodePal09 round trips of what it decoded (5-6-5 colours, which
// the format holds exactly).
#include "codec_target.h"

using namespace korvan;
using namespace korvan::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CodecUnderTest codec;
  codec.decode = [](std::span<const std::uint8_t> buffer, std::uint64_t offset, Bitmap& bmp, const CodecParams& p) {
    const PictureDecodeResult r = DecodePal09(buffer, offset, bmp, p.width, p.height);
    FUZZ_CHECK(r.bytes <= (offset < buffer.size() ? buffer.size() - offset : 0));
    return r;
  };
  codec.encode = [](const Bitmap& bmp, const CodecParams& p) -> std::optional<std::vector<std::uint8_t>> {
    PictureEncodeResult e = EncodePal09(bmp, p.width, p.height);
    FUZZ_CHECK(e.status.ok);
    return std::move(e.bytes);
  };
  codec.decodedLength = [](std::uint64_t size) { return size; };
  RunCodec(data, size, codec);
  return 0;
}
