/*
 * Builds and drives the menus page. BuildMenuPage lays out the controls, and the controller wires
 * their signals and passes each edit to the menu editor's routines: ReadMenusElement,
 * BuildMenuTree, ReadMenuSlot, WriteMenuSlot, WriteMenuBlock and RemoveMenuBlock. ShowMenus reads
 * the slots from the description line, builds the command tree from the image and selects the
 * first slot, which fills the item list. Slot offsets and command values travel as kTargetRole
 * data on the rows. While the code itself rewrites controls it sets updating_, so the change
 * handlers do not feed those writes back.
 */
#include "editors/ui/menu_page.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "core/message_box.h"
#include "core/ui/control_build.h"
#include "core/ui/main_window.h"
#include "platform/cp1251.h"
#include "platform/ui/busy_wait.h"

namespace korvan {

using namespace build;

namespace {

// Phone text is Windows-1251 and the controls hold QStrings, so both directions convert. ToPhone
// keeps only the converted text of Utf8ToCp1251's result.
QString FromPhone(const std::string& cp1251) { return QString::fromStdString(Cp1251ToUtf8(cp1251)); }
std::string ToPhone(const QString& text) { return Utf8ToCp1251(text.toStdString()).text; }

// The role under which each row keeps its number: a slot offset in the menu list, and a command
// value in the command tree and the item list.
constexpr int kTargetRole = Qt::UserRole;

// A row without data under this role reads as 0, because QVariant::toUInt gives 0 for an invalid
// value.
std::uint32_t TargetOf(const QListWidgetItem* item) { return item->data(kTargetRole).toUInt(); }

}  // namespace

// The left column takes 3 stretch parts and the right 2. On the left, the command tree gets twice
// the menu list's height. The Remove button starts hidden and is shown only for a slot that holds
// a built menu.
MenuPageControls BuildMenuPage() {
  MenuPageControls c;
  QWidget* page = c.page = Page("MenuPage");
  auto* layout = HBox(page, 6, 6);

  auto* left = new QVBoxLayout;
  left->addWidget(Caption(page, "Menus:"));
  c.menuList = ListView(page, "MenuList", {T("Menu"), T("Points to")});
  c.menuList->setSelectionMode(QAbstractItemView::SingleSelection);
  left->addWidget(c.menuList, 1);
  left->addWidget(Caption(page, "Commands (double-click to add):"));
  c.menuCommandTree = Make<QTreeWidget>(page, "MenuCommandTree");
  c.menuCommandTree->setHeaderHidden(true);
  left->addWidget(c.menuCommandTree, 2);
  layout->addLayout(left, 3);

  auto* right = new QVBoxLayout;
  auto* modes = Row();
  c.menuSlotModeRadio = Make<QRadioButton>(page, "MenuSlotModeRadio", T("One command"));
  c.menuBlockModeRadio = Make<QRadioButton>(page, "MenuBlockModeRadio", T("New menu"));
  c.menuSlotModeRadio->setChecked(true);
  modes->addWidget(c.menuSlotModeRadio);
  modes->addWidget(c.menuBlockModeRadio);
  modes->addStretch(1);
  right->addLayout(modes);
  c.menuNameCaption = Caption(page, "Menu title:");
  right->addWidget(c.menuNameCaption);
  c.menuNameEdit = Edit(page, "MenuNameEdit");
  right->addWidget(c.menuNameEdit);
  right->addWidget(Caption(page, "Items:"));
  c.menuItemList = Make<QListWidget>(page, "MenuItemList");
  right->addWidget(c.menuItemList, 1);
  c.menuItemNameEdit = Edit(page, "MenuItemNameEdit");
  right->addWidget(c.menuItemNameEdit);
  c.menuItemButtonPanel = Panel(page, "MenuItemButtonPanel");
  auto* buttons = HBox(c.menuItemButtonPanel, 0);
  c.menuItemAddButton = Button(c.menuItemButtonPanel, "MenuItemAddButton", "Add");
  c.menuItemDeleteButton = Button(c.menuItemButtonPanel, "MenuItemDeleteButton", "Delete");
  c.menuItemUpButton = Button(c.menuItemButtonPanel, "MenuItemUpButton", "Up");
  c.menuItemDownButton = Button(c.menuItemButtonPanel, "MenuItemDownButton", "Down");
  for (QPushButton* b : {c.menuItemAddButton, c.menuItemDeleteButton, c.menuItemUpButton, c.menuItemDownButton})
    buttons->addWidget(b);
  right->addWidget(c.menuItemButtonPanel);
  auto* actions = Row();
  c.menuWriteButton = Button(page, "MenuWriteButton", "Write");
  c.menuRemoveButton = Button(page, "MenuRemoveButton", "Remove menu");
  c.menuRemoveButton->hide();
  actions->addWidget(c.menuWriteButton);
  actions->addWidget(c.menuRemoveButton);
  actions->addStretch(1);
  right->addLayout(actions);
  // Expands only when visible, which UpdateMenuItemEditor allows in slot mode, where the item list
  // is capped to one row.
  c.filler = new QWidget(page);
  c.filler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  right->addWidget(c.filler, 1);
  layout->addLayout(right, 2);
  return c;
}

// The window is the QObject parent, so the controller is destroyed with it. Each lambda drops the
// signal's arguments because its handler reads the current state from the controls. The last call
// sets visibility for the slot mode that the page starts in.
MenuPageController::MenuPageController(MainWindow& window, MenuPageContext context)
    : QObject(&window), window_(window), ctx_(std::move(context)), ui_(BuildMenuPage()) {
  window.HostEditorPage(kMenuPage, ui_.page);
  // menuList is a two-column QTreeWidget (column 0 the slot name, column 1 what it points to), so
  // its current-item signal is the tree's.
  connect(ui_.menuList, &QTreeWidget::currentItemChanged, this, [this] { MenuListStateChange(); });
  connect(ui_.menuCommandTree, &QTreeWidget::itemDoubleClicked, this, [this] { MenuTreeDblClick(); });
  connect(ui_.menuItemList, &QListWidget::currentRowChanged, this, [this] { MenuItemListSelChange(); });
  connect(ui_.menuItemNameEdit, &QLineEdit::textChanged, this, [this] { MenuItemNameChange(); });
  connect(ui_.menuItemAddButton, &QPushButton::clicked, this, [this] { MenuItemAddClick(); });
  connect(ui_.menuItemDeleteButton, &QPushButton::clicked, this, [this] { MenuItemDeleteClick(); });
  connect(ui_.menuItemUpButton, &QPushButton::clicked, this, [this] { MenuItemUpClick(); });
  connect(ui_.menuItemDownButton, &QPushButton::clicked, this, [this] { MenuItemDownClick(); });
  connect(ui_.menuSlotModeRadio, &QRadioButton::clicked, this, [this] { MenuSlotModeClick(); });
  connect(ui_.menuBlockModeRadio, &QRadioButton::clicked, this, [this] { MenuBlockModeClick(); });
  connect(ui_.menuWriteButton, &QPushButton::clicked, this, [this] { MenuWriteClick(); });
  connect(ui_.menuRemoveButton, &QPushButton::clicked, this, [this] { MenuRemoveClick(); });
  UpdateMenuItemEditor();
}

// Without anchors, the language table and language keep their defaults. The mode is taken only
// from the image's modeC100 flag.
MenuStrings MenuPageController::Strings(const FirmwareImage& image) const {
  MenuStrings s;
  const ResourceTreeAnchors* anchors = ctx_.anchors ? ctx_.anchors() : nullptr;
  if (anchors) {
    s.ctx.main = MainTableOf(*anchors);
    s.language = anchors->currentLanguage;
  }
  s.ctx.mode = {image.modeC100(), false, false};
  return s;
}

void MenuPageController::Error(const std::string& text) {
  // Without a prompter the error is dropped and the page carries on.
  if (ctx_.seams.prompter) ctx_.seams.prompter->MessageBox(text, "", mb::Ok | mb::IconError);
}

bool MenuPageController::blockMode() const { return ui_.menuBlockModeRadio->isChecked(); }

// The blockers keep the clears from firing MenuListStateChange and MenuItemListSelChange against
// half-emptied state. Clearing selected_ stops markSelected from reporting this page.
void MenuPageController::Forget() {
  selected_ = false;
  slot_.reset();
  menus_ = {};
  tree_ = {};
  QSignalBlocker a(ui_.menuList), b(ui_.menuItemList), c(ui_.menuCommandTree);
  ui_.menuList->clear();
  ui_.menuItemList->clear();
  ui_.menuCommandTree->clear();
  ui_.menuNameEdit->clear();
}

// Returns false, changing nothing, when there is no image, no lines, or node.line is out of range.
// Slots are listed with signals blocked so that no selection handler runs before tree_ exists,
// since the slot captions and item rows depend on it.
bool MenuPageController::ShowMenus(const NodeRef& node) {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  const DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
  if (!image || !lines || node.line >= lines->size()) return false;
  Forget();
  window_.SetEditorPage(kMenuPage);
  menus_ = ReadMenusElement((*lines)[node.line]);
  {
    QSignalBlocker quiet(ui_.menuList);
    for (const MenuSlot& slot : menus_.keySlots) {
      auto* row = new QTreeWidgetItem(ui_.menuList, {FromPhone(slot.name), QString()});
      row->setData(0, kTargetRole, slot.offset);
    }
  }
  window_.SetStatusText(1, tr("Reading the phone's menus…"));
  {
    // The build runs for seconds on a large image; what the user gives meanwhile is dropped.
    BusyWait wait;
    wait.Pump();
    tree_ = BuildMenuTree(*image, *lines, node.line, Strings(*image));
  }
  FillCommandTree();
  ShowMenuSlots();
  selected_ = true;
  if (ui_.menuList->topLevelItemCount() > 0) ui_.menuList->setCurrentItem(ui_.menuList->topLevelItem(0));
  MenuListStateChange();
  // Replaces the reading message: it is either the truncation notice or empty.
  window_.SetStatusText(1, tree_.truncated ? tr("Some menu commands were left out: the records run too deep.") : QString());
  return true;
}

// nodes[0] is a root that is not shown, and parent 0 means top level. Items are made in index
// order, so a parent must have a lower index than its child. For example, with {root, A (parent
// 0), B (parent 1)}, A becomes top level and B is placed under A.
void MenuPageController::FillCommandTree() {
  QSignalBlocker quiet(ui_.menuCommandTree);
  ui_.menuCommandTree->clear();
  std::vector<QTreeWidgetItem*> items(tree_.nodes.size(), nullptr);
  for (std::size_t i = 1; i < tree_.nodes.size(); ++i) {
    const MenuCommandNode& n = tree_.nodes[i];
    QTreeWidgetItem* item = n.parent == 0 ? new QTreeWidgetItem(ui_.menuCommandTree) : new QTreeWidgetItem(items[n.parent]);
    item->setText(0, FromPhone(n.caption));
    item->setData(0, kTargetRole, n.value);
    items[i] = item;
  }
}

// Recomputes column 1 for every slot from the current image, so after a write or a removal all
// captions follow the new bytes.
void MenuPageController::ShowMenuSlots() {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  if (!image) return;
  const MenuStrings strings = Strings(*image);
  for (int i = 0; i < ui_.menuList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = ui_.menuList->topLevelItem(i);
    row->setText(1, FromPhone(MenuSlotCaption(*image, tree_, row->data(0, kTargetRole).toUInt(), strings)));
  }
}

// Keeps the slot offset and its column-1 caption. In slot mode, that caption becomes the text of
// the single item row.
void MenuPageController::MenuListStateChange() {
  QTreeWidgetItem* row = ui_.menuList->currentItem();
  if (!row) return;
  slot_ = row->data(0, kTargetRole).toUInt();
  slotCaption_ = row->text(1);
  ShowMenuBlockItems();
}

void MenuPageController::AddItemRow(const QString& caption, std::uint32_t target) {
  auto* item = new QListWidgetItem(caption, ui_.menuItemList);
  item->setData(kTargetRole, target);
}

// updating_ stops the row changes below from reaching UpdateMenuItemEditor part way through; it
// runs once at the end. A slot holding a menu block shows its title and items. Any other slot
// shows one row: its caption and the value it points at.
void MenuPageController::ShowMenuBlockItems() {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  if (!image || !slot_) return;
  updating_ = true;
  ui_.menuItemList->clear();
  const MenuSlotView view = ReadMenuSlot(*image, *slot_, Strings(*image));
  if (view.block) {
    ui_.menuBlockModeRadio->setChecked(true);
    ui_.menuRemoveButton->show();
    ui_.menuNameEdit->setText(FromPhone(view.name));
    for (const MenuItem& item : view.items) AddItemRow(FromPhone(item.caption), item.target);
  } else {
    ui_.menuSlotModeRadio->setChecked(true);
    ui_.menuRemoveButton->hide();
    AddItemRow(slotCaption_, view.value);
  }
  if (ui_.menuItemList->count() > 0) ui_.menuItemList->setCurrentRow(0);
  updating_ = false;
  UpdateMenuItemEditor();
}

// In block mode the item name edit mirrors the current row. In slot mode the list is capped to one
// row: a row hint of 18 with a frame of 1 gives 18+2+4 = 24 pixels, and a hint of 0 (an empty
// list) falls back to 20.
void MenuPageController::UpdateMenuItemEditor() {
  updating_ = true;
  const bool block = blockMode();
  ui_.menuNameEdit->setVisible(block);
  ui_.menuNameCaption->setVisible(block);
  ui_.filler->setVisible(!block);
  ui_.menuItemNameEdit->setVisible(block);
  ui_.menuItemButtonPanel->setVisible(block);
  if (block) {
    QListWidgetItem* current = ui_.menuItemList->currentItem();
    ui_.menuItemNameEdit->setText(current ? current->text() : QString());
    ui_.menuItemList->setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    ui_.menuNameEdit->clear();
    ui_.menuItemNameEdit->clear();
    // One row: the slot points at one command.
    const int row = ui_.menuItemList->sizeHintForRow(0) > 0 ? ui_.menuItemList->sizeHintForRow(0) : 20;
    ui_.menuItemList->setMaximumHeight(row + 2 * ui_.menuItemList->frameWidth() + 4);
  }
  updating_ = false;
}

// A double click goes through the Add button, so both paths share MenuItemAddClick.
void MenuPageController::MenuTreeDblClick() { ui_.menuItemAddButton->click(); }

void MenuPageController::MenuItemListSelChange() {
  if (!updating_) UpdateMenuItemEditor();
}

void MenuPageController::MenuItemNameChange() {
  if (updating_) return;
  if (QListWidgetItem* row = ui_.menuItemList->currentItem()) row->setText(ui_.menuItemNameEdit->text());
}

// In slot mode the list is cleared first, so the chosen command replaces the single row instead of
// adding a second one.
void MenuPageController::MenuItemAddClick() {
  QTreeWidgetItem* command = ui_.menuCommandTree->currentItem();
  if (!command) return;
  updating_ = true;
  if (!blockMode()) ui_.menuItemList->clear();
  AddItemRow(command->text(0), command->data(0, kTargetRole).toUInt());
  ui_.menuItemList->setCurrentRow(ui_.menuItemList->count() - 1);
  updating_ = false;
  UpdateMenuItemEditor();
}

// Selects the row that moved into the gap, or the new last row: deleting index 2 of 3 rows selects
// index 1.
void MenuPageController::MenuItemDeleteClick() {
  const int row = ui_.menuItemList->currentRow();
  if (row < 0) return;
  updating_ = true;
  delete ui_.menuItemList->takeItem(row);
  if (ui_.menuItemList->count() > 0) ui_.menuItemList->setCurrentRow(std::min(row, ui_.menuItemList->count() - 1));
  updating_ = false;
  UpdateMenuItemEditor();
}

// Swaps the text and target of the two items instead of moving them, and the selection then
// follows the moved row to b.
void MenuPageController::SwapRows(int a, int b) {
  QListWidgetItem* x = ui_.menuItemList->item(a);
  QListWidgetItem* y = ui_.menuItemList->item(b);
  const QString text = x->text();
  const QVariant target = x->data(kTargetRole);
  x->setText(y->text());
  x->setData(kTargetRole, y->data(kTargetRole));
  y->setText(text);
  y->setData(kTargetRole, target);
  ui_.menuItemList->setCurrentRow(b);
}

void MenuPageController::MenuItemUpClick() {
  const int row = ui_.menuItemList->currentRow();
  if (row > 0) SwapRows(row, row - 1);
}

void MenuPageController::MenuItemDownClick() {
  const int row = ui_.menuItemList->currentRow();
  if (row >= 0 && row + 1 < ui_.menuItemList->count()) SwapRows(row, row + 1);
}

void MenuPageController::MenuSlotModeClick() { UpdateMenuItemEditor(); }
void MenuPageController::MenuBlockModeClick() { UpdateMenuItemEditor(); }

// Used after a failed block write. Each row whose target matches a command node gets that node's
// caption back; rows with no match keep their edited text.
void MenuPageController::ResetCaptions() {
  for (int i = 0; i < ui_.menuItemList->count(); ++i) {
    QListWidgetItem* row = ui_.menuItemList->item(i);
    if (const auto node = tree_.FindByValue(TargetOf(row))) row->setText(FromPhone(tree_.nodes[*node].caption));
  }
}

// Does nothing without an image, a slot or at least one row. Slot mode writes only row 0's target.
// Block mode sends every row's name, converted to Windows-1251, with its target.
void MenuPageController::MenuWriteClick() {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  if (!image || !slot_ || ui_.menuItemList->count() == 0) return;
  if (!blockMode()) {
    const MenuEditResult r = WriteMenuSlot(*image, *slot_, TargetOf(ui_.menuItemList->item(0)));
    if (!r.ok) Error(r.message);
    ShowMenuSlots();
    return;
  }
  std::vector<MenuItem> items;
  for (int i = 0; i < ui_.menuItemList->count(); ++i)
    items.push_back({ToPhone(ui_.menuItemList->item(i)->text()), TargetOf(ui_.menuItemList->item(i))});
  const MenuEditResult r =
      WriteMenuBlock(*image, menus_, Strings(*image), *slot_, ToPhone(ui_.menuNameEdit->text()), items, ctx_.seams.prompter);
  if (!r.ok) {
    Error(r.message);
    ResetCaptions();
  }
  // Runs whether or not the write succeeded. The slot caption is taken afresh from column 1. The
  // items are reread only on success, so a failed edit stays in the list to try again.
  if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
  ShowMenuSlots();
  if (QTreeWidgetItem* row = ui_.menuList->currentItem()) slotCaption_ = row->text(1);
  if (r.ok) ShowMenuBlockItems();
}

// Acts only in block mode. Afterwards the free space, the captions and the item list are all
// reread from the image.
void MenuPageController::MenuRemoveClick() {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  if (!image || !slot_ || !blockMode()) return;
  const MenuEditResult r = RemoveMenuBlock(*image, menus_, Strings(*image), *slot_);
  if (!r.ok) Error(r.message);
  if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
  ShowMenuSlots();
  if (QTreeWidgetItem* row = ui_.menuList->currentItem()) slotCaption_ = row->text(1);
  ShowMenuBlockItems();
}

std::vector<ResourceKind> MenuPageController::Kinds() const { return {ResourceKind::Menus}; }

EditorPageHandler MenuPageController::Handler() {
  EditorPageHandler h;
  h.page = kMenuPage;
  h.show = [this](const NodeRef& node, const SelectedNode&) { return ShowMenus(node); };
  h.deselect = [this] { Deselect(); };
  // The flag is ORed in, so a true value set elsewhere is kept.
  h.markSelected = [this](EditorSelection& s) { s.menus = s.menus || selected(); };
  h.forget = [this] { Forget(); };
  return h;
}

}  // namespace korvan
