// The patch page and the pack options page as their controllers build and fill them: the control
// tables, the three views of page 5 with their buttons, and page 9 writing an option. The tree
// items carry node values as the firmware view gives them; boxes go to a scripted prompter.
#include "firmware/ui/patch_page_controller.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/ui/main_window.h"
#include "firmware/description_lines.h"
#include "firmware/patch_library.h"
#include "firmware/ui/resource_node_item.h"
#include "support/control_table.h"
#include "support/fakes.h"
#include "support/pack_text.h"

namespace korvan {
namespace {

using testing::ControlRow;
using testing::kHidden;
using testing::kPage;
using testing::PackSection;

// Each row gives an object name, its class name, its parent's object name and state flags;
// ExpectControls checks every row against the built window. Only the two panels carry kHidden,
// since showing a folder or a pack unhides one of them.
const ControlRow kPatchPageControls[] = {
    {"PatchPage", "QWidget", "EditorPages", kPage},
    {"PackInfoPanel", "QFrame", "PatchPage", kHidden},
    {"PackDescriptionGroup", "QGroupBox", "PackInfoPanel", 0},
    {"PackDescriptionRichEdit", "QTextEdit", "PackDescriptionGroup", 0},
    {"PackButtonPanel", "QFrame", "PackInfoPanel", 0},
    {"ApplyPackButton", "QPushButton", "PackButtonPanel", 0},
    {"RemovePackButton", "QPushButton", "PackButtonPanel", 0},
    {"PackStatusLabel", "QLabel", "PackButtonPanel", 0},
    {"PackAuthorsLabel", "QLabel", "PackButtonPanel", 0},
    {"PackAuthorsLink", "QLabel", "PackButtonPanel", 0},
    {"PackVersionLabel", "QLabel", "PackButtonPanel", 0},
    {"RespackGroup", "QGroupBox", "PackInfoPanel", 0},
    {"RespackList", "QTreeWidget", "RespackGroup", 0},
    {"PackInfoSplitter", "korvan::PaneSplitter", "PackInfoPanel", 0},
    {"PatchListPanel", "QFrame", "PatchPage", kHidden},
    {"PatchList", "QTreeWidget", "PatchListPanel", 0},
    {"PatchDescriptionGroup", "QGroupBox", "PatchListPanel", 0},
    {"PatchDescriptionEdit", "QPlainTextEdit", "PatchDescriptionGroup", 0},
    {"PatchListHeaderPanel", "QFrame", "PatchListPanel", 0},
    {"PatchButtonPanel", "QFrame", "PatchListPanel", 0},
    {"ApplyCheckedButton", "QPushButton", "PatchButtonPanel", 0},
    {"RemoveCheckedButton", "QPushButton", "PatchButtonPanel", 0},
    {"CheckAllPatchesButton", "QPushButton", "PatchButtonPanel", 0},
    {"UncheckAllPatchesButton", "QPushButton", "PatchButtonPanel", 0},
    {"PatchListSplitter", "korvan::PaneSplitter", "PatchListPanel", 0},
    {"SelectPackButton", "QPushButton", "PatchButtonPanel", 0},
};

// The options page table: no control on this page carries kHidden.
const ControlRow kPackOptionsPageControls[] = {
    {"PackOptionsPage", "QWidget", "EditorPages", kPage},
    {"PackOptionButtonPanel", "QFrame", "PackOptionsPage", 0},
    {"PackOptionList", "QTreeWidget", "PackOptionsPage", 0},
    {"PackOptionCombo", "QComboBox", "PackOptionButtonPanel", 0},
    {"WriteOptionButton", "QPushButton", "PackOptionButtonPanel", 0},
};

// Each int is narrowed with static_cast, so a value outside 0..255 wraps modulo 256 (0x1AB becomes
// 0xAB); the result is compared against At.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// A window with both pages over a 0x100-byte image, a description and a library of packs for
// "DMOA100", with the patch side of a tree model and its items as the firmware view would show them.
class PatchPageRig : public ::testing::Test {
 protected:
  // The whole 0x100 bytes are marked used, so View and usedBytes cover every offset the packs
  // touch (0x10 to 0x62). The context lambdas capture this, so a test can change open, lines or
  // binEnd after the controllers exist; with open false the image getter returns nullptr, which is
  // how the last test closes the image.
  PatchPageRig() {
    EXPECT_TRUE(image.Allocate(0x100).ok);
    image.SetUsedEnd(0x100);
    PatchPageContext ctx;
    ctx.image = [this]() -> FirmwareImage* { return open ? &image : nullptr; };
    ctx.lines = [this] { return &lines; };
    ctx.binEndLine = [this] { return binEnd; };
    ctx.library = &library;
    ctx.seams.prompter = &prompter;
    ctx.tree = [this] { return &model; };
    // Stands in for the firmware view's selection: the id is checked against items, so a negative
    // or out-of-range id selects nothing, and the Show in tree button's result is read from
    // tree.currentItem().
    ctx.selectNode = [this](ResourceNodeId id) {
      if (id >= 0 && static_cast<std::size_t>(id) < items.size()) tree.setCurrentItem(items[static_cast<std::size_t>(id)]);
    };
    // Both controllers get the same context, so the options page sees the same library, image and
    // prompter as the patch page.
    page = new PatchPageController(window, ctx);
    options = new PackOptionsController(window, ctx);
    // Each button refreshes the view, as the resource view does for the selected item.
    QObject::connect(page, &PatchPageController::selectedResourceChanged, [this] { Reshow(); });
  }

