/*
 * Runs the picture editor page. The constructor builds the controls, hosts them in the window,
 * fills the zoom and brightness lists and connects every control signal to a handler. ShowPicture
 * takes a fresh CurrentImage and rewrites the controls inside updating_, so the change handlers
 * ignore the program's own writes. RenderCurrentImage passes the image, current_ and Sources() to
 * the domain renderer and keeps its results: the picture as read (picture_), the pixels on screen
 * (shown_), the frame start and the transparency seen. The edit handlers change current_ or view_
 * and then render again; frame steps go through FrameChanged. Apply, restore and import-all change
 * the image and then emit selectedResourceChanged.
 */
#include "editors/ui/image_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "core/ui/main_window.h"
#include "core/ui/main_window_widgets.h"
#include "editors/export_names.h"
#include "editors/image_apply.h"
#include "editors/image_render.h"
#include "pictures/bmp_file.h"
#include "pictures/picture_files.h"
#include "editors/picture_setup.h"
#include "editors/resource_text.h"
#include "firmware/moved_blocks.h"
#include "platform/cp1251.h"
#include "platform/ui/qt_text.h"

namespace korvan {

namespace {

// A fresh view of a picture: every default but the page's zoom.
PictureView ViewWithZoom(int zoom) {
  // Only the zoom is copied, so brightness, transparency, the source file and the paste flag all
  // return to their defaults.
  PictureView view;
  view.zoom = zoom;
  return view;
}

const char* const kAnimateStart = "Animate";
const char* const kAnimateStop = "Stop";
const char* const kRestoreCaption = "Restore";
const char* const kReloadCaption = "Reload";

// Every number typed on the page goes through this: width, height, frame, zoom and brightness.
// Whatever DecimalValue returns for the trimmed text is narrowed to int.
int DecimalOf(const QString& text) { return static_cast<int>(DecimalValue(text.trimmed().toStdString())); }

// Picture titles are CP1251 bytes; this turns them into UTF-8 for message text.
std::string ToUtf8(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

}  // namespace

// The window is the QObject parent, so the controller is destroyed with the window.
ImagePageController::ImagePageController(MainWindow& window, ImagePageContext context)
    : QObject(&window), window_(window), ctx_(std::move(context)), ui_(BuildImagePage()) {
  window.HostEditorPage(kImagePage, ui_.page);
  // The animation timer is the window's own and is not created here; the connection below and
  // StopAnimation are the only things that drive it.
  timer_ = window.AnimationTimer();

  // Typed values are read as they stand: no completion from the list ("20" is not "200%") and no
  // new list entries.
  for (QComboBox* combo : {ui_.imageZoomCombo, ui_.imageBrightnessCombo}) {
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
  }
  // These entries are only suggestions; a value typed into the combos is still read by the change
  // handlers.
  for (const char* z : {"50%", "75%", "100%", "150%", "200%", "300%"}) ui_.imageZoomCombo->addItem(QString::fromLatin1(z));
  for (const char* b : {"50%", "75%", "100%", "125%", "150%", "200%"})
    ui_.imageBrightnessCombo->addItem(QString::fromLatin1(b));
  // The initial "100%" is written under updating_, so ImageZoomChange and ImageBrightnessChange
  // return at once instead of rendering.
  updating_.Run([&] {
    ui_.imageZoomCombo->setCurrentText(QStringLiteral("100%"));
    ui_.imageBrightnessCombo->setCurrentText(QStringLiteral("100%"));
  });

  // Binds a button's clicked signal to a handler taking no arguments; the checked flag that
  // clicked carries is dropped.
  auto button = [&](QPushButton* b, void (ImagePageController::*handler)()) {
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  button(ui_.imagePrevFrameButton, &ImagePageController::ImagePrevFrameClick);
  button(ui_.imageNextFrameButton, &ImagePageController::ImageNextFrameClick);
  button(ui_.imageGotoFrameButton, &ImagePageController::ImageGotoFrameClick);
  button(ui_.imageAnimateButton, &ImagePageController::ImageAnimateClick);
  button(ui_.imageCopyButton, &ImagePageController::ImageCopyClick);
  button(ui_.imagePasteButton, &ImagePageController::ImagePasteClick);
  button(ui_.imageExportButton, &ImagePageController::ImageExportClick);
  button(ui_.imageImportButton, &ImagePageController::ImageImportClick);
  button(ui_.imageApplyButton, &ImagePageController::ImageApplyClick);
  button(ui_.imageRestoreButton, &ImagePageController::ImageRestoreClick);
  button(ui_.imageExportAllButton, &ImagePageController::ImageExportAllClick);
  button(ui_.imageImportAllButton, &ImagePageController::ImageImportAllClick);
  connect(ui_.imageStretchCheck, &QCheckBox::clicked, this, [this] { RenderCurrentImage(); });
  connect(ui_.imageWidthEdit, &QLineEdit::textChanged, this, [this] { ImageWidthChange(); });
  connect(ui_.imageHeightEdit, &QLineEdit::textChanged, this, [this] { ImageHeightChange(); });
  // Editing the transparent colour text runs the height handler, which reads the height field
  // again, recomputes the size and renders.
  connect(ui_.imageTransparentEdit, &QLineEdit::textChanged, this, [this] { ImageHeightChange(); });
  // FillPictureFormatList clears and refills this combo under updating_, so the refill does not
  // reach ImageDepthChange.
  connect(ui_.imageFormatCombo, &QComboBox::currentIndexChanged, this, [this] { ImageDepthChange(); });
  connect(ui_.imageZoomCombo, &QComboBox::currentTextChanged, this, [this] { ImageZoomChange(); });
  connect(ui_.imageBrightnessCombo, &QComboBox::currentTextChanged, this, [this] { ImageBrightnessChange(); });
  // Enter rewrites the text with the value in effect. For example, typing "1000" sets the zoom to
  // 300, and Enter then shows "300%".
  connect(ui_.imageZoomCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] { ImageZoomEnter(); });
  connect(ui_.imageBrightnessCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] { ImageBrightnessEnter(); });
  connect(ui_.imageFrameEdit, &QLineEdit::returnPressed, this, [this] { ImageGotoFrameClick(); });
  connect(timer_, &QTimer::timeout, this, [this] { AnimationTick(); });
  // The filter is on the image view itself, so only double-clicks on the picture reach
  // ImageViewDblClick.
  ui_.imageView->installEventFilter(this);
}

bool ImagePageController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_.imageView && event->type() == QEvent::MouseButtonDblClick) {
    const auto* me = static_cast<QMouseEvent*>(event);
    // The view is fixed to shown_'s size in ShowBitmap, so these view coordinates address shown_'s
    // pixels directly.
    ImageViewDblClick(static_cast<int>(me->position().x()), static_cast<int>(me->position().y()));
  }
  // The event is not consumed; the base filter lets normal handling go on.
  return QObject::eventFilter(watched, event);
}

