// A progress sink whose pumps run a hook, as a window's event loop would run a click: tests use it
// to act in the middle of a transfer.
#pragma once

#include <functional>

#include "platform/progress_sink.h"

namespace korvan::testing {

class PumpHookProgress final : public ProgressSink {
 public:
  std::function<void()> onPump;
  void Show(long long, long long) override {}
  void Set(long long) override {}
  void Hide() override {}
  void Pump() override {
    if (onPump) onPump();
  }
  bool Cancelled() const override { return false; }
};

}  // namespace korvan::testing
