// The title of the main window and of the application (its task-bar name).
#pragma once

#include <QString>

class QWidget;

namespace korvan {

// The application window's first title, before the main window's first show.
QString InitialAppTitle();
// Sets the main window's caption (when given) and the application title, which boxes use as
// their caption.
void SetAppTitle(QWidget* mainWindow, const QString& text);
// The current application title ("" before the application window exists).
QString CurrentAppTitle();

}  // namespace korvan
