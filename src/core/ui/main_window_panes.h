// The controls of the resource tree pane, the TFS panel and the file manager panel.
#pragma once

// Forward declarations are enough because the structs below hold only pointers; a file that calls
// methods on these controls has to include the matching Qt headers itself.
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace korvan {

// Both are declared in main_window_widgets.h: PaneSplitter resizes only the widget given to
// SetTarget, and PictureBox is a centred label that emits doubleClicked.
class PaneSplitter;
class PictureBox;

// Every pointer stays nullptr until BuildTreePane fills it, so code that can run before the pane
// is built has to test for null before using one.
struct TreePaneControls {
  QFrame* spaceStrip = nullptr;
  QTreeWidget* resourceTree = nullptr;
  QLabel* freeSpaceLabel = nullptr;
  QLabel* usedSpaceLabel = nullptr;
  QProgressBar* spaceGauge = nullptr;
};

// The TFS panel's controls, filled by BuildTfsPanel; until then each member is nullptr.
struct TfsPanelControls {
  QFrame* tfsButtonPanel = nullptr;
  QFrame* tfsPreviewPanel = nullptr;
  QFrame* tfsPathPanel = nullptr;
  QTreeWidget* tfsList = nullptr;
  QFrame* tfsPreviewFramePanel = nullptr;
  QLabel* tfsPreviewLabel = nullptr;
  PictureBox* tfsPreviewImage = nullptr;
  QFrame* tfsPreviewButtonPanel = nullptr;
  QPushButton* tfsExportButton = nullptr;
  QPushButton* tfsRenameButton = nullptr;
  QPushButton* tfsAddButton = nullptr;
  QPushButton* tfsDeleteButton = nullptr;
  QPushButton* tfsPlayButton = nullptr;
  QPushButton* tfsPreviewCopyButton = nullptr;
  QPushButton* tfsPreviewPasteButton = nullptr;
  QPushButton* tfsPreviewExportButton = nullptr;
  QPushButton* tfsPreviewImportButton = nullptr;
  QPushButton* tfsPreviewApplyButton = nullptr;
  QPushButton* tfsStopButton = nullptr;
};

// The file manager's controls, filled by BuildFileManagerPanel; the two PaneSplitter members only
// drag a pane once a target has been given to them with SetTarget.
struct FileManagerControls {
  QFrame* fileButtonPanel = nullptr;
  QFrame* localPanel = nullptr;
  PaneSplitter* localSplitter = nullptr;
  QFrame* phonePanel = nullptr;
  QFrame* localHeaderPanel = nullptr;
  QFrame* localTotalsPanel = nullptr;
  QTreeWidget* localFileList = nullptr;
  QFrame* phoneHeaderPanel = nullptr;
  QFrame* phoneTotalsPanel = nullptr;
  QTreeWidget* phoneFileList = nullptr;
  QComboBox* driveCombo = nullptr;
  QProgressBar* transferProgress = nullptr;
  QPushButton* copyFilesButton = nullptr;
  QPushButton* deleteFilesButton = nullptr;
  QFrame* phoneFreePanel = nullptr;
  QFrame* phonePathPanel = nullptr;
  QPushButton* refreshPaneButton = nullptr;
  QPushButton* renameFileButton = nullptr;
  QPushButton* playFileButton = nullptr;
  QFrame* previewPanel = nullptr;
  PaneSplitter* previewSplitter = nullptr;
  QCheckBox* convertMelodiesCheck = nullptr;
  QCheckBox* convertPicturesCheck = nullptr;
  QFrame* previewFramePanel = nullptr;
  PictureBox* previewImage = nullptr;
  QPushButton* copyPreviewButton = nullptr;
  QPushButton* pastePreviewButton = nullptr;
  QLineEdit* previewNameEdit = nullptr;
  QPushButton* savePreviewToPcButton = nullptr;
  QPushButton* savePreviewToPhoneButton = nullptr;
  QCheckBox* previewPhoneFilesCheck = nullptr;
  QComboBox* previewBrightnessCombo = nullptr;
  QCheckBox* fitPreviewCheck = nullptr;
  QPushButton* abortTransferButton = nullptr;
  QPushButton* newLocalFolderButton = nullptr;
};

// Fill the given (empty) panels with their controls.
void BuildTreePane(QWidget* treePanel, TreePaneControls& out);
// Each builder takes the panel it fills and the struct by reference, so the caller must keep the
// struct for as long as it needs to reach the controls.
void BuildTfsPanel(QWidget* tfsPanel, TfsPanelControls& out);
void BuildFileManagerPanel(QWidget* fileManagerPanel, FileManagerControls& out);

}  // namespace korvan
