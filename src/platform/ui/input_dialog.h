// The one-line prompt: OK and Cancel; Enter accepts, Escape and the close box cancel. Built once
// hidden and kept between uses.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvan {

class InputDialog : public QDialog {
  Q_OBJECT
 public:
  explicit InputDialog(QWidget* parent = nullptr);

  // Every caller: title, prompt and initial text, then the modal dialog; true when accepted,
  // with the edit box's text in `text`.
  bool Ask(const QString& title, const QString& prompt, const QString& initial, QString& text);

  void Prepare(const QString& title, const QString& prompt, const QString& initial);
  bool Accepted() const { return accepted_; }
  QString Text() const;

  QLabel* promptLabel = nullptr;     // "InputPromptLabel"
  QLineEdit* edit = nullptr;         // "InputEdit"
  QPushButton* okButton = nullptr;   // "InputOkButton"
  QPushButton* cancelButton = nullptr;  // "InputCancelButton"

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Sizes the box and places its controls for the prompt it shows and its font.
  void LayOut();
  void InputOkClick();
  void InputCancelClick();

  bool accepted_ = false;
};

}  // namespace korvan
