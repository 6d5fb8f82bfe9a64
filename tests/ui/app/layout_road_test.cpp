// What the user sees of the assembled program's layout: each item of every menu has a letter of
// its own, the program makes no context menu of its own, every dialog opens over the main window
// wherever that stands, and the software-version box shows its whole prompt after a change.
#include <QApplication>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ui/korvan_app.h"
#include "core/ui/main_window.h"
#include "platform/ui/input_dialog.h"
#include "platform/ui/qt_file_chooser.h"
#include "support/font_dpi.h"
#include "support/modal_wait.h"
#include "ui/app/korvan_program_rig.h"

namespace korvan {
namespace {

class LayoutRoadTest : public KorvanProgramRig {};

// The letter an item's text marks with "&" (0 for none).
int MnemonicOf(const QAction& action) {
  const QKeySequence mnemonic = QKeySequence::mnemonic(action.text());
  return mnemonic.isEmpty() ? 0 : mnemonic[0].key();
}

struct MenuWalk {
  std::vector<std::string> clashes;
  std::vector<std::string> unmarked;  // fixed commands without a letter
  int items = 0;
  int menus = 0;
};

// Every item of `actions` (one menu, or the menu bar) and of their submenus.
void WalkMenu(const QList<QAction*>& actions, const std::string& path, MenuWalk& walk) {
  ++walk.menus;
  std::map<int, std::string> letters;
  for (QAction* a : actions) {
    if (a->isSeparator()) continue;
    ++walk.items;
    const std::string name = path + " > " + a->text().toStdString();
    const int letter = MnemonicOf(*a);
    if (letter != 0) {
      auto [at, fresh] = letters.emplace(letter, name);
      if (!fresh) walk.clashes.push_back(at->second + " and " + name);
    } else if (a->property("tag").isValid()) {
      walk.unmarked.push_back(name);
    }
    if (QMenu* sub = a->menu()) WalkMenu(sub->actions(), name, walk);
  }
}

TEST_F(LayoutRoadTest, EveryItemOfEveryMenuHasALetterOfItsOwn) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  // The submenus that the program fills: the recent files and the image's languages.
  ASSERT_FALSE(Main().RecentMenu()->actions().isEmpty());
  ASSERT_FALSE(Main().LanguageMenu()->actions().isEmpty());
  MenuWalk walk;
  WalkMenu(Main().menuBar()->actions(), "menu bar", walk);
  EXPECT_EQ(walk.menus, 8);  // the bar, five menus, recent files, languages
  EXPECT_GE(walk.items, 45);
  std::string clashes;
  for (const std::string& c : walk.clashes) clashes += c + "\n";
  EXPECT_TRUE(walk.clashes.empty()) << clashes;
  std::string unmarked;
  for (const std::string& u : walk.unmarked) unmarked += u + "\n";
  EXPECT_TRUE(walk.unmarked.empty()) << unmarked;

  // A letter picks its item at once rather than only moving the highlight: "r" in the file menu
  // opens the recent files.
  QMenu* file = Main().ActionByTag(kTagFileMenu)->menu();
  ASSERT_NE(file, nullptr);
  file->popup(Main().mapToGlobal(QPoint(10, 10)));
  QCoreApplication::processEvents();
  QTest::keyClick(file, Qt::Key_R);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Main().RecentMenu()->isVisible());
  EXPECT_EQ(file->activeAction(), Main().RecentMenu()->menuAction());
  Main().RecentMenu()->close();
  file->close();
}

// Menus of the program's own come only from the main menu: no window asks for a context menu of
// its own, so the letters checked above are every letter of a menu.
TEST_F(LayoutRoadTest, NoWindowMakesAContextMenuOfItsOwn) {
  Start();
  for (QWidget* window : program->Windows())
    for (QWidget* w : window->findChildren<QWidget*>()) {
      const Qt::ContextMenuPolicy policy = w->contextMenuPolicy();
      EXPECT_NE(policy, Qt::CustomContextMenu) << w->objectName().toStdString();
      EXPECT_NE(policy, Qt::ActionsContextMenu) << w->objectName().toStdString();
    }
}

using testing::WhenModalUp;

// Where a dialog should stand: its frame centred over the main window's, or at `offset` from the
// main window's top left, in either case moved into the screen where it would stick out.
QPoint ExpectedPlace(const QRect& dialog, const QRect& main, const QPoint* offset, const QRect& screen) {
  QPoint at = offset ? main.topLeft() + *offset : main.center() - QPoint(dialog.width() / 2, dialog.height() / 2);
  at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - dialog.width())));
  at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - dialog.height())));
  return at;
}

