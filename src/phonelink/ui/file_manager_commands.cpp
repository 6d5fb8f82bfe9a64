/*
 * Handles the buttons, keys and double-clicks of the two file panes, one local and one on the
 * phone. Wire connects the buttons and double-clicks and installs this object as the event filter
 * of both lists. The filter records which pane last took focus in phoneFocused_, and every button
 * command reads that flag to choose its direction. Each command asks parts_.gate first, holds the
 * program busy, and runs its action inside an ActionScope through RunAction. If the result reports
 * a lost link, it hands over to mode_->HandlePhoneLinkLost and stops; otherwise it deselects the
 * finished rows, relists and puts focus back.
 */
#include "phonelink/ui/file_manager_commands.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>
#include <functional>

#include "core/ui/main_window.h"
#include "phonelink/ui/file_manager_pane_controllers.h"
#include "phonelink/ui/suite_order_dialog.h"
#include "platform/cp1251.h"

namespace korvan {

FileCommandsController::FileCommandsController(FileManagerParts& parts, QObject* parent)
    : QObject(parent), parts_(parts), ui_(parts.ui) {
  // The suite-order dialog exists only when the context supplies a window for it; without one,
  // ReorderJavaSuites passes an empty callback.
  if (parts_.ctx.suiteOrderWindow) suiteOrder_ = new SuiteOrderDialog(parts_.ctx.suiteOrderWindow);
  Wire();
}

void FileCommandsController::Wire() {
  connect(ui_.copyFilesButton, &QPushButton::clicked, this, &FileCommandsController::CopySelectedFiles);
  connect(ui_.deleteFilesButton, &QPushButton::clicked, this, &FileCommandsController::DeleteSelectedFiles);
  connect(ui_.renameFileButton, &QPushButton::clicked, this, &FileCommandsController::RenameSelectedFile);
  connect(ui_.newLocalFolderButton, &QPushButton::clicked, this, &FileCommandsController::NewLocalFolderClick);
  connect(ui_.refreshPaneButton, &QPushButton::clicked, this, &FileCommandsController::RefreshFilePane);
  connect(ui_.abortTransferButton, &QPushButton::clicked, this, &FileCommandsController::AbortTransferClick);
  for (QTreeView* v : {ui_.localFileList, ui_.phoneFileList}) {
    const bool phone = v == ui_.phoneFileList;
    v->installEventFilter(this);
    // phone is captured by value per list, so one lambda shape serves both panes; only the clicked
    // row number is passed on.
    connect(v, &QTreeView::doubleClicked, this, [this, phone](const QModelIndex& i) {
      phone ? PhoneFileListDblClick(i.row()) : LocalFileListDblClick(i.row());
    });
  }
}

// A list's FocusIn updates the focus state before any button is pressed. A key that PaneKey
// handles returns true, so the tree view never sees it.
bool FileCommandsController::eventFilter(QObject* watched, QEvent* event) {
  const bool phone = watched == ui_.phoneFileList;
  if (watched != ui_.localFileList && !phone) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::FocusIn) FocusPane(phone);
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (PaneKey(phone, key->key(), key->modifiers())) return true;
  }
  return QObject::eventFilter(watched, event);
}

PaneController& FileCommandsController::Pane(bool phonePane) const {
  return phonePane ? static_cast<PaneController&>(*phone_) : static_cast<PaneController&>(*local_);
}


void FileCommandsController::FocusPane(bool phonePane) {
  phoneFocused_ = phonePane;
  // Only the local pane can make a folder; the other three buttons are enabled whichever pane has
  // focus.
  ui_.newLocalFolderButton->setEnabled(!phonePane);
  ui_.copyFilesButton->setEnabled(true);
  ui_.renameFileButton->setEnabled(true);
  ui_.deleteFilesButton->setEnabled(true);
  preview_->UpdatePlayButton();
}

// The scope lives exactly as long as the action and is given the local folder current at the
// start.
ActionResult FileCommandsController::RunAction(bool showAbort, const std::function<ActionResult()>& action) {
  ActionScope scope(parts_, showAbort, local_->Folder());
  return action();
}

// r.done holds positions in rows, not row numbers. For example, rows {3, 7, 9} with done {0, 2}
// deselect rows 3 and 9, leaving the failed file 7 selected.
void FileCommandsController::DeselectDone(PaneController& pane, const std::vector<int>& rows, const ActionResult& r) {
  std::vector<int> done;
  for (std::size_t i : r.done) done.push_back(rows[i]);
  pane.Deselect(done);
}

