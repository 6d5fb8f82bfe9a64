// The one-line input box at the fonts of 96 and 120 dpi: its prompt is never cut (the box grows
// for a longer one, and a very long one goes on to more lines), and nothing in it overlaps.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/input_dialog.h"
#include "support/font_dpi.h"

namespace korvan {
namespace {

class InputBoxLayout : public ::testing::TestWithParam<int> {};

TEST_P(InputBoxLayout, ThePromptIsShownWholeAndNothingOverlaps) {
  const testing::ScopedFontDpi dpi(GetParam());
  InputDialog box;
  QString words;
  for (int i = 0; i < 30; ++i) words += QStringLiteral("word%1 ").arg(i);
  const std::vector<QString> prompts = {
      QStringLiteral("New name:"),
      QStringLiteral("Software version (A100 V1.0 demo):"),
      QStringLiteral("Software version (") + words + QStringLiteral("):"),
      QStringLiteral("Short again:"),
  };
  for (const QString& prompt : prompts) {
    SCOPED_TRACE(prompt.toStdString());
    box.Prepare(QStringLiteral("Software version"), prompt, QStringLiteral("A100 V1.1"));
    box.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(testing::LabelCut(*box.promptLabel), "");
    QWidget* parts[] = {box.promptLabel, box.edit, box.okButton, box.cancelButton};
    for (QWidget* a : parts) {
      EXPECT_TRUE(box.rect().contains(a->geometry())) << a->objectName().toStdString();
      for (QWidget* b : parts)
        if (a != b) EXPECT_FALSE(a->geometry().intersects(b->geometry())) << a->objectName().toStdString();
    }
    for (QPushButton* button : {box.okButton, box.cancelButton}) {
      const QFontMetrics m = button->fontMetrics();
      EXPECT_LE(m.horizontalAdvance(button->text()) + 8, button->width());
      EXPECT_LE(m.height() + 4, button->height());
    }
    EXPECT_GE(box.edit->height(), box.edit->sizeHint().height());
    box.reject();
  }
  // A short prompt keeps the box's usual width.
  box.Prepare(QStringLiteral("Rename"), QStringLiteral("New name:"), QString());
  EXPECT_EQ(box.width(), 233);
  if (GetParam() == 96) EXPECT_EQ(box.size(), QSize(233, 97));
}

INSTANTIATE_TEST_SUITE_P(Dpi, InputBoxLayout, ::testing::ValuesIn(testing::kLayoutDpis));

}  // namespace
}  // namespace korvan
