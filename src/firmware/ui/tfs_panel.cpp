/*
 * Runs the TFS browser panel: it follows the resource tree's current node, asks the domain browser
 * for that folder's listing and shows the rows through TfsListModel. Each handler first gets a
 * TfsContext from Context() and does nothing without one. It then works on the focused or selected
 * rows through a domain call, updates the free space and refills the list. The preview uses
 * preview_ to record which raw picture is shown and where its pixels come from: the image, a
 * loaded file or the clipboard. RenderTfsImage rebuilds previewBitmap_ from that record, and Copy,
 * Export and Apply all read previewBitmap_.
 */
#include "firmware/ui/tfs_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>

#include "core/markup.h"
#include "core/ui/bitmap_qimage.h"
#include "core/ui/main_window.h"
#include "core/ui/main_window_widgets.h"
#include "firmware/description_library.h"
#include "firmware/ui/firmware_commands.h"
#include "firmware/ui/resource_node_item.h"
#include "firmware/ui/tfs_list_model.h"
#include "pictures/bmp_file.h"
#include "pictures/picture_codecs.h"
#include "pictures/picture_files.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/ui/busy_wait.h"
#include "platform/ui/qt_text.h"

namespace korvan {

namespace fs = std::filesystem;

namespace {

// Only `text` is lowered, so the needle must already be lower case; an upper-case needle never
// matches. The match is a substring anywhere, so "a.jpg.txt" counts as containing ".jpg".
bool ContainsNoCase(std::string_view text, std::string_view lowerNeedle) {
  return AsciiLowerCopy(text).find(lowerNeedle) != std::string::npos;
}

// The decoder a picture file's name asks for ("" for none).
std::string PictureExtensionOf(std::string_view name) {
  // The order of the checks decides mixed names: ".jpeg" also maps to ".jpg", and "x.gif.png"
  // gives ".gif" because GIF is tested before PNG.
  if (ContainsNoCase(name, ".jpg") || ContainsNoCase(name, ".jpeg")) return ".jpg";
  if (ContainsNoCase(name, ".gif")) return ".gif";
  if (ContainsNoCase(name, ".png")) return ".png";
  return {};
}

// A substring test, so "tune.midi" is playable too, because it contains ".mid".
bool Playable(std::string_view name) {
  return ContainsNoCase(name, ".mmf") || ContainsNoCase(name, ".mel") || ContainsNoCase(name, ".mid");
}

// When a deleted row matches, the delete handler rebuilds the folder's Java suites once after all
// the deletes.
bool JavaName(std::string_view name) { return ContainsNoCase(name, ".jad") || ContainsNoCase(name, ".jar"); }

// The ".raw" entry is read by LoadRawPicture in RenderTfsImage, using the previewed picture's own
// width and depth.
constexpr std::string_view kPictureFilter =
    "Pictures (*.bmp *.png *.jpg *.jpeg *.gif *.raw);;All files (*)";

}  // namespace

// The window is the Qt parent, so this object is deleted with it; ui_ is built after ctx_ because
// the members are initialised in their declared order.
TfsPanelController::TfsPanelController(MainWindow& window, QTreeWidget& tree, TfsPanelContext context)
    : QObject(&window), window_(window), tree_(tree), ctx_(std::move(context)), ui_(BuildTfsPanel(window.TfsPanelHost())) {
  // The model has this object as its Qt parent; its endEdit hook sends each finished caption edit
  // to TfsListEndEdit below.
  model_ = new TfsListModel(this);
  model_->endEdit = [this](const TfsRow& row, const std::string& typed) { return TfsListEndEdit(row, typed); };
  // The model must be set before the selection model is connected below, since the view only has
  // that selection model once the model is set.
  ui_.list->setModel(model_);
  // The description column fills what the others leave, so a narrow panel needs no scroll bar.
  for (int c = 0; c + 1 < TfsListModel::kColumnCount; ++c) ui_.list->setColumnWidth(c, TfsListModel::kColumnWidths[c]);
  // The filter lets eventFilter see the list's keys before the window's shortcuts do.
  ui_.list->installEventFilter(this);

  connect(ui_.list, &QAbstractItemView::doubleClicked, this, [this] { TfsListDblClick(); });
  // Each change of the current row rebuilds the preview and the play button for the new row.
  connect(ui_.list->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { TfsListStateChange(); });
  connect(ui_.exportButton, &QPushButton::clicked, this, [this] { TfsExportClick(); });
  connect(ui_.renameButton, &QPushButton::clicked, this, [this] { TfsRenameClick(); });
  connect(ui_.addButton, &QPushButton::clicked, this, [this] { TfsAddClick(); });
  connect(ui_.deleteButton, &QPushButton::clicked, this, [this] { TfsDeleteClick(); });
  connect(ui_.playButton, &QPushButton::clicked, this, [this] { TfsPlayClick(); });
  connect(ui_.stopButton, &QPushButton::clicked, this, [this] { TfsStopClick(); });
  connect(ui_.previewCopyButton, &QPushButton::clicked, this, [this] { TfsPreviewCopyClick(); });
  connect(ui_.previewPasteButton, &QPushButton::clicked, this, [this] { TfsPreviewPasteClick(); });
  connect(ui_.previewExportButton, &QPushButton::clicked, this, [this] { TfsPreviewExportClick(); });
  connect(ui_.previewImportButton, &QPushButton::clicked, this, [this] { TfsPreviewImportClick(); });
  connect(ui_.previewApplyButton, &QPushButton::clicked, this, [this] { TfsPreviewApplyClick(); });
  // The tree's owner may go first at the program's end; its signal must not reach this object then.
  connections_.push_back(
      connect(&tree_, &QTreeWidget::currentItemChanged, this, [this] { TreeSelectionChanged(); }));
}

// Only the tree's connection is stored and cut by hand; the others have this object as context.
TfsPanelController::~TfsPanelController() {
  for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
}

// Built anew at each call from the session, so a handler always sees the image that is open now.
// It is empty without firmware commands, without a library or without an open TFS image.
std::optional<TfsContext> TfsPanelController::Context() const {
  FirmwareCommands* firmware = ctx_.firmware;
  if (firmware == nullptr || ctx_.library == nullptr || !firmware->TfsImageOpen()) return std::nullopt;
  return TfsContext{firmware->Session().tfs(), firmware->Session().image(), ctx_.library->currentLines};
}

// Without firmware commands the seams' own chooser is used; it may be null, so every caller checks
// it.
FileChooser* TfsPanelController::Chooser() const {
  // The firmware commands' dialogs: each kind starts where it was last chosen, and no export
  // replaces the open image's own ".tfs" or ".cfg".
  return ctx_.firmware != nullptr ? ctx_.firmware->DialogSeams(ctx_.seams).chooser : ctx_.seams.chooser;
}

// With no flags callback both options are off.
TfsPanelFlags TfsPanelController::Flags() const { return ctx_.flags ? ctx_.flags() : TfsPanelFlags{}; }

// With no prompter every box answers id::Cancel, so a yes/no question such as the delete
// confirmation counts as "no".
int TfsPanelController::Box(const std::string& text, unsigned flags) {
  return ctx_.seams.prompter ? ctx_.seams.prompter->MessageBox(text, "", flags) : id::Cancel;
}

void TfsPanelController::FreeSpaceChanged() {
  if (ctx_.firmware) ctx_.firmware->ShowFreeSpace();
}

// Runs on every change of the tree's current item, including the ones GoUp and SelectFolderNode
// make.
void TfsPanelController::TreeSelectionChanged() {
  if (Context()) {
    ShowTfsFolder();
    return;
  }
  // Another kind of image or none: the resource view has the right side.
  ui_.panel->hide();
  Forget();
}

// Drops every row, the listing and the preview state, so no handler can act on rows of an image
// that is no longer shown.
void TfsPanelController::Forget() {
  listing_ = TfsFolderListing{};
  model_->SetRows({});
  preview_ = TfsPreviewState{};
  previewBitmap_ = Bitmap();
  ui_.previewImage->clear();
  ui_.pathPanel->clear();
  ui_.previewPanel->hide();
  ui_.playButton->hide();
}

// The main area is switched to the browser before the list is filled, so the list is visible when
// it takes the focus.
void TfsPanelController::ShowTfsFolder() {
  const std::optional<TfsContext> ctx = Context();
  if (!ctx) {
    ui_.panel->hide();
    Forget();
    return;
  }
  window_.ShowMainArea(MainArea::TfsBrowser);
  Refill();
  ui_.list->setFocus(Qt::OtherFocusReason);
}

// The folder comes from the tree's current node, so a refill always lists the folder selected in
// the tree. For example, after adding "ring.mid", Refill("ring.mid") puts the focus on that row; a
// name that is missing falls back to row 0.
void TfsPanelController::Refill(const std::string& focusName) {
  const std::optional<TfsContext> ctx = Context();
  if (!ctx) return;
  // Hides the preview so it cannot show a picture from the old rows while the list is replaced.
  HidePreview();
  const std::string folder = TfsFolderPathOfNode(ctx->tfs, ctx_.firmware->Session().tree(), NodeIdOf(tree_.currentItem()));
  listing_ = korvan::ShowTfsFolder(*ctx, folder);
  ui_.pathPanel->setText(tr("Folder: %1").arg(FromUtf8(listing_.state.currentPath)));
  model_->SetRows(listing_.rows);
  if (focusName.empty() || !FocusRowNamed(focusName)) FocusRow(0);
}

// A row out of range clears the selection. For example, row 0 of an empty folder is out of range
// because 0 >= 0 rows, and TfsListStateChange then hides the preview and the play button.
void TfsPanelController::FocusRow(int row) {
  QItemSelectionModel* selection = ui_.list->selectionModel();
  if (row < 0 || row >= model_->rowCount()) {
    selection->clear();
    TfsListStateChange();
    return;
  }
  const QModelIndex index = model_->index(row, 0);
  const bool same = selection->currentIndex() == index;
  // ClearAndSelect with Rows leaves exactly this one whole row selected.
  selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ui_.list->scrollTo(index);
  // Focusing the row that already has the focus gives no current-row signal.
  if (same) TfsListStateChange();
}

// Both sides are lowered for each row; the first match in list order wins.
bool TfsPanelController::FocusRowNamed(const std::string& name) {
  const std::vector<TfsRow>& rows = model_->rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (AsciiLowerCopy(rows[i].name()) == AsciiLowerCopy(name)) {
      FocusRow(static_cast<int>(i));
      return true;
    }
  }
  return false;
}

