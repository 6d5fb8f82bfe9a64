// Long operations pump events, so a close or a new command can arrive while one runs. Holding a
// BusyGuard marks the program busy: close requests are deferred until the last guard goes, and
// commands that change state ask IsBusy() and refuse. The one wait (platform/ui) holds one for
// its whole span.
#pragma once

#include <functional>
#include <utility>

namespace korvan {

class BusyState {
 public:
  bool IsBusy() const { return depth_ > 0; }
  // A close that arrived while busy; it is re-issued through onDeferredClose when idle again.
  void DeferClose() { closeDeferred_ = true; }
  bool CloseDeferred() const { return closeDeferred_; }
  // Set by the frame; runs once, after the last guard is released, when a close was deferred.
  std::function<void()> onDeferredClose;

 private:
  friend class BusyGuard;
  void Enter() { ++depth_; }
  void Leave() {
    if (depth_ > 0) --depth_;
    if (depth_ == 0 && closeDeferred_) {
      closeDeferred_ = false;
      if (onDeferredClose) onDeferredClose();
    }
  }
  int depth_ = 0;
  bool closeDeferred_ = false;
};

class BusyGuard {
 public:
  explicit BusyGuard(BusyState& state) : BusyGuard(&state) {}
  // Without a state there is nothing to hold busy.
  explicit BusyGuard(BusyState* state) : state_(state) {
    if (state_ != nullptr) state_->Enter();
  }
  ~BusyGuard() {
    if (state_ != nullptr) state_->Leave();
  }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  BusyState* state_;
};

}  // namespace korvan
