// A serial port as the phone links use it: a device path opened exclusively, raw 8N1 with the
// modem lines ignored for carrier (CLOCAL), DTR and RTS raised, and reads that wait with poll
// against a steady clock. Pseudo-terminals work too (the simulated phone lives on one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace korvan {

// Why an open failed, for a message in the program's own words.
enum class SerialOpenError { None, NotFound, NoPermission, Busy, NotATerminal, UnsupportedSpeed, Other };

class SerialDevice {
 public:
  SerialDevice() = default;
  ~SerialDevice();
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  // Opens `path` for reading and writing, refuses it when another program holds it (an flock
  // or an exclusive terminal), sets the line to `baud` 8N1 raw, raises DTR and RTS and purges
  // both queues. The port is then held with both an flock and TIOCEXCL.
  Status Open(const std::filesystem::path& path, int baud);
  // Raises DTR and RTS and closes; nothing when closed. Clears the exclusive hold only when
  // this device set it.
  void Close();
  bool isOpen() const { return fd_ >= 0; }
  // The reason of the last failed Open (None after a good one).
  SerialOpenError openError() const { return openError_; }
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // Drops whatever waits in the receive and transmit queues.
  Status Purge();

  // Waits at most `waitMs` for bytes (0: only what is already there) and reads what is
  // available, up to `capacity`. Returns the count (0 when nothing came in time), -1 when the
  // device failed or hung up.
  long Read(std::uint8_t* buffer, std::size_t capacity, int waitMs);
  // Writes every byte, waiting at most `limitMs` in all for the driver to take them.
  Status Write(std::span<const std::uint8_t> bytes, int limitMs = 5000);
  Status Write(std::string_view bytes, int limitMs = 5000);

 private:
  Status FailOpen(int fd, SerialOpenError why, std::string message);

  int fd_ = -1;
  bool ownExclusive_ = false;
  SerialOpenError openError_ = SerialOpenError::None;
  std::filesystem::path path_;
};

// Speeds the termios layer offers here, up to 921600.
bool IsSupportedBaudRate(int baud);
const std::vector<int>& SupportedBaudRates();

// Device paths of the serial ports that exist (/dev/ttyUSB0, /dev/ttyS0 ...), sorted: entries
// of `sysClassTty` that have a device behind them, without legacy UART slots that report no
// hardware (type 0). `devFolder` is where the device nodes are.
std::vector<std::string> ListSerialPorts(const std::filesystem::path& sysClassTty = "/sys/class/tty",
                                         const std::filesystem::path& devFolder = "/dev");

}  // namespace korvan