  // ResolveSupersession runs after parsing, so the older Clock is superseded before the tree is
  // built. The model is reset and given a BIN root at index 0, and BuildPatchTree appends the
  // patch nodes after it.
  void LoadPacks(const std::string& text) {
    ParsePatchPack(library, SplitDescriptionText(text), "DMOA100");
    ResolveSupersession(library);
    model = {};
    model.nodes.push_back({"BIN", {}, kNoNode, {}});
    BuildPatchTree(library, model);
    // The items of the model, in node order, as the firmware view makes them.
    tree.clear();
    // Items are made in node order, so a node's parent must come before it. A parent with a higher
    // index would still be null here, and the child would land at top level.
    items.assign(model.nodes.size(), nullptr);
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
      const ResourceNode& n = model.nodes[i];
      QTreeWidgetItem* parent = n.parent == kNoNode ? nullptr : items[static_cast<std::size_t>(n.parent)];
      auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
      item->setText(0, QString::fromStdString(n.caption));
      item->setData(0, kResourceNodeRole, QVariant::fromValue(n.data));
      item->setData(0, kResourceNodeIdRole, static_cast<int>(i));
      items[i] = item;
    }
  }
  QTreeWidgetItem* Item(ResourceNodeId id) { return items[static_cast<std::size_t>(id)]; }
  // Walks down from the patches root one backslash-separated caption at a time, taking the first
  // child whose text matches exactly; "Looks\\Screen" goes Looks, then Screen. Any part without a
  // match returns nullptr. An empty path looks for a child with an empty caption.
  QTreeWidgetItem* Folder(const QString& path) {
    QTreeWidgetItem* at = Item(library.patchesRoot);
    for (const QString& part : path.split(QLatin1Char('\\'))) {
      QTreeWidgetItem* next = nullptr;
      for (int i = 0; i < at->childCount() && !next; ++i)
        if (at->child(i)->text(0) == part) next = at->child(i);
      if (!next) return nullptr;
      at = next;
    }
    return at;
  }
  // Runs on every selectedResourceChanged and re-shows whichever view was shown last. A tree item
  // wins over an old-style line, and with neither set nothing is refreshed.
  void Reshow() {
    if (shownItem)
      page->ShowPatchSide(NodeIdOf(shownItem));
    else if (shownLine >= 0)
      page->ShowOldStylePatches(shownLine);
  }
  // Records the item and clears shownLine, so later button refreshes re-show this item. Returns
  // the controller's answer, which is false while the image is closed.
  bool Show(QTreeWidgetItem* item) {
    shownItem = item;
    shownLine = -1;
    return page->ShowPatchSide(NodeIdOf(item));
  }
  const PatchPageControls& ui() { return page->controls(); }
  // topLevelItem gives nullptr past the last row, so callers assert the row count first.
  QTreeWidgetItem* Row(int i) { return ui().patchList->topLevelItem(i); }
  // Gives an empty vector when View cannot cover the range, so a comparison with Bytes fails
  // instead of reading past the image.
  std::vector<std::uint8_t> At(std::uint64_t offset, std::size_t n) {
    const auto v = image.View(offset, n);
    return v ? std::vector<std::uint8_t>(v->begin(), v->end()) : std::vector<std::uint8_t>{};
  }

