// While it is active, user input to the application is dropped rather than deferred: clicks,
// keys, the wheel, shortcuts and context menus given during a blocking operation never run
// after it (waiting with ExcludeUserInputEvents only queues them). Boxes opened while it is
// active (modal over what was modal when it began) take their input as usual, and it can be
// suspended outright.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace korvan {

class InputBlocker final : public QObject {
 public:
  InputBlocker();  // active at once
  ~InputBlocker() override;
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

  // Ends the block once all that is queued now, window-system input and posted events alike,
  // has arrived and been dropped; input that comes later passes. With `deleteAfter`, the
  // blocker deletes itself then.
  void Release(bool deleteAfter = false);
  bool active() const { return active_; }

  void SetSuspended(bool suspended) { suspended_ = suspended; }
  // A press and release on this widget (or inside it) pass; null: none.
  void SetPassWidget(QWidget* widget) { pass_ = widget; }
  // Called for an Escape press that the block drops.
  void SetOnEscape(std::function<void()> onEscape) { onEscape_ = std::move(onEscape); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Uninstall();
  bool Passes(QObject* watched, QEvent* event) const;

  bool active_ = false;
  bool suspended_ = false;
  QPointer<QWidget> pass_;
  QPointer<QWidget> modalAtStart_;
  std::function<void()> onEscape_;
};

}  // namespace korvan
