// The resource tree of an open binary image: the lines of its `bin` element in the current
// description become nodes, each carrying the description line (and item) it stands for. The
// walk also records the anchors the editors use without searching again, and the settings the
// `bin` line gives the image. Everything here is rebuilt from scratch at every open and reload.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"

namespace korvan {

// What a node on the patch side stands for.
enum class PatchNodeKind : std::uint8_t {
  None,             // an image-side node
  PatchesRoot,      // the packs in force
  UpdatesRoot,      // the superseded packs
  Folder,           // a group folder below one of the roots
  Pack,             // pack `patchIndex`
  Options,          // the options of pack `patchIndex`
  ResourceMapLine,  // line `patchIndex` of the patch library's resource-map lines
};

// What a tree node stands for. On the image side, `lineIndex` is the node's line in the
// current description and `high` is 0, the 1-based item of a table element (iconstable,
// imgtable, fonttable, colorthemes), or the line of the enclosing pictable, mmftable or langtable
// of an img, mmf or lang inside one. The patch side keeps its own values in `high` and says
// what it is, without the 16-bit limits, in `patchKind` and `patchIndex`.
struct ResourceNodeData {
  std::uint32_t lineIndex = 0;
  std::uint32_t high = 0;
  bool patchSide = false;
  PatchNodeKind patchKind = PatchNodeKind::None;
  std::uint32_t patchIndex = 0;

  // A patch-side value; `high` gets the 32-bit form's high half (all bits for roots and
  // folders, 0x8000 + pack, 0xC000 + pack for options, the line for a resource-map node).
  static ResourceNodeData PatchNode(PatchNodeKind kind, std::uint32_t index = 0) {
    ResourceNodeData d;
    d.lineIndex = kPatchSideLow;
    d.patchSide = true;
    d.patchKind = kind;
    d.patchIndex = index;
    switch (kind) {
      case PatchNodeKind::Pack: d.high = 0x8000u | (index & 0x3FFFu); break;
      case PatchNodeKind::Options: d.high = 0xC000u | (index & 0x3FFFu); break;
      case PatchNodeKind::ResourceMapLine: d.high = index & 0xFFFFu; break;
      default: d.high = 0xFFFFu; break;
    }
    return d;
  }

