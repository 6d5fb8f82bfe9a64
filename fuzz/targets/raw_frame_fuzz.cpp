// The phone's raw screen frame: header +0 depth choice (16, 18 or another), +1 variant,
// +2 width, +4 height (signed 16-bit), then the frame bytes. A geometry RawFrameFits accepts is
// decoded; every pixel inside the data must equal the single-pixel decoder's colour, the rest
// black.
#include "fuzz_support.h"
#include "phoneproto/raw_frame.h"

using namespace korvan;
using namespace korvan::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  static constexpr int kDepths[4] = {16, 18, 24, 0};
  const int bpp = kDepths[in.U8() % 4];
  const RawFrameVariant variant = (in.U8() & 1) ? RawFrameVariant::Snapvale : RawFrameVariant::Korvan;
  const int width = static_cast<std::int16_t>(in.U16());
  const int height = static_cast<std::int16_t>(in.U16());
  const std::vector<std::uint8_t> frame = Copy(in.Rest());

  const int bpp1 = RawFrameBytesPerPixel(bpp);
  FUZZ_CHECK(RawFrameBytes(width, height, bpp) ==
             (width < 0 || height < 0 ? 0 : std::uint64_t(width) * std::uint64_t(height) * bpp1));
  if (!RawFrameFits(width, height, bpp, frame.size() + 64)) return 0;
  FUZZ_CHECK(width <= kRawFrameMaxWidth && height <= kRawFrameMaxHeight);
  const Bitmap b = DecodeRawFrame(frame, width, height, bpp, variant);
  FUZZ_CHECK(Consistent(b));
  if (width <= 0 || height <= 0) {
    FUZZ_CHECK(b.empty());
    return 0;
  }
  FUZZ_CHECK(b.width == width && b.height == height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint64_t at = (std::uint64_t(y) * width + x) * bpp1;
      std::uint32_t want = 0xFFFFFF;  // an unknown depth leaves the picture white
      if (bpp1 != 0) {
        want = 0;
        if (at + bpp1 <= frame.size()) {
          const std::uint8_t* p = frame.data() + at;
          want = bpp == 16 ? DecodeRawPixel16(static_cast<std::uint16_t>((p[0] << 8) | p[1]), variant)
                           : DecodeRawPixel18(p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24), variant);
        }
      }
      FUZZ_CHECK(b.Pixel(x, y) == want);
    }
  return 0;
}
