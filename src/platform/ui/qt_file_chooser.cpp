/*
 * Shows Qt's own, non-native open, open-many, save and folder dialogs for a FileDialogRequest and
 * returns the chosen paths. Every public call goes through RunDialog. It picks the owner and box
 * caption, sets the start folder, mode, filter, suffix and initial name, and runs the dialog
 * modally. After an accept it stores the chosen folder per request kind in lastFolders_, which
 * StartFolder reads for the next dialog of that kind. When a Prompter is given, ChooserDialog
 * checks the choice on accept and asks through it.
 */
#include "platform/ui/qt_file_chooser.h"

#include <QChildEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <algorithm>
#include <system_error>

#include "platform/prompter.h"

namespace korvan {

namespace {

namespace fs = std::filesystem;

// Both directions use QFile's file-name encoding, so Qt and std::filesystem agree on the bytes of
// a name.
fs::path PathOf(const QString& file) { return fs::path(QFile::encodeName(file).toStdString()); }
QString NameOf(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

// An empty path, or one whose check fails, counts as no folder; the error code keeps is_directory
// from throwing.
bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// The dialog's own questions and refusals as the program's boxes (its caption and sound), not
// boxes titled with the dialog's title.
class ChooserDialog final : public QFileDialog {
 public:
  ChooserDialog(QWidget* owner, const QString& title, Prompter* boxes, bool askReplace, QString boxTitle)
      : QFileDialog(owner, title), boxes_(boxes), askReplace_(askReplace), boxTitle_(std::move(boxTitle)) {}

  // A failed check returns without accepting, so the dialog stays open for another choice.
  void accept() override {
    if (boxes_ != nullptr && !Checked()) return;
    QFileDialog::accept();
  }

 protected:
  // Qt's own boxes (the delete question, a folder it cannot make or delete) carry the dialog's
  // title; they are polished just before they show, which is when they get the program's.
  bool event(QEvent* e) override {
    // Every polished child arrives here; only message boxes are retitled, and the event then goes
    // on to the base class.
    if (e->type() == QEvent::ChildPolished)
      if (auto* box = qobject_cast<QMessageBox*>(static_cast<QChildEvent*>(e)->child())) box->setWindowTitle(boxTitle_);
    return QFileDialog::event(e);
  }

 private:
  bool Checked() {
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return true;
    if (acceptMode() == AcceptSave) {
      // Asks only when confirmation was wanted and the first name is an existing regular file; a
      // new name or a folder passes.
      if (!askReplace_ || !QFileInfo(files.front()).isFile()) return true;
      return Box("\"" + QFileInfo(files.front()).fileName() + "\" already exists.\nDo you want to replace it?",
                 mb::YesNo | mb::IconWarning) == id::Yes;
    }
    // In open modes every selected name must exist; the first missing one is reported and keeps
    // the dialog open.
    for (const QString& file : files) {
      if (QFileInfo::exists(file)) continue;
      Box("\"" + QFileInfo(file).fileName() + "\" was not found.\nPlease check the name.", mb::Ok | mb::IconWarning);
      return false;
    }
    return true;
  }
  // toStdString yields UTF-8.
  int Box(const QString& text, unsigned flags) { return boxes_->MessageBox(text.toStdString(), {}, flags); }

  Prompter* boxes_;
  bool askReplace_;
  QString boxTitle_;
};

}  // namespace

QtFileChooser::QtFileChooser(std::function<QWidget*()> owner, Prompter* prompter, std::function<QString()> boxTitle)
    : owner_(std::move(owner)), prompter_(prompter), boxTitle_(std::move(boxTitle)) {}

std::optional<fs::path> QtFileChooser::OpenFile(const FileDialogRequest& r) { return Run(r, Mode::Open); }
std::optional<fs::path> QtFileChooser::SaveFile(const FileDialogRequest& r) { return Run(r, Mode::Save); }
std::optional<fs::path> QtFileChooser::ChooseFolder(const FileDialogRequest& r) { return Run(r, Mode::Folder); }

// Like SaveFile, but also returns the index of the chosen name filter.
std::optional<FileChoice> QtFileChooser::SaveFileChoice(const FileDialogRequest& r) {
  const Answer answer = RunDialog(r, Mode::Save);
  if (answer.files.isEmpty()) return std::nullopt;
  return FileChoice{PathOf(answer.files.front()), answer.filterIndex};
}

std::vector<fs::path> QtFileChooser::OpenFiles(const FileDialogRequest& r) {
  std::vector<fs::path> files;
  for (const QString& file : RunDialog(r, Mode::OpenMany).files) files.push_back(PathOf(file));
  return files;
}

fs::path QtFileChooser::LastFolder(const std::string& kind) const {
  const auto it = lastFolders_.find(kind);
  return it == lastFolders_.end() ? fs::path() : it->second;
}

// Only the first selected path is used; no files means the dialog was cancelled.
std::optional<fs::path> QtFileChooser::Run(const FileDialogRequest& r, Mode mode) {
  const QStringList files = RunDialog(r, mode).files;
  if (files.isEmpty()) return std::nullopt;
  return PathOf(files.front());
}

// Order: the request's folder, then the last folder for its kind, then the working folder; a
// request with no kind and no valid folder gets an empty path.
fs::path QtFileChooser::StartFolder(const FileDialogRequest& r) const {
  if (IsFolder(r.initialFolder)) return r.initialFolder;
  if (r.kind.empty()) return {};
  if (fs::path last = LastFolder(r.kind); IsFolder(last)) return last;
  // Not Qt's last folder of any dialog: that may belong to another kind.
  std::error_code ec;
  // On failure current_path returns an empty path, which leaves the start folder to the dialog.
  return fs::current_path(ec);
}

QtFileChooser::Answer QtFileChooser::RunDialog(const FileDialogRequest& r, Mode mode) {
  // Qt's own dialog on every desktop, so its questions are always the program's boxes.
  const bool askReplace = mode == Mode::Save && r.confirmOverwrite && prompter_ != nullptr;
  QWidget* owner = owner_ ? owner_() : nullptr;
  const QString boxTitle = boxTitle_ ? boxTitle_() : owner != nullptr ? owner->window()->windowTitle() : QString();
  ChooserDialog dialog(owner, QString::fromStdString(r.title), prompter_, askReplace, boxTitle);
  // A native dialog would not run ChooserDialog's accept and event overrides.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (const fs::path start = StartFolder(r); !start.empty()) dialog.setDirectory(NameOf(start));
  switch (mode) {
    case Mode::Open:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case Mode::OpenMany:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFiles);
      break;
    case Mode::Save:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      // Qt's own confirmation is turned off both when no question is wanted and when ChooserDialog
      // asks itself, so the question never comes twice.
      if (!r.confirmOverwrite || askReplace) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
      break;
    case Mode::Folder:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly, true);
      break;
  }
  if (mode != Mode::Folder && !r.filter.empty()) dialog.setNameFilter(QString::fromStdString(r.filter));
  if (!r.defaultExtension.empty()) dialog.setDefaultSuffix(QString::fromStdString(r.defaultExtension));
  if (!r.initialName.empty()) dialog.selectFile(QString::fromStdString(r.initialName));
  // A cancelled dialog returns an Answer with no files.
  if (dialog.exec() != QDialog::Accepted) return {};

  Answer answer;
  answer.files = dialog.selectedFiles();
  if (answer.files.isEmpty()) return {};
  // indexOf gives -1 when the selected filter is not in the list, for example when no filter was
  // set; that is clamped to 0.
  answer.filterIndex = std::max<int>(0, static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())));
  if (!r.kind.empty()) {
    const fs::path chosen = PathOf(answer.files.front());
    lastFolders_[r.kind] = mode == Mode::Folder ? chosen : chosen.parent_path();
  }
  return answer;
}

}  // namespace korvan
