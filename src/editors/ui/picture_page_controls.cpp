/*
 * Builds the picture page's widgets and returns them in PicturePageControls for the controller to
 * wire up. A fixed-size screen panel holds two PictureBox children placed by absolute geometry:
 * the screen image and, above it, the icon view. The starting sizes describe a 128x160 screen
 * until BuildPhonePreview resizes them. Beside the screen, one column holds the position, size,
 * depth, brightness and transparency grid, the option checks, the action buttons and a title panel
 * that starts hidden.
 */
#include "editors/ui/picture_page_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/ui/control_build.h"
#include "core/ui/main_window_widgets.h"

namespace korvan {

using namespace build;

PicturePageControls BuildPicturePage() {
  PicturePageControls c;
  QWidget* page = c.page = Page("PicturePage");
  auto* layout = HBox(page, 6, 8);

  // The screen keeps its own size; the icon lies on it at its stored position.
  auto* screenColumn = new QVBoxLayout;
  c.pictureScreenPanel = Panel(page, "PictureScreenPanel", QFrame::Box);
  // 130x162 is a 128x160 screen plus a 1 px border on each side, matching BuildPhonePreview's w +
  // 2 by h + 2.
  c.pictureScreenPanel->setFixedSize(130, 162);
  // The screen image and icon view are children of the panel, not of a layout, so their geometry
  // is set directly, with (1,1) inside the border.
  c.pictureScreenImage = Make<PictureBox>(c.pictureScreenPanel, "PictureScreenImage");
  c.pictureScreenImage->setGeometry(1, 1, 128, 160);
  // Created after the screen image, so it starts stacked above it; ShowIconPreview raises it
  // again.
  c.pictureView = Make<PictureBox>(c.pictureScreenPanel, "PictureView");
  c.pictureView->setGeometry(1, 1, 16, 16);
  screenColumn->addWidget(c.pictureScreenPanel);
  screenColumn->addStretch(1);
  layout->addLayout(screenColumn);

  auto* side = new QVBoxLayout;
  side->setSpacing(4);
  auto* grid = new QGridLayout;
  grid->setSpacing(3);
  c.pictureLeftEdit = Edit(page, "PictureLeftEdit", 50);
  c.pictureTopEdit = Edit(page, "PictureTopEdit", 50);
  c.pictureWidthEdit = Edit(page, "PictureWidthEdit", 50);
  c.pictureHeightEdit = Edit(page, "PictureHeightEdit", 50);
  c.pictureCenterHButton = Button(page, "PictureCenterHButton", "Centre");
  c.pictureCenterVButton = Button(page, "PictureCenterVButton", "Centre");
  c.pictureDepthCombo = Combo(page, "PictureDepthCombo", false);
  // The controller connects to this combo's line edit, which Qt gives only to an editable combo.
  c.pictureBrightnessCombo = Combo(page, "PictureBrightnessCombo", true);
  c.pictureSizeLabel = Make<QLabel>(page, "PictureSizeLabel", QString());
  grid->addWidget(Caption(page, "Left:"), 0, 0);
  grid->addWidget(c.pictureLeftEdit, 0, 1);
  grid->addWidget(c.pictureCenterHButton, 0, 2);
  grid->addWidget(Caption(page, "Top:"), 1, 0);
  grid->addWidget(c.pictureTopEdit, 1, 1);
  grid->addWidget(c.pictureCenterVButton, 1, 2);
  grid->addWidget(Caption(page, "Width:"), 2, 0);
  grid->addWidget(c.pictureWidthEdit, 2, 1);
  grid->addWidget(Caption(page, "Height:"), 3, 0);
  grid->addWidget(c.pictureHeightEdit, 3, 1);
  grid->addWidget(Caption(page, "Depth:"), 4, 0);
  grid->addWidget(c.pictureDepthCombo, 4, 1, 1, 2);
  grid->addWidget(Caption(page, "Size:"), 5, 0);
  grid->addWidget(c.pictureSizeLabel, 5, 1, 1, 2);
  grid->addWidget(Caption(page, "Brightness:"), 6, 0);
  grid->addWidget(c.pictureBrightnessCombo, 6, 1, 1, 2);
  // Transparency row: the check turns it on, and the edit holds the colour as six hex digits.
  c.pictureTransparentCheck = Make<QCheckBox>(page, "PictureTransparentCheck", T("Transparent"));
  c.pictureTransparentEdit = Edit(page, "PictureTransparentEdit", 60);
  grid->addWidget(c.pictureTransparentCheck, 7, 0);
  grid->addWidget(c.pictureTransparentEdit, 7, 1);
  // The empty fourth column takes the spare width, so the controls stay packed to the left.
  grid->setColumnStretch(3, 1);
  side->addLayout(grid);

  c.pictureStretchCheck = Make<QCheckBox>(page, "PictureStretchCheck", T("Stretch"));
  // Starts checked, so a loaded picture is resampled to the entry's size and its own place is not
  // used.
  c.pictureStretchCheck->setChecked(true);
  // ShowIconEntry shows or hides this check, depending on whether a small-icons table exists.
  c.pictureSmallCopyCheck = Make<QCheckBox>(page, "PictureSmallCopyCheck", T("Also write the small icon"));
  c.pictureTitleFromFileCheck = Make<QCheckBox>(page, "PictureTitleFromFileCheck", T("Title from the file name"));
  side->addWidget(c.pictureStretchCheck);
  side->addWidget(c.pictureSmallCopyCheck);
  side->addWidget(c.pictureTitleFromFileCheck);

  auto* buttons = new QGridLayout;
  buttons->setSpacing(3);
  c.pictureCopyButton = Button(page, "PictureCopyButton", "Copy");
  c.picturePasteButton = Button(page, "PicturePasteButton", "Paste");
  c.pictureSaveButton = Button(page, "PictureSaveButton", "Save...");
  c.pictureLoadButton = Button(page, "PictureLoadButton", "Load...");
  c.pictureApplyButton = Button(page, "PictureApplyButton", "Apply");
  c.pictureRestoreButton = Button(page, "PictureRestoreButton", "Restore");
  c.picturePositionAllButton = Button(page, "PicturePositionAllButton", "Position for all");
  buttons->addWidget(c.pictureCopyButton, 0, 0);
  buttons->addWidget(c.picturePasteButton, 0, 1);
  buttons->addWidget(c.pictureSaveButton, 1, 0);
  buttons->addWidget(c.pictureLoadButton, 1, 1);
  buttons->addWidget(c.pictureApplyButton, 2, 0);
  buttons->addWidget(c.pictureRestoreButton, 2, 1);
  // The position button spans both button columns.
  buttons->addWidget(c.picturePositionAllButton, 3, 0, 1, 2);
  side->addLayout(buttons);

  c.pictureTitlePanel = Panel(page, "PictureTitlePanel", QFrame::StyledPanel);
  auto* title = HBox(c.pictureTitlePanel, 3, 3);
  c.pictureTitleEdit = Edit(c.pictureTitlePanel, "PictureTitleEdit");
  c.pictureTitleButton = Button(c.pictureTitlePanel, "PictureTitleButton", "Rename");
  title->addWidget(new QLabel(T("Title:"), c.pictureTitlePanel));
  title->addWidget(c.pictureTitleEdit, 1);
  title->addWidget(c.pictureTitleButton);
  // Stays hidden until ShowTitle finds a title rule for the shown entry.
  c.pictureTitlePanel->hide();
  side->addWidget(c.pictureTitlePanel);
  side->addStretch(1);
  layout->addLayout(side);
  // The trailing stretch keeps the screen and the side column against the left edge.
  layout->addStretch(1);
  return c;
}

}  // namespace korvan
