// The main window: its named controls, menu, toolbar, status bar, the locked editor pages and the
// recent-files submenu.
#include <QAction>
#include <QColorDialog>
#include <QFileDialog>
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/menu_state.h"
#include "core/ui/main_window.h"
#include "core/ui/main_window_widgets.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

constexpr int kHidden = 1;
constexpr int kDisabled = 2;
constexpr int kChecked = 4;
constexpr int kPage = 8;  // a tab page: the tab control shows one page at a time

struct ControlRow {
  const char* name;
  const char* kind;    // exact class name
  const char* parent;  // nearest ancestor that is itself a named control (or the window)
  int state;
};

// Every control of the window with its kind, the control it lies in and its state at creation.
const ControlRow kControls[] = {
      {"MainMenu", "QMenuBar", "MainWindowForm", 0},
      {"MainToolbar", "QToolBar", "MainWindowForm", 0},
      {"FileDialog", "QFileDialog", "MainWindowForm", kHidden},
      {"ColorDialog", "QColorDialog", "MainWindowForm", kHidden},
      {"FirmwarePanel", "QFrame", "MainWindowForm", kHidden},
      {"TreePanel", "QFrame", "FirmwarePanel", 0},
      {"TreeSplitter", "korvan::PaneSplitter", "FirmwarePanel", 0},
      {"EditorPanel", "QFrame", "FirmwarePanel", kHidden},
      {"EditorPages", "korvan::LockedTabWidget", "EditorPanel", kHidden},
      {"TfsPanel", "QFrame", "FirmwarePanel", kHidden},
      {"FileManagerPanel", "QFrame", "MainWindowForm", kHidden},
      {"StatusBar", "QStatusBar", "MainWindowForm", 0},
      {"ImagePage", "QWidget", "EditorPages", kPage},
      {"MelodyPage", "QWidget", "EditorPages", kPage},
      {"PicturePage", "QWidget", "EditorPages", kPage},
      {"StringsPage", "QWidget", "EditorPages", kPage},
      {"KeyBindPage", "QWidget", "EditorPages", kPage},
      {"PatchPage", "QWidget", "EditorPages", kPage},
      {"FontPage", "QWidget", "EditorPages", kPage},
      {"ColorThemePage", "QWidget", "EditorPages", kPage},
      {"MenuPage", "QWidget", "EditorPages", kPage},
      {"PackOptionsPage", "QWidget", "EditorPages", kPage},
      {"SpaceStrip", "QFrame", "TreePanel", 0},
      {"ResourceTree", "QTreeWidget", "TreePanel", 0},
      {"FreeSpaceLabel", "QLabel", "SpaceStrip", 0},
      {"UsedSpaceLabel", "QLabel", "SpaceStrip", 0},
      {"SpaceGauge", "QProgressBar", "SpaceStrip", 0},
      {"ImageViewPanel", "QFrame", "ImagePage", 0},
      {"ImageWidthEdit", "QLineEdit", "ImagePage", 0},
      {"ImageHeightEdit", "QLineEdit", "ImagePage", 0},
      {"ImageFormatCombo", "QComboBox", "ImagePage", 0},
      {"ImageInfoLabel", "QLabel", "ImagePage", 0},
      {"ImageView", "korvan::PictureBox", "ImageViewPanel", 0},
      {"ImageStretchCheck", "QCheckBox", "ImagePage", kChecked},
      {"ImageCopyButton", "QPushButton", "ImagePage", 0},
      {"ImagePasteButton", "QPushButton", "ImagePage", 0},
      {"ImageExportButton", "QPushButton", "ImagePage", 0},
      {"ImageImportButton", "QPushButton", "ImagePage", 0},
      {"ImageApplyButton", "QPushButton", "ImagePage", 0},
      {"ImageRestoreButton", "QPushButton", "ImagePage", 0},
      {"ImageBrightnessCombo", "QComboBox", "ImagePage", 0},
      {"ImageFramePanel", "QFrame", "ImagePage", 0},
      {"ImageFrameEdit", "QLineEdit", "ImageFramePanel", 0},
      {"ImageFrameCountLabel", "QLabel", "ImageFramePanel", 0},
      {"ImageGotoFrameButton", "QPushButton", "ImageFramePanel", 0},
      {"ImageAnimateButton", "QPushButton", "ImageFramePanel", 0},
      {"ImagePrevFrameButton", "QPushButton", "ImageFramePanel", 0},
      {"ImageNextFrameButton", "QPushButton", "ImageFramePanel", 0},
      {"ImageZoomCombo", "QComboBox", "ImagePage", 0},
      {"ImageTransparentCheck", "QCheckBox", "ImagePage", 0},
      {"ImageExportAllButton", "QPushButton", "ImageFramePanel", 0},
      {"ImageImportAllButton", "QPushButton", "ImageFramePanel", 0},
      {"ImageTransparentEdit", "QLineEdit", "ImagePage", 0},
      {"MelodyTitleLabel", "QLabel", "MelodyPage", 0},
      {"MelodyFormatLabel", "QLabel", "MelodyPage", 0},
      {"MelodySizeLabel", "QLabel", "MelodyPage", 0},
      {"MelodyTitleEdit", "QLineEdit", "MelodyPage", kHidden},
      {"MelodyTitleApplyButton", "QPushButton", "MelodyPage", kHidden},
      {"MelodySaveButton", "QPushButton", "MelodyPage", 0},
      {"MelodyReplaceButton", "QPushButton", "MelodyPage", 0},
      {"MelodyPlayButton", "QPushButton", "MelodyPage", 0},
      {"MelodyRestoreButton", "QPushButton", "MelodyPage", 0},
      {"MelodyTitleFromFileCheck", "QCheckBox", "MelodyPage", kChecked},
      {"MelodyStopButton", "QPushButton", "MelodyPage", kHidden},
      {"MelodyVolumePanel", "QFrame", "MelodyPage", 0},
      {"MelodyVolumeTrackbar", "QSlider", "MelodyVolumePanel", 0},
      {"PictureScreenPanel", "QFrame", "PicturePage", 0},
      {"PictureScreenImage", "korvan::PictureBox", "PictureScreenPanel", 0},
      {"PictureView", "korvan::PictureBox", "PictureScreenPanel", 0},
      {"PictureLeftEdit", "QLineEdit", "PicturePage", 0},
      {"PictureTopEdit", "QLineEdit", "PicturePage", 0},
      {"PictureWidthEdit", "QLineEdit", "PicturePage", 0},
      {"PictureHeightEdit", "QLineEdit", "PicturePage", 0},
      {"PictureDepthCombo", "QComboBox", "PicturePage", 0},
      {"PictureSizeLabel", "QLabel", "PicturePage", 0},
      {"PictureSmallCopyCheck", "QCheckBox", "PicturePage", kChecked},
      {"PictureStretchCheck", "QCheckBox", "PicturePage", 0},
      {"PictureTitlePanel", "QFrame", "PicturePage", 0},
      {"PictureTitleEdit", "QLineEdit", "PictureTitlePanel", 0},
      {"PictureTitleButton", "QPushButton", "PictureTitlePanel", 0},
      {"PictureCopyButton", "QPushButton", "PicturePage", 0},
      {"PicturePasteButton", "QPushButton", "PicturePage", 0},
      {"PictureCenterHButton", "QPushButton", "PicturePage", 0},
      {"PictureCenterVButton", "QPushButton", "PicturePage", 0},
      {"PictureSaveButton", "QPushButton", "PicturePage", 0},
      {"PictureLoadButton", "QPushButton", "PicturePage", 0},
      {"PictureApplyButton", "QPushButton", "PicturePage", 0},
      {"PictureRestoreButton", "QPushButton", "PicturePage", 0},
      {"PictureBrightnessCombo", "QComboBox", "PicturePage", 0},
      {"PictureTransparentCheck", "QCheckBox", "PicturePage", 0},
      {"PictureTransparentEdit", "QLineEdit", "PicturePage", 0},
      {"PictureTitleFromFileCheck", "QCheckBox", "PicturePage", 0},
      {"PicturePositionAllButton", "QPushButton", "PicturePage", 0},
      {"StringOriginalLabel", "QLabel", "StringsPage", 0},
      {"StringEdit", "QLineEdit", "StringsPage", 0},
      {"StringList", "QListWidget", "StringsPage", 0},
      {"StringFindEdit", "QLineEdit", "StringsPage", 0},
      {"BookmarkPanel", "QFrame", "StringsPage", 0},
      {"BookmarkCombo", "QComboBox", "BookmarkPanel", 0},
      {"StringApplyButton", "QPushButton", "StringsPage", 0},
      {"StringRestoreButton", "QPushButton", "StringsPage", 0},
      {"StringExportButton", "QPushButton", "StringsPage", 0},
      {"StringImportButton", "QPushButton", "StringsPage", 0},
      {"StringFindButton", "QPushButton", "StringsPage", 0},
      {"BookmarkAddButton", "QPushButton", "BookmarkPanel", 0},
      {"BookmarkDeleteButton", "QPushButton", "BookmarkPanel", 0},
      {"StringExportSelectedButton", "QPushButton", "StringsPage", 0},
      {"StringImportFromSelectedButton", "QPushButton", "StringsPage", 0},
      {"StringGotoButton", "QPushButton", "StringsPage", 0},
      {"KeyList", "QTreeWidget", "KeyBindPage", 0},
      {"KeyValueCombo", "QComboBox", "KeyBindPage", 0},
      {"KeyApplyButton", "QPushButton", "KeyBindPage", 0},
      {"PackInfoPanel", "QFrame", "PatchPage", kHidden},
      {"PackDescriptionGroup", "QGroupBox", "PackInfoPanel", 0},
      {"PackDescriptionRichEdit", "QTextEdit", "PackDescriptionGroup", 0},
      {"PackButtonPanel", "QFrame", "PackInfoPanel", 0},
      {"ApplyPackButton", "QPushButton", "PackButtonPanel", 0},
      {"RemovePackButton", "QPushButton", "PackButtonPanel", 0},
      {"PackStatusLabel", "QLabel", "PackButtonPanel", 0},
      {"PackAuthorsLabel", "QLabel", "PackButtonPanel", 0},
      {"PackAuthorsLink", "QLabel", "PackButtonPanel", 0},
      {"PackVersionLabel", "QLabel", "PackButtonPanel", 0},
      {"RespackGroup", "QGroupBox", "PackInfoPanel", 0},
      {"RespackList", "QTreeWidget", "RespackGroup", 0},
      {"PackInfoSplitter", "korvan::PaneSplitter", "PackInfoPanel", 0},
      {"PatchListPanel", "QFrame", "PatchPage", kHidden},
      {"PatchList", "QTreeWidget", "PatchListPanel", 0},
      {"PatchDescriptionGroup", "QGroupBox", "PatchListPanel", 0},
      {"PatchDescriptionEdit", "QLineEdit", "PatchDescriptionGroup", 0},
      {"PatchListHeaderPanel", "QFrame", "PatchListPanel", 0},
      {"PatchButtonPanel", "QFrame", "PatchListPanel", 0},
      {"ApplyCheckedButton", "QPushButton", "PatchButtonPanel", 0},
      {"RemoveCheckedButton", "QPushButton", "PatchButtonPanel", 0},
      {"CheckAllPatchesButton", "QPushButton", "PatchButtonPanel", 0},
      {"UncheckAllPatchesButton", "QPushButton", "PatchButtonPanel", 0},
      {"PatchListSplitter", "korvan::PaneSplitter", "PatchListPanel", 0},
      {"SelectPackButton", "QPushButton", "PatchButtonPanel", 0},
      {"FontRangeCombo", "QComboBox", "FontPage", 0},
      {"FontGlyphPanel", "QFrame", "FontPage", 0},
      {"FontGlyphImage", "korvan::PictureBox", "FontGlyphPanel", 0},
      {"FontZoomCombo", "QComboBox", "FontPage", 0},
      {"FontBytesLabel", "QLabel", "FontPage", 0},
      {"FontCodeEdit", "QLineEdit", "FontPage", 0},
      {"FontCharEdit", "QLineEdit", "FontPage", 0},
      {"FontPrevGlyphButton", "QPushButton", "FontPage", 0},
      {"FontNextGlyphButton", "QPushButton", "FontPage", 0},
      {"FontCopyGlyphButton", "QPushButton", "FontPage", 0},
      {"FontPasteGlyphButton", "QPushButton", "FontPage", 0},
      {"FontExportGlyphButton", "QPushButton", "FontPage", 0},
      {"FontImportGlyphButton", "QPushButton", "FontPage", 0},
      {"FontWriteGlyphButton", "QPushButton", "FontPage", 0},
      {"FontRestoreButton", "QPushButton", "FontPage", 0},
      {"FontExportStripButton", "QPushButton", "FontPage", 0},
      {"FontImportStripButton", "QPushButton", "FontPage", 0},
      {"FontExportAllButton", "QPushButton", "FontPage", 0},
      {"FontImportAllButton", "QPushButton", "FontPage", 0},
      {"FontWidthLabel", "QLabel", "FontPage", 0},
      {"FontHeightLabel", "QLabel", "FontPage", 0},
      {"FontRenderGroup", "QGroupBox", "FontPage", 0},
      {"FontFaceCombo", "QComboBox", "FontRenderGroup", 0},
      {"FontSizeCombo", "QComboBox", "FontRenderGroup", 0},
      {"FontBoldCheck", "QCheckBox", "FontRenderGroup", 0},
      {"FontItalicCheck", "QCheckBox", "FontRenderGroup", 0},
      {"FontRenderGlyphButton", "QPushButton", "FontRenderGroup", 0},
      {"FontRenderAllButton", "QPushButton", "FontRenderGroup", 0},
      {"ColorThemeList", "QTreeWidget", "ColorThemePage", 0},
      {"ColorThemeValueGroup", "QGroupBox", "ColorThemePage", 0},
      {"ColorThemeRgbEdit", "QLineEdit", "ColorThemeValueGroup", 0},
      {"ColorThemeRawEdit", "QLineEdit", "ColorThemeValueGroup", 0},
      {"ColorThemeSwatchPanel", "QFrame", "ColorThemeValueGroup", 0},
      {"ColorThemeWriteButton", "QPushButton", "ColorThemeValueGroup", 0},
      {"ColorThemeExportButton", "QPushButton", "ColorThemePage", 0},
      {"ColorThemeImportButton", "QPushButton", "ColorThemePage", 0},
      {"ColorThemeHintGroup", "QGroupBox", "ColorThemePage", kHidden},
      {"ColorThemePreviewBox1", "korvan::PaintBox", "ColorThemePage", 0},
      {"ColorThemePreviewBox2", "korvan::PaintBox", "ColorThemePage", 0},
      {"ColorThemePickButton", "QPushButton", "ColorThemeValueGroup", 0},
      {"MenuCommandTree", "QTreeWidget", "MenuPage", 0},
      {"MenuNameEdit", "QLineEdit", "MenuPage", 0},
      {"MenuItemList", "QListWidget", "MenuPage", 0},
      {"MenuItemNameEdit", "QLineEdit", "MenuPage", 0},
      {"MenuList", "QTreeWidget", "MenuPage", 0},
      {"MenuItemButtonPanel", "QFrame", "MenuPage", 0},
      {"MenuItemAddButton", "QPushButton", "MenuItemButtonPanel", 0},
      {"MenuItemDeleteButton", "QPushButton", "MenuItemButtonPanel", 0},
      {"MenuItemUpButton", "QPushButton", "MenuItemButtonPanel", 0},
      {"MenuItemDownButton", "QPushButton", "MenuItemButtonPanel", 0},
      {"MenuSlotModeRadio", "QRadioButton", "MenuPage", 0},
      {"MenuBlockModeRadio", "QRadioButton", "MenuPage", 0},
      {"MenuWriteButton", "QPushButton", "MenuPage", 0},
      {"MenuRemoveButton", "QPushButton", "MenuPage", 0},
      {"PackOptionButtonPanel", "QFrame", "PackOptionsPage", 0},
      {"PackOptionList", "QTreeWidget", "PackOptionsPage", 0},
      {"PackOptionCombo", "QComboBox", "PackOptionButtonPanel", 0},
      {"WriteOptionButton", "QPushButton", "PackOptionButtonPanel", 0},
      {"TfsButtonPanel", "QFrame", "TfsPanel", 0},
      {"TfsPreviewPanel", "QFrame", "TfsPanel", kHidden},
      {"TfsPathPanel", "QFrame", "TfsPanel", 0},
      {"TfsList", "QTreeWidget", "TfsPanel", 0},
      {"TfsPreviewFramePanel", "QFrame", "TfsPreviewPanel", 0},
      {"TfsPreviewLabel", "QLabel", "TfsPreviewPanel", 0},
      {"TfsPreviewImage", "korvan::PictureBox", "TfsPreviewFramePanel", 0},
      {"TfsPreviewButtonPanel", "QFrame", "TfsPreviewPanel", 0},
      {"TfsExportButton", "QPushButton", "TfsButtonPanel", 0},
      {"TfsRenameButton", "QPushButton", "TfsButtonPanel", 0},
      {"TfsAddButton", "QPushButton", "TfsButtonPanel", 0},
      {"TfsDeleteButton", "QPushButton", "TfsButtonPanel", 0},
      {"TfsPlayButton", "QPushButton", "TfsButtonPanel", 0},
      {"TfsPreviewCopyButton", "QPushButton", "TfsPreviewButtonPanel", 0},
      {"TfsPreviewPasteButton", "QPushButton", "TfsPreviewButtonPanel", 0},
      {"TfsPreviewExportButton", "QPushButton", "TfsPreviewButtonPanel", 0},
      {"TfsPreviewImportButton", "QPushButton", "TfsPreviewButtonPanel", 0},
      {"TfsPreviewApplyButton", "QPushButton", "TfsPreviewButtonPanel", 0},
      {"TfsStopButton", "QPushButton", "TfsButtonPanel", kHidden},
      {"FileButtonPanel", "QFrame", "FileManagerPanel", 0},
      {"LocalPanel", "QFrame", "FileManagerPanel", 0},
      {"LocalSplitter", "korvan::PaneSplitter", "FileManagerPanel", 0},
      {"PhonePanel", "QFrame", "FileManagerPanel", 0},
      {"LocalHeaderPanel", "QFrame", "LocalPanel", 0},
      {"LocalTotalsPanel", "QFrame", "LocalPanel", 0},
      {"LocalFileList", "QTreeWidget", "LocalPanel", 0},
      {"PhoneHeaderPanel", "QFrame", "PhonePanel", 0},
      {"PhoneTotalsPanel", "QFrame", "PhonePanel", 0},
      {"PhoneFileList", "QTreeWidget", "PhonePanel", 0},
      {"DriveCombo", "QComboBox", "LocalHeaderPanel", 0},
      {"TransferProgress", "QProgressBar", "PhoneTotalsPanel", 0},
      {"CopyFilesButton", "QPushButton", "FileButtonPanel", 0},
      {"DeleteFilesButton", "QPushButton", "FileButtonPanel", 0},
      {"PhoneFreePanel", "QFrame", "PhoneHeaderPanel", 0},
      {"PhonePathPanel", "QFrame", "PhoneHeaderPanel", 0},
      {"RefreshPaneButton", "QPushButton", "FileButtonPanel", 0},
      {"RenameFileButton", "QPushButton", "FileButtonPanel", 0},
      {"PlayFileButton", "QPushButton", "FileButtonPanel", kDisabled},
      {"PreviewPanel", "QFrame", "FileManagerPanel", 0},
      {"PreviewSplitter", "korvan::PaneSplitter", "FileManagerPanel", 0},
      {"ConvertMelodiesCheck", "QCheckBox", "PreviewPanel", 0},
      {"ConvertPicturesCheck", "QCheckBox", "PreviewPanel", 0},
      {"PreviewFramePanel", "QFrame", "PreviewPanel", 0},
      {"PreviewImage", "korvan::PictureBox", "PreviewFramePanel", kHidden},
      {"CopyPreviewButton", "QPushButton", "PreviewPanel", 0},
      {"PastePreviewButton", "QPushButton", "PreviewPanel", 0},
      {"PreviewNameEdit", "QLineEdit", "PreviewPanel", kDisabled},
      {"SavePreviewToPcButton", "QPushButton", "PreviewPanel", kDisabled},
      {"SavePreviewToPhoneButton", "QPushButton", "PreviewPanel", kDisabled},
      {"PreviewPhoneFilesCheck", "QCheckBox", "PreviewPanel", 0},
      {"PreviewBrightnessCombo", "QComboBox", "PreviewPanel", kDisabled},
      {"FitPreviewCheck", "QCheckBox", "PreviewPanel", 0},
      {"AbortTransferButton", "QPushButton", "FileButtonPanel", kHidden},
      {"NewLocalFolderButton", "QPushButton", "FileButtonPanel", 0},
};

