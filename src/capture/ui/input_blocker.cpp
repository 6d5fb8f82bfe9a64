/*
 * Drops user input for the whole application by filtering events on the application object while
 * active. The constructor installs the filter only when an application exists; otherwise the
 * blocker never activates. Release lets queued window-system input arrive and be swallowed, then
 * posts a private event to itself; only when that event arrives does event() remove the filter, so
 * input posted before it is dropped too. SetSuspended lets input through without removing the
 * filter, and Release clears it.
 */
#include "capture/ui/input_blocker.h"

#include <QCoreApplication>
#include <QEvent>

namespace snapvale {
namespace {

// Posted behind whatever input is queued when the block ends.
const QEvent::Type kReleaseEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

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

}  // namespace

InputBlocker::InputBlocker() {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    app->installEventFilter(this);
    active_ = true;
  }
}

InputBlocker::~InputBlocker() { Uninstall(); }

void InputBlocker::Uninstall() {
  if (!active_) return;
  // Cleared first, so the destructor after a release has nothing left to remove.
  active_ = false;
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void InputBlocker::Release() {
  if (!active_) return;
  suspended_ = false;
  // Window-system input still queued is delivered now, and dropped; what is posted meanwhile
  // lies before the release event.
  QCoreApplication::processEvents();
  QCoreApplication::postEvent(this, new QEvent(kReleaseEvent));
}

bool InputBlocker::event(QEvent* event) {
  if (event->type() == kReleaseEvent) {
    Uninstall();
    return true;
  }
  return QObject::event(event);
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
  // Returning true swallows the event before its target sees it.
  if (active_ && !suspended_ && IsUserInput(event->type())) return true;
  return QObject::eventFilter(watched, event);
}

}  // namespace snapvale
