// The main window's frame controls, for tests that check or set up the frame itself.
#pragma once

#include "core/ui/main_window.h"

namespace korvan {

struct MainWindowProbe {
  static MainFrameControls& Frame(MainWindow& window) { return window.frame; }
};

inline MainFrameControls& FrameOf(MainWindow& window) { return MainWindowProbe::Frame(window); }

}  // namespace korvan
