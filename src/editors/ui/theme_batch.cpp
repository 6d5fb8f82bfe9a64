/*
 * Helpers shared by the theme package export and import dialogs. ThemeResourcesOf gathers one
 * run's resource context from the dialog's getters, and ShownResourceTree reads and writes the
 * session's tree. CopyResourceTree builds a checkable copy of that tree whose items keep their
 * source node id in kThemeSourceRole, and ThemeSourceNode maps an item back to its node only while
 * the caption still matches. ThemeBatchScope shows only the tree while a run goes and, when
 * destroyed, collapses the main tree and selects its top.
 */
#include "editors/ui/theme_batch.h"

#include <QTreeWidget>
#include <QVariant>
#include <cmath>

#include "core/ui/main_window.h"
#include "editors/theme_package.h"
#include "editors/ui/resource_view.h"
#include "firmware/image_session.h"
#include "firmware/ui/firmware_commands.h"
#include "firmware/ui/firmware_window.h"
#include "platform/cp1251.h"

namespace korvan {

namespace {

// The description line of a node value: a description line, or a pack's resource-map line.
const std::string* LineOf(const ThemeDialogContext& ctx, const ResourceNodeData& data) {
  const DescriptionLines* lines = nullptr;
  std::uint32_t index = data.lineIndex;
  // A patch-side node takes its line from the packs' resource-map lines and keeps that line's
  // index in `high`; every other node uses `lineIndex` into the description's lines.
  if (data.patchSide) {
    lines = ctx.patchLines ? ctx.patchLines() : nullptr;
    index = data.high;
  } else {
    lines = ctx.lines ? ctx.lines() : nullptr;
  }
  // A missing getter, missing lines or an index past the end gives null, and the node is then
  // copied without the skip and group tests that need a line.
  if (lines == nullptr || index >= lines->size()) return nullptr;
  return &(*lines)[index];
}

}  // namespace

QString ThemeText(std::string_view cp1251) { return QString::fromStdString(Cp1251ToUtf8(cp1251)); }

std::optional<ThemeResourceContext> ThemeResourcesOf(const ThemeDialogContext& ctx) {
  FirmwareImage* image = ctx.image ? ctx.image() : nullptr;
  const DescriptionLines* lines = ctx.lines ? ctx.lines() : nullptr;
  const ResourceTreeAnchors* anchors = ctx.anchors ? ctx.anchors() : nullptr;
  // The context needs an open binary image, the description lines, the anchors and the shared
  // tree; without any one of them the run does not start.
  if (image == nullptr || !image->binaryImageOpen() || lines == nullptr || anchors == nullptr || !ctx.tree)
    return std::nullopt;
  std::optional<ThemeResourceContext> out;
  out.emplace(*image, *lines, *anchors, *ctx.tree);
  out->prompter = ctx.seams.prompter;
  // The setting is read once, here, so a change made while a run goes does not affect that run.
  out->replaceInPlace = ctx.replaceInPlace && ctx.replaceInPlace();
  if (ctx.choices) out->choices = ctx.choices();
  out->freeSpaceChanged = ctx.freeSpaceChanged;
  return out;
}

const ResourceTreeModel& ShownResourceTree::Nodes() const { return firmware_.Session().tree(); }

void ShownResourceTree::SetCaption(ResourceNodeId id, std::string_view caption) {
  (void)firmware_.Session().SetCaption(id, std::string(caption));
}

void CopyResourceTree(const ThemeDialogContext& ctx, const ThemeResourceTree& tree, ResourceNodeId from,
                      QTreeWidgetItem* to) {
  const ResourceNode* node = tree.Nodes().Node(from);
  if (node == nullptr) return;
  for (ResourceNodeId id : node->children) {
    const ResourceNode* child = tree.Nodes().Node(id);
    // A node is a child of one parent only; a value that says otherwise is no node of this one.
    if (child == nullptr || child->parent != from || id <= from) continue;
    const ResourceNodeData& data = child->data;
    // A node that is not patch-side and has both lineIndex and high at 0 has no line looked up.
    const bool valued = data.patchSide || data.lineIndex != 0 || data.high != 0;
    const std::string* line = valued ? LineOf(ctx, data) : nullptr;
    const std::string caption = tree.Caption(id);
    // Because children must have larger ids than their parent, each recursive call goes to a
    // larger id, so a children list that points back up cannot recurse forever.
    if (line && ThemeSkipsNode(*line, caption)) continue;
    auto* copy = new QTreeWidgetItem(to);
    copy->setText(0, ThemeText(caption));
    copy->setData(0, kThemeSourceRole, id);
    // With auto-tristate, checking or unchecking an item updates the check states of its children
    // and parent accordingly.
    copy->setFlags(copy->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    copy->setCheckState(0, Qt::Unchecked);
    // The children are copied before the empty test below, so childCount counts only the children
    // that survived skipping.
    CopyResourceTree(ctx, tree, id, copy);
    const bool group = line && ThemeGroupLine(*line);
    const bool patchFolder = data.patchSide && (data.high & 0x8000u) != 0;
    // A group line, or a patch-side node with bit 0x8000 of `high` set, is removed when nothing
    // below it was kept; deleting the item also takes it out of its parent.
    if ((group || patchFolder) && copy->childCount() == 0) delete copy;
  }
}

ResourceNodeId ThemeSourceNode(const QTreeWidgetItem* copy, const ThemeResourceTree& tree) {
  if (copy == nullptr) return kNoNode;
  bool ok = false;
  const int id = copy->data(0, kThemeSourceRole).toInt(&ok);
  // The conversion fails for an item without the role, such as the dialog's "BIN" root item, and
  // an id the tree no longer has also gives kNoNode.
  if (!ok || tree.Nodes().Node(id) == nullptr) return kNoNode;
  // The tree may have been built again since the copy: the caption must still be the same.
  return ThemeText(tree.Caption(id)) == copy->text(0) ? id : kNoNode;
}

int ThemePercent(int done, int total) {
  // For example, 1 of 3 gives 33 and 2 of 3 gives 67. Under the default rounding mode nearbyint
  // rounds halves to even, so 1 of 8 (12.5) gives 12.
  return total > 0 ? static_cast<int>(std::nearbyint(static_cast<double>(done) * 100.0 / total)) : 0;
}

void CollapseAllNodes(QTreeWidgetItem* node) {
  if (node == nullptr) return;
  for (int i = 0; i < node->childCount(); ++i) {
    node->child(i)->setExpanded(false);
    CollapseAllNodes(node->child(i));
  }
}

bool ThemeItemTicked(const QTreeWidgetItem* item) {
  // An item counts as ticked when it or any item above it is checked.
  for (const QTreeWidgetItem* at = item; at != nullptr; at = at->parent())
    if (at->checkState(0) == Qt::Checked) return true;
  return false;
}

ThemeBatchScope::ThemeBatchScope(const ThemePages& pages) : pages_(pages) {
  // The editor pages are replaced by the tree alone for the whole run.
  if (pages_.main) pages_.main->ShowMainArea(MainArea::TreeOnly);
}

ThemeBatchScope::~ThemeBatchScope() {
  // Without a tree, or with an empty one, the destructor leaves everything as it is.
  if (pages_.tree == nullptr || pages_.tree->topLevelItemCount() == 0) return;
  QTreeWidget& tree = *pages_.tree;
  QTreeWidgetItem* root = tree.topLevelItem(0);
  // A shown tree unfolds to each item it makes current.
  if (worked_ && tree.isVisible()) root->setExpanded(true);
  // Every item below the top is collapsed, including any the run unfolded.
  CollapseAllNodes(root);
  // Making the top current lets the tree's selection change show it; when the top is already
  // current Qt reports no change, so the view is asked to show it directly.
  if (tree.currentItem() != root) {
    tree.setCurrentItem(root);
  } else if (pages_.view) {
    pages_.view->ShowSelectedResource();
  }
}

}  // namespace korvan
