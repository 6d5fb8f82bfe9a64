// Whether a window program can reach a screen, asked before Qt is started: without one Qt only
// aborts with a core dump.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvan {

// The exit code of a window program that found no display.
inline constexpr int kNoDisplayExitCode = 2;

// Looks up an environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// An X11 or Wayland display named in the environment, or a Qt platform chosen with
// QT_QPA_PLATFORM that needs none ("offscreen", "vnc", ...).
bool DisplayAvailable(const EnvironmentLookup& env);
bool DisplayAvailable();  // the process environment

// The one line a program prints on standard error when there is no display.
std::string NoDisplayMessage(std::string_view program);
// For main(), before Qt starts: prints that line and returns true when there is no display.
bool ReportMissingDisplay(std::string_view program);

}  // namespace korvan