std::vector<int> FileCommandsController::SelectedFilesOrWarn(PaneController& pane, bool refocus) {
  std::vector<int> rows = pane.SelectedFileRows();
  if (rows.empty()) {
    parts_.Warn("Nothing is selected.");
    // Focus moves back to the pane only when nothing was selected and the caller asked for it.
    if (refocus) (&pane == phone_ ? ui_.phoneFileList : ui_.localFileList)->setFocus();
  }
  return rows;
}

bool FileCommandsController::LinkLostAfter(const ActionResult& r) {
  if (r.linkLost) mode_->HandlePhoneLinkLost();
  return r.linkLost;
}

// ---------------------------------------------------------------- keys and double-clicks

bool FileCommandsController::PaneKey(bool phone, int key, Qt::KeyboardModifiers modifiers) {
  // The local pane asks the gate with During::Listing and the phone pane with During::Nothing.
  // When the gate refuses, false lets the list handle the key itself.
  if (!parts_.gate.MayStart(phone ? ActionGate::During::Nothing : ActionGate::During::Listing)) return false;
  PaneController& pane = Pane(phone);
  // A key bound to a disabled button is still consumed.
  auto press = [](QPushButton* b) {
    if (b->isEnabled()) b->click();
    return true;
  };
  const bool ctrl = modifiers & Qt::ControlModifier;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      phone ? PhoneFileListDblClick(pane.CurrentRow()) : LocalFileListDblClick(pane.CurrentRow());
      return true;
    // FocusPane is called directly, so the focus flag is right even before the other list's
    // FocusIn arrives.
    case Qt::Key_Tab:
      (phone ? ui_.localFileList : ui_.phoneFileList)->setFocus();
      FocusPane(!phone);
      return true;
    case Qt::Key_F4: return press(ui_.playFileButton);
    // Each button key first marks the pane it was pressed in, so the button acts on that pane.
    case Qt::Key_F5: FocusPane(phone); return press(ui_.copyFilesButton);
    case Qt::Key_F6: FocusPane(phone); return press(ui_.renameFileButton);
    case Qt::Key_F7:
      // F7 in the phone pane is swallowed because new folders exist only on the local side.
      if (phone) return true;
      FocusPane(false);
      return press(ui_.newLocalFolderButton);
    case Qt::Key_F8:
    case Qt::Key_Delete: FocusPane(phone); return press(ui_.deleteFilesButton);
    case Qt::Key_F9: FocusPane(phone); return press(ui_.refreshPaneButton);
    case Qt::Key_Backspace:
      // Backspace acts only when row 0 is the up row; it selects that row and opens it like a
      // double-click.
      if (const PaneRow* first = pane.Row(0); first && first->kind == kRowUp) {
        pane.SelectRow(0);
        phone ? phone_->OpenPhoneItem(0) : local_->OpenLocalItem(0);
      }
      return true;
    case Qt::Key_Backslash:
      if (!ctrl) return false;
      phone ? phone_->GoToTop() : local_->GoToRoot();
      return true;
    case Qt::Key_A:
      if (!ctrl) return false;
      pane.SelectAllFiles();
      return true;
    default: return false;
  }
}

bool FileCommandsController::PlayIfMelody(const PaneRow& row) {
  // The extension is compared in lower case, so "Tune.MID" gives "mid" and plays.
  const std::string ext = AsciiLowerCopy(row.ext.toStdString());
  if (ext != "mmf" && ext != "mid" && ext != "wav") return false;
  if (parts_.ctx.player && parts_.ctx.player->IsPlaying()) preview_->PlaySelectedMelody();
  preview_->PlaySelectedMelody();
  return true;
}

void FileCommandsController::LocalFileListDblClick(int row) {
  const PaneRow* r = local_->Row(row);
  // The gate is asked before the row is checked; a missing row does nothing.
  if (!parts_.gate.MayStart(ActionGate::During::Listing) || !r) return;
  // Rows that are not files, such as folders and the up row, open instead of previewing.
  if (r->kind != kRowFile) return local_->OpenLocalItem(row);
  if (PlayIfMelody(*r)) return;
  preview_->PreviewPcFile(row);
}

void FileCommandsController::PhoneFileListDblClick(int row) {
  const PaneRow* r = phone_->Row(row);
  if (!parts_.gate.MayStart() || !r) return;
  if (r->kind != kRowFile) return phone_->OpenPhoneItem(row);
  if (PlayIfMelody(*r)) return;
  // A file named idledisplay.cfg, in any letter case, opens its editor instead of a preview.
  if (r->FullName().toLower() == "idledisplay.cfg") return mode_->OpenExtraDesktopEditor();
  preview_->PreviewPhoneFile(row, true);
}

