// Finding resource tree items the way the status bar names them.
#pragma once

#include <QString>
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

}  // namespace korvan
