// Acting on a modal dialog from a test: its exec() keeps the event loop running, and a timer
// started before it finds the dialog once it is up.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korvan::testing {

// Runs `act` on the modal dialog once it is up. A modal that never comes fails the test: the wait
// gives up after about 10 s, or as soon as another test runs (whose modal is not this one's, and
// for which what `act` captured may be gone), and says so.
inline void WhenModalUp(std::function<void(QWidget*)> act) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string waiter = test ? std::string(test->test_suite_name()) + "." + test->name() : "no test";
  const QDeadlineTimer deadline(10'000);
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act, test, waiter, deadline] {
    const bool sameTest = ::testing::UnitTest::GetInstance()->current_test_info() == test;
    QWidget* modal = sameTest ? QApplication::activeModalWidget() : nullptr;
    if (modal == nullptr && sameTest && !deadline.hasExpired()) return;
    timer->stop();
    timer->deleteLater();
    if (modal == nullptr) {
      ADD_FAILURE() << "no modal window came up (waited for by " << waiter << ")";
      return;
    }
    act(modal);
  });
  timer->start();
}

}  // namespace korvan::testing
