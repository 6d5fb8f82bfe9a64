/*
 * Implements FirmwareView on top of the main window, and most calls simply forward to MainWindow.
 * The resource tree keeps items_, a vector indexed by node id, so ItemForNode, SelectNode and
 * ShowNodeCaption reach a node's item directly. Every item shares source_, a shared pointer to the
 * current model's address. SetResourceTree sets that address, and ClearResourceTree and the
 * destructor null it. ShowPhoneScreen paints the skin into a screen-sized pixmap for the main
 * window. ShowFreeSpace scales the gauge into the progress bar's int range.
 */
#include "firmware/ui/firmware_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <limits>

#include "core/ui/app_title.h"
#include "core/ui/main_window.h"
#include "platform/cp1251.h"
#include "platform/file_read.h"
#include "platform/ui/busy_wait.h"
#include "platform/ui/qt_text.h"

namespace korvan {

QString FreeSpaceText(std::uint64_t freeBytes) {
  return QCoreApplication::translate("FirmwareWindow", "Free: %1 bytes").arg(freeBytes);
}

QString UsedSpaceText(std::uint64_t usedBytes) {
  return QCoreApplication::translate("FirmwareWindow", "Used: %1 bytes").arg(usedBytes);
}

FirmwareWindow::FirmwareWindow(MainWindow& window, std::function<MenuFlags()> flags)
    : window_(window),
      tree_(BuildTreePane(window.TreePanelHost())),
      flags_(std::move(flags)),
      source_(std::make_shared<const ResourceTreeModel*>(nullptr)) {
  // Registers ResourceNodeData with Qt's meta-type system before any item can carry it.
  qRegisterMetaType<ResourceNodeData>();
}

// Items share source_ and may be held beyond the window, so clearing the shared address keeps them
// from reaching a model through it.
FirmwareWindow::~FirmwareWindow() { *source_ = nullptr; }

void FirmwareWindow::SetFirmwarePanelVisible(bool visible) { window_.ShowMainArea(visible ? MainArea::Image : MainArea::None); }

void FirmwareWindow::SetEditorPagesVisible(bool visible) { window_.EditorPages()->setVisible(visible); }

void FirmwareWindow::SetImageTitle(const std::string& imageName) { SetTitleImage(&window_, FromUtf8(imageName)); }

void FirmwareWindow::SetStatusText(int panel, const std::string& text) { window_.SetStatusText(panel, FromUtf8(text)); }

void FirmwareWindow::ClearResourceTree() {
  items_.clear();
  tree_.resourceTree->clear();
  *source_ = nullptr;
  // The skin belongs to the image's description; the next open shows its own or none.
  skin_ = QPixmap();
  // The main window's screen images are emptied together with skin_, so both agree that no skin is
  // shown.
  window_.ScreenSkinImages().images.clear();
}

void FirmwareWindow::SetResourceTree(const ResourceTreeModel& tree) {
  QTreeWidget* widget = tree_.resourceTree;
  // Repainting is off while every item is inserted and is turned back on at the end.
  widget->setUpdatesEnabled(false);
  items_.clear();
  widget->clear();
  *source_ = &tree;
  // After the loop, items_[i] is the item for node i, which is what ItemForNode relies on.
  items_.reserve(tree.nodes.size());
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    const ResourceNode& node = tree.nodes[i];
    auto* item = new ResourceNodeItem(source_, static_cast<ResourceNodeId>(i));
    item->setText(0, QString::fromStdString(Cp1251ToUtf8(node.caption)));
    // Parents come before their children; a parent index that breaks that rule is put at the top.
    if (node.parent >= 0 && static_cast<std::size_t>(node.parent) < i) {
      items_[static_cast<std::size_t>(node.parent)]->addChild(item);
    } else {
      widget->addTopLevelItem(item);
    }
    items_.push_back(item);
  }
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    // Node 0 is always expanded, and the others are expanded only when the model marks them so.
    if (i == 0 || tree.nodes[i].expanded) items_[i]->setExpanded(true);
  }
  if (!items_.empty()) widget->setCurrentItem(items_.front());
  widget->setUpdatesEnabled(true);
}