// The pointer points into the model's rows and is only good until the next SetRows.
const TfsRow* TfsPanelController::FocusedRow() const {
  const QModelIndex index = ui_.list->selectionModel()->currentIndex();
  return index.isValid() ? model_->RowAt(index.row()) : nullptr;
}

// The view returns rows in the order they were selected, so the numbers are sorted to give list
// order. The rows are copied, so they outlive a refill.
std::vector<TfsRow> TfsPanelController::SelectedRows() const {
  std::vector<TfsRow> out;
  const QModelIndexList rows = ui_.list->selectionModel()->selectedRows();
  std::vector<int> numbers;
  for (const QModelIndex& i : rows) numbers.push_back(i.row());
  std::sort(numbers.begin(), numbers.end());
  for (const int n : numbers)
    if (const TfsRow* r = model_->RowAt(n)) out.push_back(*r);
  return out;
}

// Walks the whole tree in order. A node whose TFS folder path equals `path` is returned at once.
// Failing that, the first non-root node whose line index equals `folderIndex` is kept as a
// fallback, and null is returned when neither is found.
QTreeWidgetItem* TfsPanelController::NodeItemOf(const std::string& path, int folderIndex) const {
  const std::optional<TfsContext> ctx = Context();
  if (!ctx) return nullptr;
  const ResourceTreeModel& model = ctx_.firmware->Session().tree();
  QTreeWidgetItem* byIndex = nullptr;
  for (QTreeWidgetItemIterator it(&tree_); *it; ++it) {
    const ResourceNodeId id = NodeIdOf(*it);
    if (TfsPathEqual(TfsFolderPathOfNode(ctx->tfs, model, id), path)) return *it;
    if (byIndex == nullptr && id != model.root() && model.Node(id) != nullptr &&
        static_cast<int>(model.Node(id)->data.lineIndex) == folderIndex) {
      byIndex = *it;
    }
  }
  return byIndex;
}

