// What FileMan needs of a transport: open a device path, send bytes, wait for received bytes.
// Both the blocking port and the threaded port provide it.
#pragma once

#include <string>
#include <string_view>

#include "platform/serial_device.h"
#include "platform/status.h"

namespace korvan {

class PhoneLink {
 public:
  virtual ~PhoneLink() = default;
  // The message of a failure is for the user (it says how to get the right to a port).
  virtual Status Open(const std::string& path, int baud) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // False when the link is lost.
  virtual bool Send(std::string_view bytes) = 0;
  // Appends what arrived, waiting up to `waitMs` when nothing has. The count appended, 0 when
  // nothing came in time, -1 when the link is lost (hang-up, device error).
  virtual long Receive(std::string& out, int waitMs) = 0;
};

// A port open failure in the user's words.
std::string PortOpenMessage(const std::string& path, SerialOpenError why, const std::string& detail);

}  // namespace korvan
