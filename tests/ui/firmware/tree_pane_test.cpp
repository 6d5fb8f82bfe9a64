// The resource tree pane's controls as the firmware view builds them into the main window's TreePanel.
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "core/ui/main_window.h"
#include "firmware/ui/firmware_window.h"
#include "support/control_table.h"

namespace korvan {
namespace {

using testing::ControlRow;

const ControlRow kTreePaneControls[] = {
      {"SpaceStrip", "QFrame", "TreePanel", 0},
      {"ResourceTree", "QTreeWidget", "TreePanel", 0},
      {"FreeSpaceLabel", "QLabel", "SpaceStrip", 0},
      {"UsedSpaceLabel", "QLabel", "SpaceStrip", 0},
      {"SpaceGauge", "QProgressBar", "SpaceStrip", 0},
};

TEST(TreePaneControls, EveryControlHasItsKindParentAndState) {
  MainWindow window;
  FirmwareWindow view(window);
  testing::ExpectControls(&window, kTreePaneControls);
  EXPECT_EQ(view.Tree().resourceTree, window.findChild<QTreeWidget*>("ResourceTree"));
}

}  // namespace
}  // namespace korvan