bool TfsPanelController::SelectFolderNode(const std::string& path, int folderIndex) {
  QTreeWidgetItem* item = NodeItemOf(path, folderIndex);
  if (item == nullptr) return false;
  // Selecting the node refills the list through the tree's selection signal.
  tree_.setCurrentItem(item);
  if (item->childCount() > 0) item->setExpanded(true);
  ui_.list->setFocus(Qt::OtherFocusReason);
  return true;
}

// Nothing happens at the root "/" or when the listing has no rows.
void TfsPanelController::GoUp() {
  if (listing_.state.currentPath == "/" || listing_.rows.empty()) return;
  QTreeWidgetItem* item = tree_.currentItem();
  if (item == nullptr || item->parent() == nullptr) return;
  // The path's last character is dropped before its base name is taken, so for "/Pictures/Games/"
  // the name is "Games", the folder being left.
  const std::string left(TfsBaseName(std::string_view(listing_.state.currentPath).substr(0, listing_.state.currentPath.size() - 1)));
  // The selection signal refills the list at once, so the name is searched for among the parent
  // folder's rows.
  tree_.setCurrentItem(item->parent());
  FocusRowNamed(left);
  ui_.list->setFocus(Qt::OtherFocusReason);
}

// A file row plays only when the play button is shown, that is, when the file is playable and a
// player is available.
void TfsPanelController::TfsListDblClick() {
  const TfsRow* row = FocusedRow();
  if (row == nullptr) return;
  switch (row->kind) {
    case TfsRowKind::File:
      if (!ui_.playButton->isHidden()) TfsPlayClick();
      return;
    case TfsRowKind::Parent:
      GoUp();
      return;
    case TfsRowKind::Folder: {
      // The row is copied because selecting the node refills the model and replaces the rows the
      // pointer points into.
      const TfsRow folder = *row;
      SelectFolderNode(folder.path, folder.index);
      return;
    }
  }
}