// With no flags callback every flag is false, so there is no auto-apply and the "applied" message
// is not suppressed.
ImagePageFlags ImagePageController::Flags() const { return ctx_.flags ? ctx_.flags() : ImagePageFlags{}; }

void ImagePageController::Error(const std::string& text) {
  // With no prompter the error is dropped without any message.
  if (ctx_.seams.prompter) ctx_.seams.prompter->MessageBox(text, "", mb::Ok | mb::IconError);
}

std::optional<std::uint32_t> ImagePageController::TransparentSetting() const {
  if (!ui_.imageTransparentCheck->isChecked()) return std::nullopt;
  bool ok = false;
  // Only the first six characters are read as hex. For example, "FF00FF88" gives 0xFF00FF. Empty
  // or non-hex text fails, and no colour is passed on.
  const std::uint32_t v = ui_.imageTransparentEdit->text().left(6).toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return v;
}

void ImagePageController::ShowPicture(CurrentImage picture) {
  // The hold keeps updating_ active for the whole call, so the writes made by the render and by
  // the list refills in here do not trigger handlers.
  const auto hold = updating_.Hold();
  // Stopping first keeps the timer from stepping frames of the picture being replaced.
  StopAnimation();
  current_ = std::move(picture);
  // A new picture shows itself at full brightness; the zoom is the page's and carries over.
  view_ = ViewWithZoom(view_.zoom);
  updating_.Run([&] {
    ui_.imageBrightnessCombo->setCurrentText(QStringLiteral("100%"));
    ui_.imageZoomCombo->setCurrentText(QString::number(view_.zoom) + QLatin1Char('%'));
    ui_.imageWidthEdit->setText(QString::number(current_.width));
    ui_.imageHeightEdit->setText(QString::number(current_.height));
    ShowImageSize();
    RenderCurrentImage();
    // The step buttons show for any framed picture, but the frame number panel only when there are
    // at least two frames.
    ui_.imagePrevFrameButton->setVisible(current_.frameCount > 0);
    ui_.imageNextFrameButton->setVisible(current_.frameCount > 0);
    // The format list is filled after rendering, so it reflects the depth and format the render
    // left in current_.
    FillPictureFormatList();
    ui_.imageFramePanel->setVisible(current_.frameCount > 1);
    if (current_.frameCount > 1) {
      ui_.imageFrameCountLabel->setText(QStringLiteral("/") + QString::number(current_.frameCount));
      ui_.imageFrameEdit->setText(QString::number(current_.currentFrame + 1));
    }
    ShowTransparency();
  });
  const FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  // Frame-table pictures report the frame start the render just stored; other pictures report
  // their own data offset.
  globals_.shownDataOffset = current_.hasFrameTable ? frameStart_ : current_.dataOffset;
  // Only a single-frame picture without a table gets the status line here; otherwise the render
  // reports its frame through showFrameStatus.
  if (image && !current_.hasFrameTable && current_.frameCount <= 1) ShowFrameStatus(current_.dataOffset, current_.frameSize);
}

