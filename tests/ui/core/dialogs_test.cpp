/*
 * Checks the boxes that QtPrompter shows, ConfigureMessageBox's default button, the input dialog's
 * keys and text handling, the about box's contents, and the window-shell table. Before each
 * blocking call, a test registers a handler with WhenModalUp. That handler inspects the modal
 * widget it is given and answers it by a click or a key, and the test then checks what the call
 * returned and what the handler recorded.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "core/ui/about_dialog.h"
#include "core/ui/window_shells.h"
#include "platform/ui/input_dialog.h"
#include "platform/ui/qt_prompter.h"
#include "support/modal_wait.h"

namespace korvan {
namespace {

using testing::WhenModalUp;

// One row pairs a flags value with the button to press, the return code expected, and the icon and
// number of buttons the box must show.
struct BoxCase {
  unsigned flags;
  QMessageBox::StandardButton click;  // NoButton: press Escape
  int expected;
  QMessageBox::Icon icon;
  int buttons;
};

TEST(QtPrompterBoxes, ReturnCodesIconsAndButtons) {
  const BoxCase cases[] = {
      {0x40, QMessageBox::Ok, 1, QMessageBox::Information, 1},
      {0x10, QMessageBox::Ok, 1, QMessageBox::Critical, 1},
      {0x30, QMessageBox::NoButton, 1, QMessageBox::Warning, 1},
      {0x00, QMessageBox::Ok, 1, QMessageBox::NoIcon, 1},
      {0x24, QMessageBox::Yes, 6, QMessageBox::Question, 2},
      {0x24, QMessageBox::No, 7, QMessageBox::Question, 2},
      {0x34, QMessageBox::No, 7, QMessageBox::Warning, 2},
      {0x14, QMessageBox::Yes, 6, QMessageBox::Critical, 2},
      {0x23, QMessageBox::Cancel, 2, QMessageBox::Question, 3},
      {0x23, QMessageBox::NoButton, 2, QMessageBox::Question, 3},
      {0x23, QMessageBox::Yes, 6, QMessageBox::Question, 3},
      {0x01, QMessageBox::Cancel, 2, QMessageBox::NoIcon, 2},
  };
  QtPrompter prompter;
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.flags);
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // These start at values no answered box gives, so the checks fail if the handler never ran.
    int buttons = -1;
    bool modal = false;
    WhenModalUp([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      icon = box->icon();
      buttons = static_cast<int>(box->buttons().size());
      modal = box->windowModality() == Qt::ApplicationModal;
      // In the Escape rows the result equals the code of the row's Cancel or Ok: 2 for 0x23 and 1
      // for 0x30.
      if (c.click == QMessageBox::NoButton)
        QTest::keyClick(box, Qt::Key_Escape);
      else
        box->button(c.click)->click();
    });
    // The same extra bit, 0x2000, is added to every row's flags, and the title passed in must come
    // back as the window title.
    EXPECT_EQ(prompter.MessageBox("Text", "Korvanta Workbox v5.4", c.flags | 0x2000), c.expected);
    EXPECT_EQ(title, "Korvanta Workbox v5.4");
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_TRUE(modal);
  }
}

TEST(QtPrompterBoxes, DefaultButtonFollowsTheFlags) {
  // Adding 0x100 to 0x24 moves the default from Yes to No, and 0x223 makes Cancel the default.
  for (auto [flags, expected] : {std::pair{0x24u, QMessageBox::Yes}, std::pair{0x124u, QMessageBox::No},
                                 std::pair{0x223u, QMessageBox::Cancel}}) {
    QMessageBox box;
    ConfigureMessageBox(box, flags);
    EXPECT_EQ(box.defaultButton(), box.button(expected)) << flags;
  }
}

TEST(InputDialogKeys, EnterAcceptsEscapeAndCloseBoxCancel) {
  InputDialog dialog;
  QtPrompter prompter;
  // The prompter gets a factory that returns this dialog, so InputBox shows the very dialog that
  // the handlers below work on.
  prompter.SetInputDialog([&] { return &dialog; });

  WhenModalUp([&](QWidget*) {
    EXPECT_TRUE(dialog.edit->hasSelectedText());  // the whole text is selected
    dialog.edit->setText("renamed");
    QTest::keyClick(dialog.edit, Qt::Key_Return);
  });
  // Acceptance gives the edited text; Escape gives nullopt.
  EXPECT_EQ(prompter.InputBox("Rename", "New name:", "old"), std::optional<std::string>("renamed"));
  EXPECT_EQ(dialog.windowTitle(), "Rename");
  EXPECT_EQ(dialog.promptLabel->text(), "New name:");

  WhenModalUp([&](QWidget*) { QTest::keyClick(dialog.edit, Qt::Key_Escape); });
  EXPECT_EQ(prompter.InputBox("Rename", "New name:", "old"), std::nullopt);

  WhenModalUp([&](QWidget*) { dialog.close(); });
  QString text = "untouched";
  // Closing the window counts as a cancel, and the output string is left as it was.
  EXPECT_FALSE(dialog.Ask("Go to", "String:", "12", text));
  EXPECT_EQ(text, "untouched");

  WhenModalUp([&](QWidget*) { dialog.okButton->click(); });
  // OK with no edit gives back the initial text "12".
  EXPECT_TRUE(dialog.Ask("Go to", "String:", "12", text));
  EXPECT_EQ(text, "12");

  // A cancel after an accepted use is still a cancel.
  WhenModalUp([&](QWidget*) { dialog.cancelButton->click(); });
  EXPECT_FALSE(dialog.Ask("Go to", "String:", "12", text));
  // After several uses the dialog still has the same fixed size.
  EXPECT_EQ(dialog.size(), QSize(233, 97));
}

TEST(AboutBox, PrepareFillsTheModelListAndVersion) {
  AboutDialog about;
  about.Prepare({"D500XX", "E700A", "X100A"});
  ASSERT_EQ(about.modelList->count(), 3);
  EXPECT_EQ(about.modelList->item(0)->text(), "D500XX");
  EXPECT_TRUE(about.modelList->selectedItems().isEmpty());
  EXPECT_TRUE(about.versionLabel->text().endsWith(" 5.4"));
  EXPECT_TRUE(about.okButton->isDefault());
  // An empty list clears the items left from the earlier Prepare.
  about.Prepare({});
  EXPECT_EQ(about.modelList->count(), 0);

  about.SetPicture(MakeAboutPicture());
  EXPECT_EQ(about.aboutPicture->size(), MakeAboutPicture().size());

  WhenModalUp([&](QWidget*) {
    EXPECT_EQ(about.mailLabel->text(), AboutDialog::kContactAddress);
    about.okButton->click();
  });
  // ShowAbout blocks until the handler clicks OK, and the box is hidden afterwards.
  about.ShowAbout({"X100A"}, nullptr);
  EXPECT_FALSE(about.isVisible());
}

TEST(WindowShellsTable, EveryShellIsHiddenAndNamed) {
  QWidget owner;
  for (const ShellSpec& s : kWindowShells) {
    QDialog* shell = CreateWindowShell(s.name, &owner);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->objectName().toStdString(), s.name);
    EXPECT_FALSE(shell->isVisible());
    EXPECT_TRUE(shell->isWindow());
  }
  // A name that is not in the table gives nullptr and no shell.
  EXPECT_EQ(CreateWindowShell("NoSuchWindow", &owner), nullptr);
}

}  // namespace
}  // namespace korvan
