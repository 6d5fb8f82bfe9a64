#include "firmware/ui/resource_tree_pane.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>
#include <algorithm>

#include "core/ui/control_build.h"

namespace korvan {

namespace {

// The free and used labels stand side by side when both texts fit across the strip, and one
// above the other when they do not (the narrow tree of a TFS image); the strip grows to hold them.
class SpaceLabelArranger final : public QObject {
 public:
  SpaceLabelArranger(QFrame* strip, QBoxLayout* labels, QLabel* first, QLabel* second)
      : QObject(strip), strip_(strip), labels_(labels), first_(first), second_(second) {
    strip->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    // A label's new text asks the strip for a new layout; so does a new width.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) Arrange();
    return false;
  }

 private:
  static int Needed(const QLabel* label) { return std::max(label->minimumWidth(), label->sizeHint().width()); }
  void Arrange() {
    const QMargins m = strip_->layout()->contentsMargins();
    const int room = strip_->contentsRect().width() - m.left() - m.right();
    const bool across = Needed(first_) + labels_->spacing() + Needed(second_) <= room;
    const QBoxLayout::Direction want = across ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (labels_->direction() != want) labels_->setDirection(want);
  }
  QFrame* strip_;
  QBoxLayout* labels_;
  QLabel* first_;
  QLabel* second_;
};

}  // namespace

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
  out.spaceStrip->setMinimumHeight(40);
  out.spaceStrip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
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
  new SpaceLabelArranger(out.spaceStrip, labels, out.freeSpaceLabel, out.usedSpaceLabel);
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
