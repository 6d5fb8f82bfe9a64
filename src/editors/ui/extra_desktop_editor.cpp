/*
 * A dialog that edits a phone's idle-screen layout block. LoadExtraDesktopLayout finds the layout
 * in the library's files and adds one list row per param, and a layout file or byte string loads
 * into block_. ShowExtraDesktopParam fills the item controls from block_ with updating_ set, so
 * the change handlers skip the writes that filling causes. WriteExtraDesktopParam reads the
 * controls back into block_ only while active_, which ShowModal holds around exec, and then
 * re-renders. The preview comes from the shared renderer, given the layout, block, phone font,
 * background and status strip; system-face text reaches the bitmap through SystemText.
 */
#include "editors/ui/extra_desktop_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QSignalBlocker>
#include <cstring>
#include <ctime>

#include "core/ui/control_build.h"
#include "pictures/picture_files.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "platform/cp1251.h"
#include "platform/file_chooser.h"
#include "platform/file_read.h"
#include "platform/prompter.h"

namespace korvan {

using namespace build;

namespace {

// 16 << 20 is 16,777,216 bytes, the most read from a font firmware file.
constexpr std::uint64_t kFontFileCap = 16u << 20;
// List column indices, in the order of the header captions given to ListView.
enum Column { kTitle, kVisible, kX, kY, kFont, kView, kFormat };
// Align combo indices; they also select how x is stored in the block: below 128 left, 128 centre,
// above 128 right.
enum Align { kLeft, kCentre, kRight };

// Layout texts are CP1251; they reach Qt through UTF-8.
QString FromText(const std::string& cp1251) { return QString::fromStdString(Cp1251ToUtf8(cp1251)); }

// The phone's status strip: signal bars on the left, the battery on the right.
Bitmap StatusStrip() {
  // A 128×14 white strip; bar n fills x from 2+4n to 4+4n and y from 11−2n to 11, so bar 0 is one
  // pixel tall and bar 3 spans y 5 to 11.
  Bitmap b(128, 14, 0xFFFFFF);
  for (int bar = 0; bar < 4; ++bar)
    for (int y = 11 - 2 * bar; y < 12; ++y)
      for (int x = 2 + 4 * bar; x < 5 + 4 * bar; ++x) b.SetPixel(x, y, 0x000000);
  // Battery outline: top and bottom edges at y 3 and 11 across x 104 to 123, sides at x 104 and
  // 123, a nub at x 124 for y 5 to 9, and a fill across x 106 to 117.
  for (int x = 104; x < 124; ++x) {
    b.SetPixel(x, 3, 0x000000);
    b.SetPixel(x, 11, 0x000000);
  }
  for (int y = 3; y < 12; ++y) {
    b.SetPixel(104, y, 0x000000);
    b.SetPixel(123, y, 0x000000);
  }
  for (int y = 5; y < 10; ++y) {
    b.SetPixel(124, y, 0x000000);
    for (int x = 106; x < 118; ++x) b.SetPixel(x, y, 0x000000);
  }
  return b;
}

QImage ToQImage(const Bitmap& b) {
  // This wraps the bitmap's rows in place; copy() then gives the result its own pixels, so it no
  // longer points into b's buffer.
  QImage img(b.rgb.data(), b.width, b.height, static_cast<qsizetype>(b.stride()), QImage::Format_RGB888);
  return img.copy();
}

void FromQImage(const QImage& img, Bitmap& b) {
  // Copies the rows back one stride at a time; only rows inside both heights are copied, and the
  // others keep their old pixels.
  const QImage rgb = img.convertToFormat(QImage::Format_RGB888);
  for (int y = 0; y < b.height && y < rgb.height(); ++y)
    std::memcpy(&b.rgb[static_cast<std::size_t>(y) * b.stride()], rgb.constScanLine(y), b.stride());
}

// Style bit 0 sets bold and bit 1 sets italic; a height below 1 is raised to 1 pixel.
QFont SystemFace(int height, int style) {
  QFont f(QStringLiteral("Times New Roman"));
  f.setPixelSize(std::max(1, height));
  f.setBold(style & 1);
  f.setItalic(style & 2);
  return f;
}

// With a null target this only measures and returns the width; otherwise it paints into a QImage
// copy and writes the copy back.
int SystemText(Bitmap* target, int x, int y, std::string_view text, int height, int style, std::uint32_t color) {
  const QString s = QString::fromStdString(Cp1251ToUtf8(text));
  const QFont f = SystemFace(height, style);
  const int w = QFontMetrics(f).horizontalAdvance(s);
  if (!target) return w;
  QImage img = ToQImage(*target);
  {
    QPainter p(&img);
    p.setFont(f);
    p.setPen(QColor::fromRgb(color));
    // The box has 4 pixels of slack in width and height around the measured text.
    p.drawText(QRect(x, y, w + 4, height + 4), Qt::AlignLeft | Qt::AlignTop, s);
  }
  FromQImage(img, *target);
  return w;
}

}  // namespace

ExtraDesktopEditor::ExtraDesktopEditor(QWidget* owner, ExtraDesktopContext context)
    : QDialog(owner), ctx_(std::move(context)) {
  setObjectName(QStringLiteral("ExtraDesktopEditor"));
  setWindowTitle(tr("Idle screen"));
  Build();
  // Built hidden; the dialog appears through ShowModal's exec.
  hide();
}

ExtraDesktopEditor::~ExtraDesktopEditor() = default;

void ExtraDesktopEditor::Build() {
  resize(536, 300);
  auto* outer = VBox(this, 6, 4);
  auto* body = Row();
  auto* left = new QVBoxLayout;
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::Box);
  auto* fl = VBox(frame, 1);
  previewLabel_ = Make<QLabel>(frame, "ExtraDesktopPreview");
  previewLabel_->setFixedSize(128, 128);
  fl->addWidget(previewLabel_);
  left->addWidget(frame, 0, Qt::AlignHCenter);
  display_ = Combo(this, "ExtraDesktopDisplayCombo", false);
  display_->addItems({QStringLiteral("128x128"), QStringLiteral("128x160")});
  style_ = Combo(this, "ExtraDesktopStyleCombo", false);
  style_->addItems({tr("Black, white outline"), tr("White, black outline"), tr("Black, white shadow"),
                    tr("White, black shadow"), tr("White"), tr("Black")});
  left->addWidget(display_);
  left->addWidget(style_);
  auto* pics = Row();
  auto* background = Button(this, "ExtraDesktopBackgroundButton", "Background...");
  auto* clear = Button(this, "ExtraDesktopClearBackgroundButton", "No background");
  pics->addWidget(background);
  pics->addWidget(clear);
  left->addLayout(pics);
  auto* fontFirmware = Button(this, "ExtraDesktopFontFirmwareButton", "Font firmware...");
  left->addWidget(fontFirmware);
  left->addStretch(1);
  body->addLayout(left);

