/*
 * Builds the editor's ten tab pages inside a given QTabWidget and records a pointer to every
 * control in the matching member of an EditorPageControls, so other code can read and wire them by
 * name. BuildEditorPages adds one blank page per tab and hands it to a page builder, which stores
 * the page, lays out nested box and grid layouts, and creates its controls through small helpers
 * that translate captions and apply common settings. Nothing here connects signals or loads data;
 * the pages only receive their layout and starting states. Several panels and controls are hidden
 * at the end of their builder and take no layout space until shown.
 */
#include "core/ui/editor_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include "core/ui/main_window_build.h"
#include "core/ui/main_window_widgets.h"

namespace korvan {

using build::HBox;
using build::Make;
using build::Panel;
using build::Row;
using build::VBox;

namespace {

// Every caption goes through QObject's own tr, so all texts on these pages share that one
// translation context; with no translation installed, the source text comes back unchanged.
QString T(const char* text) { return QObject::tr(text); }

// The button's caption is translated here, so callers pass the untranslated source text, never a
// QString.
QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  return Make<QPushButton>(parent, name, T(text));
}

// A width of 0, the default, or any negative value leaves the width to the layout; a positive
// value pins the box to that many pixels, as for the short numeric fields such as 50 for image
// width.
QLineEdit* Edit(QWidget* parent, const char* name, int width = 0) {
  auto* edit = Make<QLineEdit>(parent, name);
  if (width > 0) edit->setFixedWidth(width);
  return edit;
}

// Editable combos let the user type a value not in the list (zoom, brightness, font size,
// bookmarks); non-editable ones accept only listed entries.
QComboBox* Combo(QWidget* parent, const char* name, bool editable) {
  auto* combo = Make<QComboBox>(parent, name);
  combo->setEditable(editable);
  return combo;
}

// Sets up a QTreeWidget as a flat, multi-column list: no expand markers on top-level rows, the
// focus frame across the whole row, and a single row height for faster layout.
QTreeWidget* ListView(QWidget* parent, const char* name, const QStringList& columns) {
  auto* list = Make<QTreeWidget>(parent, name);
  list->setRootIsDecorated(false);
  list->setAllColumnsShowFocus(true);
  list->setUniformRowHeights(true);
  // The column count comes from the header list, so {"Key", "Action"} gives two columns; the cast
  // narrows the list's size type to the int Qt expects here.
  list->setColumnCount(static_cast<int>(columns.size()));
  list->setHeaderLabels(columns);
  return list;
}

// A caption label beside a control; its text is the page's own.
QLabel* Caption(QWidget* parent, const char* text) { return new QLabel(T(text), parent); }

// A framed panel holding one centred picture.
QFrame* PicturePanel(QWidget* parent, const char* name, int minW, int minH) {
  // Minimum size keeps the picture area from collapsing when the window shrinks, and the expanding
  // policy lets it take any space left over from the side controls.
  auto* panel = Panel(parent, name, QFrame::StyledPanel);
  panel->setMinimumSize(minW, minH);
  panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  return panel;
}

// Image page: a picture view on the left taking all spare width, and on the right a column of
// size, format, zoom and brightness fields, option boxes, a 2-column action button grid and a
// frame-navigation panel for animations.
void BuildImagePage(QWidget* page, ImagePageControls& c) {
  c.page = page;
  auto* layout = HBox(page, 6, 6);

  // 180 by 224 is the smallest the picture area may become; the same numbers are used for the icon
  // page's screen panel.
  c.imageViewPanel = PicturePanel(page, "ImageViewPanel", 180, 224);
  auto* viewLayout = VBox(c.imageViewPanel, 2);
  c.imageView = Make<PictureBox>(c.imageViewPanel, "ImageView");
  viewLayout->addWidget(c.imageView);
  // Stretch 1 on the picture panel against 0 for the side column means all extra width goes to the
  // picture.
  layout->addWidget(c.imageViewPanel, 1);

  // Created without a parent; addLayout at the end of the builder makes it a child of the page
  // layout, which then owns it and every layout nested in it.
  auto* side = new QVBoxLayout;
  side->setSpacing(4);
  auto* grid = new QGridLayout;
  grid->setSpacing(3);
  c.imageWidthEdit = Edit(page, "ImageWidthEdit", 50);
  c.imageHeightEdit = Edit(page, "ImageHeightEdit", 50);
  c.imageFormatCombo = Combo(page, "ImageFormatCombo", false);
  c.imageZoomCombo = Combo(page, "ImageZoomCombo", true);
  c.imageBrightnessCombo = Combo(page, "ImageBrightnessCombo", true);
  c.imageTransparentCheck = Make<QCheckBox>(page, "ImageTransparentCheck", T("Transparent"));
  c.imageTransparentEdit = Edit(page, "ImageTransparentEdit", 60);
  // Column 0 holds the captions and column 1 the fields, one row per setting, rows 0 to 4; row 5
  // pairs the Transparent check box with its value field.
  grid->addWidget(Caption(page, "Width:"), 0, 0);
  grid->addWidget(c.imageWidthEdit, 0, 1);
  grid->addWidget(Caption(page, "Height:"), 1, 0);
  grid->addWidget(c.imageHeightEdit, 1, 1);
  grid->addWidget(Caption(page, "Format:"), 2, 0);
  grid->addWidget(c.imageFormatCombo, 2, 1);
  grid->addWidget(Caption(page, "Zoom:"), 3, 0);
  grid->addWidget(c.imageZoomCombo, 3, 1);
  grid->addWidget(Caption(page, "Brightness:"), 4, 0);
  grid->addWidget(c.imageBrightnessCombo, 4, 1);
  grid->addWidget(c.imageTransparentCheck, 5, 0);
  grid->addWidget(c.imageTransparentEdit, 5, 1);
  side->addLayout(grid);

  c.imageStretchCheck = Make<QCheckBox>(page, "ImageStretchCheck", T("Stretch"));
  // Stretch starts checked, so an image is first shown scaled to the view unless the user clears
  // it.
  c.imageStretchCheck->setChecked(true);
  side->addWidget(c.imageStretchCheck);
  c.imageInfoLabel = Make<QLabel>(page, "ImageInfoLabel", QString());
  // Word wrap lets long information text break onto more lines instead of widening the side
  // column.
  c.imageInfoLabel->setWordWrap(true);
  side->addWidget(c.imageInfoLabel);

  auto* buttons = new QGridLayout;
  buttons->setSpacing(3);
  c.imageCopyButton = Button(page, "ImageCopyButton", "Copy");
  c.imagePasteButton = Button(page, "ImagePasteButton", "Paste");
  c.imageExportButton = Button(page, "ImageExportButton", "Export...");
  c.imageImportButton = Button(page, "ImageImportButton", "Import...");
  c.imageApplyButton = Button(page, "ImageApplyButton", "Apply");
  c.imageRestoreButton = Button(page, "ImageRestoreButton", "Restore");
  // Buttons go in pairs, row by row: copy/paste, export/import, apply/restore.
  buttons->addWidget(c.imageCopyButton, 0, 0);
  buttons->addWidget(c.imagePasteButton, 0, 1);
  buttons->addWidget(c.imageExportButton, 1, 0);
  buttons->addWidget(c.imageImportButton, 1, 1);
  buttons->addWidget(c.imageApplyButton, 2, 0);
  buttons->addWidget(c.imageRestoreButton, 2, 1);
  side->addLayout(buttons);

  // Frames of an animation.
  c.imageFramePanel = Panel(page, "ImageFramePanel", QFrame::StyledPanel);
  // Passing the panel to the grid's constructor installs the grid as the panel's layout, so no
  // separate setLayout call is needed.
  auto* frames = new QGridLayout(c.imageFramePanel);
  frames->setContentsMargins(3, 3, 3, 3);
  frames->setSpacing(3);
  c.imageFrameEdit = Edit(c.imageFramePanel, "ImageFrameEdit", 40);
  c.imageFrameCountLabel = Make<QLabel>(c.imageFramePanel, "ImageFrameCountLabel", QString());
  c.imageGotoFrameButton = Button(c.imageFramePanel, "ImageGotoFrameButton", "Go");
  c.imagePrevFrameButton = Button(c.imageFramePanel, "ImagePrevFrameButton", "<");
  c.imageNextFrameButton = Button(c.imageFramePanel, "ImageNextFrameButton", ">");
  c.imageAnimateButton = Button(c.imageFramePanel, "ImageAnimateButton", "Animate");
  c.imageExportAllButton = Button(c.imageFramePanel, "ImageExportAllButton", "Export all...");
  c.imageImportAllButton = Button(c.imageFramePanel, "ImageImportAllButton", "Import all...");
  // This label is parented to the panel directly and kept in no field, since nothing needs to
  // change it later.
  frames->addWidget(new QLabel(T("Frame:"), c.imageFramePanel), 0, 0);
  frames->addWidget(c.imageFrameEdit, 0, 1);
  frames->addWidget(c.imageFrameCountLabel, 0, 2);
  frames->addWidget(c.imageGotoFrameButton, 0, 3);
  frames->addWidget(c.imagePrevFrameButton, 1, 0);
  frames->addWidget(c.imageNextFrameButton, 1, 1);
  // The animate button spans one row and two columns (2 and 3) so it lines up under the count
  // label and Go button.
  frames->addWidget(c.imageAnimateButton, 1, 2, 1, 2);
  // The two bulk buttons each span two columns, splitting row 2 evenly across the four columns
  // above.
  frames->addWidget(c.imageExportAllButton, 2, 0, 1, 2);
  frames->addWidget(c.imageImportAllButton, 2, 2, 1, 2);
  side->addWidget(c.imageFramePanel);
  // The stretch after the frame panel pushes all side controls to the top when the page is taller
  // than they need.
  side->addStretch(1);
  layout->addLayout(side);
}

// Melody page: read-only title, format and size labels, a title edit row, a row of playback and
// file buttons, the title-from-file option and a volume slider.
void BuildMelodyPage(QWidget* page, MelodyPageControls& c) {
  c.page = page;
  auto* layout = VBox(page, 8, 6);
  auto* grid = new QGridLayout;
  grid->setSpacing(4);
  c.melodyTitleLabel = Make<QLabel>(page, "MelodyTitleLabel", QString());
  c.melodyFormatLabel = Make<QLabel>(page, "MelodyFormatLabel", QString());
  c.melodySizeLabel = Make<QLabel>(page, "MelodySizeLabel", QString());
  grid->addWidget(Caption(page, "Title:"), 0, 0);
  grid->addWidget(c.melodyTitleLabel, 0, 1);
  grid->addWidget(Caption(page, "Format:"), 1, 0);
  grid->addWidget(c.melodyFormatLabel, 1, 1);
  grid->addWidget(Caption(page, "Size:"), 2, 0);
  grid->addWidget(c.melodySizeLabel, 2, 1);
  // Column 1 stretches so the value labels take the remaining width instead of the captions.
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);