void FirmwareWindow::ShowNodeCaption(const ResourceTreeModel& tree, ResourceNodeId id) {
  const ResourceNode* node = tree.Node(id);
  QTreeWidgetItem* item = ItemForNode(id);
  // An id with no model node or no item leaves the tree unchanged.
  if (node != nullptr && item != nullptr) item->setText(0, QString::fromStdString(Cp1251ToUtf8(node->caption)));
}

void FirmwareWindow::SelectNode(ResourceNodeId id) {
  if (QTreeWidgetItem* item = ItemForNode(id)) {
    tree_.resourceTree->scrollToItem(item);
    tree_.resourceTree->setCurrentItem(item);
  }
}

void FirmwareWindow::SetTreePanelWidth(int width) { window_.SetTreePanelWidth(width); }

QTreeWidgetItem* FirmwareWindow::ItemForNode(ResourceNodeId id) const {
  // A negative id, or an id equal to or beyond items_.size(), yields nullptr.
  if (id < 0 || static_cast<std::size_t>(id) >= items_.size()) return nullptr;
  return items_[static_cast<std::size_t>(id)];
}

void FirmwareWindow::ShowPhoneScreen(const PhoneScreen& screen, const std::optional<std::filesystem::path>& skin) {
  // Without a usable screen, the method returns and leaves skin_ and the main window's images as
  // they were.
  if (!screen.present || screen.width <= 0 || screen.height <= 0) return;
  const QSize size(screen.width, screen.height);

  // A skin that is missing or unreadable leaves the screen blank.
  QPixmap bitmap(size);
  // The white fill is what stays visible when the skin cannot be read or decoded.
  bitmap.fill(Qt::white);
  if (skin) {
    // Read as every named file is: a FIFO or a device there must not hang the open.
    std::string bytes;
    QImage picture;
    if (ReadWholeFile(*skin, bytes, kTextFileLimit).ok &&
        picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())) &&
        !picture.isNull()) {
      QPainter painter(&bitmap);
      // The picture is stretched to the screen's size, whatever its own size is.
      painter.drawImage(QRect(QPoint(0, 0), size), picture);
    }
  }
  skin_ = bitmap;
  window_.ScreenSkinImages().size = size;
  window_.ScreenSkinImages().images = {bitmap};
}

void FirmwareWindow::ShowFreeSpace(const FreeSpaceGauge& gauge) {
  tree_.freeSpaceLabel->setText(FreeSpaceText(gauge.freeBytes));
  tree_.usedSpaceLabel->setText(UsedSpaceText(gauge.usedBytes));
  // The bar holds an int range: both numbers are scaled down together until the maximum fits.
  std::uint64_t maximum = gauge.maximum;
  // Clamping keeps the bar's value from passing its maximum.
  std::uint64_t position = std::min(gauge.position, gauge.maximum);
  // For example, a maximum of 4294967296 takes two shifts to become 1073741824. A position of
  // 3000000000 then becomes 750000000, so the bar keeps the same fraction.
  while (maximum > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
    maximum >>= 1;
    position >>= 1;
  }
  QProgressBar* bar = tree_.spaceGauge;
  // An empty range would make the bar a busy indicator.
  bar->setRange(0, std::max(1, static_cast<int>(maximum)));
  bar->setValue(static_cast<int>(position));
}

void FirmwareWindow::ShowEditorPage(int page) { window_.SetEditorPage(page); }

void FirmwareWindow::FocusResourceTree() { tree_.resourceTree->setFocus(Qt::OtherFocusReason); }

void FirmwareWindow::UpdateMenuState() {
  // With no flags function, a default MenuFlags is used, meaning nothing is open.
  window_.ApplyMenuState(korvan::UpdateMenuState(flags_ ? flags_() : MenuFlags{}));
}

void FirmwareWindow::RebuildRecentMenu() { window_.RebuildRecentMenu(); }

void FirmwareWindow::Repaint() {
  window_.update();
  // One event pump lets the repaint appear while a long operation is still running.
  BusyWait::PumpOnce();
}

}  // namespace korvan