  auto* right = new QVBoxLayout;
  list_ = ListView(this, "ExtraDesktopItemList", {tr("Item"), tr("Shown"), tr("X"), tr("Y"), tr("Font"), tr("View"), tr("Format")});
  list_->setColumnWidth(kTitle, 120);
  // The short columns take the room their caption and their values need, so none is cut.
  list_->header()->setStretchLastSection(false);
  // Only the columns after the title resize to their content; the title keeps its 120 pixels.
  for (int c = kVisible; c <= kFormat; ++c) list_->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  right->addWidget(list_, 1);
  auto* group = new QGroupBox(tr("Item"), this);
  auto* g = new QGridLayout(group);
  visible_ = Make<QCheckBox>(group, "ExtraDesktopVisibleCheck", tr("Shown"));
  align_ = Combo(group, "ExtraDesktopAlignCombo", false);
  align_->addItems({tr("Left"), tr("Centre"), tr("Right")});
  x_ = Make<QSpinBox>(group, "ExtraDesktopXEdit");
  y_ = Make<QSpinBox>(group, "ExtraDesktopYEdit");
  font_combo_ = Combo(group, "ExtraDesktopFontCombo", true);
  view_ = Combo(group, "ExtraDesktopViewCombo", true);
  format_ = Combo(group, "ExtraDesktopFormatCombo", true);
  g->addWidget(visible_, 0, 0);
  g->addWidget(align_, 0, 1);
  g->addWidget(new QLabel(tr("X:"), group), 0, 2);
  g->addWidget(x_, 0, 3);
  g->addWidget(new QLabel(tr("Y:"), group), 0, 4);
  g->addWidget(y_, 0, 5);
  g->addWidget(new QLabel(tr("Font:"), group), 1, 0);
  g->addWidget(font_combo_, 1, 1);
  g->addWidget(new QLabel(tr("View:"), group), 1, 2);
  g->addWidget(view_, 1, 3);
  g->addWidget(new QLabel(tr("Format:"), group), 1, 4);
  g->addWidget(format_, 1, 5);
  right->addWidget(group);
  body->addLayout(right, 1);
  outer->addLayout(body, 1);

