// The file dialogs of the firmware side and the editor pages go through these two choosers,
// stacked on the program's own: each kind of file starts in the folder last chosen for it (the
// open image's folder until then), and an export or save dialog never hands back one of the open
// image's own files. Only the image's Save bypasses the second.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_chooser.h"
#include "platform/prompter.h"

namespace korvan {

// Gives every request that names a kind the folder last chosen or noted for that kind, or the
// fallback folder (the open image's) before there is one. A request that names its own folder
// keeps it.
class FolderMemoryChooser final : public FileChooser {
 public:
  FolderMemoryChooser(FileChooser& inner, std::function<std::filesystem::path()> fallbackFolder);

  std::optional<std::filesystem::path> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> SaveFile(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> ChooseFolder(const FileDialogRequest& request) override;
  std::optional<FileChoice> SaveFileChoice(const FileDialogRequest& request) override;
  std::vector<std::filesystem::path> OpenFiles(const FileDialogRequest& request) override;
  void NoteFolder(const std::string& kind, const std::filesystem::path& folder) override;

  // The folder the last choice of `kind` was made in ("" when none was made).
  std::filesystem::path LastFolder(const std::string& kind) const;

 private:
  FileDialogRequest Prepared(const FileDialogRequest& request) const;
  void Remember(const FileDialogRequest& request, const std::filesystem::path& folder);

  FileChooser& inner_;
  std::function<std::filesystem::path()> fallbackFolder_;
  std::map<std::string, std::filesystem::path> lastFolders_;
};

// Refuses, with a warning box, a save dialog's choice that is one of the open image's own files
// and opens the dialog again; open and folder dialogs pass unchanged.
class OwnFileGuardChooser final : public FileChooser {
 public:
  OwnFileGuardChooser(FileChooser& inner, Prompter* prompter, std::function<bool(const std::filesystem::path&)> isOwnFile);

  std::optional<std::filesystem::path> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> SaveFile(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> ChooseFolder(const FileDialogRequest& request) override;
  std::optional<FileChoice> SaveFileChoice(const FileDialogRequest& request) override;
  std::vector<std::filesystem::path> OpenFiles(const FileDialogRequest& request) override;
  void NoteFolder(const std::string& kind, const std::filesystem::path& folder) override;

 private:
  // True when `path` may be written; otherwise the box has been shown.
  bool Allowed(const std::filesystem::path& path);

  FileChooser& inner_;
  Prompter* prompter_;
  std::function<bool(const std::filesystem::path&)> isOwnFile_;
};

// The refusal every writer shows for one of the open image's own files.
std::string OwnFileRefusal(const std::filesystem::path& path);

}  // namespace korvan
