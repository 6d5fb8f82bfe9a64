/*
 * Builds the image page's widget tree and returns pointers to each control it keeps in an
 * ImagePageControls value, for a controller to wire up. The page is a horizontal box. The picture
 * panel on the left takes the spare width. A side column on the right stacks, from top to bottom:
 * a grid of size, format, zoom, brightness and transparency fields; the stretch check; a
 * word-wrapped info label; a grid of six action buttons; and a framed panel of animation frame
 * controls. Only layout and starting state are set here, and no signals are connected.
 */
#include "editors/ui/image_page_controls.h"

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

// The grid, side and button layouts are created without a parent and are adopted by their parent
// layout when addLayout is called, so none of them is deleted here.
ImagePageControls BuildImagePage() {
  ImagePageControls c;
  // The local alias and the returned field point to the same widget, which carries the object name
  // "ImagePage".
  QWidget* page = c.page = Page("ImagePage");
  auto* layout = HBox(page, 6, 6);

  // The picture box is the only widget in the panel's vertical layout, so it fills the panel.
  c.imageViewPanel = PicturePanel(page, "ImageViewPanel", 180, 224);
  auto* viewLayout = VBox(c.imageViewPanel, 2);
  c.imageView = Make<PictureBox>(c.imageViewPanel, "ImageView");
  viewLayout->addWidget(c.imageView);
  // Stretch factor 1 against the side column's default 0 gives all extra width to the picture
  // panel.
  layout->addWidget(c.imageViewPanel, 1);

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
  // Captions go in column 0 and fields in column 1 for rows 0 to 4. In row 5 the transparency
  // check takes the caption column, so its edit sits beside it.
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
  // Stretch starts checked.
  c.imageStretchCheck->setChecked(true);
  side->addWidget(c.imageStretchCheck);
  // The info label starts empty. Word wrap lets long text grow downward instead of widening the
  // side column.
  c.imageInfoLabel = Make<QLabel>(page, "ImageInfoLabel", QString());
  c.imageInfoLabel->setWordWrap(true);
  side->addWidget(c.imageInfoLabel);

  // The buttons are laid out in pairs of three rows: copy and paste, export and import, apply and
  // restore.
  auto* buttons = new QGridLayout;
  buttons->setSpacing(3);
  c.imageCopyButton = Button(page, "ImageCopyButton", "Copy");
  c.imagePasteButton = Button(page, "ImagePasteButton", "Paste");
  c.imageExportButton = Button(page, "ImageExportButton", "Export...");
  c.imageImportButton = Button(page, "ImageImportButton", "Import...");
  c.imageApplyButton = Button(page, "ImageApplyButton", "Apply");
  c.imageRestoreButton = Button(page, "ImageRestoreButton", "Restore");
  buttons->addWidget(c.imageCopyButton, 0, 0);
  buttons->addWidget(c.imagePasteButton, 0, 1);
  buttons->addWidget(c.imageExportButton, 1, 0);
  buttons->addWidget(c.imageImportButton, 1, 1);
  buttons->addWidget(c.imageApplyButton, 2, 0);
  buttons->addWidget(c.imageRestoreButton, 2, 1);
  side->addLayout(buttons);

  // Frames of an animation.
  c.imageFramePanel = Panel(page, "ImageFramePanel", QFrame::StyledPanel);
  // Unlike the other grids, this one is installed directly on the frame panel by its constructor.
  auto* frames = new QGridLayout(c.imageFramePanel);
  frames->setContentsMargins(3, 3, 3, 3);
  frames->setSpacing(3);
  // The frame controls are children of the frame panel rather than the page, so hiding the panel
  // hides all of them together.
  c.imageFrameEdit = Edit(c.imageFramePanel, "ImageFrameEdit", 40);
  c.imageFrameCountLabel = Make<QLabel>(c.imageFramePanel, "ImageFrameCountLabel", QString());
  c.imageGotoFrameButton = Button(c.imageFramePanel, "ImageGotoFrameButton", "Go");
  c.imagePrevFrameButton = Button(c.imageFramePanel, "ImagePrevFrameButton", "<");
  c.imageNextFrameButton = Button(c.imageFramePanel, "ImageNextFrameButton", ">");
  c.imageAnimateButton = Button(c.imageFramePanel, "ImageAnimateButton", "Animate");
  c.imageExportAllButton = Button(c.imageFramePanel, "ImageExportAllButton", "Export all...");
  c.imageImportAllButton = Button(c.imageFramePanel, "ImageImportAllButton", "Import all...");
  // The "Frame:" caption is created inline and is not kept in the struct.
  frames->addWidget(new QLabel(T("Frame:"), c.imageFramePanel), 0, 0);
  frames->addWidget(c.imageFrameEdit, 0, 1);
  frames->addWidget(c.imageFrameCountLabel, 0, 2);
  frames->addWidget(c.imageGotoFrameButton, 0, 3);
  frames->addWidget(c.imagePrevFrameButton, 1, 0);
  frames->addWidget(c.imageNextFrameButton, 1, 1);
  // Animate, Export all and Import all each span two columns, so rows 1 and 2 line up with the
  // four columns of row 0.
  frames->addWidget(c.imageAnimateButton, 1, 2, 1, 2);
  frames->addWidget(c.imageExportAllButton, 2, 0, 1, 2);
  frames->addWidget(c.imageImportAllButton, 2, 2, 1, 2);
  side->addWidget(c.imageFramePanel);
  // The trailing stretch keeps the side column's controls packed at the top.
  side->addStretch(1);
  layout->addLayout(side);
  return c;
}

}  // namespace korvan