QWidget* NamedParent(QWidget* widget, const std::set<std::string>& names) {
  for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
    const std::string name = p->objectName().toStdString();
    if (names.count(name) || name == "MainWindowForm") return p;
  }
  return nullptr;
}

TEST(MainWindowControls, EveryNamedControlHasItsKindParentAndState) {
  MainWindow window;
  std::set<std::string> names;
  for (const auto& row : kControls) names.insert(row.name);
  ASSERT_EQ(names.size(), std::size(kControls)) << "a name is listed twice";

  for (const auto& row : kControls) {
    SCOPED_TRACE(row.name);
    const auto found = window.findChildren<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_EQ(found.size(), 1);
    QWidget* widget = found.front();
    EXPECT_STREQ(widget->metaObject()->className(), row.kind);
    QWidget* parent = NamedParent(widget, names);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->objectName().toStdString(), row.parent);
    if (!(row.state & kPage)) {
      EXPECT_EQ(widget->isHidden(), (row.state & kHidden) != 0);
    }
    EXPECT_EQ(widget->isEnabled(), (row.state & kDisabled) == 0);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
      EXPECT_EQ(button->isChecked(), (row.state & kChecked) != 0);
    else
      EXPECT_EQ(row.state & kChecked, 0);
  }
}

TEST(MainWindowControls, FieldsPointAtTheNamedControls) {
  MainWindow window;
  EXPECT_EQ(window.frame.editorPages, window.findChild<QTabWidget*>("EditorPages"));
  EXPECT_EQ(window.EditorPages(), window.frame.editorPages);
  EXPECT_EQ(window.StatusBar(), window.findChild<QStatusBar*>("StatusBar"));
  EXPECT_EQ(static_cast<QWidget*>(window.tree.resourceTree), window.findChild<QWidget*>("ResourceTree"));
  EXPECT_EQ(static_cast<QWidget*>(window.pages.image.imageWidthEdit), window.findChild<QWidget*>("ImageWidthEdit"));
  EXPECT_EQ(static_cast<QWidget*>(window.pages.packOptions.writeOptionButton), window.findChild<QWidget*>("WriteOptionButton"));
  EXPECT_EQ(static_cast<QWidget*>(window.pages.colorTheme.colorThemePreviewBox2), window.findChild<QWidget*>("ColorThemePreviewBox2"));
  EXPECT_EQ(static_cast<QWidget*>(window.tfs.tfsStopButton), window.findChild<QWidget*>("TfsStopButton"));
  EXPECT_EQ(static_cast<QWidget*>(window.fileManager.newLocalFolderButton), window.findChild<QWidget*>("NewLocalFolderButton"));
  EXPECT_EQ(static_cast<QWidget*>(window.pages.melody.page), window.findChild<QWidget*>("MelodyPage"));
}

