// The menu page over a synthetic image with language tables and menu records: its controls, the
// slots and commands it shows, and slot and block writes through its buttons.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

#include "core/ui/main_window.h"
#include "editors/menu_fixture.h"
#include "editors/ui/menu_page.h"
#include "support/control_table.h"
#include "support/fakes.h"

namespace korvan {
namespace {

using testing::ControlRow;
using testing::kChecked;
using testing::kHidden;
using testing::kPage;

// Each row gives a control's object name, its class, its parent and the state it is expected to
// have when built; ExpectControls checks the page's widgets against all of them.
const ControlRow kMenuPageControls[] = {
    {"MenuPage", "QWidget", "EditorPages", kPage},
    {"MenuCommandTree", "QTreeWidget", "MenuPage", 0},
    {"MenuNameEdit", "QLineEdit", "MenuPage", kHidden},
    {"MenuItemList", "QListWidget", "MenuPage", 0},
    {"MenuItemNameEdit", "QLineEdit", "MenuPage", kHidden},
    {"MenuList", "QTreeWidget", "MenuPage", 0},
    {"MenuItemButtonPanel", "QFrame", "MenuPage", kHidden},
    {"MenuItemAddButton", "QPushButton", "MenuItemButtonPanel", 0},
    {"MenuItemDeleteButton", "QPushButton", "MenuItemButtonPanel", 0},
    {"MenuItemUpButton", "QPushButton", "MenuItemButtonPanel", 0},
    {"MenuItemDownButton", "QPushButton", "MenuItemButtonPanel", 0},
    {"MenuSlotModeRadio", "QRadioButton", "MenuPage", kChecked},
    {"MenuBlockModeRadio", "QRadioButton", "MenuPage", 0},
    {"MenuWriteButton", "QPushButton", "MenuPage", 0},
    {"MenuRemoveButton", "QPushButton", "MenuPage", kHidden},
};

// The page in a main window, over an image with two commands and two slots.
struct MenuWindow {
  // An image built by the fixture, with language tables and menu records; this window adds its own
  // records and slots to it.
  testing::MenuImage m{""};
  DescriptionLines lines;
  testing::ScriptedPrompter prompter;
  std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
  MenuPageController* page = nullptr;
  std::uint32_t first = 0, second = 0;  // the commands' targets
  std::uint32_t slotA = 0, slotB = 0;
  int freeSpaceCalls = 0;

