#include "platform/ui/input_blocker.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace korvan {
namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
      return true;
    default:
      return false;
  }
}

bool IsMouse(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

// The widget an event is for, or the top-level widget of the window it came to.
QWidget* WidgetOf(QObject* watched) {
  if (auto* w = qobject_cast<QWidget*>(watched)) return w;
  if (auto* window = qobject_cast<QWindow*>(watched)) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->windowHandle() == window) return top;
  }
  return nullptr;
}

}  // namespace

// Owned by the application, so one whose release is still on its way goes with it.
InputBlocker::InputBlocker() : QObject(QCoreApplication::instance()) {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    modalAtStart_ = QApplication::activeModalWidget();
    app->installEventFilter(this);
    active_ = true;
  }
}

InputBlocker::~InputBlocker() { Uninstall(); }

void InputBlocker::Uninstall() {
  if (!active_) return;
  active_ = false;
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void InputBlocker::Release(bool deleteAfter) {
  if (active_) {
    suspended_ = false;
    pass_ = nullptr;
    onEscape_ = nullptr;
    // Window-system input still queued is delivered now, and dropped; the second round takes
    // what the first one's timers and posted calls gave meanwhile. Input sent after this passes
    // at once, even before the event loop runs again.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    Uninstall();
  }
  if (deleteAfter) delete this;
}

bool InputBlocker::Passes(QObject* watched, QEvent* event) const {
  QWidget* widget = WidgetOf(watched);
  if (widget == nullptr) return false;
  // A box opened by the operation itself (a question, an error) needs its clicks and keys.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal != modalAtStart_ && (widget == modal || modal->isAncestorOf(widget))) return true;
  if (pass_ && IsMouse(event->type()) && pass_->isEnabled() && pass_->isVisible()) {
    // The window's own delivery finds the widget under the pointer; let it do so.
    if (qobject_cast<QWindow*>(watched) != nullptr) return widget == pass_->window();
    return widget == pass_ || pass_->isAncestorOf(widget);
  }
  return false;
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
  if (active_ && !suspended_ && IsUserInput(event->type()) && !Passes(watched, event)) {
    if (event->type() == QEvent::KeyPress && onEscape_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
      onEscape_();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace korvan
