// Korvan's pages, panes and subsystem windows wait for the main window's first paint: the window
// maps with its frame alone. A command or a close that comes sooner finds them built, and the
// command line's image still opens into its tree once the window is drawn.
#include <QAction>
#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/korvan/korvan_program.h"
#include "core/menu_state.h"
#include "core/ui/main_window.h"
#include "core/ui/window_shells.h"
#include "firmware/ui/firmware_window.h"
#include "support/start_up_wait.h"
#include "ui/app/korvan_program_rig.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

class StartUpRoad : public KorvanProgramRig {
 protected:
  // The program as Start makes it, shown but with no event handled yet: the first show has run,
  // the first paint has not.
  void ShowWithoutEvents(std::vector<std::string> args) {
    Make(std::move(args));
    Main().resize(startSize);
    Main().show();
  }
  // The subsystem windows that are still the frame's placeholders.
  std::vector<std::string> Shells() const {
    std::vector<std::string> names;
    for (QWidget* w : program->App().Windows())
      if (qobject_cast<WindowShell*>(w) != nullptr) names.push_back(w->objectName().toStdString());
    return names;
  }
};

TEST_F(StartUpRoad, ThePartsAreBuiltOnceTheWindowIsDrawnAndTheCommandLinesImageOpensIntoThem) {
  ShowWithoutEvents({Demo().string()});
  EXPECT_FALSE(program->App().Controller().FirstShowPending());
  EXPECT_FALSE(program->PartsBuilt());
  // Every subsystem's window is its placeholder still, in its place of the fixed order.
  ASSERT_EQ(program->App().Windows().size(), kWindowOrder.size());
  EXPECT_EQ(Shells().size(), kWindowShells.size());
  // The shell goes when the real window takes its place: that is when the parts are built.
  bool exposedAtBuild = false;
  bool imageOpenAtBuild = true;
  QObject::connect(program->App().Window("ScreenshotWindow"), &QObject::destroyed, [&] {
    exposedAtBuild = Main().windowHandle() != nullptr && Main().windowHandle()->isExposed();
    imageOpenAtBuild = program->App().Controller().CommandLineDone();
  });

  ASSERT_TRUE(testing::WaitForStartUp(program->App().Controller()));
  EXPECT_TRUE(program->PartsBuilt());
  EXPECT_TRUE(exposedAtBuild);
  EXPECT_FALSE(imageOpenAtBuild);  // the parts came before the image
  // The program's windows, in order, each its subsystem's own but the suite order dialog, which
  // the file manager fills in its shell.
  const std::vector<QWidget*>& windows = program->Windows();
  ASSERT_EQ(windows.size(), kWindowOrder.size());
  for (std::size_t i = 0; i < kWindowOrder.size(); ++i) {
    EXPECT_EQ(windows[i]->objectName().toStdString(), kWindowOrder[i]) << i;
    EXPECT_EQ(windows[i]->isVisible(), i == 0) << kWindowOrder[i];
  }
  EXPECT_EQ(Shells(), std::vector<std::string>{"SuiteOrderDialog"});
  // The image is open with its tree and the first page beside it.
  EXPECT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  EXPECT_GT(Tree().topLevelItemCount(), 0);
  EXPECT_TRUE(Tree().isVisible());
  EXPECT_EQ(Main().windowTitle().toStdString(), "Korvanta Workbox v5.4 - [demo.bin]");
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
}

TEST_F(StartUpRoad, AnAccessorBeforeTheShowBuildsThePartsAndTheStartUpKeepsThem) {
  program = std::make_unique<KorvanProgram>(std::vector<std::string>{Demo().string()});
  EXPECT_FALSE(program->PartsBuilt());
  QTreeWidget* tree = program->Firmware().View().Tree().resourceTree;
  EXPECT_TRUE(program->PartsBuilt());
  ImagePageController* page = &program->ImagePage();
  program->BuildParts();  // again: nothing new
  EXPECT_EQ(&program->ImagePage(), page);
  program.reset();

  // Through the rig: the parts built in beforeShow are the ones the image opens into.
  beforeShow = [this, &tree] { tree = program->Firmware().View().Tree().resourceTree; };
  Start();
  EXPECT_EQ(&Tree(), tree);
  EXPECT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  EXPECT_GT(Tree().topLevelItemCount(), 0);
}

TEST_F(StartUpRoad, AMenuCommandBeforeTheFirstPaintBuildsThePartsAndRuns) {
  ShowWithoutEvents({});
  ASSERT_FALSE(program->PartsBuilt());
  chooser.paths.push_back(Demo());
  Trigger(kTagOpenFirmware);
  EXPECT_TRUE(program->PartsBuilt());
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  QTreeWidget* tree = &Tree();
  const int nodes = Tree().topLevelItemCount();
  EXPECT_GT(nodes, 0);

  // The step after the first paint finds everything built and the image stays.
  ASSERT_TRUE(testing::WaitForStartUp(program->App().Controller()));
  EXPECT_EQ(&Tree(), tree);
  EXPECT_EQ(Tree().topLevelItemCount(), nodes);
  EXPECT_TRUE(program->Firmware().BinaryImageOpen());
  EXPECT_EQ(chooser.requests.size(), 1u);
}

// Each command of the window has its one handler once the parts are built, and only then.
TEST_F(StartUpRoad, EveryCommandHasItsOneHandlerOnceThePartsAreBuilt) {
  Make({});
  ASSERT_FALSE(program->PartsBuilt());
  // Before: the window's exit and the application's about box only.
  std::vector<int> early;
  for (int tag : Main().CommandTags())
    if (Main().Commands().Has(tag)) early.push_back(tag);
  EXPECT_EQ(early, (std::vector<int>{kTagExit, kTagAbout}));

  program->BuildParts();
  const CommandCheck check = Main().CheckCommands();
  EXPECT_TRUE(check.ok()) << check.Text();
  EXPECT_GE(Main().CommandTags().size(), 40u);
}

TEST_F(StartUpRoad, ACloseBeforeTheFirstPaintClosesAndSavesTheSettings) {
  struct Case {
    const char* name;
    bool exitCommand;
  };
  for (const Case& c : {Case{"window close", false}, Case{"exit command", true}}) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove(home / "Korvan.ini", ec);
    ShowWithoutEvents({Demo().string()});
    ASSERT_FALSE(program->PartsBuilt());
    if (c.exitCommand)
      Trigger(kTagExit);
    else
      EXPECT_TRUE(Main().close());
    EXPECT_FALSE(Main().isVisible());
    EXPECT_TRUE(program->App().Controller().MainWindowClosed());
    EXPECT_TRUE(fs::is_regular_file(home / "Korvan.ini"));
    // What the first paint would have started does not run after the close.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    EXPECT_FALSE(program->App().Controller().CommandLineDone());
    EXPECT_FALSE(program->Firmware().BinaryImageOpen());
    EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
    program.reset();
  }
}

}  // namespace
}  // namespace korvan
