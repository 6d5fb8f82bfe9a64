#include "capture/serial_link.h"

#include <algorithm>
#include <cstring>

namespace snapvale {
namespace {
// Waits in slices so that a clock that runs apart from the wall (tests) is looked at often.
// The channel returns as soon as bytes arrive, so the slice costs no latency.
constexpr int kPollSliceMs = 20;
}  // namespace

void TSerialLink::Attach(ByteChannel* channel) {
  channel_ = channel;
  gone_ = false;
  at_ = end_ = 0;
}

bool TSerialLink::SendCommand(std::string_view text) {
  if (channel_ == nullptr) return false;
  out_.assign(text);
  out_ += "\r\n";
  return channel_->Write(out_);
}

bool TSerialLink::Fill(std::int64_t deadline) {
  while (at_ >= end_) {
    if (channel_ == nullptr || gone_) return false;
    const std::int64_t left = deadline - clock_.NowMs();
    if (left <= 0) return false;
    at_ = end_ = 0;
    const long n = channel_->Read(buffer_.data(), buffer_.size(), static_cast<int>(std::min<std::int64_t>(left, kPollSliceMs)));
    if (n < 0) {
      gone_ = true;
      return false;
    }
    end_ = std::min(static_cast<std::size_t>(n), buffer_.size());
  }
  return true;
}

bool TSerialLink::ReadLine(std::string& line, int limitMs, std::size_t maxLength) {
  line.clear();
  if (maxLength == 0) return false;
  const std::int64_t deadline = clock_.NowMs() + limitMs;
  while (Fill(deadline)) {
    while (at_ < end_) {
      const char c = static_cast<char>(buffer_[at_++]);
      if (c == '\r' || c == '\n') {
        if (!line.empty()) return true;
        continue;  // an empty line, or the LF of a CR LF
      }
      line.push_back(c);
      if (line.size() >= maxLength) return true;
    }
  }
  return false;
}

std::size_t TSerialLink::ReadSome(std::uint8_t* out, std::size_t capacity, int limitMs) {
  if (capacity == 0 || !Fill(clock_.NowMs() + limitMs)) return 0;
  const std::size_t take = std::min(capacity, end_ - at_);
  std::memcpy(out, buffer_.data() + at_, take);
  at_ += take;
  return take;
}

bool TSerialLink::ReadBytes(std::uint8_t* out, std::size_t count, int limitMs) {
  if (count == 0) return true;
  const std::int64_t deadline = clock_.NowMs() + limitMs;
  std::size_t got = 0;
  while (got < count) {
    if (!Fill(deadline)) return false;
    const std::size_t take = std::min(count - got, end_ - at_);
    std::memcpy(out + got, buffer_.data() + at_, take);
    at_ += take;
    got += take;
  }
  return true;
}

}  // namespace snapvale