// ---------------------------------------------------------------- the buttons

void FileCommandsController::CopySelectedFiles() {
  // The direction follows the focused pane: from the phone pane files go to the local folder, from
  // the local pane to the phone.
  if (!parts_.gate.MayStartOnPhone()) return;
  ProgramBusyHold hold(parts_.fm());
  const bool phone = phoneFocused_;
  PaneController& pane = Pane(phone);
  const std::vector<int> fileRows = SelectedFilesOrWarn(pane, true);
  if (fileRows.empty()) return;
  LocalPaneController& local = *local_;
  if (phone) {
    std::vector<std::string> names;
    for (int r : fileRows) names.push_back(phone_->NameOf(*pane.Row(r)));
    // true shows the abort button for the length of the transfer.
    const ActionResult result = RunAction(true, [&] { return parts_.actions.CopyToPc(names, local.Folder()); });
    if (LinkLostAfter(result)) return;
    DeselectDone(pane, fileRows, result);
    // After the relist, the row whose full name equals the last copied file is selected and
    // previewed; if no row matches, nothing is selected.
    local.ListLocalDir();
    const auto& localRows = ui_.localModel->Rows();
    for (std::size_t i = 0; i < localRows.size(); ++i)
      if (localRows[i].FullName().toStdString() == result.lastLocalName) {
        local.SelectRow(static_cast<int>(i));
        preview_->PreviewPcFile(static_cast<int>(i));
      }
    ui_.phoneFileList->setFocus();
    return;
  }
  // The row taken is the greater of the current row and the first selected one. For example, a
  // current row of 2 with selection {5, 6} looks at row 5.
  const PaneRow focused = *local.Row(std::max(local.CurrentRow(), fileRows[0]));
  const std::filesystem::path focusedPath = local.Folder() / focused.FullName().toStdString();
  // Only a pack file asks the question; answering No falls through to an ordinary copy of the
  // selected files.
  if (focused.kind == kRowFile && FileManagerActions::IsTfsPack(focusedPath)) {
    std::filesystem::path tfs = focusedPath;
    // The .tfs name is used only in the question text.
    tfs.replace_extension(".tfs");
    if (parts_.ctx.prompter->MessageBox("Unpack the TFS pack " + QuotedPath(tfs) + " onto the phone?", "",
                                        mb::YesNo | mb::IconQuestion) == id::Yes) {
      const ActionResult result = RunAction(false, [&] { return parts_.actions.UploadTfsPack(focusedPath); });
      if (LinkLostAfter(result)) return;
      phone_->ShowPhoneDir(parts_.fm().state().CurrentDir);
      return;
    }
  }
  std::vector<LocalFileItem> items;
  for (int r : fileRows) {
    const LocalEntry& e = *local.Entry(*pane.Row(r));
    items.push_back({e.name, e.size});
  }
  const ActionResult result = RunAction(true, [&] { return parts_.actions.CopyToPhone(items, local.Folder()); });
  if (LinkLostAfter(result)) return;
  DeselectDone(pane, fileRows, result);
  // The current phone folder is passed only when the action reports that a refresh is needed.
  phone_->ShowPhoneDir(result.refreshNeeded ? parts_.fm().state().CurrentDir : "");
  ui_.localFileList->setFocus();
}

void FileCommandsController::DeleteSelectedFiles() {
  if (!parts_.gate.MayStartOnPhone()) return;
  ProgramBusyHold hold(parts_.fm());
  const bool phone = phoneFocused_;
  PaneController& pane = Pane(phone);
  const std::vector<int> fileRows = SelectedFilesOrWarn(pane, false);
  if (fileRows.empty()) return;
  // Only a multi-file delete asks for confirmation; a single file is deleted without a question.
  if (fileRows.size() > 1 &&
      parts_.ctx.prompter->MessageBox("Delete the " + std::to_string(fileRows.size()) + " selected files ?", "",
                                      mb::YesNo | mb::IconQuestion) != id::Yes)
    return;
  std::vector<std::string> names;
  // Phone rows are named through NameOf, and local rows by their entry's name.
  for (int r : fileRows)
    names.push_back(phone ? phone_->NameOf(*pane.Row(r)) : local_->Entry(*pane.Row(r))->name);
  const ActionResult result = RunAction(true, [&] {
    return phone ? parts_.actions.DeletePhoneFiles(names) : parts_.actions.DeleteLocalFiles(local_->Folder(), names);
  });
  if (LinkLostAfter(result)) return;
  if (phone)
    phone_->ShowPhoneDir(result.refreshNeeded ? parts_.fm().state().CurrentDir : "");
  else
    local_->ListLocalDir();
  (phone ? ui_.phoneFileList : ui_.localFileList)->setFocus();
}