  auto* title = Row();
  c.melodyTitleEdit = Edit(page, "MelodyTitleEdit");
  c.melodyTitleApplyButton = Button(page, "MelodyTitleApplyButton", "Set title");
  // Stretch 1 gives the edit all spare width in the row, leaving the button at its preferred size.
  title->addWidget(c.melodyTitleEdit, 1);
  title->addWidget(c.melodyTitleApplyButton);
  layout->addLayout(title);

  auto* buttons = Row();
  c.melodyPlayButton = Button(page, "MelodyPlayButton", "Play");
  c.melodyStopButton = Button(page, "MelodyStopButton", "Stop");
  c.melodySaveButton = Button(page, "MelodySaveButton", "Save...");
  c.melodyReplaceButton = Button(page, "MelodyReplaceButton", "Replace...");
  c.melodyRestoreButton = Button(page, "MelodyRestoreButton", "Restore");
  // The initializer list fixes the left-to-right order of the buttons in the row.
  for (auto* b : {c.melodyPlayButton, c.melodyStopButton, c.melodySaveButton, c.melodyReplaceButton,
                  c.melodyRestoreButton})
    buttons->addWidget(b);
  // The trailing stretch keeps the buttons packed to the left at their natural width.
  buttons->addStretch(1);
  layout->addLayout(buttons);

