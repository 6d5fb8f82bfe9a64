// Placeholders for the program's other windows: each is built once, hidden, with its name, in the
// fixed creation order, and the program puts its subsystem's window in its place
// (KorvanApp::ReplaceWindow). A program assembled without that subsystem keeps the empty shell.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace korvan {

class WindowShell : public QDialog {
  Q_OBJECT
 public:
  WindowShell(const QString& name, const QString& title, QWidget* owner);
};

struct ShellSpec {
  std::string_view name;
  std::string_view title;
};

// The fourteen placeholders by name: every window but the main window. The about box and the
// input box are the application's own, built when first needed or with the program's parts.
extern const std::array<ShellSpec, 14> kWindowShells;

// A hidden shell named `name` (one of kWindowShells).
QDialog* CreateWindowShell(std::string_view name, QWidget* owner);

}  // namespace korvan
