// Acting on a modal dialog from a test: its exec() keeps the event loop running, and a timer
// started before it finds the dialog once it is up.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace korvan::testing {

// Runs `act` on the modal dialog once it is up.
inline void WhenModalUp(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
}

}  // namespace korvan::testing
