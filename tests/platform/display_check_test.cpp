// The display check the programs make before Qt starts (Qt itself only aborts).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/display_check.h"

namespace korvan {
namespace {

TEST(DisplayCheck, ADisplayOrAPlatformWithoutOneIsNeeded) {
  struct Case {
    std::map<std::string, std::string> env;
    bool available;
  };
  // A non-empty DISPLAY or WAYLAND_DISPLAY is enough, and an empty value counts as unset. A
  // QT_QPA_PLATFORM of "offscreen" needs neither, "xcb" needs DISPLAY even with options after ':',
  // "wayland-egl" accepts WAYLAND_DISPLAY, and "wayland;xcb" with only DISPLAY fails.
  const Case cases[] = {
      {{}, false},
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
      {{{"DISPLAY", ":0"}}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {{{"QT_QPA_PLATFORM", "xcb"}}, false},
      {{{"QT_QPA_PLATFORM", "xcb:nograb"}, {"DISPLAY", ":1"}}, true},
      {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":1"}}, false},
      {{{"QT_QPA_PLATFORM", "wayland-egl"}, {"WAYLAND_DISPLAY", "w"}}, true},
      {{{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ":0"}}, true},
  };
  for (const Case& c : cases) {
    // The lookup reads the case's map instead of the process environment and returns nullptr for
    // names the map lacks.
    const bool got = DisplayAvailable([&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    std::string shown;
    // The failure message lists the case's variables, because the cases have no names of their
    // own.
    for (const auto& [k, v] : c.env) shown += k + "=" + v + " ";
    EXPECT_EQ(got, c.available) << shown;
  }
}

TEST(DisplayCheck, TheMessageNamesTheProgramAndTheWayOut) {
  // The message must begin with the program name, name the offscreen way out and end in a newline.
  const std::string m = NoDisplayMessage("Korvan");
  EXPECT_TRUE(m.starts_with("Korvan: no display found"));
  EXPECT_NE(m.find("QT_QPA_PLATFORM=offscreen"), std::string::npos);
  EXPECT_TRUE(m.ends_with("\n"));
}

}  // namespace
}  // namespace korvan