  auto* bottom = Row();
  upload_ = Button(this, "ExtraDesktopUploadButton", "Send to phone");
  auto* open = Button(this, "ExtraDesktopOpenButton", "Open...");
  auto* save = Button(this, "ExtraDesktopSaveAsButton", "Save as...");
  auto* close = Button(this, "ExtraDesktopCloseButton", "Close");
  for (QPushButton* b : {upload_, open, save}) bottom->addWidget(b);
  bottom->addStretch(1);
  bottom->addWidget(close);
  outer->addLayout(bottom);

  connect(list_, &QTreeWidget::currentItemChanged, this, [this] { ShowExtraDesktopParam(); });
  // Each edit handler checks updating_, so values set by ShowExtraDesktopParam or
  // ExtraDesktopAlignChange are not written back.
  connect(visible_, &QCheckBox::toggled, this, [this] { if (!updating_) WriteExtraDesktopParam(); });
  connect(x_, &QSpinBox::valueChanged, this, [this] { if (!updating_) WriteExtraDesktopParam(); });
  connect(y_, &QSpinBox::valueChanged, this, [this] { if (!updating_) WriteExtraDesktopParam(); });
  for (QComboBox* c : {font_combo_, view_, format_})
    connect(c, &QComboBox::currentTextChanged, this, [this] { if (!updating_) WriteExtraDesktopParam(); });
  // An align change goes through ExtraDesktopAlignChange, which resets the x range before the
  // single write.
  connect(align_, &QComboBox::currentIndexChanged, this, [this] { if (!updating_) ExtraDesktopAlignChange(); });
  connect(display_, &QComboBox::currentIndexChanged, this, [this] {
    // The item the user picks is kept; a setting that names no item stays as it was read.
    if (ctx_.settings) ctx_.settings->display = display_->currentText().toStdString();
    ExtraDesktopDisplayChange();
  });
  // Not guarded: it only stores the style and re-renders, and it writes nothing into the block.
  connect(style_, &QComboBox::currentIndexChanged, this, [this] { ExtraDesktopStyleChange(); });
  connect(open, &QPushButton::clicked, this, [this] { ExtraDesktopOpenClick(); });
  connect(save, &QPushButton::clicked, this, [this] { ExtraDesktopSaveAsClick(); });
  connect(upload_, &QPushButton::clicked, this, [this] { ExtraDesktopUploadClick(); });
  connect(background, &QPushButton::clicked, this, [this] { ExtraDesktopBackgroundClick(); });
  connect(clear, &QPushButton::clicked, this, [this] { ExtraDesktopClearBackgroundClick(); });
  connect(fontFirmware, &QPushButton::clicked, this, [this] { ExtraDesktopFontFirmwareClick(); });
  connect(close, &QPushButton::clicked, this, [this] { ExtraDesktopCloseClick(); });
}

void ExtraDesktopEditor::Error(const std::string& text) {
  if (ctx_.prompter) ctx_.prompter->MessageBox(text, "", mb::Ok | mb::IconError);
}