void ImagePageController::Deselect() {
  StopAnimation();
  // Bitmaps and controls stay as they are, but RenderCurrentImage and the handlers that check
  // selection do nothing until a new picture is shown.
  current_.selected = false;
}

void ImagePageController::ForgetPicture() {
  StopAnimation();
  // The zoom is the page's own and carries over to the next picture.
  current_ = CurrentImage{};
  view_ = ViewWithZoom(view_.zoom);
  globals_ = ImagePageGlobals{};
  picture_ = Bitmap();
  shown_ = Bitmap();
  // The pasted bitmap is dropped too, so a paste cannot be rendered into the next image's picture.
  clipboard_ = Bitmap();
  frameStart_ = 0;
  pictureRead_ = false;
  ui_.imageView->clear();
}

void ImagePageController::ShowFrameStatus(std::uint64_t start, std::uint64_t size) {
  window_.SetStatusText(1, QStringLiteral("Offset: ") + HexText6(start) + QStringLiteral(", Size: ") + HexText6(size));
}

void ImagePageController::ShowImageSize() {
  // The size is derived from current_'s geometry and depth and stored back in current_, where the
  // status line and export read it.
  current_.frameSize = ImageFrameSize(current_);
  ui_.imageInfoLabel->setText(QString::number(current_.frameSize) + QStringLiteral(" bytes"));
}

bool ImagePageController::RenderCurrentImage() {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  // Without an image or a selected picture, nothing is rendered and no control is touched.
  if (!image || !current_.selected) return false;
  RenderResult r = korvan::RenderCurrentImage(*image, current_, Sources());
  globals_.transparentSeen = r.transparentSeen;
  globals_.transparentColor18 = r.transparentColor18;
  picture_ = std::move(r.picture);
  shown_ = std::move(r.shown);
  frameStart_ = r.frameStart;
  if (r.showFrameStatus) ShowFrameStatus(r.frameStart, current_.frameSize);
  if (r.showSizeInfo) ui_.imageInfoLabel->setText(QString::number(current_.frameSize) + QStringLiteral(" bytes"));
  // The new width and height are written under updating_, so the edits' textChanged signals do not
  // call the width and height handlers and render again.
  if (r.geometryChanged)
    updating_.Run([&] {
      ui_.imageWidthEdit->setText(QString::number(current_.width));
      ui_.imageHeightEdit->setText(QString::number(current_.height));
    });
  ShowBitmap();
  // Only a bitmap that was read may be applied: a failed read leaves black pixels behind.
  pictureRead_ = r.status.ok;
  ui_.imageApplyButton->setEnabled(pictureRead_);
  if (current_.frameCount > 1) updating_.Run([&] { ui_.imageFrameEdit->setText(QString::number(current_.currentFrame + 1)); });
  const RestoreButtonState rs = RestoreButtonFor(*image, current_);
  // RestoreButtonFor decides both the caption, "Restore" or "Reload", and whether the button is
  // enabled.
  ui_.imageRestoreButton->setText(QString::fromLatin1(rs.restoreCaption ? kRestoreCaption : kReloadCaption));
  ui_.imageRestoreButton->setEnabled(rs.enabled);
  // The error is shown only after the controls show what was read, so the page is already up to
  // date behind the message box.
  if (!r.status) Error(r.status.message);
  return r.status.ok;
}

