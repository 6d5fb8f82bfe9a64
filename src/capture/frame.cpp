#include "capture/frame.h"

#include <algorithm>

#include "pictures/bmp_file.h"
#include "platform/file_read.h"

namespace snapvale {

FrameBuffer MakeFrameBuffer() { return FrameBuffer(korvan::kRawFrameBufferBytes, 0); }

FramePlacement PlaceFrame(int width, int height) {
  // Only geometry that fits reaches here, so both are non-negative; div rounds toward zero.
  return {(korvan::kRawFrameMaxWidth - width) / 2, (korvan::kRawFrameMaxHeight - height) / 2};
}

RawFileResult LoadRawFrameFile(const std::filesystem::path& path, FrameBuffer& buffer) {
  buffer.assign(korvan::kRawFrameBufferBytes, 0);
  // Regular files only: a FIFO or a device named here must not hang or flood the read.
  korvan::RegularFile file;
  if (!file.Open(path)) return RawFileResult::CannotOpen;
  std::size_t got = 0;
  if (!file.Read(buffer.data(), buffer.size(), got)) got = 0;
  return got == 0 ? RawFileResult::CannotRead : RawFileResult::Ok;
}

bool FrameGeometryFits(int width, int height, int bpp, std::size_t bufferBytes) {
  return korvan::RawFrameFits(width, height, bpp == 16 || bpp == 18 ? bpp : 16, bufferBytes);
}

korvan::Bitmap DrawFrame(const FrameBuffer& buffer, int width, int height, int bpp) {
  if (!FrameGeometryFits(width, height, bpp, buffer.size())) return {};
  return korvan::DecodeRawFrame(buffer, width, height, bpp, korvan::RawFrameVariant::Snapvale);
}

korvan::Status SaveFrameBitmap(const std::filesystem::path& path, const korvan::Bitmap& bitmap) {
  if (bitmap.empty()) return korvan::Status::Fail("nothing decoded");
  return korvan::WriteBmp24(path, bitmap);
}

}  // namespace snapvale
