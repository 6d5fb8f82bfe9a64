// A TCP connection over POSIX sockets that never blocks the caller's thread for long: connect,
// send and receive wait in short polls, calling a pump between them so a window stays responsive,
// and end on a time-out or when the caller cancels.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace korvan {

struct TcpOptions {
  std::chrono::milliseconds connectTimeout{15000};
  std::chrono::milliseconds idleTimeout{30000};  // no byte moved for this long ends the wait
  std::function<void()> pump;                    // between polls; may be empty
  std::function<bool()> cancelled;               // true: give up at the next poll
};

class TcpConnection {
 public:
  TcpConnection() = default;
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Resolves `host` (numeric or a name) and connects to the first address that answers.
  Status Connect(const std::string& host, std::uint16_t port, const TcpOptions& options);
  Status SendAll(std::string_view bytes);

  struct Received {
    Status status;
    std::string bytes;
    bool closed = false;  // the peer closed its side: no more bytes will come
  };
  // Waits for bytes and returns what has arrived (at most `max`).
  Received Receive(std::size_t max = 65536);

  void Close();
  bool connected() const { return fd_ >= 0; }

 private:
  // Polls for `events` until ready, the deadline, or a cancel.
  Status Wait(short events, std::chrono::milliseconds limit, const char* what);

  int fd_ = -1;
  TcpOptions options_;
};

}  // namespace korvan
