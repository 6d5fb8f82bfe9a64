// The controls of page 2, the icon table's picture page, as its controller builds them.
#pragma once

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace korvan {

class PictureBox;

struct PicturePageControls {
  QWidget* page = nullptr;  // "PicturePage"
  QFrame* pictureScreenPanel = nullptr;  // the phone screen, 1 pixel of frame around it
  PictureBox* pictureScreenImage = nullptr;
  PictureBox* pictureView = nullptr;  // the icon, placed on the screen at its position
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

// A new page "PicturePage" (no parent yet) with its controls.
PicturePageControls BuildPicturePage();

}  // namespace korvan
