#include "platform/ui/input_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korvan {

InputDialog::InputDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("InputDialog");
  setFixedSize(233, 97);
  setModal(true);
  promptLabel = new QLabel(this);
  promptLabel->setObjectName("InputPromptLabel");
  promptLabel->setGeometry(16, 16, 201, 14);
  edit = new QLineEdit(this);
  edit->setObjectName("InputEdit");
  edit->setGeometry(16, 32, 201, edit->sizeHint().height());
  edit->installEventFilter(this);
  okButton = new QPushButton(tr("OK"), this);
  okButton->setObjectName("InputOkButton");
  okButton->setGeometry(48, 64, 65, 25);
  cancelButton = new QPushButton(tr("Cancel"), this);
  cancelButton->setObjectName("InputCancelButton");
  cancelButton->setGeometry(120, 64, 65, 25);
  connect(okButton, &QPushButton::clicked, this, &InputDialog::InputOkClick);
  connect(cancelButton, &QPushButton::clicked, this, &InputDialog::InputCancelClick);
}

void InputDialog::Prepare(const QString& title, const QString& prompt, const QString& initial) {
  setWindowTitle(title);
  promptLabel->setText(prompt);
  edit->setText(initial);
}

bool InputDialog::Ask(const QString& title, const QString& prompt, const QString& initial, QString& text) {
  Prepare(title, prompt, initial);
  exec();
  if (!accepted_) return false;
  text = Text();
  return true;
}

QString InputDialog::Text() const { return edit->text(); }

void InputDialog::showEvent(QShowEvent* event) {
  accepted_ = false;
  okButton->setDefault(true);
  edit->setFocus();
  edit->selectAll();
  QDialog::showEvent(event);
}

bool InputDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      cancelButton->click();
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      okButton->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void InputDialog::InputOkClick() {
  accepted_ = true;
  accept();
}

void InputDialog::InputCancelClick() {
  accepted_ = false;
  reject();
}

}  // namespace korvan
