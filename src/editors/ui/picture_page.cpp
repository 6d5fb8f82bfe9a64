/*
 * PicturePageController shows one entry of an icon table over a phone-screen preview it draws
 * itself, and turns edits on the page into changes of the CurrentIcon state that Apply later
 * writes into the firmware image. ShowIconEntry is the way in: it runs SetupIconEntry, then fills
 * every control while updating_ is held so the change handlers ignore those writes. After that,
 * the handlers change icon_'s new position, size, depth or brightness and refresh the view, size
 * label and preview, while Load and Paste replace picture_ through TakePicture. Every step that
 * changes the image ends by emitting selectedResourceChanged, which JoinView routes to the
 * resource view. ResourcePageContextOf wires the page to the firmware commands, and
 * FindTreeNodeByPath resolves the caption paths the preview's background parts name.
 */
#include "editors/ui/picture_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>

#include "core/ui/main_window.h"
#include "core/ui/main_window_widgets.h"
#include "editors/described_picture.h"
#include "editors/export_names.h"
#include "editors/language_table.h"
#include "editors/picture_setup.h"
#include "editors/resource_text.h"
#include "editors/ui/resource_view.h"
#include "firmware/description_library.h"
#include "firmware/moved_blocks.h"
#include "firmware/ui/firmware_commands.h"
#include "firmware/ui/firmware_window.h"
#include "pictures/bmp_file.h"
#include "pictures/picture_files.h"
#include "platform/cp1251.h"
#include "platform/text.h"
#include "platform/ui/qt_text.h"

namespace korvan {

namespace {

// Conversions between Qt strings and the Windows-1251 text the firmware and description hold;
// ToCp1251 keeps only the converted text of the result.
QString FromCp1251(const std::string& text) { return QString::fromStdString(Cp1251ToUtf8(text)); }
std::string ToCp1251(const QString& text) { return Utf8ToCp1251(text.toStdString()).text; }

}  // namespace

// Every lambda captures `firmware` or `library` by reference, so both must outlive the returned
// context and every copy of it.
ResourcePageContext ResourcePageContextOf(FirmwareCommands& firmware, DescriptionLibrary& library, const Seams& seams,
                                          std::function<ImagePageFlags()> flags) {
  ResourcePageContext c;
  c.image = OpenBinaryImageOf(firmware);
  // Returns a pointer into the library at call time, so the page always reads whichever
  // description lines are current then.
  c.lines = [&library] { return &library.currentLines; };
  c.anchors = [&firmware] { return &firmware.Session().anchors(); };
  c.skin = [&firmware] { return firmware.View().Skin(); };
  c.tree = OpenTreeOf(firmware);
  c.setCaption = TreeCaptionSetterOf(firmware);
  c.seams = firmware.DialogSeams(seams);
  c.flags = std::move(flags);
  c.freeSpaceChanged = [&firmware] { firmware.ShowFreeSpace(); };
  return c;
}

// Example: for path "A\B", root child "A" gives the prefix "A\", which the path begins with, so A
// is entered; its child B is pushed as "A\B", popped next, matches and is returned.
ResourceNodeId FindTreeNodeByPath(const ResourceTreeModel& tree, std::string_view path) {
  const ResourceNode* root = tree.Node(tree.root());
  // A tree without a root node has nothing to search.
  if (root == nullptr) return kNoNode;
  // Depth first, each node with its own caption path, entering a node only while the wanted path
  // begins with its own.
  std::vector<std::pair<ResourceNodeId, std::string>> pending;
  // Children are pushed in reverse so the stack pops them in tree order; with duplicate captions
  // the first one in tree order wins.
  for (auto it = root->children.rbegin(); it != root->children.rend(); ++it) {
    if (const ResourceNode* n = tree.Node(*it)) pending.emplace_back(*it, n->caption);
  }
  while (!pending.empty()) {
    auto [id, own] = std::move(pending.back());
    pending.pop_back();
    if (own == path) return id;
    // Non-null here, because an id is pushed only after Node returned a node for it.
    const ResourceNode* node = tree.Node(id);
    const std::string prefix = own + "\\";
    // The prefix includes the separator, so node "AB" is not entered for path "A\C", and for path
    // "AB\C" node "A" is not entered either.
    if (node->children.empty() || path.substr(0, prefix.size()) != prefix) continue;
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
      if (const ResourceNode* n = tree.Node(*it)) pending.emplace_back(*it, prefix + n->caption);
    }
  }
  return kNoNode;
}

