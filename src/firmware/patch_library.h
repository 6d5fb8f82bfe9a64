// Loading the patch library from the pack files below the program folder, and the patch side of
// the resource tree: the packs in force under one root, the superseded ones under another, each
// in the folders of its group, with its options node and its resource-map entries.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/progress_sink.h"
#include "firmware/patch_pack.h"
#include "firmware/resource_tree.h"

namespace korvan {

class FirmwareView;

// Captions of the patch side.
inline constexpr std::string_view kPatchesRootCaption = "Patch packs";
inline constexpr std::string_view kUpdatesRootCaption = "Superseded packs";
inline constexpr std::string_view kOptionsCaption = "Options";

struct PatchLoadRequest {
  std::filesystem::path programFolder;
  std::string firmwareId;           // the open image's id (bytes)
  ProgressSink* progress = nullptr;  // moved from 0 to 100 over the files
  FirmwareView* view = nullptr;      // the label in the status bar's second part
};

struct PatchLoadReport {
  std::size_t files = 0;  // pack files read
  std::size_t packs = 0;
  std::vector<std::string> skipped;  // UTF-8, one line per file or entry left out
  // UTF-8, naming every skipped file once; empty when all were read.
  std::string Message() const;
};

// Replaces the library's packs with those of every pack file below programFolder / folder
// (nothing when that folder does not exist) and resolves supersession. A file that cannot be
// read is left out and named in the report; the others load.
PatchLoadReport LoadPatchLibrary(PatchLibrary& library, const PatchLoadRequest& request);

// Descends from `node` through the child whose caption equals each component of `path` ("\"
// and "/" separate them, empty components are passed over), creating a missing one as the last
// child with a folder value. The given node for an empty path; kNoNode stands for the top level.
ResourceNodeId EnsureTreePath(ResourceTreeModel& tree, ResourceNodeId node, std::string_view path);

// Drops every patch-side node from the tree (they follow the image's nodes).
void RemovePatchNodes(ResourceTreeModel& tree);

// Adds the patch side for the library's packs for the firmware to `tree` (after removing an
// earlier one): sets the roots, each pack's node and the resource-map lines. A library without
// such packs adds nothing.
void BuildPatchTree(PatchLibrary& library, ResourceTreeModel& tree);

}  // namespace korvan
