/*
 * Maps description lines and tree nodes to the editor that handles them. A line is classified by
 * the first tag text it contains, and EditorPageOfKind turns that kind into a page number.
 * DecodeNodeValue splits a node's 32-bit value into a description line and item, or into one of
 * the patch-side targets. EditorPageFromSelection picks the page from the selection flags.
 */
#include "editors/resource_kind.h"

namespace korvan {

namespace {
struct TagRule {
  std::string_view text;
  ResourceKind kind;
};
// The order decides: "<iconstable" before "<imgtable", "<lang " before "<langlist " ...
constexpr TagRule kRules[] = {
    {"<iconstable", ResourceKind::IconsTable}, {"<imgtable", ResourceKind::ImgTable},
    {"<lang ", ResourceKind::Lang},            {"<langlist ", ResourceKind::LangList},
    {"<keybind ", ResourceKind::KeyBind},      {"<patches ", ResourceKind::Patches},
    {"<fonttable ", ResourceKind::FontTable},  {"<colorthemes ", ResourceKind::ColorThemes},
    {"<menus ", ResourceKind::Menus},          {"<mmf ", ResourceKind::Mmf},
    {"<img ", ResourceKind::Img},
};
}  // namespace

// A plain substring search, so a tag text anywhere in the line counts, even inside an attribute
// value.
ResourceKind ClassifyResourceLine(std::string_view line) {
  for (const TagRule& r : kRules)
    if (line.find(r.text) != std::string_view::npos) return r.kind;
  return ResourceKind::None;
}

int EditorPageOfKind(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::Img:
    case ResourceKind::ImgTable: return 0;
    case ResourceKind::Mmf: return 1;
    case ResourceKind::IconsTable: return 2;
    case ResourceKind::Lang:
    case ResourceKind::LangList: return 3;
    case ResourceKind::KeyBind: return 4;
    case ResourceKind::Patches: return 5;
    case ResourceKind::FontTable: return 6;
    case ResourceKind::ColorThemes: return 7;
    case ResourceKind::Menus: return 8;
    case ResourceKind::None: break;
  }
  return -1;
}

NodeRef DecodeNodeValue(std::uint32_t value) {
  NodeRef r;
  if ((value & 0xFFFF) != 0xFFFF) {
    r.target = NodeTarget::DescriptionLine;
    r.line = value & 0xFFFF;
    r.item = value >> 16;
    return r;
  }
  const std::uint32_t u = value >> 16;
  // Tested before the top-bit cases, because 0xFFFF >> 14 is also 3 and would otherwise read as
  // the options of pack 0x3FFF.
  if (u == 0xFFFF) {
    r.target = NodeTarget::PackRoot;
  } else if ((u >> 14) == 3) {
    r.target = NodeTarget::PackOptions;
    r.pack = u & 0x3FFF;
  } else if ((u >> 14) == 2) {
    r.target = NodeTarget::Pack;
    r.pack = u & 0x3FFF;
  } else {
    r.target = NodeTarget::ResourceMapLine;
    r.line = u;
  }
  return r;
}

// The description side copies the typed fields directly. The patch side rebuilds the 32-bit form
// with a low half of 0xFFFF so it decodes the same way as a raw value.
NodeRef DecodeNode(const ResourceNodeData& data) {
  if (!data.patchSide) {
    NodeRef r;
    r.line = data.lineIndex;
    r.item = data.high;
    return r;
  }
  return DecodeNodeValue(0xFFFFu | ((data.high & 0xFFFFu) << 16));
}

// The first set flag wins; the image flag is never tested because the image page is the fallback
// 0.
int EditorPageFromSelection(const EditorSelection& s) {
  if (s.icon) return 2;
  if (s.melody) return 1;
  if (s.strings) return 3;
  if (s.keyBindings) return 4;
  if (s.oldPatches) return 5;
  if (s.font) return 6;
  if (s.colorThemes) return 7;
  if (s.menus) return 8;
  if (s.packPage) return 5;
  if (s.packOptions) return 9;
  return 0;
}

}  // namespace korvan
