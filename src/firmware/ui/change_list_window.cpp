/*
 * Builds and fills the window that shows the change list when the desktop cannot.
 * ShowChangeListWindow reads the file, reuses a window already parented to the owner or makes a
 * new one, and hands it the decoded text with a note naming the file and the reason.
 * ChangeListText decodes the bytes as UTF-8 and falls back to FromCp1251 on any decoding error,
 * then turns every line end into LF.
 */
#include "firmware/ui/change_list_window.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "core/ui/control_build.h"
#include "platform/file_read.h"
#include "platform/prompter.h"
#include "platform/ui/qt_text.h"

namespace korvan {

using namespace build;

ChangeListWindow::ChangeListWindow(QWidget* owner) : QDialog(owner) {
  // ShowChangeListWindow looks the window up by this object name, so a second show reuses this
  // dialog.
  setObjectName(QStringLiteral("ChangeListWindow"));
  setWindowTitle(T("What's new"));
  // Once closed the dialog is deleted, so the next ShowChangeListWindow finds no child and builds
  // a new one.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = VBox(this, 8, 6);
  note_ = Make<QLabel>(this, "ChangeListNoteLabel");
  note_->setWordWrap(true);
  layout->addWidget(note_);
  text_ = Make<QPlainTextEdit>(this, "ChangeListText");
  text_->setReadOnly(true);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  layout->addWidget(text_, 1);
  auto* bottom = Row();
  bottom->addStretch(1);
  QPushButton* close = Button(this, "ChangeListCloseButton", "Close");
  bottom->addWidget(close);
  layout->addLayout(bottom);
  // Close maps to reject, the same slot Escape reaches in a QDialog.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  resize(760, 520);
}

void ChangeListWindow::ShowText(const QString& text, const QString& note) {
  note_->setText(note);
  // An empty note hides the label, so no blank line sits above the text.
  note_->setVisible(!note.isEmpty());
  text_->setPlainText(text);
  // Showing, raising and activating together bring an already open window to the front instead of
  // leaving it behind the main window.
  show();
  raise();
  activateWindow();
  text_->setFocus();
}

QString ChangeListText(std::string_view bytes) {
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // The stateless decoder flags any invalid sequence. Only then are the bytes read again through
  // FromCp1251, with a leading UTF-8 byte-order mark removed first.
  if (utf8.hasError()) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    text = FromCp1251(bytes);
  }
  // CR LF is replaced first so that it becomes a single LF. The lone-CR pass after it then finds
  // no CR that belonged to a pair.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

void ShowChangeListWindow(QWidget* owner, Prompter* prompter, const std::filesystem::path& file, const std::string& why) {
  std::string bytes;
  // On a read failure no window is made. The message box appears only when a prompter is given.
  if (Status s = ReadWholeFile(file, bytes, kTextFileLimit); !s) {
    if (prompter) prompter->MessageBox("The change list " + QuotedPath(file) + " could not be shown.\n" + why + "\n" + s.message, "",
                         mb::Ok | mb::IconError);
    return;
  }
  // Only direct children are searched, so each owner gets one reused window. With no owner, a new
  // parentless window is made every time.
  ChangeListWindow* window =
      owner ? owner->findChild<ChangeListWindow*>(QStringLiteral("ChangeListWindow"), Qt::FindDirectChildrenOnly) : nullptr;
  if (!window) window = new ChangeListWindow(owner);
  const QString note = QObject::tr("The desktop could not show \"%1\". %2 It is shown here instead.")
                           .arg(FromUtf8(file.filename().string()), FromUtf8(why));
  window->ShowText(ChangeListText(bytes), note);
}

}  // namespace korvan