// F2, F3 and Delete click the buttons, so keys and mouse share one handler each.
bool TfsPanelController::TfsListKeyDown(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      TfsListDblClick();
      return true;
    case Qt::Key_F2:
      ui_.renameButton->click();
      return true;
    case Qt::Key_F3:
      ui_.exportButton->click();
      return true;
    case Qt::Key_Delete:
      ui_.deleteButton->click();
      return true;
    case Qt::Key_Backspace:
      GoUp();
      return true;
    default:
      return false;
  }
}

bool TfsPanelController::eventFilter(QObject* watched, QEvent* event) {
  // Both event types are caught: the shortcut override claims the key, and the following key press
  // runs it.
  if (watched == ui_.list && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    // Only plain keys and keypad keys count; the keypad Enter carries KeypadModifier.
    const bool ours = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
    const bool listKey = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_F2 || k == Qt::Key_F3 ||
                         k == Qt::Key_Delete || k == Qt::Key_Backspace;
    // While a caption is edited the editor has the focus and the keys.
    QWidget* focus = QApplication::focusWidget();
    // A focused widget inside the list other than the list itself is the caption editor.
    const bool editing = focus != nullptr && focus != ui_.list && ui_.list->isAncestorOf(focus);
    if (ours && listKey && !editing) {
      // The list's own keys go before the menu's shortcuts (F2 saves, F3 opens elsewhere).
      if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
      }
      // Every key in listKey is used by TfsListKeyDown, so the view never handles these keys
      // itself.
      return TfsListKeyDown(k);
    }
  }
  return QObject::eventFilter(watched, event);
}

// Only `shown` is cleared; the other preview fields stay until TfsListStateChange resets them.
void TfsPanelController::HidePreview() {
  preview_.shown = false;
  ui_.previewPanel->hide();
}