RenderSources ImagePageController::Sources() const {
  RenderSources sources;
  // The clipboard bitmap is a source only after a paste; an import clears the paste flag and names
  // a file in view_ instead.
  sources.clipboard = view_.pasted ? &clipboard_ : nullptr;
  sources.stretch = ui_.imageStretchCheck->isChecked();
  sources.view = view_;
  return sources;
}

void ImagePageController::ShowBitmap() {
  if (shown_.empty()) {
    ui_.imageView->clear();
    return;
  }
  ui_.imageView->setPixmap(QPixmap::fromImage(BitmapToQImage(shown_)));
  // Fixing the label to the bitmap's size keeps it from scaling or offsetting the pixels.
  ui_.imageView->setFixedSize(shown_.width, shown_.height);
  ui_.imageView->raise();
}

void ImagePageController::ShowTransparency() {
  updating_.Run([&] {
    if (globals_.transparentSeen) {
      ui_.imageTransparentCheck->setChecked(true);
      // A picture of depth 18 uses the colour the render found; every other depth uses the fixed
      // 0xFFFFFF.
      const std::uint32_t colour = current_.bpp == 18 ? globals_.transparentColor18 : 0xFFFFFF;
      view_.transparentColor = colour;
      const QString text = HexText6(colour);
      // The text is rewritten only when it differs, so an unchanged value does not emit
      // textChanged again.
      if (ui_.imageTransparentEdit->text() != text) ui_.imageTransparentEdit->setText(text);
    } else {
      ui_.imageTransparentCheck->setChecked(false);
      ui_.imageTransparentEdit->clear();
    }
  });
}

void ImagePageController::FillPictureFormatList() {
  updating_.Run([&] {
    ui_.imageFormatCombo->clear();
    // Compressed and palette formats get a single entry with data 0, and the combo is disabled.
    // ImageDepthChange ignores a depth of 0 or less.
    if ((current_.format != PictureFormat::Raw)) {
      ui_.imageFormatCombo->addItem(QString::fromLatin1(current_.format == PictureFormat::MF04 ? "MF04" : current_.format == PictureFormat::Rle030B ? "030B" : "Palette (09)"), 0);
      ui_.imageFormatCombo->setEnabled(false);
      return;
    }
    ui_.imageFormatCombo->setEnabled(true);
    for (int depth : {1, 8, 12, 16, 18, 24}) {
      ui_.imageFormatCombo->addItem(QString::number(depth) + QStringLiteral(" bit"), depth);
      if (depth == current_.bpp) ui_.imageFormatCombo->setCurrentIndex(ui_.imageFormatCombo->count() - 1);
    }
    // A depth not in the list, such as 4, leaves no entry selected.
    if (ui_.imageFormatCombo->findData(current_.bpp) < 0) ui_.imageFormatCombo->setCurrentIndex(-1);
  });
}

void ImagePageController::StopAnimation() {
  timer_->stop();
  ui_.imageAnimateButton->setText(QString::fromLatin1(kAnimateStart));
}

void ImagePageController::ImageWidthChange() {
  if (updating_.active() || !current_.selected) return;
  int w = DecimalOf(ui_.imageWidthEdit->text());
  const int limit = ctx_.screenWidth ? ctx_.screenWidth() : 0;
  // A limit of 0 or less means no cap. For example, with a limit of 240, typing 500 sets the width
  // to 240; the edit keeps "500" unless the render reports a geometry change.
  if (limit > 0) w = std::min(w, limit);
  current_.width = w;
  ShowImageSize();
  RenderCurrentImage();
}

void ImagePageController::ImageHeightChange() {
  if (updating_.active() || !current_.selected) return;
  // The height is capped at 300, whatever is typed.
  current_.height = std::min(DecimalOf(ui_.imageHeightEdit->text()), 300);
  ShowImageSize();
  RenderCurrentImage();
}

