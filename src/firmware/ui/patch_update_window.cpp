/*
 * Builds and drives a modal dialog that sets the packs of one firmware in the library beside the
 * patch server's list and downloads the chosen ones. An opening runs PrepareWindow, which reads
 * the library if it is empty, fills the firmware combo, selects the open image's firmware and
 * rebuilds the rows through RefreshPatchWindow. FetchServerPatchList asks the server, keeps the
 * decoded reply in serverLines_ and merges it into rows_. Download finds each row's entry in
 * serverLines_ through that row's serverLine index, and after any success Reload reads the library
 * again. While busy_ is set the controls are disabled and new requests and downloads return at
 * once; every way of closing sets cancel_, which the running request polls.
 */
#include "firmware/ui/patch_update_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/ui/control_build.h"
#include "firmware/patch_service.h"
#include "platform/cp1251.h"
#include "platform/prompter.h"
#include "platform/ui/busy_wait.h"
#include "platform/ui/qt_text.h"

namespace korvan {

using namespace build;

namespace {

// Column indices of the tree, with kColumns as their count; it also sizes the widths table below.
// kRowRole holds an item's index into rows_ on column 0, so an item still finds its row after the
// header sort reorders the items.
enum Column { kTitle, kAuthors, kInstalled, kServer, kGroup, kShort, kColumns };
constexpr int kRowRole = Qt::UserRole;
// Shown in the server column when the server lists a pack but gives no version text.
constexpr const char* kNoVersion = "(none)";
constexpr int kHeaderPadding = 16;  // the section's margins and its sort arrow
constexpr int kWindowWidth = 553;
constexpr int kWindowHeight = 349;
constexpr int kWindowMargin = 6;
constexpr int kScreenEdge = 16;  // room for the window's frame at the screen's sides

}  // namespace

PatchUpdateWindow::PatchUpdateWindow(QWidget* owner, PatchUpdateContext context)
    : QDialog(owner), ctx_(std::move(context)) {
  setObjectName(QStringLiteral("PatchUpdateWindow"));
  setWindowTitle(tr("Patch server"));
  // Only the minimize button is removed; the other flags stay as they are.
  setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
  // A first size only; the window is sized again once the column widths are known.
  resize(kWindowWidth, kWindowHeight);
  auto* layout = VBox(this, kWindowMargin, 4);

  auto* top = Row();
  firmwareLabel_ = Make<QLabel>(this, "PatchFirmwareLabel", tr("Firmware:"));
  combo_ = Combo(this, "PatchFirmwareCombo", false);
  combo_->setMinimumWidth(160);
  refresh_ = Button(this, "PatchServerRefreshButton", "Ask the server");
  top->addWidget(firmwareLabel_);
  top->addWidget(combo_);
  top->addWidget(refresh_);
  top->addStretch(1);
  layout->addLayout(top);

  list_ = ListView(this, "PatchServerList",
                   {tr("Title"), tr("Authors"), tr("Installed"), tr("On the server"), tr("Group"), tr("Description")});
  // In Column order.
  const int widths[kColumns] = {180, 100, 60, 80, 90, 300};
  // A column is never narrower than its caption, so no header text is cut at the first size. The
  // last one takes what the list has left beside the others, its caption's width at least.
  const QFontMetrics header(list_->header()->font());
  // A sum of the opening widths. If, for example, the "Installed" caption measures 70 px, then 70
  // + 16 = 86 beats 60, so that column gets 86 and the sum grows by 86. The description column is
  // set only to its caption's width, but the sum still counts max(300, caption) for it.
  int columns = 0;
  for (int c = 0; c < kColumns; ++c) {
    const int caption = header.horizontalAdvance(list_->headerItem()->text(c)) + kHeaderPadding;
    columns += std::max(widths[c], caption);
    list_->setColumnWidth(c, c == kShort ? caption : std::max(widths[c], caption));
  }
  list_->header()->setStretchLastSection(true);
  list_->header()->setSectionsClickable(true);
  layout->addWidget(list_, 1);
  // The window opens wide enough for every column at its width (within the screen).
  const int listWidth = columns + 2 * list_->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_);
  // The window is never narrower than 553: the list's width plus the margins on both sides, or 553
  // when that is more.
  int width = std::max(kWindowWidth, listWidth + 2 * kWindowMargin);
  // The cap is the screen's available width less 32 px, but never below 553. On a 1920 px screen,
  // for example, nothing wider than 1888 is asked for.
  if (const QScreen* s = screen()) width = std::min(width, std::max(kWindowWidth, s->availableGeometry().width() - 2 * kScreenEdge));
  resize(width, kWindowHeight);