void FileCommandsController::RenameSelectedFile() {
  if (!parts_.gate.MayStartOnPhone()) return;
  ProgramBusyHold hold(parts_.fm());
  const bool phone = phoneFocused_;
  PaneController& pane = Pane(phone);
  const PaneRow* at = pane.Row(pane.CurrentRow());
  if (!at) return;
  // The row is copied, so its values stay fixed through the prompt and the action.
  const PaneRow r = *at;
  // The up row is never renamed; on the phone only files are renamed, while a local folder can be.
  if (r.kind == kRowUp || (phone && r.kind != kRowFile)) return;
  const std::string shown = r.FullName().toStdString();
  const std::optional<std::string> entered = parts_.ctx.prompter->InputBox("Rename", "New name:", shown);
  // A cancelled prompt or an empty name stops here without any action.
  if (!entered || entered->empty()) return;
  LocalPaneController& local = *local_;
  if (phone) {
    const ActionResult result =
        RunAction(false, [&] { return parts_.actions.RenamePhoneFile(phone_->NameOf(r), *entered, local.Folder()); });
    if (LinkLostAfter(result)) return;
    // The phone folder is also reread when nothing was done, so the list shows the phone's real
    // state after a failed rename.
    phone_->ShowPhoneDir(result.refreshNeeded || result.done.empty() ? parts_.fm().state().CurrentDir : "");
    ui_.phoneFileList->setFocus();
    return;
  }
  const LocalEntry* e = local.Entry(r);
  // Without a local entry for the row, the name shown in the list is used as the old name.
  if (Status s = parts_.actions.RenameLocal(local.Folder(), e ? e->name : shown, *entered); !s) parts_.Fail(Q(s.message));
  local.ListLocalDir();
  ui_.localFileList->setFocus();
}

void FileCommandsController::NewLocalFolderClick() {
  // The command works only from the local pane, matching the button's enabled state.
  if (!parts_.gate.MayStartOnPhone() || phoneFocused_) return;
  const std::optional<std::string> name = parts_.ctx.prompter->InputBox("New folder", "Folder name:", "");
  if (!name || name->empty()) return;
  if (Status s = parts_.actions.NewLocalFolder(local_->Folder(), *name); !s) {
    parts_.Fail(Q(s.message));
    return;
  }
  local_->ListLocalDir();
  // The row is matched on its name field against the entered name with SplitExtension's extension
  // part taken off. For example, "Tones.old" gives the caption "Tones".
  const QString caption = Q(SplitExtension(*name).first);
  const auto& rows = ui_.localModel->Rows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].name == caption) local_->SelectRow(static_cast<int>(i));
  ui_.localFileList->setFocus();
}

void FileCommandsController::RefreshFilePane() {
  if (!parts_.gate.MayStartOnPhone()) return;
  ProgramBusyHold hold(parts_.fm());
  if (phoneFocused_) {
    phone_->ShowPhoneDir(parts_.fm().state().CurrentDir);
    ui_.phoneFileList->setFocus();
  } else {
    local_->ListLocalDir();
    ui_.localFileList->setFocus();
  }
}

void FileCommandsController::AbortTransferClick() {
  // The flag is only a request that the running action reads; the status note is appended once,
  // however many times the button is clicked.
  parts_.actions.abortRequested = true;
  const QString note = " (aborting)";
  const QString status = parts_.ctx.main->StatusText(0);
  if (!status.contains(note)) parts_.SetStatus(status + note);
  (phoneFocused_ ? ui_.phoneFileList : ui_.localFileList)->setFocus();
}

void FileCommandsController::ReorderJavaSuites() {
  if (!parts_.gate.MayStart()) return;
  ProgramBusyHold hold(parts_.fm());
  SuiteOrderCallback order;
  // The callback loads the suite names, shows the dialog modally, hides it, and writes the chosen
  // order back into the same vector.
  if (suiteOrder_)
    order = [this](std::vector<std::string>& names) {
      suiteOrder_->Load(names);
      parts_.ctx.runModal(*suiteOrder_->dialog);
      suiteOrder_->dialog->hide();
      names = suiteOrder_->Result();
    };
  const ActionResult result = RunAction(false, [&] { return parts_.actions.ReorderJavaSuites(order); });
  if (LinkLostAfter(result)) return;
  // The phone folder is reread only when the reorder changed something.
  if (!result.done.empty()) phone_->ShowPhoneDir(parts_.fm().state().CurrentDir);
  parts_.SetStatus({});
}

}  // namespace korvan
