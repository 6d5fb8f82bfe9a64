// TSerialLink: the capture's blocking line and byte reader over a ByteChannel. It reads in bulk
// and hands the bytes out one at a time, so a reply is taken as soon as it arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture/byte_channel.h"

namespace snapvale {

class TSerialLink {
 public:
  explicit TSerialLink(Clock& clock) : clock_(clock) {}

  // The channel the link talks over; null detaches it (and drops what was buffered).
  void Attach(ByteChannel* channel);
  bool attached() const { return channel_ != nullptr; }

  // The text followed by CR LF.
  bool SendCommand(std::string_view text);

  // One line within `limitMs`. A line ends when a byte follows a CR or a byte is LF, and then
  // the last two bytes are dropped (CR LF ends a line cleanly; an LF as the first byte ends an
  // empty line). Empty lines are skipped. After `maxLength` bytes without an end the bytes so
  // far are a line. False when the time runs out or the line is gone.
  bool ReadLine(std::string& line, int limitMs, std::size_t maxLength);

  // Exactly `count` bytes within `limitMs`; true at once for 0.
  bool ReadBytes(std::uint8_t* out, std::size_t count, int limitMs);

 private:
  bool NextByte(std::uint8_t& byte, std::int64_t deadline);

  Clock& clock_;
  ByteChannel* channel_ = nullptr;
  std::vector<std::uint8_t> pending_;
  std::size_t pendingAt_ = 0;
};

}  // namespace snapvale