// ui_ is built by BuildPicturePage before the body runs, and the page goes into the window's
// editor page kPicturePage.
PicturePageController::PicturePageController(MainWindow& window, ResourcePageContext context)
    : QObject(&window), window_(window), ctx_(std::move(context)), ui_(BuildPicturePage()) {
  window.HostEditorPage(kPicturePage, ui_.page);
  // No insertion and no completer, so values typed into the brightness field never become list
  // items.
  ui_.pictureBrightnessCombo->setInsertPolicy(QComboBox::NoInsert);
  ui_.pictureBrightnessCombo->setCompleter(nullptr);
  for (const char* b : {"50%", "75%", "100%", "125%", "150%", "200%"})
    ui_.pictureBrightnessCombo->addItem(QString::fromLatin1(b));
  // Set under updating_ so PictureBrightnessChange does not react to the starting value.
  updating_.Run([&] { ui_.pictureBrightnessCombo->setCurrentText(QStringLiteral("100%")); });

  // Connects a button's click to a member handler of this controller.
  auto button = [&](QPushButton* b, void (PicturePageController::*handler)()) {
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  button(ui_.pictureCenterHButton, &PicturePageController::PictureCenterHClick);
  button(ui_.pictureCenterVButton, &PicturePageController::PictureCenterVClick);
  button(ui_.pictureLoadButton, &PicturePageController::PictureLoadClick);
  button(ui_.picturePasteButton, &PicturePageController::PicturePasteClick);
  button(ui_.pictureCopyButton, &PicturePageController::PictureCopyClick);
  button(ui_.pictureSaveButton, &PicturePageController::PictureSaveClick);
  button(ui_.pictureApplyButton, &PicturePageController::PictureApplyClick);
  button(ui_.pictureRestoreButton, &PicturePageController::PictureRestoreClick);
  button(ui_.picturePositionAllButton, &PicturePageController::PicturePositionAllClick);
  button(ui_.pictureTitleButton, &PicturePageController::PictureTitleClick);
  connect(ui_.pictureStretchCheck, &QCheckBox::clicked, this, [this] { PictureStretchClick(); });
  connect(ui_.pictureLeftEdit, &QLineEdit::textChanged, this, [this] { PictureLeftChange(); });
  connect(ui_.pictureTopEdit, &QLineEdit::textChanged, this, [this] { PictureTopChange(); });
  connect(ui_.pictureWidthEdit, &QLineEdit::textChanged, this, [this] { PictureWidthChange(); });
  connect(ui_.pictureHeightEdit, &QLineEdit::textChanged, this, [this] { PictureHeightChange(); });
  connect(ui_.pictureDepthCombo, &QComboBox::currentIndexChanged, this, [this] { PictureDepthChange(); });
  connect(ui_.pictureBrightnessCombo, &QComboBox::currentTextChanged, this, [this] { PictureBrightnessChange(); });
  // Return in the brightness field rewrites it to the brightness actually accepted.
  connect(ui_.pictureBrightnessCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] { PictureBrightnessKeyDown(); });
  connect(ui_.pictureTitleEdit, &QLineEdit::returnPressed, this, [this] { PictureTitleKeyDown(); });
  // The signal carries no position, so the cursor's global position is mapped into the view's own
  // coordinates.
  connect(ui_.pictureView, &PictureBox::doubleClicked, this, [this] {
    const QPoint at = ui_.pictureView->mapFromGlobal(QCursor::pos());
    PictureViewDblClick(at.x(), at.y());
  });
}

// Without a flags source, every flag takes its default.
ImagePageFlags PicturePageController::Flags() const { return ctx_.flags ? ctx_.flags() : ImagePageFlags{}; }

// Without a prompter the message is dropped silently.
void PicturePageController::Message(const std::string& text, unsigned flags) const {
  if (ctx_.seams.prompter) ctx_.seams.prompter->MessageBox(text, "", flags);
}

bool PicturePageController::Ask(const std::string& text) const {
  // Without a prompter this returns false, so every confirmation counts as refused.
  return ctx_.seams.prompter && ctx_.seams.prompter->MessageBox(text, "", mb::YesNo | mb::IconQuestion) == id::Yes;
}

