// The title of the main window and of the application (its task-bar name).
#pragma once

#include <QString>

class QWidget;

namespace korvan {

// The application window's first title, before the main window's first show.
QString InitialAppTitle();
// The title for what is open: the product name and version, then " - [" + the image's file name
// + "]" while an image is open, then " - [" + the phone's model + "]" while a phone is
// connected. An empty part is left out.
QString AppTitleFor(const QString& imageName, const QString& phoneModel);
// What each side has open (empty: nothing). Both sides call these, never a title text of their
// own, so the image side keeps the phone's model in the title and the phone side the image's
// name; the title is made anew from both each time.
void SetTitleImage(QWidget* mainWindow, const QString& imageName);
void SetTitlePhone(QWidget* mainWindow, const QString& phoneModel);
// Sets the main window's caption (when given) and the application title, which boxes use as
// their caption, to the text as it stands. The first show sets the plain title with it.
void SetAppTitle(QWidget* mainWindow, const QString& text);
// The current application title ("" before the application window exists).
QString CurrentAppTitle();

}  // namespace korvan
