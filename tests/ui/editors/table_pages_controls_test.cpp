// The icon table and font pages' controls as their controllers build them, hosted in the main
// window's pages 2 and 6.
#include <gtest/gtest.h>

#include "core/ui/main_window.h"
#include "editors/ui/font_page.h"
#include "editors/ui/picture_page.h"
#include "support/control_table.h"

namespace korvan {
namespace {

using testing::ControlRow;
using testing::kChecked;
using testing::kHidden;
using testing::kPage;

// Each row gives a control's object name, its class name, the object name of its parent and its
// expected state flags; kPage marks the page root under EditorPages, kChecked marks the stretch
// check box as checked and kHidden marks the title panel as hidden, while the title edit and
// button are still expected to exist as its children.
const ControlRow kPicturePageControls[] = {
    {"PicturePage", "QWidget", "EditorPages", kPage},
    {"PictureScreenPanel", "QFrame", "PicturePage", 0},
    {"PictureScreenImage", "korvan::PictureBox", "PictureScreenPanel", 0},
    {"PictureView", "korvan::PictureBox", "PictureScreenPanel", 0},
    {"PictureLeftEdit", "QLineEdit", "PicturePage", 0},
    {"PictureTopEdit", "QLineEdit", "PicturePage", 0},
    {"PictureWidthEdit", "QLineEdit", "PicturePage", 0},
    {"PictureHeightEdit", "QLineEdit", "PicturePage", 0},
    {"PictureDepthCombo", "QComboBox", "PicturePage", 0},
    {"PictureSizeLabel", "QLabel", "PicturePage", 0},
    {"PictureSmallCopyCheck", "QCheckBox", "PicturePage", 0},
    {"PictureStretchCheck", "QCheckBox", "PicturePage", kChecked},
    {"PictureTitlePanel", "QFrame", "PicturePage", kHidden},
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
};

// Only two containers nest controls on the font page: the glyph panel holds the glyph picture box,
// and the render group holds the face and size combos, the bold and italic checks and both render
// buttons; every other row hangs directly off FontPage, and no row carries a checked or hidden
// flag.
const ControlRow kFontPageControls[] = {
    {"FontPage", "QWidget", "EditorPages", kPage},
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
};

// Building both controllers over a bare main window must be enough to create every control in the
// two tables, with no firmware open.
TEST(TablePagesControls, EveryControlHasItsKindParentAndState) {
  MainWindow window;
  // Both controllers get an empty context, so these checks show what construction alone builds.
  PicturePageController picture(window, {});
  FontPageController font(window, {});
  // The controller's own page widget must be the very widget the main window reports for that page
  // slot, so the page is installed in the window rather than only created.
  EXPECT_EQ(window.EditorPage(kPicturePage), picture.controls().page);
  EXPECT_EQ(window.EditorPage(kFontPage), font.controls().page);
  // Both tables are checked from the main window itself, so each row's name, class, parent and
  // state are looked up across the whole window.
  testing::ExpectControls(&window, kPicturePageControls);
  testing::ExpectControls(&window, kFontPageControls);
}

}  // namespace
}  // namespace korvan
