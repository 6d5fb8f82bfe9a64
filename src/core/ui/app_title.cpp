#include "core/ui/app_title.h"

#include <QGuiApplication>
#include <QWidget>

#include "core/program_main.h"

namespace korvan {

QString InitialAppTitle() { return QString::fromStdString(AppTitle()); }

void SetAppTitle(QWidget* mainWindow, const QString& text) {
  if (mainWindow != nullptr) mainWindow->setWindowTitle(text);
  QGuiApplication::setApplicationDisplayName(text);
}

QString CurrentAppTitle() {
  if (QGuiApplication::instance() == nullptr) return {};
  return QGuiApplication::applicationDisplayName();
}

}  // namespace korvan
