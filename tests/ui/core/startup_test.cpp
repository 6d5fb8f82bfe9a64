/*
 * Exercises KorvanApp start-up and shut-down against stub services. StartupTest builds the app
 * over a temporary KORVAN_HOME with two stubs: AskingFirmware, whose close can be refused, and
 * CountingSettings, which counts defaults and saves. Its tests cover the fifteen top-level windows
 * and their order, the about and input boxes that stay placeholders until first asked for, the
 * one-time first show, refused and deferred closes, and the status-bar progress bar. DeferredParts
 * checks that parts registered with DeferParts are built after the first paint and before the
 * command-line image opens, or earlier when a command or a close needs them. Free-standing tests
 * cover about-model filtering, progress scaling and RunProtected's exit code.
 */
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/ui/about_dialog.h"
#include "core/ui/app_title.h"
#include "core/ui/korvan_app.h"
#include "core/ui/main_window.h"
#include "core/ui/status_progress.h"
#include "platform/ui/input_dialog.h"
#include "support/fixtures.h"
#include "support/quiet_settings.h"

namespace korvan {
namespace {

// A firmware service whose close asks the user: answers from a list, logging each question.
class AskingFirmware : public FirmwareService {
 public:
  // Answers given to successive close questions, oldest first; once they run out, a close goes
  // through.
  std::deque<bool> answers;
  int asked = 0;
  bool modified = true;
  // Nothing is asked and the close succeeds when asking is off or nothing is modified. A true
  // answer also clears modified, so any later close goes through without asking.
  bool CloseFirmware(bool ask) override {
    if (!ask || !modified) return true;
    ++asked;
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    if (a) modified = false;
    return a;
  }
};

class CountingSettings : public SettingsService {
 public:
  int defaults = 0;
  int saves = 0;
  void SetDefaults() override { ++defaults; }
  Status SaveSettings(const std::filesystem::path&) override {
    ++saves;
    return Status::Ok();
  }
  bool SoundOff() const override { return true; }
};

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    qputenv("KORVAN_HOME", QByteArray::fromStdString(home.path().string()));
    AppServices services;
    services.firmware = &firmware;
    services.settings = &settings;
    app = std::make_unique<KorvanApp>(std::vector<std::string>{}, services);
    app->Create();
  }
  ~StartupTest() override {
    app.reset();
    qunsetenv("KORVAN_HOME");
  }

  testing::TempDir home;
  AskingFirmware firmware;
  CountingSettings settings;
  std::unique_ptr<KorvanApp> app;
};

TEST_F(StartupTest, FifteenWindowsInOrderOnlyTheMainWindowVisible) {
  // All fifteen windows exist right after Create, before anything is shown, and kWindowOrder fixes
  // their places.
  ASSERT_EQ(app->Windows().size(), 15u);
  for (std::size_t i = 0; i < kWindowOrder.size(); ++i)
    EXPECT_EQ(app->Windows()[i]->objectName().toStdString(), kWindowOrder[i]) << i;
  EXPECT_EQ(app->Windows()[0], app->Main());
  // The about box is its placeholder until asked for, and then takes the same place.
  EXPECT_NE(qobject_cast<WindowShell*>(app->Window("AboutDialog")), nullptr);
  // Asking for the about box builds it and puts it at index 1, where the placeholder was; a second
  // call returns the same box.
  AboutDialog* about = app->About();
  EXPECT_EQ(app->Windows()[1], static_cast<QWidget*>(about));
  EXPECT_EQ(app->About(), about);
  EXPECT_NE(qobject_cast<WindowShell*>(app->Window("InputDialog")), nullptr);
  // The input box is handled the same way, at index 5.
  InputDialog* input = app->Input();
  EXPECT_EQ(app->Windows()[5], static_cast<QWidget*>(input));
  for (QWidget* w : app->Windows()) {
    EXPECT_TRUE(w->isWindow()) << w->objectName().toStdString();
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  }
  EXPECT_EQ(CurrentAppTitle(), "Korvanta Workbox v5.4");

  app->Main()->show();
  QCoreApplication::processEvents();
  for (QWidget* w : app->Windows())
    EXPECT_EQ(w->isVisible(), w == app->Main()) << w->objectName().toStdString();

  // A screenshot of the main window at a fixed size is saved only when KORVAN_SCREENSHOT names a
  // file.
  if (const char* shot = std::getenv("KORVAN_SCREENSHOT"); shot != nullptr && *shot != '\0') {
    app->Main()->resize(760, 520);
    QCoreApplication::processEvents();
    app->Main()->grab().save(QString::fromLocal8Bit(shot));
  }
}