TEST(MainWindowControls, FrameObjects) {
  MainWindow window;
  EXPECT_EQ(window.objectName(), "MainWindowForm");
  EXPECT_EQ(window.width(), 699);

  const char* pageNames[] = {"ImagePage", "MelodyPage",     "PicturePage", "StringsPage",
                             "KeyBindPage", "PatchPage",    "FontPage",    "ColorThemePage",
                             "MenuPage",  "PackOptionsPage"};
  QTabWidget* tabs = window.EditorPages();
  ASSERT_EQ(tabs->count(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(tabs->widget(i)->objectName(), pageNames[i]) << i;
  EXPECT_EQ(tabs->currentIndex(), 0);

  auto* timer = window.findChild<QTimer*>("AnimationTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 500);
  EXPECT_FALSE(timer->isActive());

  EXPECT_EQ(window.frame.toolbarImages.images.size(), 7);
  EXPECT_EQ(window.frame.screenSkinImages.size, QSize(128, 128));
  EXPECT_EQ(window.frame.workImages.size, QSize(176, 220));
  EXPECT_EQ(window.frame.treePanel->width(), 250);
  for (int i = 0; i < QColorDialog::customCount(); ++i)
    EXPECT_EQ(QColorDialog::customColor(i), QColor(Qt::white));
}

TEST(MainWindowToolbar, FourButtonsWithDrawnPictures) {
  MainWindow window;
  auto actions = window.frame.mainToolbar->actions();
  ASSERT_EQ(actions.size(), 5);
  const int tags[] = {kTagToolbarOpen, kTagToolbarSave, -1, kTagToolbarPhoneMode, kTagToolbarPatchServer};
  QSignalSpy spy(&window, &MainWindow::commandTriggered);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    if (tags[i] < 0) {
      EXPECT_TRUE(actions[i]->isSeparator());
      continue;
    }
    EXPECT_EQ(actions[i], window.ActionByTag(tags[i]));
    EXPECT_FALSE(actions[i]->toolTip().isEmpty());
    QImage icon = actions[i]->icon().pixmap(16, 16).toImage();
    ASSERT_EQ(icon.size(), QSize(16, 16));
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) opaque += qAlpha(icon.pixel(x, y)) > 128;
    EXPECT_GT(opaque, 40) << "the picture is drawn";
    EXPECT_EQ(window.frame.mainToolbar->widgetForAction(actions[i])->width(), 20);
    actions[i]->trigger();
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(spy.takeLast().at(0).toInt(), tags[i]);
  }
}

TEST(MainWindowStatusBar, TwoPartsAndPartZeroEndsAt350) {
  MainWindow window;
  window.show();
  window.SetupStatusBar();
  QApplication::processEvents();
  auto* part0 = window.StatusBar()->findChild<QLabel*>("StatusPart0");
  auto* part1 = window.StatusBar()->findChild<QLabel*>("StatusPart1");
  ASSERT_NE(part0, nullptr);
  ASSERT_NE(part1, nullptr);
  const int right = part0->mapTo(window.StatusBar(), QPoint(part0->width(), 0)).x();
  EXPECT_NEAR(right, MainWindow::kStatusPart0Width, 6);
  EXPECT_GT(part1->x(), part0->x());
  window.SetStatusText(0, "general");
  window.SetStatusText(1, "resource");
  EXPECT_EQ(window.StatusText(0), "general");
  EXPECT_EQ(part1->text(), "resource");
  window.SetStatusText(2, "ignored");
  window.SetupStatusBar();
  EXPECT_EQ(window.StatusText(0), "");
  EXPECT_EQ(window.StatusText(1), "");
}

// ---- menu -----------------------------------------------------------------------------------

std::vector<int> TagsOf(QMenu* menu) {
  std::vector<int> tags;
  for (QAction* a : menu->actions()) tags.push_back(a->isSeparator() ? 0 : a->property("tag").toInt());
  return tags;
}

TEST(MainWindowMenu, MenusAndItemsInOrderByTag) {
  MainWindow window;
  std::vector<int> top;
  for (QAction* a : window.frame.mainMenu->actions()) top.push_back(a->property("tag").toInt());
  EXPECT_EQ(top, (std::vector<int>{10, 20, 40, 50, 70}));
  auto menuOf = [&](int tag) { return window.ActionByTag(tag)->menu(); };
  EXPECT_EQ(TagsOf(menuOf(10)), (std::vector<int>{11, 12, 13, 14, 19, 15, 0, 16, 0, 17, 0, 18}));
  EXPECT_EQ(TagsOf(menuOf(20)), (std::vector<int>{21, 22, 128, 0, 23, 0, 36, 0, 24, 32, 25, 26, 27, 28,
                                                   29, 30, 31, 37, 0, 33, 0, 34, 0, 35}));
  // Tag 45 is not in the visible menu.
  EXPECT_EQ(TagsOf(menuOf(40)), (std::vector<int>{41, 42, 43, 0, 49, 44, 46, 47, 0, 48}));
  EXPECT_EQ(TagsOf(menuOf(50)), (std::vector<int>{51}));
  EXPECT_EQ(TagsOf(menuOf(70)), (std::vector<int>{71, 76, 72, 0, 75}));

  for (int tag : AllMenuTags()) {
    SCOPED_TRACE(tag);
    QAction* action = window.ActionByTag(tag);
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->text().isEmpty());
  }
  EXPECT_EQ(window.ActionByTag(17)->menu(), window.RecentMenu());
  EXPECT_EQ(window.ActionByTag(128)->menu(), window.LanguageMenu());
  EXPECT_FALSE(window.ActionByTag(128)->isVisible());
  EXPECT_EQ(window.ActionByTag(11)->shortcut(), QKeySequence(Qt::Key_F3));
  EXPECT_EQ(window.ActionByTag(12)->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(window.ActionByTag(45)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F1));
  EXPECT_EQ(window.ActionByTag(9999), nullptr);
}