  static constexpr std::uint32_t kPatchSideLow = 0xFFFF;
  // The 32-bit form (low half the line, high half the rest; 0xFFFF low for the patch side).
  // Lines or values above 16 bits do not survive it; the typed form is what nodes carry.
  std::uint32_t Packed() const;
  static ResourceNodeData FromPacked(std::uint32_t value);
  friend bool operator==(const ResourceNodeData&, const ResourceNodeData&) = default;
};

// A node index into ResourceTreeModel::nodes; kNoNode for none.
using ResourceNodeId = int;
inline constexpr ResourceNodeId kNoNode = -1;

struct ResourceNode {
  std::string caption;  // Windows-1251
  ResourceNodeData data;
  ResourceNodeId parent = kNoNode;
  std::vector<ResourceNodeId> children;
  bool expanded = false;  // shown unfolded (the root always is)
};

// Nodes in the order they were made: a parent always comes before its children, so creating
// view items in index order under their parent's item rebuilds the tree. Node 0 is the root.
// The open image has one: the builder makes it, the patch side appends to it, and a node's id
// (its index) is how everyone names it.
struct ResourceTreeModel {
  std::vector<ResourceNode> nodes;
  bool empty() const { return nodes.empty(); }
  ResourceNodeId root() const { return nodes.empty() ? kNoNode : 0; }
  const ResourceNode* Node(ResourceNodeId id) const {
    return id >= 0 && static_cast<std::size_t>(id) < nodes.size() ? &nodes[static_cast<std::size_t>(id)] : nullptr;
  }
  // False when there is no such node or it has that caption already.
  bool SetCaption(ResourceNodeId id, std::string caption) {
    if (Node(id) == nullptr) return false;
    std::string& own = nodes[static_cast<std::size_t>(id)].caption;
    if (own == caption) return false;
    own = std::move(caption);
    return true;
  }
};

// The phone's screen from the description's `screen` element.
struct PhoneScreen {
  bool present = false;
  int width = 0;
  int height = 0;
  std::string skinFile;  // a plain file name (Windows-1251) in the program folder; "" for none
};
// The skin file's full path below `programFolder`, or nullopt when there is none.
std::optional<std::filesystem::path> SkinPath(const std::filesystem::path& programFolder,
                                              const PhoneScreen& screen);

// What the editors read about the open image's tree; every field at its reset value unless the
// description set it during this build.
struct ResourceTreeAnchors {
  std::uint32_t langPointerTable = 0;
  std::uint32_t languageRecordLength = 4;
  std::uint32_t stringRecordLength = 4;
  std::uint32_t languageRecordLengthDec = 4;
  std::uint32_t stringRecordLengthDec = 4;
  bool forceUtf = false;
  ResourceNodeId languagesNode = kNoNode;
  int currentLanguage = 3;
  ResourceNodeId bigIconsNode = kNoNode;
  std::string bigIconsLang;
  ResourceNodeId groupIconsNode = kNoNode;
  std::string groupIconsLang;
  ResourceNodeId smallIconsNode = kNoNode;
  std::string smallIconsLine;
  ResourceNodeId melodyTableNode = kNoNode;
  std::uint32_t fontTableOfs = 0;
  std::uint32_t fontHeightOfs = 0;
  std::uint32_t fontCount = 0;
  std::uint32_t fontRecordLength = 0;
  PhoneScreen screen;
};

// What the `bin` line gives the image.
struct BinSettings {
  std::uint32_t baseAddress = 0;
  bool hasBase = false;         // the line has a `base` attribute
  std::string mode;             // "", "C100" or "D500"
  int monoPolarity = 1;
  std::uint64_t defaultEnd = 0;
  std::uint64_t freeStart = 0;  // from the `cfg` line; 0 when the element has none
  std::uint64_t freeEnd = 0;
  bool hasCfg = false;
};

// The name of the `bin` attribute that gives the used end without moved blocks.
inline constexpr std::string_view kDefaultEndAttribute = "defaultend";
// Table elements get at most this many item nodes; a larger `count` is cut with a warning.
inline constexpr std::uint32_t kMaxTableItems = 4096;
// The whole tree holds at most this many nodes, whatever the description asks for; the rest is
// left out with one warning.
inline constexpr std::size_t kMaxTreeNodes = 32768;
// Font names read from the image for captions are at most this long.
inline constexpr std::uint64_t kMaxImageCaption = 64;
// Screens larger than this in either direction are cut with a warning.
inline constexpr int kMaxScreenSide = 2048;

struct ResourceTreeBuild {
  ResourceTreeModel tree;
  ResourceTreeAnchors anchors;
  BinSettings settings;
  int binLine = 0;
  int binEndLine = 0;                 // 0 when the element has no `</bin>`
  std::vector<std::string> warnings;  // UTF-8, one per problem met
};

// The `bin` line's settings alone.
BinSettings ReadBinSettings(std::string_view binLine);

// Builds the tree of the `bin` element at `binLine` of `lines` for an image whose id is
// `firmwareId` (bytes). `image` is only read, for captions that come from the image (font
// heights and, in "C100" mode as the `bin` line gives it, font names); every read is bounded by
// the used bytes. A `binLine` outside `lines` gives an empty tree and a warning.
ResourceTreeBuild BuildResourceTree(const DescriptionLines& lines, int binLine, std::string_view firmwareId,
                                    const FirmwareImage& image);

// Puts the per-image state of a fresh open on the image: free area, default end, template id,
// mode and polarity back to their start values (the buffer and what the file gave stay).
void ResetImageDescriptionState(FirmwareImage& image);
// Applies the settings of a build. `fileBase` is the base an S-record file gave (nullopt for raw
// images and S-record files without data): it stays the image's base, and the returned text
// (UTF-8) warns when the description's `base` differs from it; otherwise the text is empty and
// the base is the description's (0 without a `base`).
std::string ApplyBinSettings(FirmwareImage& image, const BinSettings& settings,
                             std::optional<std::uint32_t> fileBase);

}  // namespace korvan