// `ok` is true only when the trimmed text starts with a digit, so "-5" or " " is not ok. The value
// comes from DecimalValue either way, which is why the width and height callers check the value
// instead.
int PicturePageController::EditNumber(const QLineEdit* edit, bool* ok) const {
  const QString text = edit->text().trimmed();
  if (ok) *ok = !text.isEmpty() && text.at(0).isDigit();
  return static_cast<int>(DecimalValue(text.toStdString()));
}

// Only the first six characters are read as hex, e.g. "FF00FFAA" gives 0xFF00FF. An unchecked box
// or text that does not parse gives no transparent colour.
std::optional<std::uint32_t> PicturePageController::TransparentSetting() const {
  if (!ui_.pictureTransparentCheck->isChecked()) return std::nullopt;
  bool ok = false;
  const std::uint32_t v = ui_.pictureTransparentEdit->text().trimmed().left(6).toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return v;
}

// Drops the entry, its node and all three bitmaps, and clears both picture widgets.
void PicturePageController::Forget() {
  icon_ = CurrentIcon{};
  node_ = kNoNode;
  picture_ = Bitmap();
  preview_ = Bitmap();
  screen_ = Bitmap();
  ui_.pictureView->clear();
  ui_.pictureScreenImage->clear();
}

// Clears `shown` first, so on every failure path the change handlers stay inactive. NoItem fails
// silently, while a record or data lying outside the image shows an error.
bool PicturePageController::ShowIconEntry(std::uint32_t line, std::uint32_t item, const SelectedNode& node) {
  FirmwareImage* image = Image();
  const DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
  icon_.shown = false;
  if (!image || !lines || line >= lines->size()) return false;
  const std::string& tableLine = (*lines)[line];
  IconSetup setup = SetupIconEntry(*image, tableLine, item, node.caption);
  switch (setup.error) {
    case IconSetupError::None: break;
    case IconSetupError::NoItem: return false;
    case IconSetupError::RecordOutside:
    case IconSetupError::DataOutside:
      Message(IconSetupErrorText(setup.error), mb::Ok | mb::IconError);
      return false;
  }
  // Held until return: each setText below fires a change handler, which returns at once.
  const auto hold = updating_.Hold();
  node_ = node.id;
  // The screen is rebuilt only when another page is showing or no screen has been built yet.
  if (window_.EditorPages()->currentIndex() != kPicturePage || screen_.empty()) BuildPhonePreview(setup.icon.table);
  icon_ = std::move(setup.icon);
  picture_ = std::move(setup.picture);
  // Each new entry starts at 100 % brightness.
  brightness_ = 100;
  ui_.pictureBrightnessCombo->setCurrentText(QStringLiteral("100%"));
  FillDepthCombo(icon_.initial.depthCode);
  ui_.pictureLeftEdit->setText(QString::number(icon_.newLeft));
  ui_.pictureTopEdit->setText(QString::number(icon_.newTop));
  ui_.pictureWidthEdit->setText(QString::number(icon_.newWidth));
  ui_.pictureHeightEdit->setText(QString::number(icon_.newHeight));
  ui_.pictureSizeLabel->setText(QString::number(icon_.byteSize) + QStringLiteral(" bytes"));
  PlaceView();
  ShowIconPreview();
  // When setup saw transparency, the check is turned on with white as the colour; otherwise both
  // are cleared.
  if (setup.transparentSeen) {
    ui_.pictureTransparentCheck->setChecked(true);
    ui_.pictureTransparentEdit->setText(QStringLiteral("FFFFFF"));
  } else {
    ui_.pictureTransparentCheck->setChecked(false);
    ui_.pictureTransparentEdit->clear();
  }
  // Restore is possible only while the entry's data lies in a moved block.
  ui_.pictureRestoreButton->setEnabled(DataInMovedBlock(*image, icon_.dataOffset));
  const ResourceTreeAnchors* anchors = Anchors();
  // The small-copy option exists only when the tree recorded a small-icons line, and hiding it
  // also unchecks it, so Apply never writes a hidden choice.
  const bool small = anchors && !anchors->smallIconsLine.empty();
  ui_.pictureSmallCopyCheck->setVisible(small);
  if (!small) ui_.pictureSmallCopyCheck->setChecked(false);
  ShowTitle(icon_.table, item);
  // Status bar shows the data offset and the entry's original size, both in hex.
  window_.SetStatusText(1, QStringLiteral("Offset: ") + HexText6(icon_.dataOffset) + QStringLiteral(", Size: ") +
                               HexText6(icon_.initial.size));
  return true;
}

