/*
 * Shows the three file dialogs through one modal QFileDialog. Each public entry point passes its
 * mode to Run, which sets the accept and file modes from it and applies the request's optional
 * folder, filter, default suffix and initial name. Run returns the first selected path, or nothing
 * when the dialog is cancelled or selects nothing. The owner callback is asked at every run, so
 * the parent window is looked up at the moment of showing.
 */
#include "core/ui/qt_file_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace korvan {

QtFileChooser::QtFileChooser(std::function<QWidget*()> owner) : owner_(std::move(owner)) {}

std::optional<std::filesystem::path> QtFileChooser::OpenFile(const FileDialogRequest& r) { return Run(r, Mode::Open); }
std::optional<std::filesystem::path> QtFileChooser::SaveFile(const FileDialogRequest& r) { return Run(r, Mode::Save); }
std::optional<std::filesystem::path> QtFileChooser::ChooseFolder(const FileDialogRequest& r) { return Run(r, Mode::Folder); }

std::optional<std::filesystem::path> QtFileChooser::Run(const FileDialogRequest& r, Mode mode) {
  // With no owner callback the dialog has no parent.
  QFileDialog dialog(owner_ ? owner_() : nullptr, QString::fromStdString(r.title));
  if (!r.initialFolder.empty()) dialog.setDirectory(QString::fromStdString(r.initialFolder.string()));
  switch (mode) {
    case Mode::Open:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case Mode::Save:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      // Qt confirms an overwrite by default; only a request that turns confirmation off changes
      // that.
      if (!r.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
      break;
    case Mode::Folder:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly, true);
      break;
  }
  // A folder dialog ignores the filter.
  if (mode != Mode::Folder && !r.filter.empty()) dialog.setNameFilter(QString::fromStdString(r.filter));
  if (!r.defaultExtension.empty()) dialog.setDefaultSuffix(QString::fromStdString(r.defaultExtension));
  if (!r.initialName.empty()) dialog.selectFile(QString::fromStdString(r.initialName));
  // exec blocks until the dialog closes.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return std::filesystem::path(files.front().toStdString());
}

}  // namespace korvan
