// Work handed from another thread to the window thread. A posted call owns what it captures, so a
// buffer handed over this way belongs to the receiver from the moment it is posted. The Qt side
// posts with a queued call; QueueDispatcher keeps the work until its owner runs it (tests, the
// benchmarks, loops without windows).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace korvan {

class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  // Safe from any thread; `work` runs later on the window thread, never inside Post.
  virtual void Post(std::function<void()> work) = 0;
  // Window thread: runs what was posted; when nothing is pending, waits up to `waitMs` for the
  // first call (sleeping, not spinning).
  virtual void RunPending(int waitMs) = 0;
};

class QueueDispatcher final : public Dispatcher {
 public:
  void Post(std::function<void()> work) override {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    ready_.notify_one();
  }
  void RunPending(int waitMs) override {
    std::deque<std::function<void()>> now;
    {
      std::unique_lock lock(mutex_);
      if (queue_.empty() && waitMs > 0)
        ready_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !queue_.empty(); });
      now.swap(queue_);
    }
    for (auto& work : now) work();
  }
  // Runs what was posted, including work posted while draining; the count run.
  int Drain() {
    int n = 0;
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return n;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
      ++n;
    }
  }
  bool Empty() const {
    std::lock_guard lock(mutex_);
    return queue_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

// A dispatcher over a posting function, e.g. the Qt side's queued call on the application;
// `runPending` lets the window thread's own loop run for up to the given milliseconds.
class FunctionDispatcher final : public Dispatcher {
 public:
  explicit FunctionDispatcher(std::function<void(std::function<void()>)> post,
                              std::function<void(int waitMs)> runPending = {})
      : post_(std::move(post)), runPending_(std::move(runPending)) {}
  void Post(std::function<void()> work) override { post_(std::move(work)); }
  void RunPending(int waitMs) override {
    if (runPending_) runPending_(waitMs);
  }

 private:
  std::function<void(std::function<void()>)> post_;
  std::function<void(int)> runPending_;
};

}  // namespace korvan
