// Message boxes and the input box on screen: the flag words and return codes domain code uses,
// shown as task-modal Qt boxes.
#pragma once

#include <QPointer>
#include <functional>

#include "platform/prompter.h"
#include "platform/ui/input_dialog.h"

class QMessageBox;
class QWidget;

namespace korvan {

class QtPrompter final : public Prompter {
 public:
  // `owner` gives the window boxes belong to (null: none).
  explicit QtPrompter(std::function<QWidget*()> owner = {});
  ~QtPrompter() override;
  // The program's input box, asked for when an input box is wanted (it may be built then); a
  // private one is made when there is none.
  void SetInputDialog(std::function<InputDialog*()> input) { input_ = std::move(input); }

  int MessageBox(std::string_view text, std::string_view caption, unsigned flags) override;
  std::optional<std::string> InputBox(std::string_view caption, std::string_view prompt,
                                      std::string_view initial) override;

 private:
  QWidget* Owner() const;
  std::function<QWidget*()> owner_;
  std::function<InputDialog*()> input_;
  QPointer<InputDialog> ownInput_;
};

// Sets up `box` for the flag word: icon, buttons, default button, task modality.
void ConfigureMessageBox(QMessageBox& box, unsigned flags);
// The return code of the button that closed `box` (id::...).
int MessageBoxResult(const QMessageBox& box, unsigned flags);

}  // namespace korvan
