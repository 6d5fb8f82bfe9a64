/*
 * Provides a non-blocking TCP client. Connect resolves the host and tries each address in turn;
 * SendAll and Receive then use the connected socket. All waiting goes through Wait, which polls in
 * 10 ms slices, checks options_.cancelled before each slice and calls options_.pump after each
 * idle one. The options are copied at Connect and govern every later call. Close is idempotent,
 * and the destructor calls it.
 */
#include "platform/tcp_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace korvan {

namespace {

// A short slice means pump and cancel run about every 10 ms while a wait goes on.
constexpr int kPollSliceMs = 10;

// Reads errno at the moment of the call, so it must come straight after the failing call.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

TcpConnection::~TcpConnection() { Close(); }

void TcpConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// The deadline runs from entry. Any ready event returns Ok, including error conditions, and the
// caller's next send, recv or getsockopt reveals the result. An EINTR counts as an idle slice.
Status TcpConnection::Wait(short events, std::chrono::milliseconds limit, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (options_.cancelled && options_.cancelled()) return Status::Fail("The request was cancelled.");
    pollfd p{fd_, events, 0};
    const int r = ::poll(&p, 1, kPollSliceMs);
    if (r < 0 && errno != EINTR) return Status::Fail(Errno("poll"));
    if (r > 0) return Status::Ok();
    if (options_.pump) options_.pump();
    if (std::chrono::steady_clock::now() >= deadline)
      return Status::Fail(std::string("The server did not answer in time (") + what + ").");
  }
}

Status TcpConnection::Connect(const std::string& host, std::uint16_t port, const TcpOptions& options) {
  Close();
  options_ = options;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  // AF_UNSPEC lets the lookup return both IPv4 and IPv6 addresses, and the port goes in as a
  // numeric service string.
  if (const int e = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); e != 0)
    return Status::Fail("The server \"" + host + "\" was not found: " + ::gai_strerror(e) + ".");
  // Frees the address list on every return path.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
  // Holds the failure from the last address tried; this initial text is returned only when the
  // list is empty.
  Status last = Status::Fail("The server \"" + host + "\" has no address.");
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    // A non-blocking socket makes connect return EINPROGRESS instead of blocking the thread.
    fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd_ < 0) {
      last = Status::Fail(Errno("socket"));
      continue;
    }
    if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0) return Status::Ok();
    if (errno != EINPROGRESS) {
      last = Status::Fail("No connection to \"" + host + "\": " + std::strerror(errno) + ".");
      Close();
      continue;
    }
    // connectTimeout applies to each address, so three unanswering addresses can take up to three
    // times as long.
    last = Wait(POLLOUT, options_.connectTimeout, "connect");
    if (last) {
      int error = 0;
      socklen_t len = sizeof error;
      ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
      if (error == 0) return Status::Ok();
      last = Status::Fail("No connection to \"" + host + "\": " + std::strerror(error) + ".");
    }
    Close();
    // After a cancel, no further address is tried, and `last` holds the cancel message.
    if (options_.cancelled && options_.cancelled()) break;
  }
  return last;
}

Status TcpConnection::SendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    if (fd_ < 0) return Status::Fail("The connection is closed.");
    // MSG_NOSIGNAL makes a closed peer produce an EPIPE error instead of a SIGPIPE.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Status::Fail(Errno("send"));
    // idleTimeout restarts for each wait, so a slow transfer that keeps moving is not cut off.
    if (Status s = Wait(POLLOUT, options_.idleTimeout, "send"); !s) return s;
  }
  return Status::Ok();
}

TcpConnection::Received TcpConnection::Receive(std::size_t max) {
  Received out;
  // A closed connection is reported as closed with an Ok status.
  if (fd_ < 0) {
    out.closed = true;
    return out;
  }
  out.status = Wait(POLLIN, options_.idleTimeout, "receive");
  if (!out.status) return out;
  // The buffer is sized to `max` for recv, then shrunk to the count actually received.
  out.bytes.resize(max);
  for (;;) {
    const ssize_t n = ::recv(fd_, out.bytes.data(), max, 0);
    if (n > 0) {
      out.bytes.resize(static_cast<std::size_t>(n));
      return out;
    }
    if (n == 0) {
      out.bytes.clear();
      out.closed = true;
      return out;
    }
    if (errno == EINTR) continue;
    out.bytes.clear();
    // The result is then empty, Ok and not closed, and the caller calls Receive again.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return out;  // woke without data: nothing yet
    out.status = Status::Fail(Errno("recv"));
    return out;
  }
}

}  // namespace korvan
