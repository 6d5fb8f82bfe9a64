// The status-bar progress bar as a long operation sees it.
#pragma once

namespace korvan {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // A second Show replaces the first bar.
  virtual void Show(long long position, long long maximum) = 0;
  virtual void Set(long long position) = 0;
  virtual void Hide() = 0;
  // Lets pending events run (not user input unless the operation has its own abort button).
  virtual void Pump() = 0;
  virtual bool Cancelled() const = 0;
};

// Does nothing; for callers that have no bar.
class NullProgress final : public ProgressSink {
 public:
  void Show(long long, long long) override {}
  void Set(long long) override {}
  void Hide() override {}
  void Pump() override {}
  bool Cancelled() const override { return false; }
};

}  // namespace korvan