  c.melodyTitleFromFileCheck = Make<QCheckBox>(page, "MelodyTitleFromFileCheck", T("Title from file name"));
  // Checked by default, like the icon page's matching option is not; each page sets its own
  // starting state.
  c.melodyTitleFromFileCheck->setChecked(true);
  layout->addWidget(c.melodyTitleFromFileCheck);

  c.melodyVolumePanel = Panel(page, "MelodyVolumePanel", QFrame::StyledPanel);
  auto* volume = HBox(c.melodyVolumePanel, 4);
  volume->addWidget(new QLabel(T("Volume:"), c.melodyVolumePanel));
  c.melodyVolumeTrackbar = Make<QSlider>(c.melodyVolumePanel, "MelodyVolumeTrackbar", Qt::Horizontal);
  // Volume is kept between 0 and 127 inclusive by the slider itself; any value set outside that
  // range is clamped by QSlider.
  c.melodyVolumeTrackbar->setRange(0, 127);
  volume->addWidget(c.melodyVolumeTrackbar, 1);
  layout->addWidget(c.melodyVolumePanel);
  layout->addStretch(1);

  // These three start hidden; a hidden widget takes no space in its layout, so the title row and
  // the Stop slot collapse until something shows them.
  c.melodyTitleEdit->hide();
  c.melodyTitleApplyButton->hide();
  c.melodyStopButton->hide();
}

// Icon page: a screen panel with the icon laid over a screen image, and a side column of position,
// size, depth and brightness fields, options, a title panel and a 2-column button grid.
void BuildPicturePage(QWidget* page, PicturePageControls& c) {
  c.page = page;
  auto* layout = HBox(page, 6, 6);

  // The simulated phone screen with the icon drawn on it.
  c.pictureScreenPanel = PicturePanel(page, "PictureScreenPanel", 180, 224);
  auto* screen = new QGridLayout(c.pictureScreenPanel);
  screen->setContentsMargins(2, 2, 2, 2);
  c.pictureScreenImage = Make<PictureBox>(c.pictureScreenPanel, "PictureScreenImage");
  c.pictureView = Make<PictureBox>(c.pictureScreenPanel, "PictureView");
  // Both pictures share grid cell (0,0) and overlap; pictureView was created after
  // pictureScreenImage, so as the later sibling it is drawn on top of the screen image.
  screen->addWidget(c.pictureScreenImage, 0, 0);
  screen->addWidget(c.pictureView, 0, 0);
  layout->addWidget(c.pictureScreenPanel, 1);

  auto* side = new QVBoxLayout;
  side->setSpacing(4);
  auto* grid = new QGridLayout;
  grid->setSpacing(3);
  c.pictureLeftEdit = Edit(page, "PictureLeftEdit", 45);
  c.pictureTopEdit = Edit(page, "PictureTopEdit", 45);
  c.pictureWidthEdit = Edit(page, "PictureWidthEdit", 45);
  c.pictureHeightEdit = Edit(page, "PictureHeightEdit", 45);
  c.pictureDepthCombo = Combo(page, "PictureDepthCombo", false);
  c.pictureBrightnessCombo = Combo(page, "PictureBrightnessCombo", true);
  c.pictureTransparentCheck = Make<QCheckBox>(page, "PictureTransparentCheck", T("Transparent"));
  c.pictureTransparentEdit = Edit(page, "PictureTransparentEdit", 60);
  // Two caption/field pairs per row: Left and Top on row 0, Width and Height on row 1, in columns
  // 0 to 3.
  grid->addWidget(Caption(page, "Left:"), 0, 0);
  grid->addWidget(c.pictureLeftEdit, 0, 1);
  grid->addWidget(Caption(page, "Top:"), 0, 2);
  grid->addWidget(c.pictureTopEdit, 0, 3);
  grid->addWidget(Caption(page, "Width:"), 1, 0);
  grid->addWidget(c.pictureWidthEdit, 1, 1);
  grid->addWidget(Caption(page, "Height:"), 1, 2);
  grid->addWidget(c.pictureHeightEdit, 1, 3);
  grid->addWidget(Caption(page, "Depth:"), 2, 0);
  // Combos span columns 1 to 3 so they reach the full width of the two-pair rows above.
  grid->addWidget(c.pictureDepthCombo, 2, 1, 1, 3);
  grid->addWidget(Caption(page, "Brightness:"), 3, 0);
  grid->addWidget(c.pictureBrightnessCombo, 3, 1, 1, 3);
  // Check box and its value field each span two of the four columns.
  grid->addWidget(c.pictureTransparentCheck, 4, 0, 1, 2);
  grid->addWidget(c.pictureTransparentEdit, 4, 2, 1, 2);
  side->addLayout(grid);

  c.pictureSizeLabel = Make<QLabel>(page, "PictureSizeLabel", QString());
  side->addWidget(c.pictureSizeLabel);
  c.pictureSmallCopyCheck = Make<QCheckBox>(page, "PictureSmallCopyCheck", T("Small copy"));
  // Small copy starts checked, while Stretch and Title from file name start cleared.
  c.pictureSmallCopyCheck->setChecked(true);
  c.pictureStretchCheck = Make<QCheckBox>(page, "PictureStretchCheck", T("Stretch"));
  c.pictureTitleFromFileCheck = Make<QCheckBox>(page, "PictureTitleFromFileCheck", T("Title from file name"));
  side->addWidget(c.pictureSmallCopyCheck);
  side->addWidget(c.pictureStretchCheck);
  side->addWidget(c.pictureTitleFromFileCheck);

  c.pictureTitlePanel = Panel(page, "PictureTitlePanel");
  // Called with the panel only, leaving margins and spacing to the helper's defaults.
  auto* title = HBox(c.pictureTitlePanel);
  c.pictureTitleEdit = Edit(c.pictureTitlePanel, "PictureTitleEdit");
  c.pictureTitleButton = Button(c.pictureTitlePanel, "PictureTitleButton", "Set");
  title->addWidget(c.pictureTitleEdit, 1);
  title->addWidget(c.pictureTitleButton);
  side->addWidget(c.pictureTitlePanel);

  auto* buttons = new QGridLayout;
  buttons->setSpacing(3);
  c.pictureCopyButton = Button(page, "PictureCopyButton", "Copy");
  c.picturePasteButton = Button(page, "PicturePasteButton", "Paste");
  c.pictureCenterHButton = Button(page, "PictureCenterHButton", "Centre H");
  c.pictureCenterVButton = Button(page, "PictureCenterVButton", "Centre V");
  c.pictureSaveButton = Button(page, "PictureSaveButton", "Export...");
  c.pictureLoadButton = Button(page, "PictureLoadButton", "Import...");
  c.pictureApplyButton = Button(page, "PictureApplyButton", "Apply");
  c.pictureRestoreButton = Button(page, "PictureRestoreButton", "Restore");
  c.picturePositionAllButton = Button(page, "PicturePositionAllButton", "Position all");
  buttons->addWidget(c.pictureCopyButton, 0, 0);
  buttons->addWidget(c.picturePasteButton, 0, 1);
  buttons->addWidget(c.pictureCenterHButton, 1, 0);
  buttons->addWidget(c.pictureCenterVButton, 1, 1);
  buttons->addWidget(c.pictureSaveButton, 2, 0);
  buttons->addWidget(c.pictureLoadButton, 2, 1);
  buttons->addWidget(c.pictureApplyButton, 3, 0);
  buttons->addWidget(c.pictureRestoreButton, 3, 1);
  // The last button spans both columns of row 4, under the eight paired buttons.
  buttons->addWidget(c.picturePositionAllButton, 4, 0, 1, 2);
  side->addLayout(buttons);
  side->addStretch(1);
  layout->addLayout(side);
}

