/*
 * Builds the inside of the tree pane, the TFS browser and the phone file manager in code, each
 * into a host widget the caller passes in, and hands every control back through the out struct's
 * pointers. Each builder puts a new box layout on its host, so a host must not have a layout yet;
 * that makes one call per host. No signals are connected here: the out structs are how controllers
 * reach the controls. The last lines of each builder set which controls start hidden or disabled.
 */
#include "core/ui/main_window_panes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "core/ui/main_window_build.h"
#include "core/ui/main_window_widgets.h"

namespace korvan {

using build::HBox;
using build::Make;
using build::Panel;
using build::Row;
using build::VBox;

namespace {

// A report-style list: columns, whole-row selection, no tree lines.
QTreeWidget* ListView(QWidget* parent, const char* name, const QStringList& columns) {
  // A QTreeWidget with root decoration off acts as a flat multi-column list. Uniform row heights
  // let it skip measuring each row, and the column count comes from the header captions.
  auto* list = Make<QTreeWidget>(parent, name);
  list->setRootIsDecorated(false);
  list->setAllColumnsShowFocus(true);
  list->setUniformRowHeights(true);
  list->setColumnCount(static_cast<int>(columns.size()));
  list->setHeaderLabels(columns);
  return list;
}

}  // namespace

void BuildTreePane(QWidget* treePanel, TreePaneControls& out) {
  // Spacing 2 between the tree and the strip; the tree gets stretch 1, so it takes all the height
  // the 40-pixel strip leaves.
  auto* layout = VBox(treePanel, 0, 2);

  out.resourceTree = Make<QTreeWidget>(treePanel, "ResourceTree");
  out.resourceTree->setHeaderHidden(true);
  out.resourceTree->setColumnCount(1);
  // Items are renamed only through the platform's edit key, not by double-click or typing.
  out.resourceTree->setEditTriggers(QAbstractItemView::EditKeyPressed);
  layout->addWidget(out.resourceTree, 1);

  // The strip under the tree: free and used space of the image and a gauge of the used share.
  out.spaceStrip = Panel(treePanel, "SpaceStrip");
  // 40 pixels: the strip's 2-pixel margins top and bottom, 2 of spacing and the 17-pixel gauge
  // leave about 17 for the label row.
  out.spaceStrip->setFixedHeight(40);
  auto* strip = VBox(out.spaceStrip, 2, 2);
  auto* labels = Row();
  out.freeSpaceLabel = Make<QLabel>(out.spaceStrip, "FreeSpaceLabel", QString());
  out.usedSpaceLabel = Make<QLabel>(out.spaceStrip, "UsedSpaceLabel", QString());
  out.freeSpaceLabel->setMinimumWidth(113);
  out.usedSpaceLabel->setMinimumWidth(113);
  labels->addWidget(out.freeSpaceLabel);
  labels->addWidget(out.usedSpaceLabel);
  // The stretch keeps both labels packed at the left; each keeps at least 113 pixels so its number
  // is not cut.
  labels->addStretch(1);
  strip->addLayout(labels);
  out.spaceGauge = Make<QProgressBar>(out.spaceStrip, "SpaceGauge");
  out.spaceGauge->setFixedHeight(17);
  // A range of 0 to 100 makes the value the used share in percent; the text is hidden, so only the
  // bar shows.
  out.spaceGauge->setRange(0, 100);
  out.spaceGauge->setValue(0);
  out.spaceGauge->setTextVisible(false);
  strip->addWidget(out.spaceGauge);
  layout->addWidget(out.spaceStrip);
}

void BuildTfsPanel(QWidget* tfsPanel, TfsPanelControls& out) {
  auto* layout = VBox(tfsPanel, 2, 2);

  // Empty here, with a fixed 22-pixel height and a styled frame; whatever the path display is gets
  // built into it by its controller.
  out.tfsPathPanel = Panel(tfsPanel, "TfsPathPanel", QFrame::StyledPanel);
  out.tfsPathPanel->setFixedHeight(22);
  layout->addWidget(out.tfsPathPanel);

  auto* middle = Row();
  out.tfsList = ListView(tfsPanel, "TfsList", {QObject::tr("Name"), QObject::tr("Size")});
  out.tfsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Turning sorting on sorts at once by the current sort column, and clicks on the Name or Size
  // header re-sort.
  out.tfsList->setSortingEnabled(true);
  middle->addWidget(out.tfsList, 1);

  // Fixed at 150 pixels beside the list, which takes all the rest of the width (stretch 1).
  out.tfsPreviewPanel = Panel(tfsPanel, "TfsPreviewPanel");
  out.tfsPreviewPanel->setFixedWidth(150);
  auto* preview = VBox(out.tfsPreviewPanel, 0, 2);
  out.tfsPreviewLabel = Make<QLabel>(out.tfsPreviewPanel, "TfsPreviewLabel", QString());
  preview->addWidget(out.tfsPreviewLabel);
  out.tfsPreviewFramePanel = Panel(out.tfsPreviewPanel, "TfsPreviewFramePanel", QFrame::StyledPanel);
  // 132 = a 128-pixel picture plus the frame layout's 2-pixel margin on each side.
  out.tfsPreviewFramePanel->setMinimumSize(132, 132);
  auto* frameLayout = VBox(out.tfsPreviewFramePanel, 2);
  out.tfsPreviewImage = Make<PictureBox>(out.tfsPreviewFramePanel, "TfsPreviewImage");
  frameLayout->addWidget(out.tfsPreviewImage);
  preview->addWidget(out.tfsPreviewFramePanel, 1);
  out.tfsPreviewButtonPanel = Panel(out.tfsPreviewPanel, "TfsPreviewButtonPanel");
  auto* previewButtons = VBox(out.tfsPreviewButtonPanel, 0, 2);
  out.tfsPreviewCopyButton = Make<QPushButton>(out.tfsPreviewButtonPanel, "TfsPreviewCopyButton", QObject::tr("Copy"));
  out.tfsPreviewPasteButton = Make<QPushButton>(out.tfsPreviewButtonPanel, "TfsPreviewPasteButton", QObject::tr("Paste"));
  out.tfsPreviewExportButton = Make<QPushButton>(out.tfsPreviewButtonPanel, "TfsPreviewExportButton", QObject::tr("Export..."));
  out.tfsPreviewImportButton = Make<QPushButton>(out.tfsPreviewButtonPanel, "TfsPreviewImportButton", QObject::tr("Import..."));
  out.tfsPreviewApplyButton = Make<QPushButton>(out.tfsPreviewButtonPanel, "TfsPreviewApplyButton", QObject::tr("Apply"));
  // The buttons stack top to bottom in this order.
  for (auto* b : {out.tfsPreviewCopyButton, out.tfsPreviewPasteButton, out.tfsPreviewExportButton,
                  out.tfsPreviewImportButton, out.tfsPreviewApplyButton})
    previewButtons->addWidget(b);
  preview->addWidget(out.tfsPreviewButtonPanel);
  middle->addWidget(out.tfsPreviewPanel);
  layout->addLayout(middle, 1);

  out.tfsButtonPanel = Panel(tfsPanel, "TfsButtonPanel");
  auto* buttons = HBox(out.tfsButtonPanel, 0, 4);
  out.tfsExportButton = Make<QPushButton>(out.tfsButtonPanel, "TfsExportButton", QObject::tr("Export..."));
  out.tfsRenameButton = Make<QPushButton>(out.tfsButtonPanel, "TfsRenameButton", QObject::tr("Rename"));
  out.tfsAddButton = Make<QPushButton>(out.tfsButtonPanel, "TfsAddButton", QObject::tr("Add..."));
  out.tfsDeleteButton = Make<QPushButton>(out.tfsButtonPanel, "TfsDeleteButton", QObject::tr("Delete"));
  out.tfsPlayButton = Make<QPushButton>(out.tfsButtonPanel, "TfsPlayButton", QObject::tr("Play"));
  out.tfsStopButton = Make<QPushButton>(out.tfsButtonPanel, "TfsStopButton", QObject::tr("Stop"));
  for (auto* b : {out.tfsExportButton, out.tfsRenameButton, out.tfsAddButton, out.tfsDeleteButton,
                  out.tfsPlayButton, out.tfsStopButton})
    buttons->addWidget(b);
  // The stretch keeps the six buttons at the left edge instead of spreading them over the width.
  buttons->addStretch(1);
  layout->addWidget(out.tfsButtonPanel);

  // At creation the list fills the middle row on its own, and Play shows without Stop beside it.
  out.tfsPreviewPanel->hide();
  out.tfsStopButton->hide();
}

void BuildFileManagerPanel(QWidget* panel, FileManagerControls& out) {
  auto* layout = VBox(panel, 0, 2);
  auto* panes = Row();
  // No spacing between panes: the splitter widgets between them take the gaps.
  panes->setSpacing(0);

  // PC pane.
  out.localPanel = Panel(panel, "LocalPanel");
  // Fixed at 263 pixels; the splitter right after it gets this panel as its target.
  out.localPanel->setFixedWidth(263);
  auto* local = VBox(out.localPanel, 0, 2);
  out.localHeaderPanel = Panel(out.localPanel, "LocalHeaderPanel");
  auto* localHeader = HBox(out.localHeaderPanel);
  out.driveCombo = Make<QComboBox>(out.localHeaderPanel, "DriveCombo");
  out.driveCombo->setEditable(true);
  localHeader->addWidget(out.driveCombo);
  local->addWidget(out.localHeaderPanel);
  // Three columns (Name, Size, Date), where the TFS and phone lists have only Name and Size.
  out.localFileList = ListView(out.localPanel, "LocalFileList",
                               {QObject::tr("Name"), QObject::tr("Size"), QObject::tr("Date")});
  out.localFileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  local->addWidget(out.localFileList, 1);
  out.localTotalsPanel = Panel(out.localPanel, "LocalTotalsPanel", QFrame::StyledPanel);
  out.localTotalsPanel->setFixedHeight(20);
  local->addWidget(out.localTotalsPanel);
  panes->addWidget(out.localPanel);

  // Sits between the PC pane and the preview pane, with the PC pane as its target.
  out.localSplitter = Make<PaneSplitter>(panel, "LocalSplitter", Qt::Horizontal);
  out.localSplitter->SetTarget(out.localPanel);
  panes->addWidget(out.localSplitter);

  // Preview pane.
  out.previewPanel = Panel(panel, "PreviewPanel");
  // Fixed at 188, wide enough for the 132-pixel preview frame plus the layout's margins.
  out.previewPanel->setFixedWidth(188);
  auto* preview = VBox(out.previewPanel, 2, 2);
  out.convertMelodiesCheck = Make<QCheckBox>(out.previewPanel, "ConvertMelodiesCheck", QObject::tr("Convert melodies"));
  out.convertPicturesCheck = Make<QCheckBox>(out.previewPanel, "ConvertPicturesCheck", QObject::tr("Convert pictures"));
  preview->addWidget(out.convertMelodiesCheck);
  preview->addWidget(out.convertPicturesCheck);
  out.previewFramePanel = Panel(out.previewPanel, "PreviewFramePanel", QFrame::StyledPanel);
  // As in the TFS preview: 128 pixels of picture plus 2 pixels of margin on each side.
  out.previewFramePanel->setMinimumSize(132, 132);
  auto* frame = VBox(out.previewFramePanel, 2);
  out.previewImage = Make<PictureBox>(out.previewFramePanel, "PreviewImage");
  frame->addWidget(out.previewImage);
  preview->addWidget(out.previewFramePanel, 1);
  auto* clip = Row();
  out.copyPreviewButton = Make<QPushButton>(out.previewPanel, "CopyPreviewButton", QObject::tr("Copy"));
  out.pastePreviewButton = Make<QPushButton>(out.previewPanel, "PastePreviewButton", QObject::tr("Paste"));
  clip->addWidget(out.copyPreviewButton);
  clip->addWidget(out.pastePreviewButton);
  preview->addLayout(clip);
  out.previewNameEdit = Make<QLineEdit>(out.previewPanel, "PreviewNameEdit");
  preview->addWidget(out.previewNameEdit);
  auto* save = Row();
  out.savePreviewToPcButton = Make<QPushButton>(out.previewPanel, "SavePreviewToPcButton", QObject::tr("To PC"));
  out.savePreviewToPhoneButton = Make<QPushButton>(out.previewPanel, "SavePreviewToPhoneButton", QObject::tr("To phone"));
  save->addWidget(out.savePreviewToPcButton);
  save->addWidget(out.savePreviewToPhoneButton);
  preview->addLayout(save);
  out.previewPhoneFilesCheck = Make<QCheckBox>(out.previewPanel, "PreviewPhoneFilesCheck", QObject::tr("Preview phone files"));
  preview->addWidget(out.previewPhoneFilesCheck);
  // Editable, so a value can be typed as well as picked; it starts with no items and disabled.
  out.previewBrightnessCombo = Make<QComboBox>(out.previewPanel, "PreviewBrightnessCombo");
  out.previewBrightnessCombo->setEditable(true);
  preview->addWidget(out.previewBrightnessCombo);
  out.fitPreviewCheck = Make<QCheckBox>(out.previewPanel, "FitPreviewCheck", QObject::tr("Fit to frame"));
  preview->addWidget(out.fitPreviewCheck);
  panes->addWidget(out.previewPanel);

  // Its target is the preview pane to its left, as LocalSplitter targets the PC pane.
  out.previewSplitter = Make<PaneSplitter>(panel, "PreviewSplitter", Qt::Horizontal);
  out.previewSplitter->SetTarget(out.previewPanel);
  panes->addWidget(out.previewSplitter);

  // Phone pane.
  out.phonePanel = Panel(panel, "PhonePanel");
  auto* phone = VBox(out.phonePanel, 0, 2);
  out.phoneHeaderPanel = Panel(out.phonePanel, "PhoneHeaderPanel");
  auto* phoneHeader = HBox(out.phoneHeaderPanel, 0, 2);
  out.phonePathPanel = Panel(out.phoneHeaderPanel, "PhonePathPanel", QFrame::StyledPanel);
  out.phoneFreePanel = Panel(out.phoneHeaderPanel, "PhoneFreePanel", QFrame::StyledPanel);
  out.phonePathPanel->setFixedHeight(22);
  // Only the path panel stretches (factor 1); the free-space panel stays 90 x 22 at the right of
  // the header.
  out.phoneFreePanel->setFixedSize(90, 22);
  phoneHeader->addWidget(out.phonePathPanel, 1);
  phoneHeader->addWidget(out.phoneFreePanel);
  phone->addWidget(out.phoneHeaderPanel);
  out.phoneFileList = ListView(out.phonePanel, "PhoneFileList", {QObject::tr("Name"), QObject::tr("Size")});
  out.phoneFileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  phone->addWidget(out.phoneFileList, 1);
  out.phoneTotalsPanel = Panel(out.phonePanel, "PhoneTotalsPanel", QFrame::StyledPanel);
  out.phoneTotalsPanel->setFixedHeight(20);
  auto* totals = HBox(out.phoneTotalsPanel, 1);
  // Left at QProgressBar's default range of 0 to 100, starting at 0 with its text hidden.
  out.transferProgress = Make<QProgressBar>(out.phoneTotalsPanel, "TransferProgress");
  out.transferProgress->setTextVisible(false);
  out.transferProgress->setValue(0);
  totals->addWidget(out.transferProgress);
  phone->addWidget(out.phoneTotalsPanel);
  // The phone pane is the only pane with stretch 1, so it takes all the width the two fixed panes
  // and splitters leave.
  panes->addWidget(out.phonePanel, 1);

  layout->addLayout(panes, 1);

  // Command buttons along the bottom.
  out.fileButtonPanel = Panel(panel, "FileButtonPanel");
  // Fixed at 33 pixels: the HBox's 2-pixel margins top and bottom around one row of push buttons.
  out.fileButtonPanel->setFixedHeight(33);
  auto* buttons = HBox(out.fileButtonPanel, 2, 4);
  out.copyFilesButton = Make<QPushButton>(out.fileButtonPanel, "CopyFilesButton", QObject::tr("Copy"));
  out.deleteFilesButton = Make<QPushButton>(out.fileButtonPanel, "DeleteFilesButton", QObject::tr("Delete"));
  out.renameFileButton = Make<QPushButton>(out.fileButtonPanel, "RenameFileButton", QObject::tr("Rename"));
  out.newLocalFolderButton = Make<QPushButton>(out.fileButtonPanel, "NewLocalFolderButton", QObject::tr("New folder"));
  out.refreshPaneButton = Make<QPushButton>(out.fileButtonPanel, "RefreshPaneButton", QObject::tr("Refresh"));
  out.playFileButton = Make<QPushButton>(out.fileButtonPanel, "PlayFileButton", QObject::tr("Play"));
  out.abortTransferButton = Make<QPushButton>(out.fileButtonPanel, "AbortTransferButton", QObject::tr("Abort"));
  for (auto* b : {out.copyFilesButton, out.deleteFilesButton, out.renameFileButton,
                  out.newLocalFolderButton, out.refreshPaneButton, out.playFileButton,
                  out.abortTransferButton})
    buttons->addWidget(b);
  buttons->addStretch(1);
  layout->addWidget(out.fileButtonPanel);

  // States at creation.
  out.abortTransferButton->hide();
  out.previewImage->hide();
  // Play, the name field, both save buttons and the brightness combo start disabled; the
  // checkboxes and the clipboard buttons start enabled.
  out.playFileButton->setEnabled(false);
  out.previewNameEdit->setEnabled(false);
  out.savePreviewToPcButton->setEnabled(false);
  out.savePreviewToPhoneButton->setEnabled(false);
  out.previewBrightnessCombo->setEnabled(false);
}

}  // namespace korvan
