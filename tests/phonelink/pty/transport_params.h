// The pty suites' parameters: each transport (blocking, threaded) with each block framing, the
// simulated phone that speaks it, and a readable test name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "phoneproto/at_protocol.h"
#include "simphone/sim_phone.h"

namespace korvan::testing {

using TransportParam = std::tuple<bool, at::Profile>;  // blocking, profile

inline const char* ModelOf(at::Profile p) {
  return p == at::Profile::Easy2 ? "SGH-E2" : p == at::Profile::D500 ? "SGH-D500" : "SGH-X100";
}

inline sim::Framing FramingOf(at::Profile p) {
  return p == at::Profile::Easy2 ? sim::Framing::Easy2 : p == at::Profile::D500 ? sim::Framing::D500
                                                                                  : sim::Framing::Plain;
}

inline auto AllTransports() {
  return ::testing::Combine(::testing::Bool(),
                            ::testing::Values(at::Profile::Plain, at::Profile::D500, at::Profile::Easy2));
}

inline std::string TransportName(const ::testing::TestParamInfo<TransportParam>& info) {
  const at::Profile p = std::get<1>(info.param);
  return std::string(std::get<0>(info.param) ? "Blocking" : "Threaded") +
         (p == at::Profile::Easy2 ? "Easy2" : p == at::Profile::D500 ? "D500" : "Plain");
}

}  // namespace korvan::testing
