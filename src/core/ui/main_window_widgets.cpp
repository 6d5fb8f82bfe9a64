/*
 * Implements the main window's small widgets. LockedTabWidget guards its page twice: while locked,
 * an event filter on the tab bar eats presses (reporting them through tabBarClickedLocked),
 * releases, double clicks, wheel and keys, and OnCurrentChanged puts back any change made while
 * switching_ is false. SetPageByProgram and ReplacePage raise switching_ around their own changes
 * so OnCurrentChanged records the new page in lastIndex_ instead of undoing it. PaneSplitter keeps
 * the press position and the target's size and sets a fixed size on the target while dragging;
 * PictureBox and PaintBox pass double clicks and painting on as signals.
 */
#include "core/ui/main_window_widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>

namespace korvan {

// ---- LockedTabWidget --------------------------------------------------------------------------

LockedTabWidget::LockedTabWidget(QWidget* parent) : QTabWidget(parent) {
  // The filter lets eventFilter see the bar's input before the bar acts on it; with no focus the
  // bar takes no arrow keys either.
  tabBar()->installEventFilter(this);
  tabBar()->setFocusPolicy(Qt::NoFocus);
  // Scroll arrows would let the user page through tabs they cannot choose; squeeze them instead.
  setUsesScrollButtons(false);
  setElideMode(Qt::ElideRight);
  connect(this, &QTabWidget::currentChanged, this, &LockedTabWidget::OnCurrentChanged);
}

void LockedTabWidget::SetPageByProgram(int index) {
  if (index < 0 || index >= count()) return;
  switching_ = true;
  setCurrentIndex(index);
  switching_ = false;
  // Read back rather than copied from index: when index is already current no currentChanged is
  // emitted, and this keeps lastIndex_ right either way.
  lastIndex_ = currentIndex();
}

void LockedTabWidget::ReplacePage(int index, QWidget* page) {
  if (index < 0 || index >= count() || page == nullptr) return;
  const int current = currentIndex();
  QWidget* old = widget(index);
  const QString text = tabText(index);
  switching_ = true;
  removeTab(index);
  insertTab(index, page, text);
  setCurrentIndex(current);
  switching_ = false;
  lastIndex_ = currentIndex();
  // removeTab leaves the page alive, so it is deleted here, only after the new page is in place
  // and the flags are back.
  delete old;
}

void LockedTabWidget::OnCurrentChanged(int index) {
  if (switching_ || !locked_ || index < 0) {
    lastIndex_ = index;
    return;
  }
  // A change that did not come from SetPageByProgram (adding the first page, accessibility,
  // anything the filter missed): put the page back.
  if (lastIndex_ >= 0 && lastIndex_ < count() && lastIndex_ != index) {
    switching_ = true;
    setCurrentIndex(lastIndex_);
    switching_ = false;
  } else {
    lastIndex_ = index;
  }
}

void LockedTabWidget::showEvent(QShowEvent* event) {
  // The tabs' padding comes with their first show: while the bar is hidden, every tab added
  // would lay all of them out again through the style sheet.
  if (!tabsStyled_) {
    tabsStyled_ = true;
    tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 5px; }"));
  }
  QTabWidget::showEvent(event);
}

bool LockedTabWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tabBar() && locked_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // tabAt gives -1 when the press is not on a tab, so listeners can receive -1.
        emit tabBarClickedLocked(tabBar()->tabAt(mouse->position().toPoint()));
        return true;
      }
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return true;
      default:
        break;
    }
  }
  return QTabWidget::eventFilter(watched, event);
}

void LockedTabWidget::keyPressEvent(QKeyEvent* event) {
  if (locked_) {
    // QTabWidget turns Ctrl+Tab, Ctrl+Shift+Tab and Ctrl+PageUp/PageDown into page changes.
    event->ignore();
    return;
  }
  QTabWidget::keyPressEvent(event);
}

// ---- PaneSplitter -----------------------------------------------------------------------------

PaneSplitter::PaneSplitter(Qt::Orientation orientation, QWidget* parent)
    : QFrame(parent), orientation_(orientation) {
  if (orientation_ == Qt::Horizontal) {
    setFixedWidth(4);
    setCursor(Qt::SplitHCursor);
  } else {
    setFixedHeight(4);
    setCursor(Qt::SplitVCursor);
  }
}

void PaneSplitter::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !target_) return;
  dragging_ = true;
  const QPoint global = event->globalPosition().toPoint();
  // Global coordinates are used because the bar itself moves as its target resizes, so local ones
  // would drift during the drag.
  startPos_ = orientation_ == Qt::Horizontal ? global.x() : global.y();
  startExtent_ = orientation_ == Qt::Horizontal ? target_->width() : target_->height();
}

void PaneSplitter::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !target_) return;
  const QPoint global = event->globalPosition().toPoint();
  const int pos = orientation_ == Qt::Horizontal ? global.x() : global.y();
  // Example: extent 200 when pressed at x 500; at x 420 the target becomes 120 wide, and at x 300
  // the sum 0 is raised to the floor of 30.
  const int extent = std::max(30, startExtent_ + pos - startPos_);
  if (orientation_ == Qt::Horizontal)
    target_->setFixedWidth(extent);
  else
    target_->setFixedHeight(extent);
}

void PaneSplitter::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

// ---- PictureBox, PaintBox ---------------------------------------------------------------------

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

void PictureBox::mouseDoubleClickEvent(QMouseEvent* event) {
  emit doubleClicked();
  QLabel::mouseDoubleClickEvent(event);
}

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) {}

void PaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The painter lives only for this call, so slots must draw during the emit and must not keep the
  // pointer.
  emit painted(&painter);
}

}  // namespace korvan
