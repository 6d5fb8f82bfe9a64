// The file manager's two panes: the PC pane with its drive box and the phone pane. Each lists
// its folder through the pane rules of phonelink/file_manager_panes.h, keeps its selection,
// goes into and out of folders and sorts by the column clicked; a change of the current row
// goes to the preview strip. The phone pane lists through the phone steps and leaves a lost
// link to phone mode.
#pragma once

#include <QObject>
#include <filesystem>
#include <string>
#include <vector>

#include "phonelink/file_manager_panes.h"
#include "phonelink/ui/file_manager_parts.h"

class QTreeView;

namespace korvan {

// What both panes do with their list: rows, the selection and the current row.
class PaneController : public QObject {
  Q_OBJECT
 public:
  PaneController(FileManagerParts& parts, QTreeView* view, PaneModel* model, QObject* parent);
  // Where a change of the current row goes; bound once every part is made.
  void JoinPreview(PanePreview& preview) { preview_ = &preview; }

  std::vector<int> SelectedRows() const;
  // The selected rows that are files.
  std::vector<int> SelectedFileRows() const;
  int CurrentRow() const;
  // Null for a row outside the pane.
  const PaneRow* Row(int row) const;
  void SelectRow(int row);
  void Deselect(const std::vector<int>& rows);
  // Every file row selected, every other row not.
  void SelectAllFiles();
  // The row whose name with its extension is `fullName`, selected; false when there is none.
  bool SelectRowNamed(const QString& fullName);
  bool UpdatingRows() const { return updating_; }

 protected:
  // The rows in, and the row `selected` before selected again (RestoredRow).
  void SetRows(std::vector<PaneRow> rows, int selected);

  FileManagerParts& parts_;
  const FileManagerControls& ui_;
  PanePreview* preview_ = nullptr;
  QTreeView* view_;
  PaneModel* model_;
  int sortColumn_ = 0;
  bool updating_ = false;
};

class LocalPaneController final : public PaneController, public PcPane {
  Q_OBJECT
 public:
  LocalPaneController(FileManagerParts& parts, QObject* parent);

  const PaneRow* Row(int row) const override { return PaneController::Row(row); }
  int CurrentRow() const override { return PaneController::CurrentRow(); }

  // At connect: the drive box filled, the folder of the settings (else the working folder)
  // listed by name.
  void Open();
  // At disconnect: the listing goes.
  void Forget() { listing_.clear(); }
  const std::filesystem::path& Folder() const override { return folder_; }
  void SetFolder(std::filesystem::path folder) { folder_ = std::move(folder); }
  // The listing entry of a row; null for the up row.
  const LocalEntry* Entry(const PaneRow& row) const override;

  void ListLocalDir() override;
  void OpenLocalItem(int row);
  void LocalFileListColumnClick(int column);
  void DriveComboSelChange(int index);
  void DropDownDriveList();
  // Ctrl+"\": the root of the folder.
  void GoToRoot();

 private:
  void Wire();
  void FillDriveCombo();
  void TypedFolderEntered();
  // The folder listed, row 0 selected and the pane focused.
  void GoTo(std::filesystem::path folder);

  std::filesystem::path folder_;
  std::vector<LocalEntry> listing_;
  std::filesystem::path homeFolder_, desktopFolder_, documentsFolder_;
  bool fillingDriveBox_ = false;
};

class PhonePaneController final : public PaneController, public PhonePane {
  Q_OBJECT
 public:
  PhonePaneController(FileManagerParts& parts, QObject* parent);
  void Join(PanePreview& preview, PhoneModeCommands& mode) {
    JoinPreview(preview);
    mode_ = &mode;
  }

  const PaneRow* Row(int row) const override { return PaneController::Row(row); }
  int CurrentRow() const override { return PaneController::CurrentRow(); }
  // Before a connect: no rows, the top folder's captions, sorted by name.
  void Reset(bool showFree);
  std::string NameOf(const PaneRow& row) const override;

  void ShowPhoneDir(const std::string& refresh) override;
  void OpenPhoneItem(int row);
  void PhoneFileListColumnClick(int column);
  // Ctrl+"\": the top folder.
  void GoToTop();

 private:
  void ShowFreeSpace();
  // CurrentDir and its profile line as the pane shows them.
  void ShowingFolder(const std::string& dir);

  PhoneModeCommands* mode_ = nullptr;
  std::string shownDir_ = "/";  // the phone folder the pane shows
  PhoneListing listing_;        // by value: a reconnect may free FileMan's
};

}  // namespace korvan