// The preview is rebuilt from nothing at each focus change, so a loaded file or a clipboard
// picture never moves to another row.
void TfsPanelController::TfsListStateChange() {
  preview_ = TfsPreviewState{};
  const std::optional<TfsContext> ctx = Context();
  const TfsRow* row = FocusedRow();
  if (!ctx || row == nullptr || row->kind != TfsRowKind::File) {
    ui_.previewPanel->hide();
    ui_.playButton->hide();
    ui_.previewButtonPanel->hide();
    return;
  }
  const std::string name = row->name();
  // The availability callback is asked again each time the focus moves.
  ui_.playButton->setVisible(Playable(name) && ctx_.melodyPlayerAvailable && ctx_.melodyPlayerAvailable() &&
                             ctx_.playFile);
  const std::vector<TfsFileEntry>& files = ctx->tfs.files();
  // A bad file index hides only the preview; the play button keeps the visibility just set for it.
  if (row->index < 0 || static_cast<std::size_t>(row->index) >= files.size()) {
    ui_.previewPanel->hide();
    return;
  }
  const TfsFileEntry& file = files[static_cast<std::size_t>(row->index)];
  // Named pictures are decoded from the image only to be looked at. `shown` stays false and the
  // buttons stay hidden, so they cannot be copied, replaced or written.
  if (const std::string ext = PictureExtensionOf(name); !ext.empty()) {
    Bitmap bitmap;
    const std::optional<std::span<const std::uint8_t>> bytes = ctx->image.View(file.offset, file.size);
    if (!bytes || DecodePictureBytes(bitmap, *bytes, ext).outcome != PictureLoad::Loaded || bitmap.empty()) {
      ui_.previewPanel->hide();
      return;
    }
    previewBitmap_ = std::move(bitmap);
    ui_.previewLabel->setText(tr("Picture: %1x%2").arg(previewBitmap_.width).arg(previewBitmap_.height));
    ui_.previewButtonPanel->hide();
    ShowPreviewBitmap();
    ui_.previewPanel->show();
    return;
  }
  // A file without a picture name may still be a raw picture found by TfsRawPictureOf; when none
  // is present there is no preview.
  const TfsRawPicture picture = TfsRawPictureOf(*ctx, row->index);
  if (!picture.present) {
    ui_.previewPanel->hide();
    return;
  }
  if (!picture.previewable()) {
    // Without a width, a height or a depth there is nothing to draw.
    previewBitmap_ = Bitmap();
    ui_.previewImage->clear();
    ui_.previewLabel->setText(tr("Raw picture: its size is not known"));
    ui_.previewButtonPanel->hide();
    ui_.previewPanel->show();
    return;
  }
  // This is the only place `shown` is set, which enables copy, import, export and apply for this
  // file index.
  preview_.shown = true;
  preview_.fileIndex = row->index;
  preview_.picture = picture;
  ui_.previewLabel->setText(tr("Raw picture: %1x%2x%3 bits").arg(picture.width).arg(picture.height).arg(picture.bpp));
  ui_.previewButtonPanel->show();
  ui_.previewPanel->show();
  RenderTfsImage();
}

void TfsPanelController::ShowPreviewBitmap() {
  ui_.previewImage->setPixmap(QPixmap::fromImage(BitmapToQImage(previewBitmap_)));
}

// Guards the indexing of files() in RenderTfsImage and TfsPreviewExportClick.
bool TfsPanelController::PreviewFileValid(const TfsContext& ctx) const {
  return preview_.shown && preview_.fileIndex >= 0 &&
         static_cast<std::size_t>(preview_.fileIndex) < ctx.tfs.files().size();
}

// The pixel source is chosen in order: a loaded file, then the clipboard, then the image's own
// bytes. The result always has the picture's size.
void TfsPanelController::RenderTfsImage() {
  const std::optional<TfsContext> ctx = Context();
  if (!ctx || !PreviewFileValid(*ctx)) return;
  const TfsRawPicture& picture = preview_.picture;
  Bitmap bitmap(picture.width, picture.height);
  if (!preview_.loadedFile.empty()) {
    const fs::path file = preview_.loadedFile;
    Status read;
    // A ".raw" file is read with the previewed picture's width and depth; other files go through
    // the general picture loaders.
    if (AsciiLowerCopy(file.extension().string()) == ".raw") {
      read = LoadRawPicture(file, bitmap, picture.width, 0, picture.bpp, false);
    } else {
      const PictureLoadResult r = LoadPictureFile(bitmap, file);
      read = r.outcome == PictureLoad::Loaded ? Status::Ok()
                                              : Status::Fail(r.status.message.empty() ? "The file is no picture this program reads."
                                                                                      : r.status.message);
    }
    if (!read) {
      // Clearing the file sends the flow to the image's own bytes below, so a file that fails to
      // load leaves the original pixels on show.
      preview_.loadedFile.clear();
      Box("The picture " + QuotedPath(file) + " could not be read: " + read.message, mb::Ok | mb::IconError);
      bitmap = Bitmap(picture.width, picture.height);
    }
  } else if (preview_.fromClipboard) {
    // The clipboard picture may be any size; it is fitted to the picture below.
    bitmap = clipboard_;
  }
  if (preview_.loadedFile.empty() && !preview_.fromClipboard) {
    const TfsFileEntry& file = ctx->tfs.files()[static_cast<std::size_t>(preview_.fileIndex)];
    // The file's own bytes only: a short file draws what it holds and never its neighbour's.
    if (const std::optional<std::span<const std::uint8_t>> bytes = ctx->image.View(file.offset, file.size)) {
      DecodeRawPixels(*bytes, 0, bitmap, picture.width, picture.height, picture.bpp, false);
    }
  }
  // For example, a 320x240 clipboard picture pasted over a 128x160 raw picture is scaled to
  // 128x160. Qt's fallback ignores the aspect ratio, so it stretches the picture.
  if (bitmap.width != picture.width || bitmap.height != picture.height) {
    // A resize that cannot be made falls back to Qt's, so the preview always has the file's size.
    if (!ctx_.resize || !ctx_.resize(bitmap, picture.width, picture.height)) {
      bitmap = QImageToBitmap(BitmapToQImage(bitmap).scaled(picture.width, picture.height, Qt::IgnoreAspectRatio,
                                                            Qt::SmoothTransformation));
    }
  }
  // From here on Copy, Export and Apply use exactly these pixels.
  previewBitmap_ = std::move(bitmap);
  ShowPreviewBitmap();
}

