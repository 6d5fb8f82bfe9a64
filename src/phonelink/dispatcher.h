// Calls posted from any thread to run on the window thread. The Qt side posts queued calls into
// its event loop; tests and the benchmark drain a queue. A posted call owns what it captures,
// so a buffer handed over this way belongs to the receiver from the moment it is posted.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace korvan {

class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  // Any thread.
  virtual void Post(std::function<void()> call) = 0;
  // Window thread: runs what was posted; when nothing is pending, waits up to `waitMs` for the
  // first call (sleeping, not spinning).
  virtual void RunPending(int waitMs) = 0;
};

class QueueDispatcher final : public Dispatcher {
 public:
  void Post(std::function<void()> call) override;
  void RunPending(int waitMs) override;

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> calls_;
};

}  // namespace korvan