TEST_F(StartupTest, FirstShowRunsOnceAndSetsTheTitle) {
  EXPECT_TRUE(app->Controller().FirstShowPending());
  app->Main()->show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(app->Controller().FirstShowPending());
  EXPECT_TRUE(app->Controller().MainWindowReady());
  EXPECT_EQ(app->Main()->windowTitle(), "Korvanta Workbox v5.4");
  EXPECT_EQ(CurrentAppTitle(), "Korvanta Workbox v5.4");
  // The first show takes the program folder from KORVAN_HOME and calls SetDefaults once.
  EXPECT_EQ(app->Controller().ProgramFolderPath(), home.path());
  EXPECT_EQ(settings.defaults, 1);
  // What the first show asked of the about box waits for the box: its text and picture are
  // there when it is first shown.
  EXPECT_NE(qobject_cast<WindowShell*>(app->Window("AboutDialog")), nullptr);
  AboutDialog* about = app->About();
  // The picture is not set when the box is built, only once it is shown.
  EXPECT_TRUE(about->aboutPicture->pixmap().isNull());
  about->show();
  EXPECT_FALSE(about->aboutPicture->pixmap().isNull());
  EXPECT_EQ(about->aboutPicture->size(), MakeAboutPicture().size());
  EXPECT_FALSE(about->aboutText->toPlainText().isEmpty());
  about->hide();

  app->Main()->hide();
  app->Main()->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(settings.defaults, 1);  // the second show did nothing
}

TEST_F(StartupTest, CancelledCloseKeepsTheWindowAndASecondCloseAsksAgain) {
  // A temp.wav left in the program folder must survive a refused close and be removed only by a
  // close that goes through.
  testing::WriteFile(home / "temp.wav", "x");
  app->Main()->show();
  QCoreApplication::processEvents();
  // The first two close questions are refused and the third is accepted.
  firmware.answers = {false, false, true};

  EXPECT_FALSE(app->Main()->close());
  EXPECT_TRUE(app->Main()->isVisible());
  EXPECT_EQ(firmware.asked, 1);
  EXPECT_FALSE(app->Controller().ClosingDown());
  // A refused close neither starts closing down nor saves the settings.
  EXPECT_EQ(settings.saves, 0);
  EXPECT_TRUE(std::filesystem::exists(home / "temp.wav"));

  EXPECT_FALSE(app->Main()->close());
  EXPECT_EQ(firmware.asked, 2);
  EXPECT_TRUE(app->Main()->isVisible());

  EXPECT_TRUE(app->Main()->close());
  EXPECT_EQ(firmware.asked, 3);
  EXPECT_FALSE(app->Main()->isVisible());
  EXPECT_TRUE(app->Controller().MainWindowClosed());
  EXPECT_EQ(settings.saves, 1);
  EXPECT_FALSE(std::filesystem::exists(home / "temp.wav"));
}

