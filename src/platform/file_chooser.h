// Open, save and folder dialogs as domain code sees them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

struct FileDialogRequest {
  std::string title;                 // UTF-8
  std::string filter;                // "Pictures (*.bmp *.png);;All files (*)"
  std::filesystem::path initialFolder;
  std::string initialName;           // UTF-8
  std::string defaultExtension;      // without the dot, "" for none
  bool confirmOverwrite = true;      // save dialogs
  std::string kind;  // names the kind of file ("firmware", "picture", ...); the chooser starts in the folder last used for it
};

struct FileChoice { std::filesystem::path path; int filterIndex = 0; };  // index into the ";;"-separated filter

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  virtual std::optional<std::filesystem::path> OpenFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> SaveFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> ChooseFolder(const FileDialogRequest& request) = 0;
  virtual std::optional<FileChoice> SaveFileChoice(const FileDialogRequest& request);  // default: SaveFile with index 0
  // A folder of a kind used without a dialog (typed in): a chooser that remembers folders starts
  // the kind's next dialog there. Others ignore it.
  virtual void NoteFolder(const std::string& kind, const std::filesystem::path& folder) {
    (void)kind;
    (void)folder;
  }
  // Several existing files at once; empty when cancelled. A chooser that offers only one file
  // at a time gives that one.
  virtual std::vector<std::filesystem::path> OpenFiles(const FileDialogRequest& request) {
    std::vector<std::filesystem::path> files;
    if (std::optional<std::filesystem::path> one = OpenFile(request); one && !one->empty()) files.push_back(*one);
    return files;
  }
};

inline std::optional<FileChoice> FileChooser::SaveFileChoice(const FileDialogRequest& request) {
  std::optional<std::filesystem::path> path = SaveFile(request);
  if (!path) return std::nullopt;
  return FileChoice{std::move(*path), 0};
}

}  // namespace korvan