// screenWidth_ and screenHeight_ stay 0 when the anchors know no screen. The canvas then falls
// back to 128x160, while FitIconOnScreen treats 0 as an unknown size and does nothing.
void PicturePageController::BuildPhonePreview(const IconsTableLine& table) {
  const ResourceTreeAnchors* anchors = Anchors();
  const PhoneScreen screen = anchors ? anchors->screen : PhoneScreen{};
  screenWidth_ = screen.present ? screen.width : 0;
  screenHeight_ = screen.present ? screen.height : 0;
  const int w = screenWidth_ > 0 ? screenWidth_ : 128;
  const int h = screenHeight_ > 0 ? screenHeight_ : 160;
  QImage canvas(w, h, QImage::Format_RGB888);
  canvas.fill(Qt::white);
  // The skin is scaled onto the whole canvas.
  if (const QPixmap skin = ctx_.skin ? ctx_.skin() : QPixmap(); !skin.isNull()) {
    QPainter painter(&canvas);
    painter.drawPixmap(QRect(0, 0, w, h), skin);
  }
  screen_ = QImageToBitmap(canvas);
  // The pictures the description puts on the screen behind the icons.
  FirmwareImage* image = Image();
  const DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
  const ResourceTreeModel* tree = ctx_.tree ? ctx_.tree() : nullptr;
  if (image && lines && tree) {
    // Resolves a caption path to its node's description line. A missing node, a patch-side node or
    // a line index past the end gives nothing.
    const TreePathLookup lookup = [&](std::string_view path) -> std::optional<std::string> {
      const ResourceNode* node = tree->Node(FindTreeNodeByPath(*tree, path));
      if (node == nullptr || node->data.patchSide || node->data.lineIndex >= lines->size()) return std::nullopt;
      return (*lines)[node->data.lineIndex];
    };
    // Back, antenna and battery are drawn in that order, each over the previous ones; empty
    // entries are skipped.
    for (const std::string* part : {&table.back, &table.antenna, &table.battery})
      if (!part->empty()) DrawPreviewPart(*image, *part, lookup, screen_);
  }
  // The window keeps the built screen as its skin image, and the panel is 2 px larger than the
  // screen so the image sits inside a 1 px border.
  window_.ScreenSkinImages().size = QSize(w, h);
  window_.ScreenSkinImages().images = {QPixmap::fromImage(BitmapToQImage(screen_))};
  ui_.pictureScreenPanel->setFixedSize(w + 2, h + 2);
  ui_.pictureScreenImage->setGeometry(1, 1, w, h);
  ui_.pictureScreenImage->setPixmap(window_.ScreenSkinImages().images.front());
}

// Each item stores its bit count as data. The first depth whose code matches is selected, and with
// no match the index is -1, so nothing is selected. This runs under updating_, so icon_.depth is
// left to the caller.
void PicturePageController::FillDepthCombo(std::uint8_t code) {
  updating_.Run([&] {
    ui_.pictureDepthCombo->clear();
    int selected = -1;
    for (const IconDepth& d : icon_.table.depths) {
      ui_.pictureDepthCombo->addItem(QString::number(d.bits) + QStringLiteral(" bit"), d.bits);
      if (d.code == code && selected < 0) selected = ui_.pictureDepthCombo->count() - 1;
    }
    ui_.pictureDepthCombo->setCurrentIndex(selected);
  });
}

// Matches by bit count. An unknown count leaves the selection as it was; this also runs under
// updating_.
void PicturePageController::SelectDepthItem(int bits) {
  updating_.Run([&] {
    const int at = ui_.pictureDepthCombo->findData(bits);
    if (at >= 0) ui_.pictureDepthCombo->setCurrentIndex(at);
  });
}