TEST_F(StartupTest, CloseDuringALongOperationWaitsForIt) {
  app->Main()->show();
  QCoreApplication::processEvents();
  // Nothing is modified, so the firmware would let the close through; only the busy guard holds it
  // back.
  firmware.modified = false;
  {
    // While the guard lives the app counts as busy, and a close is refused without starting to
    // close down.
    BusyGuard guard(app->Busy());
    EXPECT_FALSE(app->Main()->close());
    EXPECT_TRUE(app->Main()->isVisible());
    EXPECT_FALSE(app->Controller().ClosingDown());
  }
  // The deferred close arrives through the event queue once the operation is over.
  for (int i = 0; i < 5 && app->Main()->isVisible(); ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(app->Main()->isVisible());
  EXPECT_TRUE(app->Controller().MainWindowClosed());
}

TEST_F(StartupTest, AnInputBoxAskedForBeforeTheBoxIsBuiltIsTheProgramsOwnInItsPlace) {
  app->Main()->show();
  QCoreApplication::processEvents();
  ASSERT_NE(qobject_cast<WindowShell*>(app->Window("InputDialog")), nullptr);
  // InputBox below blocks in its own modal loop, so this timer polls every 5 ms for the modal
  // input box and cancels it. Stopping the timer first keeps it from clicking twice.
  QTimer cancel;
  cancel.setInterval(5);
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<InputDialog*>(QApplication::activeModalWidget())) {
      cancel.stop();
      box->cancelButton->click();
    }
  });
  cancel.start();
  // A cancelled box gives nullopt, and the call builds the real input box in the placeholder's
  // slot at index 5.
  EXPECT_EQ(app->Messages().InputBox("Rename", "New name:", "old"), std::nullopt);
  auto* input = qobject_cast<InputDialog*>(app->Window("InputDialog"));
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(app->Input(), input);
  EXPECT_EQ(app->Windows()[5], static_cast<QWidget*>(input));
  EXPECT_EQ(input->windowTitle(), "Rename");
  EXPECT_FALSE(input->isVisible());
}

TEST_F(StartupTest, TwoShowProgressCallsLeaveOneBar) {
  app->Main()->show();
  QCoreApplication::processEvents();
  StatusProgress& progress = app->Progress();
  ShowProgress(progress, 5, 100);
  QPointer<QProgressBar> first = progress.Bar();
  // The second call replaces the bar. The first bar is deleted, which the QPointer shows by
  // turning null.
  ShowProgress(progress, 7, 300);
  QCoreApplication::processEvents();
  const auto bars = app->Main()->StatusBar()->findChildren<QProgressBar*>("StatusProgress");
  ASSERT_EQ(bars.size(), 1);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(bars[0]->maximum(), 300);
  EXPECT_EQ(bars[0]->value(), 7);
  EXPECT_EQ(bars[0]->geometry(), QRect(3, 4, 341, 17));
  SetProgress(progress, 250);
  EXPECT_EQ(bars[0]->value(), 250);
  HideProgress(progress);
  QCoreApplication::processEvents();
  EXPECT_TRUE(app->Main()->StatusBar()->findChildren<QProgressBar*>("StatusProgress").isEmpty());
  SetProgress(progress, 3);  // no bar: nothing happens
  HideProgress(progress);
}

// What the program builds once the window is drawn, logged beside the image's open and close.
class LoggingFirmware : public FirmwareService {
 public:
  explicit LoggingFirmware(std::vector<std::string>& log) : log_(log) {}
  void OpenFirmwareByName(const std::filesystem::path&) override { log_.push_back("open"); }
  bool CloseFirmware(bool) override {
    log_.push_back("close");
    return true;
  }

 private:
  std::vector<std::string>& log_;
};

class DeferredParts : public ::testing::Test {
 protected:
  DeferredParts() { qputenv("KORVAN_HOME", QByteArray::fromStdString(home.path().string())); }
  ~DeferredParts() override {
    app.reset();
    qunsetenv("KORVAN_HOME");
  }
  // Builds the app with the given command line and registers a parts callback. The callback logs
  // its run and records whether the main window had a native window that was exposed at that
  // moment.
  void Make(std::vector<std::string> args) {
    AppServices services;
    services.firmware = &firmware;
    services.settings = &settings;
    app = std::make_unique<KorvanApp>(std::move(args), services);
    app->Create();
    app->DeferParts([this] {
      log.push_back("parts");
      exposedAtParts = app->Main()->windowHandle() != nullptr && app->Main()->windowHandle()->isExposed();
    });
  }

  testing::TempDir home;
  std::vector<std::string> log;
  LoggingFirmware firmware{log};
  testing::QuietSettings settings;
  std::unique_ptr<KorvanApp> app;
  bool exposedAtParts = false;
};

