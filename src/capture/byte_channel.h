// What the capture needs of a serial line and of time, so that the sequence runs the same over
// a real port, a pseudo-terminal or a scripted source in a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial_device.h"

namespace snapvale {

class ByteChannel {
 public:
  virtual ~ByteChannel() = default;
  // Waits at most `waitMs` for bytes and reads what is there, up to `capacity`. Returns the
  // count, 0 when nothing came in time, -1 when the line is gone.
  virtual long Read(std::uint8_t* buffer, std::size_t capacity, int waitMs) = 0;
  virtual bool Write(std::string_view bytes) = 0;
};

// Millisecond ticks of a steady clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMs() = 0;
};

class SteadyClock final : public Clock {
 public:
  std::int64_t NowMs() override;
};

using korvan::SerialOpenError;

// Opens a port by name at a speed; null when it cannot be opened, with the reason in `why`.
using PortOpener =
    std::function<std::unique_ptr<ByteChannel>(const std::string& port, int speed, SerialOpenError& why)>;

// Ports are device paths, opened through the platform's SerialDevice.
std::unique_ptr<ByteChannel> OpenSerialChannel(const std::string& port, int speed, SerialOpenError& why);

}  // namespace snapvale
