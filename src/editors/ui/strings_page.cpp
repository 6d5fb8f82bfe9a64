/*
 * Shows and edits the strings of a language resource: a table of strings with an edit box,
 * restore, find, go-to, export, import and named bookmarks. StringsPageContextOf builds the
 * context from the firmware commands and the description library; Handler registers the page for
 * Lang and LangList nodes, and its show fills the page through ShowStrings. editor_ holds the rows
 * and does the reads and writes, model_ presents them, and changes reach the view through Refill
 * or RowsChanged. Changes the code makes to the list and the bookmark combo run inside
 * updating_.Run so that StringListSelChange and BookmarkSelChange ignore the signals those changes
 * raise. The handlers do nothing until ShowStrings has set shown_.
 */
#include "editors/ui/strings_page.h"

#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <algorithm>

#include "core/ui/main_window.h"
#include "editors/ui/strings_page_model.h"
#include "firmware/description_library.h"
#include "firmware/ui/firmware_commands.h"
#include "platform/cp1251.h"
#include "platform/ui/qt_text.h"

namespace korvan {

namespace {

// Both the main Return key and the keypad Enter count.
bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Characters that would break the `bookmark` attribute ("name=row,name=row" inside quotes).
bool ValidBookmarkName(std::string_view name) {
  // The check runs on the Windows-1251 bytes after conversion; "a,b" or "x=y" is refused.
  return name.find_first_of(",=\"<>") == std::string_view::npos;
}

}  // namespace

StringsPageContext StringsPageContextOf(FirmwareCommands& firmware, DescriptionLibrary& library, const Seams& seams,
                                        std::function<bool()> replaceInPlace) {
  StringsPageContext page;
  page.image = OpenBinaryImageOf(firmware);
  // The lambdas capture the library and the firmware by reference, so both must outlive the
  // context; the current lines are read on each call, so a later switch of description is seen.
  page.lines = [&library] { return &library.currentLines; };
  page.descriptionModified = [&library] { library.MarkModified(); };
  page.replaceInPlace = std::move(replaceInPlace);
  page.freeSpaceChanged = [&firmware] { firmware.ShowFreeSpace(); };
  // Dialogs go through the firmware commands' seams, built from the given ones.
  page.seams = firmware.DialogSeams(seams);
  return page;
}

StringsPageController::StringsPageController(MainWindow& window, StringsPageContext context)
    : QObject(&window), window_(window), ctx_(std::move(context)), ui_(BuildStringsPage()) {
  window.HostEditorPage(kStringsPage, ui_.page);
  page_ = ui_.page;
  // The model is built over editor_ and is parented to this controller.
  model_ = new StringListModel(editor_, this);
  ui_.stringList->setModel(model_);
  QHeaderView* header = ui_.stringList->horizontalHeader();
  header->setSectionResizeMode(StringListModel::kNumberColumn, QHeaderView::Fixed);
  // The number column has a fixed width: the advance of five digits plus 12 pixels.
  header->resizeSection(StringListModel::kNumberColumn,
                        ui_.stringList->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);

  connect(ui_.stringList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { StringListSelChange(); });
  // Connects a button's clicked signal to a member handler that takes no arguments.
  auto button = [&](QPushButton* b, void (StringsPageController::*handler)()) {
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  button(ui_.stringApplyButton, &StringsPageController::StringApplyClick);
  button(ui_.stringRestoreButton, &StringsPageController::StringRestoreClick);
  button(ui_.stringFindButton, &StringsPageController::StringFindClick);
  button(ui_.stringGotoButton, &StringsPageController::StringGotoClick);
  button(ui_.stringExportButton, &StringsPageController::StringExportAllClick);
  button(ui_.stringExportSelectedButton, &StringsPageController::StringExportSelectedClick);
  button(ui_.stringImportButton, &StringsPageController::StringImportAllClick);
  button(ui_.stringImportFromSelectedButton, &StringsPageController::StringImportFromSelectedClick);
  button(ui_.bookmarkAddButton, &StringsPageController::BookmarkAddClick);
  button(ui_.bookmarkDeleteButton, &StringsPageController::BookmarkDeleteClick);
  // Return in an edit box goes through the key handlers with Qt::Key_Return, so the same checks
  // apply.
  connect(ui_.stringEdit, &QLineEdit::returnPressed, this, [this] { StringEditKeyDown(Qt::Key_Return); });
  connect(ui_.stringFindEdit, &QLineEdit::returnPressed, this, [this] { StringFindKeyDown(Qt::Key_Return); });
  connect(ui_.bookmarkCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] { BookmarkKeyDown(Qt::Key_Return); });
  // activated fires only on the user's choice, not on the index changes FillBookmarks makes.
  connect(ui_.bookmarkCombo, &QComboBox::activated, this, [this](int index) { BookmarkSelChange(index); });
}

std::vector<ResourceKind> StringsPageController::Kinds() const { return {ResourceKind::Lang, ResourceKind::LangList}; }

EditorPageHandler StringsPageController::Handler() {
  EditorPageHandler h;
  h.page = kStringsPage;
  h.show = [this](const NodeRef&, const SelectedNode& selected) {
    // The node's caption is held in Windows-1251 and is converted for the page.
    return ShowStrings(selected.data, FromCp1251(selected.caption));
  };
  h.deselect = [this] { Deselect(); };
  // A page that is deselected, forgotten or failed to fill reports itself as not selected.
  h.markSelected = [this](EditorSelection& s) { s.strings = shown_; };
  h.forget = [this] { Forget(); };
  return h;
}

FirmwareImage* StringsPageController::Image() const {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  // A non-null image with no binary open counts as none.
  return image != nullptr && image->binaryImageOpen() ? image : nullptr;
}

void StringsPageController::Error(const std::string& text) const {
  if (ctx_.seams.prompter) ctx_.seams.prompter->MessageBox(text, "", mb::Ok | mb::IconError);
}

void StringsPageController::Inform(const std::string& text) const {
  if (ctx_.seams.prompter) ctx_.seams.prompter->MessageBox(text, "", mb::Ok | mb::IconInformation);
}

std::optional<std::string> StringsPageController::CodePageText(const QString& text) const {
  const Cp1251Conversion c = Utf8ToCp1251(text.toStdString());
  if (!c.ok()) {
    Error("The text holds characters the firmware's code page cannot store; nothing was written.");
    return std::nullopt;
  }
  // The converted bytes then pass through UnescapeLineFeeds; a failed conversion writes nothing
  // and shows an error.
  return UnescapeLineFeeds(c.text);
}

bool StringsPageController::ShowStrings(const ResourceNodeData& node, const QString& caption) {
  FirmwareImage* image = Image();
  const DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
  // shown_ is cleared first, so any failure below leaves the page counted as not shown.
  shown_ = false;
  if (image == nullptr || lines == nullptr) return false;
  window_.SetEditorPage(kStringsPage);
  Status filled;
  // The fill and the clearing run under updating_, so the selection changes they cause do not run
  // StringListSelChange against half-filled rows.
  updating_.Run([&] {
    model_->Refill([&] { filled = editor_.FillForNode(*image, *lines, node, language_); });
    ui_.bookmarkCombo->clear();
    ui_.stringEdit->clear();
    ui_.stringOriginalLabel->clear();
  });
  if (!filled) {
    Error(filled.message);
    // Returning false makes the resource view hide the pages.
    return false;
  }
  caption_ = caption.toStdString();
  shown_ = true;
  FillBookmarks();
  ui_.stringRestoreButton->hide();
  ui_.stringFindEdit->clear();
  // Selecting the first row runs under updating_ and is ignored, so StringListSelChange is called
  // by hand to fill the edit box.
  if (editor_.RowCount() > 0) {
    SelectOnlyRow(0);
    ui_.stringList->scrollToTop();
  }
  StringListSelChange();
  return true;
}

void StringsPageController::Deselect() {
  shown_ = false;
  // The table keeps its rows; only the shown flag and the language state's selection change.
  language_.NewSelection();
}

void StringsPageController::Forget() {
  shown_ = false;
  // Unlike Deselect, the language state is reset as a whole and the rows are emptied.
  language_ = LanguageState{};
  caption_.clear();
  // When the page widget is gone, the widgets are left alone.
  if (page_.isNull()) return;
  updating_.Run([&] {
    model_->Refill([&] { editor_.Clear(); });
    ui_.bookmarkCombo->clear();
    ui_.stringEdit->clear();
    ui_.stringOriginalLabel->clear();
    ui_.stringFindEdit->clear();
    ui_.stringRestoreButton->hide();
  });
}

std::optional<std::uint32_t> StringsPageController::CurrentRow() const {
  const QModelIndex current = ui_.stringList->selectionModel()->currentIndex();
  // An index past editor_'s rows, such as one left over from before a refill, gives nullopt.
  if (!current.isValid() || static_cast<std::size_t>(current.row()) >= editor_.RowCount()) return std::nullopt;
  return static_cast<std::uint32_t>(current.row());
}

std::vector<std::uint32_t> StringsPageController::SelectedRows() const {
  std::vector<std::uint32_t> rows;
  // Rows outside editor_'s range are dropped, and the rest are sorted ascending.
  for (const QModelIndex& index : ui_.stringList->selectionModel()->selectedRows()) {
    if (index.row() >= 0 && static_cast<std::size_t>(index.row()) < editor_.RowCount())
      rows.push_back(static_cast<std::uint32_t>(index.row()));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

void StringsPageController::SelectOnlyRow(std::uint32_t row) {
  // A row past the end is ignored.
  if (row >= editor_.RowCount()) return;
  const QModelIndex index = model_->index(static_cast<int>(row), StringListModel::kTextColumn);
  // The selection is set under updating_, so callers that want the edit box refilled call
  // StringListSelChange themselves.
  updating_.Run([&] {
    ui_.stringList->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  });
  // A row out of sight comes to the middle of the list, where the rows around it show too.
  const QRect rect = ui_.stringList->visualRect(index);
  if (!ui_.stringList->viewport()->rect().contains(rect)) ui_.stringList->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void StringsPageController::StringListSelChange() {
  // It stays quiet while the code itself changes the list and before a successful ShowStrings.
  if (updating_.active() || !shown_) return;
  const FirmwareImage* image = Image();
  const auto row = CurrentRow();
  if (image == nullptr || !row) return;
  const auto d = editor_.Details(*image, *row);
  if (!d) return;
  ui_.stringEdit->setText(ShownStringText(d->editText));
  ui_.stringOriginalLabel->setText(ShownStringText(d->originalText));
  ui_.stringRestoreButton->setVisible(d->restorable);
  // The row's status goes into part 1 of the status bar.
  window_.SetStatusText(1, QString::fromStdString(d->status));
}

void StringsPageController::AfterRowsChanged(std::span<const std::uint32_t> rows) {
  model_->RowsChanged(rows);
  // Free space is refreshed even when no rows changed.
  if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
}

void StringsPageController::StringApplyClick() {
  FirmwareImage* image = Image();
  const auto row = CurrentRow();
  if (!shown_ || image == nullptr || !row) return;
  const auto text = CodePageText(ui_.stringEdit->text());
  if (!text) return;
  // Replacing in place needs both the callback and its true answer.
  const bool inPlace = ctx_.replaceInPlace && ctx_.replaceInPlace();
  const StringApplyResult r = editor_.Apply(*image, *row, *text, inPlace, ctx_.seams.prompter);
  // An unreachable string still goes through the row refresh; the reselect below waits on r.ok.
  if (r.write == StringWrite::Unreachable) Error("The string lies outside the firmware image; nothing was written.");
  AfterRowsChanged(r.changedRows);
  if (!r.ok) return;
  // The same row is reselected and reread, so the edit box shows what was written.
  SelectOnlyRow(*row);
  StringListSelChange();
}

void StringsPageController::StringEditKeyDown(int key) {
  // An empty edit box ignores Enter; the Apply button has no such check.
  if (IsEnter(key) && !ui_.stringEdit->text().isEmpty()) StringApplyClick();
}

void StringsPageController::StringRestoreClick() {
  FirmwareImage* image = Image();
  if (!shown_ || image == nullptr) return;
  // With no prompter, the restore runs without asking.
  if (ctx_.seams.prompter &&
      ctx_.seams.prompter->MessageBox("Restore the original texts of the selected strings?", "",
                                      mb::YesNo | mb::IconQuestion) != id::Yes)
    return;
  const StringRestoreResult r = editor_.Restore(*image, SelectedRows());
  // Only the rows the restore reports as restored are refreshed.
  AfterRowsChanged(r.restoredRows);
  if (const auto row = CurrentRow()) SelectOnlyRow(*row);
  ui_.stringRestoreButton->hide();
  StringListSelChange();
}

void StringsPageController::StringFindClick() {
  if (!shown_) return;
  // The search runs on Windows-1251 bytes.
  const std::string text = Utf8ToCp1251(ui_.stringFindEdit->text().toStdString()).text;
  const auto r = editor_.Find(text);
  if (!r) return;
  // A found row is selected; otherwise the message the search returns is shown, and an empty
  // result does nothing.
  if (r->row) {
    SelectOnlyRow(*r->row);
    StringListSelChange();
    return;
  }
  Inform(r->message);
}

void StringsPageController::StringFindKeyDown(int key) {
  if (IsEnter(key)) StringFindClick();
}

void StringsPageController::StringGotoClick() {
  if (!shown_ || !ctx_.seams.prompter) return;
  const auto answer = ctx_.seams.prompter->InputBox(
      "", "Go to string number:",
      StringTableEditor::GoToPrefill(CurrentRow().value_or(0)));
  if (!answer) return;
  const auto row = editor_.GoToRow(*answer);
  if (!row) return;
  SelectOnlyRow(*row);
  StringListSelChange();
}

// Export and import share this request; only the title differs.
FileDialogRequest StringsPageController::ExchangeRequest(const char* title) const {
  FileDialogRequest req;
  req.title = title;
  req.filter = std::string(kStringFileFilter);
  req.kind = "strings";
  return req;
}

void StringsPageController::Export(bool selectedOnly) {
  const FirmwareImage* image = Image();
  if (!shown_ || image == nullptr) return;
  // Exporting everything passes an empty row list; exporting the selection with nothing selected
  // stops here.
  const std::vector<std::uint32_t> rows = selectedOnly ? SelectedRows() : std::vector<std::uint32_t>{};
  if (selectedOnly && rows.empty()) return;
  if (!ctx_.seams.chooser) return;
  FileDialogRequest req = ExchangeRequest(selectedOnly ? "Export selected strings" : "Export strings");
  // The default name comes from the node's caption, run through Windows-1251 for
  // StringExportDefaultName and back.
  req.initialName = Cp1251ToUtf8(StringExportDefaultName(Utf8ToCp1251(caption_).text));
  req.defaultExtension = "txt";
  std::optional<FileChoice> choice = ctx_.seams.chooser->SaveFileChoice(req);
  if (!choice) return;
  // The second filter is the stored form's: the name follows the filter the user picked.
  if (choice->filterIndex == 1 && StringFileFormOf(choice->path) != StringFileForm::Utf)
    choice->path.replace_extension(".utf");
  // Only a failed export reports anything.
  if (Status s = editor_.Export(*image, rows, choice->path); !s) Error(s.message);
}

void StringsPageController::StringExportAllClick() { Export(false); }
void StringsPageController::StringExportSelectedClick() { Export(true); }

void StringsPageController::Import(bool fromSelected) {
  FirmwareImage* image = Image();
  if (!shown_ || image == nullptr) return;
  const auto current = CurrentRow();
  if (fromSelected && !current) return;
  if (!ctx_.seams.chooser) return;
  const std::optional<std::filesystem::path> chosen = ctx_.seams.chooser->OpenFile(ExchangeRequest("Import strings"));
  if (!chosen) return;
  const std::filesystem::path& file = *chosen;
  // An import from the selection starts at the current row; a full import starts at row 0.
  const StringImportResult r =
      editor_.Import(*image, fromSelected ? *current : 0, file, fromSelected, ctx_.seams.prompter);
  // Changed rows and the new selection are shown before the status is checked, so a failed import
  // still shows the rows it wrote.
  AfterRowsChanged(r.changedRows);
  if (r.selectRow) SelectOnlyRow(*r.selectRow);
  StringListSelChange();
  if (!r.status) {
    Error(r.status.message);
    return;
  }
  // Only a successful import reports how many of the processed strings were written.
  Inform(std::to_string(r.written) + " of " + std::to_string(r.processed) + " strings were written from \"" +
         file.filename().string() + "\"; the others were unchanged.");
}

void StringsPageController::StringImportAllClick() { Import(false); }
void StringsPageController::StringImportFromSelectedClick() { Import(true); }

void StringsPageController::FillBookmarks() {
  updating_.Run([&] {
    // The combo's order follows editor_'s bookmarks, so an index in the combo is an index into
    // editor_; each item carries its row as data.
    ui_.bookmarkCombo->clear();
    for (const StringBookmark& b : editor_.bookmarks()) {
      ui_.bookmarkCombo->addItem(QString::fromStdString(Cp1251ToUtf8(b.name)), static_cast<unsigned>(b.row));
    }
    // No bookmark shows as chosen after a refill.
    ui_.bookmarkCombo->setCurrentIndex(-1);
    ui_.bookmarkCombo->clearEditText();
  });
}

void StringsPageController::StoreBookmarks() {
  DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
  // The description is marked modified only when storing the bookmarks reports a change.
  if (lines != nullptr && editor_.StoreBookmarks(*lines) && ctx_.descriptionModified) ctx_.descriptionModified();
}

void StringsPageController::BookmarkSelChange(int index) {
  // Index -1 comes from a cleared combo and is ignored.
  if (updating_.active() || !shown_ || index < 0) return;
  const auto row = editor_.BookmarkRow(static_cast<std::size_t>(index));
  if (!row) return;
  SelectOnlyRow(*row);
  StringListSelChange();
}

void StringsPageController::BookmarkKeyDown(int key) {
  // Enter with an empty name does nothing.
  if (IsEnter(key) && !ui_.bookmarkCombo->currentText().isEmpty()) BookmarkAddClick();
}

void StringsPageController::BookmarkAddClick() {
  const auto row = CurrentRow();
  const QString text = ui_.bookmarkCombo->currentText();
  if (!shown_ || !row || text.isEmpty()) return;
  const Cp1251Conversion name = Utf8ToCp1251(text.toStdString());
  // A name that fails conversion or holds one of , = " < > is refused before editor_ sees it.
  if (!name.ok() || !ValidBookmarkName(name.text)) {
    Error("A bookmark's name cannot hold the characters , = \" < > or letters the code page has no byte for.");
    return;
  }
  // When editor_ refuses the bookmark, the combo and the description stay as they are.
  if (!editor_.AddBookmark(name.text, *row)) return;
  updating_.Run([&] {
    // The new item is appended and chosen under updating_, so choosing it does not jump the list.
    ui_.bookmarkCombo->addItem(text, static_cast<unsigned>(*row));
    ui_.bookmarkCombo->setCurrentIndex(ui_.bookmarkCombo->count() - 1);
  });
  StoreBookmarks();
}

void StringsPageController::BookmarkDeleteClick() {
  const int index = ui_.bookmarkCombo->currentIndex();
  if (!shown_ || index < 0) return;
  // The combo's index is used as editor_'s bookmark index; on refusal nothing changes.
  if (!editor_.DeleteBookmark(static_cast<std::size_t>(index))) return;
  updating_.Run([&] {
    // The combo drops the same entry, and no bookmark stays chosen.
    ui_.bookmarkCombo->removeItem(index);
    ui_.bookmarkCombo->setCurrentIndex(-1);
    ui_.bookmarkCombo->clearEditText();
  });
  StoreBookmarks();
}

}  // namespace korvan