  auto* bottom = Row();
  downloadChecked_ = Button(this, "PatchDownloadCheckedButton", "Download checked");
  downloadAll_ = Button(this, "PatchDownloadAllButton", "Download all");
  checkAll_ = Button(this, "PatchCheckAllButton", "Check all");
  uncheckAll_ = Button(this, "PatchUncheckAllButton", "Uncheck all");
  close_ = Button(this, "PatchCloseButton", "Close");
  // The stretch pushes Close to the right edge, apart from the other buttons.
  for (QPushButton* b : {downloadChecked_, downloadAll_, checkAll_, uncheckAll_}) bottom->addWidget(b);
  bottom->addStretch(1);
  bottom->addWidget(close_);
  layout->addLayout(bottom);

  auto* strip = Row();
  status_ = Make<QLabel>(this, "PatchStatusLabel", QString());
  // A long status (a pack's title, a server's error) must not widen the window as the rows fill:
  // it goes on to a second line instead of being cut.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status_->setWordWrap(true);
  bar_ = Make<QProgressBar>(this, "PatchProgressBar");
  // It shows only while a request or a checked download runs.
  bar_->hide();
  strip->addWidget(status_, 1);
  strip->addWidget(bar_);
  layout->addLayout(strip);

  // activated fires only on a user's choice, not on setCurrentIndex, so PrepareWindow refreshes
  // the rows itself.
  connect(combo_, &QComboBox::activated, this, [this] { RefreshPatchWindow(); });
  connect(refresh_, &QPushButton::clicked, this, [this] { FetchServerPatchList(); });
  connect(downloadChecked_, &QPushButton::clicked, this, [this] { DownloadCheckedClick(); });
  connect(downloadAll_, &QPushButton::clicked, this, [this] { DownloadAllClick(); });
  connect(checkAll_, &QPushButton::clicked, this, [this] { CheckAllServerClick(); });
  connect(uncheckAll_, &QPushButton::clicked, this, [this] { UncheckAllServerClick(); });
  connect(close_, &QPushButton::clicked, this, [this] { ClosePatchWindowClick(); });
  // A header click sorts through PatchColumnClick rather than through the tree's own sorting.
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int c) { PatchColumnClick(c); });
  // It stays hidden until OpenPatchUpdateWindow runs exec.
  hide();
}

void PatchUpdateWindow::PrepareWindow() {
  // Opened again while a request of the last opening still winds down: the rows it works from
  // stay as they are.
  if (busy_) return;
  // A new opening clears the cancel left by the last close. Otherwise the first request would stop
  // at its first poll.
  cancel_ = false;
  PatchLibrary& library = ctx_.store->Library();
  // The library is read only when it holds no packs; otherwise what is already loaded is used.
  if (library.packs.empty()) {
    PatchLoadRequest request;
    request.programFolder = ctx_.store->programFolder();
    LoadPatchLibrary(library, request);
  }
  FillFirmwareCombo();
  // An open image whose firmware is not among the library's names is appended to the combo, so the
  // server can still be asked for it.
  const std::string open = ctx_.openFirmwareId ? ctx_.openFirmwareId() : std::string();
  if (!open.empty()) {
    const int at = combo_->findText(FromCp1251(open));
    if (at >= 0) combo_->setCurrentIndex(at);
    else {
      combo_->addItem(FromCp1251(open));
      combo_->setCurrentIndex(combo_->count() - 1);
    }
  }
  // With the reply cleared, Download skips every row until the server is asked again, because each
  // serverLine index is then out of range.
  serverLines_.clear();
  RefreshPatchWindow();
}

