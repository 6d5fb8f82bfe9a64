// Finding resource tree items the way the status bar names them.
#pragma once

#include <QString>
#include <QTest>
#include <QTreeWidget>

namespace korvan {

// The item at a caption path below the root ("Raw pictures\\Gradient 16 bpp"), or null.
inline QTreeWidgetItem* ItemAtPath(QTreeWidget& tree, const QString& path) {
  QTreeWidgetItem* at = tree.topLevelItem(0);
  for (const QString& part : path.split(QLatin1Char('\\'))) {
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; at != nullptr && i < at->childCount() && next == nullptr; ++i)
      if (at->child(i)->text(0) == part) next = at->child(i);
    at = next;
  }
  return at;
}

// Clicks the item at the caption path, as the user picks it; true when it became current.
inline bool ClickItemAtPath(QTreeWidget& tree, const QString& path) {
  QTreeWidgetItem* at = ItemAtPath(tree, path);
  if (at == nullptr) return false;
  tree.scrollToItem(at);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.visualItemRect(at).center());
  return tree.currentItem() == at;
}

}  // namespace korvan
