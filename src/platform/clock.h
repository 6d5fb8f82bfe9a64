// The one clock of the programs' waits and deadlines.
#pragma once

#include <chrono>
#include <cstdint>

namespace korvan {

// Milliseconds on the monotonic clock: deadlines stay right when the wall clock is set.
inline std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace korvan