// Text page: the original text above an edit row with apply and restore, then the text list beside
// a column of find, go-to, bookmark and bulk export/import controls.
void BuildStringsPage(QWidget* page, StringsPageControls& c) {
  c.page = page;
  auto* layout = VBox(page, 6, 4);
  c.stringOriginalLabel = Make<QLabel>(page, "StringOriginalLabel", QString());
  layout->addWidget(c.stringOriginalLabel);
  auto* edit = Row();
  c.stringEdit = Edit(page, "StringEdit");
  c.stringApplyButton = Button(page, "StringApplyButton", "Apply");
  c.stringRestoreButton = Button(page, "StringRestoreButton", "Restore");
  // The edit gets stretch 1 so Apply and Restore keep their natural size at the right.
  edit->addWidget(c.stringEdit, 1);
  edit->addWidget(c.stringApplyButton);
  edit->addWidget(c.stringRestoreButton);
  layout->addLayout(edit);

  auto* middle = Row();
  c.stringList = Make<QListWidget>(page, "StringList");
  // The list takes all spare width beside the side column.
  middle->addWidget(c.stringList, 1);
  auto* side = new QVBoxLayout;
  side->setSpacing(3);
  c.stringFindEdit = Edit(page, "StringFindEdit");
  c.stringFindButton = Button(page, "StringFindButton", "Find");
  c.stringGotoButton = Button(page, "StringGotoButton", "Go to...");
  side->addWidget(c.stringFindEdit);
  side->addWidget(c.stringFindButton);
  side->addWidget(c.stringGotoButton);

  c.bookmarkPanel = Panel(page, "BookmarkPanel", QFrame::StyledPanel);
  // Margins and spacing of 3 keep the bookmark box compact inside its framed panel.
  auto* bookmarks = VBox(c.bookmarkPanel, 3, 3);
  bookmarks->addWidget(new QLabel(T("Bookmarks:"), c.bookmarkPanel));
  c.bookmarkCombo = Combo(c.bookmarkPanel, "BookmarkCombo", true);
  bookmarks->addWidget(c.bookmarkCombo);
  // Row layout added into the panel's VBox, so it ends up owned by the bookmark panel's layout.
  auto* bookmarkButtons = Row();
  c.bookmarkAddButton = Button(c.bookmarkPanel, "BookmarkAddButton", "Add");
  c.bookmarkDeleteButton = Button(c.bookmarkPanel, "BookmarkDeleteButton", "Delete");
  bookmarkButtons->addWidget(c.bookmarkAddButton);
  bookmarkButtons->addWidget(c.bookmarkDeleteButton);
  bookmarks->addLayout(bookmarkButtons);
  side->addWidget(c.bookmarkPanel);

  c.stringExportButton = Button(page, "StringExportButton", "Export all...");
  c.stringImportButton = Button(page, "StringImportButton", "Import all...");
  c.stringExportSelectedButton = Button(page, "StringExportSelectedButton", "Export selected...");
  c.stringImportFromSelectedButton = Button(page, "StringImportFromSelectedButton", "Import from selected...");
  side->addWidget(c.stringExportButton);
  side->addWidget(c.stringImportButton);
  side->addWidget(c.stringExportSelectedButton);
  side->addWidget(c.stringImportFromSelectedButton);
  // The stretch at the bottom of the side column keeps its buttons at the top as the list grows
  // taller.
  side->addStretch(1);
  middle->addLayout(side);
  // Stretch 1 gives the list row all spare height, leaving the label and edit row at their natural
  // height.
  layout->addLayout(middle, 1);
}

