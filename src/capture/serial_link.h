// TSerialLink: the capture's blocking line and byte reader over a ByteChannel. It reads in bulk
// into a fixed buffer and hands the bytes out from there, so a reply is taken as soon as its
// last byte arrives and a block costs no allocation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "capture/byte_channel.h"

namespace snapvale {

class TSerialLink {
 public:
  explicit TSerialLink(Clock& clock) : clock_(clock) {}

  // The channel the link talks over; null detaches it (and drops what was buffered).
  void Attach(ByteChannel* channel);
  bool attached() const { return channel_ != nullptr; }
  // The channel reported the line gone (hung up, failed); every read fails from then on.
  bool lineGone() const { return gone_; }

  // The text followed by CR LF, in one write.
  bool SendCommand(std::string_view text);

  // One line within `limitMs`. A CR or an LF ends a line, so CR LF, CR CR LF, a bare CR and a
  // bare LF all do; the line ends are not part of it and no other byte is dropped. Empty lines
  // are skipped. After `maxLength` bytes without an end the bytes so far are a line (the rest
  // follows with the next call). False when the time runs out or the line is gone.
  bool ReadLine(std::string& line, int limitMs, std::size_t maxLength);

  // What is there (buffered first), waiting up to `limitMs` for the first byte: the count, 0
  // when nothing came in time or the line is gone.
  std::size_t ReadSome(std::uint8_t* out, std::size_t capacity, int limitMs);

  // Exactly `count` bytes within `limitMs`; true at once for 0.
  bool ReadBytes(std::uint8_t* out, std::size_t count, int limitMs);

 private:
  // Waits for more bytes until `deadline`; false when none came or the line is gone.
  bool Fill(std::int64_t deadline);

  static constexpr std::size_t kReadChunk = 4096;

  Clock& clock_;
  ByteChannel* channel_ = nullptr;
  bool gone_ = false;
  std::array<std::uint8_t, kReadChunk> buffer_{};
  std::size_t at_ = 0, end_ = 0;
  std::string out_;  // the line being sent, kept for its capacity
};

}  // namespace snapvale