bool ExtraDesktopEditor::LoadExtraDesktopLayout() {
  // Without a library the layout is empty, so found is false and the list stays empty.
  layout_ = ctx_.library ? FindExtraDesktopLayout(ctx_.library->files) : ExtraDesktopLayout{};
  // The block is reset, and its used length starts at the layout's size.
  block_ = IdleLayoutBlock{};
  block_.used = layout_.size;
  // Blocks currentItemChanged, so clearing and refilling the rows does not call
  // ShowExtraDesktopParam on rows that are half built.
  QSignalBlocker quiet(list_);
  list_->clear();
  if (!layout_.found) return false;
  for (const ExtraDesktopParam& p : layout_.params) new QTreeWidgetItem(list_, {FromText(p.title)});
  statusStrip_ = StatusStrip();
  return true;
}

bool ExtraDesktopEditor::LoadIdleLayoutFile(const std::filesystem::path& path) {
  std::string bytes;
  // Reads at most 64 << 20 bytes; a failed read leaves the block and lastPath_ as they were.
  if (Status s = ReadWholeFile(path, bytes, 64u << 20); !s) {
    Error("The layout file " + QuotedPath(path) + " could not be opened.");
    return false;
  }
  // Set only on success; it seeds the open folder and the save name.
  lastPath_ = path;
  LoadIdleLayoutBytes(bytes);
  return true;
}

void ExtraDesktopEditor::LoadIdleLayoutBytes(std::string_view bytes) {
  block_.Load(AsBytes(bytes));
  RenderExtraDesktopPreview();
  FocusFirstRow();
}

bool ExtraDesktopEditor::SaveIdleLayoutFile(const std::filesystem::path& path) {
  // Only the used prefix of block_.bytes is written.
  const std::span<const std::uint8_t> used(block_.bytes.data(), block_.used);
  if (Status s = WriteFileAtomic(path, used); !s) {
    Error("The layout file " + QuotedPath(path) + " could not be written: " + s.message);
    return false;
  }
  return true;
}

void ExtraDesktopEditor::FreePhoneFont() {
  font_.Clear();
  fontFile_.reset();
}

void ExtraDesktopEditor::LoadPhoneFont(const std::optional<std::filesystem::path>& path) {
  // Freed first, so any failed load below leaves no font at all.
  FreePhoneFont();
  if (!path) {
    // Without a path, the font table of the open image is used, placed by the session's anchors.
    const FirmwareImage* image = ctx_.openImage ? ctx_.openImage() : nullptr;
    const ResourceTreeAnchors* a = ctx_.anchors ? ctx_.anchors() : nullptr;
    if (image && a) font_.Load(image, a->fontTableOfs, a->fontHeightOfs, a->fontCount);
    return;
  }
  std::string bytes;
  // A failed read, an empty file or a missing library leaves no font.
  if (!ReadWholeFile(*path, bytes, kFontFileCap) || bytes.empty() || !ctx_.library) return;
  auto file = std::make_unique<FirmwareImage>();
  if (!file->Allocate(bytes.size())) return;
  // The file's bytes become a standalone image whose used end is its size, so the font-table
  // search can run over it.
  file->ImageWriteBytes(0, bytes);
  file->SetUsedEnd(bytes.size());
  const auto place = FindFontTableFor(*ctx_.library, *file, path->filename().string());
  if (!place) return;
  // The base address and mode come from the description the library matched to this file name.
  file->baseAddress = place->baseAddress;
  file->mode = place->mode;
  fontFile_ = std::move(file);
  // fontFile_ holds the image passed to Load and is kept only when Load succeeds.
  if (!font_.Load(fontFile_.get(), place->ofs, place->heightOfs, place->count)) fontFile_.reset();
}

// Enabled only when an upload callback exists, whatever the caller asks.
void ExtraDesktopEditor::SetUploadEnabled(bool enabled) { upload_->setEnabled(enabled && ctx_.upload); }

void ExtraDesktopEditor::ShowModal() {
  if (ctx_.settings) {
    // Blocks only the display combo, so restoring it writes no setting. The style combo is not
    // blocked: its handler stores the clamped index, so a stored 9 becomes 5. Its render returns
    // at once because active_ is still false.
    QSignalBlocker quiet(display_);
    const int at = FindDisplayItem({"128x128", "128x160"}, ctx_.settings->display);
    // FindDisplayItem's -1 for an unknown name falls back to 128x128.
    display_->setCurrentIndex(std::max(at, 0));
    style_->setCurrentIndex(std::clamp(ctx_.settings->fontStyle, 0, 5));
  }
  // active_ allows writes and renders only while exec runs; the preview and font are freed once
  // the dialog closes.
  active_ = true;
  exec();
  active_ = false;
  FreeExtraDesktopPreview();
  FreePhoneFont();
}

void ExtraDesktopEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs inside exec, after active_ is set, so the first render draws.
  RenderExtraDesktopPreview();
  FocusFirstRow();
}

void ExtraDesktopEditor::FocusFirstRow() {
  if (list_->topLevelItemCount() == 0) return;
  // setCurrentItem emits nothing when row 0 is already current, so the fill is called directly.
  list_->setCurrentItem(list_->topLevelItem(0));
  ShowExtraDesktopParam();
}

int ExtraDesktopEditor::CurrentRow() const {
  QTreeWidgetItem* item = list_->currentItem();
  return item ? list_->indexOfTopLevelItem(item) : -1;
}

void ExtraDesktopEditor::ShowExtraDesktopParam() {
  const int row = CurrentRow();
  // No current row, or a row past the params, leaves the controls as they are.
  if (row < 0 || row >= static_cast<int>(layout_.params.size())) return;
  // Guards every setter below, since each would otherwise fire a handler that writes the block.
  updating_ = true;
  const ExtraDesktopParam& p = layout_.params[static_cast<std::size_t>(row)];
  const ExtraDesktopValues v = ReadExtraDesktopValues(block_, p);
  visible_->setChecked(v.visible);
  font_combo_->clear();
  // Font items carry the size index as data, which comboValue reads back.
  for (int i = 0; i < static_cast<int>(kPreviewFontSizes.size()); ++i)
    font_combo_->addItem(QString::fromStdString(PreviewFontSizeText(i)), i);
  auto fill = [](QComboBox* c, const std::vector<ExtraDesktopOption>& options) {
    c->clear();
    for (const auto& o : options) c->addItem(FromText(o.name), o.value);
  };
  fill(view_, p.viewOptions);
  fill(format_, p.formatOptions);
  const ExtraDesktopColumns cols = ExtraDesktopColumnsOf(p, v);
  const bool hasX = !cols.x.empty();
  align_->setEnabled(hasX);
  x_->setEnabled(hasX);
  // The range is reset to 0..127 first, so a left value is never clamped by a range left over from
  // a right one.
  x_->setRange(0, 127);
  if (hasX) {
    const int x = *v.x;
    // Stored 250 shows as right with 5 in the box (255 − 250); 128 shows as centre with the box
    // disabled; 40 shows as left with 40.
    if (x < 128) {
      align_->setCurrentIndex(kLeft);
      x_->setValue(x);
    } else if (x == 128) {
      align_->setCurrentIndex(kCentre);
      x_->setEnabled(false);
    } else {
      align_->setCurrentIndex(kRight);
      x_->setRange(0, 126);
      x_->setValue(255 - x);
    }
  }
  y_->setEnabled(!cols.y.empty());
  if (v.y) y_->setValue(*v.y);
  const std::pair<QComboBox*, const std::string*> combos[] = {{font_combo_, &cols.font}, {view_, &cols.view}, {format_, &cols.format}};
  for (const auto& [combo, text] : combos) {
    combo->setEnabled(!text->empty());
    // A value that names no item is shown as edit text in the editable combo.
    const int at = combo->findText(FromText(*text));
    if (at >= 0) combo->setCurrentIndex(at);
    else combo->setEditText(FromText(*text));
  }
  updating_ = false;
}