  MainWindow window;
  FirmwareImage image;
  PatchLibrary library;
  DescriptionLines lines;
  // The line index of the closing bin tag handed to the old-style view; 9 is the index of "</bin>"
  // in the old-style test's lines.
  int binEnd = 0;
  bool open = true;
  testing::ScriptedPrompter prompter;
  ResourceTreeModel model;
  QTreeWidget tree;
  std::vector<QTreeWidgetItem*> items;
  PatchPageController* page = nullptr;
  PackOptionsController* options = nullptr;
  QTreeWidgetItem* shownItem = nullptr;
  // -1 means no old-style view has been shown.
  int shownLine = -1;
};

// The packs land in library.packs in text order: 0 is Clock v2, 1 is Clock v1 (superseded), 2 is
// Alpha and 3 is Menu. Clock v2 changes 0x10, with sub-packs Red (default) at 0x11 and Blue at
// 0x12. Alpha turns one byte at 0x40 into two. Menu's options sit at 0x60, 0x61 (untitled) and
// 0x62 (int16).
const std::string kPacks =
    PackSection("Clock", "2", "Looks\\Screen",
                "<changes>\n<nord offset=\"0x10\" from=\"00\" to=\"01\">\n</changes>\n"
                "<respack title=\"Red\" default=\"yes\">\n<nord offset=\"0x11\" from=\"00\" to=\"02\">\n</respack>\n"
                "<respack title=\"Blue\">\n<nord offset=\"0x12\" from=\"00\" to=\"03\">\n</respack>\n",
                "<author nickname=\"ann\" fullname=\"Ann A\">\n<author nickname=\"bob\">\n"
                "<description short=\"Big clock\" />\n") +
    PackSection("Clock", "1", "Looks\\Screen",
                "<changes>\n<nord offset=\"0x20\" from=\"00\" to=\"01\">\n</changes>\n") +
    PackSection("Alpha", "1", "Looks", "<changes>\n<nord offset=\"0x40\" from=\"00\" to=\"AA BB\">\n</changes>\n") +
    PackSection("Menu", "1", "Looks",
                "<changes>\n<nord offset=\"0x50\" from=\"00\" to=\"01\">\n</changes>\n<options>\n"
                "<check title=\"Fast menu\" type=\"byte\" offset=\"0x60\" on=\"1\" off=\"0\">\n"
                "<list type=\"byte\" offset=\"0x61\" values=\"x=1\">\n"
                "<list title=\"Speed\" type=\"int16\" offset=\"0x62\" values=\"slow=0x0102;fast=0x0304\">\n"
                "</options>\n");

// Built with an empty context, the controllers still build their pages and controls, with no
// library or image behind them.
TEST(PatchPageControls, EveryControlHasItsKindParentAndState) {
  MainWindow window;
  PatchPageController page(window, {});
  PackOptionsController options(window, {});
  EXPECT_EQ(window.EditorPage(kPatchPage), page.controls().page);
  EXPECT_EQ(window.EditorPage(kPackOptionsPage), options.controls().page);
  testing::ExpectControls(&window, kPatchPageControls);
  testing::ExpectControls(&window, kPackOptionsPageControls);
}

TEST_F(PatchPageRig, AFolderListsItsPacksSortedWithTheirStateAndAppliesTheTickedOnes) {
  LoadPacks(kPacks);
  // Clock lives in Looks\Screen, yet it is listed under Looks, so a folder lists the packs of its
  // subfolders too. The rows come sorted by title: Alpha, Clock, Menu, while the text has Clock
  // first.
  ASSERT_TRUE(Show(Folder(QStringLiteral("Looks"))));
  EXPECT_EQ(window.EditorPages()->currentIndex(), kPatchPage);
  EXPECT_TRUE(page->packPageSelected());
  EXPECT_FALSE(ui().patchListPanel->isHidden());
  EXPECT_TRUE(ui().packInfoPanel->isHidden());
  ASSERT_EQ(ui().patchList->topLevelItemCount(), 3);  // the superseded clock is not among them
  EXPECT_EQ(Row(0)->text(0), QStringLiteral("Alpha"));
  EXPECT_EQ(Row(1)->text(0), QStringLiteral("Clock"));
  EXPECT_EQ(Row(1)->text(1), QStringLiteral("2"));
  EXPECT_EQ(Row(2)->text(0), QStringLiteral("Menu"));
  EXPECT_EQ(Row(0)->text(2), QStringLiteral("Not applied"));

  // The description box follows the selected row.
  ui().patchList->setCurrentItem(Row(1));
  // The short description, then the authors' nicknames joined by ", ", then the version, one per
  // line.
  EXPECT_EQ(ui().patchDescriptionEdit->toPlainText(), QStringLiteral("Big clock\nAuthors: ann, bob\nVersion: 2"));

  // Tick the clock and apply: its own change and its default sub-pack go in, nothing else.
  Row(1)->setCheckState(0, Qt::Checked);
  ui().applyCheckedButton->click();
  // 0x10 gets Clock's own change and 0x11 the default Red sub-pack, while Blue's 0x12 and Alpha's
  // 0x40 stay 0.
  EXPECT_EQ(At(0x10, 3), Bytes({1, 2, 0}));
  EXPECT_EQ(At(0x40, 2), Bytes({0, 0}));
  EXPECT_TRUE(image.imageModified());
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].flags & mb::IconMask, mb::IconInformation);
  EXPECT_NE(prompter.boxes[0].text.find("Clock"), std::string::npos) << prompter.boxes[0].text;
  // Two bytes in all: one from the change at 0x10 and one from Red at 0x11.
  EXPECT_EQ(page->lastSummary().totalBytes, 2u);
  // Refreshed from the image, the selected row kept.
  EXPECT_EQ(Row(1)->text(2), QStringLiteral("Applied"));
  EXPECT_EQ(ui().patchList->currentItem(), Row(1));
  // The refresh after applying clears the ticks but keeps the current row.
  EXPECT_EQ(Row(1)->checkState(0), Qt::Unchecked);

  // Tick all and remove: every pack that was applied comes out, with its applied sub-pack.
  ui().checkAllPatchesButton->click();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Row(i)->checkState(0), Qt::Checked);
  ui().uncheckAllPatchesButton->click();
  EXPECT_EQ(Row(0)->checkState(0), Qt::Unchecked);
  Row(1)->setCheckState(0, Qt::Checked);
  ui().removeCheckedButton->click();
  // Removing puts the from bytes back at 0x10 and 0x11.
  EXPECT_EQ(At(0x10, 3), Bytes({0, 0, 0}));
  EXPECT_EQ(Row(1)->text(2), QStringLiteral("Not applied"));

  // Show in tree selects the row's pack node.
  ui().patchList->setCurrentItem(Row(0));
  ui().selectPackButton->click();
  // Row 0 is Alpha, which is packs[2].
  EXPECT_EQ(tree.currentItem(), Item(library.packs[2].node));

  // The superseded clock is listed under its own root.
  ASSERT_TRUE(Show(Item(library.updatesRoot)));
  // Only the superseded Clock v1 sits under the updates root.
  ASSERT_EQ(ui().patchList->topLevelItemCount(), 1);
  EXPECT_EQ(Row(0)->text(1), QStringLiteral("1"));
  ui().patchList->setCurrentItem(Row(0));
  EXPECT_TRUE(ui().patchDescriptionEdit->toPlainText().endsWith(QStringLiteral("Superseded by Clock v2")));
}

