// The body every picture-codec target shares. Decodes the payload with the fuzzed geometry
// (the decoder must stay inside the buffer and the bitmap), then, when the picture decoded
// whole into a bitmap of its own size, encodes that bitmap, decodes the encoding again and
// wants the same pixels back and the documented length; a prefix of the encoding must decode
// without harm and report the shortage.
#pragma once

#include <functional>

#include "codec_input.h"
#include "pictures/picture_codecs.h"

namespace korvan::fuzz {

struct CodecUnderTest {
  std::function<PictureDecodeResult(std::span<const std::uint8_t>, std::uint64_t, Bitmap&, const CodecParams&)> decode;
  // Empty when the format cannot hold the bitmap (the round trip is skipped).
  std::function<std::optional<std::vector<std::uint8_t>>(const Bitmap&, const CodecParams&)> encode;
  // The format's length for an encoding of `size` bytes (what PictureDecodeResult::bytes says).
  std::function<std::uint64_t(std::uint64_t size)> decodedLength;
  // What the round trip gives back for a decoded bitmap (identity unless the format drops colours).
  std::function<Bitmap(Bitmap)> expected = [](Bitmap b) { return b; };
  // The data ends early: decoding a cut prefix must fail.
  bool prefixMustFail = true;
};

inline void RunCodec(const std::uint8_t* data, std::size_t size, const CodecUnderTest& codec) {
  Bytes in(data, size);
  const CodecParams p = ReadCodecParams(in);
  const std::vector<std::uint8_t> payload = Copy(in.Rest());

  Bitmap first(p.bmpWidth, p.bmpHeight);
  const PictureDecodeResult r = codec.decode(payload, p.offset, first, p);
  FUZZ_CHECK(first.width == p.bmpWidth && first.height == p.bmpHeight && Consistent(first));
  if (!r.status.ok || p.bmpWidth != p.width || p.bmpHeight != p.height) return;

  const std::optional<std::vector<std::uint8_t>> encoded = codec.encode(first, p);
  if (!encoded) return;
  Bitmap second(p.width, p.height);
  const PictureDecodeResult again = codec.decode(*encoded, 0, second, p);
  FUZZ_CHECK(again.status.ok);
  FUZZ_CHECK(again.bytes == codec.decodedLength(encoded->size()));
  FUZZ_CHECK(second == codec.expected(first));

  const std::size_t cut = encoded->size() * p.prefixCut / 256;
  const std::vector<std::uint8_t> prefix(encoded->begin(), encoded->begin() + static_cast<std::ptrdiff_t>(cut));
  Bitmap partial(p.width, p.height);
  const PictureDecodeResult cutResult = codec.decode(prefix, 0, partial, p);
  FUZZ_CHECK(Consistent(partial));
  if (codec.prefixMustFail && cut < codec.decodedLength(encoded->size())) FUZZ_CHECK(!cutResult.status.ok);
}

}  // namespace korvan::fuzz