// The title panel shows only with an image, anchors, a main language table and a title rule for
// this table's language and item. Otherwise titleLanguage becomes -1, which blocks
// PictureTitleClick.
void PicturePageController::ShowTitle(const IconsTableLine& table, std::uint32_t item) {
  FirmwareImage* image = Image();
  const ResourceTreeAnchors* anchors = Anchors();
  const MainLanguageTable main = anchors ? MainTableOf(*anchors) : MainLanguageTable{};
  const auto rule = table.lang.empty() ? std::nullopt : IconTitleFor(table.lang, item);
  if (!image || !anchors || !main.present() || !rule) {
    icon_.titleLanguage = -1;
    ui_.pictureTitlePanel->hide();
    return;
  }
  icon_.titleLanguage = anchors->currentLanguage;
  titleString_ = rule->string;
  titlePrefix_ = rule->prefix;
  const LangStringContext ctx{main, PhoneTextMode{image->modeC100(), false, false}};
  // Shows the title string in the current language, converted from Windows-1251.
  ui_.pictureTitleEdit->setText(FromCp1251(GetLangString(*image, ctx, icon_.titleLanguage, titleString_, false)));
  ui_.pictureTitlePanel->show();
}

// Offset by 1 for the panel border, and never smaller than 1x1, so the view stays a real widget.
void PicturePageController::PlaceView() {
  ui_.pictureView->setGeometry(1 + icon_.newLeft, 1 + icon_.newTop, std::max(icon_.newWidth, 1),
                               std::max(icon_.newHeight, 1));
}

void PicturePageController::PictureLeftChange() {
  bool ok = false;
  const int v = EditNumber(ui_.pictureLeftEdit, &ok);
  // Only text that starts with a digit is taken, so a negative or empty left is ignored.
  if (updating_.active() || !icon_.shown || !ok) return;
  icon_.newLeft = v;
  PlaceView();
}

void PicturePageController::PictureTopChange() {
  bool ok = false;
  const int v = EditNumber(ui_.pictureTopEdit, &ok);
  if (updating_.active() || !icon_.shown || !ok) return;
  icon_.newTop = v;
  PlaceView();
}

void PicturePageController::PictureWidthChange() {
  const int v = EditNumber(ui_.pictureWidthEdit);
  // Widths of 2 or less are ignored and larger ones are capped at 256, e.g. "300" gives 256 while
  // the edit keeps "300".
  if (updating_.active() || !icon_.shown || v <= 2) return;
  icon_.newWidth = std::min(v, 256);
  PlaceView();
  ShowIconSize();
  ShowIconPreview();
}

void PicturePageController::PictureHeightChange() {
  const int v = EditNumber(ui_.pictureHeightEdit);
  if (updating_.active() || !icon_.shown || v <= 2) return;
  icon_.newHeight = std::min(v, 256);
  PlaceView();
  ShowIconSize();
  ShowIconPreview();
}

// Only writes the edit; PictureLeftChange then moves the view, if an icon is shown.
void PicturePageController::PictureCenterHClick() {
  ui_.pictureLeftEdit->setText(QString::number(CenteredPosition(screenWidth_, icon_.newWidth)));
}

void PicturePageController::PictureCenterVClick() {
  ui_.pictureTopEdit->setText(QString::number(CenteredPosition(screenHeight_, icon_.newHeight)));
}

// Recentres an axis only when the screen size is known and the icon runs past the right or bottom
// edge.
void PicturePageController::FitIconOnScreen() {
  if (screenWidth_ > 0 && icon_.newLeft + icon_.newWidth > screenWidth_) PictureCenterHClick();
  if (screenHeight_ > 0 && icon_.newTop + icon_.newHeight > screenHeight_) PictureCenterVClick();
}

void PicturePageController::PictureDepthChange() {
  if (updating_.active() || !icon_.shown) return;
  // The combo's item data is the bit count.
  icon_.depth = ui_.pictureDepthCombo->currentData().toInt();
  ShowIconSize();
}

void PicturePageController::PictureBrightnessChange() {
  if (updating_.active() || !icon_.shown) return;
  const int v = static_cast<int>(DecimalValue(ui_.pictureBrightnessCombo->currentText().trimmed().toStdString()));
  // Zero or negative values are ignored and values above 500 are capped.
  if (v <= 0) return;
  brightness_ = std::min(v, 500);
  ShowIconPreview();
}