TEST_F(PatchPageRig, APackShowsItsPanelAndAppliesWithTheTickedSubPacks) {
  LoadPacks(kPacks);
  ASSERT_TRUE(Show(Item(library.packs[0].node)));
  EXPECT_TRUE(ui().patchListPanel->isHidden());
  EXPECT_FALSE(ui().packInfoPanel->isHidden());
  EXPECT_EQ(library.currentPack, 0);
  EXPECT_EQ(ui().packAuthorsLabel->text(), QStringLiteral("ann, bob"));
  EXPECT_EQ(ui().packVersionLabel->text(), QStringLiteral("Version: 2"));
  EXPECT_EQ(ui().packStatusLabel->text(), QStringLiteral("Not applied"));
  EXPECT_TRUE(ui().packStatusLabel->styleSheet().contains(QStringLiteral("#ff0000")))
      << ui().packStatusLabel->styleSheet().toStdString();
  EXPECT_EQ(ui().packDescriptionRichEdit->toPlainText(), QStringLiteral("Big clock"));
  EXPECT_FALSE(ui().respackGroup->isHidden());
  ASSERT_EQ(ui().respackList->topLevelItemCount(), 2);
  EXPECT_EQ(ui().respackList->topLevelItem(0)->text(0), QStringLiteral("Red"));
  // The default sub-pack starts ticked and the other starts unticked.
  EXPECT_EQ(ui().respackList->topLevelItem(0)->checkState(0), Qt::Checked);
  EXPECT_EQ(ui().respackList->topLevelItem(1)->checkState(0), Qt::Unchecked);

  // Untick Red, tick Blue: the pack and Blue go in.
  ui().respackList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  ui().respackList->topLevelItem(1)->setCheckState(0, Qt::Checked);
  ui().applyPackButton->click();
  // The pack's own byte and Blue's go in, and Red's 0x11 stays 0.
  EXPECT_EQ(At(0x10, 3), Bytes({1, 0, 3}));
  EXPECT_EQ(ui().packStatusLabel->text(), QStringLiteral("Applied"));
  EXPECT_TRUE(ui().packStatusLabel->styleSheet().contains(QStringLiteral("#008000")));
  EXPECT_EQ(ui().respackList->topLevelItem(1)->text(1), QStringLiteral("Applied"));

  // Applying again: the applier says it is applied and writes nothing.
  prompter.boxes.clear();
  // Blue stays ticked from the last apply, so the same selection is asked again.
  ui().respackList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  ui().applyPackButton->click();
  ASSERT_FALSE(prompter.boxes.empty());
  EXPECT_NE(prompter.boxes[0].text.find("already applied"), std::string::npos) << prompter.boxes[0].text;

  // Remove with Blue ticked restores the bytes.
  ui().respackList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  ui().respackList->topLevelItem(1)->setCheckState(0, Qt::Checked);
  ui().removePackButton->click();
  EXPECT_EQ(At(0x10, 3), Bytes({0, 0, 0}));

  // The authors link names each author's fields.
  prompter.boxes.clear();
  page->ShowPackAuthors();
  ASSERT_EQ(prompter.boxes.size(), 1u);
  // Each author's fields on their own lines, with a blank line between authors; bob has no full
  // name, so only his nickname appears.
  EXPECT_EQ(prompter.boxes[0].text, "Nickname: ann\nFull name: Ann A\n\nNickname: bob");

  // A pack without sub-packs hides their group.
  ASSERT_TRUE(Show(Item(library.packs[2].node)));
  // Alpha has no sub-packs.
  EXPECT_TRUE(ui().respackGroup->isHidden());
  EXPECT_EQ(ui().packVersionLabel->text(), QStringLiteral("Version: 1"));
}

