// What a ResourceTree item carries, in column 0, for everyone who reads the tree (the firmware
// view fills it, the resource view and the editors read it):
// - kResourceNodeRole: its ResourceNodeData as a QVariant (QVariant::value<ResourceNodeData>());
// - kResourceNodeIdRole: its index in the ResourceTreeModel it was built from (an int), so
//   the anchors (languagesNode, melodyTableNode ...) lead to their items.
#pragma once

#include <QMetaType>
#include <QTreeWidgetItem>
#include <QVariant>
#include <optional>

#include "firmware/resource_tree.h"

Q_DECLARE_METATYPE(korvan::ResourceNodeData)

namespace korvan {

inline constexpr int kResourceNodeRole = Qt::UserRole;
inline constexpr int kResourceNodeIdRole = Qt::UserRole + 1;

// The node value of a tree item; nullopt for null or for an item without one.
inline std::optional<ResourceNodeData> NodeDataOf(const QTreeWidgetItem* item) {
  if (item == nullptr) return std::nullopt;
  const QVariant v = item->data(0, kResourceNodeRole);
  if (!v.canConvert<ResourceNodeData>()) return std::nullopt;
  return v.value<ResourceNodeData>();
}

// The model's node index of a tree item, or kNoNode.
inline ResourceNodeId NodeIdOf(const QTreeWidgetItem* item) {
  if (item == nullptr) return kNoNode;
  bool ok = false;
  const int id = item->data(0, kResourceNodeIdRole).toInt(&ok);
  return ok ? id : kNoNode;
}

}  // namespace korvan
