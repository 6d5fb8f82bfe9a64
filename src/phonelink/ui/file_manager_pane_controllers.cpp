/*
 * Drives the two file lists over their PaneModels. PaneController holds the shared row, selection
 * and current-row handling, and sends user-made current-row changes to the preview strip while its
 * updating_ flag keeps programmatic changes from doing so. LocalPaneController reads, sorts and
 * lists a PC folder and keeps the drive box on the place the folder lies in. PhonePaneController
 * asks the phone steps for a listing of FileMan's current directory, copies it, and keeps that
 * directory in step with what the pane shows. Each reload captures the current row first and
 * restores it through SetRows.
 */
#include "phonelink/ui/file_manager_pane_controllers.h"

#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <fstream>


namespace korvan {

namespace {

// Converts the file clock to the system clock, truncates to whole seconds and formats the result
// in local time.
QString LocalTime(std::filesystem::file_time_type t) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  const qint64 secs = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
  return QDateTime::fromSecsSinceEpoch(secs).toLocalTime().toString("dd.MM.yyyy HH:mm");
}

}  // namespace

// ---------------------------------------------------------------- both panes

PaneController::PaneController(FileManagerParts& parts, QTreeView* view, PaneModel* model, QObject* parent)
    : QObject(parent), parts_(parts), ui_(parts.ui), view_(view), model_(model) {
  // The pane is told apart by comparing its view with the phone list. The play button is updated
  // on every change, including ones made while updating_ is set.
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    const bool phone = view_ == ui_.phoneFileList;
    if (!updating_ && i.isValid()) {
      if (phone) preview_->PreviewPhoneFile(i.row(), false);
      else preview_->PreviewPcFile(i.row());
    }
    preview_->UpdatePlayButton();
  });
}

// Returned in ascending row order, whatever order the user selected them in.
std::vector<int> PaneController::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& i : view_->selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Indexes Rows() directly, so it relies on every selected row lying within the model.
std::vector<int> PaneController::SelectedFileRows() const {
  std::vector<int> rows;
  for (int r : SelectedRows())
    if (model_->Rows()[static_cast<std::size_t>(r)].kind == kRowFile) rows.push_back(r);
  return rows;
}

// -1 when the view has no current index, for example on an empty pane.
int PaneController::CurrentRow() const { return view_->currentIndex().isValid() ? view_->currentIndex().row() : -1; }

const PaneRow* PaneController::Row(int row) const {
  if (row < 0 || row >= model_->rowCount()) return nullptr;
  return &model_->Rows()[static_cast<std::size_t>(row)];
}

// Out-of-range rows are clamped, so with 5 rows a request for 9 selects row 4 and -1 selects row
// 0. updating_ is held only around setCurrentIndex, so this selection shows no preview.
void PaneController::SelectRow(int row) {
  if (model_->rowCount() == 0) return;
  row = std::clamp(row, 0, model_->rowCount() - 1);
  updating_ = true;
  view_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  updating_ = false;
  view_->scrollTo(model_->index(row, 0));
}

