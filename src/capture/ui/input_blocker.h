// While it is active, user input to the application is dropped rather than deferred: clicks,
// keys, the wheel, shortcuts and context menus given during a blocking operation never run
// after it (waiting with ExcludeUserInputEvents only queues them). The operation's own boxes
// need input, so the blocker can be suspended while one is up.
#pragma once

#include <QObject>

namespace snapvale {

class InputBlocker final : public QObject {
 public:
  InputBlocker();  // active at once
  ~InputBlocker() override;
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

  // Ends the block once all that is queued now, window-system input and posted events alike,
  // has arrived and been dropped; input that comes later passes.
  void Release();
  bool active() const { return active_; }

  void SetSuspended(bool suspended) { suspended_ = suspended; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Uninstall();

  bool active_ = false;
  bool suspended_ = false;
};

}  // namespace snapvale
