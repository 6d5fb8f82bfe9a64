// The resource view: turns the selection in the resource tree into an editor page. It reacts to
// the tree's selection, sets up the selected resource's state and switches the editor pages
// through MainWindow::SetEditorPage. Kinds whose pages are not built yet show nothing. The tree
// items carry their node values as the firmware view fills them (firmware/ui/resource_node_item.h);
// emptying the tree (a close, a new open) makes the pages forget what they showed.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/seams.h"
#include "editors/resource_kind.h"
#include "firmware/description_library.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "firmware/resource_tree.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace korvan {

class ImagePageController;
class MainWindow;

struct ResourceViewContext {
  std::function<FirmwareImage*()> image;              // the open image, or null
  std::function<const DescriptionLines*()> lines;     // the current description's lines
  // The end of a caption edit: the description's line gets the new caption (UTF-8).
  std::function<RenameResult(int lineIndex, std::string_view captionUtf8)> renameTreeItem;
  Seams seams;  // the prompter
};

class ResourceViewController : public QObject {
  Q_OBJECT
 public:
  // `tree` is the tree pane's ResourceTree; it must outlive this controller (both live as long
  // as the window).
  ResourceViewController(MainWindow& window, QTreeWidget& tree, ResourceViewContext context,
                         ImagePageController& imagePage);

  // The tree's selection-change handler; editors call it again after they change the image.
  void ShowSelectedResource();
  // The editor pages' click handler: the page follows the selected flags.
  void SelectEditorPage();
  // The tree's key handler; true when the key was consumed.
  bool ResourceTreeKeyDown(int key);

  // Set by theme package export and import while they walk the tree.
  bool themeBatchActive = false;
  bool skipPatchWarnings = false;

  // The node the last selection decoded (for tests and the theme batch).
  const NodeRef& lastNode() const { return lastNode_; }
  ResourceKind lastKind() const { return lastKind_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void HidePages();
  // The description line of an item whose caption may be edited.
  std::optional<std::uint32_t> RenamableLine(const QTreeWidgetItem* item) const;
  void AllowRenaming(QTreeWidgetItem* item);
  void RenameTreeItem();
  void ShowPage(int page);
  void ShowImgPicture(const NodeRef& node, const QString& caption, bool table);
  void Warn(const std::string& text, unsigned icon);

  MainWindow& window_;
  QTreeWidget& tree_;
  ResourceViewContext ctx_;
  ImagePageController& imagePage_;
  NodeRef lastNode_;
  QString captionBeforeEdit_;
  ResourceKind lastKind_ = ResourceKind::None;
};

// The face names of the installed fonts.
QStringList ListSystemFonts();

}  // namespace korvan
