#include "core/ui/app_title.h"

#include <QCoreApplication>
#include <QWidget>

#include "core/program_main.h"

namespace korvan {
namespace {

// Kept here rather than as the application display name: Qt appends the display name to every
// window title it hands the window system (" — name" on X11), so the title on screen would no
// longer be the program's own text.
QString& StoredTitle() {
  static QString title;
  return title;
}

}  // namespace

QString InitialAppTitle() { return QString::fromStdString(AppTitle()); }

void SetAppTitle(QWidget* mainWindow, const QString& text) {
  StoredTitle() = text;
  if (mainWindow != nullptr) mainWindow->setWindowTitle(text);
}

QString CurrentAppTitle() {
  if (QCoreApplication::instance() == nullptr) return {};
  return StoredTitle();
}

}  // namespace korvan
