// The file manager's commands: the buttons under the panes (copy, delete, rename, new folder,
// refresh, abort), which act on the focused pane through FileManagerActions, the keys and
// double-clicks of both panes, and the Java suite order.
#pragma once

#include <QObject>
#include <functional>
#include <vector>

#include "phonelink/ui/file_manager_parts.h"

namespace korvan {

class PaneController;
class LocalPaneController;
class PhonePaneController;
class SuiteOrderDialog;

class FileCommandsController final : public QObject, public PaneFocus {
  Q_OBJECT
 public:
  FileCommandsController(FileManagerParts& parts, QObject* parent);
  // The panes it drives and what it uses of the others; bound once every part is made.
  void Join(LocalPaneController& local, PhonePaneController& phone, PanePreview& preview, PhoneModeCommands& mode) {
    local_ = &local;
    phone_ = &phone;
    preview_ = &preview;
    mode_ = &mode;
  }

  void FocusPane(bool phonePane);
  bool PhonePaneFocused() const override { return phoneFocused_; }
  // Returns true when the key was handled.
  bool PaneKey(bool phonePane, int key, Qt::KeyboardModifiers modifiers);
  void LocalFileListDblClick(int row);
  void PhoneFileListDblClick(int row);

  void CopySelectedFiles();
  void DeleteSelectedFiles();
  void RenameSelectedFile();
  void NewLocalFolderClick();
  void RefreshFilePane();
  void AbortTransferClick();
  void ReorderJavaSuites();

  SuiteOrderDialog* SuiteOrder() const { return suiteOrder_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Wire();
  // The buttons' pane as the focus left it.
  PaneController& Pane(bool phonePane) const;
  // A melody file is played (a playing one stops first); true when the row was one.
  bool PlayIfMelody(const PaneRow& row);
  // Runs `action` with the panes held; they are back before its result is shown.
  ActionResult RunAction(bool showAbort, const std::function<ActionResult()>& action);
  // The rows of the items the action handled are deselected: what stays selected was skipped.
  static void DeselectDone(PaneController& pane, const std::vector<int>& rows, const ActionResult& r);
  // The pane's selected file rows; none: the user is told, and with `refocus` the pane is
  // focused again.
  std::vector<int> SelectedFilesOrWarn(PaneController& pane, bool refocus);
  // After a phone action: a lost link closes, says so and connects again; true then.
  bool LinkLostAfter(const ActionResult& r);

  FileManagerParts& parts_;
  const FileManagerControls& ui_;
  LocalPaneController* local_ = nullptr;
  PhonePaneController* phone_ = nullptr;
  PanePreview* preview_ = nullptr;
  PhoneModeCommands* mode_ = nullptr;
  SuiteOrderDialog* suiteOrder_ = nullptr;
  bool phoneFocused_ = false;
};

}  // namespace korvan
