// The program's one patch library behind the start-up controller's PatchLibraryService, and the
// step of an image open that loads it and adds the patch side to the resource tree.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "core/app_services.h"
#include "platform/progress_sink.h"
#include "platform/prompter.h"
#include "firmware/image_session.h"
#include "firmware/patch_library.h"

namespace korvan {

class PatchLibraryStore final : public PatchLibraryService {
 public:
  explicit PatchLibraryStore(std::filesystem::path programFolder = {}) : programFolder_(std::move(programFolder)) {}

  void SetProgramFolder(std::filesystem::path folder) { programFolder_ = std::move(folder); }
  const std::filesystem::path& programFolder() const { return programFolder_; }

  // PatchLibraryService.
  void CreatePackList() override;
  void CreateFileLists() override;
  void FreePatchLibrary() override;

  PatchLibrary& Library() { return library_; }
  const PatchLibrary& Library() const { return library_; }

  struct Loaded {
    ResourceTreeModel tree;  // the image's nodes followed by the patch side
    std::string message;     // UTF-8: the pack files not named before that could not be read
  };
  // An image open: the packs below the whole program folder are read again (unless `reload`,
  // which keeps them) for the image's firmware, and the patch side is added to a copy of the
  // image's tree.
  Loaded LoadForImage(const FirmwareImage& image, const ResourceTreeModel& imageTree, bool reload,
                      ProgressSink* progress = nullptr, FirmwareView* view = nullptr);
  // A close: the tree nodes of the packs are gone.
  void ForgetTreeRoots();

 private:
  std::filesystem::path programFolder_;
  PatchLibrary library_;
  std::set<std::string> named_;  // skipped files already named to the user
};

// The hook an ImageSession calls after showing the tree: loads the library, shows the tree with
// the patch side through `view`, and names unreadable pack files once in a warning box.
std::function<void(bool reload)> PatchLibraryOpenHook(PatchLibraryStore& store, const ImageSession& session,
                                                      FirmwareView* view, Prompter* prompter,
                                                      ProgressSink* progress = nullptr);

}  // namespace korvan
