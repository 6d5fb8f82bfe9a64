// The controls of the TFS browser as its controller builds them into the main window's TfsPanel:
// the path strip, the file list, the buttons below it and the picture preview beside it.
#pragma once

class QFrame;
class QLabel;
class QPushButton;
class QTreeView;

namespace korvan {

class PictureBox;

struct TfsPanelControls {
  QFrame* panel = nullptr;  // "TfsPanel", the window's host
  QLabel* pathPanel = nullptr;
  QTreeView* list = nullptr;
  QFrame* buttonPanel = nullptr;
  QPushButton* exportButton = nullptr;
  QPushButton* renameButton = nullptr;
  QPushButton* addButton = nullptr;
  QPushButton* deleteButton = nullptr;
  QPushButton* playButton = nullptr;
  QPushButton* stopButton = nullptr;
  QFrame* previewPanel = nullptr;
  QLabel* previewLabel = nullptr;
  QFrame* previewFramePanel = nullptr;
  PictureBox* previewImage = nullptr;
  QFrame* previewButtonPanel = nullptr;
  QPushButton* previewCopyButton = nullptr;
  QPushButton* previewPasteButton = nullptr;
  QPushButton* previewExportButton = nullptr;
  QPushButton* previewImportButton = nullptr;
  QPushButton* previewApplyButton = nullptr;
};

// Fills `panel` (the empty host) with the browser's controls; the preview panel, the play and
// the stop button start hidden.
TfsPanelControls BuildTfsPanel(QFrame* panel);

}  // namespace korvan
