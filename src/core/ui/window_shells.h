// The program's other windows whose subsystems have not landed yet: each is built once, hidden,
// with its name, and stays an empty shell until its subsystem's window takes its place
// (KorvanApp::ReplaceWindow).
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

// The twelve still empty windows by name (the about box and the input box are built for real).
extern const std::array<ShellSpec, 12> kWindowShells;

// A hidden shell named `name` (one of kWindowShells).
QDialog* CreateWindowShell(std::string_view name, QWidget* owner);

}  // namespace korvan
