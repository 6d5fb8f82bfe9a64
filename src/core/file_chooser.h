// Open, save and folder dialogs as domain code sees them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvan {

struct FileDialogRequest {
  std::string title;                 // UTF-8
  std::string filter;                // "Pictures (*.bmp *.png);;All files (*)"
  std::filesystem::path initialFolder;
  std::string initialName;           // UTF-8
  std::string defaultExtension;      // without the dot, "" for none
  bool confirmOverwrite = true;      // save dialogs
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  virtual std::optional<std::filesystem::path> OpenFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> SaveFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> ChooseFolder(const FileDialogRequest& request) = 0;
};

}  // namespace korvan