// Keys page: a two-column key/action list filling the page and a row below it to pick an action
// and apply it.
void BuildKeyBindPage(QWidget* page, KeyBindPageControls& c) {
  c.page = page;
  auto* layout = VBox(page, 6, 4);
  // Header texts are translated here because ListView takes ready QStrings, not source texts.
  c.keyList = ListView(page, "KeyList", {T("Key"), T("Action")});
  layout->addWidget(c.keyList, 1);
  auto* row = Row();
  c.keyValueCombo = Combo(page, "KeyValueCombo", false);
  c.keyApplyButton = Button(page, "KeyApplyButton", "Apply");
  row->addWidget(Caption(page, "Action:"));
  row->addWidget(c.keyValueCombo, 1);
  row->addWidget(c.keyApplyButton);
  layout->addLayout(row);
}

// Patch page: two alternative panels in one vertical layout, a pack view (description, buttons and
// resource list) and a list of single patches with its own description and buttons; both start
// hidden.
void BuildPatchPage(QWidget* page, PatchPageControls& c) {
  c.page = page;
  // Zero spacing between the two panels; only one of them is expected to be shown at a time, so no
  // gap is needed.
  auto* layout = VBox(page, 4, 0);

  // A patch pack: its description, state and the resources it changes.
  c.packInfoPanel = Panel(page, "PackInfoPanel");
  auto* pack = VBox(c.packInfoPanel, 0, 2);
  c.packDescriptionGroup = Make<QGroupBox>(c.packInfoPanel, "PackDescriptionGroup", T("Description"));
  auto* description = VBox(c.packDescriptionGroup, 4);
  c.packDescriptionRichEdit = Make<QTextEdit>(c.packDescriptionGroup, "PackDescriptionRichEdit");
  description->addWidget(c.packDescriptionRichEdit);
  // The description group and the resource group both get stretch 1, so spare height is shared
  // between them equally.
  pack->addWidget(c.packDescriptionGroup, 1);
  c.packButtonPanel = Panel(c.packInfoPanel, "PackButtonPanel");
  auto* packButtons = new QGridLayout(c.packButtonPanel);
  // Zero margins keep the button panel flush with the groups above and below it.
  packButtons->setContentsMargins(0, 0, 0, 0);
  packButtons->setSpacing(3);
  c.applyPackButton = Button(c.packButtonPanel, "ApplyPackButton", "Apply");
  c.removePackButton = Button(c.packButtonPanel, "RemovePackButton", "Remove");
  c.packStatusLabel = Make<QLabel>(c.packButtonPanel, "PackStatusLabel", QString());
  c.packVersionLabel = Make<QLabel>(c.packButtonPanel, "PackVersionLabel", QString());
  c.packAuthorsLabel = Make<QLabel>(c.packButtonPanel, "PackAuthorsLabel", T("Authors:"));
  c.packAuthorsLink = Make<QLabel>(c.packButtonPanel, "PackAuthorsLink", QString());
  // A pointing-hand cursor marks the authors label as something to click, although no click
  // handling is set up here.
  c.packAuthorsLink->setCursor(Qt::PointingHandCursor);
  packButtons->addWidget(c.applyPackButton, 0, 0);
  packButtons->addWidget(c.removePackButton, 0, 1);
  packButtons->addWidget(c.packStatusLabel, 0, 2);
  packButtons->addWidget(c.packVersionLabel, 0, 3);
  packButtons->addWidget(c.packAuthorsLabel, 1, 0);
  packButtons->addWidget(c.packAuthorsLink, 1, 1, 1, 3);
  // Column 2, the status label, takes spare width, keeping the buttons at the left and the version
  // label at the right.
  packButtons->setColumnStretch(2, 1);
  pack->addWidget(c.packButtonPanel);
  c.packInfoSplitter = Make<PaneSplitter>(c.packInfoPanel, "PackInfoSplitter", Qt::Vertical);
  // The splitter is placed directly after the button panel and is given the description group as
  // its target.
  c.packInfoSplitter->SetTarget(c.packDescriptionGroup);
  pack->addWidget(c.packInfoSplitter);
  c.respackGroup = Make<QGroupBox>(c.packInfoPanel, "RespackGroup", T("Resources"));
  auto* respack = VBox(c.respackGroup, 4);
  c.respackList = ListView(c.respackGroup, "RespackList", {T("Resource"), T("File")});
  respack->addWidget(c.respackList);
  pack->addWidget(c.respackGroup, 1);
  layout->addWidget(c.packInfoPanel, 1);

  // The old-style list of single patches.
  c.patchListPanel = Panel(page, "PatchListPanel");
  auto* patches = VBox(c.patchListPanel, 0, 2);
  c.patchListHeaderPanel = Panel(c.patchListPanel, "PatchListHeaderPanel", QFrame::StyledPanel);
  // A fixed 20-pixel strip above the patch list.
  c.patchListHeaderPanel->setFixedHeight(20);
  patches->addWidget(c.patchListHeaderPanel);
  c.patchList = ListView(c.patchListPanel, "PatchList", {T("Patch"), T("State")});
  // Sorting enabled lets a header click reorder the patches by that column.
  c.patchList->setSortingEnabled(true);
  patches->addWidget(c.patchList, 1);
  c.patchListSplitter = Make<PaneSplitter>(c.patchListPanel, "PatchListSplitter", Qt::Vertical);
  c.patchListSplitter->SetTarget(c.patchList);
  patches->addWidget(c.patchListSplitter);
  c.patchDescriptionGroup = Make<QGroupBox>(c.patchListPanel, "PatchDescriptionGroup", T("Description"));
  auto* patchDescription = VBox(c.patchDescriptionGroup, 4);
  c.patchDescriptionEdit = Make<QLineEdit>(c.patchDescriptionGroup, "PatchDescriptionEdit");
  // Read-only: the patch description is shown but cannot be edited here.
  c.patchDescriptionEdit->setReadOnly(true);
  patchDescription->addWidget(c.patchDescriptionEdit);
  patches->addWidget(c.patchDescriptionGroup);
  c.patchButtonPanel = Panel(c.patchListPanel, "PatchButtonPanel");
  auto* patchButtons = HBox(c.patchButtonPanel, 0, 3);
  c.applyCheckedButton = Button(c.patchButtonPanel, "ApplyCheckedButton", "Apply checked");
  c.removeCheckedButton = Button(c.patchButtonPanel, "RemoveCheckedButton", "Remove checked");
  c.checkAllPatchesButton = Button(c.patchButtonPanel, "CheckAllPatchesButton", "All");
  c.uncheckAllPatchesButton = Button(c.patchButtonPanel, "UncheckAllPatchesButton", "None");
  c.selectPackButton = Button(c.patchButtonPanel, "SelectPackButton", "Pack");
  for (auto* b : {c.applyCheckedButton, c.removeCheckedButton, c.checkAllPatchesButton,
                  c.uncheckAllPatchesButton, c.selectPackButton})
    patchButtons->addWidget(b);
  patchButtons->addStretch(1);
  patches->addWidget(c.patchButtonPanel);
  layout->addWidget(c.patchListPanel, 1);

  // Both panels start hidden, so the page shows nothing until code elsewhere shows one of them.
  c.packInfoPanel->hide();
  c.patchListPanel->hide();
}

