#include "firmware/patch_service.h"

namespace korvan {

void PatchLibraryStore::CreatePackList() { library_ = PatchLibrary{}; }

void PatchLibraryStore::CreateFileLists() {
  library_.resmapLines.clear();
  library_.skipped.clear();
}

void PatchLibraryStore::FreePatchLibrary() { library_ = PatchLibrary{}; }

PatchLibraryStore::Loaded PatchLibraryStore::LoadForImage(const FirmwareImage& image, const ResourceTreeModel& imageTree,
                                                          bool reload, ProgressSink* progress, FirmwareView* view) {
  Loaded out;
  out.tree = imageTree;
  if (!reload) {
    // Opening an image searches the whole program folder.
    library_.folder.clear();
    PatchLoadRequest request{programFolder_, image.firmwareId, progress, view};
    const PatchLoadReport report = LoadPatchLibrary(library_, request);
    PatchLoadReport fresh;
    for (const std::string& s : report.skipped)
      if (named_.insert(s).second) fresh.skipped.push_back(s);
    out.message = fresh.Message();
  }
  BuildPatchTree(library_, out.tree);
  return out;
}

void PatchLibraryStore::ForgetTreeRoots() {
  library_.patchesRoot = library_.updatesRoot = kNoNode;
  library_.currentPack = -1;
  for (PatchPack& p : library_.packs) p.node = kNoNode;
}

std::function<void(bool reload)> PatchLibraryOpenHook(PatchLibraryStore& store, const ImageSession& session,
                                                      FirmwareView* view, Prompter* prompter, ProgressSink* progress) {
  return [&store, &session, view, prompter, progress](bool reload) {
    PatchLibraryStore::Loaded loaded = store.LoadForImage(session.image(), session.tree(), reload, progress, view);
    if (view && loaded.tree.nodes.size() != session.tree().nodes.size()) view->SetResourceTree(loaded.tree);
    if (prompter && !loaded.message.empty()) prompter->MessageBox(loaded.message, "", mb::Ok | mb::IconWarning);
  };
}

}  // namespace korvan
