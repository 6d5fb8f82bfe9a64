/*
 * Connects the settings file's window geometry to a QWidget. The available areas of the screens
 * feed PlaceOnVisibleScreen before a stored geometry is applied, and the normal geometry is read
 * back from the widget. Every member returns a default or does nothing when no window was given.
 */
#include "core/ui/settings_window_glue.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace korvan {

std::vector<ScreenRect> AvailableScreens() {
  std::vector<ScreenRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect r = screen->availableGeometry();
    screens.push_back({r.x(), r.y(), r.width(), r.height()});
  }
  return screens;
}

WindowGeometry MainWindowSettingsGlue::NormalGeometry() const {
  WindowGeometry g;
  if (window_ == nullptr) return g;
  // A maximized or full-screen window reports its enlarged position and size; normalGeometry holds
  // the size it returns to, when Qt has one.
  if (window_->isMaximized() || window_->isFullScreen()) {
    const QRect normal = window_->normalGeometry();
    if (normal.isValid()) return {normal.x(), normal.y(), normal.width(), normal.height()};
  }
  g.left = window_->x();
  g.top = window_->y();
  g.width = window_->width();
  g.height = window_->height();
  return g;
}

bool MainWindowSettingsGlue::IsMaximized() const { return window_ != nullptr && window_->isMaximized(); }

void MainWindowSettingsGlue::ApplyGeometry(const WindowGeometry& geometry, bool maximize) {
  if (window_ == nullptr) return;
  const WindowGeometry placed = PlaceOnVisibleScreen(geometry, AvailableScreens());
  window_->move(placed.left, placed.top);
  window_->resize(placed.width, placed.height);
  // The maximized flag is added after the move and resize, so the geometry the window returns to
  // is the placed one.
  if (maximize) window_->setWindowState(window_->windowState() | Qt::WindowMaximized);
}

}  // namespace korvan
