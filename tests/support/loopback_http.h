// A scripted HTTP peer on 127.0.0.1 for the HTTP client's tests: each accepted connection's
// request (up to its empty line) goes to the script, which answers on the socket as it likes.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korvan::testing {

// Connections are served one at a time on a single thread, so a slow script delays the next
// connection.
class LoopbackHttp {
 public:
  using Script = std::function<void(int fd, const std::string& request)>;

  // Binding with port 0 lets the kernel pick a free port, which getsockname then reads back into
  // port_.
  explicit LoopbackHttp(Script script) : script_(std::move(script)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 8);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The thread starts last, once the socket and port are ready.
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackHttp() {
    // Run re-checks stop_ at least every 20 ms, so the join waits about that long unless a script
    // is still running; the listening socket closes only after the thread has stopped using it.
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  int port() const { return port_; }
  std::string url(std::string_view path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }
  std::vector<std::string> requests() const {
    // A copy under the lock, because Run appends from its own thread.
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // Lets a script that waits or loops finish once the server is being destroyed.
  bool stopping() const { return stop_; }

  static void Send(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      // send may write only part of the buffer, so the loop resends the rest; MSG_NOSIGNAL turns a
      // closed peer into an error return instead of SIGPIPE, and on error the rest is dropped.
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string request;
      char buf[4096];
      // Reading stops at the blank line that ends the headers, so a body is waited for only as far
      // as it arrived with them; a peer close or stop leaves a partial request, which is still
      // recorded and scripted.
      while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, 20) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      {
        // The request is recorded before the script runs, so tests see it even while the script is
        // still answering.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      script_(fd, request);
      ::close(fd);
    }
  }

  Script script_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

// A reply with a Content-Length.
inline std::string HttpReply(int status, std::string_view body, std::string_view extraHeaders = {}) {
  // The reason phrase is always "X", and extraHeaders must end each line with CRLF because the
  // blank line follows directly; HttpReply(200, "hi") gives "HTTP/1.1 200 X\r\nContent-Length:
  // 2\r\n\r\nhi".
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(extraHeaders) + "\r\n" + std::string(body);
}

}  // namespace korvan::testing
