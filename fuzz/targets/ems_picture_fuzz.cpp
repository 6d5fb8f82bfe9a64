// The phone's EMS pictures: DecodeEmsPicture of any file (+0 the frame limit, then the file).
// A picture that decodes gives at most the limit of frames, all of the header's size and only
// black or white; encoded again it decodes to the same frames.
#include <string>

#include "fuzz_support.h"
#include "phonelink/ems_picture.h"
#include "platform/bytes.h"

using namespace korvan;
using namespace korvan::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::size_t limit = std::max<std::size_t>(1, in.U8());
  const std::vector<std::uint8_t> file = Copy(in.Rest());

  const EmsDecodeResult r = DecodeEmsPicture(file, limit);
  if (!r.status.ok) {
    FUZZ_CHECK(r.frames.empty());
    return 0;
  }
  const std::size_t count = file[18] == 0 ? 1 : file[18];
  FUZZ_CHECK(r.frames.size() == std::min(count, limit));
  for (const Bitmap& f : r.frames) {
    FUZZ_CHECK(Consistent(f) && f.width == file[5] && f.height == file[7]);
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) FUZZ_CHECK(f.Pixel(x, y) == 0 || f.Pixel(x, y) == 0xFFFFFF);
  }
  const EmsDecodeResult first = DecodeEmsPicture(file, 1);
  FUZZ_CHECK(first.status.ok && first.frames.size() == 1 && first.frames[0] == r.frames[0]);

  const EmsEncodeResult e = EncodeEmsPicture(r.frames, "fuzz", EmsScreen{});
  if (!e.status.ok) {
    FUZZ_CHECK(kEmsHeaderSize + EmsFrameSize(file[5], file[7]) * r.frames.size() + 1 > kEmsBufferSize);
    return 0;
  }
  FUZZ_CHECK(e.bytes.size() == kEmsHeaderSize + EmsFrameSize(file[5], file[7]) * r.frames.size() + 1);
  const EmsDecodeResult again = DecodeEmsPicture(AsBytes(e.bytes));
  FUZZ_CHECK(again.status.ok && again.frames == r.frames);
  return 0;
}
