// The whole program as main() builds it, over the demo program folder that firmgen writes into a
// fresh KORVAN_HOME, with demo.bin on the command line. Boxes and file dialogs go to scripted
// seams; nothing waits in a dialog's exec().
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QSize>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/korvan/korvan_program.h"
#include "core/ui/main_window.h"
#include "firmgen/firmgen.h"
#include "firmware/ui/firmware_window.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/start_up_wait.h"

namespace korvan {

class KorvanProgramRig : public ::testing::Test {
 protected:
  KorvanProgramRig() {
    EXPECT_TRUE(firmgen::WriteDemoFolder(home.path()).ok);
    qputenv("KORVAN_HOME", QByteArray::fromStdString(home.path().string()));
    original = testing::ReadFile(Demo());
  }
  ~KorvanProgramRig() override {
    program.reset();
    qunsetenv("KORVAN_HOME");
  }

  // Korvan with demo.bin on its command line, up to the end of its start-up: the first show
  // (where the settings and descriptions are read), the command line's image opened once the
  // window is drawn, and the sound library bound.
  void Start() { Start({Demo().string()}); }
  void Start(std::vector<std::string> args) {
    Make(std::move(args));
    if (beforeShow) beforeShow();
    if (!startSize.isEmpty()) Main().resize(startSize);
    Main().show();
    EXPECT_TRUE(testing::WaitForStartUp(program->App().Controller()));
  }

  // The program over the scripted seams, not shown yet.
  void Make(std::vector<std::string> args) {
    Seams seams;
    seams.prompter = &prompter;
    seams.chooser = &chooser;
    seams.progress = &progress;
    seams.sounds = &sounds;
    program = std::make_unique<KorvanProgram>(std::move(args), seams);
  }

  MainWindow& Main() { return *program->App().Main(); }
  QTreeWidget& Tree() { return *program->Firmware().View().Tree().resourceTree; }
  FirmwareImage& Image() { return program->Firmware().Session().image(); }
  std::filesystem::path Demo() const { return home.path() / "Firmwares" / "demo.bin"; }
  void Trigger(int tag) {
    QAction* action = Main().ActionByTag(tag);
    ASSERT_NE(action, nullptr) << tag;
    ASSERT_TRUE(action->isEnabled()) << tag;
    action->trigger();
  }
  // Clicks the item, as the user picks it in the tree.
  bool SelectItem(QTreeWidgetItem* item) {
    if (item == nullptr) return false;
    Tree().scrollToItem(item);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, Tree().visualItemRect(item).center());
    return Tree().currentItem() == item;
  }
  std::string BoxTexts() const {
    std::string all;
    for (const auto& b : prompter.boxes) all += b.text + "\n";
    return all;
  }

  // The window size Start gives; an empty size keeps the program's own default.
  QSize startSize{1000, 700};
  testing::TempDir home;
  testing::ScriptedPrompter prompter;
  testing::FakeFileChooser chooser;
  testing::RecordingProgress progress;
  testing::RecordingSound sounds;
  std::unique_ptr<KorvanProgram> program;
  // Runs once the program is built, before its window is shown.
  std::function<void()> beforeShow;
  std::string original;  // demo.bin as written
};

}  // namespace korvan
