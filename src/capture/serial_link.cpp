#include "capture/serial_link.h"

#include <algorithm>
#include <cstring>

namespace snapvale {
namespace {
// Polls in slices so that a clock that runs apart from the wall (tests) is looked at often.
constexpr int kPollSliceMs = 20;
constexpr std::size_t kReadChunk = 4096;
}  // namespace

void TSerialLink::Attach(ByteChannel* channel) {
  channel_ = channel;
  pending_.clear();
  pendingAt_ = 0;
}

bool TSerialLink::SendCommand(std::string_view text) {
  if (channel_ == nullptr) return false;
  std::string line(text);
  line += "\r\n";
  return channel_->Write(line);
}

bool TSerialLink::NextByte(std::uint8_t& byte, std::int64_t deadline) {
  while (pendingAt_ >= pending_.size()) {
    if (channel_ == nullptr) return false;
    const std::int64_t left = deadline - clock_.NowMs();
    if (left <= 0) return false;
    pending_.resize(kReadChunk);
    pendingAt_ = 0;
    long n = channel_->Read(pending_.data(), pending_.size(), static_cast<int>(std::min<std::int64_t>(left, kPollSliceMs)));
    if (n < 0) {
      pending_.clear();
      return false;
    }
    pending_.resize(static_cast<std::size_t>(n));
  }
  byte = pending_[pendingAt_++];
  return true;
}

bool TSerialLink::ReadLine(std::string& line, int limitMs, std::size_t maxLength) {
  line.clear();
  if (maxLength == 0) return false;
  const std::int64_t deadline = clock_.NowMs() + limitMs;
  std::uint8_t b;
  while (NextByte(b, deadline)) {
    line.push_back(static_cast<char>(b));
    const std::size_t n = line.size();
    const bool afterCr = n >= 2 && line[n - 2] == '\r';
    if (afterCr || b == '\n') {
      line.resize(n >= 2 ? n - 2 : 0);
      if (!line.empty()) return true;
      continue;
    }
    if (line.size() >= maxLength) return true;
  }
  return false;
}

bool TSerialLink::ReadBytes(std::uint8_t* out, std::size_t count, int limitMs) {
  if (count == 0) return true;
  const std::int64_t deadline = clock_.NowMs() + limitMs;
  std::size_t got = 0;
  while (got < count) {
    // Take whole runs from the buffer; bytes come one at a time only from the channel's view.
    if (pendingAt_ < pending_.size()) {
      std::size_t take = std::min(count - got, pending_.size() - pendingAt_);
      std::memcpy(out + got, pending_.data() + pendingAt_, take);
      pendingAt_ += take;
      got += take;
      continue;
    }
    std::uint8_t b;
    if (!NextByte(b, deadline)) return false;
    out[got++] = b;
  }
  return true;
}

}  // namespace snapvale
