/*
 * Builds and runs the page that edits the entries of one colour theme. BuildColorThemePage lays
 * out the widgets, and ColorThemePageController connects their signals. When a theme node is
 * shown, the controller fills the list from the description line and the image. It then keeps the
 * raw edit, the RGB edit and the swatch in step through ShowRawValue and ColorThemeRgbChange,
 * while `updating_` stops the handlers from reacting to text the code sets itself. Writes, picks
 * and imports change the image and then refresh the row, the previews and the controls. An import
 * also emits selectedResourceChanged so the view shows the resource again.
 */
#include "editors/ui/color_theme_page.h"

#include <QColorDialog>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "core/ui/control_build.h"
#include "core/ui/main_window.h"
#include "editors/export_names.h"
#include "editors/resource_kind.h"
#include "editors/ui/editor_contexts.h"
#include "editors/ui/resource_view.h"
#include "pictures/picture_codecs.h"
#include "platform/cp1251.h"
#include "platform/ui/qt_text.h"

namespace korvan {

using namespace build;

namespace {

// The top byte is dropped, so any alpha or extra bits in the value are ignored. For example,
// 0xFF123456 paints as 0x123456.
QColor Rgb(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb & 0xFFFFFF)); }

}  // namespace

ColorThemePreviewBox::ColorThemePreviewBox(QWidget* parent) : QWidget(parent) {
  setFixedSize(kThemePreviewSize, kThemePreviewSize);
}

void ColorThemePreviewBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // `paint` is an optional callback; a box without one paints nothing.
  if (paint) paint(painter);
}

ColorThemePageControls BuildColorThemePage() {
  ColorThemePageControls c;
  QWidget* page = c.page = Page("ColorThemePage");
  auto* layout = HBox(page, 8, 8);
  c.colorThemeList = ListView(page, "ColorThemeList", {T("Colour"), T("Value")});
  // The values take the room their six digits need; the colours' captions get the rest.
  c.colorThemeList->header()->setStretchLastSection(false);
  c.colorThemeList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  c.colorThemeList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  layout->addWidget(c.colorThemeList, 1);

  auto* side = new QVBoxLayout;
  side->setSpacing(6);
  c.colorThemeValueGroup = Make<QGroupBox>(page, "ColorThemeValueGroup", T("Value"));
  auto* grid = new QGridLayout(c.colorThemeValueGroup);
  c.colorThemeRgbEdit = Edit(c.colorThemeValueGroup, "ColorThemeRgbEdit", 80);
  // Six hex digits hold RRGGBB; the raw edit allows eight for a full 32-bit value.
  c.colorThemeRgbEdit->setMaxLength(6);
  c.colorThemeRawEdit = Edit(c.colorThemeValueGroup, "ColorThemeRawEdit", 80);
  c.colorThemeRawEdit->setMaxLength(8);
  c.colorThemeSwatchPanel = Panel(c.colorThemeValueGroup, "ColorThemeSwatchPanel", QFrame::Box);
  c.colorThemeSwatchPanel->setFixedSize(40, 40);
  c.colorThemeSwatchPanel->setAutoFillBackground(true);
  c.colorThemeSwatchPanel->setCursor(Qt::PointingHandCursor);
  // The swatch stays hidden until a colour entry is selected; ColorThemeListStateChange shows or
  // hides it.
  c.colorThemeSwatchPanel->hide();
  c.colorThemePickButton = Button(c.colorThemeValueGroup, "ColorThemePickButton", "Pick...");
  c.colorThemeWriteButton = Button(c.colorThemeValueGroup, "ColorThemeWriteButton", "Write");
  grid->addWidget(Caption(c.colorThemeValueGroup, "RGB:"), 0, 0);
  grid->addWidget(c.colorThemeRgbEdit, 0, 1);
  grid->addWidget(c.colorThemeSwatchPanel, 0, 2, 2, 1);
  grid->addWidget(Caption(c.colorThemeValueGroup, "Raw:"), 1, 0);
  grid->addWidget(c.colorThemeRawEdit, 1, 1);
  grid->addWidget(c.colorThemePickButton, 2, 0, 1, 2);
  grid->addWidget(c.colorThemeWriteButton, 2, 2);
  side->addWidget(c.colorThemeValueGroup);

  auto* files = Row();
  c.colorThemeExportButton = Button(page, "ColorThemeExportButton", "Export...");
  c.colorThemeImportButton = Button(page, "ColorThemeImportButton", "Import...");
  files->addWidget(c.colorThemeExportButton);
  files->addWidget(c.colorThemeImportButton);
  side->addLayout(files);

  auto* previews = Row();
  c.colorThemePreviewBox1 = Make<ColorThemePreviewBox>(page, "ColorThemePreviewBox1");
  c.colorThemePreviewBox2 = Make<ColorThemePreviewBox>(page, "ColorThemePreviewBox2");
  previews->addWidget(c.colorThemePreviewBox1);
  previews->addWidget(c.colorThemePreviewBox2);
  side->addLayout(previews);

  c.colorThemeHintGroup = Make<QGroupBox>(page, "ColorThemeHintGroup", T("Hint"));
  auto* hint = VBox(c.colorThemeHintGroup, 6);
  auto* hintText = Caption(c.colorThemeHintGroup,
                           "Enter in either edit writes the value. Click the swatch to pick a colour.");
  hintText->setWordWrap(true);
  hint->addWidget(hintText);
  side->addWidget(c.colorThemeHintGroup);
  side->addStretch(1);
  layout->addLayout(side);
  return c;
}