class DialogPlacementCheck {
 public:
  explicit DialogPlacementCheck(MainWindow& main) : main_(main) {}
  void Expect(const QWidget& dialog, const std::string& what) {
    SCOPED_TRACE(what);
    const QRect d = dialog.frameGeometry();
    const QRect m = main_.frameGeometry();
    const QRect screen = main_.screen()->availableGeometry();
    const QPoint options(192, 114);
    const bool isOptions = dialog.objectName() == QStringLiteral("OptionsDialog");
    const QPoint want = ExpectedPlace(d, m, isOptions ? &options : nullptr, screen);
    // Centring may round either way by a pixel.
    EXPECT_LE((d.topLeft() - want).manhattanLength(), isOptions ? 0 : 2)
        << "at " << d.x() << "," << d.y() << " want " << want.x() << "," << want.y() << " (main at " << m.x() << ","
        << m.y() << ")";
    EXPECT_TRUE(screen.contains(d) || d.width() > screen.width() || d.height() > screen.height());
    // Over the main window: most of what it covers is the main window.
    const QRect over = d & m;
    EXPECT_GE(over.width() * over.height() * 2, std::min(d.width() * d.height(), m.width() * m.height()));
    ++checked;
  }
  int checked = 0;

 private:
  MainWindow& main_;
};

TEST_F(LayoutRoadTest, EveryDialogOpensOverTheMainWindowWhereverItStands) {
  startSize = QSize(720, 500);
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  DialogPlacementCheck check(Main());
  for (const QPoint mainAt : {QPoint(40, 40), QPoint(6, 70)}) {
    Main().move(mainAt);
    QCoreApplication::processEvents();
    ASSERT_EQ(Main().pos(), mainAt);
    const std::string where = " with the main window at " + std::to_string(mainAt.x()) + "," + std::to_string(mainAt.y());

    // The fourteen windows as each is shown.
    for (QWidget* w : program->Windows()) {
      if (w == &Main()) continue;
      w->show();
      QCoreApplication::processEvents();
      check.Expect(*w, w->objectName().toStdString() + where);
      w->hide();
    }
    // The options dialog as its menu item opens it (modally).
    WhenModalUp([&](QWidget* modal) {
      check.Expect(*modal, "Options > Settings" + where);
      modal->close();
    });
    Trigger(kTagOptionsDialog);
    // The application's own message box, file dialog and input box.
    WhenModalUp([&](QWidget* modal) {
      EXPECT_NE(qobject_cast<QMessageBox*>(modal), nullptr);
      check.Expect(*modal, "a message box" + where);
      qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    program->App().Messages().MessageBox("A message.", "", mb::Ok);
    WhenModalUp([&](QWidget* modal) {
      EXPECT_NE(qobject_cast<QFileDialog*>(modal), nullptr);
      check.Expect(*modal, "a file dialog" + where);
      qobject_cast<QDialog*>(modal)->reject();
    });
    FileDialogRequest open;
    open.title = "Open";
    open.initialFolder = home.path();
    EXPECT_FALSE(program->App().Files().OpenFile(open).has_value());
    WhenModalUp([&](QWidget* modal) {
      check.Expect(*modal, "the input box" + where);
      qobject_cast<QDialog*>(modal)->reject();
    });
    QString typed;
    EXPECT_FALSE(program->App().Input()->Ask("Input", "Text:", "", typed));
  }
  EXPECT_EQ(check.checked, 2 * (14 + 4));
}

// After a change the software-version prompt names the earlier text; the box shows all of it at
// the fonts of 96 and 120 dpi.
class SoftwareVersionBoxRoadTest : public KorvanProgramRig, public ::testing::WithParamInterface<int> {};

TEST_P(SoftwareVersionBoxRoadTest, ThePromptNamingTheEarlierTextIsShownWhole) {
  const testing::ScopedFontDpi dpi(GetParam());
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  prompter.inputs = {std::string("A100 V1.1"), std::nullopt};
  Trigger(kTagEditSoftwareVersion);
  Trigger(kTagEditSoftwareVersion);
  ASSERT_EQ(prompter.inputPrompts.size(), 2u);
  const std::string prompt = prompter.inputPrompts[1];
  EXPECT_EQ(prompt, "Software version (A100 V1.0 demo):");

  InputDialog& box = *program->App().Input();
  WhenModalUp([&](QWidget* modal) {
    EXPECT_EQ(modal, &box);
    EXPECT_EQ(testing::LabelCut(*box.promptLabel), "");
    EXPECT_TRUE(box.rect().contains(box.promptLabel->geometry()));
    EXPECT_LE(box.promptLabel->geometry().right(), box.edit->geometry().right());
    box.reject();
  });
  QString typed;
  box.Ask("Software version", QString::fromStdString(prompt), "A100 V1.1", typed);
}

INSTANTIATE_TEST_SUITE_P(Dpi, SoftwareVersionBoxRoadTest, ::testing::ValuesIn(testing::kLayoutDpis));

}  // namespace
}  // namespace korvan
