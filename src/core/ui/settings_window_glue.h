// The main window's geometry as the settings file sees it: position and size applied at the
// first show (brought back onto a visible screen), read back before the file is written.
#pragma once

#include <vector>

#include "core/settings.h"
#include "core/settings_service.h"

class QWidget;

namespace korvan {

// The available area of every screen the window system reports.
std::vector<ScreenRect> AvailableScreens();

class MainWindowSettingsGlue final : public SettingsWindow {
 public:
  explicit MainWindowSettingsGlue(QWidget* window) : window_(window) {}

  // Left and Top are the outer corner (QWidget::pos), Width and Height the inner size, the
  // pair move() and resize() take, so the values come back as they went out.
  WindowGeometry NormalGeometry() const override;
  bool IsMaximized() const override;
  void ApplyGeometry(const WindowGeometry& geometry, bool maximize) override;

 private:
  QWidget* window_;
};

}  // namespace korvan
