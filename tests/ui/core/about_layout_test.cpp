// The about box at the default font and at a larger one: no control covers another and every
// label has room for its text, so nothing overprints.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "core/ui/about_dialog.h"

namespace korvan {
namespace {

// The parameter is the number of points added to the application font's size; 0 leaves the dialog
// on the default font.
class AboutLayout : public ::testing::TestWithParam<int> {};

TEST_P(AboutLayout, NothingOverlapsAndEveryTextFits) {
  AboutDialog about;
  // For example, a 9-point application font becomes 11 points for the parameter 2 and 15 points
  // for 6.
  if (GetParam() != 0) {
    QFont f = QApplication::font();
    f.setPointSize(f.pointSize() + GetParam());
    about.setFont(f);
  }
  about.FillAboutText();
  about.SetPicture(MakeAboutPicture());
  about.Prepare({"D500XX", "E700A", "X100A"});
  about.show();
  // Pending events are handled before any geometry is read, so the sizes and positions being
  // checked are the ones the box actually shows.
  QCoreApplication::processEvents();
  EXPECT_FALSE(about.aboutText->toPlainText().isEmpty());

  std::vector<QWidget*> shown;
  // Only visible direct children are compared, because a widget nested inside one of them would
  // always intersect its parent.
  for (QWidget* w : about.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->isVisible()) shown.push_back(w);
  ASSERT_EQ(shown.size(), 19u);  // every control of the box
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const QRect a = shown[i]->geometry();
    EXPECT_TRUE(about.rect().contains(a)) << shown[i]->objectName().toStdString();
    // Starting j at i + 1 checks each pair once.
    for (std::size_t j = i + 1; j < shown.size(); ++j)
      EXPECT_FALSE(a.intersects(shown[j]->geometry()))
          << shown[i]->objectName().toStdString() << " and " << shown[j]->objectName().toStdString();
  }
  for (QLabel* label : about.findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    const std::string name = label->objectName().toStdString();
    // A wrapping label needs the height its text takes at its current width; a one-line label
    // needs both its hinted width and one line's height.
    if (label->wordWrap()) {
      EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name;
    } else {
      EXPECT_LE(label->sizeHint().width(), label->width()) << name;
      EXPECT_LE(label->fontMetrics().height(), label->height()) << name;
    }
  }
  about.reject();
}

INSTANTIATE_TEST_SUITE_P(Fonts, AboutLayout, ::testing::Values(0, 2, 6));

}  // namespace
}  // namespace korvan