  MenuWindow() {
    // Two plain records whose offsets become the commands' targets.
    first = static_cast<std::uint32_t>(m.Record(0x05));
    second = static_cast<std::uint32_t>(m.Record(0x05));
    // The two command records point at first and second and use string ids 5 and 6, which become
    // the captions the tests look up with S(5) and S(6).
    const std::uint64_t chain = m.Record(0x51, first, 5);
    m.Record(0x52, second, 6);
    m.Record(0x05);
    // slotA points at a command. slotB holds 0x777, which matches no record, so the page shows it
    // as a raw hex value.
    slotA = m.Slot(first);
    slotB = m.Slot(0x777);
    // Marks the built image as saved, so imageModified() afterwards reports only what the page
    // wrote.
    m.image().MarkSaved();
    lines = m.Lines(testing::MenuImage::Item(chain),
                    "Left=" + std::to_string(slotA) + ",Right=" + std::to_string(slotB));
    MenuPageContext ctx;
    // The context reads everything through lambdas over this window, so a test that changes
    // lines[1] is seen at the next ShowMenus.
    ctx.image = [this] { return &m.image(); };
    ctx.lines = [this] { return &lines; };
    ctx.anchors = [this] { return &m.t.build.anchors; };
    ctx.seams.prompter = &prompter;
    ctx.freeSpaceChanged = [this] { ++freeSpaceCalls; };
    page = new MenuPageController(*window, ctx);
    window->resize(900, 600);
    window->show();
  }
  const MenuPageControls& ui() const { return page->controls(); }
  QTreeWidgetItem* Command(const QString& caption) {
    const auto found = ui().menuCommandTree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  // Column 1 of a slot row shows what the slot points at.
  QString Slot(int row) const { return ui().menuList->topLevelItem(row)->text(1); }
  QString S(std::uint32_t id) const { return QString::fromStdString(m.S(id)); }
};

TEST(MenuPageGui, ControlsAsBuilt) {
  MenuWindow w;
  testing::ExpectControls(w.window->EditorPages(), kMenuPageControls);
}

TEST(MenuPageGui, SlotsShowWhatTheyPointAtAndSlotModeRepoints) {
  MenuWindow w;
  ASSERT_TRUE(w.page->ShowMenus(NodeRef{NodeTarget::DescriptionLine, 1, 0, 0}));
  EXPECT_TRUE(w.page->selected());
  EXPECT_EQ(w.window->EditorPages()->currentIndex(), kMenuPage);
  ASSERT_EQ(w.ui().menuList->topLevelItemCount(), 2);
  // Slot A resolves to its command's caption (string 5). Slot B's unmatched value is shown as six
  // hex digits.
  EXPECT_EQ(w.Slot(0), w.S(5));
  EXPECT_EQ(w.Slot(1), QStringLiteral("0x000777"));
  ASSERT_NE(w.Command(w.S(6)), nullptr);
  // Right: one row, the slot's own value; a double click on a command replaces it.
  w.ui().menuList->setCurrentItem(w.ui().menuList->topLevelItem(1));
  ASSERT_EQ(w.ui().menuItemList->count(), 1);
  EXPECT_EQ(w.ui().menuItemList->item(0)->text(), QStringLiteral("0x000777"));
  w.ui().menuCommandTree->setCurrentItem(w.Command(w.S(6)));
  // In slot mode a slot holds a single target, so the double click replaces the one row instead of
  // adding a second.
  w.page->MenuTreeDblClick();
  ASSERT_EQ(w.ui().menuItemList->count(), 1);
  EXPECT_EQ(w.ui().menuItemList->item(0)->text(), w.S(6));
  w.ui().menuWriteButton->click();
  // The slot now holds the second command's record offset, and its row follows the new caption.
  EXPECT_EQ(*w.m.image().ImageReadU32(w.slotB), w.second);
  EXPECT_EQ(w.Slot(1), w.S(6));
  EXPECT_TRUE(w.m.image().imageModified());
}

TEST(MenuPageGui, BlockModeBuildsAMenuAndRemoveRestoresIt) {
  MenuWindow w;
  ASSERT_TRUE(w.page->ShowMenus(NodeRef{NodeTarget::DescriptionLine, 1, 0, 0}));
  const auto before = w.m.t.Bytes();
  w.ui().menuList->setCurrentItem(w.ui().menuList->topLevelItem(1));
  // Block mode shows the item buttons and the menu name field, both of which are hidden in slot
  // mode.
  w.ui().menuBlockModeRadio->click();
  EXPECT_FALSE(w.ui().menuItemButtonPanel->isHidden());
  EXPECT_FALSE(w.ui().menuNameEdit->isHidden());
  w.ui().menuItemDeleteButton->click();  // the slot's own row goes
  EXPECT_EQ(w.ui().menuItemList->count(), 0);
  for (const QString& c : {w.S(5), w.S(6)}) {
    w.ui().menuCommandTree->setCurrentItem(w.Command(c));
    w.ui().menuItemAddButton->click();
  }
  ASSERT_EQ(w.ui().menuItemList->count(), 2);
  // Moving up swaps the two rows, and the current row follows the moved item to row 0.
  w.ui().menuItemUpButton->click();  // the second comes first
  EXPECT_EQ(w.ui().menuItemList->currentRow(), 0);
  EXPECT_EQ(w.ui().menuItemList->item(0)->text(), w.S(6));
  w.ui().menuItemNameEdit->setText(QStringLiteral("Call"));
  w.ui().menuNameEdit->setText(QStringLiteral("Quick"));
  w.ui().menuWriteButton->click();
  ASSERT_TRUE(w.prompter.boxes.empty()) << w.prompter.boxes.front().text;
  EXPECT_EQ(w.Slot(1), QStringLiteral("Quick"));
  EXPECT_FALSE(w.ui().menuRemoveButton->isHidden());
  ASSERT_EQ(w.ui().menuItemList->count(), 2);
  EXPECT_EQ(w.ui().menuItemList->item(0)->text(), QStringLiteral("Call"));
  // The renamed row keeps its command's target offset as item data.
  EXPECT_EQ(w.ui().menuItemList->item(0)->data(Qt::UserRole).toUInt(), w.second);
  EXPECT_EQ(w.m.Count(), testing::kCount + 3);
  EXPECT_GE(w.freeSpaceCalls, 1);

  // Remove puts the slot's old value back and returns to slot mode, and the image bytes equal
  // those from before the block write.
  w.ui().menuRemoveButton->click();
  EXPECT_EQ(w.Slot(1), QStringLiteral("0x000777"));
  EXPECT_TRUE(w.ui().menuRemoveButton->isHidden());
  EXPECT_TRUE(w.ui().menuSlotModeRadio->isChecked());
  EXPECT_EQ(w.m.t.Bytes(), before);
}

TEST(MenuPageGui, AMissingCountIsAnErrorAndTheCaptionsComeBack) {
  MenuWindow w;
  // This line has no language count and no table offset, so a block write cannot add its strings.
  w.lines[1] = " <menus keys=\"Right=" + std::to_string(w.slotB) + "\">";  // no langcnt, no table offset found
  ASSERT_TRUE(w.page->ShowMenus(NodeRef{NodeTarget::DescriptionLine, 1, 0, 0}));
  const auto before = w.m.t.Bytes();
  w.ui().menuBlockModeRadio->click();
  w.ui().menuCommandTree->setCurrentItem(w.Command(w.S(5)));
  w.ui().menuItemAddButton->click();
  const int row = w.ui().menuItemList->count() - 1;
  w.ui().menuItemList->setCurrentRow(row);
  w.ui().menuItemNameEdit->setText(QStringLiteral("Renamed"));
  w.ui().menuWriteButton->click();
  ASSERT_EQ(w.prompter.boxes.size(), 1u);
  // The failed write shows one box, puts the typed name back to the command's caption, and leaves
  // the bytes and the modified flag untouched.
  EXPECT_EQ(w.ui().menuItemList->item(row)->text(), w.S(5));
  EXPECT_EQ(w.m.t.Bytes(), before);
  EXPECT_FALSE(w.m.image().imageModified());
}

TEST(MenuPageGui, ForgetEmptiesThePage) {
  MenuWindow w;
  ASSERT_TRUE(w.page->ShowMenus(NodeRef{NodeTarget::DescriptionLine, 1, 0, 0}));
  w.page->Forget();
  EXPECT_FALSE(w.page->selected());
  EXPECT_EQ(w.ui().menuList->topLevelItemCount(), 0);
  EXPECT_EQ(w.ui().menuCommandTree->topLevelItemCount(), 0);
  EXPECT_FALSE(w.page->ShowMenus(NodeRef{NodeTarget::DescriptionLine, 99, 0, 0}));
}

}  // namespace
}  // namespace korvan