void ImagePageController::ImageDepthChange() {
  if (updating_.active() || !current_.selected || current_.format == PictureFormat::Pal09) return;
  const int depth = ui_.imageFormatCombo->currentData().toInt();
  if (depth <= 0) return;
  current_.bpp = depth;
  RenderCurrentImage();
  ShowImageSize();
}

void ImagePageController::FrameChanged() {
  // The cache restores the pointer slot for non-table pictures.
  if (!current_.isTableEntry) current_.ptrSlot = 0;  // the cache gives it back without a search
  // The order matters: the render sets the transparency globals that ShowTransparency reads, and
  // the frame's format, which the list is filled from.
  RenderCurrentImage();
  ShowTransparency();
  FillPictureFormatList();
}

void ImagePageController::ImagePrevFrameClick() {
  if (!current_.selected || current_.currentFrame <= 0) return;
  --current_.currentFrame;
  FrameChanged();
}

void ImagePageController::ImageNextFrameClick() {
  // With a frameCount of 0 the bound is -1, so no step is ever taken.
  if (!current_.selected || current_.currentFrame >= current_.frameCount - 1) return;
  ++current_.currentFrame;
  FrameChanged();
}

void ImagePageController::ImageGotoFrameClick() {
  if (!current_.selected) return;
  const int n = DecimalOf(ui_.imageFrameEdit->text());
  // A number outside 1 to frameCount, such as 0 or 9 with five frames, only puts the current
  // frame's number back in the edit.
  if (n >= 1 && n <= current_.frameCount) {
    current_.currentFrame = n - 1;
    FrameChanged();
  } else {
    updating_.Run([&] { ui_.imageFrameEdit->setText(QString::number(current_.currentFrame + 1)); });
  }
}

void ImagePageController::ImageAnimateClick() {
  if (!current_.selected || current_.frameCount <= 1) return;
  if (timer_->isActive()) {
    StopAnimation();
  } else {
    // Frames advance every 500 ms until Stop, a new picture or any action that calls
    // StopAnimation.
    timer_->start(500);
    ui_.imageAnimateButton->setText(QString::fromLatin1(kAnimateStop));
  }
}

void ImagePageController::AnimationTick() {
  if (!current_.selected || current_.frameCount <= 1) return;
  // The frame wraps to the first after the last. For example, with three frames it goes 0, 1, 2,
  // 0.
  current_.currentFrame = current_.currentFrame + 1 >= current_.frameCount ? 0 : current_.currentFrame + 1;
  FrameChanged();
}

void ImagePageController::ImageZoomChange() {
  if (updating_.active() || !current_.selected) return;
  const int v = DecimalOf(ui_.imageZoomCombo->currentText());
  if (v <= 0) return;
  // Zero and unparsable text are ignored; other values are clamped, so "20" becomes 50 and "1000"
  // becomes 300.
  view_.zoom = std::clamp(v, 50, 300);
  RenderCurrentImage();
}

void ImagePageController::ImageZoomEnter() {
  updating_.Run([&] { ui_.imageZoomCombo->setCurrentText(QString::number(view_.zoom) + QLatin1Char('%')); });
}

void ImagePageController::ImageBrightnessChange() {
  if (updating_.active() || !current_.selected) return;
  const int v = DecimalOf(ui_.imageBrightnessCombo->currentText());
  if (v <= 0) return;
  // Brightness has no lower clamp beyond being positive, and is capped at 500.
  view_.brightness = std::min(v, 500);
  RenderCurrentImage();
}

void ImagePageController::ImageBrightnessEnter() {
  updating_.Run([&] { ui_.imageBrightnessCombo->setCurrentText(QString::number(view_.brightness) + QLatin1Char('%')); });
}

void ImagePageController::ImageViewDblClick(int x, int y) {
  if (!shown_.contains(x, y)) return;
  const std::uint32_t colour = shown_.Pixel(x, y);
  view_.transparentColor = colour;
  // Writing the edit emits textChanged outside updating_, so the picture is rendered again with
  // the picked colour.
  ui_.imageTransparentEdit->setText(HexText6(colour));
  ui_.imageTransparentCheck->setChecked(true);
}

void ImagePageController::ImageCopyClick() {
  StopAnimation();
  if (picture_.empty()) return;
  // The picture as read is copied, not the zoomed and brightened pixels on screen.
  QApplication::clipboard()->setImage(BitmapToQImage(picture_));
}