void PatchUpdateWindow::OpenPatchUpdateWindow() {
  if (busy_) return;
  PrepareWindow();
  // exec runs the modal loop until done ends it.
  exec();
  hide();
}

void PatchUpdateWindow::FillFirmwareCombo() {
  // The combo is refilled from the library at each opening.
  combo_->clear();
  for (const std::string& name : PatchFirmwareNames(ctx_.store->Library())) combo_->addItem(FromCp1251(name));
}

void PatchUpdateWindow::RefreshPatchWindow() {
  ListLocalPatches();
  status_->setText(tr("Packs: %1").arg(rows_.size()));
}

void PatchUpdateWindow::ListLocalPatches() {
  // The combo holds UTF-16 text and the library uses CP1251. firmware_ records which firmware
  // rows_ belong to, for Download and Reload.
  firmware_ = Utf8ToCp1251(combo_->currentText().toStdString()).text;
  rows_ = korvan::ListLocalPatches(ctx_.store->Library(), firmware_);
  ShowRows();
}

void PatchUpdateWindow::ShowRows() {
  // Updates are off while the tree is rebuilt, so it repaints once at the end.
  list_->setUpdatesEnabled(false);
  list_->clear();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const PatchServerRow& r = rows_[i];
    auto* item = new QTreeWidgetItem(list_);
    item->setText(kTitle, FromCp1251(r.title));
    item->setText(kAuthors, FromCp1251(r.authors));
    item->setText(kInstalled, FromCp1251(r.installedVersion));
    // The cell is empty when the server does not list the pack, and shows kNoVersion when the
    // server lists it without a version.
    item->setText(kServer, r.serverHasVersion ? (r.serverVersion.empty() ? tr(kNoVersion) : FromCp1251(r.serverVersion)) : QString());
    item->setText(kGroup, FromCp1251(r.group));
    item->setText(kShort, FromCp1251(r.shortText));
    // This is the item's link to rows_; it survives the header sort.
    item->setData(0, kRowRole, static_cast<qulonglong>(i));
    item->setCheckState(0, r.checked ? Qt::Checked : Qt::Unchecked);
  }
  list_->setUpdatesEnabled(true);
}

void PatchUpdateWindow::SetBusy(bool busy) {
  busy_ = busy;
  // close_ is left out of this list, so Close stays usable during a request and can cancel it.
  for (QWidget* w : std::initializer_list<QWidget*>{combo_, refresh_, downloadChecked_, downloadAll_, checkAll_, uncheckAll_, list_})
    w->setEnabled(!busy);
}

HttpGetResult PatchUpdateWindow::Get(const std::string& url, const std::filesystem::path& output,
                                     const std::string& extension, const PlaceOutput& place) {
  HttpGetRequest r;
  r.url = url;
  r.outputFile = output;
  r.contentExtension = extension;
  r.placeOutput = place;
  // The proxy comes from the settings as they are at the time of each request.
  if (ctx_.update) r.proxy = ProxyOf(ctx_.update());
  // Escape, Close and the close box cancel the request at its next poll.
  r.io.pump = [] { BusyWait::PumpOnce(5); };
  // cancel_ is set by the window's own exits; the BusyWait check covers a cancel asked through the
  // wait.
  r.io.cancelled = [this] { return cancel_ || BusyWait::CancelRequested(); };
  return HttpGet(r);
}

