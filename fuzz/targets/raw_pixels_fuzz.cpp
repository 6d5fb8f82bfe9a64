// DecodeRawPixels at every depth, and EncodeRawPixels round trips: every colour a raw decode
// produces is one the depth holds, so decode(encode(x)) == x. With a transparent colour that is
// in the picture, the re-decoded data reports the marker; without one it never does.
#include "codec_target.h"
#include "pictures/codec_support.h"

using namespace korvan;
using namespace korvan::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CodecUnderTest codec;
  codec.decode = [](std::span<const std::uint8_t> buffer, std::uint64_t offset, Bitmap& bmp, const CodecParams& p) {
    const PictureDecodeResult r = DecodeRawPixels(buffer, offset, bmp, p.width, p.height, p.bpp, p.swap, p.monoPolarity);
    if (codec::GeometryOk(p.width, p.height)) FUZZ_CHECK(r.bytes == RawPictureSize(p.width, p.height, p.bpp));
    return r;
  };
  codec.encode = [](const Bitmap& bmp, const CodecParams& p) -> std::optional<std::vector<std::uint8_t>> {
    PictureEncodeResult e = EncodeRawPixels(bmp, p.width, p.height, p.bpp, p.swap, std::nullopt, p.monoPolarity);
    FUZZ_CHECK(e.status.ok && e.bytes.size() == RawPictureSize(p.width, p.height, p.bpp));
    Bitmap back(p.width, p.height);
    FUZZ_CHECK(!DecodeRawPixels(e.bytes, 0, back, p.width, p.height, p.bpp, p.swap, p.monoPolarity).transparentSeen);
    if (p.bpp == 16 || p.bpp == 18) {
      // The marker for a colour the picture holds.
      const std::uint32_t key = bmp.Pixel(p.width / 2, p.height / 2);
      const PictureEncodeResult keyed = EncodeRawPixels(bmp, p.width, p.height, p.bpp, p.swap, key, p.monoPolarity);
      FUZZ_CHECK(keyed.status.ok);
      const PictureDecodeResult seen = DecodeRawPixels(keyed.bytes, 0, back, p.width, p.height, p.bpp, p.swap, p.monoPolarity);
      FUZZ_CHECK(seen.status.ok && seen.transparentSeen);
      if (p.bpp == 18) FUZZ_CHECK(seen.transparentColor18 == key);
    }
    return std::move(e.bytes);
  };
  codec.decodedLength = [](std::uint64_t size) { return size; };
  RunCodec(data, size, codec);
  return 0;
}