// Font page: a range selector, an expanding glyph view and size labels on the left; on the right,
// code and char fields, a 6-by-2 grid of glyph buttons and a group for rendering glyphs from an
// installed font.
void BuildFontPage(QWidget* page, FontPageControls& c) {
  c.page = page;
  auto* layout = HBox(page, 6, 6);

  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  c.fontRangeCombo = Combo(page, "FontRangeCombo", false);
  left->addWidget(c.fontRangeCombo);
  // A smaller minimum than the picture pages, 160 by 160, suited to a single glyph.
  c.fontGlyphPanel = PicturePanel(page, "FontGlyphPanel", 160, 160);
  auto* glyph = VBox(c.fontGlyphPanel, 2);
  c.fontGlyphImage = Make<PictureBox>(c.fontGlyphPanel, "FontGlyphImage");
  glyph->addWidget(c.fontGlyphImage);
  left->addWidget(c.fontGlyphPanel, 1);
  auto* info = Row();
  c.fontWidthLabel = Make<QLabel>(page, "FontWidthLabel", QString());
  c.fontHeightLabel = Make<QLabel>(page, "FontHeightLabel", QString());
  c.fontBytesLabel = Make<QLabel>(page, "FontBytesLabel", QString());
  info->addWidget(c.fontWidthLabel);
  info->addWidget(c.fontHeightLabel);
  // Only the bytes label stretches, so the width and height labels stay at their natural size on
  // the left.
  info->addWidget(c.fontBytesLabel, 1);
  left->addLayout(info);
  layout->addLayout(left, 1);

  auto* side = new QVBoxLayout;
  side->setSpacing(3);
  auto* grid = new QGridLayout;
  grid->setSpacing(3);
  c.fontCodeEdit = Edit(page, "FontCodeEdit", 60);
  c.fontCharEdit = Edit(page, "FontCharEdit", 40);
  c.fontZoomCombo = Combo(page, "FontZoomCombo", true);
  grid->addWidget(Caption(page, "Code:"), 0, 0);
  grid->addWidget(c.fontCodeEdit, 0, 1);
  grid->addWidget(Caption(page, "Char:"), 1, 0);
  grid->addWidget(c.fontCharEdit, 1, 1);
  grid->addWidget(Caption(page, "Zoom:"), 2, 0);
  grid->addWidget(c.fontZoomCombo, 2, 1);
  side->addLayout(grid);

  auto* buttons = new QGridLayout;
  buttons->setSpacing(3);
  c.fontPrevGlyphButton = Button(page, "FontPrevGlyphButton", "<");
  c.fontNextGlyphButton = Button(page, "FontNextGlyphButton", ">");
  c.fontCopyGlyphButton = Button(page, "FontCopyGlyphButton", "Copy");
  c.fontPasteGlyphButton = Button(page, "FontPasteGlyphButton", "Paste");
  c.fontExportGlyphButton = Button(page, "FontExportGlyphButton", "Export...");
  c.fontImportGlyphButton = Button(page, "FontImportGlyphButton", "Import...");
  c.fontWriteGlyphButton = Button(page, "FontWriteGlyphButton", "Write");
  c.fontRestoreButton = Button(page, "FontRestoreButton", "Restore");
  c.fontExportStripButton = Button(page, "FontExportStripButton", "Export strip...");
  c.fontImportStripButton = Button(page, "FontImportStripButton", "Import strip...");
  c.fontExportAllButton = Button(page, "FontExportAllButton", "Export all...");
  c.fontImportAllButton = Button(page, "FontImportAllButton", "Import all...");
  // The array fixes the reading order of the buttons; the loop below places them pairwise.
  QPushButton* order[] = {c.fontPrevGlyphButton,   c.fontNextGlyphButton,   c.fontCopyGlyphButton,
                          c.fontPasteGlyphButton,  c.fontExportGlyphButton, c.fontImportGlyphButton,
                          c.fontWriteGlyphButton,  c.fontRestoreButton,     c.fontExportStripButton,
                          c.fontImportStripButton, c.fontExportAllButton,   c.fontImportAllButton};
  // i/2 picks the row and i%2 the column, so two buttons per row over 6 rows: i=5 (Import...)
  // lands on row 2, column 1, next to Export... at row 2, column 0. The bound 12 must match the
  // array's length.
  for (int i = 0; i < 12; ++i) buttons->addWidget(order[i], i / 2, i % 2);
  side->addLayout(buttons);

  // Drawing glyphs from a font installed on this computer.
  c.fontRenderGroup = Make<QGroupBox>(page, "FontRenderGroup", T("Render from a font"));
  auto* render = new QGridLayout(c.fontRenderGroup);
  render->setContentsMargins(4, 4, 4, 4);
  render->setSpacing(3);
  c.fontFaceCombo = Combo(c.fontRenderGroup, "FontFaceCombo", false);
  c.fontSizeCombo = Combo(c.fontRenderGroup, "FontSizeCombo", true);
  c.fontBoldCheck = Make<QCheckBox>(c.fontRenderGroup, "FontBoldCheck", T("Bold"));
  c.fontItalicCheck = Make<QCheckBox>(c.fontRenderGroup, "FontItalicCheck", T("Italic"));
  c.fontRenderGlyphButton = Button(c.fontRenderGroup, "FontRenderGlyphButton", "Render");
  c.fontRenderAllButton = Button(c.fontRenderGroup, "FontRenderAllButton", "Render all");
  // The face combo spans both columns; size sits under it with Bold beside it, Italic below Bold,
  // and the two render buttons on the last row.
  render->addWidget(c.fontFaceCombo, 0, 0, 1, 2);
  render->addWidget(c.fontSizeCombo, 1, 0);
  render->addWidget(c.fontBoldCheck, 1, 1);
  render->addWidget(c.fontItalicCheck, 2, 1);
  render->addWidget(c.fontRenderGlyphButton, 3, 0);
  render->addWidget(c.fontRenderAllButton, 3, 1);
  side->addWidget(c.fontRenderGroup);
  side->addStretch(1);
  layout->addLayout(side);
}