void PatchUpdateWindow::FetchServerPatchList() {
  if (busy_) return;
  // The local rows are rebuilt for the combo's current firmware first, so the reply is merged into
  // fresh rows.
  ListLocalPatches();
  const UpdateSettings update = ctx_.update ? ctx_.update() : UpdateSettings{};
  if (update.url.empty()) {
    status_->setText(tr("Error: no patch server address is set in the options."));
    return;
  }
  SetBusy(true);
  // A range of 0 to 0 makes the bar a busy indicator with no percentage.
  bar_->setRange(0, 0);
  bar_->show();
  status_->setText(tr("Asking the server…"));
  HttpGetResult got;
  bool cancelled = false;
  {
    BusyWait wait(close_);
    got = Get(PatchListQuery(update.url, PatchClientId(ctx_.clientId), firmware_), {}, ".upd");
    // This is read inside the scope, while the wait still exists.
    cancelled = cancel_ || wait.Cancelled();
  }
  bar_->hide();
  SetBusy(false);
  if (!got.ok()) {
    // A cancel is shown only in the status; the message box below is skipped for it.
    const QString why = cancelled ? tr("the request was cancelled") : QString::fromStdString(got.error);
    status_->setText(tr("Error: %1").arg(why));
    if (!cancelled && ctx_.seams.prompter != nullptr)
      ctx_.seams.prompter->MessageBox("The patch server could not be asked: " + got.error, "", mb::Ok | mb::IconError);
    return;
  }
  std::vector<std::string> lines;
  ServerListMerge merge;
  // A reply that does not decode leaves rows_ and serverLines_ as they were, and the status then
  // shows a default-built merge's counts.
  if (DecodeServerList(got.body, lines)) {
    merge = MergeServerList(rows_, ctx_.store->Library(), lines);
    // serverLines_ is replaced only together with the rows whose serverLine indices point into it.
    serverLines_ = std::move(lines);
    ShowRows();
  }
  status_->setText(tr("New: %1, updates: %2").arg(merge.added).arg(merge.updates));
}

bool PatchUpdateWindow::DownloadPatch(const ServerPatchEntry& entry, const std::string& firmware) {
  const UpdateSettings update = ctx_.update ? ctx_.update() : UpdateSettings{};
  std::filesystem::path folder;
  // When the firmware's folder cannot be had, its message goes to the status and nothing is
  // fetched.
  if (Status s = PatchDownloadFolder(ctx_.store->programFolder(), firmware, folder); !s) {
    status_->setText(QString::fromStdString(s.message));
    return false;
  }
  const std::string name = PatchDownloadName(entry.title, entry.version);
  // The extension is the reply's, so the name is settled only once it is known.
  auto place = [&entry](const std::filesystem::path& named, std::string& refusal) {
    // When no free name is found, the refusal text is set and an empty path is returned.
    const auto target = PatchDownloadTarget(named, entry.id);
    if (!target) refusal = "No free file name was found beside " + QuotedPath(named) + ".";
    return target.value_or(std::filesystem::path());
  };
  // The ".smp" name is only the first guess; the place callback settles the final file.
  const HttpGetResult got = Get(PatchPackQuery(update.url, PatchClientId(ctx_.clientId), firmware, entry),
                                folder / (name + ".smp"), ".smp", place);
  return got.ok();
}

