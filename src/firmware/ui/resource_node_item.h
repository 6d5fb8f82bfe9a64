// The items of the ResourceTree widget, as the firmware view makes them from the open image's one
// tree model: each names its node by id, and everything else about the node is the model's.
// Column 0 answers, for everyone who reads the tree (the resource view and the editors):
// - kResourceNodeRole: the node's ResourceNodeData as a QVariant (QVariant::value<ResourceNodeData>()),
//   read from the model;
// - kResourceNodeIdRole: the node's id in the model (an int), so that the anchors
//   (languagesNode, melodyTableNode ...) and the patch packs' nodes lead to their items.
// The caption shown is the node's, set when the item is made and whenever the model's changes.
#pragma once

#include <QMetaType>
#include <QTreeWidgetItem>
#include <QVariant>
#include <memory>
#include <optional>

#include "firmware/resource_tree.h"

Q_DECLARE_METATYPE(korvan::ResourceNodeData)

namespace korvan {

inline constexpr int kResourceNodeRole = Qt::UserRole;
inline constexpr int kResourceNodeIdRole = Qt::UserRole + 1;

// The model the items of one fill read from; the view sets it to null when it goes, so that an
// item that outlives it reads nothing.
using ResourceTreeSource = std::shared_ptr<const ResourceTreeModel*>;

class ResourceNodeItem final : public QTreeWidgetItem {
 public:
  ResourceNodeItem(ResourceTreeSource source, ResourceNodeId id)
      : QTreeWidgetItem(QTreeWidgetItem::UserType), source_(std::move(source)), id_(id) {}

  QVariant data(int column, int role) const override {
    if (column == 0 && role == kResourceNodeIdRole) return id_;
    if (column == 0 && role == kResourceNodeRole) {
      const ResourceTreeModel* tree = source_ ? *source_ : nullptr;
      const ResourceNode* node = tree != nullptr ? tree->Node(id_) : nullptr;
      return node != nullptr ? QVariant::fromValue(node->data) : QVariant();
    }
    return QTreeWidgetItem::data(column, role);
  }

  ResourceNodeId id() const { return id_; }

 private:
  ResourceTreeSource source_;
  ResourceNodeId id_;
};

// The node value of a tree item; nullopt for null or for an item without one.
inline std::optional<ResourceNodeData> NodeDataOf(const QTreeWidgetItem* item) {
  if (item == nullptr) return std::nullopt;
  const QVariant v = item->data(0, kResourceNodeRole);
  if (!v.canConvert<ResourceNodeData>()) return std::nullopt;
  return v.value<ResourceNodeData>();
}

// The model's node id of a tree item, or kNoNode.
inline ResourceNodeId NodeIdOf(const QTreeWidgetItem* item) {
  if (item == nullptr) return kNoNode;
  bool ok = false;
  const int id = item->data(0, kResourceNodeIdRole).toInt(&ok);
  return ok ? id : kNoNode;
}

}  // namespace korvan
