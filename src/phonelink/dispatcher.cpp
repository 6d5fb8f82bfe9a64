/*
 * A mutex-guarded call queue: Post appends and wakes a waiter, and RunPending takes all pending
 * calls at once and runs them unlocked.
 */
#include "phonelink/dispatcher.h"

#include <chrono>

namespace korvan {

void QueueDispatcher::Post(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  ready_.notify_one();
}

void QueueDispatcher::RunPending(int waitMs) {
  std::deque<std::function<void()>> now;
  {
    std::unique_lock lock(mutex_);
    if (calls_.empty() && waitMs > 0)
      ready_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !calls_.empty(); });
    // Calls posted meanwhile wait for the next round.
    now.swap(calls_);
  }
  for (auto& call : now) call();
}

}  // namespace korvan
