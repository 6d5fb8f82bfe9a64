// Work handed from another thread to the window thread. The Qt side posts with a queued call;
// QueueDispatcher keeps the work until its owner drains it (tests, loops without windows).
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace korvan {

class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  // Safe from any thread; `work` runs later on the window thread, never inside Post.
  virtual void Post(std::function<void()> work) = 0;
};

class QueueDispatcher final : public Dispatcher {
 public:
  void Post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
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
  std::deque<std::function<void()>> queue_;
};

}  // namespace korvan

namespace korvan {

// A dispatcher over a posting function, e.g. the Qt side's queued call on the application.
class FunctionDispatcher final : public Dispatcher {
 public:
  explicit FunctionDispatcher(std::function<void(std::function<void()>)> post) : post_(std::move(post)) {}
  void Post(std::function<void()> work) override { post_(std::move(work)); }

 private:
  std::function<void(std::function<void()>)> post_;
};

}  // namespace korvan
