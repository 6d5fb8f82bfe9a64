/*
 * Runs the font editor page: the constructor hosts the page widgets in the main window and wires
 * each button and edit to a handler, and CurrentFont holds the shown font, range, code, glyph
 * source and zoom. ShowFont opens a font from the image and a description line, fills the range
 * combo and selects a range; SelectGlyphRange and GoToCode set the code, and ShowGlyph decodes
 * that glyph, may replace it with a loaded file or the pasted clipboard picture, and displays it
 * zoomed. Writes go to the font domain functions, then Refresh emits selectedResourceChanged with
 * reselect_ set so a ShowFont reached during the signal keeps the zoom and returns to the same
 * range and code. updating_ keeps the change handlers from reacting to text the code itself puts
 * into the controls.
 */
#include "editors/ui/font_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

#include "core/ui/main_window.h"
#include "core/ui/main_window_widgets.h"
#include "editors/export_names.h"
#include "editors/resource_text.h"
#include "editors/theme_package.h"
#include "editors/ui/resource_view.h"
#include "pictures/bmp_file.h"
#include "pictures/picture_files.h"
#include "pictures/resample.h"
#include "platform/cp1251.h"

namespace korvan {

namespace {

// Upper-case hex padded with zeros to `digits`, e.g. Hex(0x4A, 4) gives "004A"; a longer value
// keeps all its digits.
QString Hex(std::uint32_t v, int digits) {
  return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper();
}

int Decimal(const QString& text) { return static_cast<int>(DecimalValue(text.trimmed().toStdString())); }

// Only hex text up to 0xFFFF is a code: "10000" or "zz" give nullopt.
std::optional<std::uint32_t> HexCode(const QString& text) {
  bool ok = false;
  const std::uint32_t v = text.trimmed().toUInt(&ok, 16);
  if (!ok || v > 0xFFFF) return std::nullopt;
  return v;
}

}  // namespace

Bitmap RenderCharacter(const QString& face, int size, bool bold, bool italic, char32_t code) {
  // A negative size counts by its magnitude; 0 or more than 255 gives an empty bitmap.
  const int side = std::abs(size);
  if (side == 0 || side > 255) return Bitmap();
  QFont font(face);
  font.setPixelSize(side);
  font.setBold(bold);
  font.setItalic(italic);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
  font.setHintingPreference(QFont::PreferFullHinting);
  const QString text = QString::fromUcs4(&code, 1);
  // The width is the character's advance; a zero or negative advance, or one over 255, gives an
  // empty bitmap.
  const int width = QFontMetrics(font).horizontalAdvance(text);
  if (width <= 0 || width > 255) return Bitmap();
  QImage canvas(width, side, QImage::Format_RGB888);
  canvas.fill(Qt::white);
  {
    // The painter lives in its own block so it has finished with the canvas before the canvas is
    // converted.
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The baseline goes at the ascent less two rows, so the character sits two pixels higher than
    // a full-ascent baseline would put it.
    painter.drawText(0, -2 + QFontMetrics(font).ascent(), text);
  }
  return InkOnly(QImageToBitmap(canvas));
}

FontPageController::FontPageController(MainWindow& window, ResourcePageContext context)
    : QObject(&window), window_(window), ctx_(std::move(context)), ui_(BuildFontPage()) {
  window.HostEditorPage(kFontPage, ui_.page);
  // Typed zoom text is not added to the list as a new item and gets no completion.
  ui_.fontZoomCombo->setInsertPolicy(QComboBox::NoInsert);
  ui_.fontZoomCombo->setCompleter(nullptr);
  for (const char* z : {"50%", "100%", "200%", "300%", "400%", "600%", "800%"})
    ui_.fontZoomCombo->addItem(QString::fromLatin1(z));
  for (int s : {8, 10, 12, 14, 16, 18, 20, 24}) ui_.fontSizeCombo->addItem(QString::number(s));
  // Set under updating_ so FontZoomChange does not react before any font is shown.
  updating_.Run([&] { ui_.fontZoomCombo->setCurrentText(QStringLiteral("100%")); });

  auto button = [&](QPushButton* b, void (FontPageController::*handler)()) {
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  button(ui_.fontPrevGlyphButton, &FontPageController::FontPrevGlyphClick);
  button(ui_.fontNextGlyphButton, &FontPageController::FontNextGlyphClick);
  button(ui_.fontCopyGlyphButton, &FontPageController::FontCopyGlyphClick);
  button(ui_.fontPasteGlyphButton, &FontPageController::FontPasteGlyphClick);
  button(ui_.fontExportGlyphButton, &FontPageController::FontExportGlyphClick);
  button(ui_.fontImportGlyphButton, &FontPageController::FontImportGlyphClick);
  button(ui_.fontWriteGlyphButton, &FontPageController::FontWriteGlyphClick);
  button(ui_.fontRestoreButton, &FontPageController::FontRestoreClick);
  // Connected directly because this handler returns bool and so does not fit the helper's void
  // member pointer.
  connect(ui_.fontExportStripButton, &QPushButton::clicked, this, [this] { FontExportStripClick(); });
  button(ui_.fontImportStripButton, &FontPageController::FontImportStripClick);
  button(ui_.fontExportAllButton, &FontPageController::FontExportAllClick);
  button(ui_.fontImportAllButton, &FontPageController::FontImportAllClick);
  button(ui_.fontRenderGlyphButton, &FontPageController::FontRenderGlyphClick);
  button(ui_.fontRenderAllButton, &FontPageController::FontRenderAllClick);
  // Range changes made by the code itself are ignored; they call SelectGlyphRange on their own.
  connect(ui_.fontRangeCombo, &QComboBox::currentIndexChanged, this, [this] {
    if (!updating_.active()) SelectGlyphRange();
  });
  connect(ui_.fontZoomCombo, &QComboBox::currentTextChanged, this, [this] { FontZoomChange(); });
  connect(ui_.fontZoomCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] { FontZoomKeyDown(); });
  connect(ui_.fontCodeEdit, &QLineEdit::returnPressed, this, [this] { FontCodeKeyDown(); });
  connect(ui_.fontCharEdit, &QLineEdit::textChanged, this, [this] { FontCharChange(); });
}

// Without a flags function every flag is at its default.
ImagePageFlags FontPageController::Flags() const { return ctx_.flags ? ctx_.flags() : ImagePageFlags{}; }

void FontPageController::Message(const std::string& text, unsigned flags) const {
  // With no prompter the message is dropped.
  if (ctx_.seams.prompter) ctx_.seams.prompter->MessageBox(text, "", flags);
}

// Clears the glyph, the clipboard glyph and any pending reselect as well as the font state.
void FontPageController::Forget() {
  font_ = CurrentFont{};
  glyph_ = Bitmap();
  clipboardGlyph_ = Bitmap();
  reselect_.reset();
  ui_.fontGlyphImage->clear();
}

bool FontPageController::ShowFont(std::uint32_t line, std::uint32_t item, const SelectedNode& node) {
  FirmwareImage* image = Image();
  const DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
  // Cleared first so any early return leaves the page with no font shown.
  font_.shown = false;
  if (!image || !lines || line >= lines->size() || item == 0) return false;
  FontOpenResult opened = OpenFont(*image, (*lines)[line], item);
  if (!opened.status) {
    Message(opened.status.message, mb::Ok | mb::IconError);
    return false;
  }
  // The status text of part 0 is kept and put back once the font has been read.
  const QString path = window_.StatusText(0);
  window_.SetStatusText(0, QStringLiteral("Reading the font..."));
  const int zoom = font_.zoom;
  font_ = CurrentFont{};
  font_.font = std::move(opened.font);
  font_.line = line;
  font_.item = item;
  font_.caption = node.caption;
  // The zoom survives only a reshow started by Refresh; a new selection starts at 100%.
  font_.zoom = reselect_ ? zoom : 100;
  updating_.Run([&] {
    ui_.fontRangeCombo->clear();
    // Each item carries its index in font_.font.ranges as data, which SelectRangeIndex and
    // GoToCode look up; labels are converted from Windows-1251.
    for (std::size_t index : ListedRanges(font_.font))
      ui_.fontRangeCombo->addItem(QString::fromStdString(Cp1251ToUtf8(RangeLabel(font_.font, font_.font.ranges[index]))),
                                  static_cast<qulonglong>(index));
    ui_.fontRangeCombo->setCurrentIndex(ui_.fontRangeCombo->count() > 0 ? 0 : -1);
    ui_.fontZoomCombo->setCurrentText(QString::number(font_.zoom) + QLatin1Char('%'));
    // The installed faces are listed only on the first font shown.
    if (ui_.fontFaceCombo->count() == 0) {
      ui_.fontFaceCombo->addItems(ListSystemFonts());
      ui_.fontFaceCombo->setCurrentText(QStringLiteral("Times New Roman Cyr"));
    }
  });
  font_.shown = true;
  window_.SetStatusText(0, path);
  // A pending reselect is taken and cleared before it is used, so the selection calls below see no
  // reselect.
  if (reselect_) {
    const Reselect back = *reselect_;
    reselect_.reset();
    SelectRangeIndex(back.range);
    GoToCode(back.code, true);
  } else {
    SelectGlyphRange();
  }
  // ShowGlyph has usually just set lastHeight_ to the shown range's height, so rendering defaults
  // to that pixel size; if no glyph was shown, an earlier height stays.
  if (lastHeight_ != 0) updating_.Run([&] { ui_.fontSizeCombo->setCurrentText(QString::number(lastHeight_)); });
  return true;
}

bool FontPageController::TreeKey(int key) {
  // Keys are taken only while a font is shown and the font page is the current page; any other key
  // is left to the tree.
  if (!font_.shown || window_.EditorPages()->currentIndex() != kFontPage) return false;
  if (key == Qt::Key_Left) FontPrevGlyphClick();
  else if (key == Qt::Key_Right) FontNextGlyphClick();
  else return false;
  return true;
}

void FontPageController::SelectRangeIndex(std::size_t index) {
  // The combo is moved under updating_ so its handler stays quiet; an index not in the combo
  // leaves the current range, which is then shown again.
  updating_.Run([&] {
    const int at = ui_.fontRangeCombo->findData(static_cast<qulonglong>(index));
    if (at >= 0) ui_.fontRangeCombo->setCurrentIndex(at);
  });
  SelectGlyphRange();
}

void FontPageController::SelectGlyphRange() {
  FirmwareImage* image = Image();
  if (!font_.shown || !image || ui_.fontRangeCombo->currentIndex() < 0) return;
  const auto range = ReadGlyphRange(*image, font_.font, ui_.fontRangeCombo->currentData().toULongLong());
  // A range that cannot be read keeps the previous range and code.
  if (!range) {
    Message(std::string(kGlyphRangeOutside), mb::Ok | mb::IconError);
    return;
  }
  font_.range = *range;
  // Every range selection starts at its first code.
  font_.code = range->first;
  ui_.fontRestoreButton->setEnabled(RangeInMovedBlock(*image, font_.font, font_.range));
  ClearGlyphSource();
  ShowGlyph();
}

void FontPageController::ClearGlyphSource() {
  font_.glyphFile.clear();
  font_.glyphPasted = false;
}

// The status bar shows font number, range index and code, e.g. "Font 03, range 01, code 0041".
void FontPageController::ShowGlyph() {
  FirmwareImage* image = Image();
  if (!font_.shown || !image) return;
  window_.SetStatusText(1, QStringLiteral("Font %1, range %2, code %3")
                               .arg(Hex(font_.font.number, 2), Hex(static_cast<std::uint32_t>(font_.range.index), 2),
                                    Hex(font_.code, 4)));
  glyph_ = DecodeGlyph(*image, font_.font, font_.range, font_.code);
  if (!glyph_.empty()) {
    // A chosen file or a paste replaces the decoded glyph only when the image glyph itself
    // decoded.
    if (!font_.glyphFile.empty()) {
      Bitmap loaded;
      const PictureLoadResult r = LoadPictureFile(loaded, font_.glyphFile);
      // If the file cannot be loaded the decoded glyph stays and the error is shown on every
      // redraw until the source is cleared.
      if (r.outcome == PictureLoad::Loaded) glyph_ = InkOnly(loaded);
      else Message(r.status.message.empty() ? "The glyph file could not be read." : r.status.message, mb::Ok | mb::IconError);
    } else if (font_.glyphPasted && !clipboardGlyph_.empty()) {
      glyph_ = clipboardGlyph_;
    }
  }
  lastHeight_ = font_.range.height;
  updating_.Run([&] {
    ui_.fontWidthLabel->setText(QString::number(glyph_.width));
    ui_.fontHeightLabel->setText(QString::number(glyph_.height));
    ui_.fontBytesLabel->setText(
        QString::number(std::lround(static_cast<double>(glyph_.width) * glyph_.height / 8.0)) + QStringLiteral(" bytes"));
    ui_.fontCodeEdit->setText(Hex(font_.code, 4));
    // Codes below 0x20 show no character.
    shownChar_ = font_.code >= 0x20 ? QString(QChar(static_cast<char16_t>(font_.code))) : QString();
    ui_.fontCharEdit->setText(shownChar_);
  });
  // The labels are updated even for an empty glyph; only the picture is hidden.
  if (glyph_.empty()) {
    ui_.fontGlyphImage->hide();
    return;
  }
  Bitmap shown = glyph_;
  if (font_.zoom != 100) {
    // Sizes round to nearest, e.g. a 9 pixel wide glyph at 150% becomes 14 pixels.
    const int w = static_cast<int>(std::lround(glyph_.width * font_.zoom / 100.0));
    const int h = static_cast<int>(std::lround(glyph_.height * font_.zoom / 100.0));
    // A zoom that cannot be made leaves the glyph at its own size, which is still worth showing.
    static_cast<void>(ResizeBitmap(std::max(w, 1), std::max(h, 1), ResampleFilter::Box, shown));
  }
  const QPixmap pixmap = QPixmap::fromImage(BitmapToQImage(shown));
  // The main window's work images receive the zoomed pixmap as shown.
  window_.WorkImages().size = pixmap.size();
  window_.WorkImages().images = {pixmap};
  ui_.fontGlyphImage->setPixmap(pixmap);
  ui_.fontGlyphImage->setFixedSize(pixmap.size());
  ui_.fontGlyphImage->show();
}

void FontPageController::GoToCode(std::uint32_t code, bool keepWhenOutside) {
  // Outside the current range, the first range that contains the code and is listed in the combo
  // is selected, which first shows its first glyph, then the code is set.
  if (font_.range.Contains(code)) {
    font_.code = code;
  } else {
    bool found = false;
    for (std::size_t i = 0; i < font_.font.ranges.size() && !found; ++i) {
      const GlyphRange& r = font_.font.ranges[i];
      if (code < r.first || code > r.last || ui_.fontRangeCombo->findData(static_cast<qulonglong>(i)) < 0) continue;
      SelectRangeIndex(i);
      font_.code = code;
      found = true;
    }
    // With no such range, keepWhenOutside decides between doing nothing and showing the current
    // code again with its source cleared.
    if (!found && !keepWhenOutside) return;
  }
  ClearGlyphSource();
  ShowGlyph();
}

void FontPageController::FontPrevGlyphClick() {
  // Stepping stops at the range's first code; there is no wrap to the previous range.
  if (!font_.shown || font_.code <= font_.range.first) return;
  --font_.code;
  ClearGlyphSource();
  ShowGlyph();
}

void FontPageController::FontNextGlyphClick() {
  // Stepping stops at the range's last code.
  if (!font_.shown || font_.code >= font_.range.last) return;
  ++font_.code;
  ClearGlyphSource();
  ShowGlyph();
}

void FontPageController::FontZoomChange() {
  if (updating_.active() || !font_.shown) return;
  const int v = Decimal(ui_.fontZoomCombo->currentText());
  // Unparsable or non-positive text is ignored; other values are held to 50..800, so 1000 becomes
  // 800.
  if (v <= 0) return;
  font_.zoom = std::clamp(v, 50, 800);
  ShowGlyph();
}

// Enter rewrites the box with the zoom in use, e.g. a typed "1000%" comes back as "800%".
void FontPageController::FontZoomKeyDown() {
  updating_.Run([&] { ui_.fontZoomCombo->setCurrentText(QString::number(font_.zoom) + QLatin1Char('%')); });
}

void FontPageController::FontCodeKeyDown() {
  if (updating_.active() || !font_.shown || ui_.fontCodeEdit->text().trimmed().isEmpty()) return;
  const auto code = HexCode(ui_.fontCodeEdit->text());
  if (!code) return;
  // keepWhenOutside is false, so a code in no listed range changes nothing.
  GoToCode(*code, false);
}

void FontPageController::FontCharChange() {
  if (updating_.active() || !font_.shown) return;
  QString text = ui_.fontCharEdit->text();
  // The character already shown is taken out of the typed text and the last one left is used: with
  // "A" shown, typing "b" after it gives "Ab", then "b".
  if (!shownChar_.isEmpty()) {
    const int at = text.indexOf(shownChar_);
    if (at >= 0) text.remove(at, shownChar_.size());
  }
  if (text.isEmpty()) return;
  const QString last = text.right(1);
  // The field is left holding only that character, selected, so the next keystroke replaces it.
  updating_.Run([&] {
    ui_.fontCharEdit->setText(last);
    ui_.fontCharEdit->selectAll();
  });
  shownChar_ = last;
  GoToCode(last.at(0).unicode(), true);
}

void FontPageController::FontCopyGlyphClick() {
  if (!font_.shown || glyph_.empty()) return;
  QApplication::clipboard()->setImage(BitmapToQImage(glyph_));
}

void FontPageController::FontPasteGlyphClick() {
  if (!font_.shown) return;
  const QImage image = QApplication::clipboard()->image();
  // A clipboard without a picture changes nothing.
  if (image.isNull()) return;
  clipboardGlyph_ = InkOnly(QImageToBitmap(image));
  // The file source is dropped so ShowGlyph shows the pasted picture.
  font_.glyphFile.clear();
  font_.glyphPasted = true;
  ShowGlyph();
  // With autoApply the pasted glyph is written at once.
  if (Flags().autoApply) FontWriteGlyphClick();
}

std::optional<std::filesystem::path> FontPageController::SaveTarget(const std::string& title,
                                                                    const std::string& initialName) {
  if (!ctx_.seams.chooser) return std::nullopt;
  FileDialogRequest req;
  req.title = title;
  req.filter = "Bitmap files (*.bmp)";
  // The name goes through SafeFileName in Windows-1251 before conversion, and ".bmp" is added.
  req.initialName = Cp1251ToUtf8(SafeFileName(initialName)) + ".bmp";
  req.defaultExtension = "bmp";
  req.kind = "font";
  return ctx_.seams.chooser->SaveFile(req);
}

std::optional<std::filesystem::path> FontPageController::OpenSource(const char* title, const char* filter) {
  if (!ctx_.seams.chooser) return std::nullopt;
  FileDialogRequest req;
  req.title = title;
  req.filter = filter;
  req.kind = "font";
  return ctx_.seams.chooser->OpenFile(req);
}

void FontPageController::FontExportGlyphClick() {
  if (!font_.shown || glyph_.empty()) return;
  // The suggested name is caption and code, e.g. caption "Main" and code 0x41 give
  // "Main_0041.bmp".
  const auto target = SaveTarget("Export glyph", font_.caption + "_" + Hex(font_.code, 4).toStdString());
  if (!target) return;
  if (Status s = WriteBmp1(*target, glyph_, 0); !s) Message(s.message, mb::Ok | mb::IconError);
}

void FontPageController::FontImportGlyphClick() {
  if (!font_.shown) return;
  const auto source = OpenSource("Import glyph", "Pictures (*.bmp *.gif *.png *.jpg *.jpeg);;All files (*)");
  if (!source) return;
  const std::filesystem::path file = *source;
  // The file stays the glyph source until navigation clears it.
  font_.glyphFile = file;
  font_.glyphPasted = false;
  ShowGlyph();
  if (Flags().autoApply) FontWriteGlyphClick();
}

bool FontPageController::WriteGlyph(bool refresh) {
  FirmwareImage* image = Image();
  if (!font_.shown || !image || glyph_.empty()) return false;
  // Writes one glyph for the current code into the current range; replaceInPlace comes from the
  // flags.
  const GlyphWriteResult r = WriteGlyphs(*image, font_.font, font_.range, {{font_.code, glyph_}}, Flags().replaceInPlace);
  // The image is marked modified whatever the write returned.
  image->MarkModified();
  if (!r.status) {
    Message(r.status.message, mb::Ok | mb::IconError);
    return false;
  }
  if (refresh) Refresh();
  return true;
}

void FontPageController::Refresh() {
  // reselect_ is set only for the length of the signal, so only a reshow during it keeps range,
  // code and zoom.
  reselect_ = Reselect{font_.range.index, font_.code};
  emit selectedResourceChanged();
  reselect_.reset();
}

void FontPageController::FontWriteGlyphClick() {
  if (!font_.shown) return;
  // Code and caption are taken before the write because the refresh reshows the font and resets
  // font_.
  const std::uint32_t code = font_.code;
  const std::string caption = font_.caption;
  const bool written = WriteGlyph(true);
  // Free space is reported after any write attempt, failed or not.
  if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
  if (written && !Flags().dontShowApplied)
    Message("The glyph " + Hex(code, 4).toStdString() + " of " + Cp1251ToUtf8(caption) + " was written.",
            mb::Ok | mb::IconInformation);
}

void FontPageController::FontRestoreClick() {
  FirmwareImage* image = Image();
  if (!font_.shown || !image) return;
  if (Status s = RestoreOriginalFont(*image, font_.font, font_.range); !s) {
    Message(s.message, mb::Ok | mb::IconError);
    return;
  }
  if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
  Refresh();
}

bool FontPageController::FontExportStripClick() {
  FirmwareImage* image = Image();
  if (!font_.shown || !image) return false;
  const auto target = SaveTarget("Export strip", font_.caption);
  if (!target) return false;
  const Status s = ExportGlyphStrip(*image, font_.font, font_.range, *target);
  if (!s) Message(s.message, mb::Ok | mb::IconError);
  // The current glyph is drawn again after the export.
  ShowGlyph();
  return s.ok;
}

void FontPageController::FontImportStripClick() {
  FirmwareImage* image = Image();
  if (!font_.shown || !image) return;
  const auto source = OpenSource("Import strip", "Bitmap files (*.bmp);;All files (*)");
  if (!source) return;
  ImportStrip(*source, true);
}

void FontPageController::ImportStrip(const std::filesystem::path& file, bool tell) {
  FirmwareImage* image = Image();
  if (!font_.shown || !image) return;
  // The range is copied before Refresh replaces font_, so the message names the range written.
  const RangeState range = font_.range;
  const GlyphStripImport r = ImportGlyphStrip(*image, font_.font, range, file, Flags().replaceInPlace);
  // When the strip was read but writing failed, the error is shown and the font is still
  // refreshed.
  if (!r.read || !r.status) Message(r.status.message, mb::Ok | mb::IconError);
  if (!r.read) return;
  if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
  const std::string caption = font_.caption;
  Refresh();
  if (r.status && tell && !Flags().dontShowApplied)
    Message("The glyphs " + Hex(range.first, 4).toStdString() + "-" + Hex(range.last, 4).toStdString() + " of " +
                Cp1251ToUtf8(caption) + " were written.",
            mb::Ok | mb::IconInformation);
}

void FontPageController::FontExportAllClick() {
  FirmwareImage* image = Image();
  if (!font_.shown || !image) return;
  const auto base = SaveTarget("Export all ranges", font_.caption);
  if (!base) return;
  // Range and code are kept so the page comes back to them after the export.
  const std::size_t formerRange = font_.range.index;
  const std::uint32_t formerCode = font_.code;
  const GlyphStripsExport written = ExportGlyphStrips(*image, font_.font, *base);
  // Each failure gets its own message; success is reported only when none failed.
  for (const std::string& failure : written.failures) Message(failure, mb::Ok | mb::IconError);
  SelectRangeIndex(formerRange);
  GoToCode(formerCode, true);
  if (written.failures.empty())
    Message("The glyphs of " + Cp1251ToUtf8(font_.caption) + " were exported.", mb::Ok | mb::IconInformation);
}

void FontPageController::FontImportAllClick() {
  if (!font_.shown || !ctx_.seams.chooser) return;
  FileDialogRequest req;
  req.title = "Import all ranges";
  req.filter = "Bitmap files (*.bmp);;All files (*)";
  req.kind = "font";
  std::vector<std::filesystem::path> files = ctx_.seams.chooser->OpenFiles(req);
  if (files.empty()) return;
  // Files are sorted by name, so position k passed to StripTargetRange follows name order.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
  const std::size_t formerRange = font_.range.index;
  const std::uint32_t formerCode = font_.code;
  const std::string caption = font_.caption;
  const std::vector<std::size_t> listed = ListedRanges(font_.font);
  for (std::size_t k = 0; k < files.size(); ++k) {
    const auto target = StripTargetRange(font_.font, listed, files[k], k);
    std::error_code ec;
    // Files with no target range or that are not regular files are skipped, as is all work once
    // the font is no longer shown.
    if (!target || !std::filesystem::is_regular_file(files[k], ec) || !font_.shown) continue;
    SelectRangeIndex(*target);
    // A range that cannot be read has said so; its strip goes nowhere else.
    if (font_.range.index != *target) continue;
    ImportStrip(files[k], false);
  }
  if (font_.shown) {
    SelectRangeIndex(formerRange);
    GoToCode(formerCode, true);
  }
  // The closing message is shown even when no file was imported.
  Message("The glyphs of " + Cp1251ToUtf8(caption) + " were imported.", mb::Ok | mb::IconInformation);
}

Bitmap FontPageController::Rendered(std::uint32_t code) const {
  // Face, pixel size, bold and italic come from the page's controls at the time of the call.
  return RenderCharacter(ui_.fontFaceCombo->currentText(), Decimal(ui_.fontSizeCombo->currentText()),
                         ui_.fontBoldCheck->isChecked(), ui_.fontItalicCheck->isChecked(), code);
}

void FontPageController::FontRenderGlyphClick() {
  if (!font_.shown) return;
  const QString ch = ui_.fontCharEdit->text();
  if (ch.isEmpty()) return;
  // Only the first UTF-16 unit of the character field is drawn.
  Bitmap drawn = Rendered(ch.at(0).unicode());
  // A character that draws empty leaves the glyph and image unchanged.
  if (drawn.empty()) return;
  glyph_ = std::move(drawn);
  WriteGlyph(true);
  if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
}

void FontPageController::FontRenderAllClick() {
  FirmwareImage* image = Image();
  if (!font_.shown || !image) return;
  // Every code drawn first, then one rebuild of the range.
  std::map<std::uint32_t, Bitmap> glyphs;
  // Codes that draw empty are left out of the map and are not written.
  for (std::uint32_t code = font_.range.first; code <= font_.range.last; ++code) {
    Bitmap drawn = Rendered(code);
    if (!drawn.empty()) glyphs.emplace(code, std::move(drawn));
  }
  // One call writes the whole map into the range.
  const GlyphWriteResult r = WriteGlyphs(*image, font_.font, font_.range, glyphs, Flags().replaceInPlace);
  image->MarkModified();
  if (!r.status) Message(r.status.message, mb::Ok | mb::IconError);
  if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
  Refresh();
}

std::vector<ResourceKind> FontPageController::Kinds() const { return {ResourceKind::FontTable}; }

EditorPageHandler FontPageController::Handler() {
  EditorPageHandler h;
  h.page = kFontPage;
  // The tree node's line and item select the font; the selected node supplies the caption.
  h.show = [this](const NodeRef& node, const SelectedNode& selected) { return ShowFont(node.line, node.item, selected); };
  h.deselect = [this] { Deselect(); };
  h.markSelected = [this](EditorSelection& s) { s.font = font_.shown; };
  h.forget = [this] { Forget(); };
  h.key = [this](int key) { return TreeKey(key); };
  return h;
}

void FontPageController::JoinView(ResourceViewController& view) {
  // A change the page made is shown by the resource view showing the selected resource again.
  connect(this, &FontPageController::selectedResourceChanged, &view, [&view] { view.ShowSelectedResource(); });
}

}  // namespace korvan
