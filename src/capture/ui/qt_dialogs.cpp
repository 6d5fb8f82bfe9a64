/*
 * Implements the prompter and file chooser with Qt: each call opens a modal Qt dialog parented to
 * owner_ and turns the result into domain types, with a cancel reported as an empty optional.
 * Strings come in as UTF-8 and file names leave in the local file-name encoding.
 */
#include "capture/ui/qt_dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace snapvale {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::filesystem::path ToPath(const QString& s) {
  // QFile::encodeName gives the bytes the file system expects, and the path is built from those
  // bytes.
  const QByteArray local = QFile::encodeName(s);
  return std::filesystem::path(std::string(local.constData(), static_cast<std::size_t>(local.size())));
}

// Folder and initial name are joined into one starting path: folder /tmp and name a.bmp give
// /tmp/a.bmp, and a name alone is used as it is.
QString StartIn(const korvan::FileDialogRequest& r) {
  QString dir = QString::fromStdString(r.initialFolder.string());
  if (!r.initialName.empty()) dir = dir.isEmpty() ? Q(r.initialName) : dir + "/" + Q(r.initialName);
  return dir;
}

}  // namespace

int QtPrompter::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  QMessageBox box(owner_);
  box.setWindowTitle(Q(caption));
  box.setText(Q(text));
  // Only the icon bits of flags are read; every box has just an OK button and the call always
  // returns the Ok id.
  switch (flags & korvan::mb::IconMask) {
    case korvan::mb::IconError: box.setIcon(QMessageBox::Critical); break;
    case korvan::mb::IconWarning: box.setIcon(QMessageBox::Warning); break;
    case korvan::mb::IconQuestion: box.setIcon(QMessageBox::Question); break;
    case korvan::mb::IconInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.raise();
  box.activateWindow();
  box.exec();
  return korvan::id::Ok;
}

std::optional<std::string> QtPrompter::InputBox(std::string_view caption, std::string_view prompt,
                                                std::string_view initial) {
  bool ok = false;
  QString s = QInputDialog::getText(owner_, Q(caption), Q(prompt), QLineEdit::Normal, Q(initial), &ok);
  // Cancelling gives nullopt; accepted text, even empty, is returned as UTF-8.
  if (!ok) return std::nullopt;
  return s.toStdString();
}

std::optional<std::filesystem::path> QtFileChooser::OpenFile(const korvan::FileDialogRequest& r) {
  QString f = QFileDialog::getOpenFileName(owner_, Q(r.title), StartIn(r), Q(r.filter));
  // The dialog returns an empty name when cancelled.
  if (f.isEmpty()) return std::nullopt;
  return ToPath(f);
}

std::optional<std::filesystem::path> QtFileChooser::SaveFile(const korvan::FileDialogRequest& r) {
  QFileDialog::Options options;
  // Overwrite confirmation is left to the dialog unless the request turns it off.
  if (!r.confirmOverwrite) options |= QFileDialog::DontConfirmOverwrite;
  QString f = QFileDialog::getSaveFileName(owner_, Q(r.title), StartIn(r), Q(r.filter), nullptr, options);
  if (f.isEmpty()) return std::nullopt;
  std::filesystem::path p = ToPath(f);
  // The default extension is added only when the chosen name has none: shot becomes shot.bmp,
  // while shot.png stays.
  if (!r.defaultExtension.empty() && p.extension().empty()) p += "." + r.defaultExtension;
  return p;
}

std::optional<std::filesystem::path> QtFileChooser::ChooseFolder(const korvan::FileDialogRequest& r) {
  QString f = QFileDialog::getExistingDirectory(owner_, Q(r.title), StartIn(r));
  if (f.isEmpty()) return std::nullopt;
  return ToPath(f);
}

}  // namespace snapvale
