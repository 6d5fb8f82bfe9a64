// What the patch page shows, as plain values: the pack list of a folder of the patch side, one
// pack's information panel with its sub-packs, the description box, the authors box and the
// list's sort order. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/patch_applier.h"
#include "firmware/patch_pack.h"
#include "firmware/resource_tree.h"

namespace korvan {

// The status marks of packs, sub-packs and old-style patches.
inline constexpr std::string_view kAppliedMark = "Applied";
inline constexpr std::string_view kNotAppliedMark = "Not applied";
inline std::string_view AppliedMark(bool applied) { return applied ? kAppliedMark : kNotAppliedMark; }

struct PackListRow {
  int pack = 0;
  std::string name;
  std::string version;
  bool applied = false;
};

// The folder path of a patch-side node: the captions from it up to (not including) its root,
// joined with "\"; empty for a root.
std::string PatchFolderPath(const ResourceTreeModel& tree, ResourceNodeId node);

// The rows for a root or folder node: every pack for the firmware below the same root (the
// superseded ones under the updates root, the others under the patches root) whose group begins
// with the node's folder path ("\" and "/" alike), with its state read from the image.
std::vector<PackListRow> PackListRows(const PatchLibrary& library, const ResourceTreeModel& tree, ResourceNodeId node,
                                      PatchApplier& applier);
// The same for a folder given by its path (Windows-1251 captions joined with "") below the
// updates root (`updates`) or the patches root.
std::vector<PackListRow> PackListRows(const PatchLibrary& library, bool updates, std::string_view folderPath,
                                      PatchApplier& applier);

// The list's sort: by name as text, then by version.
bool ComparePatchListItems(const PackListRow& a, const PackListRow& b);

struct RespackRow {
  int subPack = 0;
  std::string title;
  bool applied = false;
  bool ticked = false;  // default="yes"
};

struct PackInfo {
  std::string authors;       // the nicks joined with ", "
  std::string version;       // "Version: " and the version, "1" when it has none
  bool applied = false;
  std::string status;        // the state in words
  std::uint32_t statusColour = 0;  // 0x00BBGGRR: green when applied, red otherwise
  std::vector<RespackRow> respacks;  // the group is shown only when there is one
  std::string description;   // the long text, else the short one
};
PackInfo PackInfoPanel(const PatchPack& pack, int packIndex, PatchApplier& applier);

// The description box for a selected list row in pack mode.
std::string PatchDescriptionText(const PatchLibrary& library, int pack);
// The description box for an old-style patch line: its `desc` with "\n" turned into line breaks.
std::string OldStylePatchDescription(std::string_view patchLine);

// The authors box: each non-empty field of each author on its own line, an empty line after
// each author.
std::string PackAuthorsText(const PatchPack& pack);

}  // namespace korvan
