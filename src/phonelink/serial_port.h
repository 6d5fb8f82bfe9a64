// The threaded transport: a reader thread and a writer thread over one SerialDevice. Received
// bytes reach the window thread as posted calls that own their buffer. Bytes to send go out at
// once when nothing is queued before them and the driver takes them without waiting; the rest is
// queued to the writer, which owns it from then on. A hang-up or device failure ends the thread
// that met it and is reported once, beside the data.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dispatcher.h"
#include "phonelink/phone_link.h"
#include "platform/serial_device.h"

namespace korvan {

class SerialPort {
 public:
  using DataHandler = std::function<void(const std::uint8_t* data, std::size_t length)>;
  using ErrorHandler = std::function<void(const std::string& why)>;

  explicit SerialPort(Dispatcher& dispatcher);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  std::string PortName;  // device path
  int BaudRate = 115200;

  // Window thread. Both handlers run on the window thread.
  void SetOnData(DataHandler handler);
  void SetOnError(ErrorHandler handler);
  // False when already open or the device cannot be opened (`lastError` says why).
  bool Open();
  // Stops both threads and closes; nothing when closed.
  void Close();
  bool IsOpen() const { return device_.isOpen(); }
  // Sends what the driver takes now and queues a copy of the rest for the writer; never waits.
  // False when there is no writer.
  bool Write(std::string_view bytes);
  const Status& lastError() const { return lastError_; }

 private:
  struct Handlers;
  void ReaderLoop(std::shared_ptr<Handlers> handlers);
  void WriterLoop(std::shared_ptr<Handlers> handlers);
  void ReportError(const std::shared_ptr<Handlers>& handlers, std::string why);

  Dispatcher& dispatcher_;
  SerialDevice device_;
  Status lastError_;
  std::shared_ptr<Handlers> handlers_;
  std::thread reader_, writer_;
  int wake_[2] = {-1, -1};
  std::mutex queueMutex_;
  std::condition_variable queueReady_;
  std::deque<std::string> queue_;
  bool writerRunning_ = false;
  bool writerSending_ = false;  // the writer holds a buffer it has not finished
  std::atomic<bool> stop_{false};
};

// The threaded port as FileMan's link: received pieces gather in an inbox on the window thread.
class ThreadedLink final : public PhoneLink {
 public:
  explicit ThreadedLink(Dispatcher& dispatcher);
  Status Open(const std::string& path, int baud) override;
  void Close() override;
  bool IsOpen() const override { return port_.IsOpen(); }
  bool Send(std::string_view bytes) override;
  long Receive(std::string& out, int waitMs) override;
  SerialPort& port() { return port_; }

 private:
  Dispatcher& dispatcher_;
  SerialPort port_;
  std::string inbox_;
  bool lost_ = false;
};

}  // namespace korvan
