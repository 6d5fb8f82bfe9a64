// Open, save and folder dialogs on screen.
#pragma once

#include <QStringList>
#include <functional>

#include "platform/file_chooser.h"

class QWidget;

namespace korvan {

class QtFileChooser final : public FileChooser {
 public:
  explicit QtFileChooser(std::function<QWidget*()> owner = {});

  std::optional<std::filesystem::path> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> SaveFile(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> ChooseFolder(const FileDialogRequest& request) override;
  std::vector<std::filesystem::path> OpenFiles(const FileDialogRequest& request) override;

 private:
  enum class Mode { Open, OpenMany, Save, Folder };
  std::optional<std::filesystem::path> Run(const FileDialogRequest& request, Mode mode);
  // The dialog's selected files; empty when cancelled.
  QStringList RunDialog(const FileDialogRequest& request, Mode mode);
  std::function<QWidget*()> owner_;
};

}  // namespace korvan