void PicturePageController::PictureBrightnessKeyDown() {
  // Example: typing "900" sets brightness_ to 500, and Return then shows "500%". This runs under
  // updating_, so the rewrite is not handled again.
  updating_.Run([&] { ui_.pictureBrightnessCombo->setCurrentText(QString::number(brightness_) + QLatin1Char('%')); });
}

void PicturePageController::ShowIconSize() {
  const std::uint64_t size = IconByteSize(icon_.newWidth, icon_.newHeight, icon_.depth);
  // A size of 0 from IconByteSize leaves the previous size and label in place.
  if (size == 0) return;
  icon_.byteSize = size;
  ui_.pictureSizeLabel->setText(QString::number(size) + QStringLiteral(" bytes"));
}

void PicturePageController::ShowIconPreview() {
  // The preview is made from picture_ at the new size, with stretch and brightness, and is what
  // Apply writes.
  preview_ = IconPreview(picture_, icon_.newWidth, icon_.newHeight, ui_.pictureStretchCheck->isChecked(), brightness_);
  window_.IconPreviewImages().size = QSize(icon_.newWidth, icon_.newHeight);
  const QPixmap shown = QPixmap::fromImage(BitmapToQImage(preview_));
  window_.IconPreviewImages().images = {shown};
  ui_.pictureView->setPixmap(shown);
  // Both picture widgets share the screen panel, so raising keeps the icon drawn above the screen.
  ui_.pictureView->raise();
}

void PicturePageController::TakePicture(Bitmap picture) {
  // The depth follows the new picture's source bits, with the current depth passed as the other
  // argument. The combo is then selected under updating_, so PictureDepthChange does not run.
  icon_.depth = IconDepthOfSource(picture.sourceBits, icon_.depth);
  picture_ = std::move(picture);
  SelectDepthItem(icon_.depth);
}

void PicturePageController::PictureLoadClick() {
  if (!icon_.shown) return;
  if (!ctx_.seams.chooser) return;
  FileDialogRequest req;
  req.title = "Load icon";
  req.filter = "Pictures (*.bmp *.gif *.png *.jpg *.jpeg);;All files (*)";
  req.kind = "picture";
  const std::optional<std::filesystem::path> chosen = ctx_.seams.chooser->OpenFile(req);
  if (!chosen) return;
  const std::filesystem::path& file = *chosen;
  Bitmap loaded;
  const PictureLoadResult r = LoadPictureFile(loaded, file);
  if (r.outcome != PictureLoad::Loaded) {
    // A load failure without its own message gets a generic one.
    Message(r.status.message.empty() ? "The picture could not be read." : r.status.message, mb::Ok | mb::IconError);
    return;
  }
  TakePicture(std::move(loaded));
  icon_.sourceFile = file;
  icon_.pasted = false;
  // Without stretching, the picture's own place decides the size and, when given, the position.
  // The edits' change handlers apply these to icon_ and the view.
  if (!ui_.pictureStretchCheck->isChecked()) {
    const IconLoadPlace place = IconPlaceOfLoaded(picture_);
    ui_.pictureWidthEdit->setText(QString::number(place.width));
    ui_.pictureHeightEdit->setText(QString::number(place.height));
    if (place.left) ui_.pictureLeftEdit->setText(QString::number(*place.left));
    if (place.top) ui_.pictureTopEdit->setText(QString::number(*place.top));
  }
  ShowIconPreview();
  FitIconOnScreen();
  // The title comes from the file name without its extension.
  if (ui_.pictureTitleFromFileCheck->isChecked()) ui_.pictureTitleEdit->setText(QString::fromStdString(file.stem().string()));
  // With autoApply the loaded picture is written at once.
  if (Flags().autoApply) PictureApplyClick();
}

void PicturePageController::PicturePasteClick() {
  if (!icon_.shown) return;
  const QImage image = QApplication::clipboard()->image();
  // A clipboard without an image does nothing.
  if (image.isNull()) return;
  TakePicture(QImageToBitmap(image));
  icon_.sourceFile.clear();
  icon_.pasted = true;
  // Sizes of 2 or less are rejected by the width and height handlers, so a tiny pasted image keeps
  // the entry's previous size.
  ui_.pictureWidthEdit->setText(QString::number(picture_.width));
  ui_.pictureHeightEdit->setText(QString::number(picture_.height));
  FitIconOnScreen();
  ShowIconPreview();
  ShowIconSize();
  if (Flags().autoApply) PictureApplyClick();
}

