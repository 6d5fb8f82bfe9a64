// The controls of the resource tree pane: the tree and, under it, the strip with the image's free
// and used space. Built into the main window's TreePanel.
#pragma once

class QFrame;
class QLabel;
class QProgressBar;
class QTreeWidget;
class QWidget;

namespace korvan {

struct TreePaneControls {
  QFrame* spaceStrip = nullptr;
  QTreeWidget* resourceTree = nullptr;
  QLabel* freeSpaceLabel = nullptr;
  QLabel* usedSpaceLabel = nullptr;
  QProgressBar* spaceGauge = nullptr;
};

// Fills the (empty) tree panel with its controls.
TreePaneControls BuildTreePane(QWidget* treePanel);

}  // namespace korvan