ColorThemePageContext ColorThemePageContextOf(FirmwareCommands& firmware, DescriptionLibrary& library,
                                              const Seams& seams, std::function<ImagePageFlags()> flags,
                                              MainWindow& window) {
  ColorThemePageContext ctx;
  ctx.view = ResourceViewContextOf(firmware, library, seams);
  ctx.flags = std::move(flags);
  // The lambda holds the window by reference, so the context must not outlive the window. A cancel
  // gives nullopt, and an accepted colour is cut to 24 bits.
  ctx.chooseColor = [&window](std::uint32_t rgb) -> std::optional<std::uint32_t> {
    QColorDialog* dialog = window.ColorDialog();
    dialog->setCurrentColor(Rgb(rgb));
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    return static_cast<std::uint32_t>(dialog->selectedColor().rgb()) & 0xFFFFFF;
  };
  return ctx;
}

ColorThemePageController::ColorThemePageController(MainWindow& window, ColorThemePageContext context)
    : QObject(&window), window_(window), ctx_(std::move(context)), ui_(BuildColorThemePage()) {
  window.HostEditorPage(kColorThemePage, ui_.page);
  // Refilling the list in ShowColorTheme would fire this signal for rows that are half built. That
  // refill runs under `updating_`, and ShowColorTheme calls the handler itself once the list is
  // complete.
  connect(ui_.colorThemeList, &QTreeWidget::currentItemChanged, this, [this] {
    if (!updating_.active()) ColorThemeListStateChange();
  });
  // textChanged also fires on setText from code, so both handlers check `updating_` to avoid
  // converting back and forth without end.
  connect(ui_.colorThemeRawEdit, &QLineEdit::textChanged, this, [this] { ColorThemeRawChange(); });
  connect(ui_.colorThemeRgbEdit, &QLineEdit::textChanged, this, [this] { ColorThemeRgbChange(); });
  // Enter in either edit writes the value, and the write always reads the raw edit. An RGB entry
  // reaches the image only because ColorThemeRgbChange has already turned it into raw text.
  connect(ui_.colorThemeRawEdit, &QLineEdit::returnPressed, this, [this] { ColorThemeWriteClick(); });
  connect(ui_.colorThemeRgbEdit, &QLineEdit::returnPressed, this, [this] { ColorThemeWriteClick(); });
  connect(ui_.colorThemeWriteButton, &QPushButton::clicked, this, [this] { ColorThemeWriteClick(); });
  connect(ui_.colorThemePickButton, &QPushButton::clicked, this, [this] { ColorThemePickClick(); });
  connect(ui_.colorThemeExportButton, &QPushButton::clicked, this, [this] { ColorThemeExportClick(); });
  connect(ui_.colorThemeImportButton, &QPushButton::clicked, this, [this] { ColorThemeImportClick(); });
  // Through the filter, a click on the swatch panel works like the Pick button.
  ui_.colorThemeSwatchPanel->installEventFilter(this);
  ui_.colorThemePreviewBox1->paint = [this](QPainter& p) { ColorThemePreviewPaint(p, 1); };
  ui_.colorThemePreviewBox2->paint = [this](QPainter& p) { ColorThemePreviewPaint(p, 2); };
}

std::vector<ResourceKind> ColorThemePageController::Kinds() const { return {ResourceKind::ColorThemes}; }