void PicturePageController::PictureCopyClick() {
  // Copies the source picture, not the resized preview.
  if (picture_.empty()) return;
  QApplication::clipboard()->setImage(BitmapToQImage(picture_));
}

void PicturePageController::PictureSaveClick() {
  if (!icon_.shown || picture_.empty()) return;
  if (!ctx_.seams.chooser) return;
  FileDialogRequest req;
  req.title = "Save icon";
  req.filter = "Bitmap files (*.bmp)";
  // The suggested name comes from the title made file-safe, converted to UTF-8.
  req.initialName = Cp1251ToUtf8(SafeFileName(icon_.title)) + ".bmp";
  req.defaultExtension = "bmp";
  req.kind = "picture";
  const std::optional<std::filesystem::path> target = ctx_.seams.chooser->SaveFile(req);
  if (!target) return;
  if (Status s = SaveIconPicture(picture_, *target); !s) Message(s.message, mb::Ok | mb::IconError);
}

void PicturePageController::PictureApplyClick() {
  FirmwareImage* image = Image();
  if (!icon_.shown || !image) return;
  // An entry with no tree node cannot be written; the editor pages are hidden.
  if (node_ == kNoNode) {
    window_.EditorPages()->hide();
    return;
  }
  ShowIconSize();
  IconApplyInput in;
  // Position and size are read from the edits' current text, not from icon_.
  in.left = EditNumber(ui_.pictureLeftEdit);
  in.top = EditNumber(ui_.pictureTopEdit);
  in.width = EditNumber(ui_.pictureWidthEdit);
  in.height = EditNumber(ui_.pictureHeightEdit);
  in.depth = icon_.depth;
  in.replaceInPlace = Flags().replaceInPlace;
  // The picture counts as changed only after a paste or a load from file.
  in.pictureChanged = icon_.pasted || !icon_.sourceFile.empty();
  in.brightness = brightness_;
  in.transparent = TransparentSetting();
  const IconApplyResult r = ApplyIcon(*image, icon_, preview_, in);
  if (!r.status) {
    Message(r.status.message, mb::Ok | mb::IconError);
    return;
  }
  // A position-only write skips the small copy, the title, the message, the free-space update and
  // the signal.
  if (r.positionOnly) return;
  std::string notice;
  const ResourceTreeAnchors* anchors = Anchors();
  // The small copy needs the option both checked and visible, a big-icon table and a readable
  // small-icons line; its outcome is appended to the message.
  if (ui_.pictureSmallCopyCheck->isChecked() && ui_.pictureSmallCopyCheck->isVisible() && icon_.table.bigIcons() &&
      anchors) {
    if (const auto small = ReadSmallIconsTable(anchors->smallIconsLine)) {
      const Status s = WriteSmallIconCopy(*image, *small, icon_.item, preview_);
      notice = s ? " The small icon was written over the old one and cannot be restored."
                 : " The small icon was not written: " + s.message;
    }
  }
  // After a write from a file, the title is renamed to the file name as well.
  if (ui_.pictureTitlePanel->isVisible() && ui_.pictureTitleFromFileCheck->isChecked() && !icon_.sourceFile.empty()) {
    ui_.pictureTitleEdit->setText(QString::fromStdString(icon_.sourceFile.stem().string()));
    PictureTitleClick();
  }
  if (!Flags().dontShowApplied)
    Message("The picture \"" + Cp1251ToUtf8(icon_.title) + "\" was written to the firmware." + notice, mb::Ok | mb::IconInformation);
  if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
  emit selectedResourceChanged();
}

// Works only while the data lies in a moved block, and only after a confirmation.
void PicturePageController::PictureRestoreClick() {
  FirmwareImage* image = Image();
  if (!icon_.shown || !image || !DataInMovedBlock(*image, icon_.dataOffset)) return;
  if (!Ask("Restore the original icon?")) return;
  // Table and record are copied first, so the restore uses them whatever the signal's receivers do
  // to icon_.
  const IconsTableLine table = icon_.table;
  const std::uint64_t record = icon_.record;
  emit selectedResourceChanged();
  // Without a readable trailer the restore stops without a message.
  if (!ReadIconTrailer(*image, icon_.dataOffset)) return;
  if (Status s = RestoreIcon(*image, table, record); !s) Message(s.message, mb::Ok | mb::IconError);
  if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
  emit selectedResourceChanged();
}

