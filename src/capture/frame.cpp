#include "capture/frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pictures/bmp_file.h"

namespace snapvale {

FrameBuffer MakeFrameBuffer() { return FrameBuffer(korvan::kRawFrameBufferBytes, 0); }

FramePlacement PlaceFrame(int width, int height) {
  // Only geometry that fits reaches here, so both are non-negative; div rounds toward zero.
  return {(korvan::kRawFrameMaxWidth - width) / 2, (korvan::kRawFrameMaxHeight - height) / 2};
}

RawFileResult LoadRawFrameFile(const std::filesystem::path& path, FrameBuffer& buffer) {
  buffer.assign(korvan::kRawFrameBufferBytes, 0);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return RawFileResult::CannotOpen;
  std::size_t got = 0;
  while (got < buffer.size()) {
    ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return got == 0 ? RawFileResult::CannotRead : RawFileResult::Ok;
}

korvan::Bitmap DrawFrame(const FrameBuffer& buffer, int width, int height, int bpp) {
  if (!korvan::RawFrameFits(width, height, bpp == 16 || bpp == 18 ? bpp : 16, buffer.size())) return {};
  return korvan::DecodeRawFrame(buffer, width, height, bpp, korvan::RawFrameVariant::Snapvale);
}

korvan::Status SaveFrameBitmap(const std::filesystem::path& path, const korvan::Bitmap& bitmap) {
  if (bitmap.empty()) return korvan::Status::Fail("nothing decoded");
  return korvan::WriteBmp24(path, bitmap);
}

}  // namespace snapvale
