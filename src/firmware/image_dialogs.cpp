/*
 * Two FileChooser wrappers, each forwarding every call to an inner chooser. FolderMemoryChooser
 * fills in a request's starting folder from a per-kind map and writes the folder of each accepted
 * choice back into that map. OwnFileGuardChooser reopens a save dialog until the user picks a path
 * that the isOwnFile test does not claim, or cancels. Its open and folder calls, and NoteFolder,
 * pass straight through to the inner chooser.
 */
#include "firmware/image_dialogs.h"

#include <utility>

#include "platform/status.h"

namespace korvan {
namespace fs = std::filesystem;

std::string OwnFileRefusal(const fs::path& path) {
  return QuotedPath(path.filename()) + " is a file of the open image; only Save may replace it. Choose another name.";
}

FolderMemoryChooser::FolderMemoryChooser(FileChooser& inner, std::function<fs::path()> fallbackFolder)
    : inner_(inner), fallbackFolder_(std::move(fallbackFolder)) {}

fs::path FolderMemoryChooser::LastFolder(const std::string& kind) const {
  const auto it = lastFolders_.find(kind);
  return it == lastFolders_.end() ? fs::path() : it->second;
}

FileDialogRequest FolderMemoryChooser::Prepared(const FileDialogRequest& request) const {
  FileDialogRequest r = request;
  // A request with its own folder, or with no kind, passes unchanged. The fallback is called only
  // when the kind has nothing remembered, so it gives the folder current at each such dialog
  // rather than a stored one.
  if (!r.initialFolder.empty() || r.kind.empty()) return r;
  r.initialFolder = LastFolder(r.kind);
  if (r.initialFolder.empty() && fallbackFolder_) r.initialFolder = fallbackFolder_();
  return r;
}

void FolderMemoryChooser::Remember(const FileDialogRequest& request, const fs::path& folder) {
  NoteFolder(request.kind, folder);
}

void FolderMemoryChooser::NoteFolder(const std::string& kind, const fs::path& folder) {
  // An empty kind or folder is ignored, so it never erases a remembered folder; a later choice of
  // the same kind overwrites the earlier one.
  if (!kind.empty() && !folder.empty()) lastFolders_[kind] = folder;
}

std::optional<fs::path> FolderMemoryChooser::OpenFile(const FileDialogRequest& request) {
  std::optional<fs::path> chosen = inner_.OpenFile(Prepared(request));
  // Only an accepted choice updates the memory, with the chosen file's parent folder; a cancel
  // leaves the memory as it was.
  if (chosen) Remember(request, chosen->parent_path());
  return chosen;
}

std::optional<fs::path> FolderMemoryChooser::SaveFile(const FileDialogRequest& request) {
  std::optional<fs::path> chosen = inner_.SaveFile(Prepared(request));
  if (chosen) Remember(request, chosen->parent_path());
  return chosen;
}

std::optional<fs::path> FolderMemoryChooser::ChooseFolder(const FileDialogRequest& request) {
  std::optional<fs::path> chosen = inner_.ChooseFolder(Prepared(request));
  // A folder dialog's choice is itself the folder to remember.
  if (chosen) Remember(request, *chosen);
  return chosen;
}

std::optional<FileChoice> FolderMemoryChooser::SaveFileChoice(const FileDialogRequest& request) {
  std::optional<FileChoice> chosen = inner_.SaveFileChoice(Prepared(request));
  if (chosen) Remember(request, chosen->path.parent_path());
  return chosen;
}

std::vector<fs::path> FolderMemoryChooser::OpenFiles(const FileDialogRequest& request) {
  std::vector<fs::path> chosen = inner_.OpenFiles(Prepared(request));
  // With several files chosen, the first one's parent folder stands for the whole selection.
  if (!chosen.empty()) Remember(request, chosen.front().parent_path());
  return chosen;
}

OwnFileGuardChooser::OwnFileGuardChooser(FileChooser& inner, Prompter* prompter,
                                         std::function<bool(const fs::path&)> isOwnFile)
    : inner_(inner), prompter_(prompter), isOwnFile_(std::move(isOwnFile)) {}

bool OwnFileGuardChooser::Allowed(const fs::path& path) {
  // The choice passes when there is no test, when the path is empty, or when the test does not
  // claim it. Without a prompter a claimed path is still refused, only without the box.
  if (!isOwnFile_ || path.empty() || !isOwnFile_(path)) return true;
  if (prompter_) prompter_->MessageBox(OwnFileRefusal(path), "", mb::Ok | mb::IconWarning);
  return false;
}

std::optional<fs::path> OwnFileGuardChooser::OpenFile(const FileDialogRequest& request) { return inner_.OpenFile(request); }

std::optional<fs::path> OwnFileGuardChooser::SaveFile(const FileDialogRequest& request) {
  // Each refusal reopens the same request, so the loop ends only on an allowed path or on a
  // cancel, which is an empty optional.
  for (;;) {
    std::optional<fs::path> chosen = inner_.SaveFile(request);
    if (!chosen || Allowed(*chosen)) return chosen;
  }
}

std::optional<fs::path> OwnFileGuardChooser::ChooseFolder(const FileDialogRequest& request) {
  return inner_.ChooseFolder(request);
}

std::optional<FileChoice> OwnFileGuardChooser::SaveFileChoice(const FileDialogRequest& request) {
  for (;;) {
    std::optional<FileChoice> chosen = inner_.SaveFileChoice(request);
    if (!chosen || Allowed(chosen->path)) return chosen;
  }
}

std::vector<fs::path> OwnFileGuardChooser::OpenFiles(const FileDialogRequest& request) {
  return inner_.OpenFiles(request);
}

void OwnFileGuardChooser::NoteFolder(const std::string& kind, const fs::path& folder) { inner_.NoteFolder(kind, folder); }

}  // namespace korvan
