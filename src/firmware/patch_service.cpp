/*
 * Keeps the program's one patch library and builds its part of an open image's resource tree.
 * JoinImageSession ties the store to a session's events: each built tree gets the patch side, with
 * unreadable pack files as notices, and a close clears the pack node references. ReloadPatchSide
 * reads the packs again inside the session's tree change. named_ is shared across loads, so each
 * unreadable file is reported once.
 */
#include "firmware/patch_service.h"

namespace korvan {

void PatchLibraryStore::CreatePackList() { library_ = PatchLibrary{}; }

void PatchLibraryStore::CreateFileLists() {
  // Only these two lists are cleared; the loaded packs stay.
  library_.resmapLines.clear();
  library_.skipped.clear();
}

void PatchLibraryStore::FreePatchLibrary() { library_ = PatchLibrary{}; }

std::string PatchLibraryStore::AddPatchSide(const FirmwareImage& image, ResourceTreeModel& tree, bool reload,
                                            ProgressSink* progress, FirmwareView* view) {
  std::string message;
  if (!reload) {
    // Opening an image searches the whole program folder.
    library_.folder.clear();
    PatchLoadRequest request{programFolder_, image.firmwareId, progress, view};
    const PatchLoadReport report = LoadPatchLibrary(library_, request);
    PatchLoadReport fresh;
    // A file already named in an earlier load is left out of the message.
    for (const std::string& s : report.skipped)
      if (named_.insert(s).second) fresh.skipped.push_back(s);
    message = fresh.Message();
  }
  BuildPatchTree(library_, tree);
  // The root index is checked against the tree before the nodes vector is indexed with it.
  if (library_.patchesRoot != kNoNode && tree.Node(library_.patchesRoot) != nullptr)
    tree.nodes[static_cast<std::size_t>(library_.patchesRoot)].expanded = true;
  return message;
}

void PatchLibraryStore::ForgetTreeRoots() {
  // After a close these indexes would point into whatever tree is built next.
  library_.patchesRoot = library_.updatesRoot = kNoNode;
  library_.currentPack = -1;
  for (PatchPack& p : library_.packs) p.node = kNoNode;
}

void JoinImageSession(PatchLibraryStore& store, ImageSession& session, FirmwareView* view, ProgressSink* progress) {
  session.Events().treeBuilt.Join([&store, view, progress](TreeBuiltEvent& e) {
    std::string message = store.AddPatchSide(e.image, e.build.tree, e.reload, progress, view);
    if (!message.empty()) e.notices.push_back(std::move(message));
  });
  session.Events().closed.Join([&store] { store.ForgetTreeRoots(); });
}

void ReloadPatchSide(PatchLibraryStore& store, ImageSession& session, FirmwareView* view, Prompter* prompter,
                     ProgressSink* progress) {
  std::string message;
  session.ChangeTree([&](ResourceTreeModel& tree) {
    const bool hadPatchSide = store.Library().patchesRoot != kNoNode || store.Library().updatesRoot != kNoNode;
    message = store.AddPatchSide(session.image(), tree, false, progress, view);
    // A tree that had a patch side before or has one now reports a change, so a side that vanished
    // still counts.
    return hadPatchSide || store.Library().patchesRoot != kNoNode || store.Library().updatesRoot != kNoNode;
  });
  if (prompter && !message.empty()) prompter->MessageBox(message, "", mb::Ok | mb::IconWarning);
}

}  // namespace korvan
