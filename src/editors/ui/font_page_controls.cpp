/*
 * Builds the font glyph page's widgets and layouts in one pass and returns them as a
 * FontPageControls whose every field is set. The page gets a horizontal layout with two columns.
 * The left column holds the range combo, the glyph picture panel and a row of step buttons with a
 * zoom combo. The right column holds a grid of glyph facts, a grid of glyph buttons and a group
 * box for drawing glyphs with a system font. Each widget is created with the page, or with the
 * render group, as its first argument, and the struct only carries pointers to them.
 */
#include "editors/ui/font_page_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/ui/control_build.h"
#include "core/ui/main_window_widgets.h"

namespace korvan {

using namespace build;

FontPageControls BuildFontPage() {
  FontPageControls c;
  // The page is kept both in the struct and in a local, because every control below is created
  // with it as the first argument.
  QWidget* page = c.page = Page("FontPage");
  // The page's top layout takes two columns. The left column is added with stretch 1 and the side
  // column with none, so any extra width goes to the glyph side.
  auto* layout = HBox(page, 6, 8);

  auto* left = new QVBoxLayout;
  c.fontRangeCombo = Combo(page, "FontRangeCombo", false);
  left->addWidget(c.fontRangeCombo);
  c.fontGlyphPanel = PicturePanel(page, "FontGlyphPanel", 176, 160);
  // The panel gets its own layout so that the picture sits inside the frame rather than on the
  // page.
  auto* glyphLayout = VBox(c.fontGlyphPanel, 4);
  c.fontGlyphImage = Make<PictureBox>(c.fontGlyphPanel, "FontGlyphImage");
  // The picture is centred twice, once by its own alignment and once by its layout cell, so the
  // glyph stays in the middle when the panel grows beyond the image.
  c.fontGlyphImage->setAlignment(Qt::AlignCenter);
  glyphLayout->addWidget(c.fontGlyphImage, 0, Qt::AlignCenter);
  // Stretch 1 gives the glyph panel whatever height is left in the left column after the range
  // combo and the step row.
  left->addWidget(c.fontGlyphPanel, 1);
  auto* steps = Row();
  c.fontPrevGlyphButton = Button(page, "FontPrevGlyphButton", "<");
  c.fontNextGlyphButton = Button(page, "FontNextGlyphButton", ">");
  c.fontZoomCombo = Combo(page, "FontZoomCombo", true);
  steps->addWidget(c.fontPrevGlyphButton);
  steps->addWidget(c.fontNextGlyphButton);
  steps->addWidget(Caption(page, "Zoom:"));
  // Only the zoom combo stretches, so the two arrow buttons and the caption keep their natural
  // width.
  steps->addWidget(c.fontZoomCombo, 1);
  left->addLayout(steps);
  layout->addLayout(left, 1);

  auto* side = new QVBoxLayout;
  side->setSpacing(4);
  auto* grid = new QGridLayout;
  grid->setSpacing(3);
  c.fontCodeEdit = Edit(page, "FontCodeEdit", 60);
  c.fontCharEdit = Edit(page, "FontCharEdit", 40);
  // The three value labels start empty; nothing in this function fills them.
  c.fontWidthLabel = Make<QLabel>(page, "FontWidthLabel", QString());
  c.fontHeightLabel = Make<QLabel>(page, "FontHeightLabel", QString());
  c.fontBytesLabel = Make<QLabel>(page, "FontBytesLabel", QString());
  // Captions go in column 0 and values in column 1, one fact per row: code, character, width,
  // height and size in rows 0 to 4.
  grid->addWidget(Caption(page, "Code:"), 0, 0);
  grid->addWidget(c.fontCodeEdit, 0, 1);
  grid->addWidget(Caption(page, "Character:"), 1, 0);
  grid->addWidget(c.fontCharEdit, 1, 1);
  grid->addWidget(Caption(page, "Width:"), 2, 0);
  grid->addWidget(c.fontWidthLabel, 2, 1);
  grid->addWidget(Caption(page, "Height:"), 3, 0);
  grid->addWidget(c.fontHeightLabel, 3, 1);
  grid->addWidget(Caption(page, "Size:"), 4, 0);
  grid->addWidget(c.fontBytesLabel, 4, 1);
  side->addLayout(grid);

  // The ten glyph buttons are laid out as five rows of pairs: copy and paste, export and import
  // one glyph, write and restore, then strip and all.
  auto* buttons = new QGridLayout;
  buttons->setSpacing(3);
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
  buttons->addWidget(c.fontCopyGlyphButton, 0, 0);
  buttons->addWidget(c.fontPasteGlyphButton, 0, 1);
  buttons->addWidget(c.fontExportGlyphButton, 1, 0);
  buttons->addWidget(c.fontImportGlyphButton, 1, 1);
  buttons->addWidget(c.fontWriteGlyphButton, 2, 0);
  buttons->addWidget(c.fontRestoreButton, 2, 1);
  buttons->addWidget(c.fontExportStripButton, 3, 0);
  buttons->addWidget(c.fontImportStripButton, 3, 1);
  buttons->addWidget(c.fontExportAllButton, 4, 0);
  buttons->addWidget(c.fontImportAllButton, 4, 1);
  side->addLayout(buttons);

  // The render controls below are created with the group box rather than the page as their first
  // argument.
  c.fontRenderGroup = Make<QGroupBox>(page, "FontRenderGroup", T("Draw with a font"));
  // Passing the group to the layout's constructor installs the grid as the group's layout.
  auto* render = new QGridLayout(c.fontRenderGroup);
  render->setSpacing(3);
  c.fontFaceCombo = Combo(c.fontRenderGroup, "FontFaceCombo", true);
  c.fontSizeCombo = Combo(c.fontRenderGroup, "FontSizeCombo", true);
  c.fontBoldCheck = Make<QCheckBox>(c.fontRenderGroup, "FontBoldCheck", T("Bold"));
  c.fontItalicCheck = Make<QCheckBox>(c.fontRenderGroup, "FontItalicCheck", T("Italic"));
  c.fontRenderGlyphButton = Button(c.fontRenderGroup, "FontRenderGlyphButton", "Draw");
  c.fontRenderAllButton = Button(c.fontRenderGroup, "FontRenderAllButton", "Draw all");
  // The face combo spans both columns of row 0, so it is as wide as the size row and the check-box
  // row below it.
  render->addWidget(c.fontFaceCombo, 0, 0, 1, 2);
  // This caption is a plain QLabel owned by the group, unlike the page captions above, which are
  // built with the page as their parent.
  render->addWidget(new QLabel(T("Size:"), c.fontRenderGroup), 1, 0);
  render->addWidget(c.fontSizeCombo, 1, 1);
  render->addWidget(c.fontBoldCheck, 2, 0);
  render->addWidget(c.fontItalicCheck, 2, 1);
  render->addWidget(c.fontRenderGlyphButton, 3, 0);
  render->addWidget(c.fontRenderAllButton, 3, 1);
  side->addWidget(c.fontRenderGroup);
  // The trailing stretch keeps the facts, the buttons and the group packed at the top of the side
  // column.
  side->addStretch(1);
  layout->addLayout(side);
  // The struct is returned by value; it holds only pointers. The widgets belong to the page's
  // object tree, and the page has no parent until the caller places it.
  return c;
}

}  // namespace korvan
