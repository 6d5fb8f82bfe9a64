#include "phonelink/ui/file_manager_controller.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMovie>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <fstream>

#include "core/menu_state.h"
#include "core/ui/app_title.h"
#include "core/ui/main_window.h"
#include "phonelink/ems_picture.h"
#include "phonelink/phone_file_replace.h"
#include "phonelink/phone_service.h"
#include "phonelink/ui/suite_order_dialog.h"
#include "pictures/bmp_file.h"
#include "pictures/gif_file.h"
#include "pictures/picture_files.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/ui/busy_wait.h"

namespace korvan {

namespace {

constexpr const char* kFolderWord = "<folder>";

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
QString FromPhone(const std::string& cp1251) { return Q(Cp1251ToUtf8(cp1251)); }
std::string ToPhone(const QString& text) { return Utf8ToCp1251(text.toStdString()).text; }
std::string NameOf(const PhoneListingEntry& e) { return e.name.substr(0, e.name.find('|')); }

QString LocalTime(std::filesystem::file_time_type t) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  const qint64 secs = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
  return QDateTime::fromSecsSinceEpoch(secs).toLocalTime().toString("dd.MM.yyyy HH:mm");
}

QString FormatTotals(std::uint64_t size, int files, int folders) {
  return QString("Files: %1, folders: %2, %3").arg(files).arg(folders).arg(Q(FormatSize(size, true)));
}

// The file manager's own progress: its bar, and pumps that let the abort button through.
class PaneProgress final : public ProgressSink {
 public:
  explicit PaneProgress(QProgressBar* bar) : bar_(bar) {}
  void Show(long long position, long long maximum) override {
    bar_->setRange(0, static_cast<int>(std::max(1LL, maximum)));
    bar_->setValue(static_cast<int>(position));
    bar_->show();
  }
  void Set(long long position) override {
    if (position <= 0) bar_->reset();
    else bar_->setValue(static_cast<int>(position));
  }
  void Hide() override { bar_->reset(); }
  void Pump() override {
    if (BusyWait::PumpOnce(20) && onCancel) onCancel();
  }
  bool Cancelled() const override { return BusyWait::CancelRequested(); }

  std::function<void()> onCancel;  // Escape during a transfer: as the Abort button

 private:
  QProgressBar* bar_;
};

}  // namespace

// While an action runs: the panes, the menu and the toolbar take no input; Abort (and Escape)
// does, and what the user gives meanwhile is dropped by the wait.
class FileManagerController::ActionScope {
 public:
  ActionScope(FileManagerController& c, bool showAbort)
      : c_(c), wait_(showAbort ? c.c_.abortTransferButton : nullptr) {
    c_.inAction_ = true;
    c_.actions_->pcFolder = c_.localFolder_;
    const FileManagerControls& w = c_.c_;
    for (QWidget* x : std::initializer_list<QWidget*>{w.localPanel, w.phonePanel, w.preview.previewPanel,
                                                      w.copyFilesButton, w.renameFileButton, w.newLocalFolderButton,
                                                      w.deleteFilesButton, w.refreshPaneButton, w.playFileButton})
      if (x->isEnabled()) {
        x->setEnabled(false);
        disabled_.push_back(x);
      }
    if (MainWindow* m = c_.ctx_.main) {
      for (QWidget* x : std::initializer_list<QWidget*>{m->MainMenuBar(), m->MainToolbar()})
        if (x && x->isEnabled()) {
          x->setEnabled(false);
          disabled_.push_back(x);
        }
    }
    if (showAbort) w.abortTransferButton->show();
  }
  ~ActionScope() {
    for (QWidget* x : disabled_) x->setEnabled(true);
    c_.c_.abortTransferButton->hide();
    c_.c_.transferProgress->reset();
    c_.actions_->abortRequested = false;
    c_.inAction_ = false;
    c_.SetStatus({});
  }
  ActionScope(const ActionScope&) = delete;
  ActionScope& operator=(const ActionScope&) = delete;

 private:
  FileManagerController& c_;
  std::vector<QWidget*> disabled_;
  BusyWait wait_;
};

FileManagerController::FileManagerController(FileManagerContext context)
    : QObject(context.main), ctx_(std::move(context)) {
  if (!ctx_.runModal) ctx_.runModal = [](QDialog& d) { d.exec(); };
  c_ = BuildFileManagerPanel(ctx_.main->FileManagerPanelHost());
  actions_ = std::make_unique<FileManagerActions>(*ctx_.fm, *ctx_.prompter, ctx_.workFolder);
  actions_->closingDown = ctx_.closingDown;
  auto pane = std::make_unique<PaneProgress>(c_.transferProgress);
  pane->onCancel = [this] {
    if (inAction_ && c_.abortTransferButton->isVisible() && !actions_->abortRequested) AbortTransferClick();
  };
  progress_ = std::move(pane);
  if (ctx_.suiteOrderWindow) suiteOrder_ = new SuiteOrderDialog(ctx_.suiteOrderWindow);
  homeFolder_ = QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString();
  Wire();
  ApplyOptions();
}

FileManagerController::~FileManagerController() = default;

void FileManagerController::SetStatus(const QString& text) {
  if (ctx_.main) ctx_.main->SetStatusText(0, text);
}
void FileManagerController::Warn(const QString& text) {
  (void)ctx_.prompter->MessageBox(text.toStdString(), "", mb::Ok | mb::IconWarning);
}
void FileManagerController::Fail(const QString& text) {
  (void)ctx_.prompter->MessageBox(text.toStdString(), "", mb::Ok | mb::IconError);
}

void FileManagerController::ApplyOptions() {
  const korvan::FileManagerSettings& s = ctx_.settings->fileManager;
  updatingControls_ = true;
  c_.preview.convertMelodiesCheck->setChecked(s.autoMel);
  c_.preview.convertPicturesCheck->setChecked(s.autoAni);
  c_.preview.previewPhoneFilesCheck->setChecked(s.phonePreview);
  c_.preview.fitPreviewCheck->setChecked(s.autoZoomView);
  updatingControls_ = false;
  FileManagerActionOptions& o = actions_->settings;
  o.autoMel = s.autoMel;
  o.autoAni = s.autoAni;
  o.readFS = s.readFS && !ctx_.settings->connection.pimsMode;
  o.integralSpace = s.integralSpace;
  o.sortJava = s.sortJava;
  o.addHiddenMidlets = ctx_.settings->connection.addHiddenMidlets;
}

