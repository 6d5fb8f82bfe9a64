// Korvan's start-up goes on after the first show: the command line's file opens once the window
// is drawn, and the sound library binds in the background. Tests that start the program wait for
// both before they act, as a user cannot act sooner either.
#pragma once

#include <QTest>

#include "core/program_main.h"

namespace korvan::testing {

inline bool WaitForStartUp(const ProgramMain& start) {
  for (int i = 0; i < 1000 && !(start.CommandLineDone() && start.PlayerReady()); ++i) QTest::qWait(10);
  return start.CommandLineDone() && start.PlayerReady();
}

}  // namespace korvan::testing
