#include "editors/ui/theme_batch.h"

#include <QFrame>
#include <QTreeWidget>
#include <QVariant>

#include "core/ui/main_window.h"
#include "editors/theme_package.h"
#include "editors/ui/resource_view.h"
#include "firmware/ui/resource_node_item.h"
#include "platform/cp1251.h"

namespace korvan {

namespace {

QVariantList RowPath(const QTreeWidgetItem* item) {
  QVariantList rows;
  for (const QTreeWidgetItem* at = item; at != nullptr; at = at->parent()) {
    const QTreeWidgetItem* parent = at->parent();
    rows.prepend(parent ? parent->indexOfChild(const_cast<QTreeWidgetItem*>(at))
                        : at->treeWidget()->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(at)));
  }
  return rows;
}

// The description line of a node value: a description line, or a pack's resource-map line.
const std::string* LineOf(const ThemeDialogContext& ctx, const ResourceNodeData& data) {
  const DescriptionLines* lines = nullptr;
  std::uint32_t index = data.lineIndex;
  if (data.patchSide) {
    lines = ctx.patchLines ? ctx.patchLines() : nullptr;
    index = data.high;
  } else {
    lines = ctx.lines ? ctx.lines() : nullptr;
  }
  if (lines == nullptr || index >= lines->size()) return nullptr;
  return &(*lines)[index];
}

}  // namespace

QString ThemeText(std::string_view cp1251) { return QString::fromStdString(Cp1251ToUtf8(cp1251)); }

void CopyResourceTree(const ThemeDialogContext& ctx, QTreeWidget& source, QTreeWidgetItem* from, QTreeWidgetItem* to) {
  const int count = from ? from->childCount() : source.topLevelItemCount();
  for (int i = 0; i < count; ++i) {
    QTreeWidgetItem* child = from ? from->child(i) : source.topLevelItem(i);
    const auto data = NodeDataOf(child);
    const std::string* line = nullptr;
    const bool valued = data && (data->patchSide || data->lineIndex != 0 || data->high != 0);
    if (valued) line = LineOf(ctx, *data);
    const std::string caption = Utf8ToCp1251(child->text(0).toStdString()).text;
    if (line && ThemeSkipsNode(*line, caption)) continue;
    auto* copy = new QTreeWidgetItem(to);
    copy->setText(0, child->text(0));
    copy->setData(0, kThemeSourceRole, RowPath(child));
    copy->setFlags(copy->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    copy->setCheckState(0, Qt::Unchecked);
    CopyResourceTree(ctx, source, child, copy);
    const bool group = line && ThemeGroupLine(*line);
    const bool patchFolder = data && data->patchSide && (data->high & 0x8000u) != 0;
    if ((group || patchFolder) && copy->childCount() == 0) delete copy;
  }
}

QTreeWidgetItem* ThemeSourceItem(const QTreeWidgetItem* copy, QTreeWidget& mainTree) {
  if (copy == nullptr) return nullptr;
  const QVariantList rows = copy->data(0, kThemeSourceRole).toList();
  if (rows.isEmpty()) return nullptr;
  QTreeWidgetItem* at = nullptr;
  for (const QVariant& row : rows) {
    const int r = row.toInt();
    if (at == nullptr) {
      if (r < 0 || r >= mainTree.topLevelItemCount()) return nullptr;
      at = mainTree.topLevelItem(r);
    } else {
      if (r < 0 || r >= at->childCount()) return nullptr;
      at = at->child(r);
    }
  }
  // The tree may have been built again since the copy: the caption must still be the same.
  return at != nullptr && at->text(0) == copy->text(0) ? at : nullptr;
}

QTreeWidgetItem* ImageRoot(QTreeWidget& tree) {
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    const auto data = NodeDataOf(tree.topLevelItem(i));
    if (!data || !data->patchSide) return tree.topLevelItem(i);
  }
  return nullptr;
}

int ThemePercent(int done, int total) {
  return total > 0 ? static_cast<int>(std::nearbyint(static_cast<double>(done) * 100.0 / total)) : 0;
}

void CollapseAllNodes(QTreeWidgetItem* node) {
  if (node == nullptr) return;
  for (int i = 0; i < node->childCount(); ++i) {
    node->child(i)->setExpanded(false);
    CollapseAllNodes(node->child(i));
  }
}

std::vector<std::string> ThemeCaptions(const QTreeWidgetItem* item) {
  std::vector<std::string> captions;
  for (const QTreeWidgetItem* at = item; at != nullptr && at->parent() != nullptr; at = at->parent())
    captions.insert(captions.begin(), Utf8ToCp1251(at->text(0).toStdString()).text);
  return captions;
}

void SelectMainItem(const ThemePages& pages, QTreeWidgetItem* item) {
  if (pages.tree == nullptr || item == nullptr) return;
  if (pages.tree->currentItem() == item) {
    if (pages.view) pages.view->ShowSelectedResource();
    return;
  }
  pages.tree->setCurrentItem(item);
}

bool ThemeItemTicked(const QTreeWidgetItem* item) {
  for (const QTreeWidgetItem* at = item; at != nullptr; at = at->parent())
    if (at->checkState(0) == Qt::Checked) return true;
  return false;
}

void ClearBatchFileNames(const ThemePages& pages) {
  if (pages.view == nullptr) return;
  pages.view->ForEachHandler([](const EditorPageHandler& h) {
    if (h.clearBatch) h.clearBatch();
  });
}

ThemeBatchScope::ThemeBatchScope(const ThemePages& pages) : pages_(pages) {
  if (pages_.view) {
    pages_.view->themeBatchActive = true;
    pages_.view->skipPatchWarnings = true;
  }
  if (pages_.main) pages_.main->ShowMainArea(MainArea::TreeOnly);
}

ThemeBatchScope::~ThemeBatchScope() {
  ClearBatchFileNames(pages_);
  if (pages_.view) {
    pages_.view->themeBatchActive = false;
    pages_.view->skipPatchWarnings = false;
  }
  if (pages_.tree && pages_.tree->topLevelItemCount() > 0) {
    QTreeWidgetItem* root = pages_.tree->topLevelItem(0);
    CollapseAllNodes(root);
    SelectMainItem(pages_, root);
  }
}

}  // namespace korvan
