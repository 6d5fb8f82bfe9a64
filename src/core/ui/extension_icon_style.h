// The extension button's icon (the arrow a menu bar or a tool bar shows when its items do not
// fit) of the toolkit's built-in styles, read as the PNG files it is made of. The menu bar and the
// tool bar ask for it as they are built, and the built-in style reads its files through a reader
// that first loads every image-format plugin on the system to ask whether it reads PNG (and each
// plugin's own libraries with it), all before the main window can map.
#pragma once

#include <QProxyStyle>

class QApplication;

namespace korvan {

class ExtensionIconStyle final : public QProxyStyle {
  Q_OBJECT
 public:
  // Takes `base` over, as QProxyStyle does.
  explicit ExtensionIconStyle(QStyle* base);
  QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
};

// Puts an ExtensionIconStyle over a fresh copy of the application's style when that is one of
// the built-in styles whose icon these files are; any other style keeps its own icons.
void UseExtensionIconStyle(QApplication& app);

}  // namespace korvan