void TfsPanelController::TfsPreviewCopyClick() {
  if (!preview_.shown || previewBitmap_.empty()) return;
  QApplication::clipboard()->setImage(BitmapToQImage(previewBitmap_));
}

// The pasted picture is kept in clipboard_ and drawn through RenderTfsImage. With autoApply on, it
// is written into the image at once.
void TfsPanelController::TfsPreviewPasteClick() {
  const QImage image = QApplication::clipboard()->image();
  if (image.isNull()) return;
  clipboard_ = QImageToBitmap(image);
  preview_.loadedFile.clear();
  preview_.fromClipboard = true;
  RenderTfsImage();
  if (preview_.shown && Flags().autoApply) TfsPreviewApplyClick();
}

// Import needs a previewed raw picture and a chooser.
void TfsPanelController::TfsPreviewImportClick() {
  if (!preview_.shown) return;
  if (!Chooser()) return;
  FileDialogRequest request;
  request.title = "Load a picture";
  request.kind = "picture";
  request.filter = std::string(kPictureFilter);
  request.confirmOverwrite = false;
  const std::optional<fs::path> picked = Chooser()->OpenFile(request);
  if (!picked || picked->empty()) return;
  preview_.loadedFile = *picked;
  preview_.fromClipboard = false;
  RenderTfsImage();
  // Auto-apply follows only a file that was read: RenderTfsImage clears loadedFile when it cannot
  // read it.
  if (preview_.shown && !preview_.loadedFile.empty() && Flags().autoApply) TfsPreviewApplyClick();
}

void TfsPanelController::TfsPreviewExportClick() {
  const std::optional<TfsContext> ctx = Context();
  if (!ctx || !PreviewFileValid(*ctx) || previewBitmap_.empty()) return;
  if (!Chooser()) return;
  const TfsFileEntry& file = ctx->tfs.files()[static_cast<std::size_t>(preview_.fileIndex)];
  // The name's last extension is dropped and spaces become underscores. For example, if sanitising
  // leaves "Wall Paper.raw", the dialog offers "Wall_Paper.bmp"; with `dot > 0` a name such as
  // ".x" is kept whole.
  std::string name = SanitiseExportName(TfsBaseName(file.name), "picture");
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  std::replace(name.begin(), name.end(), ' ', '_');
  FileDialogRequest request;
  request.title = "Save the picture";
  request.kind = "picture";
  request.filter = "Bitmaps (*.bmp)";
  request.initialName = name + ".bmp";
  request.defaultExtension = "bmp";
  request.confirmOverwrite = true;
  const std::optional<fs::path> picked = Chooser()->SaveFile(request);
  if (!picked || picked->empty()) return;
  const fs::path target = *picked;
  // The bitmap is saved as it is shown, at the raw picture's size.
  if (Status s = WriteBmp24(target, previewBitmap_); !s) {
    Box("The picture could not be saved as " + QuotedPath(target) + ": " + s.message, mb::Ok | mb::IconError);
  }
}

void TfsPanelController::TfsPreviewApplyClick() {
  const std::optional<TfsContext> ctx = Context();
  if (!ctx || !preview_.shown || previewBitmap_.empty()) return;
  const TfsRawPicture& picture = preview_.picture;
  // The pixels are encoded at the picture's own width, height and depth, so the written bytes
  // match the layout described for the file.
  const PictureEncodeResult encoded =
      EncodeRawPixels(previewBitmap_, picture.width, picture.height, picture.bpp, false, std::nullopt);
  Status applied = encoded.status;
  if (applied) applied = ApplyTfsRawPicture(*ctx, preview_.fileIndex, encoded.bytes);
  if (!applied) {
    Box("The picture was not written: " + applied.message, mb::Ok | mb::IconError);
    return;
  }
  if (!Flags().dontShowApplied) {
    Box("The picture \"" + picture.desc + "\" was written into the image.", mb::Ok | mb::IconInformation);
  }
  // Resetting the preview drops a loaded file or clipboard source and draws the file again from
  // the image, showing what was written.
  TfsListStateChange();
  ui_.list->setFocus(Qt::OtherFocusReason);
}

