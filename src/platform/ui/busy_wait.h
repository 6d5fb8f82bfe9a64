// The one wait of both programs. While a long operation runs on the window thread it holds a
// BusyWait: painting, timers, sockets and posted calls go on through Pump(), the user's clicks
// and keys are dropped for the whole span (none of them runs afterwards), and Escape or the
// operation's own Cancel button become a cancel request that Cancelled() reports. Waits nest;
// they share one block, a cancel request reaches every wait in the nest, and while any wait
// lives the program's busy state is held.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include "platform/busy_state.h"

class QAbstractButton;
class QWidget;

namespace korvan {

class BusyWait {
 public:
  // `cancelButton`: clicks on it pass (and request the cancel); null: only Escape does.
  explicit BusyWait(QAbstractButton* cancelButton = nullptr);
  ~BusyWait();
  BusyWait(const BusyWait&) = delete;
  BusyWait& operator=(const BusyWait&) = delete;

  // Lets pending events run (user input dropped); with `maxMs`, for about that long at most.
  void Pump(int maxMs = 0);
  // Sleeps until an event arrives or `ms` pass, then runs what came.
  void Sleep(int ms);

  bool Cancelled() const { return cancelled_; }
  // Asks every wait in the nest to stop.
  void RequestCancel();

  static BusyWait* Current();
  // Pumps through the current wait; without one, through a wait of its own for this one pump.
  // (That wait drops the input but does not mark the program busy: a close deferred by it would
  // come back in the middle of the caller's work.) True when a cancel was asked for.
  static bool PumpOnce(int maxMs = 0);
  static bool SleepOnce(int ms);
  // True when a wait runs and its cancel was asked for.
  static bool CancelRequested();

  // The busy state the outermost wait holds; set where the program is assembled.
  static void SetBusyState(BusyState* state);
  static BusyState* SharedBusyState();

 private:
  template <typename Step>
  static bool Once(Step step);

  QPointer<QAbstractButton> cancelButton_;
  QMetaObject::Connection cancelClick_;
  bool cancelled_ = false;
};

}  // namespace korvan
