/*
 * Maps the program's message-box flag words onto QMessageBox and back. The button field picks a
 * list of standard buttons, each paired with its return code. The default and escape buttons and
 * the returned code are all worked out from that same list. MessageBox runs a box on the stack.
 * InputBox uses the caller's input dialog, or builds its own once and keeps it until the prompter
 * is destroyed.
 */
#include "platform/ui/qt_prompter.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <vector>

#include "platform/ui/input_dialog.h"

namespace korvan {
namespace {

// Pairs a Qt button with the code it answers; the list order is what DefButton2 and DefButton3
// index.
struct ButtonCode {
  QMessageBox::StandardButton button;
  int code;
};

// Any button field not listed, OK alone included, gives a single OK button.
std::vector<ButtonCode> ButtonsFor(unsigned flags) {
  switch (flags & mb::ButtonMask) {
    case mb::OkCancel:
      return {{QMessageBox::Ok, id::Ok}, {QMessageBox::Cancel, id::Cancel}};
    case mb::AbortRetryIgnore:
      return {{QMessageBox::Abort, id::Abort}, {QMessageBox::Retry, id::Retry}, {QMessageBox::Ignore, id::Ignore}};
    case mb::YesNoCancel:
      return {{QMessageBox::Yes, id::Yes}, {QMessageBox::No, id::No}, {QMessageBox::Cancel, id::Cancel}};
    case mb::YesNo:
      return {{QMessageBox::Yes, id::Yes}, {QMessageBox::No, id::No}};
    case mb::RetryCancel:
      return {{QMessageBox::Retry, id::Retry}, {QMessageBox::Cancel, id::Cancel}};
    default:
      return {{QMessageBox::Ok, id::Ok}};
  }
}

QMessageBox::Icon IconFor(unsigned flags) {
  switch (flags & mb::IconMask) {
    case mb::IconError: return QMessageBox::Critical;
    case mb::IconQuestion: return QMessageBox::Question;
    case mb::IconWarning: return QMessageBox::Warning;
    case mb::IconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// What closing the box without a button (Escape, the close box) answers.
int EscapeCode(unsigned flags) {
  // Cancel answers when the box has it; a one-button box answers with that button, so OK alone
  // gives id::Ok; YesNo and AbortRetryIgnore give id::Cancel.
  const auto buttons = ButtonsFor(flags);
  for (const auto& b : buttons)
    if (b.code == id::Cancel) return id::Cancel;
  if (buttons.size() == 1) return buttons.front().code;
  return id::Cancel;
}

}  // namespace

void ConfigureMessageBox(QMessageBox& box, unsigned flags) {
  box.setIcon(IconFor(flags));
  const auto buttons = ButtonsFor(flags);
  QMessageBox::StandardButtons set;
  for (const auto& b : buttons) set |= b.button;
  box.setStandardButtons(set);
  std::size_t def = 0;
  // DefButton3 is tested first, so it wins when both bits are set; an index past the list, such as
  // DefButton3 on YesNo, falls back to the first button.
  if (flags & mb::DefButton3) def = 2;
  else if (flags & mb::DefButton2) def = 1;
  if (def >= buttons.size()) def = 0;
  box.setDefaultButton(buttons[def].button);
  // Escape goes to Cancel when the box has it, else to the only button, which are the same cases
  // EscapeCode answers.
  for (const auto& b : buttons)
    if (b.code == id::Cancel) box.setEscapeButton(b.button);
  if (buttons.size() == 1) box.setEscapeButton(buttons.front().button);
  box.setWindowModality(Qt::ApplicationModal);
}

int MessageBoxResult(const QMessageBox& box, unsigned flags) {
  // A null clicked button, or one not among the flag's buttons, means the box was closed another
  // way.
  QAbstractButton* clicked = box.clickedButton();
  if (clicked != nullptr)
    for (const auto& b : ButtonsFor(flags))
      if (box.button(b.button) == clicked) return b.code;
  return EscapeCode(flags);
}

QtPrompter::QtPrompter(std::function<QWidget*()> owner) : owner_(std::move(owner)) {}

// ownInput_ is a QPointer, so it reads null once the dialog has been destroyed along with its
// parent.
QtPrompter::~QtPrompter() { delete ownInput_; }

QWidget* QtPrompter::Owner() const { return owner_ ? owner_() : nullptr; }

int QtPrompter::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  QMessageBox box(Owner());
  box.setObjectName("MessageBox");
  // Decoded with an explicit length, so the view need not be null-terminated.
  box.setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
  box.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  ConfigureMessageBox(box, flags);
  box.exec();
  return MessageBoxResult(box, flags);
}

std::optional<std::string> QtPrompter::InputBox(std::string_view caption, std::string_view prompt,
                                                std::string_view initial) {
  // The supplied dialog is asked for on every call, so one built late is picked up; the private
  // one is used only when it yields null.
  InputDialog* dialog = input_ ? input_() : nullptr;
  if (dialog == nullptr) {
    // Built once, with the owner of that moment, and reused on later calls.
    if (ownInput_ == nullptr) ownInput_ = new InputDialog(Owner());
    dialog = ownInput_;
  }
  QString text;
  const bool ok = dialog->Ask(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                              QString::fromUtf8(prompt.data(), static_cast<qsizetype>(prompt.size())),
                              QString::fromUtf8(initial.data(), static_cast<qsizetype>(initial.size())), text);
  if (!ok) return std::nullopt;
  return text.toStdString();
}

}  // namespace korvan