EditorPageHandler ColorThemePageController::Handler() {
  EditorPageHandler h;
  h.page = kColorThemePage;
  h.show = [this](const NodeRef& node, const SelectedNode& selected) { return ShowColorTheme(node, selected); };
  h.deselect = [this] { Deselect(); };
  // The selection records only whether a theme is currently shown.
  h.markSelected = [this](EditorSelection& s) { s.colorThemes = shown_; };
  h.forget = [this] { Forget(); };
  return h;
}

void ColorThemePageController::JoinView(ResourceViewController& view) {
  connect(this, &ColorThemePageController::selectedResourceChanged, &view, &ResourceViewController::ShowSelectedResource);
}

bool ColorThemePageController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_.colorThemeSwatchPanel && event->type() == QEvent::MouseButtonRelease) {
    ColorThemePickClick();
    // The release is consumed, so the panel itself never handles it.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void ColorThemePageController::Box(const std::string& text, unsigned flags) {
  // Without a prompter, messages are dropped without notice.
  if (ctx_.view.seams.prompter) ctx_.view.seams.prompter->MessageBox(text, "", mb::Ok | flags);
}

void ColorThemePageController::Forget() {
  shown_ = false;
  set_ = {};
  entries_.clear();
  theme_ = 0;
  // The blocker keeps clear() from firing currentItemChanged while the entries are already gone.
  QSignalBlocker quiet(ui_.colorThemeList);
  ui_.colorThemeList->clear();
}

void ColorThemePageController::FillRowValue(QTreeWidgetItem* item, const ColorThemeEntry& entry) {
  if (item == nullptr) return;
  const FirmwareImage* image = Image();
  // The value is nullopt both with no image and for an entry beyond the used end.
  const auto value = image ? ReadThemeValue(*image, set_, entry) : std::nullopt;
  // An entry beyond the used end is marked; it cannot be written.
  item->setText(1, value ? QString::fromStdString(ThemeValueText(set_, entry, *value)) : T("outside the image"));
}

bool ColorThemePageController::ShowColorTheme(const NodeRef& node, const SelectedNode& selected) {
  FirmwareImage* image = Image();
  const DescriptionLines* lines = ctx_.view.lines ? ctx_.view.lines() : nullptr;
  // `shown_` is cleared first, so any early return leaves the page marked as not showing a theme.
  shown_ = false;
  // `node.item` 0 is the element's own node rather than a theme, so nothing is shown for it.
  if (image == nullptr || lines == nullptr || node.line >= lines->size() || node.item == 0) return false;
  set_ = ReadColorThemeSet((*lines)[node.line]);
  theme_ = node.item;
  entries_ = ReadColorThemeEntries(*image, *lines, node.line, set_, theme_);
  caption_ = selected.caption;
  // The focused row index is taken before the list is cleared, so showing the same theme again
  // keeps the same row. For example, focused 5 with only 3 new rows falls back to row 0.
  const int focused = ui_.colorThemeList->indexOfTopLevelItem(ui_.colorThemeList->currentItem());
  updating_.Run([&] {
    QSignalBlocker quiet(ui_.colorThemeList);
    ui_.colorThemeList->clear();
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      // Icon entries get no row. Each row stores its index into `entries_`, not its row number, so
      // CurrentEntry still finds the right entry when some entries are skipped.
      if (entries_[k].icon) continue;
      auto* row = new QTreeWidgetItem(ui_.colorThemeList);
      row->setText(0, FromCp1251(entries_[k].caption));
      row->setData(0, Qt::UserRole, static_cast<int>(k));
      FillRowValue(row, entries_[k]);
    }
    const int count = ui_.colorThemeList->topLevelItemCount();
    if (count > 0) ui_.colorThemeList->setCurrentItem(ui_.colorThemeList->topLevelItem(focused >= 0 && focused < count ? focused : 0));
    // Little-endian firmware keeps other screens: no previews there.
    const bool previews = !image->littleEndian();
    ui_.colorThemePreviewBox1->setVisible(previews);
    ui_.colorThemePreviewBox2->setVisible(previews);
  });
  shown_ = true;
  // The status bar's resource part spoke of the resource shown before.
  window_.SetStatusText(1, QString());
  // This is called directly because the list's signals were blocked during the refill.
  ColorThemeListStateChange();
  RepaintColorThemePreview();
  // The patch warning comes after the page is filled, so it appears over the shown theme.
  if (ThemePatchMissing(*image, set_)) Box(ThemePatchWarning(set_), mb::IconWarning);
  return true;
}

