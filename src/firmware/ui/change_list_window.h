// The change list in a window of the program's own, for when the desktop cannot show it: the
// file's text, read-only and scrollable, under a line that says why it is shown here. Escape
// closes it.
#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

class QLabel;
class QPlainTextEdit;

namespace korvan {

class Prompter;

class ChangeListWindow : public QDialog {
 public:
  explicit ChangeListWindow(QWidget* owner);
  void ShowText(const QString& text, const QString& note);

  QPlainTextEdit* textView() const { return text_; }
  QLabel* noteLabel() const { return note_; }

 private:
  QLabel* note_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
};

// A text file's bytes as text: UTF-8 when they are valid UTF-8 (a byte-order mark dropped),
// else the program's code page; CR LF and lone CR become LF.
QString ChangeListText(std::string_view bytes);

// Reads `file` and shows it in the owner's change-list window, with `why` the desktop could not;
// a file that cannot be read is said in a box instead.
void ShowChangeListWindow(QWidget* owner, Prompter* prompter, const std::filesystem::path& file, const std::string& why);

}  // namespace korvan
