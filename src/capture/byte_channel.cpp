#include "capture/byte_channel.h"

#include <chrono>

#include "platform/serial_device.h"

namespace snapvale {
namespace {

class SerialChannel final : public ByteChannel {
 public:
  korvan::SerialDevice device;
  long Read(std::uint8_t* buffer, std::size_t capacity, int waitMs) override {
    return device.Read(buffer, capacity, waitMs);
  }
  bool Write(std::string_view bytes) override { return device.Write(bytes).ok; }
};

}  // namespace

std::int64_t SteadyClock::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::unique_ptr<ByteChannel> OpenSerialChannel(const std::string& port, int speed, SerialOpenError& why) {
  auto channel = std::make_unique<SerialChannel>();
  if (!channel->device.Open(port, speed)) {
    why = channel->device.openError();
    return nullptr;
  }
  why = SerialOpenError::None;
  return channel;
}

}  // namespace snapvale