// Asks, then moves every icon of the table to the shown icon's position held in icon_, not to the
// edits' text.
void PicturePageController::PicturePositionAllClick() {
  FirmwareImage* image = Image();
  if (!image || !icon_.shown) return;
  if (node_ == kNoNode) {
    window_.EditorPages()->hide();
    return;
  }
  if (!Ask("Put every icon of this table at this position?")) return;
  PositionAllIcons(*image, icon_.table, icon_.newLeft, icon_.newTop);
  emit selectedResourceChanged();
}

void PicturePageController::PictureTitleClick() {
  FirmwareImage* image = Image();
  const ResourceTreeAnchors* anchors = Anchors();
  // Needs a visible title panel and a language chosen by ShowTitle.
  if (!icon_.shown || !image || !anchors || ui_.pictureTitlePanel->isHidden() || icon_.titleLanguage < 0) return;
  const LangStringContext ctx{MainTableOf(*anchors), PhoneTextMode{image->modeC100(), false, false}};
  const std::string text = ToCp1251(ui_.pictureTitleEdit->text());
  if (!SetLangString(*image, ctx, icon_.titleLanguage, titleString_, text, false, true, Flags().replaceInPlace,
                     ctx_.seams.prompter)) {
    // When the string could not be written, the edit goes back to the text now in the firmware.
    ui_.pictureTitleEdit->setText(FromCp1251(GetLangString(*image, ctx, icon_.titleLanguage, titleString_, false)));
    return;
  }
  // The caption joins the new text with the prefix string when the rule names one (titlePrefix_
  // above 0).
  const std::string caption = IconTitleCaption(
      text, titlePrefix_ > 0 ? std::optional(GetLangString(*image, ctx, icon_.titleLanguage, titlePrefix_, false))
                             : std::nullopt);
  // The title is kept even when there is no caption setter.
  icon_.title = caption;
  if (!ctx_.setCaption) return;
  if (node_ != kNoNode) ctx_.setCaption(node_, caption);
  // A big icon's twin among the small icons takes the same caption.
  const ResourceTreeModel* tree = ctx_.tree ? ctx_.tree() : nullptr;
  // A big icon's twin among the small icons takes the same caption.
  if (const ResourceNodeId twin = tree ? SmallIconTwin(*tree, anchors->smallIconsNode, icon_) : kNoNode; twin != kNoNode)
    ctx_.setCaption(twin, caption);
}

void PicturePageController::PictureViewDblClick(int x, int y) {
  // Clicks outside the preview are ignored; a hit makes that pixel's colour the transparent one
  // and turns transparency on.
  if (!preview_.contains(x, y)) return;
  ui_.pictureTransparentEdit->setText(HexText6(preview_.Pixel(x, y)));
  ui_.pictureTransparentCheck->setChecked(true);
}

std::vector<ResourceKind> PicturePageController::Kinds() const { return {ResourceKind::IconsTable}; }

// Wires the editor-page interface: show runs ShowIconEntry, and markSelected reports whether an
// entry is shown.
EditorPageHandler PicturePageController::Handler() {
  EditorPageHandler h;
  h.page = kPicturePage;
  h.show = [this](const NodeRef& node, const SelectedNode& selected) {
    return ShowIconEntry(node.line, node.item, selected);
  };
  h.deselect = [this] { Deselect(); };
  h.markSelected = [this](EditorSelection& s) { s.icon = icon_.shown; };
  h.forget = [this] { Forget(); };
  return h;
}

bool PicturePageController::stretchChecked() const { return ui_.pictureStretchCheck->isChecked(); }
bool PicturePageController::titleFromFileChecked() const { return ui_.pictureTitleFromFileCheck->isChecked(); }

void PicturePageController::JoinView(ResourceViewController& view) {
  // Every change the page signals makes the resource view show the selected resource again.
  connect(this, &PicturePageController::selectedResourceChanged, &view, [&view] { view.ShowSelectedResource(); });
}

}  // namespace korvan
