// The controls of page 0, the image page, as its controller builds them.
#pragma once

// Forward declarations are enough because the struct holds only pointers; code that uses a member
// includes that member's Qt header.
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace korvan {

class PictureBox;

// Every member starts null and BuildImagePage assigns each one. The struct has no destructor, so
// copying or dropping it never deletes a widget.
struct ImagePageControls {
  QWidget* page = nullptr;  // "ImagePage"
  // The frame that holds imageView.
  QFrame* imageViewPanel = nullptr;
  QLineEdit* imageWidthEdit = nullptr;
  QLineEdit* imageHeightEdit = nullptr;
  QComboBox* imageFormatCombo = nullptr;
  QLabel* imageInfoLabel = nullptr;
  PictureBox* imageView = nullptr;
  QCheckBox* imageStretchCheck = nullptr;
  QPushButton* imageCopyButton = nullptr;
  QPushButton* imagePasteButton = nullptr;
  QPushButton* imageExportButton = nullptr;
  QPushButton* imageImportButton = nullptr;
  QPushButton* imageApplyButton = nullptr;
  QPushButton* imageRestoreButton = nullptr;
  QComboBox* imageBrightnessCombo = nullptr;
  // The parent of the frame edit, the count label and the frame buttons.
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

// A new page "ImagePage" (no parent yet) with its controls.
ImagePageControls BuildImagePage();

}  // namespace korvan
