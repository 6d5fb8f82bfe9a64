// The capture fuzz input, shared by the target and the seed generator:
//   +0 flags: bits 0-1 the step (0 read a file, 1 change folder, 2 delete a file, 3 the whole
//      capture), bit 2 D500 blocks, bit 3 the line is gone once the bytes run out
//   +1 the largest piece one channel read hands out, less one
//   +2 everything the phone sends, whatever it is asked
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "capture/byte_channel.h"

namespace korvan::fuzz {

inline constexpr std::string_view kCaptureFileName = "screenshot.raw";
// The model list the whole capture looks its model up in.
inline constexpr std::string_view kCaptureModelList =
    "<screenshot>\r\n"
    "<phone model=\"SGH-X100,SGH-D500\" path=\"/shots\" width=\"8\" height=\"4\" bpp=\"16\">\r\n"
    "<phone model=\"SGH-D500\" gen=\"D500\" mode=\"PIMS\">\r\n"
    "</screenshot>\r\n";

class FuzzClock final : public snapvale::Clock {
 public:
  std::int64_t now = 0;
  std::int64_t NowMs() override { return now; }
};

// Hands out the scripted bytes in pieces; once they are gone a read waits its time out (or
// reports the line gone).
class ReplayChannel final : public snapvale::ByteChannel {
 public:
  ReplayChannel(FuzzClock& clock, std::string_view bytes, std::size_t piece, bool goneAtEnd)
      : clock_(clock), bytes_(bytes), piece_(piece), goneAtEnd_(goneAtEnd) {}
  long Read(std::uint8_t* buffer, std::size_t capacity, int waitMs) override {
    if (at_ >= bytes_.size()) {
      if (goneAtEnd_) return -1;
      clock_.now += waitMs > 0 ? waitMs : 1;
      return 0;
    }
    std::size_t n = std::min({capacity, piece_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    clock_.now += 1;
    return static_cast<long>(n);
  }
  bool Write(std::string_view) override { return true; }

 private:
  FuzzClock& clock_;
  std::string_view bytes_;
  std::size_t piece_;
  bool goneAtEnd_;
  std::size_t at_ = 0;
};

}  // namespace korvan::fuzz
