// The program's one patch library behind the start-up controller's PatchLibraryService, and its
// part in the open image: the patch side of the image's one resource tree.
#pragma once

#include <filesystem>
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

  // The packs below the whole program folder read again for the image's firmware (unless
  // `reload`, which keeps those read) and the patch side put in `tree`, the image's own tree, in
  // place of an earlier one; the packs in force show unfolded. Returns what to tell the user
  // (UTF-8): the pack files not named before that could not be read, "" for none.
  std::string AddPatchSide(const FirmwareImage& image, ResourceTreeModel& tree, bool reload,
                           ProgressSink* progress = nullptr, FirmwareView* view = nullptr);
  // A close: the tree nodes of the packs are gone.
  void ForgetTreeRoots();

 private:
  std::filesystem::path programFolder_;
  PatchLibrary library_;
  std::set<std::string> named_;  // skipped files already named to the user
};

// The store's part in the session: every built tree of a binary image gets the patch side (the
// unreadable pack files as a notice of the open), and a close forgets the roots. `view` shows
// the loading label.
void JoinImageSession(PatchLibraryStore& store, ImageSession& session, FirmwareView* view = nullptr,
                      ProgressSink* progress = nullptr);

// After the patch server's downloads: the packs read again, the patch side of the open image's
// tree rebuilt and the tree shown again; unreadable pack files are named in a warning box.
void ReloadPatchSide(PatchLibraryStore& store, ImageSession& session, FirmwareView* view, Prompter* prompter,
                     ProgressSink* progress = nullptr);

}  // namespace korvan