TEST_F(PatchPageRig, OldStylePatchesOfADescriptionApplyAndRemove) {
  lines = {"<bin id=\"DMOA100\">",
           "<patches title=\"Patches\">",
           "<patch title=\"Zeta\" desc=\"Last\\nline\">",
           "<change ofs=\"0x30\" from=\"00 00\" to=\"12 34\">",
           "</patch>",
           "<patch title=\"Beta\" desc=\"First\">",
           "<change ofs=\"0x38\" from=\"00\" to=\"55\">",
           "</patch>",
           "</patches>",
           "</bin>"};
  binEnd = 9;
  ASSERT_TRUE(page->ShowOldStylePatches(1));
  shownLine = 1;
  EXPECT_TRUE(page->oldPatchesSelected());
  EXPECT_FALSE(page->packPageSelected());
  // Old-style patches have no pack node to show in the tree.
  EXPECT_FALSE(ui().selectPackButton->isEnabled());
  ASSERT_EQ(ui().patchList->topLevelItemCount(), 2);
  EXPECT_EQ(Row(0)->text(0), QStringLiteral("Beta"));
  EXPECT_EQ(Row(1)->text(0), QStringLiteral("Zeta"));
  EXPECT_EQ(Row(1)->text(1), QStringLiteral("1"));
  ui().patchList->setCurrentItem(Row(1));
  // The desc attribute's backslash-n is shown as a line break.
  EXPECT_EQ(ui().patchDescriptionEdit->toPlainText(), QStringLiteral("Last\nline"));

  Row(1)->setCheckState(0, Qt::Checked);
  ui().applyCheckedButton->click();
  // Only the ticked Zeta is written; Beta's 0x38 stays 0, and the two bytes at 0x30 make the total
  // of 2.
  EXPECT_EQ(At(0x30, 2), Bytes({0x12, 0x34}));
  EXPECT_EQ(At(0x38, 1), Bytes({0}));
  EXPECT_EQ(Row(1)->text(2), QStringLiteral("Applied"));
  EXPECT_EQ(page->lastSummary().totalBytes, 2u);

  Row(1)->setCheckState(0, Qt::Checked);
  ui().removeCheckedButton->click();
  EXPECT_EQ(At(0x30, 2), Bytes({0, 0}));
  EXPECT_EQ(Row(1)->text(2), QStringLiteral("Not applied"));
}

