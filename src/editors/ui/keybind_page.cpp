/*
 * Builds the key-binding page and runs its controller, which lists a keybind element's keys with
 * the value each one holds and writes a chosen value back into the firmware image. ShowKeyBindings
 * reads the table from the description line and the rows from the image. It fills the list,
 * tagging each item with its row index, and fills the combo in the table's value order, so a combo
 * index is a value index. Selecting a key sets the combo to that row's matched value and enables
 * Apply only for a valid row. Apply writes the value with ApplyKeyValue, then rereads and redraws
 * that one row.
 */
#include "editors/ui/keybind_page.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "core/ui/control_build.h"
#include "core/ui/main_window.h"
#include "editors/resource_kind.h"
#include "editors/ui/resource_view.h"
#include "platform/cp1251.h"
#include "platform/ui/qt_text.h"

namespace korvan {

using namespace build;

namespace {

}  // namespace

KeyBindPageControls BuildKeyBindPage() {
  KeyBindPageControls c;
  QWidget* page = c.page = Page("KeyBindPage");
  auto* layout = VBox(page, 8, 6);
  c.keyList = ListView(page, "KeyList", {T("Key"), T("Value")});
  // Stretch splits the width evenly between the key column and the value column.
  c.keyList->header()->setSectionResizeMode(QHeaderView::Stretch);
  layout->addWidget(c.keyList, 1);
  auto* row = Row();
  row->addWidget(Caption(page, "Value:"));
  c.keyValueCombo = Combo(page, "KeyValueCombo", false);
  c.keyValueCombo->setMinimumWidth(200);
  row->addWidget(c.keyValueCombo, 1);
  c.keyApplyButton = Button(page, "KeyApplyButton", "Apply");
  row->addWidget(c.keyApplyButton);
  layout->addLayout(row);
  return c;
}

KeyBindPageController::KeyBindPageController(MainWindow& window, KeyBindPageContext context)
    : QObject(&window), window_(window), ctx_(std::move(context)), ui_(BuildKeyBindPage()) {
  // The built page is placed in the window's editor page kKeyBindPage.
  window.HostEditorPage(kKeyBindPage, ui_.page);
  // While ShowKeyBindings refills the list, selection changes are ignored; it calls
  // KeyListStateChange itself once the list is filled.
  connect(ui_.keyList, &QTreeWidget::currentItemChanged, this, [this] {
    if (!updating_.active()) KeyListStateChange();
  });
  connect(ui_.keyApplyButton, &QPushButton::clicked, this, [this] { KeyApplyClick(); });
}

std::vector<ResourceKind> KeyBindPageController::Kinds() const { return {ResourceKind::KeyBind}; }

EditorPageHandler KeyBindPageController::Handler() {
  EditorPageHandler h;
  h.page = kKeyBindPage;
  // The SelectedNode argument is not used for key bindings.
  h.show = [this](const NodeRef& node, const SelectedNode&) { return ShowKeyBindings(node); };
  h.deselect = [this] { Deselect(); };
  h.markSelected = [this](EditorSelection& s) { s.keyBindings = shown_; };
  h.forget = [this] { Forget(); };
  return h;
}

void KeyBindPageController::Forget() {
  shown_ = false;
  table_ = {};
  rows_.clear();
  // Clearing the list emits no currentItemChanged.
  QSignalBlocker quiet(ui_.keyList);
  ui_.keyList->clear();
  ui_.keyValueCombo->clear();
}

void KeyBindPageController::ShowRow(int key, const KeyRow& row) {
  // The item is looked up by row index. An index outside the list yields null, and the row is then
  // skipped.
  QTreeWidgetItem* item = ui_.keyList->topLevelItem(key);
  if (item == nullptr) return;
  item->setText(1, row.valid ? FromCp1251(row.valueText) : T("outside the image"));
  // A slot beyond the used end is marked; it cannot be applied.
  item->setForeground(0, row.valid ? ui_.keyList->palette().text() : ui_.keyList->palette().brush(QPalette::Disabled, QPalette::Text));
  item->setToolTip(0, row.valid ? QString() : T("The key's slot lies outside the image."));
}

// shown_ is cleared first, so every early return leaves the page marked as not shown.
bool KeyBindPageController::ShowKeyBindings(const NodeRef& node) {
  FirmwareImage* image = Image();
  const DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
  shown_ = false;
  // node.line must index into the current description's lines.
  if (image == nullptr || lines == nullptr || node.line >= lines->size()) return false;
  line_ = node.line;
  table_ = ReadKeyBindingTable((*lines)[node.line]);
  rows_ = ReadKeyRows(*image, table_);
  updating_.Run([&] {
    QSignalBlocker quiet(ui_.keyList);
    ui_.keyList->clear();
    for (std::size_t k = 0; k < rows_.size(); ++k) {
      auto* item = new QTreeWidgetItem(ui_.keyList);
      item->setText(0, FromCp1251(rows_[k].name));
      // The row index stored under UserRole is what CurrentKey reads back.
      item->setData(0, Qt::UserRole, static_cast<int>(k));
      ShowRow(static_cast<int>(k), rows_[k]);
    }
    // Signals are blocked here, so selecting the first row updates the combo only through the
    // KeyListStateChange call at the end.
    if (!rows_.empty()) ui_.keyList->setCurrentItem(ui_.keyList->topLevelItem(0));
    ui_.keyValueCombo->clear();
    // Values are added in table_.values order, so a combo index equals both the value index passed
    // to ApplyKeyValue and the index in row.match.
    for (const NameValue& v : table_.values) ui_.keyValueCombo->addItem(FromCp1251(v.name));
  });
  shown_ = true;
  // The status bar's resource part spoke of the resource shown before.
  window_.SetStatusText(1, QString());
  KeyListStateChange();
  return true;
}

// Returns -1 when no item is current or when the stored index lies outside rows_, as it does after
// Forget empties rows_.
int KeyBindPageController::CurrentKey() const {
  QTreeWidgetItem* item = ui_.keyList->currentItem();
  if (item == nullptr) return -1;
  const int k = item->data(0, Qt::UserRole).toInt();
  return k >= 0 && static_cast<std::size_t>(k) < rows_.size() ? k : -1;
}

void KeyBindPageController::KeyListStateChange() {
  const int key = CurrentKey();
  // With nothing shown or no key selected, the combo is blanked and Apply is disabled.
  if (!shown_ || key < 0) {
    ui_.keyValueCombo->setCurrentIndex(-1);
    ui_.keyApplyButton->setEnabled(false);
    return;
  }
  const KeyRow& row = rows_[static_cast<std::size_t>(key)];
  // A row whose value matches no table entry blanks the combo.
  ui_.keyValueCombo->setCurrentIndex(row.match ? static_cast<int>(*row.match) : -1);
  ui_.keyApplyButton->setEnabled(row.valid);
}

void KeyBindPageController::KeyApplyClick() {
  FirmwareImage* image = Image();
  const int key = CurrentKey();
  const int value = ui_.keyValueCombo->currentIndex();
  // value is -1 when the combo has no current entry.
  if (!shown_ || image == nullptr || key < 0 || value < 0) return;
  if (Status s = ApplyKeyValue(*image, table_, static_cast<std::size_t>(key), static_cast<std::size_t>(value)); !s) {
    // A failure is reported only when a prompter is present; otherwise the click ends silently.
    if (ctx_.seams.prompter) ctx_.seams.prompter->MessageBox(s.message, "", mb::Ok | mb::IconError);
    return;
  }
  KeyRow& row = rows_[static_cast<std::size_t>(key)];
  // The row is reread from the image, so the validity and match reflect what was actually written.
  row = ReadKeyRow(*image, table_, static_cast<std::size_t>(key));
  // The chosen name, also where an earlier value has the same number.
  row.valueText = table_.values[static_cast<std::size_t>(value)].name;
  // Only this item is redrawn; the combo and the Apply button keep their current state.
  ShowRow(key, row);
}

}  // namespace korvan