void FileManagerController::Wire() {
  const PreviewControls& p = c_.preview;
  korvan::FileManagerSettings& s = ctx_.settings->fileManager;
  auto option = [this](QCheckBox* box, bool& value, bool redraw) {
    connect(box, &QCheckBox::toggled, this, [this, &value, redraw](bool on) {
      if (updatingControls_) return;
      value = on;
      ApplyOptions();
      if (redraw && previewShown_) RenderPreview();
    });
  };
  option(p.convertMelodiesCheck, s.autoMel, false);
  option(p.convertPicturesCheck, s.autoAni, false);
  option(p.previewPhoneFilesCheck, s.phonePreview, false);
  option(p.fitPreviewCheck, s.autoZoomView, true);

  connect(c_.copyFilesButton, &QPushButton::clicked, this, &FileManagerController::CopySelectedFiles);
  connect(c_.deleteFilesButton, &QPushButton::clicked, this, &FileManagerController::DeleteSelectedFiles);
  connect(c_.renameFileButton, &QPushButton::clicked, this, &FileManagerController::RenameSelectedFile);
  connect(c_.newLocalFolderButton, &QPushButton::clicked, this, &FileManagerController::NewLocalFolderClick);
  connect(c_.refreshPaneButton, &QPushButton::clicked, this, &FileManagerController::RefreshFilePane);
  connect(c_.abortTransferButton, &QPushButton::clicked, this, &FileManagerController::AbortTransferClick);
  connect(c_.playFileButton, &QPushButton::clicked, this, &FileManagerController::PlaySelectedMelody);
  connect(p.copyPreviewButton, &QPushButton::clicked, this, &FileManagerController::CopyPreviewClick);
  connect(p.pastePreviewButton, &QPushButton::clicked, this, &FileManagerController::PastePreviewClick);
  connect(p.savePreviewToPcButton, &QPushButton::clicked, this, &FileManagerController::SavePreviewToPc);
  connect(p.savePreviewToPhoneButton, &QPushButton::clicked, this, &FileManagerController::SavePreviewToPhone);
  connect(p.previewBrightnessCombo, &QComboBox::currentTextChanged, this,
          &FileManagerController::PreviewBrightnessChange);
  // Enter shows the brightness in force as "N%" and adds nothing to the list.
  p.previewBrightnessCombo->setInsertPolicy(QComboBox::NoInsert);
  connect(p.previewBrightnessCombo->lineEdit(), &QLineEdit::returnPressed, this,
          &FileManagerController::PreviewBrightnessEnter);
  connect(c_.driveCombo, qOverload<int>(&QComboBox::activated), this, &FileManagerController::DriveComboSelChange);
  // A folder typed into the drive box is gone to as a listed place would be.
  c_.driveCombo->setInsertPolicy(QComboBox::NoInsert);
  connect(c_.driveCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    if (BusyOtherThanListing()) return;
    const std::filesystem::path typed = c_.driveCombo->currentText().trimmed().toStdString();
    std::error_code ec;
    if (typed.is_absolute() && std::filesystem::is_directory(typed, ec)) {
      localFolder_ = typed.lexically_normal();
      if (localFolder_.has_filename() == false && localFolder_ != localFolder_.root_path())
        localFolder_ = localFolder_.parent_path();
      ListLocalDir();
      SelectRow(false, 0);
      c_.localFileList->setFocus();
    } else {
      ListLocalDir();  // puts the current place back
    }
  });

  for (QTreeView* v : {c_.localFileList, c_.phoneFileList}) {
    const bool phone = v == c_.phoneFileList;
    v->installEventFilter(this);
    connect(v, &QTreeView::doubleClicked, this, [this, phone](const QModelIndex& i) {
      phone ? PhoneFileListDblClick(i.row()) : LocalFileListDblClick(i.row());
    });
    connect(v->header(), &QHeaderView::sectionClicked, this, [this, phone](int column) {
      phone ? PhoneFileListColumnClick(column) : LocalFileListColumnClick(column);
    });
  }
  connect(c_.localFileList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) {
            if (!updatingControls_ && i.isValid()) PreviewPcFile(i.row());
            UpdatePlayButton();
          });
  connect(c_.phoneFileList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) {
            if (!updatingControls_ && i.isValid()) PreviewPhoneFile(i.row(), false);
            UpdatePlayButton();
          });
  if (ctx_.main) {
    auto previous = ctx_.main->onResize;
    ctx_.main->onResize = [previous] {
      if (previous) previous();
    };
  }
}

bool FileManagerController::eventFilter(QObject* watched, QEvent* event) {
  const bool phone = watched == c_.phoneFileList;
  if (watched != c_.localFileList && !phone) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::FocusIn) FocusPane(phone);
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (PaneKey(phone, key->key(), key->modifiers())) return true;
  }
  return QObject::eventFilter(watched, event);
}

void FileManagerController::FocusPane(bool phonePane) {
  phoneFocused_ = phonePane;
  c_.newLocalFolderButton->setEnabled(!phonePane);
  c_.copyFilesButton->setEnabled(true);
  c_.renameFileButton->setEnabled(true);
  c_.deleteFilesButton->setEnabled(true);
  UpdatePlayButton();
}

// ---------------------------------------------------------------- the switch and the link

void FileManagerController::TogglePhoneMode() {
  if (ctx_.firmware && !ctx_.firmware->CloseFirmware(true)) return;
  ProgramBusyHold hold(*ctx_.fm);
  if (PhoneMode()) {
    if (ctx_.fm->IsBusy() || inAction_) return;
    const std::string model = ctx_.fm->state.PhoneModel;
    CloseFileManager();
    // The panes go and the link with them: say so, or the switch looks as if it did nothing.
    SetStatus("Phone mode is off: the link to " + FromPhone(model) + " is closed.");
    return;
  }
  ctx_.main->ShowMainArea(MainArea::None);
  SetTitlePhone(ctx_.main, {});
  OpenFileManager();
  if (ctx_.updateMenuState) ctx_.updateMenuState();
}

void FileManagerController::InstallHooks() {
  FileManHooks hooks;
  hooks.status = [this](const std::string& t) { SetStatus(Q(t)); };
  hooks.error = [this](const std::string& t) { Fail(Q(t)); };
  // No information callback: the file manager has no use for the connect notices.
  hooks.progress = progress_.get();
  // The description holding the phone's profile becomes the current one.
  hooks.profileLines = [this]() -> const DescriptionLines* {
    DescriptionLibrary* lib = ctx_.library;
    if (!lib) return nullptr;
    const std::string& model = ctx_.fm->state.PhoneModel;
    for (std::size_t i = 0; i < lib->files.size(); ++i) {
      bool open = false;
      for (const std::string& line : lib->files[i].lines) {
        if (line.empty() || line[0] == ';') continue;
        if (!open && line.find("<filemanager") != std::string::npos &&
            FmTagAttribute(line, "model").find(model) != std::string::npos && !model.empty())
          open = true;
        else if (open && line.find("</filemanager") != std::string::npos) {
          if (lib->currentIndex != static_cast<int>(i)) (void)lib->SelectDescription(static_cast<int>(i));
          return &lib->currentLines;
        }
      }
    }
    return &lib->currentLines;
  };
  ctx_.fm->SetHooks(hooks);
}

void FileManagerController::FillDriveCombo() {
  updatingControls_ = true;
  c_.driveCombo->clear();
  desktopFolder_ = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
  documentsFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  std::vector<std::string> places = {"/"};
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, type, rest;
  while (mounts >> device >> point >> type && std::getline(mounts, rest)) {
    const bool user = point.rfind("/media/", 0) == 0 || point.rfind("/mnt/", 0) == 0 ||
                      point.rfind("/run/media/", 0) == 0 || point == "/home";
    if (user && std::find(places.begin(), places.end(), point) == places.end()) places.push_back(point);
  }
  for (const std::string& p : places) c_.driveCombo->addItem(Q(p), Q(p));
  c_.driveCombo->addItem("[Home]", Q(homeFolder_.string()));
  c_.driveCombo->addItem("[Desktop]", Q(desktopFolder_.string()));
  c_.driveCombo->addItem("[Documents]", Q(documentsFolder_.string()));
  updatingControls_ = false;
}