TEST(MainWindowMenu, EveryCommandEmitsItsTag) {
  MainWindow window;
  QSignalSpy spy(&window, &MainWindow::commandTriggered);
  for (int tag : AllMenuTags()) {
    QAction* action = window.ActionByTag(tag);
    if (action->menu() || tag == kTagExit) continue;
    SCOPED_TRACE(tag);
    action->trigger();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), tag);
  }
}

bool VisibleInMenus(QMenu* menu, QAction* wanted) {
  for (QAction* a : menu->actions()) {
    if (a == wanted && a->isVisible()) return true;
    if (a->menu() && VisibleInMenus(a->menu(), wanted)) return true;
  }
  return false;
}

TEST(MainWindowMenu, AltF1RunsTheDriveListCommandWithNoVisibleItem) {
  MainWindow window;
  QAction* driveList = window.ActionByTag(kTagDropDownDriveList);
  window.RemoveDriveListMenuItem();  // as the first show does; a second call changes nothing
  for (QAction* top : window.frame.mainMenu->actions())
    EXPECT_FALSE(VisibleInMenus(top->menu(), driveList));
  EXPECT_EQ(window.actions().count(driveList), 1);

  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QSignalSpy spy(&window, &MainWindow::commandTriggered);
  QTest::keyClick(&window, Qt::Key_F1, Qt::AltModifier);
  ASSERT_EQ(spy.size(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), kTagDropDownDriveList);
  // F3 still runs the open command from the visible menu.
  QTest::keyClick(&window, Qt::Key_F3);
  ASSERT_EQ(spy.size(), 2);
  EXPECT_EQ(spy.at(1).at(0).toInt(), kTagOpenFirmware);
}