// Colour page: the element/colour list filling the left side, and on the right a value group with
// RGB and raw fields, a colour swatch and pick/write buttons, two preview boxes, a hint group and
// export/import buttons.
void BuildColorThemePage(QWidget* page, ColorThemePageControls& c) {
  c.page = page;
  auto* layout = HBox(page, 6, 6);
  c.colorThemeList = ListView(page, "ColorThemeList", {T("Element"), T("Colour")});
  layout->addWidget(c.colorThemeList, 1);

  auto* side = new QVBoxLayout;
  side->setSpacing(4);
  c.colorThemeValueGroup = Make<QGroupBox>(page, "ColorThemeValueGroup", T("Value"));
  auto* value = new QGridLayout(c.colorThemeValueGroup);
  value->setContentsMargins(4, 4, 4, 4);
  value->setSpacing(3);
  c.colorThemeRgbEdit = Edit(c.colorThemeValueGroup, "ColorThemeRgbEdit", 70);
  c.colorThemeRawEdit = Edit(c.colorThemeValueGroup, "ColorThemeRawEdit", 70);
  c.colorThemeSwatchPanel = Panel(c.colorThemeValueGroup, "ColorThemeSwatchPanel", QFrame::Box);
  // With auto-fill on, Qt paints the panel's palette background, so the swatch can show a colour
  // by changing its palette alone.
  c.colorThemeSwatchPanel->setAutoFillBackground(true);
  c.colorThemeSwatchPanel->setFixedSize(40, 40);
  c.colorThemePickButton = Button(c.colorThemeValueGroup, "ColorThemePickButton", "Pick...");
  c.colorThemeWriteButton = Button(c.colorThemeValueGroup, "ColorThemeWriteButton", "Write");
  value->addWidget(new QLabel(T("RGB:"), c.colorThemeValueGroup), 0, 0);
  value->addWidget(c.colorThemeRgbEdit, 0, 1);
  value->addWidget(new QLabel(T("Raw:"), c.colorThemeValueGroup), 1, 0);
  value->addWidget(c.colorThemeRawEdit, 1, 1);
  // The 40-by-40 swatch spans rows 0 and 1 of column 2, beside both value fields.
  value->addWidget(c.colorThemeSwatchPanel, 0, 2, 2, 1);
  value->addWidget(c.colorThemePickButton, 2, 0, 1, 2);
  value->addWidget(c.colorThemeWriteButton, 2, 2);
  side->addWidget(c.colorThemeValueGroup);

  auto* previews = Row();
  c.colorThemePreviewBox1 = Make<PaintBox>(page, "ColorThemePreviewBox1");
  c.colorThemePreviewBox2 = Make<PaintBox>(page, "ColorThemePreviewBox2");
  // Both previews get the same 64 by 80 minimum so they sit side by side at equal size.
  c.colorThemePreviewBox1->setMinimumSize(64, 80);
  c.colorThemePreviewBox2->setMinimumSize(64, 80);
  previews->addWidget(c.colorThemePreviewBox1);
  previews->addWidget(c.colorThemePreviewBox2);
  side->addLayout(previews);

  c.colorThemeHintGroup = Make<QGroupBox>(page, "ColorThemeHintGroup", T("Hint"));
  side->addWidget(c.colorThemeHintGroup);
  auto* files = Row();
  c.colorThemeExportButton = Button(page, "ColorThemeExportButton", "Export...");
  c.colorThemeImportButton = Button(page, "ColorThemeImportButton", "Import...");
  files->addWidget(c.colorThemeExportButton);
  files->addWidget(c.colorThemeImportButton);
  side->addLayout(files);
  side->addStretch(1);
  layout->addLayout(side);

  // The hint group starts hidden and takes no space in the side column until shown.
  c.colorThemeHintGroup->hide();
}

