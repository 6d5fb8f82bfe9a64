#include "core/ui/extension_icon_style.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>

namespace korvan {
namespace {

// The built-in styles that draw their extension icon from the common style's files.
bool UsesCommonExtensionIcons(const QString& styleName) {
  return styleName.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 ||
         styleName.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0;
}

// The icon of the files "<stem><size>.png" that are there, told their format, so that the reader
// asks no plugin; a null icon when none is.
QIcon ReadPngIcon(const char* stem, std::initializer_list<int> sizes) {
  QIcon icon;
  for (int size : sizes) {
    QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1%2.png")
                            .arg(QLatin1String(stem))
                            .arg(size),
                        "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace

ExtensionIconStyle::ExtensionIconStyle(QStyle* base) : QProxyStyle(base) {}

QIcon ExtensionIconStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const {
  const bool rightToLeft = option != nullptr ? option->direction == Qt::RightToLeft
                                             : QGuiApplication::layoutDirection() == Qt::RightToLeft;
  QIcon icon;
  if (which == SP_ToolBarHorizontalExtensionButton)
    icon = ReadPngIcon(rightToLeft ? "toolbar-ext-h-rtl-" : "toolbar-ext-h-", {8, 16, 32});
  else if (which == SP_ToolBarVerticalExtensionButton)
    icon = ReadPngIcon("toolbar-ext-v-", {5, 10, 20});
  // A toolkit without these files: the style's own way.
  return icon.isNull() ? QProxyStyle::standardIcon(which, option, widget) : icon;
}

void UseExtensionIconStyle(QApplication& app) {
  const QString name = QApplication::style()->name();
  if (!UsesCommonExtensionIcons(name)) return;
  if (QStyle* base = QStyleFactory::create(name)) app.setStyle(new ExtensionIconStyle(base));
}

}  // namespace korvan