TEST_F(DeferredParts, AreBuiltOnceTheWindowIsDrawnBeforeTheCommandLinesImageOpens) {
  testing::WriteFile(home / "demo.bin", "x");
  Make({(home / "demo.bin").string()});
  app->Main()->show();
  EXPECT_FALSE(app->Controller().FirstShowPending());
  EXPECT_TRUE(log.empty());  // the first show has run, the parts wait
  // Waits up to about five seconds for the command line's image to be opened.
  for (int i = 0; i < 500 && !app->Controller().CommandLineDone(); ++i) QTest::qWait(10);
  EXPECT_EQ(log, (std::vector<std::string>{"parts", "open"}));
  // The parts ran when the window was already exposed on screen.
  EXPECT_TRUE(exposedAtParts);
  app->EnsureParts();
  EXPECT_EQ(log.size(), 2u);  // once
}

TEST_F(DeferredParts, ACommandOrACloseBeforeTheFirstPaintBuildsThemFirst) {
  struct Case {
    const char* name;
    std::function<void(KorvanApp&)> act;
    std::vector<std::string> log;
  };
  // Each case runs on a fresh app, and the log it must leave starts with the parts.
  const std::vector<Case> cases = {
      {"menu command", [](KorvanApp& a) { a.Main()->ActionByTag(kTagWhatsNew)->trigger(); }, {"parts", "command"}},
      {"toolbar command", [](KorvanApp& a) { a.Main()->ActionByTag(kTagToolbarOpen)->trigger(); }, {"parts", "command"}},
      {"window close", [](KorvanApp& a) { EXPECT_TRUE(a.Main()->close()); }, {"parts", "close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    Make({});
    // The parts bring the commands' handlers: one that ran found them built.
    app->DeferParts([this] {
      log.push_back("parts");
      for (int tag : {int{kTagWhatsNew}, int{kTagToolbarOpen}})
        app->Main()->Commands().Register(tag, [this] { log.push_back("command"); });
    });
    app->Main()->show();
    ASSERT_TRUE(log.empty());
    c.act(*app);
    EXPECT_EQ(log, c.log);
    // The app is dropped at the end of each case, so the next Make starts from nothing.
    app.reset();
  }
}

TEST(AboutModels, ComeFromTheLoadedDescriptions) {
  struct Library : DescriptionService {
    std::vector<std::string> BinIds() const override { return {"X100XX.bin", "E700\xC0OGM", "D500\xC0"}; }
  } library;
  AppServices services;
  services.descriptions = &library;
  KorvanApp app({}, services);
  app.Create();
  EXPECT_TRUE(app.AboutModels().isEmpty());  // no gate given yet: no family is supported
  app.SetAboutFamilyPrefixes({"X10", "E70", "D50"});
  // Only two of the three ids are expected, in the order listed, and X100XX loses its .bin ending.
  EXPECT_EQ(app.AboutModels(), (QStringList{QString::fromUtf8("D500\u0410"), "X100XX"}));
}

TEST(StatusProgressRange, LargePositionsAreScaledIntoTheBar) {
  QStatusBar bar;
  StatusProgress progress([&] { return &bar; });
  // Both arguments exceed the int range a QProgressBar holds, so they must be scaled. Since the
  // first is half the second, the value must come out as half the maximum, rounded down. For
  // example, a maximum of 7 with a value of 3 passes, because 3 * 2 == 7 & ~1.
  progress.Show(0x100000000LL, 0x200000000LL);
  ASSERT_NE(progress.Bar(), nullptr);
  EXPECT_GT(progress.Bar()->maximum(), 0);
  EXPECT_EQ(progress.Bar()->value() * 2, progress.Bar()->maximum() & ~1);
}

TEST(FatalErrors, AnEscapingExceptionGivesExitCodeOne) {
  std::string reported;
  // An exception from the body yields 1, and its what() text goes to the reporter. A body that
  // returns gives its own code, even with an empty reporter.
  EXPECT_EQ(RunProtected([]() -> int { throw std::runtime_error("broken"); }, [&](const std::string& w) { reported = w; }), 1);
  EXPECT_EQ(reported, "broken");
  EXPECT_EQ(RunProtected([] { return 0; }, {}), 0);
}

}  // namespace
}  // namespace korvan
