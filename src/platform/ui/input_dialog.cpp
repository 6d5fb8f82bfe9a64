/*
 * Builds a fixed-size modal prompt box from a label, a line edit and OK/Cancel buttons placed by
 * hand. Ask fills the texts through Prepare, which lays the box out again for the new prompt, then
 * runs exec and reads the result from accepted_. showEvent clears that flag on every show, and
 * only the OK handler sets it. Enter and Escape typed in the edit become clicks of OK and Cancel,
 * so the keyboard takes the same path as the mouse.
 */
#include "platform/ui/input_dialog.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace korvan {

namespace {

// Pixel sizes for the hand-placed controls; LayOut goes past them only when the prompt or the font
// needs more room.
constexpr int kInputMargin = 16;
constexpr int kPromptWidth = 201;      // the box's width for a short prompt
constexpr int kWidestPrompt = 600;     // a longer prompt goes on to further lines
constexpr int kPromptHeight = 14;
constexpr int kButtonWidth = 65;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 7;

}  // namespace

InputDialog::InputDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("InputDialog");
  setModal(true);
  promptLabel = new QLabel(this);
  promptLabel->setObjectName("InputPromptLabel");
  edit = new QLineEdit(this);
  edit->setObjectName("InputEdit");
  edit->installEventFilter(this);
  okButton = new QPushButton(tr("OK"), this);
  okButton->setObjectName("InputOkButton");
  cancelButton = new QPushButton(tr("Cancel"), this);
  cancelButton->setObjectName("InputCancelButton");
  connect(okButton, &QPushButton::clicked, this, &InputDialog::InputOkClick);
  connect(cancelButton, &QPushButton::clicked, this, &InputDialog::InputCancelClick);
  LayOut();
}

void InputDialog::Prepare(const QString& title, const QString& prompt, const QString& initial) {
  setWindowTitle(title);
  promptLabel->setText(prompt);
  edit->setText(initial);
  LayOut();
}

void InputDialog::LayOut() {
  // The box is as wide as its prompt needs (a short one keeps the usual width), so the prompt is
  // never cut; past a limit the prompt wraps onto more lines.
  promptLabel->setWordWrap(false);
  // Measured with wrapping off, so the hint is the width of the whole prompt on one line.
  const int wanted = promptLabel->sizeHint().width();
  // Example: a hint of 120 gives 201, a hint of 350 stays 350, and a hint of 900 is cut to 600 and
  // the prompt wraps.
  const int width = std::clamp(wanted, kPromptWidth, kWidestPrompt);
  int promptHeight = std::max(kPromptHeight, promptLabel->fontMetrics().height());
  // Only a prompt wider than the limit wraps; its height is then taken at the clamped width and is
  // never less than one line.
  if (wanted > width) {
    promptLabel->setWordWrap(true);
    promptHeight = std::max(promptHeight, promptLabel->heightForWidth(width));
  }
  promptLabel->setGeometry(kInputMargin, kInputMargin, width, promptHeight);
  // A taller, wrapped prompt pushes the edit, and everything placed below it, further down.
  const int editTop = kInputMargin + promptHeight + 2;
  const int editHeight = edit->sizeHint().height();
  edit->setGeometry(kInputMargin, editTop, width, editHeight);

  // The buttons keep their usual size while their captions fit it.
  const QFontMetrics buttonText = okButton->fontMetrics();
  // Ten pixels of height and sixteen of width pad the caption; a caption 60 wide needs 76, so that
  // button grows from 65 to 76.
  const int buttonHeight = std::max(kButtonHeight, buttonText.height() + 10);
  const int okWidth = std::max(kButtonWidth, buttonText.horizontalAdvance(okButton->text()) + 16);
  const int cancelWidth = std::max(kButtonWidth, buttonText.horizontalAdvance(cancelButton->text()) + 16);
  const int boxWidth = width + 2 * kInputMargin;
  // The buttons start 32 below the edit's top, or 8 below its bottom when the edit is taller than
  // 24.
  const int buttonsTop = std::max(editTop + 32, editTop + editHeight + 8);
  // Centres the pair; a box of 233 with two 65-wide buttons gives a left edge of (233-65-7-65)/2 =
  // 48.
  const int left = (boxWidth - okWidth - kButtonGap - cancelWidth) / 2;
  okButton->setGeometry(left, buttonsTop, okWidth, buttonHeight);
  cancelButton->setGeometry(left + okWidth + kButtonGap, buttonsTop, cancelWidth, buttonHeight);
  setFixedSize(boxWidth, buttonsTop + buttonHeight + 8);
}

bool InputDialog::Ask(const QString& title, const QString& prompt, const QString& initial, QString& text) {
  Prepare(title, prompt, initial);
  exec();
  if (!accepted_) return false;
  text = Text();
  return true;
}

QString InputDialog::Text() const { return edit->text(); }

// The dialog is kept and reused, so the flag is reset here; a close without a button leaves it
// false.
void InputDialog::showEvent(QShowEvent* event) {
  accepted_ = false;
  okButton->setDefault(true);
  edit->setFocus();
  edit->selectAll();
  QDialog::showEvent(event);
}

bool InputDialog::eventFilter(QObject* watched, QEvent* event) {
  // Only keys typed in the edit are caught; returning true keeps them from the edit and the
  // dialog.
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
