// The main window's frame controls, for tests that check or set up the frame itself.
#pragma once

#include "core/ui/main_window.h"

namespace korvan {

struct MainWindowProbe {
  // With the editor pages built, as every accessor of them builds them.
  static MainFrameControls& Frame(MainWindow& window) {
    window.Pages();
    return window.frame;
  }
};

inline MainFrameControls& FrameOf(MainWindow& window) { return MainWindowProbe::Frame(window); }

}  // namespace korvan
