// Command handlers of an owner that may go before the main window: they leave the window's
// command table when the owner goes (a window that went first took its table along).
#pragma once

#include <QPointer>
#include <vector>

#include "core/command_table.h"

namespace korvan {

class MainWindow;

class WindowCommands {
 public:
  WindowCommands() = default;
  ~WindowCommands();
  WindowCommands(const WindowCommands&) = delete;
  WindowCommands& operator=(const WindowCommands&) = delete;
  // As MainWindow::Commands().Register; one window per owner.
  bool Register(MainWindow& window, int tag, CommandTable::Handler handler);

 private:
  QPointer<MainWindow> window_;
  std::vector<int> tags_;
};

}  // namespace korvan
