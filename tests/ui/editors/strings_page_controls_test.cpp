// The strings page's controls as its controller builds them, hosted in the main window's page 3.
#include <QTableView>
#include <gtest/gtest.h>

#include "core/ui/main_window.h"
#include "editors/ui/strings_page.h"
#include "editors/ui/strings_page_model.h"
#include "support/control_table.h"

namespace korvan {
namespace {

using testing::ControlRow;
using testing::kHidden;
using testing::kPage;

// The rows follow the layout of the melody table: restore is the only control built hidden, and
// the bookmark combo and its add and delete buttons sit inside BookmarkPanel.
const ControlRow kStringsPageControls[] = {
    {"StringsPage", "QWidget", "EditorPages", kPage},
    {"StringOriginalLabel", "QLabel", "StringsPage", 0},
    {"StringEdit", "QLineEdit", "StringsPage", 0},
    {"StringList", "QTableView", "StringsPage", 0},
    {"StringFindEdit", "QLineEdit", "StringsPage", 0},
    {"BookmarkPanel", "QFrame", "StringsPage", 0},
    {"BookmarkCombo", "QComboBox", "BookmarkPanel", 0},
    {"StringApplyButton", "QPushButton", "StringsPage", 0},
    {"StringRestoreButton", "QPushButton", "StringsPage", kHidden},
    {"StringExportButton", "QPushButton", "StringsPage", 0},
    {"StringImportButton", "QPushButton", "StringsPage", 0},
    {"StringFindButton", "QPushButton", "StringsPage", 0},
    {"BookmarkAddButton", "QPushButton", "BookmarkPanel", 0},
    {"BookmarkDeleteButton", "QPushButton", "BookmarkPanel", 0},
    {"StringExportSelectedButton", "QPushButton", "StringsPage", 0},
    {"StringImportFromSelectedButton", "QPushButton", "StringsPage", 0},
    {"StringGotoButton", "QPushButton", "StringsPage", 0},
};

TEST(StringsPageControls, EveryControlHasItsKindParentAndState) {
  MainWindow window;
  StringsPageController page(window, {});
  // The controller's page must be the widget the window holds at the strings page index.
  EXPECT_EQ(window.EditorPage(kStringsPage), page.controls().page);
  testing::ExpectControls(&window, kStringsPageControls);
  // The list is a view over the page's model: several rows may be selected, none edited in the cell.
  QTableView* list = page.controls().stringList;
  EXPECT_EQ(list->model(), &page.model());
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
  // Nothing has been selected yet, so the model starts with no rows but already has its full set
  // of columns.
  EXPECT_EQ(page.model().rowCount(), 0);
  EXPECT_EQ(page.model().columnCount(), StringListModel::kColumnCount);
}

}  // namespace
}  // namespace korvan
