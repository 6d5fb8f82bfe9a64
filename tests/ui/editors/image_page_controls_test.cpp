// The image page's controls as its controller builds them, hosted in the main window's page 0.
#include <gtest/gtest.h>

#include "core/ui/main_window.h"
#include "editors/ui/image_page.h"
#include "support/control_table.h"

namespace korvan {
namespace {

using testing::ControlRow;
using testing::kChecked;
using testing::kPage;

// Each row gives an object name, class name, parent object name and flags; kPage marks the page
// placed in EditorPages, and kChecked marks the stretch box as checked from the start.
const ControlRow kImagePageControls[] = {
      {"ImagePage", "QWidget", "EditorPages", kPage},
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
};

// Building the controller on a window puts its page at kImagePage in the editor pages and creates
// every control in the table with its class, parent and state.
TEST(ImagePageControls, EveryControlHasItsKindParentAndState) {
  MainWindow window;
  // The empty braces give the controller default values for its second argument.
  ImagePageController page(window, {});
  EXPECT_EQ(window.EditorPage(kImagePage), page.controls().page);
  testing::ExpectControls(&window, kImagePageControls);
}

}  // namespace
}  // namespace korvan
