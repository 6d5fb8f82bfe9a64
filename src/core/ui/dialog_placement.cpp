#include "core/ui/dialog_placement.h"

#include <QApplication>
#include <QEvent>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace korvan {

namespace {

constexpr const char* kOffsetProperty = "korvanDialogOffset";

bool IsDialogWindow(const QWidget& w) {
  return w.isWindow() && (w.windowType() == Qt::Dialog || w.windowType() == Qt::Sheet);
}

bool OnScreen(const QWidget* w) { return w != nullptr && w->isVisible() && !w->isMinimized(); }

// Keeps [start, start + length) inside [low, high) where it fits, else starts it at low.
int IntoRange(int start, int length, int low, int high) {
  return std::max(low, std::min(start, high - length));
}

// The frame's top left that a dialog whose frame is `dialogFrame` in size takes: centred over
// `anchorFrame`, or at `offset` (when given) from `mainFrame`'s top left; then moved into `screen`
// as far as it fits there (the top left stays on screen when it does not).
QPoint DialogPlace(QSize dialogFrame, const QRect& anchorFrame, const QRect& mainFrame, const QPoint* offset,
                   const QRect& screen) {
  QPoint at = offset != nullptr ? mainFrame.topLeft() + *offset
                                : QPoint(anchorFrame.x() + (anchorFrame.width() - dialogFrame.width()) / 2,
                                         anchorFrame.y() + (anchorFrame.height() - dialogFrame.height()) / 2);
  if (screen.isValid()) {
    at.setX(IntoRange(at.x(), dialogFrame.width(), screen.left(), screen.left() + screen.width()));
    at.setY(IntoRange(at.y(), dialogFrame.height(), screen.top(), screen.top() + screen.height()));
  }
  return at;
}

}  // namespace

void SetDialogOffset(QWidget* dialog, QPoint offset) {
  if (dialog != nullptr) dialog->setProperty(kOffsetProperty, offset);
}

DialogPlacement::DialogPlacement(QWidget* main) : QObject(main), main_(main) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

DialogPlacement::~DialogPlacement() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool DialogPlacement::eventFilter(QObject* watched, QEvent* event) {
  if (!watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  // Shown by the program, not mapped again by the window system (after a minimise).
  if (event->type() == QEvent::Show && !event->spontaneous() && w != main_ && IsDialogWindow(*w)) {
    Place(w);
    // A dialog may still size itself while it is being shown (a message box fits its text):
    // until the events of this show have run, a new size places it again.
    if (!showing_.contains(w)) showing_.append(w);
    if (!settleQueued_) {
      settleQueued_ = true;
      QTimer::singleShot(0, this, [this] {
        settleQueued_ = false;
        showing_.clear();
      });
    }
  } else if (event->type() == QEvent::Resize && showing_.contains(w)) {
    Place(w);
  }
  return false;
}

void DialogPlacement::Place(QWidget* dialog) const {
  QWidget* main = main_.data();
  // Before the main window is up there is nothing to open over; the toolkit's own place stands.
  if (dialog == nullptr || !OnScreen(main)) return;
  QWidget* anchor = dialog->parentWidget() != nullptr ? dialog->parentWidget()->window() : nullptr;
  if (!OnScreen(anchor) || anchor == dialog) anchor = main;

  const QRect mainFrame = main->frameGeometry();
  const QRect mainInside = main->geometry();
  const QMargins frame(mainInside.left() - mainFrame.left(), mainInside.top() - mainFrame.top(),
                       mainFrame.right() - mainInside.right(), mainFrame.bottom() - mainInside.bottom());
  // A dialog that has not been on screen yet has no frame the toolkit knows of; the window
  // manager gives it one like the main window's.
  const bool frameKnown = dialog->frameGeometry() != dialog->geometry();
  const QSize dialogFrame = frameKnown ? dialog->frameGeometry().size() : dialog->size().grownBy(frame);
  const QVariant offset = dialog->property(kOffsetProperty);
  const QPoint offsetPoint = offset.toPoint();
  QScreen* screen = main->screen();
  const QPoint at = DialogPlace(dialogFrame, anchor->frameGeometry(), mainFrame,
                                offset.isValid() ? &offsetPoint : nullptr,
                                screen != nullptr ? screen->availableGeometry() : QRect());
  // A move places the frame where its size is known, and the window itself where it is not: then
  // the frame to come is allowed for.
  dialog->move(frameKnown ? at : at + QPoint(frame.left(), frame.top()));
}

}  // namespace korvan