TEST(MainWindowMenu, ApplyMenuStateSetsMenuItemsOnly) {
  MainWindow window;
  window.ApplyMenuState(UpdateMenuState(MenuFlags{}));
  for (int tag : {12, 13, 14, 15, 19, 21, 33, 36, 37, 43, 44, 46, 47, 49})
    EXPECT_FALSE(window.ActionByTag(tag)->isEnabled()) << tag;
  for (int tag : {10, 11, 16, 17, 18, 20, 34, 35, 41, 42, 45, 48, 51, 75})
    EXPECT_TRUE(window.ActionByTag(tag)->isEnabled()) << tag;
  // The toolbar keeps its own commands.
  EXPECT_TRUE(window.ActionByTag(kTagToolbarSave)->isEnabled());

  MenuFlags binary;
  binary.imageOpen = true;
  window.ApplyMenuState(UpdateMenuState(binary));
  EXPECT_TRUE(window.ActionByTag(12)->isEnabled());
  EXPECT_TRUE(window.ActionByTag(30)->isEnabled());
  EXPECT_FALSE(window.ActionByTag(19)->isEnabled());
}

TEST(MainWindowMenu, DisabledSaveIgnoresF2) {
  MainWindow window;
  window.ApplyMenuState(UpdateMenuState(MenuFlags{}));
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QSignalSpy spy(&window, &MainWindow::commandTriggered);
  QTest::keyClick(&window, Qt::Key_F2);
  EXPECT_TRUE(spy.isEmpty());
}

