// Open, save and folder dialogs on screen.
#pragma once

#include <functional>

#include "core/file_chooser.h"

class QWidget;

namespace korvan {

// The FileChooser that puts each request on screen as a modal Qt dialog.
class QtFileChooser final : public FileChooser {
 public:
  // `owner` yields the dialog's parent at each call; when it is left empty, the dialogs have no
  // parent.
  explicit QtFileChooser(std::function<QWidget*()> owner = {});

  std::optional<std::filesystem::path> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> SaveFile(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> ChooseFolder(const FileDialogRequest& request) override;

 private:
  // Which kind of dialog Run builds.
  enum class Mode { Open, Save, Folder };
  std::optional<std::filesystem::path> Run(const FileDialogRequest& request, Mode mode);
  std::function<QWidget*()> owner_;
};

}  // namespace korvan
