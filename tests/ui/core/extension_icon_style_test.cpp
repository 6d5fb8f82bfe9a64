// The extension button's icon read straight from its files is the built-in style's own icon, and
// a style that is not built in keeps its own.
#include <QApplication>
#include <QCommonStyle>
#include <QIcon>
#include <QImage>
#include <QStyleFactory>
#include <QStyleOption>
#include <gtest/gtest.h>

#include "core/ui/extension_icon_style.h"

namespace korvan {
namespace {

// The application's style again as the tests found it, whatever a test set.
class ApplicationStyle : public ::testing::Test {
 protected:
  ~ApplicationStyle() override { QApplication::setStyle(QStyleFactory::create(name_)); }
  const QString name_ = QApplication::style()->name();
};

void ExpectSameIcon(const QIcon& ours, const QIcon& theirs) {
  ASSERT_FALSE(ours.isNull());
  ASSERT_EQ(ours.availableSizes(), theirs.availableSizes());
  for (const QSize& size : theirs.availableSizes())
    EXPECT_EQ(ours.pixmap(size).toImage(), theirs.pixmap(size).toImage()) << size.width() << "x" << size.height();
}

TEST_F(ApplicationStyle, TheExtensionIconsAreTheBuiltInStylesOwnInBothDirections) {
  for (const char* name : {"Fusion", "Windows"}) {
    SCOPED_TRACE(name);
    const ExtensionIconStyle ours(QStyleFactory::create(name));
    std::unique_ptr<QStyle> theirs(QStyleFactory::create(name));
    ASSERT_NE(theirs, nullptr);
    QStyleOption rightToLeft;
    rightToLeft.direction = Qt::RightToLeft;
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
      SCOPED_TRACE(which);
      ExpectSameIcon(ours.standardIcon(which), theirs->standardIcon(which));
      ExpectSameIcon(ours.standardIcon(which, &rightToLeft), theirs->standardIcon(which, &rightToLeft));
    }
    // Every other icon is the base style's.
    ExpectSameIcon(ours.standardIcon(QStyle::SP_DialogOkButton), theirs->standardIcon(QStyle::SP_DialogOkButton));
  }
}

TEST_F(ApplicationStyle, OnlyABuiltInStyleGetsTheExtensionIconStyle) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  UseExtensionIconStyle(*app);
  auto* installed = qobject_cast<ExtensionIconStyle*>(QApplication::style());
  ASSERT_NE(installed, nullptr);
  EXPECT_EQ(installed->baseStyle()->name(), "fusion");

  // A style of its own (from a plugin, say) is left as it is.
  auto* own = new QCommonStyle;
  QApplication::setStyle(own);
  UseExtensionIconStyle(*app);
  EXPECT_EQ(QApplication::style(), own);
}

}  // namespace
}  // namespace korvan