void FileManagerController::OpenFileManager() {
  FileManState& s = ctx_.fm->state;
  for (;;) {
    s.PhoneMode = false;
    FileManConnectionSettings& conn = ctx_.settings->connection;
    const bool portUnknown = conn.portName.empty() && (conn.portNumber < 1 || conn.portNumber > 16);
    const bool ask = conn.askSettings || portUnknown;
    conn.askSettings = false;
    // The dialog shows what the settings hold, and hands back what the user chose.
    ApplyConnectionSettings(conn, s);
    if (ask && ctx_.askConnectionSettings && !ctx_.askConnectionSettings()) return;
    ApplyConnectionSettings(conn, s);
    s.PimsMode = conn.pimsMode;
    s.BlockingTransport = conn.blockingTransport;
    s.UafamPaths = conn.uafamPaths;
    s.AddHiddenMidlets = conn.addHiddenMidlets;
    s.BaudRate = s.BaudRate < 9600 ? 9600 : s.BaudRate > 921600 ? 115200 : s.BaudRate;
    ApplyOptions();
    SetStatus("Connecting to the phone...");

    s.PhoneMode = true;
    ctx_.main->ShowMainArea(MainArea::FileManager);
    c_.phoneModel->SetRows({});
    c_.phoneFileList->setEnabled(true);
    c_.localFileList->setEnabled(true);
    FillDriveCombo();
    BusyWait::PumpOnce();
    if (localFolder_.empty()) localFolder_ = ctx_.settings->fileManager.compPath;
    std::error_code ec;
    if (localFolder_.empty() || !std::filesystem::is_directory(localFolder_, ec))
      localFolder_ = std::filesystem::current_path(ec);
    localSortColumn_ = phoneSortColumn_ = 0;
    ListLocalDir();
    c_.phonePathPanel->setText(" /");
    c_.phoneTotalsPanel->clear();
    c_.phoneFreePanel->clear();
    c_.phoneFreePanel->setVisible(actions_->settings.readFS);
    c_.transferProgress->reset();
    c_.abortTransferButton->hide();
    actions_->abortRequested = false;
    BusyWait::PumpOnce();

    InstallHooks();
    s.ShowErrors = true;
    const int result = ctx_.fm->FmConnect();
    if (result == kPortNotOpened || result == kNoAtzAnswer) {
      CloseFileManager();
      if (!ctx_.askConnectionSettings) return;
      ctx_.settings->connection.askSettings = true;
      continue;
    }
    if (result != kConnected) {
      CloseFileManager();
      return;
    }
    break;
  }
  SetTitlePhone(ctx_.main, FromPhone(s.PhoneModel));
  shownPhoneDir_ = "/";
  actions_->ReadProfileSpace();
  if (actions_->settings.readFS) actions_->ComputeFreeSpace();
  s.CurrentDir = "/";
  ShowPhoneDir("");
  if (!PhoneMode()) return;
  SelectRow(false, 0);
  c_.localFileList->setFocus();
  FocusPane(false);
  SetStatus({});
  if (ctx_.updateMenuState) ctx_.updateMenuState();
}

void FileManagerController::CloseFileManager() {
  if (ctx_.player && ctx_.player->IsPlaying()) ctx_.player->Stop();
  ctx_.fm->FmDisconnect();
  ctx_.settings->fileManager.compPath = localFolder_;
  HidePreview();
  localListing_.clear();
  // The image panes come back with the next image opened.
  c_.host->hide();
  ctx_.main->SetStatusText(0, {});
  ctx_.main->SetStatusText(1, {});
  SetTitlePhone(ctx_.main, {});
  if (ctx_.updateMenuState) ctx_.updateMenuState();
}

void FileManagerController::ConnectionSettingsMenuClick() {
  if (PhoneMode() && (ctx_.fm->IsBusy() || inAction_)) return;
  if (PhoneMode()) CloseFileManager();
  ctx_.settings->connection.askSettings = true;
  FileManagerMenuClick();
}

void FileManagerController::CloseFileManagerClick() {
  if (PhoneMode() && (ctx_.fm->IsBusy() || inAction_)) return;
  if (PhoneMode()) CloseFileManager();
}

bool FileManagerController::HandlePhoneLinkLost() {
  if (!actions_->IsPhoneLinkLost()) return false;
  ProgramBusyHold hold(*ctx_.fm);
  static bool reconnecting = false;
  CloseFileManager();
  Fail("The link to the phone was lost.");
  // One reconnect at a time: a phone that answers the greeting but not the listing ends here.
  if (!reconnecting) {
    reconnecting = true;
    OpenFileManager();
    reconnecting = false;
  }
  if (ctx_.updateMenuState) ctx_.updateMenuState();
  return true;
}

bool FileManagerController::BusyOtherThanListing() const {
  return (ctx_.fm->IsBusy() && ctx_.fm->state.ReceiveState != kListing) || inAction_;
}

// ---------------------------------------------------------------- listings

