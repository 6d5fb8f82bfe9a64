// The one wait: input given while it lasts is dropped and never runs after it, Escape and the
// operation's own Cancel button become its cancel request, a box the operation opens takes its
// input, and the busy state is held for the whole span.
#include "platform/ui/busy_wait.h"

#include "core/ui/status_progress.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "support/posted_input.h"

namespace korvan {
namespace {

using testing::PostClick;
using testing::PostKey;

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

struct Window {
  Window() {
    auto* layout = new QVBoxLayout(&top);
    other = new QPushButton("Other", &top);
    cancel = new QPushButton("Cancel", &top);
    edit = new QLineEdit(&top);
    layout->addWidget(other);
    layout->addWidget(cancel);
    layout->addWidget(edit);
    QObject::connect(other, &QPushButton::clicked, [this] { ++otherClicks; });
    QObject::connect(cancel, &QPushButton::clicked, [this] { ++cancelClicks; });
    top.show();
    edit->setFocus();
    Settle();
  }
  QWidget top;
  QPushButton* other;
  QPushButton* cancel;
  QLineEdit* edit;
  int otherClicks = 0;
  int cancelClicks = 0;
};

// The kinds of input a user gives during a wait; none of them runs, then or afterwards.
TEST(BusyWait, InputGivenDuringTheWaitIsDroppedNotReplayed) {
  Window w;
  struct Step {
    const char* what;
    void (*post)(Window&);
  };
  const Step steps[] = {
      {"a click", [](Window& x) { PostClick(x.other); }},
      {"typing", [](Window& x) { PostKey(x.edit, Qt::Key_A, "a"); }},
      {"a click then typing", [](Window& x) { PostClick(x.other); PostKey(x.edit, Qt::Key_B, "b"); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    {
      BusyWait wait;
      step.post(w);
      wait.Pump();
      step.post(w);  // the last input, given after the last pump
      EXPECT_FALSE(wait.Cancelled());
    }
    Settle();
    EXPECT_EQ(w.otherClicks, 0);
    EXPECT_TRUE(w.edit->text().isEmpty());
  }
  // Once the wait is over, the same input works.
  PostClick(w.other);
  PostKey(w.edit, Qt::Key_C, "c");
  Settle();
  EXPECT_EQ(w.otherClicks, 1);
  EXPECT_EQ(w.edit->text(), "c");
}

TEST(BusyWait, EscapeAndTheCancelButtonAskTheOperationToStop) {
  Window w;
  {
    BusyWait wait(w.cancel);
    PostKey(w.edit, Qt::Key_Escape);
    wait.Pump();
    EXPECT_TRUE(wait.Cancelled());
    EXPECT_TRUE(BusyWait::CancelRequested());
  }
  EXPECT_FALSE(BusyWait::CancelRequested());
  {
    BusyWait wait(w.cancel);
    PostClick(w.other);
    PostClick(w.cancel);
    wait.Pump();
    EXPECT_TRUE(wait.Cancelled());
    EXPECT_EQ(w.cancelClicks, 1);  // the button's own handler ran too
    EXPECT_EQ(w.otherClicks, 0);
  }
  Settle();
  EXPECT_EQ(w.otherClicks, 0);
  EXPECT_EQ(w.cancelClicks, 1);
  // Without a Cancel button of its own, a click on that button is input like any other.
  {
    BusyWait wait;
    PostClick(w.cancel);
    wait.Pump();
    EXPECT_FALSE(wait.Cancelled());
  }
  Settle();
  EXPECT_EQ(w.cancelClicks, 1);
}

TEST(BusyWait, ACancelReachesEveryWaitInTheNestAndOneShotPumpsReportIt) {
  Window w;
  {
    BusyWait outer;
    {
      BusyWait inner;
      EXPECT_EQ(BusyWait::Current(), &inner);
      PostKey(w.edit, Qt::Key_Escape);
      EXPECT_TRUE(BusyWait::PumpOnce());
      EXPECT_TRUE(inner.Cancelled());
    }
    EXPECT_TRUE(outer.Cancelled());
    EXPECT_EQ(BusyWait::Current(), &outer);
  }
  EXPECT_EQ(BusyWait::Current(), nullptr);
  // Without a wait, a pump runs through one of its own and says whether Escape came.
  PostKey(w.edit, Qt::Key_Escape);
  EXPECT_TRUE(BusyWait::PumpOnce());
  EXPECT_FALSE(BusyWait::PumpOnce());
  Settle();
  EXPECT_TRUE(w.edit->text().isEmpty());
}

// Waits may end out of order (a progress bar's wait may outlive a handler's).
TEST(BusyWait, WaitsEndingOutOfOrderLeaveTheNestSound) {
  Window w;
  auto first = std::make_unique<BusyWait>();
  auto second = std::make_unique<BusyWait>(w.cancel);
  first.reset();
  EXPECT_EQ(BusyWait::Current(), second.get());
  PostClick(w.other);
  second->Pump();
  second.reset();
  EXPECT_EQ(BusyWait::Current(), nullptr);
  Settle();
  EXPECT_EQ(w.otherClicks, 0);
  PostClick(w.other);
  Settle();
  EXPECT_EQ(w.otherClicks, 1);
}

TEST(BusyWait, TheBusyStateIsHeldForTheWholeSpanButNotByAOneShotPump) {
  BusyState busy;
  BusyWait::SetBusyState(&busy);
  {
    BusyWait wait;
    EXPECT_TRUE(busy.IsBusy());
    {
      BusyWait inner;
      EXPECT_TRUE(busy.IsBusy());
    }
    EXPECT_TRUE(busy.IsBusy());
  }
  EXPECT_FALSE(busy.IsBusy());
  bool busyInPump = true;
  QTimer::singleShot(0, [&] { busyInPump = busy.IsBusy(); });
  BusyWait::PumpOnce();
  EXPECT_FALSE(busyInPump);
  BusyWait::SetBusyState(nullptr);
}

// A box the operation opens needs its clicks and keys: they reach it, and Escape there is the
// box's own, not a cancel.
TEST(BusyWait, ABoxOpenedDuringTheWaitTakesItsInput) {
  Window w;
  BusyWait wait;
  int answer = 0;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    PostKey(box, Qt::Key_Escape);
  });
  QMessageBox box(QMessageBox::Question, "Title", "Go on?", QMessageBox::Yes | QMessageBox::No, &w.top);
  box.setEscapeButton(QMessageBox::No);
  answer = box.exec();
  EXPECT_EQ(answer, QMessageBox::No);
  EXPECT_FALSE(wait.Cancelled());
}

// The status-bar bar's operation pumps through the wait: a click given during it never runs,
// and Escape is the operation's stop until the bar shows again.
TEST(BusyWait, TheStatusBarProgressPumpsThroughTheWait) {
  Window w;
  QStatusBar bar;
  StatusProgress progress([&] { return &bar; });
  progress.Show(0, 10);
  PostClick(w.other);
  progress.Pump();
  EXPECT_FALSE(progress.Cancelled());
  PostKey(w.edit, Qt::Key_Escape);
  progress.Pump();
  EXPECT_TRUE(progress.Cancelled());
  PostClick(w.other);
  progress.Pump();
  EXPECT_TRUE(progress.Cancelled());
  progress.Hide();
  Settle();
  EXPECT_EQ(w.otherClicks, 0);
  progress.Show(0, 10);
  EXPECT_FALSE(progress.Cancelled());
  progress.Hide();
}

}  // namespace
}  // namespace korvan