// ---- the editor pages' lock -------------------------------------------------------------------

class MainWindowTabLock : public ::testing::Test {
 protected:
  void SetUp() override {
    window.frame.firmwarePanel->show();
    window.frame.editorPanel->show();
    window.frame.editorPages->show();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    tabs = window.EditorPages();
    bar = tabs->tabBar();
  }
  MainWindow window;
  QTabWidget* tabs = nullptr;
  QTabBar* bar = nullptr;
};

TEST_F(MainWindowTabLock, ClickingATabDoesNotSwitchButIsReported) {
  QSignalSpy clicked(&window, &MainWindow::editorPagesClicked);
  for (int i : {3, 1, 9}) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    EXPECT_EQ(tabs->currentIndex(), 0) << i;
  }
  EXPECT_EQ(clicked.size(), 3);
  QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(MainWindowTabLock, KeyboardDoesNotSwitch) {
  window.SetEditorPage(kStringsPage);
  tabs->currentWidget()->setFocus();
  QTest::keyClick(tabs->currentWidget(), Qt::Key_Tab, Qt::ControlModifier);
  QTest::keyClick(tabs->currentWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(tabs->currentWidget(), Qt::Key_PageDown, Qt::ControlModifier);
  QTest::keyClick(tabs->currentWidget(), Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(tabs->currentIndex(), kStringsPage);
  QTest::keyClick(bar, Qt::Key_Right);
  QTest::keyClick(bar, Qt::Key_Left);
  QTest::keyClick(bar, Qt::Key_End);
  QTest::keyClick(bar, Qt::Key_Home);
  EXPECT_EQ(tabs->currentIndex(), kStringsPage);
  EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindowTabLock, WheelAndDirectTabBarChangesAreUndone) {
  window.SetEditorPage(kFontPage);
  QWheelEvent wheel(bar->tabRect(6).center(), bar->mapToGlobal(bar->tabRect(6).center()), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar, &wheel);
  EXPECT_EQ(tabs->currentIndex(), kFontPage);
  bar->setCurrentIndex(kMenuPage);  // any path that bypasses the filter
  EXPECT_EQ(tabs->currentIndex(), kFontPage);
}

TEST_F(MainWindowTabLock, OnlySetEditorPageSwitches) {
  QSignalSpy changed(tabs, &QTabWidget::currentChanged);
  for (int i = 0; i < kEditorPageCount; ++i) {
    window.SetEditorPage(i);
    EXPECT_EQ(tabs->currentIndex(), i);
  }
  window.SetEditorPage(kEditorPageCount);  // out of range: stays
  window.SetEditorPage(-1);
  EXPECT_EQ(tabs->currentIndex(), kEditorPageCount - 1);
  EXPECT_EQ(changed.size(), kEditorPageCount - 1);
}

TEST_F(MainWindowTabLock, UnlockedPagesFollowTheUser) {
  window.SetEditorPagesLocked(false);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
  EXPECT_EQ(tabs->currentIndex(), 3);
}

// ---- recent files ---------------------------------------------------------------------------

QStringList RecentData(MainWindow& window) {
  QStringList paths;
  for (QAction* a : window.RecentMenu()->actions()) paths << a->data().toString();
  return paths;
}

TEST(MainWindowRecent, RebuildClearsTrimsAndKeepsPathsInData) {
  MainWindow window;
  window.Recent().SetItems({"/f/a.bin", "/f/b.bin", "/f/a.bin", "/f/c.bin", "/f/d.bin", "/f/e.bin",
                            "/f/f.bin"});
  window.RebuildRecentMenu();
  EXPECT_EQ(RecentData(window),
            (QStringList{"/f/a.bin", "/f/b.bin", "/f/c.bin", "/f/d.bin", "/f/e.bin"}));
  EXPECT_EQ(window.Recent().Items().size(), 5u);

  window.Recent().Add("/f/c.bin");
  window.RebuildRecentMenu();
  EXPECT_EQ(RecentData(window),
            (QStringList{"/f/c.bin", "/f/a.bin", "/f/b.bin", "/f/d.bin", "/f/e.bin"}));
  window.Recent().SetItems({});
  window.RebuildRecentMenu();
  EXPECT_TRUE(window.RecentMenu()->actions().isEmpty());
}

TEST(MainWindowRecent, AwkwardPathsSurviveThroughTheData) {
  testing::TempDir dir;
  const std::filesystem::path amp = dir / "R&D fw.bin";
  const std::filesystem::path tab = dir / "tab\there.bin";
  const std::filesystem::path cyr = dir / "прошивка.bin";
  for (const auto& p : {amp, tab, cyr}) testing::WriteFile(p, "x");
  MainWindow window;
  window.Recent().SetItems({amp, tab, cyr});
  window.RebuildRecentMenu();
  auto items = window.RecentMenu()->actions();
  ASSERT_EQ(items.size(), 3);
  // The caption shows the path ("&&" is a literal ampersand) and has no shortcut part.
  EXPECT_TRUE(items[0]->text().contains("R&&D fw.bin"));
  EXPECT_FALSE(items[1]->text().contains('\t'));

  QSignalSpy chosen(&window, &MainWindow::recentFileChosen);
  for (int i = 0; i < 3; ++i) items[i]->trigger();
  ASSERT_EQ(chosen.size(), 3);
  EXPECT_EQ(chosen.at(0).at(0).toString(), QString::fromStdString(amp.string()));
  EXPECT_EQ(chosen.at(1).at(0).toString(), QString::fromStdString(tab.string()));
  EXPECT_EQ(chosen.at(2).at(0).toString(), QString::fromStdString(cyr.string()));
}

TEST(MainWindowRecent, MissingFileDoesNothingAndStays) {
  testing::TempDir dir;
  MainWindow window;
  window.Recent().SetItems({dir / "gone.bin", dir.path()});
  window.RebuildRecentMenu();
  QSignalSpy chosen(&window, &MainWindow::recentFileChosen);
  for (QAction* a : window.RecentMenu()->actions()) a->trigger();
  EXPECT_TRUE(chosen.isEmpty());
  EXPECT_EQ(window.Recent().Items().size(), 2u);
}

TEST(MainWindowRecent, HandlerMayRebuildFromInsideTheClick) {
  testing::TempDir dir;
  testing::WriteFile(dir / "a.bin", "x");
  testing::WriteFile(dir / "b.bin", "x");
  MainWindow window;
  window.Recent().SetItems({dir / "a.bin", dir / "b.bin"});
  window.RebuildRecentMenu();
  QObject::connect(&window, &MainWindow::recentFileChosen, &window, [&](const QString& path) {
    window.Recent().Add(QFile::encodeName(path).toStdString());
    window.RebuildRecentMenu();
  });
  window.RecentMenu()->actions().at(1)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(RecentData(window).first(), QString::fromStdString((dir / "b.bin").string()));
}

// ---- show and close -------------------------------------------------------------------------

TEST(MainWindowLifecycle, OnShowRunsOnEveryShow) {
  MainWindow window;
  int shows = 0;
  window.onShow = [&] { ++shows; };
  window.show();
  window.hide();
  window.show();
  EXPECT_EQ(shows, 2);
}

TEST(MainWindowLifecycle, CloseQueryDecidesAndExitAsksIt) {
  MainWindow window;
  int asked = 0;
  bool allow = false;
  window.onCloseQuery = [&] { ++asked; return allow; };
  window.show();
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  window.ActionByTag(kTagExit)->trigger();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(window.isVisible());
  allow = true;
  QSignalSpy spy(&window, &MainWindow::commandTriggered);
  window.ActionByTag(kTagExit)->trigger();
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(window.isVisible());
  ASSERT_EQ(spy.size(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), kTagExit);
}

// Renders the window in its three client states; KORVAN_SCREENSHOT_DIR keeps the pictures.
TEST(MainWindowLook, RendersAllThreeStates) {
  MainWindow window;
  window.Recent().SetItems({"/home/user/fw/X100.bin"});
  window.RebuildRecentMenu();
  window.SetupStatusBar();
  window.SetStatusText(0, "Ready");
  window.show();
  QApplication::processEvents();
  const QByteArray dir = qgetenv("KORVAN_SCREENSHOT_DIR");
  auto grab = [&](const char* name) {
    QApplication::processEvents();
    QImage image = window.grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 699);
    if (!dir.isEmpty()) image.save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
  };
  grab("main_window_empty");
  for (QAction* top : window.frame.mainMenu->actions()) {
    QMenu* menu = top->menu();
    menu->adjustSize();
    QImage image = menu->grab().toImage();
    EXPECT_GT(image.height(), 20);
    if (!dir.isEmpty())
      image.save(QString::fromLocal8Bit(dir) + "/menu_" + QString::number(top->property("tag").toInt()) + ".png");
  }
  window.frame.firmwarePanel->show();
  window.frame.editorPanel->show();
  window.frame.editorPages->show();
  for (int i = 0; i < kEditorPageCount; ++i) {
    window.SetEditorPage(i);
    grab(("main_window_page" + std::to_string(i)).c_str());
  }
  window.frame.editorPanel->hide();
  window.frame.tfsPanel->show();
  grab("main_window_tfs");
  window.frame.firmwarePanel->hide();
  window.frame.fileManagerPanel->show();
  grab("main_window_phone");
}

}  // namespace
}  // namespace korvan
