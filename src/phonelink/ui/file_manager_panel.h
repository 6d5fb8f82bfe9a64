// The file manager's widgets: the PC pane, the preview strip, the phone pane and the button bar,
// built into the main window's file-manager host. Rows live in list models that are refilled in
// one reset; the controller owns the behaviour.
#pragma once

#include <QAbstractTableModel>
#include <QFrame>
#include <QString>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeView;

namespace korvan {

// One row of either pane. `entry` is the index in the listing it came from, -1 for the up row.
struct PaneRow {
  int kind = 5;  // 3 folder, 4 up, 5 file
  QString name;  // without extension
  QString ext;   // without the dot
  QString sizeText;
  QString column3;
  std::int64_t size = 0;
  int entry = -1;
  QString FullName() const { return ext.isEmpty() ? name : name + "." + ext; }
};

class PaneModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  PaneModel(QStringList headers, QObject* parent);
  void SetRows(std::vector<PaneRow> rows);
  const std::vector<PaneRow>& Rows() const { return rows_; }
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QStringList headers_;
  std::vector<PaneRow> rows_;
};

// The preview strip's controls (objectNames as the fields, capitalised).
struct PreviewControls {
  QFrame* previewPanel = nullptr;
  QCheckBox* convertMelodiesCheck = nullptr;
  QCheckBox* convertPicturesCheck = nullptr;
  QCheckBox* previewPhoneFilesCheck = nullptr;
  QCheckBox* fitPreviewCheck = nullptr;
  QFrame* previewFramePanel = nullptr;
  QLabel* previewImage = nullptr;
  QLabel* previewBrightnessLabel = nullptr;
  QComboBox* previewBrightnessCombo = nullptr;
  QPushButton* copyPreviewButton = nullptr;
  QPushButton* pastePreviewButton = nullptr;
  QLineEdit* previewNameEdit = nullptr;
  QPushButton* savePreviewToPcButton = nullptr;
  QPushButton* savePreviewToPhoneButton = nullptr;
};

struct FileManagerControls {
  QFrame* host = nullptr;  // the main window's FileManagerPanel
  QFrame* localPanel = nullptr;
  QLabel* localHeaderPanel = nullptr;
  QComboBox* driveCombo = nullptr;
  QTreeView* localFileList = nullptr;
  PaneModel* localModel = nullptr;
  QLabel* localTotalsPanel = nullptr;
  PreviewControls preview;
  QFrame* phonePanel = nullptr;
  QLabel* phonePathPanel = nullptr;
  QLabel* phoneFreePanel = nullptr;
  QTreeView* phoneFileList = nullptr;
  PaneModel* phoneModel = nullptr;
  QLabel* phoneTotalsPanel = nullptr;
  QPushButton* playFileButton = nullptr;
  QPushButton* copyFilesButton = nullptr;
  QPushButton* renameFileButton = nullptr;
  QPushButton* newLocalFolderButton = nullptr;
  QPushButton* deleteFilesButton = nullptr;
  QPushButton* refreshPaneButton = nullptr;
  QPushButton* abortTransferButton = nullptr;
  QProgressBar* transferProgress = nullptr;
};

// Fills `host` with the panes; the returned controls are children of it.
FileManagerControls BuildFileManagerPanel(QFrame* host);

// The 32 brightness steps of the preview.
QStringList PreviewBrightnessItems();

}  // namespace korvan
