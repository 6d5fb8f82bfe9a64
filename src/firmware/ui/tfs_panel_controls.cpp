/*
 * Builds the TFS browser inside a host frame and returns the created widgets in a
 * TfsPanelControls, so that a controller can wire its signals to them. The host gets a vertical
 * stack of three parts: a selectable path label, a middle row, and a bottom row of action buttons.
 * The middle row holds the file list and a fixed-width preview column. That column stacks a
 * caption, an expanding framed picture and a grid of picture buttons. Nothing is connected here;
 * the caller decides what each button does and when the hidden parts appear.
 */
#include "firmware/ui/tfs_panel_controls.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

#include "core/ui/control_build.h"
#include "core/ui/main_window_widgets.h"

namespace korvan {

using namespace build;

TfsPanelControls BuildTfsPanel(QFrame* panel) {
  TfsPanelControls c;
  c.panel = panel;
  auto* layout = VBox(panel, 2, 4);

  // The path strip can be selected with the mouse, so the shown folder can be copied, but it
  // cannot be edited.
  c.pathPanel = Make<QLabel>(panel, "TfsPathPanel", QString());
  c.pathPanel->setFrameShape(QFrame::StyledPanel);
  c.pathPanel->setMargin(3);
  c.pathPanel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(c.pathPanel);

  auto* middle = Row();
  c.list = Make<QTreeView>(panel, "TfsList");
  // A flat list with no expand decorations. Whole rows are selected, and several rows can be
  // picked at once with the usual Shift and Ctrl extension.
  c.list->setRootIsDecorated(false);
  c.list->setAllColumnsShowFocus(true);
  c.list->setUniformRowHeights(true);
  c.list->setItemsExpandable(false);
  c.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  c.list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Captions are edited by the rename button and F2 only; a double click opens.
  c.list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  c.list->header()->setStretchLastSection(true);
  // Stretch 1 gives the list all spare width; the preview panel beside it keeps its fixed 196
  // pixels.
  middle->addWidget(c.list, 1);

  c.previewPanel = Panel(panel, "TfsPreviewPanel", QFrame::StyledPanel);
  c.previewPanel->setFixedWidth(196);
  auto* preview = VBox(c.previewPanel, 4, 4);
  c.previewLabel = Make<QLabel>(c.previewPanel, "TfsPreviewLabel", QString());
  c.previewLabel->setWordWrap(true);
  preview->addWidget(c.previewLabel);
  // The picture frame is the only stretching item of the preview column, so extra height goes to
  // the picture and not to the caption or the buttons.
  c.previewFramePanel = Panel(c.previewPanel, "TfsPreviewFramePanel", QFrame::Box);
  c.previewFramePanel->setMinimumSize(180, 180);
  c.previewFramePanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  auto* frame = VBox(c.previewFramePanel, 2);
  c.previewImage = Make<PictureBox>(c.previewFramePanel, "TfsPreviewImage");
  c.previewImage->setAlignment(Qt::AlignCenter);
  frame->addWidget(c.previewImage);
  preview->addWidget(c.previewFramePanel, 1);
  c.previewButtonPanel = Panel(c.previewPanel, "TfsPreviewButtonPanel");
  // Two columns: Copy and Paste on row 0, Export and Import on row 1, and Apply spanning both
  // columns on row 2.
  auto* previewButtons = new QGridLayout(c.previewButtonPanel);
  previewButtons->setContentsMargins(0, 0, 0, 0);
  previewButtons->setSpacing(3);
  c.previewCopyButton = Button(c.previewButtonPanel, "TfsPreviewCopyButton", "Copy");
  c.previewPasteButton = Button(c.previewButtonPanel, "TfsPreviewPasteButton", "Paste");
  c.previewExportButton = Button(c.previewButtonPanel, "TfsPreviewExportButton", "Export...");
  c.previewImportButton = Button(c.previewButtonPanel, "TfsPreviewImportButton", "Import...");
  c.previewApplyButton = Button(c.previewButtonPanel, "TfsPreviewApplyButton", "Apply");
  previewButtons->addWidget(c.previewCopyButton, 0, 0);
  previewButtons->addWidget(c.previewPasteButton, 0, 1);
  previewButtons->addWidget(c.previewExportButton, 1, 0);
  previewButtons->addWidget(c.previewImportButton, 1, 1);
  previewButtons->addWidget(c.previewApplyButton, 2, 0, 1, 2);
  preview->addWidget(c.previewButtonPanel);
  middle->addWidget(c.previewPanel);
  layout->addLayout(middle, 1);

  c.buttonPanel = Panel(panel, "TfsButtonPanel");
  auto* buttons = HBox(c.buttonPanel, 0, 4);
  c.exportButton = Button(c.buttonPanel, "TfsExportButton", "Export...");
  c.renameButton = Button(c.buttonPanel, "TfsRenameButton", "Rename");
  c.addButton = Button(c.buttonPanel, "TfsAddButton", "Add...");
  c.deleteButton = Button(c.buttonPanel, "TfsDeleteButton", "Delete");
  c.playButton = Button(c.buttonPanel, "TfsPlayButton", "Play");
  c.stopButton = Button(c.buttonPanel, "TfsStopButton", "Stop");
  for (QPushButton* b : {c.exportButton, c.renameButton, c.addButton, c.deleteButton, c.playButton, c.stopButton})
    buttons->addWidget(b);
  // The stretch after the six buttons keeps them packed at the left edge when the panel widens.
  buttons->addStretch(1);
  layout->addWidget(c.buttonPanel);

  // These widgets stay in their layouts while hidden and take no space, so a later show() puts
  // them back in place without rebuilding anything.
  c.previewPanel->hide();
  c.playButton->hide();
  c.stopButton->hide();
  return c;
}

}  // namespace korvan
