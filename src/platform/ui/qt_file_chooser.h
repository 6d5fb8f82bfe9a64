// Open, save and folder dialogs on screen.
#pragma once

#include <QStringList>
#include <QString>
#include <functional>
#include <map>
#include <string>

#include "platform/file_chooser.h"

class QWidget;

namespace korvan {

class Prompter;

class QtFileChooser final : public FileChooser {
 public:
  // `prompter`, when given, shows the dialog's boxes (replace a file? a typed name not found),
  // so they look like every other box of the program; without one the dialog shows its own.
  // `boxTitle`: the caption of the boxes the dialog itself raises (deleting a file, a folder it
  // cannot make); unset, the owner window's title.
  explicit QtFileChooser(std::function<QWidget*()> owner = {}, Prompter* prompter = nullptr,
                         std::function<QString()> boxTitle = {});

  std::optional<std::filesystem::path> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> SaveFile(const FileDialogRequest& request) override;
  std::optional<FileChoice> SaveFileChoice(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> ChooseFolder(const FileDialogRequest& request) override;
  std::vector<std::filesystem::path> OpenFiles(const FileDialogRequest& request) override;

  // The folder the last accepted dialog of `kind` chose in ("" when there was none this run).
  std::filesystem::path LastFolder(const std::string& kind) const;

 private:
  enum class Mode { Open, OpenMany, Save, Folder };
  struct Answer {
    QStringList files;  // empty when cancelled
    int filterIndex = 0;
  };
  std::optional<std::filesystem::path> Run(const FileDialogRequest& request, Mode mode);
  Answer RunDialog(const FileDialogRequest& request, Mode mode);
  // The caller's folder when it exists, else the one last used for the request's kind (the
  // working folder while there is none); "" leaves the choice to the dialog.
  std::filesystem::path StartFolder(const FileDialogRequest& request) const;

  std::function<QWidget*()> owner_;
  Prompter* prompter_;
  std::function<QString()> boxTitle_;
  std::map<std::string, std::filesystem::path> lastFolders_;
};

}  // namespace korvan
