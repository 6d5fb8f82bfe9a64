/*
 * Drives the patch page and the pack options page over a PatchPageContext whose getters are called
 * again on every use, so a closed image, a missing tree or an absent getter shows up as null and
 * the method returns without acting. A tree selection enters through ShowPatchSide or
 * ShowOldStylePatches, which fill the shared list through ShowList, or through ShowPack, and view_
 * then decides what the buttons and the description box do. Each apply or remove builds a fresh
 * PatchApplier over the current image, and Finished keeps its summary, refreshes the free space
 * and emits selectedResourceChanged. PackOptionsController remembers the pack it was shown and
 * fills its combo from whichever option row is current.
 */
#include "firmware/ui/patch_page_controller.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTreeWidget>
#include <algorithm>

#include "core/ui/main_window.h"
#include "firmware/description_library.h"
#include "firmware/patch_options.h"
#include "firmware/patch_page.h"
#include "firmware/patch_service.h"
#include "firmware/ui/firmware_commands.h"
#include "firmware/ui/firmware_window.h"
#include "platform/cp1251.h"
#include "platform/ui/qt_text.h"

namespace korvan {

namespace {

// Each row keeps its int key under this role in column 0: a pack index, a sub-pack, a description
// line or an option line; Ticked, ShowList, SelectPackNode and SelectedLine read it back.
constexpr int kRowDataRole = Qt::UserRole;

// Domain texts are Windows-1251 (names) or UTF-8 with CR LF line breaks (composed texts).
QString FromComposedText(const std::string& text) {
  // Only CR LF pairs become LF, so a lone CR is left in place; Windows-1251 names go through
  // FromCp1251 instead.
  return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// 0x00BBGGRR as the label's text colour.
QString ColourStyle(std::uint32_t bgr) {
  // The bytes are written out in RGB order, so 0x000080FF gives "color: #ff8000": 0xFF from the
  // low byte is red, 0x80 is green and 0x00 from the third byte is blue.
  return QStringLiteral("color: #%1%2%3")
      .arg(bgr & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((bgr >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((bgr >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

// Green marks an applied patch and red one that is not; ShowMark pairs this colour with
// AppliedMark's text.
QColor MarkColour(bool applied) { return applied ? QColor(0x00, 0x80, 0x00) : QColor(0xFF, 0x00, 0x00); }

// The new item is a top-level row owned by `list`, and its tick box starts as `ticked`; the stored
// int is what Ticked returns when the box is checked.
QTreeWidgetItem* CheckRow(QTreeWidget* list, const QStringList& texts, int data, bool ticked) {
  auto* item = new QTreeWidgetItem(list, texts);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
  item->setData(0, kRowDataRole, data);
  return item;
}

// The mark's bytes are read as Latin-1 into `column`, which is 2 in the patch list and 1 in the
// resource pack list.
void ShowMark(QTreeWidgetItem* item, int column, bool applied) {
  item->setText(column,
                QString::fromLatin1(AppliedMark(applied).data(), static_cast<qsizetype>(AppliedMark(applied).size())));
  item->setForeground(column, MarkColour(applied));
}

// The patch side has two roots; ShowPatchSide climbs parents until it reaches one of them to learn
// whether the folder lists patches or updates.
bool IsRoot(const ResourceNodeData& d) {
  return d.patchKind == PatchNodeKind::PatchesRoot || d.patchKind == PatchNodeKind::UpdatesRoot;
}

}  // namespace

// Every getter reads the library or the firmware commands when it is called, not now; selectNode
// does nothing while the firmware commands are not attached to a view.
PatchPageContext PatchPageContextOf(FirmwareCommands& firmware, DescriptionLibrary& descriptions,
                                    PatchLibraryStore& patches, const Seams& seams, std::function<bool()> developer) {
  PatchPageContext ctx;
  ctx.image = OpenBinaryImageOf(firmware);
  ctx.lines = [&descriptions] { return &descriptions.currentLines; };
  ctx.binEndLine = [&descriptions] { return descriptions.binEndLine(); };
  ctx.library = &patches.Library();
  ctx.seams = seams;
  ctx.developer = std::move(developer);
  ctx.freeSpaceChanged = [&firmware] { firmware.ShowFreeSpace(); };
  ctx.tree = OpenTreeOf(firmware);
  ctx.selectNode = [&firmware](ResourceNodeId id) {
    if (firmware.attached()) firmware.View().SelectNode(id);
  };
  return ctx;
}

// ---- PatchPageController ------------------------------------------------------------------------

PatchPageController::PatchPageController(MainWindow& window, PatchPageContext context)
    : QObject(&window), window_(window), ctx_(std::move(context)), ui_(BuildPatchPage()) {
  // The page is registered first, so the SetEditorPage(kPatchPage) calls made later by ShowList
  // and ShowPack can switch to it.
  window.HostEditorPage(kPatchPage, ui_.page);
  // Each button's clicked signal calls the member handler on this object, and the connection ends
  // together with the controller.
  auto button = [&](QPushButton* b, void (PatchPageController::*handler)()) {
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  button(ui_.applyCheckedButton, &PatchPageController::ApplyCheckedClick);
  button(ui_.removeCheckedButton, &PatchPageController::RemoveCheckedClick);
  button(ui_.checkAllPatchesButton, &PatchPageController::CheckAllPatchesClick);
  button(ui_.uncheckAllPatchesButton, &PatchPageController::UncheckAllPatchesClick);
  button(ui_.applyPackButton, &PatchPageController::ApplyPackClick);
  button(ui_.removePackButton, &PatchPageController::RemovePackClick);
  button(ui_.selectPackButton, &PatchPageController::SelectPackNode);
  connect(ui_.packAuthorsLink, &QLabel::linkActivated, this, [this] { ShowPackAuthors(); });
  // Clearing or refilling the list would also fire this signal; ShowList blocks it during the fill
  // and calls ShowPatchDescription once afterwards.
  connect(ui_.patchList, &QTreeWidget::currentItemChanged, this, [this] { ShowPatchDescription(); });
}

// A new applier is built for each call, and developer is read at that moment, so a changed setting
// applies to the next button; with no developer getter it is false.
PatchApplier PatchPageController::Applier(FirmwareImage& image) const {
  PatchApplyContext a;
  a.library = ctx_.library;
  a.image = &image;
  a.prompter = ctx_.seams.prompter;
  a.developer = ctx_.developer && ctx_.developer();
  return PatchApplier(a);
}

// A pack node goes to its information panel when the library holds that index, and a root or
// folder gets its pack list. Any other node, or one not marked patchSide, returns false and leaves
// the page untouched.
bool PatchPageController::ShowPatchSide(ResourceNodeId id) {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  const ResourceTreeModel* tree = ctx_.tree ? ctx_.tree() : nullptr;
  const ResourceNode* node = tree != nullptr ? tree->Node(id) : nullptr;
  if (image == nullptr || node == nullptr || !node->data.patchSide) return false;
  const ResourceNodeData& data = node->data;
  if (data.patchKind == PatchNodeKind::Pack) {
    if (ctx_.library->Pack(static_cast<int>(data.patchIndex)) == nullptr) return false;
    ShowPack(static_cast<int>(data.patchIndex));
    return true;
  }
  if (!IsRoot(data) && data.patchKind != PatchNodeKind::Folder) return false;
  // The climb follows parent ids, and Node gives null for a missing one, so a folder that never
  // reaches a root yields false.
  const ResourceNode* root = node;
  while (root != nullptr && !IsRoot(root->data)) root = tree->Node(root->parent);
  if (root == nullptr) return false;
  // The folder's path: the captions below its root.
  const std::string path = PatchFolderPath(*tree, id);
  // The applier is needed here so that each row's applied state is measured against the image as
  // it is now.
  PatchApplier applier = Applier(*image);
  std::vector<PackListRow> packs =
      PackListRows(*ctx_.library, root->data.patchKind == PatchNodeKind::UpdatesRoot, path, applier);
  // A stable sort keeps the library's order among the rows that ComparePatchListItems ranks as
  // equal.
  std::stable_sort(packs.begin(), packs.end(), ComparePatchListItems);
  // Row data is the pack index, which RunChecked passes on to ApplyCheckedPacks or
  // RemoveCheckedPacks.
  std::vector<Row> rows;
  for (const PackListRow& p : packs)
    rows.push_back({p.pack, QString::fromStdString(p.name), QString::fromStdString(p.version), p.applied});
  // The heading names the folder from its root.
  ShowList(View::PackList, FromCp1251(path.empty() ? root->caption : root->caption + "\\" + path), rows);
  return true;
}

// An index outside the description's lines returns false and leaves the page as it is; binEnd is 0
// when no getter is set.
bool PatchPageController::ShowOldStylePatches(int patchesLine) {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  const DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
  if (image == nullptr || lines == nullptr || patchesLine < 0 || static_cast<std::size_t>(patchesLine) >= lines->size())
    return false;
  const int binEnd = ctx_.binEndLine ? ctx_.binEndLine() : 0;
  std::vector<Row> rows;
  // Each row is keyed by its patch's description line and shows the fixed version "1".
  for (const OldStylePatchRow& p : OldStylePatchRows(*lines, patchesLine, binEnd, *image))
    rows.push_back({p.lineIndex, FromCp1251(p.title), QStringLiteral("1"), p.applied});
  // QString's operator< compares UTF-16 code units, so case counts: "Zoom" sorts before "alpha".
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
  ShowList(View::OldStyle, tr("Patches of the description"), rows);
  return true;
}

// The Show in tree button is enabled only for a pack list, because only pack rows have a tree node
// to select.
void PatchPageController::ShowList(View view, const QString& caption, const std::vector<Row>& rows) {
  view_ = view;
  window_.SetEditorPage(kPatchPage);
  ui_.packInfoPanel->hide();
  ui_.patchListPanel->show();
  ui_.patchListCaption->setText(caption);
  ui_.selectPackButton->setEnabled(view == View::PackList);
  // Shown again (after a button), the list keeps its selected row.
  const QTreeWidgetItem* was = ui_.patchList->currentItem();
  // The key of the previous current row is restored only when the same view and heading come back.
  // A list for another folder therefore does not inherit a row whose key happens to be equal.
  const int keep =
      was != nullptr && view == listView_ && caption == listCaption_ ? was->data(0, kRowDataRole).toInt() : -1;
  listView_ = view;
  listCaption_ = caption;
  {
    // With signals blocked, the fill fires no currentItemChanged per row. Ticks start cleared each
    // time, so they do not survive a re-show.
    QSignalBlocker quiet(ui_.patchList);
    ui_.patchList->clear();
    for (const Row& r : rows) {
      QTreeWidgetItem* item = CheckRow(ui_.patchList, {r.name, r.version}, r.data, false);
      ShowMark(item, 2, r.applied);
      if (r.data == keep) ui_.patchList->setCurrentItem(item);
    }
  }
  ShowPatchDescription();
}

// This needs an open image and an existing pack, and ShowPatchSide checks both before calling.
void PatchPageController::ShowPack(int pack) {
  FirmwareImage* image = ctx_.image();
  const PatchPack& p = *ctx_.library->Pack(pack);
  view_ = View::Pack;
  // The library's currentPack is the state that RunPack and ShowPackAuthors later read to find the
  // shown pack.
  ctx_.library->currentPack = pack;
  window_.SetEditorPage(kPatchPage);
  PatchApplier applier = Applier(*image);
  const PackInfo info = PackInfoPanel(p, pack, applier);
  ui_.patchListPanel->hide();
  ui_.packInfoPanel->show();
  ui_.packDescriptionGroup->setTitle(FromCp1251(p.title));
  ui_.packAuthorsLabel->setText(FromComposedText(info.authors));
  ui_.packVersionLabel->setText(FromComposedText(info.version));
  ui_.packStatusLabel->setText(FromComposedText(info.status));
  ui_.packStatusLabel->setStyleSheet(ColourStyle(info.statusColour));
  ui_.respackList->clear();
  // Each sub-pack row is keyed by its subPack number and starts with the tick given by the info;
  // its status goes in column 1.
  for (const RespackRow& r : info.respacks)
    ShowMark(CheckRow(ui_.respackList, {FromComposedText(r.title)}, r.subPack, r.ticked), 1, r.applied);
  // A pack without resource sub-packs hides that group.
  ui_.respackGroup->setVisible(!info.respacks.empty());
  ui_.packDescriptionRichEdit->setPlainText(FromComposedText(info.description));
}

// Only view_ is reset, so the buttons stop acting; listView_ and listCaption_ stay, so showing the
// same list again restores its row.
void PatchPageController::Deselect() { view_ = View::None; }

// The list memory and the library's currentPack are reset as well, so no later ShowList restores a
// row belonging to the old image.
void PatchPageController::Forget() {
  view_ = listView_ = View::None;
  listCaption_.clear();
  ctx_.library->currentPack = -1;
  QSignalBlocker quiet(ui_.patchList);
  ui_.patchList->clear();
  ui_.respackList->clear();
  ui_.patchDescriptionEdit->clear();
  ui_.packDescriptionRichEdit->clear();
  ui_.packInfoPanel->hide();
  ui_.patchListPanel->hide();
}

// Only top-level rows are read, in list order; the keys mean whatever the list's current view
// gives them.
std::vector<int> PatchPageController::Ticked(const QTreeWidget* list) const {
  std::vector<int> out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    if (item->checkState(0) == Qt::Checked) out.push_back(item->data(0, kRowDataRole).toInt());
  }
  return out;
}

// This affects only the patch list; the resource pack ticks are left alone.
void PatchPageController::TickAll(bool ticked) {
  for (int i = 0; i < ui_.patchList->topLevelItemCount(); ++i)
    ui_.patchList->topLevelItem(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

// The summary is kept for lastSummary before the signal goes out, so whatever the signal triggers
// already finds it.
void PatchPageController::Finished(const PatchSummary& summary) {
  summary_ = summary;
  if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
  emit selectedResourceChanged();
}

// In the OldStyle view the ticked keys are description lines, and in the PackList view they are
// pack indices. In the Pack or None view nothing runs.
void PatchPageController::RunChecked(bool apply) {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  if (image == nullptr) return;
  PatchApplier applier = Applier(*image);
  const std::vector<int> ticked = Ticked(ui_.patchList);
  if (view_ == View::OldStyle) {
    const DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
    if (lines == nullptr) return;
    Finished(applier.ApplyOldStylePatches(*lines, ctx_.binEndLine ? ctx_.binEndLine() : 0, ticked, apply));
  } else if (view_ == View::PackList) {
    Finished(apply ? applier.ApplyCheckedPacks(ticked) : applier.RemoveCheckedPacks(ticked));
  }
}

// This acts only while the pack panel is shown and the library's currentPack still names a pack;
// the ticks come from the resource pack list.
void PatchPageController::RunPack(bool apply) {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  const int pack = ctx_.library->currentPack;
  if (image == nullptr || view_ != View::Pack || !ctx_.library->Pack(pack)) return;
  PatchApplier applier = Applier(*image);
  const std::vector<int> ticked = Ticked(ui_.respackList);
  Finished(apply ? applier.ApplyPackClick(pack, ticked) : applier.RemovePackClick(pack, ticked));
}

// The current row, not the ticked rows, names the pack; a pack whose node is kNoNode selects
// nothing.
void PatchPageController::SelectPackNode() {
  const QTreeWidgetItem* row = ui_.patchList->currentItem();
  if (view_ != View::PackList || row == nullptr || !ctx_.selectNode) return;
  const PatchPack* pack = ctx_.library->Pack(row->data(0, kRowDataRole).toInt());
  if (pack == nullptr || pack->node == kNoNode) return;
  ctx_.selectNode(pack->node);
}

// Trailing newlines are trimmed, so "A\nB\n\n" becomes "A\nB"; an empty result gets the fixed
// sentence instead.
void PatchPageController::ShowPackAuthors() {
  const PatchPack* pack = ctx_.library->Pack(ctx_.library->currentPack);
  if (pack == nullptr || view_ != View::Pack) return;
  std::string text = PackAuthorsText(*pack);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty()) text = "The pack names no authors.";
  ctx_.seams.prompter->MessageBox(text, "", mb::Ok | mb::IconInformation);
}

// With no current row the box is emptied. A key outside the lines, or the Pack or None view,
// leaves the old text in place.
void PatchPageController::ShowPatchDescription() {
  const QTreeWidgetItem* row = ui_.patchList->currentItem();
  if (row == nullptr) {
    ui_.patchDescriptionEdit->clear();
    return;
  }
  const int data = row->data(0, kRowDataRole).toInt();
  if (view_ == View::OldStyle) {
    const DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
    if (lines == nullptr || data < 0 || static_cast<std::size_t>(data) >= lines->size()) return;
    ui_.patchDescriptionEdit->setPlainText(
        FromComposedText(OldStylePatchDescription((*lines)[static_cast<std::size_t>(data)])));
  } else if (view_ == View::PackList) {
    ui_.patchDescriptionEdit->setPlainText(FromComposedText(PatchDescriptionText(*ctx_.library, data)));
  }
}

// ---- PackOptionsController ----------------------------------------------------------------------

PackOptionsController::PackOptionsController(MainWindow& window, PatchPageContext context)
    : QObject(&window), window_(window), ctx_(std::move(context)), ui_(BuildPackOptionsPage()) {
  window.HostEditorPage(kPackOptionsPage, ui_.page);
  // A null item, which comes from clearing the list, leaves the combo alone; ShowPackOptions
  // blocks this signal and calls ShowOptionChoices itself.
  connect(ui_.packOptionList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item != nullptr) ShowOptionChoices();
  });
  connect(ui_.writeOptionButton, &QPushButton::clicked, this, [this] { WriteOptionClick(); });
}

// pack_ and selected_ are set before the page switch. The first option row becomes current so that
// the combo has choices to show; with no options, SelectedLine gives -1.
bool PackOptionsController::ShowPackOptions(int pack) {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  const PatchPack* p = ctx_.library->Pack(pack);
  if (image == nullptr || p == nullptr) return false;
  pack_ = pack;
  selected_ = true;
  window_.SetEditorPage(kPackOptionsPage);
  {
    QSignalBlocker quiet(ui_.packOptionList);
    ui_.packOptionList->clear();
    for (const OptionRow& row : PackOptionRows(*p, *image)) {
      auto* item = new QTreeWidgetItem(ui_.packOptionList, {FromCp1251(row.title), FromCp1251(row.current)});
      // The row keeps its option's description line, which ShowOptionChoices and WriteOptionClick
      // pass on to the domain.
      item->setData(0, kRowDataRole, row.lineIndex);
    }
    if (ui_.packOptionList->topLevelItemCount() > 0)
      ui_.packOptionList->setCurrentItem(ui_.packOptionList->topLevelItem(0));
  }
  ShowOptionChoices();
  return true;
}

// Gives -1 when no row is current.
int PackOptionsController::SelectedLine() const {
  const QTreeWidgetItem* item = ui_.packOptionList->currentItem();
  return item == nullptr ? -1 : item->data(0, kRowDataRole).toInt();
}

namespace {
// Signals are blocked during the refill, and the combo's current index becomes choices.current; a
// value of -1 leaves no item selected.
void FillChoices(QComboBox* combo, const OptionChoices& choices) {
  QSignalBlocker quiet(combo);
  combo->clear();
  for (const OptionChoice& c : choices.choices) combo->addItem(FromCp1251(c.name));
  combo->setCurrentIndex(choices.current);
}
}  // namespace

// With no image or pack the combo is emptied. The korvan:: qualifier makes the call reach the free
// domain function rather than this member.
void PackOptionsController::ShowOptionChoices() {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  const PatchPack* p = ctx_.library->Pack(pack_);
  if (image == nullptr || p == nullptr) {
    ui_.packOptionCombo->clear();
    return;
  }
  FillChoices(ui_.packOptionCombo, korvan::ShowOptionChoices(*p, SelectedLine(), *image));
}

// On failure the warning box shows the status message and the list and combo stay as they were. On
// success the combo is refilled from the returned choices.
void PackOptionsController::WriteOptionClick() {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  const PatchPack* p = ctx_.library->Pack(pack_);
  QTreeWidgetItem* row = ui_.packOptionList->currentItem();
  if (image == nullptr || p == nullptr || row == nullptr) return;
  const int choice = ui_.packOptionCombo->currentIndex();
  const OptionWrite written = korvan::WriteOptionClick(*p, SelectedLine(), choice, *image);
  if (!written.status) {
    ctx_.seams.prompter->MessageBox(written.status.message, "", mb::Ok | mb::IconWarning);
    return;
  }
  FillChoices(ui_.packOptionCombo, written.choices);
  // Column 1 is the Value column, and it takes the name of the choice just written.
  row->setText(1, FromCp1251(written.choices.choices[static_cast<std::size_t>(choice)].name));
}

// The list is cleared with its signal blocked, so the clear does not call ShowOptionChoices for a
// pack that is gone.
void PackOptionsController::Forget() {
  pack_ = -1;
  selected_ = false;
  QSignalBlocker quiet(ui_.packOptionList);
  ui_.packOptionList->clear();
  ui_.packOptionCombo->clear();
}

}  // namespace korvan
