// DecodeJpeg on fuzzed files, and DecodePictureBytes agreeing with it.
#include "pictures/jpeg_file.h"
#include "pictures/picture_files.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

// Decodes the input bytes with DecodeJpeg, requiring a non-empty consistent bitmap from an 8- or
// 24-bit source on success, then checks that DecodePictureBytes with a ".jpeg" extension loads
// exactly when DecodeJpeg succeeds, yielding the same bitmap, and otherwise leaves its prefilled
// 2x2 bitmap untouched.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file = Copy({data, size});
  const JpegDecodeResult r = DecodeJpeg(file);
  if (r.status.ok) {
    FUZZ_CHECK(!r.bitmap.empty() && Consistent(r.bitmap));
    FUZZ_CHECK(r.bitmap.sourceBits == 8 || r.bitmap.sourceBits == 24);
  }
  Bitmap viaExtension(2, 2, 0x010203);
  const PictureLoadResult loaded = DecodePictureBytes(viaExtension, file, ".jpeg");
  FUZZ_CHECK((loaded.outcome == PictureLoad::Loaded) == r.status.ok);
  FUZZ_CHECK(r.status.ok ? viaExtension == r.bitmap : viaExtension == Bitmap(2, 2, 0x010203));
  return 0;
}
