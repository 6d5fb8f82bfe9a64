// Where the program's dialogs open: every dialog, message box and file dialog comes up over the
// main window, wherever the main window stands, each time it is shown. One object watches the
// whole application for it, so a window of any subsystem is placed the same way.
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

namespace korvan {

// A dialog marked so opens with its top left at `offset` from the main window's top left (both
// with their frames) instead of centred.
void SetDialogOffset(QWidget* dialog, QPoint offset);

class DialogPlacement final : public QObject {
 public:
  // Watches the application's windows for as long as it lives (made by the application object).
  explicit DialogPlacement(QWidget* main);
  ~DialogPlacement() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

  // Places `dialog` over the main window now: centred over the window it belongs to when that
  // one is on screen (a box of a dialog over that dialog), else over the main window.
  void Place(QWidget* dialog) const;

 private:
  QPointer<QWidget> main_;
  QList<QPointer<QWidget>> showing_;  // shown since the event loop last ran
  bool settleQueued_ = false;
};

}  // namespace korvan