void ImagePageController::ImagePasteClick() {
  StopAnimation();
  if (!current_.selected) return;
  const QImage image = QApplication::clipboard()->image();
  if (image.isNull()) return;
  clipboard_ = QImageToBitmap(image);
  // Only depths 8, 16 and 24 change the picture's depth: 8 stays 8, and 16 and 24 both become 16.
  // Any other depth, such as 32, leaves bpp as it was.
  const int depth = image.depth();
  if (depth == 8) current_.bpp = 8;
  if (depth == 16 || depth == 24) current_.bpp = 16;
  updating_.Run([&] {
    const int at = ui_.imageFormatCombo->findData(current_.bpp);
    if (at >= 0) ui_.imageFormatCombo->setCurrentIndex(at);
  });
  // A paste replaces any imported file as the source for the following renders.
  view_.sourceFile.clear();
  view_.pasted = true;
  RenderCurrentImage();
  ShowImageSize();
  if (Flags().autoApply) ImageApplyClick();
}

FileDialogRequest ImagePageController::FrameSaveRequest(const char* title) const {
  FileDialogRequest req;
  req.title = title;
  req.kind = "picture";
  req.filter = "Bitmap files (*.bmp);;Raw 16-bit files (*.raw)";
  // The picture's title is made safe for a file name, converted to UTF-8 and given ".bmp".
  req.initialName = Cp1251ToUtf8(SafeFileName(current_.title)) + ".bmp";
  req.confirmOverwrite = true;
  return req;
}

std::optional<std::filesystem::path> ImagePageController::ChooseExportTarget(const FileDialogRequest& request) {
  std::optional<FileChoice> choice = ctx_.seams.chooser->SaveFileChoice(request);
  if (!choice) return std::nullopt;
  // The second filter is the raw files': the name follows the filter the user picked.
  if (choice->filterIndex == 1) choice->path.replace_extension(".raw");
  return choice->path;
}

FileDialogRequest ImagePageController::FrameOpenRequest(const char* title) {
  FileDialogRequest req;
  req.title = title;
  req.kind = "picture";
  req.filter = "BMP, GIF, PNG, JPG, RAW, C10 (*.bmp *.gif *.png *.jpg *.jpeg *.raw *.c10);;All files (*)";
  return req;
}

void ImagePageController::ImageExportClick() {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  if (!current_.selected || !image) return;
  StopAnimation();
  // ChooseExportTarget uses the chooser without checking it, so each caller checks it first.
  if (!ctx_.seams.chooser) return;
  FileDialogRequest req = FrameSaveRequest("Export picture");
  req.defaultExtension = "bmp";
  const std::optional<std::filesystem::path> target = ChooseExportTarget(req);
  if (!target) return;
  // The export writes picture_ and frameStart_ from the last render.
  if (Status s = ExportCurrentFrame(*image, current_, picture_, frameStart_, *target); !s) Error(s.message);
}

void ImagePageController::ImageImportClick() {
  if (!current_.selected) return;
  StopAnimation();
  if (!ctx_.seams.chooser) return;
  const FileDialogRequest req = FrameOpenRequest("Import picture");
  const std::optional<std::filesystem::path> file = ctx_.seams.chooser->OpenFile(req);
  if (!file) return;
  updating_.Run([&] {
    // The depth combo is synced to current_'s depth before the file is rendered.
    const int at = ui_.imageFormatCombo->findData(current_.bpp);
    if (at >= 0) ui_.imageFormatCombo->setCurrentIndex(at);
  });
  view_.sourceFile = *file;
  view_.pasted = false;
  // A file that could not be read leaves a blank bitmap: nothing is applied from it.
  if (!RenderCurrentImage()) return;
  // For a picture with frames, answering Yes applies the file to this frame and then steps to the
  // next one.
  if (current_.frameCount > 1 && ctx_.seams.prompter &&
      ctx_.seams.prompter->MessageBox("Apply this picture to the current frame and go on to the next one?", "",
                                mb::YesNo | mb::IconQuestion) == id::Yes) {
    ImageApplyClick();
    ImageNextFrameClick();
  }
  if (Flags().autoApply) ImageApplyClick();
}