const ColorThemeEntry* ColorThemePageController::CurrentEntry() const {
  QTreeWidgetItem* item = ui_.colorThemeList->currentItem();
  if (item == nullptr) return nullptr;
  const int k = item->data(0, Qt::UserRole).toInt();
  // The range check rejects rows whose stored index no longer fits `entries_`.
  return k >= 0 && static_cast<std::size_t>(k) < entries_.size() ? &entries_[static_cast<std::size_t>(k)] : nullptr;
}

void ColorThemePageController::SetSwatch(std::uint32_t rgb) {
  // `swatch_` is the colour the picker opens with, so it is kept to 24 bits.
  swatch_ = rgb & 0xFFFFFF;
  QPalette palette = ui_.colorThemeSwatchPanel->palette();
  palette.setColor(QPalette::Window, Rgb(swatch_));
  ui_.colorThemeSwatchPanel->setPalette(palette);
}

void ColorThemePageController::ColorThemeListStateChange() {
  const FirmwareImage* image = Image();
  const ColorThemeEntry* entry = CurrentEntry();
  // With no entry or no image, the edits are emptied, the swatch is hidden and writing is
  // disabled.
  if (entry == nullptr || image == nullptr) {
    updating_.Run([&] {
      ui_.colorThemeRawEdit->clear();
      ui_.colorThemeRgbEdit->clear();
      ui_.colorThemeSwatchPanel->hide();
      ui_.colorThemeWriteButton->setEnabled(false);
    });
    return;
  }
  updating_.Run([&] {
    const auto value = ReadThemeValue(*image, set_, *entry);
    // A non-colour entry is edited only in raw form: its RGB edit and pick button are disabled.
    // Writing is allowed whenever the value could be read.
    ui_.colorThemeRgbEdit->setEnabled(entry->color);
    ui_.colorThemePickButton->setEnabled(entry->color && value.has_value());
    ui_.colorThemeSwatchPanel->setVisible(entry->color);
    if (!entry->color) ui_.colorThemeRgbEdit->clear();
    ui_.colorThemeWriteButton->setEnabled(value.has_value());
    ui_.colorThemeRawEdit->setText(value ? QString::fromStdString(RawValueText(*value)) : QString());
  });
  // The RGB edit and the swatch are derived from the raw text that was just set.
  ShowRawValue();
}

void ColorThemePageController::ColorThemeRawChange() {
  if (!updating_.active()) ShowRawValue();
}

void ColorThemePageController::ShowRawValue() {
  // A disabled RGB edit means a non-colour entry, so there is nothing to convert. Raw text that
  // does not parse leaves the RGB edit and the swatch as they were.
  if (!ui_.colorThemeRgbEdit->isEnabled()) return;
  const auto raw = ParseHexValue(ui_.colorThemeRawEdit->text().toStdString());
  if (!raw) return;
  const std::uint32_t rgb = ThemeRawToRgb(set_, *raw);
  SetSwatch(rgb);
  // The text is set under `updating_`, so ColorThemeRgbChange does not convert it back into raw.
  updating_.Run([&] { ui_.colorThemeRgbEdit->setText(QString::fromStdString(RgbValueText(rgb))); });
}

void ColorThemePageController::ColorThemeRgbChange() {
  if (updating_.active()) return;
  const auto rgb = ParseHexValue(ui_.colorThemeRgbEdit->text().toStdString());
  if (!rgb) return;
  SetSwatch(*rgb);
  // The RGB value becomes raw in the set's own format, and the write then reads that raw text.
  updating_.Run([&] { ui_.colorThemeRawEdit->setText(QString::fromStdString(RawValueText(ThemeRgbToRaw(set_, *rgb)))); });
}

void ColorThemePageController::ReportMasked(const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  std::string names;
  // The ids are joined with ", " and converted from Windows-1251 for the message.
  for (const std::string& id : ids) names += (names.empty() ? "" : ", ") + Cp1251ToUtf8(id);
  Box("These 16-bit colours were given values above FFFF; only their low 16 bits were written: " + names + ".",
      mb::IconWarning);
}

void ColorThemePageController::ColorThemeWriteClick() {
  FirmwareImage* image = Image();
  const ColorThemeEntry* entry = CurrentEntry();
  if (!shown_ || image == nullptr || entry == nullptr) return;
  const auto raw = ParseHexValue(ui_.colorThemeRawEdit->text().toStdString());
  // Text that does not parse is reported, and nothing is written.
  if (!raw) {
    Box("The raw value is not a hexadecimal number.", mb::IconError);
    return;
  }
  const ThemeWrite w = WriteThemeValue(*image, set_, *entry, *raw);
  if (!w.status) {
    Box(w.status.message, mb::IconError);
    return;
  }
  // After a successful write, the row text, the previews and the controls are refreshed from the
  // image.
  if (w.masked) ReportMasked({entry->id});
  FillRowValue(ui_.colorThemeList->currentItem(), *entry);
  RepaintColorThemePreview();
  ColorThemeListStateChange();
}