std::vector<int> FileManagerController::SelectedRows(bool phonePane) const {
  QTreeView* v = phonePane ? c_.phoneFileList : c_.localFileList;
  std::vector<int> rows;
  for (const QModelIndex& i : v->selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

int FileManagerController::CurrentRow(bool phonePane) const {
  QTreeView* v = phonePane ? c_.phoneFileList : c_.localFileList;
  return v->currentIndex().isValid() ? v->currentIndex().row() : -1;
}

void FileManagerController::SelectRow(bool phonePane, int row) {
  QTreeView* v = phonePane ? c_.phoneFileList : c_.localFileList;
  PaneModel* m = phonePane ? c_.phoneModel : c_.localModel;
  if (m->rowCount() == 0) return;
  row = std::clamp(row, 0, m->rowCount() - 1);
  updatingControls_ = true;
  v->selectionModel()->setCurrentIndex(m->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  updatingControls_ = false;
  v->scrollTo(m->index(row, 0));
}

void FileManagerController::Deselect(bool phonePane, const std::vector<int>& rows) {
  QTreeView* v = phonePane ? c_.phoneFileList : c_.localFileList;
  PaneModel* m = phonePane ? c_.phoneModel : c_.localModel;
  for (int r : rows) v->selectionModel()->select(m->index(r, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void FileManagerController::ListLocalDir() {
  const int selected = CurrentRow(false);
  std::error_code ec;
  const QString folderText = Q(localFolder_.string());
  c_.localHeaderPanel->setToolTip(folderText);
  c_.localHeaderPanel->setText(
      c_.localHeaderPanel->fontMetrics().elidedText(folderText, Qt::ElideMiddle, std::max(60, c_.localHeaderPanel->width())));
  // The drive box names the place the folder lies in: a named folder, else its mount point.
  int place = -1;
  std::size_t longest = 0;
  for (int i = 0; i < c_.driveCombo->count(); ++i) {
    const std::string p = c_.driveCombo->itemData(i).toString().toStdString();
    if (p.empty()) continue;
    const std::string f = localFolder_.string();
    if (f == p) {
      place = i;
      break;
    }
    if (p.size() > longest && c_.driveCombo->itemText(i).startsWith('/') &&
        f.compare(0, p.size(), p) == 0 && (p == "/" || f[p.size()] == '/')) {
      place = i;
      longest = p.size();
    }
  }
  updatingControls_ = true;
  if (place >= 0) {
    c_.driveCombo->setCurrentIndex(place);
    c_.driveCombo->setEditText(c_.driveCombo->itemText(place));
  }
  updatingControls_ = false;
  localListing_.clear();
  for (auto it = std::filesystem::directory_iterator(localFolder_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    LocalEntry e;
    std::error_code ec2;
    e.name = it->path().filename().string();
    e.folder = it->is_directory(ec2);
    if (!e.folder) e.size = it->file_size(ec2);
    if (ec2) e.size = 0;
    e.time = it->last_write_time(ec2);
    localListing_.push_back(std::move(e));
  }
  const int column = localSortColumn_;
  std::stable_sort(localListing_.begin(), localListing_.end(), [column](const LocalEntry& a, const LocalEntry& b) {
    if (a.folder != b.folder) return a.folder;
    switch (column) {
      case 0: return LowerAscii(a.name) < LowerAscii(b.name);
      case 1: return LowerAscii(SplitExtension(a.name).second) < LowerAscii(SplitExtension(b.name).second);
      case 2: return a.size < b.size;
      case 3: return a.time < b.time;
      default: return false;
    }
  });
  std::vector<PaneRow> rows;
  if (localFolder_ != localFolder_.root_path()) rows.push_back({kRowUp, " ..", "", kFolderWord, "", 0, -1});
  std::uint64_t total = 0;
  int files = 0, folders = 0;
  for (std::size_t i = 0; i < localListing_.size(); ++i) {
    const LocalEntry& e = localListing_[i];
    const auto [stem, ext] = SplitExtension(e.name);
    PaneRow r{e.folder ? kRowFolder : kRowFile, Q(stem), Q(ext), e.folder ? QString(kFolderWord) : Q(FormatSize(e.size, false)),
              LocalTime(e.time), static_cast<std::int64_t>(e.size), static_cast<int>(i)};
    rows.push_back(std::move(r));
    if (e.folder) {
      ++folders;
    } else {
      ++files;
      total += e.size;
    }
  }
  const int count = static_cast<int>(rows.size());
  updatingControls_ = true;
  c_.localModel->SetRows(std::move(rows));
  updatingControls_ = false;
  SelectRow(false, selected < 0 ? 0 : std::min(selected, count - 1));
  c_.localTotalsPanel->setText(FormatTotals(total, files, folders));
}

void FileManagerController::ShowPhoneDir(const std::string& refresh) {
  FileManState& s = ctx_.fm->state;
  const int selected = CurrentRow(true);
  c_.phonePathPanel->setText(" " + FromPhone(s.CurrentDir));
  auto showFree = [&] {
    if (actions_->settings.readFS)
      c_.phoneFreePanel->setText(
          "Free: " + Q(FormatSizeKb(static_cast<std::uint64_t>(std::max<std::int64_t>(actions_->space.freeBytes, 0)))));
  };
  showFree();
  const DescriptionLines* lines = ctx_.fm->descriptionLines();
  auto dirLineOf = [&](const std::string& dir) -> std::string {
    for (const auto& [name, index] : s.ProfileDirs)
      if (name == dir && lines && index >= 0 && static_cast<std::size_t>(index) < lines->size())
        return (*lines)[static_cast<std::size_t>(index)];
    return {};
  };
  const PhoneDirProfile here = ReadDirProfile(dirLineOf(s.CurrentDir));
  const std::uint64_t cluster = here.cluster > 0 ? here.cluster : actions_->space.clusterSize;
  std::vector<PaneRow> rows;
  if (s.CurrentDir != "/") rows.push_back({kRowUp, " ..", "", kFolderWord, FromPhone(here.desc), 0, -1});
  BusyWait::PumpOnce();
  const PhoneListing* listing = ctx_.fm->FmListDirectory(refresh);
  if (ctx_.closingDown && ctx_.closingDown()) return;
  if (!listing && HandlePhoneLinkLost()) return;
  if (!listing && s.LinkOpen) {
    // A refused listing shows nothing new: the pane keeps the folder it showed, and so does
    // CurrentDir, or the next copy would go where the user is not looking.
    s.CurrentDir = shownPhoneDir_;
    s.CurrentDirLine = dirLineOf(s.CurrentDir);
    c_.phonePathPanel->setText(" " + FromPhone(s.CurrentDir));
    c_.transferProgress->reset();
    SetStatus({});
    Fail(Q(ctx_.fm->ListingError()));
    return;
  }
  phoneListing_ = listing ? *listing : PhoneListing{};
  shownPhoneDir_ = s.CurrentDir;
  s.CurrentDirLine = dirLineOf(s.CurrentDir);
  showFree();
  const std::string prefix = s.CurrentDir == "/" ? std::string() : s.CurrentDir;
  auto isProfileDir = [&](const std::string& path) {
    return std::any_of(s.ProfileDirs.begin(), s.ProfileDirs.end(), [&](const auto& d) { return d.first == path; });
  };
  std::uint64_t total = 0, rounded = 0;
  int files = 0, folders = 0;
  std::vector<std::string> shownFolders;
  for (std::size_t i = 0; i < phoneListing_.size(); ++i) {
    const std::string name = NameOf(phoneListing_[i]);
    const std::int64_t size = phoneListing_[i].size;
    const bool folder = ((s.PimsMode || s.UafamPaths) && size == -1) || isProfileDir(prefix + "/" + name);
    const auto [stem, ext] = SplitExtension(name);
    PaneRow r{folder ? kRowFolder : kRowFile, FromPhone(stem), FromPhone(ext), {}, {}, size, static_cast<int>(i)};
    if (folder) {
      r.sizeText = kFolderWord;
      r.column3 = FromPhone(ReadDirProfile(dirLineOf(prefix + "/" + name)).desc);
      shownFolders.push_back(name);
      ++folders;
    } else {
      r.sizeText = Q(FormatSize(static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0)), false));
      total += static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
      rounded += RoundUpToCluster(size, cluster);
      ++files;
    }
    rows.push_back(std::move(r));
  }
  // The profile's folders below this one, also where the phone's listing leaves them out.
  for (const auto& [path, index] : s.ProfileDirs) {
    if (path.size() <= prefix.size() + 1 || path.compare(0, prefix.size() + 1, prefix + "/") != 0) continue;
    const std::string name = path.substr(prefix.size() + 1);
    if (name.find('/') != std::string::npos || std::find(shownFolders.begin(), shownFolders.end(), name) != shownFolders.end())
      continue;
    const auto [stem, ext] = SplitExtension(name);
    rows.push_back({kRowFolder, FromPhone(stem), FromPhone(ext), kFolderWord, FromPhone(ReadDirProfile(dirLineOf(path)).desc), 0, -1});
    ++folders;
  }
  c_.phoneTotalsPanel->setText(FormatTotals(total, files, folders) + ", " + Q(FormatSizeKb(rounded)) + " on the phone");
  const int column = phoneSortColumn_;
  std::stable_sort(rows.begin(), rows.end(), [column](const PaneRow& a, const PaneRow& b) {
    return ComparePhoneItems({a.kind, ToPhone(a.name), ToPhone(a.ext), a.size}, {b.kind, ToPhone(b.name), ToPhone(b.ext), b.size},
                             column);
  });
  const int count = static_cast<int>(rows.size());
  updatingControls_ = true;
  c_.phoneModel->SetRows(std::move(rows));
  updatingControls_ = false;
  SelectRow(true, selected < 0 ? 0 : std::min(selected, count - 1));
  c_.transferProgress->reset();
  SetStatus({});
}

std::string FileManagerController::PhoneFolderOfRow(const PaneRow& row) const {
  const std::string& dir = ctx_.fm->state.CurrentDir;
  const std::string name = ToPhone(row.FullName());
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// ---------------------------------------------------------------- navigation

void FileManagerController::OpenLocalItem(int row) {
  if (BusyOtherThanListing() || row < 0 || row >= c_.localModel->rowCount()) return;
  const PaneRow r = c_.localModel->Rows()[static_cast<std::size_t>(row)];
  if (r.kind == kRowFolder) {
    localFolder_ /= r.FullName().toStdString();
    ListLocalDir();
    SelectRow(false, 0);
  } else if (r.kind == kRowUp) {
    const std::string last = localFolder_.filename().string();
    localFolder_ = localFolder_.parent_path();
    ListLocalDir();
    const auto& rows = c_.localModel->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].FullName().toStdString() == last) SelectRow(false, static_cast<int>(i));
  }
}

void FileManagerController::OpenPhoneItem(int row) {
  if (ctx_.fm->IsBusy() || inAction_ || row < 0 || row >= c_.phoneModel->rowCount()) return;
  ProgramBusyHold hold(*ctx_.fm);
  const PaneRow r = c_.phoneModel->Rows()[static_cast<std::size_t>(row)];
  FileManState& s = ctx_.fm->state;
  if (r.kind == kRowFolder) {
    s.CurrentDir = PhoneFolderOfRow(r);
    SelectRow(true, 0);
    ShowPhoneDir("");
    SelectRow(true, 0);
  } else if (r.kind == kRowUp) {
    const std::size_t slash = s.CurrentDir.rfind('/');
    const std::string last = s.CurrentDir.substr(slash + 1);
    s.CurrentDir = slash == 0 || slash == std::string::npos ? "/" : s.CurrentDir.substr(0, slash);
    ShowPhoneDir("");
    const auto& rows = c_.phoneModel->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (ToPhone(rows[i].FullName()) == last) SelectRow(true, static_cast<int>(i));
  }
}

void FileManagerController::LocalFileListDblClick(int row) {
  if (BusyOtherThanListing() || row < 0 || row >= c_.localModel->rowCount()) return;
  const PaneRow& r = c_.localModel->Rows()[static_cast<std::size_t>(row)];
  if (r.kind != kRowFile) return OpenLocalItem(row);
  const std::string ext = LowerAscii(r.ext.toStdString());
  if (ext == "mmf" || ext == "mid" || ext == "wav") {
    if (ctx_.player && ctx_.player->IsPlaying()) PlaySelectedMelody();
    PlaySelectedMelody();
    return;
  }
  PreviewPcFile(row);
}

void FileManagerController::PhoneFileListDblClick(int row) {
  if (ctx_.fm->IsBusy() || inAction_ || row < 0 || row >= c_.phoneModel->rowCount()) return;
  const PaneRow& r = c_.phoneModel->Rows()[static_cast<std::size_t>(row)];
  if (r.kind != kRowFile) return OpenPhoneItem(row);
  const std::string ext = LowerAscii(r.ext.toStdString());
  if (ext == "mmf" || ext == "mid" || ext == "wav") {
    if (ctx_.player && ctx_.player->IsPlaying()) PlaySelectedMelody();
    PlaySelectedMelody();
    return;
  }
  if (r.FullName().toLower() == "idledisplay.cfg") return OpenExtraDesktopEditor();
  PreviewPhoneFile(row, true);
}

void FileManagerController::LocalFileListColumnClick(int column) {
  localSortColumn_ = column;
  ListLocalDir();
}

void FileManagerController::PhoneFileListColumnClick(int column) {
  if (ctx_.fm->IsBusy() || inAction_) return;
  phoneSortColumn_ = column;
  ShowPhoneDir("");
}

void FileManagerController::DriveComboSelChange(int index) {
  if (BusyOtherThanListing() || updatingControls_ || index < 0) return;
  const std::filesystem::path place = c_.driveCombo->itemData(index).toString().toStdString();
  std::error_code ec;
  if (!std::filesystem::is_directory(place, ec)) return;
  localFolder_ = place;
  ListLocalDir();
  SelectRow(false, 0);
  c_.localFileList->setFocus();
}

void FileManagerController::DropDownDriveList() {
  if (!PhoneMode() || BusyOtherThanListing()) return;
  c_.driveCombo->setFocus();
  c_.driveCombo->showPopup();
}

bool FileManagerController::PaneKey(bool phone, int key, Qt::KeyboardModifiers modifiers) {
  if (phone ? (ctx_.fm->IsBusy() || inAction_) : BusyOtherThanListing()) return false;
  QTreeView* v = phone ? c_.phoneFileList : c_.localFileList;
  PaneModel* m = phone ? c_.phoneModel : c_.localModel;
  auto press = [](QPushButton* b) {
    if (b->isEnabled()) b->click();
    return true;
  };
  const bool ctrl = modifiers & Qt::ControlModifier;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      phone ? PhoneFileListDblClick(CurrentRow(true)) : LocalFileListDblClick(CurrentRow(false));
      return true;
    case Qt::Key_Tab:
      (phone ? c_.localFileList : c_.phoneFileList)->setFocus();
      FocusPane(!phone);
      return true;
    case Qt::Key_F4: return press(c_.playFileButton);
    case Qt::Key_F5: FocusPane(phone); return press(c_.copyFilesButton);
    case Qt::Key_F6: FocusPane(phone); return press(c_.renameFileButton);
    case Qt::Key_F7:
      if (phone) return true;
      FocusPane(false);
      return press(c_.newLocalFolderButton);
    case Qt::Key_F8:
    case Qt::Key_Delete: FocusPane(phone); return press(c_.deleteFilesButton);
    case Qt::Key_F9: FocusPane(phone); return press(c_.refreshPaneButton);
    case Qt::Key_Backspace:
      if (m->rowCount() > 0 && m->Rows()[0].kind == kRowUp) {
        SelectRow(phone, 0);
        phone ? OpenPhoneItem(0) : OpenLocalItem(0);
      }
      return true;
    case Qt::Key_Backslash:
      if (!ctrl) return false;
      if (phone) {
        if (ctx_.fm->state.CurrentDir != "/") {
          ctx_.fm->state.CurrentDir = "/";
          ShowPhoneDir("");
          SelectRow(true, 0);
        }
      } else {
        localFolder_ = localFolder_.root_path();
        ListLocalDir();
        SelectRow(false, 0);
      }
      return true;
    case Qt::Key_A:
      if (!ctrl) return false;
      v->selectionModel()->clearSelection();
      for (int i = 0; i < m->rowCount(); ++i)
        if (m->Rows()[static_cast<std::size_t>(i)].kind == kRowFile)
          v->selectionModel()->select(m->index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
      return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- actions

void FileManagerController::AfterAction(const ActionResult& r, bool phonePane) {
  if (r.linkLost) {
    HandlePhoneLinkLost();
    return;
  }
  (void)phonePane;
}

void FileManagerController::CopySelectedFiles() {
  if (!PhoneMode() || ctx_.fm->IsBusy() || inAction_) return;
  ProgramBusyHold hold(*ctx_.fm);
  const bool phone = phoneFocused_;
  const std::vector<int> rows = SelectedRows(phone);
  std::vector<int> fileRows;
  for (int r : rows)
    if ((phone ? c_.phoneModel : c_.localModel)->Rows()[static_cast<std::size_t>(r)].kind == kRowFile) fileRows.push_back(r);
  if (fileRows.empty()) {
    Warn("Nothing is selected.");
    (phone ? c_.phoneFileList : c_.localFileList)->setFocus();
    return;
  }
  if (phone) {
    std::vector<std::string> names;
    for (int r : fileRows) names.push_back(NameOf(phoneListing_[static_cast<std::size_t>(c_.phoneModel->Rows()[r].entry)]));
    ActionResult result;
    {
      ActionScope scope(*this, true);
      result = actions_->CopyToPc(names, localFolder_);
    }
    if (result.linkLost) return AfterAction(result, true);
    std::vector<int> done;
    for (std::size_t i : result.done) done.push_back(fileRows[i]);
    Deselect(true, done);
    ListLocalDir();
    const auto& localRows = c_.localModel->Rows();
    for (std::size_t i = 0; i < localRows.size(); ++i)
      if (localRows[i].FullName().toStdString() == result.lastLocalName) {
        SelectRow(false, static_cast<int>(i));
        PreviewPcFile(static_cast<int>(i));
      }
    c_.phoneFileList->setFocus();
    return;
  }
  const PaneRow focused = c_.localModel->Rows()[static_cast<std::size_t>(std::max(CurrentRow(false), fileRows[0]))];
  const std::filesystem::path focusedPath = localFolder_ / focused.FullName().toStdString();
  if (focused.kind == kRowFile && FileManagerActions::IsTfsPack(focusedPath)) {
    std::filesystem::path tfs = focusedPath;
    tfs.replace_extension(".tfs");
    if (ctx_.prompter->MessageBox("Unpack the TFS pack " + QuotedPath(tfs) + " onto the phone?", "",
                                  mb::YesNo | mb::IconQuestion) == id::Yes) {
      ActionResult result;
      {
        ActionScope scope(*this, false);
        result = actions_->UploadTfsPack(focusedPath);
      }
      if (result.linkLost) return AfterAction(result, false);
      ShowPhoneDir(ctx_.fm->state.CurrentDir);
      return;
    }
  }
  std::vector<LocalFileItem> items;
  for (int r : fileRows) {
    const LocalEntry& e = localListing_[static_cast<std::size_t>(c_.localModel->Rows()[r].entry)];
    items.push_back({e.name, e.size});
  }
  ActionResult result;
  {
    ActionScope scope(*this, true);
    result = actions_->CopyToPhone(items, localFolder_);
  }
  if (result.linkLost) return AfterAction(result, false);
  std::vector<int> done;
  for (std::size_t i : result.done) done.push_back(fileRows[i]);
  Deselect(false, done);
  ShowPhoneDir(result.refreshNeeded ? ctx_.fm->state.CurrentDir : "");
  c_.localFileList->setFocus();
}

void FileManagerController::DeleteSelectedFiles() {
  if (!PhoneMode() || ctx_.fm->IsBusy() || inAction_) return;
  ProgramBusyHold hold(*ctx_.fm);
  const bool phone = phoneFocused_;
  std::vector<int> fileRows;
  for (int r : SelectedRows(phone))
    if ((phone ? c_.phoneModel : c_.localModel)->Rows()[static_cast<std::size_t>(r)].kind == kRowFile) fileRows.push_back(r);
  if (fileRows.empty()) {
    Warn("Nothing is selected.");
    return;
  }
  if (fileRows.size() > 1 &&
      ctx_.prompter->MessageBox("Delete the " + std::to_string(fileRows.size()) + " selected files ?", "",
                                mb::YesNo | mb::IconQuestion) != id::Yes)
    return;
  std::vector<std::string> names;
  for (int r : fileRows) {
    const PaneRow& row = (phone ? c_.phoneModel : c_.localModel)->Rows()[static_cast<std::size_t>(r)];
    names.push_back(phone ? NameOf(phoneListing_[static_cast<std::size_t>(row.entry)])
                          : localListing_[static_cast<std::size_t>(row.entry)].name);
  }
  ActionResult result;
  {
    ActionScope scope(*this, true);
    result = phone ? actions_->DeletePhoneFiles(names) : actions_->DeleteLocalFiles(localFolder_, names);
  }
  if (result.linkLost) return AfterAction(result, phone);
  if (phone)
    ShowPhoneDir(result.refreshNeeded ? ctx_.fm->state.CurrentDir : "");
  else
    ListLocalDir();
  (phone ? c_.phoneFileList : c_.localFileList)->setFocus();
}

void FileManagerController::RenameSelectedFile() {
  if (!PhoneMode() || ctx_.fm->IsBusy() || inAction_) return;
  ProgramBusyHold hold(*ctx_.fm);
  const bool phone = phoneFocused_;
  const int row = CurrentRow(phone);
  PaneModel* m = phone ? c_.phoneModel : c_.localModel;
  if (row < 0 || row >= m->rowCount()) return;
  const PaneRow r = m->Rows()[static_cast<std::size_t>(row)];
  if (r.kind == kRowUp || (phone && r.kind != kRowFile)) return;
  const std::string shown = r.FullName().toStdString();
  const std::optional<std::string> entered = ctx_.prompter->InputBox("Rename", "New name:", shown);
  if (!entered || entered->empty()) return;
  if (phone) {
    const std::string oldName = r.entry >= 0 ? NameOf(phoneListing_[static_cast<std::size_t>(r.entry)]) : ToPhone(r.FullName());
    ActionResult result;
    {
      ActionScope scope(*this, false);
      result = actions_->RenamePhoneFile(oldName, *entered, localFolder_);
    }
    if (result.linkLost) return AfterAction(result, true);
    ShowPhoneDir(result.refreshNeeded || result.done.empty() ? ctx_.fm->state.CurrentDir : "");
    c_.phoneFileList->setFocus();
    return;
  }
  const std::string oldName = r.entry >= 0 ? localListing_[static_cast<std::size_t>(r.entry)].name : shown;
  if (Status s = actions_->RenameLocal(localFolder_, oldName, *entered); !s) Fail(Q(s.message));
  ListLocalDir();
  c_.localFileList->setFocus();
}

void FileManagerController::NewLocalFolderClick() {
  if (!PhoneMode() || ctx_.fm->IsBusy() || inAction_ || phoneFocused_) return;
  const std::optional<std::string> name = ctx_.prompter->InputBox("New folder", "Folder name:", "");
  if (!name || name->empty()) return;
  if (Status s = actions_->NewLocalFolder(localFolder_, *name); !s) {
    Fail(Q(s.message));
    return;
  }
  ListLocalDir();
  const QString caption = Q(SplitExtension(*name).first);
  const auto& rows = c_.localModel->Rows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].name == caption) SelectRow(false, static_cast<int>(i));
  c_.localFileList->setFocus();
}

void FileManagerController::RefreshFilePane() {
  if (!PhoneMode() || ctx_.fm->IsBusy() || inAction_) return;
  ProgramBusyHold hold(*ctx_.fm);
  if (phoneFocused_) {
    ShowPhoneDir(ctx_.fm->state.CurrentDir);
    c_.phoneFileList->setFocus();
  } else {
    ListLocalDir();
    c_.localFileList->setFocus();
  }
}

void FileManagerController::AbortTransferClick() {
  actions_->abortRequested = true;
  const QString note = " (aborting)";
  const QString status = ctx_.main->StatusText(0);
  if (!status.contains(note)) SetStatus(status + note);
  (phoneFocused_ ? c_.phoneFileList : c_.localFileList)->setFocus();
}

// ---------------------------------------------------------------- suites and the idle screen

void FileManagerController::ReorderJavaSuites() {
  if (ctx_.fm->IsBusy() || inAction_) return;
  ProgramBusyHold hold(*ctx_.fm);
  SuiteOrderCallback order;
  if (suiteOrder_)
    order = [this](std::vector<std::string>& names) {
      suiteOrder_->Load(names);
      ctx_.runModal(*suiteOrder_->dialog);
      suiteOrder_->dialog->hide();
      names = suiteOrder_->Result();
    };
  ActionResult result;
  {
    ActionScope scope(*this, false);
    result = actions_->ReorderJavaSuites(order);
  }
  if (result.linkLost) return AfterAction(result, true);
  if (!result.done.empty()) ShowPhoneDir(ctx_.fm->state.CurrentDir);
  SetStatus({});
}

void FileManagerController::OpenExtraDesktopEditor() {
  ProgramBusyHold hold(*ctx_.fm);
  std::vector<const std::vector<std::string>*> descriptions;
  if (ctx_.library)
    for (const DescriptionFile& f : ctx_.library->files) descriptions.push_back(&f.lines);
  const std::optional<IdleLayoutPlace> place = FindIdleLayoutPlace(descriptions);
  if (!ctx_.extraDesktopWindow && !ctx_.runExtraDesktopEditor) return;
  if (!place) {
    // A menu command that does nothing at all would look broken: say why.
    if (ctx_.prompter)
      ctx_.prompter->MessageBox("None of the loaded descriptions has an idle-screen layout (an extradesktop section).",
                                "", mb::Ok | mb::IconInformation);
    return;
  }
  idleUploadEnabled_ = false;
  idleLayout_.clear();
  FileManState& s = ctx_.fm->state;
  const std::string fileName = place->fileName;
  if (PhoneMode() && !ctx_.fm->IsBusy() && !inAction_) {
    const std::string saved = s.CurrentDir;
    s.CurrentDir = place->folder;
    const PhoneListing* l = ctx_.fm->FmListDirectory("");
    const PhoneListing listing = l ? *l : PhoneListing{};
    const bool there = std::any_of(listing.begin(), listing.end(), [&](const PhoneListingEntry& e) { return NameOf(e) == fileName; });
    if (there) {
      const std::filesystem::path temp = Work("temp.cfg");
      const std::string phonePath = (place->folder == "/" ? "" : place->folder) + "/" + fileName;
      if (ctx_.fm->FmReadFile(phonePath, temp, true) == "OK") {
        std::string bytes;
        if (ReadWholeFile(temp, bytes, 65536)) {
          idleLayout_ = std::move(bytes);
          idleUploadEnabled_ = true;
        }
      }
      std::error_code ec;
      std::filesystem::remove(temp, ec);
    }
    s.CurrentDir = saved;
    if (HandlePhoneLinkLost()) return;
    (void)ctx_.fm->FmListDirectory("");
  }
  if (ctx_.runExtraDesktopEditor) {
    ctx_.runExtraDesktopEditor(idleLayout_, idleUploadEnabled_);
  } else {
    ctx_.runModal(*ctx_.extraDesktopWindow);
    ctx_.extraDesktopWindow->hide();
  }
  if (PhoneMode() && !ctx_.fm->IsBusy()) {
    const std::string saved = s.CurrentDir;
    s.CurrentDir = place->folder;
    (void)ctx_.fm->FmListDirectory(place->folder);  // the editor may have uploaded a new file
    s.CurrentDir = saved;
    (void)ctx_.fm->FmListDirectory("");
    (void)ctx_.fm->FmChangeDirectory(saved);
    if (HandlePhoneLinkLost()) return;
    if (saved == place->folder) ShowPhoneDir("");
  }
  SetStatus({});
}

// ---------------------------------------------------------------- preview

void FileManagerController::UpdatePlayButton() {
  const bool phone = phoneFocused_;
  const int row = CurrentRow(phone);
  PaneModel* m = phone ? c_.phoneModel : c_.localModel;
  bool playable = false;
  if (row >= 0 && row < m->rowCount()) {
    const PaneRow& r = m->Rows()[static_cast<std::size_t>(row)];
    playable = r.kind == kRowFile && IsPlayableMelody(LowerAscii(r.ext.toStdString()));
  }
  c_.playFileButton->setEnabled(playable && ctx_.player && ctx_.playerAvailable && ctx_.playerAvailable());
}

void FileManagerController::PreviewPcFile(int row) {
  if (row < 0 || row >= c_.localModel->rowCount()) return;
  const PaneRow& r = c_.localModel->Rows()[static_cast<std::size_t>(row)];
  if (r.kind == kRowFile && IsPreviewPicture(LowerAscii(r.ext.toStdString())))
    ShowPreviewFile(localFolder_ / localListing_[static_cast<std::size_t>(r.entry)].name, {}, false);
  else
    HidePreview();
}

void FileManagerController::PreviewPhoneFile(int row, bool forced) {
  if (ctx_.fm->IsBusy() || inAction_ || row < 0 || row >= c_.phoneModel->rowCount()) return;
  ProgramBusyHold hold(*ctx_.fm);
  const PaneRow r = c_.phoneModel->Rows()[static_cast<std::size_t>(row)];
  const std::string ext = LowerAscii(r.ext.toStdString());
  const bool picture = r.kind == kRowFile && IsPreviewPicture(ext);
  if ((ctx_.settings->fileManager.phonePreview || forced) && picture) {
    BusyWait::PumpOnce();
    const std::filesystem::path temp = Work("temp." + ext);
    const std::string name = NameOf(phoneListing_[static_cast<std::size_t>(r.entry)]);
    const std::string result = ctx_.fm->FmReadFile(actions_->PhonePathOf(name), temp, true);
    SetStatus({});
    c_.transferProgress->reset();
    if (HandlePhoneLinkLost()) return;
    if (result != "OK") {
      HidePreview();
      return;
    }
    ShowPreviewFile(temp, FromPhone(name), true);
  } else if (!picture && ctx_.settings->fileManager.phonePreview && PhoneMode()) {
    HidePreview();
  }
}

void FileManagerController::ShowPreviewFile(const std::filesystem::path& path, const QString& displayName, bool fromPhone) {
  const PreviewControls& p = c_.preview;
  previewShown_ = true;
  if (previewMovie_) {
    p.previewImage->setMovie(nullptr);
    delete previewMovie_;
    previewMovie_ = nullptr;
  }
  previewAnimated_ = false;
  QString name;
  if (path.empty()) {
    previewPath_.clear();
    previewFromClipboard_ = true;
  } else {
    previewPath_ = path;
    name = displayName.isEmpty() ? Q(path.filename().string()) : displayName;
    previewSource_ = {path, fromPhone ? actions_->CurrentDirProfile() : PhoneDirProfile{}, fromPhone};
    previewFromClipboard_ = false;
    if (LowerAscii(path.extension().string()) == ".gif") {
      std::string data;
      if (ReadWholeFile(path, data, 16u << 20) &&
          DecodeGif({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, 2).picture.frames.size() > 1) {
        previewMovie_ = new QMovie(Q(path.string()), QByteArray(), p.previewImage);
        previewAnimated_ = previewMovie_->isValid();
      }
    }
  }
  previewBrightness_ = 100;
  updatingControls_ = true;
  p.previewBrightnessCombo->setCurrentText("100%");
  updatingControls_ = false;
  p.previewNameEdit->setText(name);
  p.previewImage->show();
  const bool still = !previewAnimated_;
  p.previewNameEdit->setEnabled(still);
  p.savePreviewToPcButton->setEnabled(still);
  p.savePreviewToPhoneButton->setEnabled(still && PhoneMode());
  p.previewBrightnessCombo->setEnabled(still);
  if (previewAnimated_) {
    previewMovie_->jumpToFrame(0);
    const QSize size = previewMovie_->currentImage().size().boundedTo(QSize(kPreviewWidth, kPreviewHeight));
    p.previewImage->setGeometry(1 + (kPreviewWidth - size.width()) / 2, 1 + (kPreviewHeight - size.height()) / 2,
                                size.width(), size.height());
    p.previewImage->setMovie(previewMovie_);
    previewMovie_->start();
    return;
  }
  RenderPreview();
}

void FileManagerController::RenderPreview() {
  if (previewAnimated_ || !previewShown_) return;
  const bool fit = ctx_.settings->fileManager.autoZoomView;
  if (!previewFromClipboard_ && !previewPath_.empty()) {
    Bitmap bmp;
    if (Status s = RenderPreviewPicture(previewSource_, fit, previewBrightness_, bmp); !s) {
      previewBitmap_ = Bitmap();
      c_.preview.previewImage->clear();
      return;
    }
    previewBitmap_ = std::move(bmp);
  }
  QImage image(previewBitmap_.rgb.data(), previewBitmap_.width, previewBitmap_.height,
               static_cast<qsizetype>(previewBitmap_.stride()), QImage::Format_RGB888);
  if (previewFromClipboard_) {
    Bitmap shown = previewBitmap_;
    FinishPreview(shown, fit, previewBrightness_);
    image = QImage(shown.rgb.data(), shown.width, shown.height, static_cast<qsizetype>(shown.stride()),
                   QImage::Format_RGB888).copy();
  }
  const int w = std::min(image.width(), kPreviewWidth), h = std::min(image.height(), kPreviewHeight);
  c_.preview.previewImage->setGeometry(1 + (kPreviewWidth - w) / 2, 1 + (kPreviewHeight - h) / 2, w, h);
  c_.preview.previewImage->setPixmap(QPixmap::fromImage(image.copy()));
}

void FileManagerController::HidePreview() {
  if (!previewShown_) return;
  const PreviewControls& p = c_.preview;
  previewShown_ = false;
  if (previewMovie_) {
    p.previewImage->setMovie(nullptr);
    delete previewMovie_;
    previewMovie_ = nullptr;
  }
  previewAnimated_ = false;
  p.previewNameEdit->clear();
  p.previewNameEdit->setEnabled(false);
  p.previewImage->hide();
  p.savePreviewToPcButton->setEnabled(false);
  p.savePreviewToPhoneButton->setEnabled(false);
  p.previewBrightnessCombo->setEnabled(false);
}

void FileManagerController::PreviewBrightnessChange(const QString& text) {
  if (updatingControls_) return;
  const int value = ParseBrightness(text.toStdString(), previewBrightness_);
  if (value == previewBrightness_) return;
  previewBrightness_ = value;
  RenderPreview();
}

void FileManagerController::PreviewBrightnessEnter() {
  updatingControls_ = true;
  c_.preview.previewBrightnessCombo->setCurrentText(QString::number(previewBrightness_) + QLatin1Char('%'));
  updatingControls_ = false;
}

void FileManagerController::CopyPreviewClick() {
  if (ctx_.fm->IsBusy() || inAction_ || !previewShown_ || previewBitmap_.empty()) return;
  Bitmap shown = previewBitmap_;
  if (previewFromClipboard_) FinishPreview(shown, false, previewBrightness_);
  QApplication::clipboard()->setImage(
      QImage(shown.rgb.data(), shown.width, shown.height, static_cast<qsizetype>(shown.stride()), QImage::Format_RGB888)
          .copy());
}

void FileManagerController::PastePreviewClick() {
  if (ctx_.fm->IsBusy() || inAction_) return;
  const QImage image = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB888);
  if (image.isNull()) return;
  Bitmap bmp(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    std::copy_n(image.constScanLine(y), bmp.stride(), bmp.rgb.data() + static_cast<std::size_t>(y) * bmp.stride());
  // The pasted picture stands as it came; fitting and brightness are applied when it is shown.
  previewBitmap_ = std::move(bmp);
  if (!previewShown_) {
    ShowPreviewFile({}, {}, false);
  } else {
    previewFromClipboard_ = true;
    RenderPreview();
  }
}

namespace {

bool Unchanged(bool fromClipboard, int brightness) { return !fromClipboard && brightness == 100; }

}  // namespace

void FileManagerController::SavePreviewToPc() {
  if (ctx_.fm->IsBusy() || inAction_ || !previewShown_) return;
  const QString entered = c_.preview.previewNameEdit->text().trimmed();
  if (entered.isEmpty()) {
    Fail("Give the picture a name first.");
    c_.preview.previewNameEdit->setFocus();
    return;
  }
  auto [stem, extension] = SplitExtension(entered.toStdString());
  const std::string ext = LowerAscii(extension);
  const std::string name = stem + "." + ext;
  if (!IsPlainLocalName(name) || stem.empty()) {
    Fail("\"" + entered + "\" is not a plain file name.");
    return;
  }
  if (ext != "ani" && ext != "bmp" && ext != "jpg" && ext != "jpeg" && ext != "gif" && ext != "png") {
    Warn("Pictures cannot be saved as \"." + Q(ext) + "\" files.");
    return;
  }
  const std::filesystem::path target = localFolder_ / name;
  std::error_code ec;
  if (!previewPath_.empty() && std::filesystem::equivalent(target, previewPath_, ec)) return;  // onto itself
  if (std::filesystem::exists(target) &&
      ctx_.prompter->MessageBox("\"" + target.string() + "\" already exists. Overwrite it?", "",
                                mb::YesNo | mb::IconWarning) != id::Yes)
    return;
  Bitmap shown = previewBitmap_;
  if (previewFromClipboard_) FinishPreview(shown, false, previewBrightness_);
  Status s;
  if (ext == "ani") {
    s = SaveRaw16(shown, target);
  } else if (ext == "bmp") {
    s = WriteBmp24(target, shown);
  } else if (!Unchanged(previewFromClipboard_, previewBrightness_) || previewPath_.empty()) {
    Fail("A changed picture cannot be written as " + Q(ext == "jpeg" ? "jpg" : ext) + ".");
    return;
  } else {
    std::string bytes;
    s = ReadWholeFile(previewPath_, bytes);
    if (s) s = WriteFileAtomic(target, bytes);
  }
  if (!s) Fail(Q(s.message));
  ListLocalDir();
}

void FileManagerController::SavePreviewToPhone() {
  if (ctx_.fm->IsBusy() || inAction_ || !previewShown_ || !PhoneMode()) return;
  ProgramBusyHold hold(*ctx_.fm);
  const QString entered = c_.preview.previewNameEdit->text().trimmed();
  if (entered.isEmpty()) {
    Fail("Give the picture a name first.");
    c_.preview.previewNameEdit->setFocus();
    return;
  }
  auto [stem, extension] = SplitExtension(ToPhone(entered));
  const std::string ext = LowerAscii(extension);
  const std::string phoneName = FmMakePhoneName(stem + "." + ext);
  if (ext != "ani" && ext != "bmp" && ext != "jpg" && ext != "jpeg" && ext != "gif" && ext != "png") {
    Warn("Pictures cannot be saved as \"." + Q(ext) + "\" files.");
    return;
  }
  const bool unchanged = Unchanged(previewFromClipboard_, previewBrightness_) &&
                         LowerAscii(previewPath_.extension().string()) == "." + ext;
  std::filesystem::path source = previewPath_;
  Bitmap shown = previewBitmap_;
  if (previewFromClipboard_) FinishPreview(shown, false, previewBrightness_);
  if ((ext == "ani" || ext == "bmp") && !unchanged) {
    source = Work("temp." + ext);
    const Status s = ext == "ani" ? SaveRaw16(shown, source) : WriteBmp24(source, shown);
    if (!s) {
      Fail(Q(s.message));
      return;
    }
  } else if (!unchanged) {
    Fail("A changed picture cannot be written as " + Q(ext == "jpeg" ? "jpg" : ext) + ".");
    return;
  }
  ActionResult lost;
  {
    ActionScope scope(*this, false);
    PhoneFileReplace q;
    q.source = source;
    q.folder = ctx_.fm->state.CurrentDir;
    q.name = phoneName;
    q.workFolder = ctx_.workFolder;
    q.keepFolder = localFolder_;
    if (!ctx_.fm->FmListDirectory("")) {
      lost.linkLost = actions_->IsPhoneLinkLost();
      if (!lost.linkLost) Fail(Q(ctx_.fm->ListingError()) + "; nothing was written.");
      if (!lost.linkLost) return;
    } else {
      if (ctx_.fm->FmFileExists(phoneName)) {
        if (ctx_.prompter->MessageBox("\"" + Cp1251ToUtf8(phoneName) + "\" already exists on the phone. Overwrite it?", "",
                                      mb::YesNo | mb::IconWarning) != id::Yes)
          return;
        q.overwrite = true;
      }
      const std::int64_t oldSize = std::max<std::int64_t>(ctx_.fm->FmFileSize(phoneName), 0);
      const PhoneFileReplaced sent = ReplacePhoneFile(*ctx_.fm, q);
      if (!sent.note.empty()) Fail(Q(sent.note));
      lost.linkLost = actions_->IsPhoneLinkLost();
      if (!lost.linkLost && !sent.ok()) {
        Fail("\"" + FromPhone(phoneName) + "\" could not be written to the phone: " +
             (sent.result == "EXISTS" ? QString("a file of that name came meanwhile") : Q(Cp1251ToUtf8(sent.result))));
        lost.refreshNeeded = true;
      } else if (!lost.linkLost) {
        actions_->FreeSpaceChanged(oldSize, static_cast<std::int64_t>(sent.size));
      }
    }
  }
  if (lost.linkLost) return AfterAction(lost, true);
  ShowPhoneDir(lost.refreshNeeded ? ctx_.fm->state.CurrentDir : "");
}

void FileManagerController::PlaybackStopped() {
  c_.playFileButton->setText("F4 Play");
  playing_.clear();
}

void FileManagerController::PlaySelectedMelody() {
  if (ctx_.fm->IsBusy() || inAction_ || !c_.playFileButton->isEnabled() || !ctx_.player) return;
  ProgramBusyHold hold(*ctx_.fm);
  if (ctx_.player->IsPlaying()) {
    ctx_.player->Stop();
    PlaybackStopped();
    return;
  }
  const bool phone = phoneFocused_;
  const int row = CurrentRow(phone);
  PaneModel* m = phone ? c_.phoneModel : c_.localModel;
  if (row < 0 || row >= m->rowCount()) return;
  const PaneRow r = m->Rows()[static_cast<std::size_t>(row)];
  std::string ext = LowerAscii(r.ext.toStdString());
  if (r.kind != kRowFile || !IsPlayableMelody(ext)) return;
  std::string bytes;
  if (!phone) {
    if (Status s = ReadWholeFile(localFolder_ / localListing_[static_cast<std::size_t>(r.entry)].name, bytes, 16u << 20); !s) {
      Fail(Q(s.message));
      return;
    }
  } else {
    const PhoneDirProfile dir = actions_->CurrentDirProfile();
    const std::filesystem::path temp = Work(dir.header > 0 ? "temp.mel" : "temp." + ext);
    std::string result;
    {
      ActionScope scope(*this, false);
      result = ctx_.fm->FmReadFile(actions_->PhonePathOf(NameOf(phoneListing_[static_cast<std::size_t>(r.entry)])), temp, true);
    }
    if (HandlePhoneLinkLost()) return;
    if (result != "OK" || !ReadWholeFile(temp, bytes, 16u << 20)) {
      Fail("The melody could not be read from the phone: " + Q(result));
      return;
    }
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    if (dir.header > 0) {
      bytes.erase(0, std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(dir.header)));
      ext = "mmf";
    }
  }
  if (ext == "mel") ext = "mmf";
  if (ext == "midi") ext = "mid";
  playing_ = std::move(bytes);
  const bool started = ctx_.player->PlayBuffer({reinterpret_cast<const std::uint8_t*>(playing_.data()), playing_.size()},
                                               "." + ext, [this] { PlaybackStopped(); });
  if (started) c_.playFileButton->setText("F4 Stop");
  (phone ? c_.phoneFileList : c_.localFileList)->setFocus();
}

}  // namespace korvan
