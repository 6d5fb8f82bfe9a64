#include "simphone/pty_phone.h"

#include "simphone/line_pacer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace korvan::sim {
namespace {

using Clock = std::chrono::steady_clock;

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

PtyPhone::~PtyPhone() { Stop(); }

Status PtyPhone::Start() {
  if (master_ >= 0) return Status::Ok();
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return Status::Fail(Errno("posix_openpt"));
  // Raw at once: the line discipline would otherwise turn CR into LF and eat bytes.
  termios tio{};
  if (::tcgetattr(master_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(master_, TCSANOW, &tio);
  }
  char name[128];
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
    Status s = Status::Fail(Errno("pty"));
    Stop();
    return s;
  }
  slavePath_ = name;
  slaveKeep_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slaveKeep_ >= 0 && ::tcgetattr(slaveKeep_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(slaveKeep_, TCSANOW, &tio);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    Status s = Status::Fail(Errno("pipe"));
    Stop();
    return s;
  }
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return Status::Ok();
}

void PtyPhone::Stop() {
  stop_ = true;
  if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  for (int* fd : {&master_, &slaveKeep_, &wake_[0], &wake_[1]})
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
}

void PtyPhone::Run() {
  // Pacing sleeps last a fraction of a millisecond; the default 50 us timer slack would make
  // the phone slower than the line it stands for.
  (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  std::string pending;  // bytes the phone still has to send
  const bool paced = lineRate_ > 0;
  LinePacer line(paced ? lineRate_ : 1, Clock::now());
  // What the PC sent crosses the line at the same rate: the phone sees it once its last byte
  // would have arrived.
  std::string inbound;
  char buf[4096];
  while (!stop_) {
    while (!inbound.empty()) {
      const InboundPiece next = NextPiece(inbound, line);
      if (Clock::now() < next.in) break;
      std::string reply = phone_.Receive(std::string_view(inbound).substr(0, next.size));
      inbound.erase(0, next.size);
      if (!reply.empty()) {
        if (pending.empty()) line.ReplyStarts(next.in);
        pending += reply;
      }
    }
    if (pending.empty() && phone_.hungUp()) {
      // Dropping the master hangs up the terminal: the PC side reads a hang-up.
      ::close(master_);
      master_ = -1;
      break;
    }
    const Clock::time_point now = Clock::now();
    int timeout = 50;
    std::size_t canSend = 0;
    if (!pending.empty()) {
      if (!paced) {
        canSend = pending.size();
      } else {
        const std::size_t chunk = std::min<std::size_t>(pending.size(), 32);
        const auto due = line.Due(chunk);
        if (due <= now) {
          // Late (the thread was not scheduled): a line keeps sending while the phone's thread
          // waits, so catch up rather than lose the time. The reply as a whole still ends no
          // earlier than the line would carry it.
          canSend = chunk;
        } else {
          auto wait = std::chrono::duration_cast<std::chrono::microseconds>(due - now).count();
          timeout = static_cast<int>(std::max<long long>(0, wait / 1000));
          if (timeout == 0) {
            // Below a millisecond: spin briefly rather than oversleep.
            std::this_thread::sleep_for(std::chrono::microseconds(wait));
            continue;
          }
        }
      }
    }
    if (!inbound.empty()) {
      const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(NextPiece(inbound, line).in - now).count();
      if (wait <= 0) continue;
      if (wait < 1000 && !canSend) {
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
        continue;
      }
      timeout = std::min(timeout, static_cast<int>(wait / 1000));
    }
    pollfd fds[2] = {{master_, static_cast<short>(POLLIN | (canSend ? POLLOUT : 0)), 0}, {wake_[0], POLLIN, 0}};
    int r = ::poll(fds, 2, canSend ? std::min(timeout, 50) : timeout);
    if (r < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) break;
    if (fds[0].revents & POLLIN) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0 && paced) {
        // The answer cannot start before the request would have crossed the line.
        (void)line.Received(Clock::now(), static_cast<std::size_t>(n));
        inbound.append(buf, static_cast<std::size_t>(n));
      } else if (n > 0) {
        std::string reply = phone_.Receive(std::string_view(buf, static_cast<std::size_t>(n)));
        if (!reply.empty()) pending += reply;
      }
    }
    if (canSend && paced && !(fds[0].revents & POLLOUT)) line.HeldByPc();
    if (canSend && (fds[0].revents & POLLOUT)) {
      ssize_t n = ::write(master_, pending.data(), canSend);
      if (paced && n < static_cast<ssize_t>(canSend)) line.HeldByPc();
      if (n > 0) {
        pending.erase(0, static_cast<std::size_t>(n));
        if (paced) line.Sent(Clock::now(), static_cast<std::size_t>(n), pending.empty());
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        // The PC side is not there; keep what is pending until it is.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  }
}

}  // namespace korvan::sim
