#include "phonelink/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace korvan {
namespace {
constexpr std::size_t kSerialReadChunk = 8192;
}

// What the posted calls reach; it outlives the port object while calls are still queued.
struct SerialPort::Handlers {
  std::mutex mutex;
  DataHandler onData;
  ErrorHandler onError;
  std::atomic<bool> open{false};
  std::atomic<bool> errorReported{false};
};

SerialPort::SerialPort(Dispatcher& dispatcher) : dispatcher_(dispatcher), handlers_(std::make_shared<Handlers>()) {}

SerialPort::~SerialPort() {
  Close();
  std::lock_guard lock(handlers_->mutex);
  handlers_->onData = nullptr;
  handlers_->onError = nullptr;
}

void SerialPort::SetOnData(DataHandler handler) {
  std::lock_guard lock(handlers_->mutex);
  handlers_->onData = std::move(handler);
}

void SerialPort::SetOnError(ErrorHandler handler) {
  std::lock_guard lock(handlers_->mutex);
  handlers_->onError = std::move(handler);
}

bool SerialPort::Open() {
  if (device_.isOpen()) return false;
  Status s = device_.Open(PortName, BaudRate);
  if (!s) {
    lastError_ = Status::Fail(PortOpenMessage(PortName, device_.openError(), s.message));
    return false;
  }
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    lastError_ = Status::Fail("Cannot start the port's threads.");
    device_.Close();
    return false;
  }
  lastError_ = Status::Ok();
  // A fresh record per open: calls still queued from the last session find theirs closed.
  auto fresh = std::make_shared<Handlers>();
  {
    std::lock_guard lock(handlers_->mutex);
    fresh->onData = handlers_->onData;
    fresh->onError = handlers_->onError;
  }
  handlers_ = fresh;
  handlers_->open = true;
  stop_ = false;
  {
    std::lock_guard lock(queueMutex_);
    queue_.clear();
    writerRunning_ = true;
  }
  reader_ = std::thread([this, h = handlers_] { ReaderLoop(h); });
  writer_ = std::thread([this, h = handlers_] { WriterLoop(h); });
  return true;
}

void SerialPort::Close() {
  if (!device_.isOpen()) return;
  handlers_->open = false;
  {
    // Under the writer's lock: a writer between its check and its wait would miss the notice.
    std::lock_guard lock(queueMutex_);
    stop_ = true;
  }
  if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
  queueReady_.notify_all();
  if (reader_.joinable()) reader_.join();
  if (writer_.joinable()) writer_.join();
  for (int& fd : wake_)
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  {
    std::lock_guard lock(queueMutex_);
    queue_.clear();
    writerRunning_ = false;
    writerSending_ = false;
  }
  device_.Close();
}

bool SerialPort::Write(std::string_view bytes) {
  std::lock_guard lock(queueMutex_);
  if (!writerRunning_) return false;
  if (queue_.empty() && !writerSending_) {
    // Nothing goes before these bytes: an answer to the phone leaves now instead of after the
    // writer thread's wake-up. The descriptor does not block; what the driver refuses (or a
    // failure, which the writer then meets and reports) is left to the writer.
    const ssize_t n = ::write(device_.fd(), bytes.data(), bytes.size());
    if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
    if (bytes.empty()) return true;
  }
  queue_.emplace_back(bytes);
  queueReady_.notify_one();
  return true;
}

void SerialPort::ReportError(const std::shared_ptr<Handlers>& handlers, std::string why) {
  if (handlers->errorReported.exchange(true)) return;
  dispatcher_.Post([handlers, why = std::move(why)] {
    ErrorHandler handler;
    {
      std::lock_guard lock(handlers->mutex);
      if (!handlers->open) return;
      handler = handlers->onError;
    }
    if (handler) handler(why);
  });
}

void SerialPort::ReaderLoop(std::shared_ptr<Handlers> handlers) {
  const int fd = device_.fd();
  // Reads land here; each post carries a copy of just what came, so a wake-up for a few bytes
  // does not allocate and clear a whole read's room.
  std::vector<std::uint8_t> room(kSerialReadChunk);
  while (!stop_) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      ReportError(handlers, "The port failed.");
      return;
    }
    if (fds[1].revents) return;
    if (fds[0].revents & (POLLERR | POLLNVAL | POLLHUP)) {
      if (!(fds[0].revents & POLLIN)) {
        ReportError(handlers, "The phone hung up.");
        return;
      }
    }
    const long n = device_.Read(room.data(), room.size(), 0);
    if (n < 0) {
      ReportError(handlers, "The phone hung up.");
      return;
    }
    if (n == 0) {
      // Readable but nothing to read: the other side is gone.
      if (fds[0].revents & POLLHUP) {
        ReportError(handlers, "The phone hung up.");
        return;
      }
      continue;
    }
    std::vector<std::uint8_t> buffer(room.begin(), room.begin() + n);
    dispatcher_.Post([handlers, data = std::move(buffer)] {
      DataHandler handler;
      {
        std::lock_guard lock(handlers->mutex);
        if (!handlers->open) return;
        handler = handlers->onData;
      }
      if (handler) handler(data.data(), data.size());
    });
  }
}

void SerialPort::WriterLoop(std::shared_ptr<Handlers> handlers) {
  for (;;) {
    std::string next;
    {
      std::unique_lock lock(queueMutex_);
      queueReady_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      next = std::move(queue_.front());
      queue_.pop_front();
      writerSending_ = true;
    }
    const bool sent = device_.Write(next).ok;
    {
      std::lock_guard lock(queueMutex_);
      writerSending_ = false;
      if (!sent) {
        writerRunning_ = false;
        queue_.clear();
      }
    }
    if (!sent) {
      ReportError(handlers, "The port failed while sending.");
      return;
    }
  }
}

ThreadedLink::ThreadedLink(Dispatcher& dispatcher) : dispatcher_(dispatcher), port_(dispatcher) {
  port_.SetOnData([this](const std::uint8_t* data, std::size_t n) {
    inbox_.append(reinterpret_cast<const char*>(data), n);
  });
  port_.SetOnError([this](const std::string&) { lost_ = true; });
}

Status ThreadedLink::Open(const std::string& path, int baud) {
  port_.PortName = path;
  port_.BaudRate = baud;
  inbox_.clear();
  lost_ = false;
  if (!port_.Open()) return port_.lastError();
  return Status::Ok();
}

void ThreadedLink::Close() {
  port_.Close();
  inbox_.clear();
}

bool ThreadedLink::Send(std::string_view bytes) {
  if (lost_) return false;
  return port_.Write(bytes);
}

long ThreadedLink::Receive(std::string& out, int waitMs) {
  if (inbox_.empty() && !lost_) dispatcher_.RunPending(waitMs);
  if (inbox_.empty()) return lost_ || !port_.IsOpen() ? -1 : 0;
  const long n = static_cast<long>(inbox_.size());
  out += inbox_;
  inbox_.clear();
  return n;
}

}  // namespace korvan