void PatchUpdateWindow::Download(bool checkedOnly) {
  if (busy_) return;
  // The loop works from copies: the rows and the server's list may be rebuilt while it waits.
  std::vector<ServerPatchEntry> order;
  // Items are visited in their displayed order, so the packs download in the order the list shows
  // after a sort.
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    const auto index = static_cast<std::size_t>(item->data(0, kRowRole).toULongLong());
    // Rows with no server line are skipped, as are rows whose line index lies past the current
    // reply (for example after PrepareWindow cleared it).
    if (index >= rows_.size() || !rows_[index].serverLine || *rows_[index].serverLine >= serverLines_.size()) continue;
    if (checkedOnly && item->checkState(0) != Qt::Checked) continue;
    order.push_back(ReadServerPatchEntry(serverLines_[*rows_[index].serverLine]));
  }
  if (order.empty()) return;
  // The firmware is copied, since firmware_ can change while the loop waits.
  const std::string firmware = firmware_;
  SetBusy(true);
  // Only "Download checked" shows the bar. "Download all" advances a hidden bar.
  if (checkedOnly) {
    bar_->setRange(0, static_cast<int>(order.size()));
    bar_->setValue(0);
    bar_->show();
  }
  std::size_t fetched = 0, failed = 0;
  bool cancelled = false;
  {
    BusyWait wait(close_);
    // Cancellation is checked before each pack, and the assignment keeps the reason the loop
    // stopped. For example, with a cancel during pack 2 of 3, pack 2 is still counted, then the
    // check ends the loop with cancelled set.
    for (std::size_t k = 0; k < order.size() && !(cancelled = cancel_ || wait.Cancelled()); ++k) {
      status_->setText(tr("Downloading %1/%2 - \"%3\"").arg(k + 1).arg(order.size()).arg(FromCp1251(order[k].title)));
      if (DownloadPatch(order[k], firmware)) ++fetched;
      else ++failed;
      bar_->setValue(static_cast<int>(k + 1));
      // The pump between packs lets the status and the bar repaint and lets Close be handled.
      wait.Pump(5);
    }
    // This catches a cancel during the last pack, which the loop condition does not check again
    // after its final pass.
    cancelled = cancelled || cancel_ || wait.Cancelled();
  }
  bar_->hide();
  SetBusy(false);
  if (cancelled) status_->setText(tr("The downloads were cancelled."));
  else status_->setText(failed ? tr("%1 of %2 packs could not be downloaded.").arg(failed).arg(order.size()) : QString());
  // Packs fetched before a cancel are whole; the library takes them in.
  if (fetched > 0) Reload();
}

void PatchUpdateWindow::Reload() {
  const std::string open = ctx_.openFirmwareId ? ctx_.openFirmwareId() : std::string();
  // When the downloads are for the open image's firmware and the owner supplies a reload, the
  // owner reads its packs again. Otherwise the library is loaded directly with the open firmware's
  // id.
  if (!open.empty() && open == firmware_ && ctx_.reloadForImage) {
    ctx_.reloadForImage();
  } else {
    PatchLoadRequest request;
    request.programFolder = ctx_.store->programFolder();
    request.firmwareId = open;
    LoadPatchLibrary(ctx_.store->Library(), request);
  }
  // The rows are rebuilt so that the installed column reflects the new files.
  ListLocalPatches();
}

void PatchUpdateWindow::DownloadCheckedClick() { Download(true); }
void PatchUpdateWindow::DownloadAllClick() { Download(false); }

void PatchUpdateWindow::CheckAllServerClick() {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) list_->topLevelItem(i)->setCheckState(0, Qt::Checked);
}
void PatchUpdateWindow::UncheckAllServerClick() {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) list_->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

void PatchUpdateWindow::ClosePatchWindowClick() { close(); }

// Items are taken out, sorted stably by the column's lower-cased text with a locale-aware compare,
// and put back. The order is always ascending, so a second click does not reverse it, and ties
// keep their previous order.
void PatchUpdateWindow::PatchColumnClick(int column) {
  std::vector<QTreeWidgetItem*> items;
  while (list_->topLevelItemCount() > 0) items.push_back(list_->takeTopLevelItem(0));
  std::stable_sort(items.begin(), items.end(), [column](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return QString::localeAwareCompare(a->text(column).toLower(), b->text(column).toLower()) < 0;
  });
  for (QTreeWidgetItem* item : items) list_->addTopLevelItem(item);
}

void PatchUpdateWindow::Cancel() {
  // This is set even when idle; PrepareWindow clears it at the next opening.
  cancel_ = true;
  if (busy_) {
    // During a request, the current wait is also told to cancel, so its loop notices without
    // waiting for cancel_ to be polled.
    if (BusyWait* wait = BusyWait::Current()) wait->RequestCancel();
  }
}

void PatchUpdateWindow::done(int result) {
  // A request still running ends at its next poll; the window goes at once.
  Cancel();
  // The request ends at its next poll, while the dialog is dismissed at once.
  QDialog::done(result);
}

void PatchUpdateWindow::closeEvent(QCloseEvent* event) {
  // The close box arrives here as well as through done.
  Cancel();
  QDialog::closeEvent(event);
}

}  // namespace korvan
