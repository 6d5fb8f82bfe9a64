// The resource view: turns the selection in the resource tree into an editor page. It reacts to
// the tree's selection, sets up the selected resource's state and switches the editor pages
// through MainWindow::SetEditorPage. The image page is its own; the other pages register a
// handler for their kind. Kinds without a page show nothing. The tree items name their nodes by
// id (firmware/ui/resource_node_item.h); a page is handed the selected node as the open image's
// tree model holds it. Emptying the tree (a close, a new open) makes the pages forget what they
// showed.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
class ResourceViewController;

// The selected node as the open image's tree model holds it.
struct SelectedNode {
  ResourceNodeId id = kNoNode;
  std::string caption;  // Windows-1251
  ResourceNodeData data;
};

// A page that another subsystem builds and hosts (MainWindow::HostEditorPage) and that the
// selection in the tree switches to.
struct EditorPageHandler {
  int page = -1;  // its index in the editor pages
  // Sets the page up for the selected node; false when there is nothing to show (pages hide).
  std::function<bool(const NodeRef& node, const SelectedNode& selected)> show;
  // Every new selection first clears every page's selected state.
  std::function<void()> deselect;
  // Sets this page's flag(s) when its resource is the selected one.
  std::function<void(EditorSelection& s)> markSelected;
  // The tree was emptied (a close, a new open): forget what was shown.
  std::function<void()> forget;
  // Left and right in the tree: true when the page consumed the key (a font's glyphs).
  std::function<bool(int key)> key;
};

// What every page offers the resource view, which registers it with AddPage.
class EditorPage {
 public:
  virtual ~EditorPage() = default;
  // The description kinds it shows; none: it is the page of every node of the patch side.
  virtual std::vector<ResourceKind> Kinds() const = 0;
  virtual EditorPageHandler Handler() = 0;
  // Once registered: a page that changes the image asks the view to show the resource again.
  virtual void JoinView(ResourceViewController& view) { (void)view; }
};

struct ResourceViewContext {
  std::function<FirmwareImage*()> image;              // the open image, or null
  std::function<const DescriptionLines*()> lines;     // the current description's lines
  std::function<const ResourceTreeModel*()> tree;     // the open image's tree, or null
  // The end of a caption edit: the description's line gets the new caption (UTF-8).
  std::function<RenameResult(int lineIndex, std::string_view captionUtf8)> renameTreeItem;
  // A node's new caption (Windows-1251) into the tree model, which the tree widget follows.
  std::function<void(ResourceNodeId id, std::string caption)> setCaption;
  Seams seams;  // the prompter
};

class ResourceViewController : public QObject {
  Q_OBJECT
 public:
  // `tree` is the tree pane's ResourceTree; it must outlive this controller (both live as long
  // as the window).
  ResourceViewController(MainWindow& window, QTreeWidget& tree, ResourceViewContext context,
                         ImagePageController& imagePage);

  // A page with its kinds (AddEditorPage for each, or SetPatchSidePage), then joined.
  void AddPage(EditorPage& page);
  // A page for the description lines of `kind`; a later call for the same kind replaces it.
  void AddEditorPage(ResourceKind kind, EditorPageHandler handler);
  // The page for every node on the patch side (pack list, packs, options, resource-map lines).
  void SetPatchSidePage(EditorPageHandler handler);
  // The handler registered for `kind`, or null.
  const EditorPageHandler* HandlerOf(ResourceKind kind) const;
  // Every registered handler (a handler of several kinds once per kind), the patch side's last.
  template <typename F>
  void ForEachHandler(F&& f) const {
    for (const auto& [kind, h] : pages_) f(h);
    if (patchSide_) f(*patchSide_);
  }
  QTreeWidget& tree() const { return tree_; }

  // The tree's selection-change handler; editors call it again after they change the image.
  void ShowSelectedResource();
  // The editor pages' click handler: the page follows the selected flags.
  void SelectEditorPage();
  // The tree's key handler; true when the key was consumed.
  bool ResourceTreeKeyDown(int key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void HidePages();
  // The model's node of a tree item; nullopt for none.
  std::optional<SelectedNode> SelectedOf(const QTreeWidgetItem* item) const;
  // The description line of an item whose caption may be edited.
  std::optional<std::uint32_t> RenamableLine(const QTreeWidgetItem* item) const;
  void AllowRenaming(QTreeWidgetItem* item);
  void RenameTreeItem();
  void ShowPage(int page);
  void ShowHandledPage(const EditorPageHandler* handler, const SelectedNode& selected);
  void ShowImgPicture(const NodeRef& node, const std::string& caption, bool table);
  void Warn(const std::string& text, unsigned icon);

  MainWindow& window_;
  QTreeWidget& tree_;
  ResourceViewContext ctx_;
  ImagePageController& imagePage_;
  std::vector<std::pair<ResourceKind, EditorPageHandler>> pages_;
  std::optional<EditorPageHandler> patchSide_;
  NodeRef lastNode_;
  QString captionBeforeEdit_;
};

// The face names of the installed fonts.
QStringList ListSystemFonts();

}  // namespace korvan
