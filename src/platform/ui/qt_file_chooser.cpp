#include "platform/ui/qt_file_chooser.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

namespace korvan {

namespace {

std::filesystem::path PathOf(const QString& file) { return std::filesystem::path(QFile::encodeName(file).toStdString()); }

}  // namespace

QtFileChooser::QtFileChooser(std::function<QWidget*()> owner) : owner_(std::move(owner)) {}

std::optional<std::filesystem::path> QtFileChooser::OpenFile(const FileDialogRequest& r) { return Run(r, Mode::Open); }
std::optional<std::filesystem::path> QtFileChooser::SaveFile(const FileDialogRequest& r) { return Run(r, Mode::Save); }
std::optional<std::filesystem::path> QtFileChooser::ChooseFolder(const FileDialogRequest& r) { return Run(r, Mode::Folder); }

std::vector<std::filesystem::path> QtFileChooser::OpenFiles(const FileDialogRequest& r) {
  std::vector<std::filesystem::path> files;
  for (const QString& file : RunDialog(r, Mode::OpenMany)) files.push_back(PathOf(file));
  return files;
}

std::optional<std::filesystem::path> QtFileChooser::Run(const FileDialogRequest& r, Mode mode) {
  const QStringList files = RunDialog(r, mode);
  if (files.isEmpty()) return std::nullopt;
  return PathOf(files.front());
}

QStringList QtFileChooser::RunDialog(const FileDialogRequest& r, Mode mode) {
  QFileDialog dialog(owner_ ? owner_() : nullptr, QString::fromStdString(r.title));
  if (!r.initialFolder.empty()) dialog.setDirectory(QString::fromStdString(r.initialFolder.string()));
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
      if (!r.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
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
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

}  // namespace korvan
