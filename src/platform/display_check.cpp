/*
 * Decides from environment variables whether Qt can reach a display. The lookup is passed in, so
 * tests can supply their own environment; the parameterless forms read the process environment
 * through std::getenv.
 */
#include "platform/display_check.h"

#include <cstdio>
#include <cstdlib>

namespace korvan {
namespace {

// An empty value counts as unset.
bool IsSet(const EnvironmentLookup& env, const char* name) {
  const char* value = env(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAvailable(const EnvironmentLookup& env) {
  const bool x11 = IsSet(env, "DISPLAY");
  const bool wayland = IsSet(env, "WAYLAND_DISPLAY");
  // A set QT_QPA_PLATFORM overrides the plain X11/Wayland check. Any platform other than xcb or a
  // wayland one is taken to need no display.
  if (IsSet(env, "QT_QPA_PLATFORM")) {
    // "xcb:option=..." or a list "wayland;xcb": the first platform named decides.
    std::string_view platform = env("QT_QPA_PLATFORM");
    // With neither ':' nor ';', find_first_of gives npos and the whole value is kept. Example:
    // "wayland;xcb" becomes "wayland", so WAYLAND_DISPLAY decides.
    platform = platform.substr(0, platform.find_first_of(":;"));
    if (platform == "xcb") return x11;
    if (platform.starts_with("wayland")) return wayland;
    return true;
  }
  return x11 || wayland;
}

bool DisplayAvailable() {
  return DisplayAvailable([](const char* name) -> const char* { return std::getenv(name); });
}

std::string NoDisplayMessage(std::string_view program) {
  return std::string(program) +
         ": no display found (DISPLAY and WAYLAND_DISPLAY are not set). Start it on a desktop, or "
         "with QT_QPA_PLATFORM=offscreen to run it without a screen.\n";
}

bool ReportMissingDisplay(std::string_view program) {
  if (DisplayAvailable()) return false;
  std::fputs(NoDisplayMessage(program).c_str(), stderr);
  return true;
}

}  // namespace korvan