void ExtraDesktopEditor::WriteExtraDesktopParam() {
  const int row = CurrentRow();
  // Ignored outside ShowModal and when no valid row is current.
  if (!active_ || row < 0 || row >= static_cast<int>(layout_.params.size())) return;
  const ExtraDesktopParam& p = layout_.params[static_cast<std::size_t>(row)];
  // Starts from the stored values, so fields without an enabled control keep their bytes.
  ExtraDesktopValues v = ReadExtraDesktopValues(block_, p);
  v.visible = visible_->isChecked();
  if (p.x && align_->isEnabled()) {
    const int n = x_->value();
    // The reverse of the display mapping: right with 5 gives 250, centre gives 128, left with 40
    // gives 40.
    v.x = align_->currentIndex() == kCentre ? 128 : align_->currentIndex() == kRight ? 255 - n : n;
  }
  if (p.y && y_->isEnabled()) v.y = y_->value();
  auto comboValue = [](QComboBox* c) -> std::optional<int> {
    // When the text matches the selected item, the item's data is used; typed text is taken as a
    // number from 0 to 255; anything else keeps the old value, or 0 when none is stored.
    if (c->currentIndex() >= 0 && c->currentText() == c->itemText(c->currentIndex())) return c->currentData().toInt();
    bool ok = false;
    const int n = c->currentText().toInt(&ok);
    return ok && n >= 0 && n <= 255 ? std::optional<int>(n) : std::nullopt;
  };
  if (p.font && font_combo_->isEnabled()) v.font = comboValue(font_combo_).value_or(v.font.value_or(0));
  if (p.view && view_->isEnabled()) v.view = comboValue(view_).value_or(v.view.value_or(0));
  if (p.format && format_->isEnabled()) v.format = comboValue(format_).value_or(v.format.value_or(0));
  WriteExtraDesktopValues(block_, p, v);
  RenderExtraDesktopPreview();
}

void ExtraDesktopEditor::ExtraDesktopAlignChange() {
  // setRange may clamp x and emit valueChanged, so updating_ holds that back and one write
  // follows.
  updating_ = true;
  const int a = align_->currentIndex();
  if (a == kCentre) {
    x_->setEnabled(false);
  } else {
    x_->setEnabled(true);
    // A right range tops out at 126, so a stored x is at least 255 − 126 = 129 and stays above
    // centre.
    x_->setRange(0, a == kRight ? 126 : 127);
  }
  updating_ = false;
  WriteExtraDesktopParam();
}

void ExtraDesktopEditor::ExtraDesktopStyleChange() {
  if (ctx_.settings) ctx_.settings->fontStyle = style_->currentIndex();
  RenderExtraDesktopPreview();
}

void ExtraDesktopEditor::RenderExtraDesktopPreview() {
  if (!active_) return;
  // The height comes from the display combo: 160 for 128x160, otherwise 128.
  const int height = display_->currentText() == QStringLiteral("128x160") ? 160 : 128;
  y_->setMaximum(height - 1);
  previewLabel_->setFixedSize(128, height);
  const std::filesystem::path wanted = ctx_.settings ? ctx_.settings->background : std::filesystem::path();
  // The background file is read again only when the path changes; a failed read leaves an empty
  // bitmap, which is passed as null.
  if (wanted != backgroundPath_) {
    backgroundPath_ = wanted;
    background_ = Bitmap();
    if (!wanted.empty()) (void)LoadPictureFile(background_, wanted);
  }
  IdlePreviewInput in;
  in.layout = &layout_;
  in.block = &block_;
  in.screenHeight = height;
  in.textStyle = style_->currentIndex();
  in.statusStrip = &statusStrip_;
  in.background = background_.empty() ? nullptr : &background_;
  in.font = &font_;
  in.systemText = SystemText;
  const std::time_t t = std::time(nullptr);
  // Uses the current local time.
  localtime_r(&t, &in.now);
  preview_ = korvan::RenderExtraDesktopPreview(in);
  previewLabel_->setPixmap(QPixmap::fromImage(ToQImage(preview_)));
  // Every row's columns are refreshed after each render; view and format are converted from CP1251
  // and the other columns are not.
  for (int i = 0; i < list_->topLevelItemCount() && i < static_cast<int>(layout_.params.size()); ++i) {
    const ExtraDesktopParam& p = layout_.params[static_cast<std::size_t>(i)];
    const ExtraDesktopColumns c = ExtraDesktopColumnsOf(p, ReadExtraDesktopValues(block_, p));
    QTreeWidgetItem* item = list_->topLevelItem(i);
    item->setText(kVisible, QString::fromStdString(c.visible));
    item->setText(kX, QString::fromStdString(c.x));
    item->setText(kY, QString::fromStdString(c.y));
    item->setText(kFont, QString::fromStdString(c.font));
    item->setText(kView, FromText(c.view));
    item->setText(kFormat, FromText(c.format));
  }
}

