// The timing of the simulated phone's serial line, both directions at one rate (8N1: 10 bits a
// byte). The times come in as arguments, so the line keeps the time a phone keeps even when the
// thread that carries its bytes runs late: a phone answers as soon as a request is in (a command
// line at its CR, while the LF after it is still on the line), and its bytes cross the line one
// after the other.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string_view>

namespace korvan::sim {

class LinePacer {
 public:
  using Clock = std::chrono::steady_clock;
  using Time = Clock::time_point;

  // `lineRate` in baud, above 0.
  LinePacer(int lineRate, Time start)
      : byteNs_(10.0 * 1e9 / static_cast<double>(lineRate)), lineFree_(start), requestIn_(start) {}

  std::chrono::nanoseconds BytesTime(std::size_t n) const {
    return std::chrono::nanoseconds(static_cast<long long>(byteNs_ * static_cast<double>(n)));
  }

  // PC to phone: `n` bytes were read at `now`. They are in at the phone once their last byte has
  // crossed the line, after what came before them. When the phone's last reply ended late, the
  // PC's answer to it came that much late as well, so it counts from when it would have come.
  Time Received(Time now, std::size_t n) {
    requestIn_ = std::max(requestIn_, now - lateBy_) + BytesTime(n);
    lateBy_ = Clock::duration::zero();
    return requestIn_;
  }
  // When the byte that `later` received bytes follow is in (at the latest: when the PC paused,
  // it came sooner).
  Time InBefore(std::size_t later) const { return requestIn_ - BytesTime(later); }

  // A reply to what was in at `in` starts then, or once the line is free, however late the
  // phone's thread got to it.
  void ReplyStarts(Time in) { lineFree_ = std::max(lineFree_, in); }

  // Phone to PC: when the next `n` bytes of the reply have crossed the line.
  Time Due(std::size_t n) const { return lineFree_ + BytesTime(n); }

  // `n` bytes of the reply were handed to the PC side at `now`; `last` when they end it.
  void Sent(Time now, std::size_t n, bool last) {
    lineFree_ += BytesTime(n);
    if (!last) return;
    lateBy_ = heldByPc_ ? Clock::duration::zero() : std::max(Clock::duration::zero(), now - lineFree_);
    heldByPc_ = false;
  }
  // The PC side did not take bytes that were due: that wait is the PC's own, not the phone's.
  void HeldByPc() { heldByPc_ = true; }

 private:
  double byteNs_;
  Time lineFree_;   // when the phone's side of the line is free again
  Time requestIn_;  // when the last byte the PC sent is in at the phone
  Clock::duration lateBy_{0};
  bool heldByPc_ = false;
};

// The next piece of what the PC sent and the phone has not taken yet (`inbound`, the last bytes
// received), and when it is in: up to and with the first CR, where a phone acts on a command
// line, else all of it.
struct InboundPiece {
  std::size_t size;
  LinePacer::Time in;
};
inline InboundPiece NextPiece(std::string_view inbound, const LinePacer& line) {
  const std::size_t cr = inbound.find('\r');
  const std::size_t n = cr == std::string_view::npos ? inbound.size() : cr + 1;
  return {n, line.InBefore(inbound.size() - n)};
}

}  // namespace korvan::sim