// Rows not listed keep their selection state.
void PaneController::Deselect(const std::vector<int>& rows) {
  for (int r : rows)
    view_->selectionModel()->select(model_->index(r, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

// Only the selection changes; the current row stays where it was.
void PaneController::SelectAllFiles() {
  view_->selectionModel()->clearSelection();
  for (int i = 0; i < model_->rowCount(); ++i)
    if (model_->Rows()[static_cast<std::size_t>(i)].kind == kRowFile)
      view_->selectionModel()->select(model_->index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Every match is selected in turn, so with duplicate names the last match ends up current and is
// the only one selected.
bool PaneController::SelectRowNamed(const QString& fullName) {
  bool found = false;
  const auto& rows = model_->Rows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].FullName() == fullName) {
      SelectRow(static_cast<int>(i));
      found = true;
    }
  return found;
}

// The count is read before the rows are moved into the model. A model reset drops the view's
// selection, which is why the row is chosen again from the old current row and the new count.
void PaneController::SetRows(std::vector<PaneRow> rows, int selected) {
  const int count = static_cast<int>(rows.size());
  updating_ = true;
  model_->SetRows(std::move(rows));
  updating_ = false;
  SelectRow(RestoredRow(selected, count));
}

// ---------------------------------------------------------------- the PC pane

LocalPaneController::LocalPaneController(FileManagerParts& parts, QObject* parent)
    : PaneController(parts, parts.ui.localFileList, parts.ui.localModel, parent) {
  // Home is read once here, while Desktop and Documents are read again at each FillDriveCombo.
  homeFolder_ = QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString();
  Wire();
}

void LocalPaneController::Wire() {
  connect(ui_.localFileList->header(), &QHeaderView::sectionClicked, this,
          &LocalPaneController::LocalFileListColumnClick);
  // activated is emitted only for a user's choice, so the setCurrentIndex calls in ListLocalDir do
  // not reach DriveComboSelChange.
  connect(ui_.driveCombo, qOverload<int>(&QComboBox::activated), this, &LocalPaneController::DriveComboSelChange);
  // A folder typed into the drive box is gone to as a listed place would be.
  ui_.driveCombo->setInsertPolicy(QComboBox::NoInsert);
  // lineEdit() exists because the panel builds the drive box editable.
  connect(ui_.driveCombo->lineEdit(), &QLineEdit::returnPressed, this, &LocalPaneController::TypedFolderEntered);
}

// The order of choice is: a folder kept from earlier in the session, then the saved setting, then
// the process's working folder. The error_code overloads keep a missing or unreadable folder from
// throwing. The sort goes back to column 0 at every Open.
void LocalPaneController::Open() {
  FillDriveCombo();
  BusyWait::PumpOnce();
  if (folder_.empty()) folder_ = parts_.ctx.settings->fileManager.compPath;
  std::error_code ec;
  if (folder_.empty() || !std::filesystem::is_directory(folder_, ec)) folder_ = std::filesystem::current_path(ec);
  sortColumn_ = 0;
  ListLocalDir();
}

// A row whose entry is negative or past the listing's end gets null.
const LocalEntry* LocalPaneController::Entry(const PaneRow& row) const {
  if (row.entry < 0 || static_cast<std::size_t>(row.entry) >= listing_.size()) return nullptr;
  return &listing_[static_cast<std::size_t>(row.entry)];
}

// fillingDriveBox_ is set while the box is cleared and refilled. Each item's data holds its path:
// first the user mount points read from /proc/self/mounts, then Home, Desktop and Documents.
void LocalPaneController::FillDriveCombo() {
  fillingDriveBox_ = true;
  ui_.driveCombo->clear();
  desktopFolder_ = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
  documentsFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  std::ifstream mounts("/proc/self/mounts");
  for (const std::string& p : UserMountPoints(mounts)) ui_.driveCombo->addItem(Q(p), Q(p));
  ui_.driveCombo->addItem("[Home]", Q(homeFolder_.string()));
  ui_.driveCombo->addItem("[Desktop]", Q(desktopFolder_.string()));
  ui_.driveCombo->addItem("[Documents]", Q(documentsFolder_.string()));
  fillingDriveBox_ = false;
}

// The current row is taken before anything reloads so SetRows can restore it. The header label is
// elided in the middle to the label's width, but never to fewer than 60 pixels.
void LocalPaneController::ListLocalDir() {
  const int selected = CurrentRow();
  const QString folderText = Q(folder_.string());
  ui_.localHeaderPanel->setToolTip(folderText);
  ui_.localHeaderPanel->setText(ui_.localHeaderPanel->fontMetrics().elidedText(
      folderText, Qt::ElideMiddle, std::max(60, ui_.localHeaderPanel->width())));
  // The drive box names the place the folder lies in: a named folder, else its mount point.
  std::vector<DrivePlace> places;
  for (int i = 0; i < ui_.driveCombo->count(); ++i)
    places.push_back({ui_.driveCombo->itemText(i).toStdString(), ui_.driveCombo->itemData(i).toString().toStdString()});
  // When PlaceOfFolder returns -1 the box is left as it was.
  const int place = PlaceOfFolder(places, folder_.string());
  fillingDriveBox_ = true;
  if (place >= 0) {
    ui_.driveCombo->setCurrentIndex(place);
    // The box is editable, so its edit text must be set as well, or the text the user typed would
    // stay shown.
    ui_.driveCombo->setEditText(ui_.driveCombo->itemText(place));
  }
  fillingDriveBox_ = false;
  listing_ = ReadLocalFolder(folder_);
  // The listing is sorted before the rows are built, so each row's entry index refers to the
  // sorted listing_, which Entry and LocalTime then read.
  SortLocalEntries(listing_, sortColumn_);
  PaneRows local = LocalPaneRows(listing_, folder_);
  std::vector<PaneRow> rows;
  for (const PaneItem& item : local.rows) {
    const LocalEntry* e = item.entry >= 0 ? &listing_[static_cast<std::size_t>(item.entry)] : nullptr;
    rows.push_back({item.kind, Q(item.name), Q(item.ext), Q(item.sizeText), e ? LocalTime(e->time) : QString(),
                    item.size, item.entry});
  }
  SetRows(std::move(rows), selected);
  ui_.localTotalsPanel->setText(Q(PaneTotalsText(local.total, local.files, local.folders)));
}

void LocalPaneController::GoTo(std::filesystem::path folder) {
  folder_ = std::move(folder);
  ListLocalDir();
  SelectRow(0);
  ui_.localFileList->setFocus();
}

// The row is copied because ListLocalDir replaces the model's rows, which would leave `at`
// dangling. A file row does nothing here. Going up selects the folder just left.
void LocalPaneController::OpenLocalItem(int row) {
  const PaneRow* at = Row(row);
  if (!parts_.gate.MayStart(ActionGate::During::Listing) || !at) return;
  const PaneRow r = *at;
  if (r.kind == kRowFolder) {
    folder_ /= r.FullName().toStdString();
    ListLocalDir();
    SelectRow(0);
  } else if (r.kind == kRowUp) {
    auto [parent, last] = LocalParent(folder_);
    folder_ = std::move(parent);
    ListLocalDir();
    SelectRowNamed(Q(last));
  }
}

// Re-sorts by relisting the folder; unlike the other local commands this one does not ask the
// gate.
void LocalPaneController::LocalFileListColumnClick(int column) {
  sortColumn_ = column;
  ListLocalDir();
}

void LocalPaneController::DriveComboSelChange(int index) {
  if (!parts_.gate.MayStart(ActionGate::During::Listing) || fillingDriveBox_ || index < 0) return;
  const std::filesystem::path place = ui_.driveCombo->itemData(index).toString().toStdString();
  std::error_code ec;
  // A place that is no longer a directory, such as a removed mount, is ignored and the current
  // listing stays.
  if (!std::filesystem::is_directory(place, ec)) return;
  GoTo(place);
}

void LocalPaneController::TypedFolderEntered() {
  if (!parts_.gate.MayStart(ActionGate::During::Listing)) return;
  if (std::optional<std::filesystem::path> typed = TypedFolder(ui_.driveCombo->currentText().trimmed().toStdString()))
    GoTo(std::move(*typed));
  else
    ListLocalDir();  // puts the current place back
}

void LocalPaneController::DropDownDriveList() {
  if (!parts_.gate.MayStartOnPhone(ActionGate::During::Listing)) return;
  ui_.driveCombo->setFocus();
  ui_.driveCombo->showPopup();
}

void LocalPaneController::GoToRoot() {
  // Relists the root of folder_, for example going from a folder under /home to /.
  folder_ = folder_.root_path();
  ListLocalDir();
  SelectRow(0);
}

// ---------------------------------------------------------------- the phone pane

PhonePaneController::PhonePaneController(FileManagerParts& parts, QObject* parent)
    : PaneController(parts, parts.ui.phoneFileList, parts.ui.phoneModel, parent) {
  connect(ui_.phoneFileList->header(), &QHeaderView::sectionClicked, this,
          &PhonePaneController::PhoneFileListColumnClick);
}

// Clears the model directly, not through SetRows, so no row is restored and no preview follows.
void PhonePaneController::Reset(bool showFree) {
  model_->SetRows({});
  ui_.phoneFileList->setEnabled(true);
  sortColumn_ = 0;
  shownDir_ = "/";
  ui_.phonePathPanel->setText(" /");
  ui_.phoneTotalsPanel->clear();
  ui_.phoneFreePanel->clear();
  ui_.phoneFreePanel->setVisible(showFree);
}

// The listing entry's own name is used when the row points into listing_; otherwise the shown name
// is converted back to the phone's form.
std::string PhonePaneController::NameOf(const PaneRow& row) const {
  if (row.entry >= 0 && static_cast<std::size_t>(row.entry) < listing_.size())
    return ListingName(listing_[static_cast<std::size_t>(row.entry)]);
  return ToPhone(row.FullName());
}

void PhonePaneController::ShowFreeSpace() {
  if (parts_.actions.settings.readFS)
    ui_.phoneFreePanel->setText(
        "Free: " + Q(FormatSizeKb(static_cast<std::uint64_t>(std::max<std::int64_t>(parts_.actions.space.freeBytes, 0)))));
}

void PhonePaneController::ShowingFolder(const std::string& dir) {
  FileMan& fm = parts_.fm();
  fm.SetCurrentDir(dir);
  // CurrentDir is set first because the profile line is looked up for that same folder.
  fm.SetCurrentDirLine(ProfileDirLine(fm.state().ProfileDirs, fm.descriptionLines(), dir));
}

void PhonePaneController::ShowPhoneDir(const std::string& refresh) {
  FileMan& fm = parts_.fm();
  const FileManState& s = fm.state();
  // The path caption shows the folder being asked for before the listing arrives; it is rewritten
  // below once the outcome is known.
  const int selected = CurrentRow();
  ui_.phonePathPanel->setText(" " + FromPhone(s.CurrentDir));
  ShowFreeSpace();
  BusyWait::PumpOnce();
  // The path caption and free space are painted first, and events are pumped once before the
  // listing request starts.
  const PhoneListing* listing = parts_.steps().ListPhoneDir(refresh);
  // During shutdown nothing further is touched.
  if (parts_.ctx.closingDown && parts_.ctx.closingDown()) return;
  if (!listing && mode_->HandlePhoneLinkLost()) return;
  // With no listing and the link still open, the request was refused. With no listing and the link
  // closed, and phone mode not handling it, the code falls through and shows an empty listing.
  if (!listing && s.LinkOpen) {
    // A refused listing shows nothing new: the pane keeps the folder it showed, and so does
    // CurrentDir, or the next copy would go where the user is not looking.
    ShowingFolder(shownDir_);
    ui_.phonePathPanel->setText(" " + FromPhone(s.CurrentDir));
    parts_.SetStatus({});
    parts_.Fail(Q(fm.ListingError()));
    return;
  }
  listing_ = listing ? *listing : PhoneListing{};
  // shownDir_ moves only after a listing arrives, which is what lets a refused listing fall back
  // to it.
  shownDir_ = s.CurrentDir;
  ShowingFolder(s.CurrentDir);
  ShowFreeSpace();
  const PaneRows phone = PhonePaneRows(listing_, PhoneFolderView::Of(s), fm.descriptionLines(),
                                       parts_.actions.space.clusterSize, sortColumn_);
  std::vector<PaneRow> rows;
  for (const PaneItem& item : phone.rows)
    rows.push_back({item.kind, FromPhone(item.name), FromPhone(item.ext), Q(item.sizeText), FromPhone(item.desc),
                    item.size, item.entry});
  ui_.phoneTotalsPanel->setText(Q(PhoneTotalsText(phone)));
  // Totals are set before the rows, and the previous current row is restored within the new
  // folder.
  SetRows(std::move(rows), selected);
  parts_.SetStatus({});
}

void PhonePaneController::OpenPhoneItem(int row) {
  const PaneRow* at = Row(row);
  // The gate check comes before the hold, so a refused open holds nothing. The hold lasts until
  // the function returns, across the listing request.
  if (!parts_.gate.MayStart() || !at) return;
  ProgramBusyHold hold(parts_.fm());
  const PaneRow r = *at;
  FileMan& fm = parts_.fm();
  if (r.kind == kRowFolder) {
    fm.SetCurrentDir(PhoneChildPath(fm.state().CurrentDir, ToPhone(r.FullName())));
    // Row 0 is made current before ShowPhoneDir captures the current row, so the new folder's
    // restore starts from row 0 rather than from the folder row's position in the parent. Row 0 is
    // then selected again after the listing.
    SelectRow(0);
    ShowPhoneDir("");
    SelectRow(0);
  } else if (r.kind == kRowUp) {
    auto [parent, last] = PhoneParent(fm.state().CurrentDir);
    fm.SetCurrentDir(std::move(parent));
    ShowPhoneDir("");
    // The folder just left is selected in its parent's listing.
    SelectRowNamed(FromPhone(last));
  }
}

void PhonePaneController::PhoneFileListColumnClick(int column) {
  // A column click relists over the link, so it asks the gate like any other phone command.
  if (!parts_.gate.MayStart()) return;
  sortColumn_ = column;
  ShowPhoneDir("");
}

void PhonePaneController::GoToTop() {
  // At the top folder nothing is relisted.
  if (parts_.fm().state().CurrentDir == "/") return;
  parts_.fm().SetCurrentDir("/");
  ShowPhoneDir("");
  SelectRow(0);
}

}  // namespace korvan