void ImagePageController::ImageApplyClick() {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  // pictureRead_ blocks applying a bitmap whose render failed.
  if (!current_.selected || !image || !pictureRead_) return;
  StopAnimation();
  // The transparent colour is passed only when the check box is set and the text parses.
  const ApplyResult r = ApplyCurrentImage(*image, current_, picture_, TransparentSetting());
  if (!r.status) Error(r.status.message);
  if (r.movedBlock && ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
  // The frame shown is recorded before the signal goes out.
  globals_.reselectFrame = current_.currentFrame;
  emit selectedResourceChanged();
}

void ImagePageController::ImageRestoreClick() {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  if (!current_.selected || !image) return;
  StopAnimation();
  // Only table entries and run-length pictures are restored, and only when their data sit in a
  // moved block. For other pictures the button just emits the signal so that the picture is shown
  // again.
  if (current_.isTableEntry || RunLengthFormat(current_.format)) {
    // Data that is not in a moved block leaves nothing to restore, and not even the signal is
    // emitted.
    if (!DataInMovedBlock(*image, current_.dataOffset)) return;
    if (ctx_.seams.prompter &&
        ctx_.seams.prompter->MessageBox("Restore the original picture?", "", mb::YesNo | mb::IconQuestion) != id::Yes)
      return;
    const RestoreResult r = RestoreCurrentImage(*image, current_);
    if (!r.status) {
      Error(r.status.message);
      return;
    }
    if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
  }
  globals_.reselectFrame = current_.currentFrame;
  emit selectedResourceChanged();
}

void ImagePageController::ImageExportAllClick() {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  if (!current_.selected || !image || !ctx_.seams.chooser) return;
  StopAnimation();
  // Unlike single export, no default extension is set here; ChooseExportTarget still switches to
  // ".raw" when the raw filter is picked.
  const std::optional<std::filesystem::path> chosen = ChooseExportTarget(FrameSaveRequest("Export all frames"));
  if (!chosen) return;
  if (Status s = ExportAllFrames(*image, current_, Sources(), *chosen); !s) Error(s.message);
  // The current frame is rendered again after the export.
  FrameChanged();
}

void ImagePageController::ImageImportAllClick() {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  if (!current_.selected || !image || !ctx_.seams.chooser) return;
  StopAnimation();
  const FileDialogRequest req = FrameOpenRequest("Import frames");
  std::vector<std::filesystem::path> files = ctx_.seams.chooser->OpenFiles(req);
  if (files.empty()) return;
  // The frame shown before the import is what gets reselected afterwards.
  const int former = current_.currentFrame;
  const ImportAllResult r = ImportAllFrames(*image, current_, Sources(), std::move(files), TransparentSetting());
  view_.sourceFile.clear();
  if (!r.status) Error(r.status.message);
  globals_.reselectFrame = former;
  // The free space callback runs even when the import reports an error.
  if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
  // The title is copied before the signal is emitted, so the message names the picture the frames
  // went into.
  const std::string title = current_.title;
  emit selectedResourceChanged();
  if (r.status && !Flags().dontShowApplied && ctx_.seams.prompter)
    ctx_.seams.prompter->MessageBox("The frames were applied to " + ToUtf8(title) + ".", "", mb::Ok | mb::IconInformation);
}

bool ImagePageController::SaveFrameRaw(const std::filesystem::path& path) {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  // Without an image or a selection this returns false and shows no message.
  if (!image || !current_.selected) return false;
  const Status s = korvan::SaveFrameRaw(*image, current_, path);
  if (!s) Error(s.message);
  return s.ok;
}

bool ImagePageController::LoadFrameRaw(const std::filesystem::path& path) {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  if (!image || !current_.selected) return false;
  const Status s = korvan::LoadFrameRaw(*image, current_, path);
  if (!s) Error(s.message);
  return s.ok;
}

// The page handles both single pictures and picture tables.
std::vector<ResourceKind> ImagePageController::Kinds() const { return {ResourceKind::Img, ResourceKind::ImgTable}; }

EditorPageHandler ImagePageController::Handler() {
  EditorPageHandler h;
  // The handler only names the page; no other field of it is set here.
  h.page = kImagePage;
  return h;
}

// The check box is read directly, not a copy kept by the controller.
bool ImagePageController::stretchChecked() const { return ui_.imageStretchCheck->isChecked(); }

}  // namespace korvan
