// The controls of the ten editor pages. The main window builds them; each editor's own
// page controller attaches to them later (through these fields or findChild by objectName).
#pragma once

// Only pointers to these toolkit classes appear below, so forward declarations are enough and
// files that include this header do not pull in the widget headers. A file that calls into a
// control must include that control's class header itself.
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
class QWidget;

namespace korvan {

// These are the program's own widget types that some pages use; here too they are only held by
// pointer.
class PaintBox;
class PaneSplitter;
class PictureBox;

// Page indexes of EditorPages, in tab order.
enum EditorPageIndex : int {
  // Each value is written out so that it equals its tab's position. BuildEditorPages adds the
  // pages in this order, so reordering these enumerators without reordering the build would make
  // an index name the wrong tab.
  kImagePage = 0,
  kMelodyPage = 1,
  kPicturePage = 2,
  kStringsPage = 3,
  kKeyBindPage = 4,
  kPatchPage = 5,
  kFontPage = 6,
  kColorThemePage = 7,
  kMenuPage = 8,
  kPackOptionsPage = 9,
  // This is not a page but the count, one past the last index, so a loop from 0 up to it visits
  // all ten pages. Adding a page means raising this value and adding a member to
  // EditorPageControls.
  kEditorPageCount = 10,
};

// The image page's controls. Every pointer starts null and stays null until BuildEditorPages fills
// it, so code that runs before the build must check for null before use.
struct ImagePageControls {
  // The tab's own widget. The string is its objectName, which is how a controller can find it with
  // findChild instead of through this field.
  QWidget* page = nullptr;  // "ImagePage"
  QFrame* imageViewPanel = nullptr;
  QLineEdit* imageWidthEdit = nullptr;
  QLineEdit* imageHeightEdit = nullptr;
  QComboBox* imageFormatCombo = nullptr;
  QLabel* imageInfoLabel = nullptr;
  // Typed as the program's own PictureBox rather than a toolkit label, so a controller can use its
  // members through this pointer without a cast.
  PictureBox* imageView = nullptr;
  QCheckBox* imageStretchCheck = nullptr;
  QPushButton* imageCopyButton = nullptr;
  QPushButton* imagePasteButton = nullptr;
  QPushButton* imageExportButton = nullptr;
  QPushButton* imageImportButton = nullptr;
  QPushButton* imageApplyButton = nullptr;
  QPushButton* imageRestoreButton = nullptr;
  QComboBox* imageBrightnessCombo = nullptr;
  QFrame* imageFramePanel = nullptr;
  QLineEdit* imageFrameEdit = nullptr;
  QLabel* imageFrameCountLabel = nullptr;
  QPushButton* imageGotoFrameButton = nullptr;
  QPushButton* imageAnimateButton = nullptr;
  QPushButton* imagePrevFrameButton = nullptr;
  QPushButton* imageNextFrameButton = nullptr;
  QComboBox* imageZoomCombo = nullptr;
  QCheckBox* imageTransparentCheck = nullptr;
  QPushButton* imageExportAllButton = nullptr;
  QPushButton* imageImportAllButton = nullptr;
  QLineEdit* imageTransparentEdit = nullptr;
};

// The melody page's controls; like every other page struct, its pointers are null until the build.
struct MelodyPageControls {
  QWidget* page = nullptr;  // "MelodyPage"
  QLabel* melodyTitleLabel = nullptr;
  QLabel* melodyFormatLabel = nullptr;
  QLabel* melodySizeLabel = nullptr;
  QLineEdit* melodyTitleEdit = nullptr;
  QPushButton* melodyTitleApplyButton = nullptr;
  QPushButton* melodySaveButton = nullptr;
  QPushButton* melodyReplaceButton = nullptr;
  QPushButton* melodyPlayButton = nullptr;
  QPushButton* melodyRestoreButton = nullptr;
  QCheckBox* melodyTitleFromFileCheck = nullptr;
  QPushButton* melodyStopButton = nullptr;
  QFrame* melodyVolumePanel = nullptr;
  // A QSlider, so its value is an integer within whatever range the builder sets on it.
  QSlider* melodyVolumeTrackbar = nullptr;
};

// The picture page's controls. It holds two separate PictureBox pointers, pictureScreenImage and
// pictureView, and a controller updates each one on its own.
struct PicturePageControls {
  QWidget* page = nullptr;  // "PicturePage"
  QFrame* pictureScreenPanel = nullptr;
  PictureBox* pictureScreenImage = nullptr;
  PictureBox* pictureView = nullptr;
  QLineEdit* pictureLeftEdit = nullptr;
  QLineEdit* pictureTopEdit = nullptr;
  QLineEdit* pictureWidthEdit = nullptr;
  QLineEdit* pictureHeightEdit = nullptr;
  QComboBox* pictureDepthCombo = nullptr;
  QLabel* pictureSizeLabel = nullptr;
  QCheckBox* pictureSmallCopyCheck = nullptr;
  QCheckBox* pictureStretchCheck = nullptr;
  QFrame* pictureTitlePanel = nullptr;
  QLineEdit* pictureTitleEdit = nullptr;
  QPushButton* pictureTitleButton = nullptr;
  QPushButton* pictureCopyButton = nullptr;
  QPushButton* picturePasteButton = nullptr;
  QPushButton* pictureCenterHButton = nullptr;
  QPushButton* pictureCenterVButton = nullptr;
  QPushButton* pictureSaveButton = nullptr;
  QPushButton* pictureLoadButton = nullptr;
  QPushButton* pictureApplyButton = nullptr;
  QPushButton* pictureRestoreButton = nullptr;
  QComboBox* pictureBrightnessCombo = nullptr;
  QCheckBox* pictureTransparentCheck = nullptr;
  QLineEdit* pictureTransparentEdit = nullptr;
  QCheckBox* pictureTitleFromFileCheck = nullptr;
  QPushButton* picturePositionAllButton = nullptr;
};

// The strings page's controls. The list, the find field and the bookmark combo are separate
// widgets, and only a controller ties them together.
struct StringsPageControls {
  QWidget* page = nullptr;  // "StringsPage"
  QLabel* stringOriginalLabel = nullptr;
  QLineEdit* stringEdit = nullptr;
  QListWidget* stringList = nullptr;
  QLineEdit* stringFindEdit = nullptr;
  QFrame* bookmarkPanel = nullptr;
  QComboBox* bookmarkCombo = nullptr;
  QPushButton* stringApplyButton = nullptr;
  QPushButton* stringRestoreButton = nullptr;
  QPushButton* stringExportButton = nullptr;
  QPushButton* stringImportButton = nullptr;
  QPushButton* stringFindButton = nullptr;
  QPushButton* bookmarkAddButton = nullptr;
  QPushButton* bookmarkDeleteButton = nullptr;
  QPushButton* stringExportSelectedButton = nullptr;
  QPushButton* stringImportFromSelectedButton = nullptr;
  QPushButton* stringGotoButton = nullptr;
};

// The smallest page: a tree of entries, a combo for the value and one apply button.
struct KeyBindPageControls {
  QWidget* page = nullptr;  // "KeyBindPage"
  QTreeWidget* keyList = nullptr;
  QComboBox* keyValueCombo = nullptr;
  QPushButton* keyApplyButton = nullptr;
};

// The patch page's controls. Its two PaneSplitter pointers are of the program's own type and are
// held by pointer like the rest.
struct PatchPageControls {
  QWidget* page = nullptr;  // "PatchPage"
  QFrame* packInfoPanel = nullptr;
  QGroupBox* packDescriptionGroup = nullptr;
  QTextEdit* packDescriptionRichEdit = nullptr;
  QFrame* packButtonPanel = nullptr;
  QPushButton* applyPackButton = nullptr;
  QPushButton* removePackButton = nullptr;
  QLabel* packStatusLabel = nullptr;
  QLabel* packAuthorsLabel = nullptr;
  QLabel* packAuthorsLink = nullptr;
  QLabel* packVersionLabel = nullptr;
  QGroupBox* respackGroup = nullptr;
  QTreeWidget* respackList = nullptr;
  PaneSplitter* packInfoSplitter = nullptr;
  QFrame* patchListPanel = nullptr;
  QTreeWidget* patchList = nullptr;
  QGroupBox* patchDescriptionGroup = nullptr;
  QLineEdit* patchDescriptionEdit = nullptr;
  QFrame* patchListHeaderPanel = nullptr;
  QFrame* patchButtonPanel = nullptr;
  QPushButton* applyCheckedButton = nullptr;
  QPushButton* removeCheckedButton = nullptr;
  QPushButton* checkAllPatchesButton = nullptr;
  QPushButton* uncheckAllPatchesButton = nullptr;
  PaneSplitter* patchListSplitter = nullptr;
  QPushButton* selectPackButton = nullptr;
};

// The font page's controls. The glyph view is a PictureBox like those on the image and picture
// pages, and it is reached through its field in the same way.
struct FontPageControls {
  QWidget* page = nullptr;  // "FontPage"
  QComboBox* fontRangeCombo = nullptr;
  QFrame* fontGlyphPanel = nullptr;
  PictureBox* fontGlyphImage = nullptr;
  QComboBox* fontZoomCombo = nullptr;
  QLabel* fontBytesLabel = nullptr;
  QLineEdit* fontCodeEdit = nullptr;
  QLineEdit* fontCharEdit = nullptr;
  QPushButton* fontPrevGlyphButton = nullptr;
  QPushButton* fontNextGlyphButton = nullptr;
  QPushButton* fontCopyGlyphButton = nullptr;
  QPushButton* fontPasteGlyphButton = nullptr;
  QPushButton* fontExportGlyphButton = nullptr;
  QPushButton* fontImportGlyphButton = nullptr;
  QPushButton* fontWriteGlyphButton = nullptr;
  QPushButton* fontRestoreButton = nullptr;
  QPushButton* fontExportStripButton = nullptr;
  QPushButton* fontImportStripButton = nullptr;
  QPushButton* fontExportAllButton = nullptr;
  QPushButton* fontImportAllButton = nullptr;
  QLabel* fontWidthLabel = nullptr;
  QLabel* fontHeightLabel = nullptr;
  QGroupBox* fontRenderGroup = nullptr;
  QComboBox* fontFaceCombo = nullptr;
  QComboBox* fontSizeCombo = nullptr;
  QCheckBox* fontBoldCheck = nullptr;
  QCheckBox* fontItalicCheck = nullptr;
  QPushButton* fontRenderGlyphButton = nullptr;
  QPushButton* fontRenderAllButton = nullptr;
};

// The colour-theme page's controls, with two PaintBox previews of the program's own type beside
// ordinary toolkit widgets.
struct ColorThemePageControls {
  QWidget* page = nullptr;  // "ColorThemePage"
  QTreeWidget* colorThemeList = nullptr;
  QGroupBox* colorThemeValueGroup = nullptr;
  QLineEdit* colorThemeRgbEdit = nullptr;
  QLineEdit* colorThemeRawEdit = nullptr;
  QFrame* colorThemeSwatchPanel = nullptr;  // shows the colour; clicking it picks one
  QPushButton* colorThemeWriteButton = nullptr;
  QPushButton* colorThemeExportButton = nullptr;
  QPushButton* colorThemeImportButton = nullptr;
  QGroupBox* colorThemeHintGroup = nullptr;
  PaintBox* colorThemePreviewBox1 = nullptr;
  PaintBox* colorThemePreviewBox2 = nullptr;
  QPushButton* colorThemePickButton = nullptr;
};

// The menu page's controls. It uses two trees and one list, and they hold different data, so each
// must be addressed through its own field.
struct MenuPageControls {
  QWidget* page = nullptr;  // "MenuPage"
  QTreeWidget* menuCommandTree = nullptr;
  QLineEdit* menuNameEdit = nullptr;
  QListWidget* menuItemList = nullptr;
  QLineEdit* menuItemNameEdit = nullptr;
  QTreeWidget* menuList = nullptr;
  QFrame* menuItemButtonPanel = nullptr;
  QPushButton* menuItemAddButton = nullptr;
  QPushButton* menuItemDeleteButton = nullptr;
  QPushButton* menuItemUpButton = nullptr;
  QPushButton* menuItemDownButton = nullptr;
  // These radio buttons are auto-exclusive by default in the toolkit. If the builder gives both
  // the same parent, only one of the two modes can be checked at a time.
  QRadioButton* menuSlotModeRadio = nullptr;
  QRadioButton* menuBlockModeRadio = nullptr;
  QPushButton* menuWriteButton = nullptr;
  QPushButton* menuRemoveButton = nullptr;
};

// The pack-options page follows the same pattern as the key-binding page: a tree, a combo for the
// value and one write button.
struct PackOptionsPageControls {
  QWidget* page = nullptr;  // "PackOptionsPage"
  QFrame* packOptionButtonPanel = nullptr;
  QTreeWidget* packOptionList = nullptr;
  QComboBox* packOptionCombo = nullptr;
  QPushButton* writeOptionButton = nullptr;
};

// One member per page, declared in the same order as the enum's indexes. BuildEditorPages takes
// this struct by reference and fills it, so a caller passes a default one whose pointers are all
// null and reads the controls from it afterwards.
struct EditorPageControls {
  ImagePageControls image;
  MelodyPageControls melody;
  PicturePageControls picture;
  StringsPageControls strings;
  KeyBindPageControls keyBind;
  PatchPageControls patch;
  FontPageControls font;
  ColorThemePageControls colorTheme;
  MenuPageControls menu;
  PackOptionsPageControls packOptions;
};

// Adds the ten pages, in index order, to `tabs` and fills `out`.
void BuildEditorPages(QTabWidget* tabs, EditorPageControls& out);

}  // namespace korvan
