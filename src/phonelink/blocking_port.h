// The blocking transport: no threads, the caller waits on the window thread. Reads take what the
// driver holds in bulk and hand out lines from a buffer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "phonelink/phone_link.h"
#include "platform/serial_device.h"

namespace korvan {

struct BlockingPort {
  SerialDevice device;
  std::string name;                     // the path of the last open
  const std::atomic<bool>* waitFlag = nullptr;  // a wait ends when it drops to false
  std::string buffered;                 // received, not yet handed out
  bool lost = false;                    // EOF, EIO or a failed write
  Status lastError;                     // why the last open failed
};

// Opens `path` at `speed`; the handle (a descriptor) or -1. `parity` other than 0 is refused.
int PortOpen(BlockingPort& port, const std::string& path, int speed, int parity = 0);
void PortClose(BlockingPort& port);
// One read of what is there, waiting up to `waitMs`: count, 0 when nothing came, -1 when lost.
long PortRead(BlockingPort& port, std::uint8_t* buffer, std::size_t count, int waitMs);
// A line ended by CR LF within `limitMs` (a lone CR or LF stays in it); false at the limit, when
// the wait flag drops or the link is lost, with the partial line in `line`.
bool PortReadLine(BlockingPort& port, std::string& line, int limitMs);
// False (and the port lost) when the write failed.
bool PortWrite(BlockingPort& port, const std::uint8_t* buffer, std::size_t count);
bool PortWriteLine(BlockingPort& port, std::string_view text);
bool PortWriteRaw(BlockingPort& port, std::string_view bytes);

class BlockingLink final : public PhoneLink {
 public:
  Status Open(const std::string& path, int baud) override;
  void Close() override { PortClose(port_); }
  bool IsOpen() const override { return port_.device.isOpen(); }
  bool Send(std::string_view bytes) override { return PortWriteRaw(port_, bytes); }
  long Receive(std::string& out, int waitMs) override;
  BlockingPort& port() { return port_; }

 private:
  BlockingPort port_;
};

}  // namespace korvan
