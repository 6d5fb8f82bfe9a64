/*
 * Backs the capture's ByteChannel with the platform's SerialDevice and its Clock with the
 * platform's millisecond ticks. OpenSerialChannel makes the adapter and opens the port, then
 * returns either the open channel with `why` set to None or null with the device's open error in
 * `why`.
 */
#include "capture/byte_channel.h"

#include "platform/clock.h"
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

std::int64_t SteadyClock::NowMs() { return korvan::NowMs(); }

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
