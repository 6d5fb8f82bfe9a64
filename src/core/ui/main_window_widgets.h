// Small widgets the main window is built from: a tab control the user cannot switch, a splitter
// bar that resizes its neighbour, a picture that reports double clicks and a paint box.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>

class QPainter;

namespace korvan {

// Only SetPageByProgram changes the page: clicks, wheel and keys on the tab bar and the
// Ctrl+Tab family are swallowed, and any other change is put back.
class LockedTabWidget : public QTabWidget {
  Q_OBJECT
 public:
  explicit LockedTabWidget(QWidget* parent = nullptr);
  void SetPageByProgram(int index);
  // Puts `page` in place of the page at `index`, keeping its tab text and the current page; the
  // page it replaces is deleted. Out-of-range indexes are ignored.
  void ReplacePage(int index, QWidget* page);
  void SetLocked(bool locked) { locked_ = locked; }
  bool Locked() const { return locked_; }

 signals:
  // The user clicked the tab bar; the page did not change.
  void tabBarClickedLocked(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void OnCurrentChanged(int index);
  bool locked_ = true;
  bool switching_ = false;
  bool tabsStyled_ = false;
  int lastIndex_ = 0;
};

// A bar between two sibling panes in a box layout; dragging it changes the width (or height) of
// the pane before it, so both panes keep their parent.
class PaneSplitter : public QFrame {
  Q_OBJECT
 public:
  PaneSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);
  void SetTarget(QWidget* target) { target_ = target; }
  QWidget* Target() const { return target_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Qt::Orientation orientation_;
  QWidget* target_ = nullptr;
  bool dragging_ = false;
  int startPos_ = 0;
  int startExtent_ = 0;
};

// A picture control.
class PictureBox : public QLabel {
  Q_OBJECT
 public:
  explicit PictureBox(QWidget* parent = nullptr);
 signals:
  void doubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A surface its owner paints: the painted signal runs inside paintEvent.
class PaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit PaintBox(QWidget* parent = nullptr);
 signals:
  void painted(QPainter* painter);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvan
