// Decode and encode throughput of every firmware picture codec on a 240 x 320 picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "pictures/picture_codecs.h"

namespace {

using korvan::Bitmap;

// Every benchmark uses this one size, so the items processed per iteration are 240 x 320 = 76,800
// pixels.
constexpr int kW = 240, kH = 320;

// A phone-screen-like picture: flat areas, gradients and some noise, within 256 colours.
Bitmap ScreenPicture() {
  Bitmap b(kW, kH);
  // A fixed seed keeps the picture, and so every encoded size, the same from run to run.
  std::uint32_t s = 12345;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      std::uint32_t c;
      // Rows 0 to 39 are one flat colour over 240 x 40 = 9,600 pixels.
      if (y < 40) {
        c = 0x2040A0;
      } else if (y < 200) {
        // The colour steps every 16 pixels in both directions: here x/16 runs 0 to 14 and y/16
        // runs 2 to 12, so there are at most 15 x 11 = 165 colours; at x = 239 the upper byte is
        // 14 x 0x11 = 0xEE.
        c = (static_cast<std::uint32_t>(x / 16) * 0x110000) | (static_cast<std::uint32_t>(y / 16) * 0x1100);
      } else {
        // The generator advances only on every sixth column, so each noise value covers six
        // neighbouring pixels.
        if (x % 6 == 0) s = s * 1664525u + 1013904223u;  // short runs of noise
        // Four bits of the state, repeated in all three bytes, give at most 16 greys; with the 165
        // gradient colours and the flat one, the picture stays under 256 colours.
        c = ((s >> 24) & 0x0F) * 0x101010;
      }
      b.SetPixel(x, y, c);
    }
  return b;
}

using Encoder = std::function<korvan::PictureEncodeResult(const Bitmap&)>;
using Decoder = std::function<korvan::PictureDecodeResult(std::span<const std::uint8_t>, Bitmap&)>;

void Encode(benchmark::State& state, Encoder encode) {
  const Bitmap b = ScreenPicture();
  // DoNotOptimize keeps the result alive, so the encode cannot be dropped as unused.
  for (auto _ : state) benchmark::DoNotOptimize(encode(b));
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void Decode(benchmark::State& state, Encoder encode, Decoder decode) {
  // The picture is encoded once before timing, so only decoding is measured. Each iteration
  // decodes into the same bitmap, and the bytes counter reports the encoded size so codecs can be
  // compared.
  const std::vector<std::uint8_t> data = encode(ScreenPicture()).bytes;
  Bitmap out(kW, kH);
  for (auto _ : state) benchmark::DoNotOptimize(decode(data, out));
  state.SetItemsProcessed(state.iterations() * kW * kH);
  state.counters["bytes"] = static_cast<double>(data.size());
}

Encoder Raw(int bpp) {
  return [bpp](const Bitmap& b) { return korvan::EncodeRawPixels(b, kW, kH, bpp, false, std::nullopt); };
}
Decoder RawDecode(int bpp) {
  return [bpp](std::span<const std::uint8_t> d, Bitmap& b) { return korvan::DecodeRawPixels(d, 0, b, kW, kH, bpp, false); };
}

const Encoder kPal09 = [](const Bitmap& b) { return korvan::EncodePal09(b, kW, kH); };
const Encoder kMF04 = [](const Bitmap& b) { return korvan::EncodeMF04(b, kW, kH); };
const Encoder k030B = [](const Bitmap& b) { return korvan::Encode030B(b, kW, kH); };
const Decoder kPal09Decode = [](std::span<const std::uint8_t> d, Bitmap& b) { return korvan::DecodePal09(d, 0, b, kW, kH); };
const Decoder kMF04Decode = [](std::span<const std::uint8_t> d, Bitmap& b) { return korvan::DecodeMF04(d, 0, b, kW, kH); };
const Decoder k030BDecode = [](std::span<const std::uint8_t> d, Bitmap& b) { return korvan::Decode030B(d, 0, b, kW, kH); };

}  // namespace

// Each Decode is given the same codec's encoder, so it decodes that codec's own output of the
// picture.
BENCHMARK_CAPTURE(Encode, raw1, Raw(1));
BENCHMARK_CAPTURE(Decode, raw1, Raw(1), RawDecode(1));
BENCHMARK_CAPTURE(Encode, raw8, Raw(8));
BENCHMARK_CAPTURE(Decode, raw8, Raw(8), RawDecode(8));
BENCHMARK_CAPTURE(Encode, raw12, Raw(12));
BENCHMARK_CAPTURE(Decode, raw12, Raw(12), RawDecode(12));
BENCHMARK_CAPTURE(Encode, raw16, Raw(16));
BENCHMARK_CAPTURE(Decode, raw16, Raw(16), RawDecode(16));
BENCHMARK_CAPTURE(Encode, raw18, Raw(18));
BENCHMARK_CAPTURE(Decode, raw18, Raw(18), RawDecode(18));
BENCHMARK_CAPTURE(Encode, raw24, Raw(24));
BENCHMARK_CAPTURE(Decode, raw24, Raw(24), RawDecode(24));
BENCHMARK_CAPTURE(Encode, pal09, kPal09);
BENCHMARK_CAPTURE(Decode, pal09, kPal09, kPal09Decode);
BENCHMARK_CAPTURE(Encode, mf04, kMF04);
BENCHMARK_CAPTURE(Decode, mf04, kMF04, kMF04Decode);
BENCHMARK_CAPTURE(Encode, rle030b, k030B);
BENCHMARK_CAPTURE(Decode, rle030b, k030B, k030BDecode);

BENCHMARK_MAIN();
