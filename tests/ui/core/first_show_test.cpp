// The command-line warning of the first show comes up over the main window, not before it is on
// screen: the first show runs before the window is mapped, so the box has to wait.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "core/ui/korvan_app.h"
#include "core/ui/main_window.h"
#include "support/fixtures.h"
#include "support/quiet_settings.h"

namespace korvan {
namespace {

TEST(FirstShow, TheCommandLineWarningComesUpOverTheShownWindow) {
  testing::TempDir home;
  qputenv("KORVAN_HOME", QByteArray::fromStdString(home.path().string()));
  testing::QuietSettings settings;
  AppServices services;
  services.settings = &settings;
  KorvanApp app({(home / "missing.bin").string()}, services);
  app.Create();

  int boxes = 0;
  bool windowOnScreen = false;
  QString caption;
  QString text;
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    ++boxes;
    windowOnScreen = app.Main()->windowHandle() != nullptr && app.Main()->windowHandle()->isExposed();
    caption = box->windowTitle();
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  answer.start();

  app.Main()->show();
  for (int i = 0; i < 200 && boxes == 0; ++i) QTest::qWait(20);
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(windowOnScreen);
  EXPECT_EQ(caption, "Korvanta Workbox v5.4");
  EXPECT_TRUE(text.contains("missing.bin")) << text.toStdString();
  QTest::qWait(50);
  EXPECT_EQ(boxes, 1);  // once
  qunsetenv("KORVAN_HOME");
}

}  // namespace
}  // namespace korvan