TEST_F(PatchPageRig, TheOptionsPageShowsTheCurrentValuesAndWritesTheChosenOne) {
  LoadPacks(kPacks);
  // Seeding 0x62 with 03 04 makes Speed read as fast (0x0304, big-endian) before the page is
  // shown.
  image.ImageWriteBytes(0x62, Bytes({3, 4}));
  ASSERT_TRUE(options->ShowPackOptions(3));
  EXPECT_EQ(window.EditorPages()->currentIndex(), kPackOptionsPage);
  EXPECT_TRUE(options->selected());
  const PackOptionsControls& o = options->controls();
  // The untitled option has no row.
  ASSERT_EQ(o.packOptionList->topLevelItemCount(), 2);
  EXPECT_EQ(o.packOptionList->topLevelItem(0)->text(0), QStringLiteral("Fast menu"));
  EXPECT_EQ(o.packOptionList->topLevelItem(0)->text(1), QStringLiteral("Off"));
  EXPECT_EQ(o.packOptionList->topLevelItem(1)->text(1), QStringLiteral("fast"));
  EXPECT_EQ(o.packOptionList->currentItem(), o.packOptionList->topLevelItem(0));
  ASSERT_EQ(o.packOptionCombo->count(), 2);
  EXPECT_EQ(o.packOptionCombo->currentText(), QStringLiteral("Off"));

  // Index 0 of the check's combo is On, so its on value 1 is written to 0x60.
  o.packOptionCombo->setCurrentIndex(0);
  o.writeOptionButton->click();
  EXPECT_EQ(At(0x60, 1), Bytes({1}));
  EXPECT_EQ(o.packOptionList->topLevelItem(0)->text(1), QStringLiteral("On"));

  // Another row, its own choices; write slow (big-endian 01 02).
  o.packOptionList->setCurrentItem(o.packOptionList->topLevelItem(1));
  ASSERT_EQ(o.packOptionCombo->count(), 2);
  EXPECT_EQ(o.packOptionCombo->currentText(), QStringLiteral("fast"));
  o.packOptionCombo->setCurrentIndex(0);
  o.writeOptionButton->click();
  EXPECT_EQ(At(0x62, 2), Bytes({1, 2}));
  // Writing Speed leaves the check's byte as written before.
  EXPECT_EQ(At(0x60, 1), Bytes({1}));
  // Back on the first row, the written choice is current.
  o.packOptionList->setCurrentItem(o.packOptionList->topLevelItem(0));
  EXPECT_EQ(o.packOptionCombo->currentText(), QStringLiteral("On"));
  // Writing an option opens no box.
  EXPECT_TRUE(prompter.boxes.empty());

  // No choice chosen: nothing is written.
  const std::vector<std::uint8_t> before(image.usedBytes().begin(), image.usedBytes().end());
  // With no choice chosen, the whole used image is compared, so any write at all would show.
  o.packOptionCombo->setCurrentIndex(-1);
  o.writeOptionButton->click();
  EXPECT_EQ(std::vector<std::uint8_t>(image.usedBytes().begin(), image.usedBytes().end()), before);
}

TEST_F(PatchPageRig, ForgetDropsWhatWasShownAndAClosedImageShowsNothing) {
  LoadPacks(kPacks);
  ASSERT_TRUE(Show(Item(library.packs[0].node)));
  ASSERT_TRUE(options->ShowPackOptions(3));
  // Forget clears both controllers: the current pack goes back to -1 and their lists are emptied.
  page->Forget();
  options->Forget();
  EXPECT_EQ(library.currentPack, -1);
  EXPECT_FALSE(page->packPageSelected());
  EXPECT_FALSE(options->selected());
  EXPECT_EQ(ui().respackList->topLevelItemCount(), 0);
  EXPECT_EQ(options->controls().packOptionList->topLevelItemCount(), 0);
  // The buttons find nothing to work on.
  ui().applyPackButton->click();
  options->controls().writeOptionButton->click();
  EXPECT_TRUE(prompter.boxes.empty());
  // The image getter now returns nullptr, so every Show call below returns false.
  open = false;
  EXPECT_FALSE(Show(Item(library.packs[0].node)));
  EXPECT_FALSE(options->ShowPackOptions(3));
  EXPECT_FALSE(page->ShowOldStylePatches(0));
}

}  // namespace
}  // namespace korvan
