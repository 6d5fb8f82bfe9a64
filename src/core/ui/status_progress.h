// The transient progress bar on the main window's status bar: at most one, over part 0.
#pragma once

#include <QPointer>
#include <functional>

#include "platform/progress_sink.h"

class QProgressBar;
class QStatusBar;

namespace korvan {

class StatusProgress final : public ProgressSink {
 public:
  static constexpr int kLeft = 3, kTop = 4, kWidth = 341, kHeight = 17;

  explicit StatusProgress(std::function<QStatusBar*()> statusBar);
  ~StatusProgress() override;

  // A second Show replaces the first bar.
  void Show(long long position, long long maximum) override;
  void Set(long long position) override;
  void Hide() override;
  // Pumps through the one wait: user input is dropped, Escape asks the operation to stop.
  void Pump() override;
  bool Cancelled() const override;

  QProgressBar* Bar() const;

 private:
  std::function<QStatusBar*()> statusBar_;
  QPointer<QProgressBar> bar_;
  // QProgressBar holds an int range; long operations report up to 64-bit positions.
  int shift_ = 0;
  // Escape seen during a pump of this bar's operation; cleared by the next Show.
  bool cancelled_ = false;
};

void ShowProgress(ProgressSink& sink, long long position, long long maximum);
void SetProgress(ProgressSink& sink, long long position);
void HideProgress(ProgressSink& sink);

}  // namespace korvan
