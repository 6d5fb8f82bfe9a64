// Patch packs: texts of the program's markup that describe byte changes, phone files, optional
// resource sub-packs, typed options and extra tree entries for one or more firmware versions.
// This file holds the records, the reading of one pack text, the version order and supersession;
// loading the files and the tree are in patch_library.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/image_save.h"
#include "firmware/resource_tree.h"

namespace korvan {

// One `block` of an `embedded` section, referred to as "embedded:" + id.
struct EmbeddedBlock {
  std::int32_t id = 0;
  std::string data;  // hex text as the pack gives it
};

// One `patchdata` section of a pack text. Texts are Windows-1251 as read.
struct PatchPack {
  std::string title;
  std::string group;  // a tree path, "/" or "\" between the components
  std::string version;
  std::string id;
  std::string shortText;  // "\n" in the file became CR LF
  std::string longText;
  // One text per author: "nick=", "fullname=", "email=", "www=", "icq=", "aim=", "yim=",
  // "msnm=" each followed by its value, in this order, joined by "|" (read with GetPipeField).
  std::vector<std::string> authors;
  std::string firmware;  // upper-cased
  std::string require;
  std::string replaces;
  std::vector<std::string> changes;   // the lines inside `changes`
  std::vector<std::string> respacks;  // every sub-pack's lines, opening and closing lines included
  std::vector<std::string> resmap;    // the lines inside `resmap`
  std::vector<std::string> options;   // the lines inside `options`
  // The embedded blocks of the text the pack came from, shared by its packs for the firmware.
  std::shared_ptr<const std::vector<EmbeddedBlock>> embedded;
  bool forFirmware = false;  // for the open firmware; the others keep their metadata only
  bool written = false;      // the applier wrote to the image for it
  bool superseded = false;
  int newerPack = -1;        // the pack that superseded it, -1 for none
  ResourceNodeId node = kNoNode;
  std::filesystem::path source;  // the file it was read from
};

// At most this many packs are kept: the 32-bit node value has 14 bits for the pack index, and
// the last index would make an options value look like a folder's.
inline constexpr std::size_t kMaxPatchPacks = 0x3FFF;

// The patch library: every pack found below the program folder, in file order. Packs that share
// an id are all kept; supersession compares them.
struct PatchLibrary {
  std::vector<PatchPack> packs;
  std::filesystem::path folder;           // below the program folder; empty: the whole folder
  std::vector<std::string> resmapLines;   // every `resmap` line of the shown packs, in tree order
  ResourceNodeId patchesRoot = kNoNode;
  ResourceNodeId updatesRoot = kNoNode;
  int currentPack = -1;                   // the pack shown in the information panel
  PendingPhoneFiles pending;              // phone files of applied packs
  bool requirementsFailed = false;        // the last apply stopped on unmet requirements
  std::vector<std::string> skipped;       // UTF-8, one line per pack file that could not be read

  const PatchPack* Pack(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < packs.size() ? &packs[static_cast<std::size_t>(index)]
                                                                        : nullptr;
  }
  PatchPack* Pack(int index) {
    return index >= 0 && static_cast<std::size_t>(index) < packs.size() ? &packs[static_cast<std::size_t>(index)]
                                                                        : nullptr;
  }
};

// Adds the packs of one text (its lines) to the library. `firmwareId` is the open image's id;
// packs for another firmware keep their metadata only. `source` names the file in the packs.
// Returns the number of packs added (stops adding at kMaxPatchPacks).
std::size_t ParsePatchPack(PatchLibrary& library, const std::vector<std::string>& lines, std::string_view firmwareId,
                           const std::filesystem::path& source = {});
// The same for a whole text, cut into lines as SplitDescriptionText cuts it, without copying them.
std::size_t ParsePatchPackText(PatchLibrary& library, std::string_view text, std::string_view firmwareId,
                               const std::filesystem::path& source = {});

// -1, 0 or 1. The decimal value of the leading digits decides ("10" after "2"); equal numbers
// fall back to the plain text order ("1.2" after "1.10"). Every version comparison uses this.
int ComparePatchVersions(std::string_view a, std::string_view b);

// Pack ids compare whole, with "\" and "/" the same; an empty id matches nothing.
bool SamePackId(std::string_view a, std::string_view b);
// Whether a `replaces` list (ids separated by ",") names `id`.
bool ReplacesNames(std::string_view replaces, std::string_view id);

// Both passes of supersession over the packs for the firmware, in library order. First: each
// pack H, against every other pack K: when H's `replaces` names K's id, K is superseded by H;
// when K shares H's id or title and is not yet superseded, the older of the two is superseded by
// the newer, and H stops at the first K newer than it. Second: a pack not yet superseded goes
// when a superseded pack's group and title (its folder) lie in its group and it is not newer.
// The result is that of the pairwise comparison; the work grows with the packs, not their pairs.
void ResolveSupersession(PatchLibrary& library);

}  // namespace korvan
