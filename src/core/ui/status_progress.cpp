/*
 * Puts one progress bar on the status bar at fixed coordinates. Its range is scaled so that 64-bit
 * positions fit an int. Show replaces any earlier bar, Set clamps the position, and Hide deletes
 * the bar. Pumping events records an Escape as a cancellation.
 */
#include "core/ui/status_progress.h"

#include <QProgressBar>
#include <QStatusBar>
#include <climits>

#include "platform/ui/busy_wait.h"

namespace korvan {

StatusProgress::StatusProgress(std::function<QStatusBar*()> statusBar) : statusBar_(std::move(statusBar)) {}

StatusProgress::~StatusProgress() { Hide(); }

void StatusProgress::Show(long long position, long long maximum) {
  Hide();
  cancelled_ = false;
  QStatusBar* status = statusBar_ ? statusBar_() : nullptr;
  if (status == nullptr) return;
  if (maximum < 0) maximum = 0;
  shift_ = 0;
  while ((maximum >> shift_) > INT_MAX) ++shift_;
  bar_ = new QProgressBar(status);
  bar_->setObjectName("StatusProgress");
  bar_->setTextVisible(false);
  bar_->setGeometry(kLeft, kTop, kWidth, kHeight);
  bar_->setRange(0, static_cast<int>(maximum >> shift_));
  Set(position);
  bar_->show();
  bar_->raise();
}

void StatusProgress::Set(long long position) {
  if (!bar_) return;
  if (position < 0) position = 0;
  const long long v = position >> shift_;
  // Positions past the maximum leave the bar full.
  bar_->setValue(static_cast<int>(v > bar_->maximum() ? bar_->maximum() : v));
}

void StatusProgress::Hide() {
  if (!bar_) return;
  // The QPointer becomes null if the status bar deleted the bar first, and Hide then does nothing.
  delete bar_.data();
  bar_ = nullptr;
}

QProgressBar* StatusProgress::Bar() const { return bar_.data(); }

void StatusProgress::Pump() {
  if (BusyWait::PumpOnce()) cancelled_ = true;
}

// Also true when BusyWait reports a request that no pump of this bar saw.
bool StatusProgress::Cancelled() const { return cancelled_ || BusyWait::CancelRequested(); }

void ShowProgress(ProgressSink& sink, long long position, long long maximum) { sink.Show(position, maximum); }
void SetProgress(ProgressSink& sink, long long position) { sink.Set(position); }
void HideProgress(ProgressSink& sink) { sink.Hide(); }

}  // namespace korvan