// Menu page: two equal columns, the left with the menu list, name edit, item list, item name edit
// and item buttons, the right with the command tree, two placement radio buttons and write/remove
// buttons.
void BuildMenuPage(QWidget* page, MenuPageControls& c) {
  c.page = page;
  auto* layout = HBox(page, 6, 6);

  auto* left = new QVBoxLayout;
  left->setSpacing(3);
  c.menuList = ListView(page, "MenuList", {T("Menu"), T("Items")});
  // The menu list and the item list both get stretch 1 and share the column's spare height
  // equally.
  left->addWidget(c.menuList, 1);
  c.menuNameEdit = Edit(page, "MenuNameEdit");
  left->addWidget(c.menuNameEdit);
  c.menuItemList = Make<QListWidget>(page, "MenuItemList");
  left->addWidget(c.menuItemList, 1);
  c.menuItemNameEdit = Edit(page, "MenuItemNameEdit");
  left->addWidget(c.menuItemNameEdit);
  c.menuItemButtonPanel = Panel(page, "MenuItemButtonPanel");
  auto* itemButtons = HBox(c.menuItemButtonPanel, 0, 3);
  c.menuItemAddButton = Button(c.menuItemButtonPanel, "MenuItemAddButton", "Add");
  c.menuItemDeleteButton = Button(c.menuItemButtonPanel, "MenuItemDeleteButton", "Delete");
  c.menuItemUpButton = Button(c.menuItemButtonPanel, "MenuItemUpButton", "Up");
  c.menuItemDownButton = Button(c.menuItemButtonPanel, "MenuItemDownButton", "Down");
  for (auto* b : {c.menuItemAddButton, c.menuItemDeleteButton, c.menuItemUpButton, c.menuItemDownButton})
    itemButtons->addWidget(b);
  left->addWidget(c.menuItemButtonPanel);
  layout->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  right->setSpacing(3);
  right->addWidget(Caption(page, "Commands:"));
  c.menuCommandTree = Make<QTreeWidget>(page, "MenuCommandTree");
  // No header on the command tree, since it has a single unlabelled column.
  c.menuCommandTree->setHeaderHidden(true);
  right->addWidget(c.menuCommandTree, 1);
  c.menuSlotModeRadio = Make<QRadioButton>(page, "MenuSlotModeRadio", T("In place"));
  c.menuBlockModeRadio = Make<QRadioButton>(page, "MenuBlockModeRadio", T("Moved block"));
  // Both radio buttons share the page as parent, so Qt makes them mutually exclusive; neither is
  // checked at build time.
  right->addWidget(c.menuSlotModeRadio);
  right->addWidget(c.menuBlockModeRadio);
  auto* write = Row();
  c.menuWriteButton = Button(page, "MenuWriteButton", "Write");
  c.menuRemoveButton = Button(page, "MenuRemoveButton", "Remove");
  write->addWidget(c.menuWriteButton);
  write->addWidget(c.menuRemoveButton);
  right->addLayout(write);
  // Left and right columns both have stretch 1, so spare width is split evenly between them.
  layout->addLayout(right, 1);
}

// Pack options page: a two-column option/value list filling the page, with a combo and a write
// button in a panel below it.
void BuildPackOptionsPage(QWidget* page, PackOptionsPageControls& c) {
  c.page = page;
  auto* layout = VBox(page, 6, 4);
  c.packOptionList = ListView(page, "PackOptionList", {T("Option"), T("Value")});
  layout->addWidget(c.packOptionList, 1);
  c.packOptionButtonPanel = Panel(page, "PackOptionButtonPanel");
  auto* buttons = HBox(c.packOptionButtonPanel, 0, 4);
  c.packOptionCombo = Combo(c.packOptionButtonPanel, "PackOptionCombo", false);
  c.writeOptionButton = Button(c.packOptionButtonPanel, "WriteOptionButton", "Write");
  buttons->addWidget(c.packOptionCombo, 1);
  buttons->addWidget(c.writeOptionButton);
  layout->addWidget(c.packOptionButtonPanel);
}

// The page is created without a parent; addTab takes it over, so the tab widget owns and deletes
// it. Tabs are appended in call order after any tab already present.
QWidget* NewPage(QTabWidget* tabs, const char* name, const char* caption) {
  auto* page = new QWidget;
  // The object name is a fixed Latin-1 identifier and is not translated, unlike the tab caption.
  page->setObjectName(QString::fromLatin1(name));
  tabs->addTab(page, T(caption));
  return page;
}

}  // namespace

// Ten tabs are added, in this order from Image to Options; each builder first stores its page in
// the matching member of `out` and then fills that member's control pointers.
void BuildEditorPages(QTabWidget* tabs, EditorPageControls& out) {
  BuildImagePage(NewPage(tabs, "ImagePage", "Image"), out.image);
  BuildMelodyPage(NewPage(tabs, "MelodyPage", "Melody"), out.melody);
  // The icon page keeps the object name PicturePage while its tab caption reads Icon.
  BuildPicturePage(NewPage(tabs, "PicturePage", "Icon"), out.picture);
  BuildStringsPage(NewPage(tabs, "StringsPage", "Text"), out.strings);
  BuildKeyBindPage(NewPage(tabs, "KeyBindPage", "Keys"), out.keyBind);
  BuildPatchPage(NewPage(tabs, "PatchPage", "Patch"), out.patch);
  BuildFontPage(NewPage(tabs, "FontPage", "Font"), out.font);
  BuildColorThemePage(NewPage(tabs, "ColorThemePage", "Colour"), out.colorTheme);
  BuildMenuPage(NewPage(tabs, "MenuPage", "Menu"), out.menu);
  BuildPackOptionsPage(NewPage(tabs, "PackOptionsPage", "Options"), out.packOptions);
}

}  // namespace korvan
