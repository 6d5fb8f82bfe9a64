// DecodeGif with every frame, and the first frame through DecodePictureBytes.
#include "pictures/gif_file.h"
#include "pictures/picture_files.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file = Copy({data, size});
  // A few bytes may declare the largest canvas, which every frame copies; that only slows the
  // run down.
  if (size >= 10 && std::uint64_t(data[6] | (data[7] << 8)) * std::uint64_t(data[8] | (data[9] << 8)) > (1u << 20))
    return 0;
  const GifDecodeResult r = DecodeGif(file);
  if (!r.status.ok) {
    FUZZ_CHECK(r.picture.frames.empty());
  } else {
    FUZZ_CHECK(!r.picture.frames.empty());
    for (const GifFrame& f : r.picture.frames) {
      FUZZ_CHECK(Consistent(f.image) && !f.image.empty());
      FUZZ_CHECK(f.image.width == r.picture.width && f.image.height == r.picture.height);
      FUZZ_CHECK(f.image.sourceBits == 8);
    }
  }
  Bitmap first(2, 2, 0xABCDEF);
  const PictureLoadResult loaded = DecodePictureBytes(first, file, ".gif");
  if (loaded.outcome == PictureLoad::Loaded) {
    FUZZ_CHECK(r.status.ok && first == r.picture.frames.front().image);
  } else {
    FUZZ_CHECK(first == Bitmap(2, 2, 0xABCDEF));
  }
  return 0;
}
