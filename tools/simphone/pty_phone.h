// Runs a SimPhone on a pseudo-terminal in a thread of its own: the PC side opens slavePath()
// like a serial port. Both directions can be paced at a line rate (10 bits a byte, as 8N1
// costs); the line then keeps a phone's time even when this thread runs late (line_pacer.h).
// When the phone hangs up, the master side is closed once its last bytes went out.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "platform/status.h"
#include "simphone/sim_phone.h"

namespace korvan::sim {

class PtyPhone {
 public:
  // `lineRate` in baud; 0 sends as fast as the pseudo-terminal takes it.
  explicit PtyPhone(SimPhone& phone, int lineRate = 0) : phone_(phone), lineRate_(lineRate) {}
  ~PtyPhone();
  PtyPhone(const PtyPhone&) = delete;
  PtyPhone& operator=(const PtyPhone&) = delete;

  Status Start();
  void Stop();
  const std::string& slavePath() const { return slavePath_; }

 private:
  void Run();

  SimPhone& phone_;
  int lineRate_;
  int master_ = -1;
  int slaveKeep_ = -1;  // keeps the line up while the PC side closes and reopens
  int wake_[2] = {-1, -1};
  std::string slavePath_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace korvan::sim