void ExtraDesktopEditor::ExtraDesktopOpenClick() {
  if (!ctx_.chooser) return;
  FileDialogRequest r;
  r.title = "Open an idle-screen layout";
  r.filter = "ExtraDesktop idledisplay.cfg (*.cfg);;All files (*)";
  r.initialFolder = lastPath_.parent_path();
  r.kind = "idlelayout";
  if (const auto path = ctx_.chooser->OpenFile(r); path && !path->empty()) LoadIdleLayoutFile(*path);
}

void ExtraDesktopEditor::ExtraDesktopSaveAsClick() {
  if (!ctx_.chooser) return;
  FileDialogRequest r;
  r.title = "Save the idle-screen layout";
  r.filter = "ExtraDesktop idledisplay.cfg (*.cfg);;All files (*)";
  r.initialFolder = lastPath_.parent_path();
  // Offers the last file's name, or the layout's own file name when no file has been used yet.
  r.initialName = lastPath_.empty() ? layout_.fileName : lastPath_.filename().string();
  r.kind = "idlelayout";
  if (const auto path = ctx_.chooser->SaveFile(r); path && !path->empty()) SaveIdleLayoutFile(*path);
}

void ExtraDesktopEditor::ExtraDesktopUploadClick() {
  // Nothing is sent while the block has no used bytes.
  if (!ctx_.upload || block_.used == 0) return;
  // The temp file is removed after the upload whether it succeeded or not; a failed save stops
  // before the upload.
  const std::filesystem::path temp = ctx_.programFolder / "temp.cfg";
  if (!SaveIdleLayoutFile(temp)) return;
  const Status s = ctx_.upload(temp, layout_.phoneFolder, layout_.fileName);
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  if (ctx_.clearStatus) ctx_.clearStatus();
  if (!s) {
    Error("The layout could not be sent to the phone: " + s.message);
    return;
  }
  // A slash is added unless the folder already ends in one: "a/b" and "x.cfg" give "a/b/x.cfg".
  const std::string folder = layout_.phoneFolder.ends_with('/') ? layout_.phoneFolder : layout_.phoneFolder + "/";
  if (ctx_.prompter)
    ctx_.prompter->MessageBox("The layout was sent to the phone as \"" + Cp1251ToUtf8(folder + layout_.fileName) + "\".",
                              "", mb::Ok | mb::IconInformation);
}

void ExtraDesktopEditor::ExtraDesktopBackgroundClick() {
  if (!ctx_.chooser || !ctx_.settings) return;
  FileDialogRequest r;
  r.title = "Background picture";
  r.filter = "Pictures (*.bmp *.gif *.png *.jpg *.jpeg);;All files (*)";
  r.kind = "picture";
  if (const auto path = ctx_.chooser->OpenFile(r); path && !path->empty()) {
    // The render sees the new path differ from backgroundPath_ and loads the picture.
    ctx_.settings->background = *path;
    RenderExtraDesktopPreview();
  }
}

void ExtraDesktopEditor::ExtraDesktopClearBackgroundClick() {
  if (!ctx_.settings) return;
  // An empty path makes the next render drop the bitmap.
  ctx_.settings->background.clear();
  RenderExtraDesktopPreview();
}

void ExtraDesktopEditor::ExtraDesktopFontFirmwareClick() {
  if (!ctx_.chooser || !ctx_.settings) return;
  FileDialogRequest r;
  r.title = "Font firmware";
  r.filter = "Firmware (*.bin *.ogm *.cla *.axf);;All files (*)";
  r.initialFolder = ctx_.settings->fontBin.parent_path();
  r.kind = "firmware";
  if (const auto path = ctx_.chooser->OpenFile(r); path && !path->empty()) {
    // The setting is stored even when no font loads from the chosen file.
    ctx_.settings->fontBin = *path;
    LoadPhoneFont(*path);
    RenderExtraDesktopPreview();
  }
}

}  // namespace korvan