// Called by the model when a caption edit ends. The row keeps its extension: typing "ring" on a
// row with the extension "mid" gives "ring.mid". False makes the model drop the typed text.
bool TfsPanelController::TfsListEndEdit(const TfsRow& row, const std::string& typed) {
  const std::optional<TfsContext> ctx = Context();
  if (!ctx) return false;
  const std::string name = row.ext.empty() ? typed : typed + "." + row.ext;
  if (Status s = korvan::TfsListEndEdit(*ctx, listing_, row, typed); !s) {
    Box(s.message, mb::Ok | mb::IconWarning);
    return false;
  }
  // The old name and the new name are both checked, so renaming to or from a ".jad" file refills
  // the list. The queued call captures the new name to put the focus back on that row.
  if (ContainsNoCase(name, ".jad") || ContainsNoCase(row.name(), ".jad")) {
    // The suite lists were written anew, which moves other rows: the list is filled again once
    // the edit has ended.
    QMetaObject::invokeMethod(this, [this, name] {
      FreeSpaceChanged();
      Refill(name);
    }, Qt::QueuedConnection);
  }
  return true;
}

// Only file rows may be renamed. The edit opens on the name column of the current row, the one
// column the model lets be edited.
void TfsPanelController::TfsRenameClick() {
  const TfsRow* row = FocusedRow();
  if (row == nullptr) return;
  if (row->kind != TfsRowKind::File) {
    Box("Only files can be renamed here.", mb::Ok | mb::IconError);
    return;
  }
  ui_.list->setFocus(Qt::OtherFocusReason);
  ui_.list->edit(ui_.list->selectionModel()->currentIndex().siblingAtColumn(TfsListModel::kNameColumn));
}

// The first file is exported through a save dialog. Each later file goes to the previous file's
// folder under its own export name, and the dialog comes back only when that path already exists.
// A cancelled dialog or a failed export stops the loop, and the files already written stay.
void TfsPanelController::TfsExportClick() {
  const std::optional<TfsContext> ctx = Context();
  if (!ctx || !Chooser()) return;
  const int focused = ui_.list->selectionModel()->currentIndex().row();
  // Read once, so every file in this export is treated the same way.
  const bool melody = listing_.state.melodyFolder();
  fs::path lastChosen;
  for (const TfsRow& row : SelectedRows()) {
    if (row.kind != TfsRowKind::File) continue;
    const std::string name = TfsExportName(*ctx, row.index, listing_.state);
    std::string ext = fs::path(name).extension().string();
    // The extension without its dot feeds the filter: "tune.mid" gives "Files mid (*.mid);;All
    // files (*)".
    if (!ext.empty()) ext.erase(0, 1);
    fs::path target;
    // For example, after "C:/out/a.mid" the next file "b.mid" goes to "C:/out/b.mid" without a
    // dialog.
    if (!lastChosen.empty()) target = lastChosen.parent_path() / fs::path(name);
    std::error_code ec;
    if (lastChosen.empty() || fs::exists(target, ec)) {
      FileDialogRequest request;
      request.title = "Export a file";
      request.kind = "tfs";
      request.filter = ext.empty() ? std::string("All files (*)") : "Files " + ext + " (*." + ext + ");;All files (*)";
      request.initialFolder = lastChosen.parent_path();
      request.initialName = name;
      request.defaultExtension = ext;
      request.confirmOverwrite = true;
      const std::optional<fs::path> picked = Chooser()->SaveFile(request);
      if (!picked || picked->empty()) break;
      target = *picked;
    }
    lastChosen = target;
    if (Status s = ExportTfsFile(*ctx, row.index, target, melody); !s) {
      Box("The file could not be exported to " + QuotedPath(target) + ": " + s.message, mb::Ok | mb::IconError);
      break;
    }
  }
  // Puts the focus back on the row it was on before the export; if that row was -1, the selection
  // is cleared.
  FocusRow(focused);
  ui_.list->setFocus(Qt::OtherFocusReason);
}

