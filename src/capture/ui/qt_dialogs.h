// Snapvale's message boxes and file dialogs in Qt, behind the domain's seams.
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/file_chooser.h"
#include "core/prompter.h"

namespace snapvale {

// Shows Qt message and input boxes over the owner widget.
class QtPrompter final : public korvan::Prompter {
 public:
  explicit QtPrompter(QWidget* owner) : owner_(owner) {}
  int MessageBox(std::string_view text, std::string_view caption, unsigned flags) override;
  std::optional<std::string> InputBox(std::string_view caption, std::string_view prompt,
                                      std::string_view initial) override;

 private:
  // A QPointer turns null once the owner is destroyed, so a later dialog opens without a parent
  // rather than over a deleted widget.
  QPointer<QWidget> owner_;
};

// Opens Qt file and folder dialogs over the owner widget.
class QtFileChooser final : public korvan::FileChooser {
 public:
  explicit QtFileChooser(QWidget* owner) : owner_(owner) {}
  std::optional<std::filesystem::path> OpenFile(const korvan::FileDialogRequest& request) override;
  std::optional<std::filesystem::path> SaveFile(const korvan::FileDialogRequest& request) override;
  std::optional<std::filesystem::path> ChooseFolder(const korvan::FileDialogRequest& request) override;

 private:
  QPointer<QWidget> owner_;
};

}  // namespace snapvale
