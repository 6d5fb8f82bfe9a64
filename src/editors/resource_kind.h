// Which editor a description line belongs to, what a tree node's value points at, and which
// editor page the selection flags call for.
#pragma once

#include <cstdint>
#include <string_view>

#include "firmware/resource_tree.h"

namespace korvan {

enum class ResourceKind {
  None,
  IconsTable,   // "<iconstable"
  ImgTable,     // "<imgtable"
  Lang,         // "<lang "
  LangList,     // "<langlist "
  KeyBind,      // "<keybind "
  Patches,      // "<patches "
  FontTable,    // "<fonttable "
  ColorThemes,  // "<colorthemes "
  Menus,        // "<menus "
  Mmf,          // "<mmf "
  Img,          // "<img "
};

// The first of the tag texts, tested in the fixed order above, that occurs anywhere in the line
// (case-sensitive). An `img` whose title contains "<lang " is therefore a string table.
ResourceKind ClassifyResourceLine(std::string_view line);

// The editor page of each kind (page numbers of EditorPages); -1 for None.
int EditorPageOfKind(ResourceKind kind);

// What a node's 32-bit value stands for.
enum class NodeTarget {
  DescriptionLine,  // line = low half, item = high half
  PackRoot,         // patch side, u = 0xFFFF: the list of packs
  Pack,             // patch side, u >> 14 = 2: one pack (index u & 0x3FFF)
  PackOptions,      // patch side, u >> 14 = 3: a pack's options
  ResourceMapLine,  // patch side, anything else: line u of the resource-map lines, item 0
};

struct NodeRef {
  NodeTarget target = NodeTarget::DescriptionLine;
  std::uint32_t line = 0;  // description line, or resource-map line on the patch side
  std::uint32_t item = 0;  // item number / enclosing table line; 0 on the patch side
  std::uint32_t pack = 0;  // Pack and PackOptions
  bool patchSide() const { return target != NodeTarget::DescriptionLine; }
};

// A low half of 0xFFFF marks the patch side; every other value is a description node, whatever
// its line index (0x8000 and above included).
NodeRef DecodeNodeValue(std::uint32_t value);
// The same for the typed node value: `high` holds the patch side's value u.
NodeRef DecodeNode(const ResourceNodeData& data);

// The selected flags of every editor state, as SelectEditorPage tests them.
struct EditorSelection {
  bool image = false;
  bool icon = false;
  bool melody = false;
  bool strings = false;
  bool keyBindings = false;
  bool oldPatches = false;
  bool font = false;
  bool colorThemes = false;
  bool menus = false;
  bool packPage = false;
  bool packOptions = false;
};

// Icon 2, melody 1, strings 3, key bindings 4, old patches 5, font 6, colour themes 7, menus 8,
// pack page 5, pack options 9, in that order; none of them gives 0 (the image page).
int EditorPageFromSelection(const EditorSelection& s);

}  // namespace korvan
