#include "firmware/ui/resource_tree_pane.h"

#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>

#include "core/ui/control_build.h"

namespace korvan {

using build::Make;
using build::Panel;
using build::Row;
using build::VBox;

TreePaneControls BuildTreePane(QWidget* treePanel) {
  TreePaneControls out;
  auto* layout = VBox(treePanel, 0, 2);

  out.resourceTree = Make<QTreeWidget>(treePanel, "ResourceTree");
  out.resourceTree->setHeaderHidden(true);
  out.resourceTree->setColumnCount(1);
  // F2 is Save: a caption edit starts with a click on the selected item.
  out.resourceTree->setEditTriggers(QAbstractItemView::SelectedClicked);
  layout->addWidget(out.resourceTree, 1);

  // The strip under the tree: free and used space of the image and a gauge of the used share.
  out.spaceStrip = Panel(treePanel, "SpaceStrip");
  out.spaceStrip->setFixedHeight(40);
  auto* strip = VBox(out.spaceStrip, 2, 2);
  auto* labels = Row();
  out.freeSpaceLabel = Make<QLabel>(out.spaceStrip, "FreeSpaceLabel", QString());
  out.usedSpaceLabel = Make<QLabel>(out.spaceStrip, "UsedSpaceLabel", QString());
  out.freeSpaceLabel->setMinimumWidth(113);
  out.usedSpaceLabel->setMinimumWidth(113);
  labels->addWidget(out.freeSpaceLabel);
  labels->addWidget(out.usedSpaceLabel);
  labels->addStretch(1);
  strip->addLayout(labels);
  out.spaceGauge = Make<QProgressBar>(out.spaceStrip, "SpaceGauge");
  out.spaceGauge->setFixedHeight(17);
  out.spaceGauge->setRange(0, 100);
  out.spaceGauge->setValue(0);
  out.spaceGauge->setTextVisible(false);
  strip->addWidget(out.spaceGauge);
  layout->addWidget(out.spaceStrip);
  return out;
}

}  // namespace korvan
