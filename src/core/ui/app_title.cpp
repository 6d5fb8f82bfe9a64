#include "core/ui/app_title.h"

#include <QCoreApplication>
#include <QVariant>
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

// What is open, as the two sides last said, kept on the main window itself so that each window
// starts with nothing open.
constexpr const char* kImageProperty = "korvanTitleImage";
constexpr const char* kPhoneProperty = "korvanTitlePhone";

void SetPart(QWidget* mainWindow, const char* property, const QString& value) {
  if (mainWindow != nullptr) mainWindow->setProperty(property, value);
}

QString Part(QWidget* mainWindow, const char* property) {
  return mainWindow != nullptr ? mainWindow->property(property).toString() : QString();
}

void Retitle(QWidget* mainWindow) {
  SetAppTitle(mainWindow, AppTitleFor(Part(mainWindow, kImageProperty), Part(mainWindow, kPhoneProperty)));
}

}  // namespace

QString InitialAppTitle() { return QString::fromStdString(AppTitle()); }

QString AppTitleFor(const QString& imageName, const QString& phoneModel) {
  QString title = InitialAppTitle();
  for (const QString* part : {&imageName, &phoneModel}) {
    if (!part->isEmpty()) title += QStringLiteral(" - [") + *part + QStringLiteral("]");
  }
  return title;
}

void SetTitleImage(QWidget* mainWindow, const QString& imageName) {
  SetPart(mainWindow, kImageProperty, imageName);
  Retitle(mainWindow);
}

void SetTitlePhone(QWidget* mainWindow, const QString& phoneModel) {
  SetPart(mainWindow, kPhoneProperty, phoneModel);
  Retitle(mainWindow);
}

void SetAppTitle(QWidget* mainWindow, const QString& text) {
  StoredTitle() = text;
  if (mainWindow != nullptr) mainWindow->setWindowTitle(text);
}

QString CurrentAppTitle() {
  if (QCoreApplication::instance() == nullptr) return {};
  return StoredTitle();
}

}  // namespace korvan