void TfsPanelController::TfsAddClick() {
  const std::optional<TfsContext> ctx = Context();
  if (!ctx || !Chooser()) return;
  FileDialogRequest request;
  request.title = "Add files";
  request.kind = "tfs";
  request.filter = "All files (*)";
  request.confirmOverwrite = false;
  const std::vector<fs::path> chosen = Chooser()->OpenFiles(request);
  if (chosen.empty()) {
    ui_.list->setFocus(Qt::OtherFocusReason);
    return;
  }
  // The focused file's name goes to AddTfsFiles; it is empty when the focus is on a folder or
  // parent row.
  const TfsRow* focused = FocusedRow();
  const std::string selected = focused && focused->kind == TfsRowKind::File ? focused->name() : std::string();
  const TfsAddResult added = AddTfsFiles(*ctx, listing_.state, chosen, selected);
  FreeSpaceChanged();
  if (!added.message.empty()) Box(added.message, mb::Ok | mb::IconWarning);
  // When anything was added, the refill looks for the first chosen file's name; otherwise it falls
  // back to row 0.
  Refill(added.added > 0 ? chosen.front().filename().string() : std::string());
  ui_.list->setFocus(Qt::OtherFocusReason);
}

// Folder and parent rows are dropped from the selection, and nothing is asked when no file is
// left.
void TfsPanelController::TfsDeleteClick() {
  const std::optional<TfsContext> ctx = Context();
  if (!ctx) return;
  std::vector<TfsRow> rows = SelectedRows();
  std::erase_if(rows, [](const TfsRow& r) { return r.kind != TfsRowKind::File; });
  if (rows.empty()) return;
  const std::string question = rows.size() == 1 ? "Delete the file \"" + rows.front().name() + "\" from the image?"
                                                : "Delete the " + std::to_string(rows.size()) +
                                                      " selected files from the image?";
  if (Box(question, mb::YesNo | mb::IconQuestion) != id::Yes) {
    ui_.list->setFocus(Qt::OtherFocusReason);
    return;
  }
  // The suites are rebuilt once, after all the deletes, and only when a deleted file had a Java
  // name.
  bool java = false;
  Status rebuilt;
  {
    // The box closes before the deletes begin; clicks and keys given during them are dropped.
    BusyWait wait;
    wait.Pump();
    for (const TfsRow& row : rows) {
      DeleteTfsFile(*ctx, row.path);
      java = java || JavaName(row.name());
    }
    if (java) rebuilt = RebuildJavaSuites(*ctx, listing_.state.currentPath);
  }
  if (!rebuilt) Box(rebuilt.message, mb::Ok | mb::IconWarning);
  FreeSpaceChanged();
  Refill();
  ui_.list->setFocus(Qt::OtherFocusReason);
}

// The melody's bytes are written to a file in the program folder, which the player is then given
// along with callbacks that show and hide the stop button.
void TfsPanelController::TfsPlayClick() {
  const std::optional<TfsContext> ctx = Context();
  const TfsRow* row = FocusedRow();
  if (!ctx || row == nullptr || row->kind != TfsRowKind::File || !ctx_.playFile) return;
  const std::optional<std::span<const std::uint8_t>> bytes = TfsPlayBytes(*ctx, row->index);
  if (!bytes) return;
  const fs::path temp = ctx_.programFolder / TfsPlayTempName(row->name());
  if (Status s = WriteFileAtomic(temp, *bytes); !s) {
    Box("The melody could not be written to " + QuotedPath(temp) + ": " + s.message, mb::Ok | mb::IconError);
    return;
  }
  // The end notice may come late; the panel may be gone by then.
  const QPointer<TfsPanelController> self(this);
  ctx_.playFile(temp, [self] { if (self) self->ShowTfsStopButton(); }, [self] { if (self) self->HideTfsStopButton(); });
  ui_.list->setFocus(Qt::OtherFocusReason);
}

// The stop button is hidden at once instead of waiting for the player's end callback; hiding it
// again later does no harm.
void TfsPanelController::TfsStopClick() {
  if (ctx_.stopMelody) ctx_.stopMelody();
  HideTfsStopButton();
}

void TfsPanelController::ShowTfsStopButton() { ui_.stopButton->show(); }

void TfsPanelController::HideTfsStopButton() { ui_.stopButton->hide(); }

}  // namespace korvan
