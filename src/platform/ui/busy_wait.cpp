/*
 * Keeps every live BusyWait in one static Nest. The first wait created installs the InputBlocker
 * and takes the BusyGuard; later waits inherit the newest wait's cancel flag; the last one
 * destroyed releases both. A cancel request reaches every wait in the nest, and Current() is the
 * newest wait still alive. PumpOnce and SleepOnce work through Current() or, when there is none,
 * through a temporary wait. The nest has no locking.
 */
#include "platform/ui/busy_wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/ui/input_blocker.h"

namespace korvan {
namespace {

// Waits need not end in the order they began (a progress bar's wait may outlive the
// handler's), so the nest is a list, not a chain.
struct Nest {
  // Kept in construction order and erased by pointer, so waits may end in any order.
  std::vector<BusyWait*> waits;
  // Owned by the nest while non-null and freed through Release(true).
  InputBlocker* blocker = nullptr;
  // Engaged only while some wait lives and a state has been set.
  std::optional<BusyGuard> busy;
  BusyState* state = nullptr;
};

Nest& TheNest() {
  static Nest nest;
  return nest;
}

}  // namespace

BusyWait::BusyWait(QAbstractButton* cancelButton) : cancelButton_(cancelButton) {
  Nest& nest = TheNest();
  if (nest.waits.empty()) {
    // Without an application there is no blocker, but waits still track cancel requests.
    if (QCoreApplication::instance() != nullptr) {
      nest.blocker = new InputBlocker();
      nest.blocker->SetOnEscape([] {
        if (BusyWait* w = Current()) w->RequestCancel();
      });
    }
    if (nest.state != nullptr) nest.busy.emplace(*nest.state);
  } else {
    // A new inner wait starts cancelled when the newest wait already is.
    cancelled_ = nest.waits.back()->cancelled_;
  }
  nest.waits.push_back(this);
  if (cancelButton != nullptr) {
    // The newest wait's button replaces any earlier pass widget.
    if (nest.blocker != nullptr) nest.blocker->SetPassWidget(cancelButton);
    // A click the block lets through is the cancel request; the button's own handler runs too.
    cancelClick_ = QObject::connect(cancelButton, &QAbstractButton::clicked, [this] { RequestCancel(); });
  }
}

BusyWait::~BusyWait() {
  QObject::disconnect(cancelClick_);
  Nest& nest = TheNest();
  std::erase(nest.waits, this);
  if (!nest.waits.empty()) {
    if (nest.blocker != nullptr) {
      // The pass widget is taken from the last surviving wait whose button still exists; QPointer
      // reads as null after the button is deleted.
      QAbstractButton* pass = nullptr;
      for (BusyWait* w : nest.waits)
        if (w->cancelButton_) pass = w->cancelButton_.data();
      nest.blocker->SetPassWidget(pass);
    }
    return;
  }
  // Runs only when the last wait ends. The blocker is detached from the nest, then released, which
  // drops queued input, and deleted; the busy state goes last.
  if (InputBlocker* blocker = std::exchange(nest.blocker, nullptr)) blocker->Release(true);
  nest.busy.reset();
}

void BusyWait::Pump(int maxMs) {
  // With maxMs of 0 or less, pending events are processed once with no time bound.
  if (maxMs > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, maxMs);
  else QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void BusyWait::Sleep(int ms) {
  // The timer only wakes WaitForMoreEvents after `ms`. Any earlier event ends the sleep sooner.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(ms);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void BusyWait::RequestCancel() {
  for (BusyWait* w : TheNest().waits) w->cancelled_ = true;
  cancelled_ = true;
}

BusyWait* BusyWait::Current() {
  const Nest& nest = TheNest();
  return nest.waits.empty() ? nullptr : nest.waits.back();
}

// Without a current wait, the step runs on a temporary wait while nest.state is cleared, so that
// wait takes no BusyGuard. The state is restored after the temporary wait is destroyed.
template <typename Step>
bool BusyWait::Once(Step step) {
  if (BusyWait* w = Current()) {
    step(*w);
    return w->Cancelled();
  }
  Nest& nest = TheNest();
  BusyState* state = std::exchange(nest.state, nullptr);
  bool cancelled = false;
  {
    BusyWait once;
    step(once);
    cancelled = once.Cancelled();
  }
  nest.state = state;
  return cancelled;
}

bool BusyWait::PumpOnce(int maxMs) {
  return Once([maxMs](BusyWait& w) { w.Pump(maxMs); });
}

bool BusyWait::SleepOnce(int ms) {
  return Once([ms](BusyWait& w) { w.Sleep(ms); });
}

bool BusyWait::CancelRequested() {
  const BusyWait* w = Current();
  return w != nullptr && w->Cancelled();
}

void BusyWait::SetBusyState(BusyState* state) { TheNest().state = state; }
BusyState* BusyWait::SharedBusyState() { return TheNest().state; }

}  // namespace korvan