void ColorThemePageController::ColorThemePickClick() {
  const ColorThemeEntry* entry = CurrentEntry();
  // Only colour entries can be picked; the dialog opens at the current swatch colour.
  if (!shown_ || entry == nullptr || !entry->color || !ctx_.chooseColor) return;
  const std::optional<std::uint32_t> chosen = ctx_.chooseColor(swatch_);
  if (!chosen) return;
  // The order matters. setText runs with `updating_` inactive, so ColorThemeRgbChange fills the
  // raw edit, and the write then reads that raw text.
  ui_.colorThemeRgbEdit->setText(QString::fromStdString(RgbValueText(*chosen)));
  ColorThemeWriteClick();
}

void ColorThemePageController::ColorThemeExportClick() {
  const FirmwareImage* image = Image();
  if (!shown_ || image == nullptr) return;
  if (!ctx_.view.seams.chooser) return;
  FileDialogRequest req;
  req.title = "Export colour theme";
  req.kind = "theme";
  req.filter = "Colour themes (*.rct);;All files (*)";
  req.defaultExtension = "rct";
  // The suggested file name is the node caption, made safe with SafeFileName and converted to
  // UTF-8.
  req.initialName = Cp1251ToUtf8(SafeFileName(caption_)) + ".rct";
  const std::optional<std::filesystem::path> target = ctx_.view.seams.chooser->SaveFile(req);
  if (!target) return;
  if (Status s = ExportColorThemeFile(*image, set_, entries_, *target); !s) Box(s.message, mb::IconError);
}

void ColorThemePageController::ColorThemeImportClick() {
  FirmwareImage* image = Image();
  // A theme number above the set's count is refused.
  if (!shown_ || image == nullptr || theme_ > set_.count) return;
  if (!ctx_.view.seams.chooser) return;
  FileDialogRequest req;
  req.title = "Import colour theme";
  req.kind = "theme";
  req.filter = "Colour themes (*.rct);;All files (*)";
  const std::optional<std::filesystem::path> file = ctx_.view.seams.chooser->OpenFile(req);
  if (!file) return;
  const ColorThemeFileImport r = ImportColorThemeFile(*image, set_, entries_, *file);
  if (!r.status) {
    Box(r.status.message, mb::IconError);
    return;
  }
  // The number is copied before the emit because showing the resource again may change `theme_`.
  const std::uint32_t theme = theme_;
  emit selectedResourceChanged();
  ReportMasked(r.imported.masked);
  // With dontShowApplied set, only the confirmation is skipped; the warning about masked values
  // still appears.
  const bool quiet = ctx_.flags && ctx_.flags().dontShowApplied;
  if (!quiet) Box("The colours of theme " + std::to_string(theme) + " were imported.", mb::IconInformation);
}

void ColorThemePageController::RepaintColorThemePreview() {
  // Both boxes show the theme's colours, so both are painted again.
  ui_.colorThemePreviewBox1->update();
  ui_.colorThemePreviewBox2->update();
}

void ColorThemePageController::ColorThemePreviewPaint(QPainter& painter, int box) {
  const FirmwareImage* image = Image();
  if (!shown_ || image == nullptr) return;
  for (const ThemePreviewRect& r : ColorThemePreviewRects()) {
    // A rect with box 0 is painted in both boxes; any other rect goes only to its own box.
    if (r.box != 0 && r.box != box) continue;
    // A named rect takes that entry's colour, or 0 (black) when the entry is not found. An unnamed
    // rect uses its fixed colour.
    const std::uint32_t rgb = r.id ? ThemeColorByName(*image, set_, entries_, r.id).value_or(0) : r.rgb;
    painter.fillRect(r.x, r.y, r.w, r.h, Rgb(rgb));
  }
}

std::uint32_t ColorThemePageController::ColorThemeValueByName(std::string_view id) const {
  const FirmwareImage* image = Image();
  if (image == nullptr) return 0;
  // SwapRB puts the result in the order the header describes, with red in the low byte; an unknown
  // id gives 0.
  return SwapRB(ThemeColorByName(*image, set_, entries_, id).value_or(0));
}

}  // namespace korvan
