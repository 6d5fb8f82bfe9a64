// Tree captions in the current language: icon tables by their `lang` rules, melodies and other
// leaves by their own `lang` attribute, and the language menu built from the languages node.
// Everything works on the plain tree model; over a session, captions change through it and the
// window follows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editors/language_table.h"
#include "firmware/description_lines.h"
#include "firmware/image_session.h"
#include "firmware/resource_tree.h"

namespace korvan {

// The conversion flags the string page last set (they also choose how titles read elsewhere).
struct LanguageState {
  bool shownForceUtf = false;  // the shown table's forceutf; cleared at every new selection
  bool oldVariant = false;     // the last shown `lang` table's xlat="old"; cleared by a `langlist`
  PhoneTextMode Mode(const FirmwareImage& image) const { return {image.modeC100(), shownForceUtf, oldVariant}; }
  // A new tree selection: the shown table's forceutf no longer holds; the old variant stays.
  void NewSelection() { shownForceUtf = false; }
};

// What relabelling reads.
struct TreeLabelSource {
  const FirmwareImage& image;
  const DescriptionLines& lines;
  const ResourceTreeAnchors& anchors;
  LanguageState state;
  LangStringContext Context() const { return {MainTableOf(anchors), state.Mode(image)}; }
};

// One rule of an icon table's `lang` attribute: children from..to (counted from 1) are captioned
// with string `first` + i - from, after string `prefix` and ": " when prefix is above 0.
struct LabelRule {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::uint32_t prefix = 0;
  std::uint32_t first = 0;
};
// "table;from-to=prefix,first;..." (the table number is not used: the current language is).
std::vector<LabelRule> ParseLabelRules(std::string_view rule);

// Labelling stops before this child number (at most 81 children are captioned).
inline constexpr std::uint32_t kLabelChildLimit = 82;

// Captions the children of `tableNode` (and, in step, those of `twinNode`) by the rule. Returns
// the nodes whose caption changed. Nothing happens without a main table, a rule or the node.
std::vector<ResourceNodeId> LabelTreeFromSpec(ResourceTreeModel& tree, const TreeLabelSource& src,
                                              ResourceNodeId tableNode, ResourceNodeId twinNode,
                                              std::string_view rule);
// The big icons with the small icons as their twin, then the group icons.
std::vector<ResourceNodeId> RelabelIconNodes(ResourceTreeModel& tree, const TreeLabelSource& src);
// Every leaf below `node` whose line has `lang`="table,index" takes that string of the current
// language when it is not empty.
std::vector<ResourceNodeId> RelabelTree(ResourceTreeModel& tree, const TreeLabelSource& src, ResourceNodeId node);
// What an open and a change of language do: the icon nodes and the melody table.
std::vector<ResourceNodeId> RelabelForLanguage(ResourceTreeModel& tree, const TreeLabelSource& src);

// The language menu as plain data: one radio item per child of the languages node.
struct LanguageMenuItem {
  std::string caption;  // Windows-1251, the child's caption
  int tag = 0;          // the child's position, 0-based
  bool checked = false;
};
struct LanguageMenu {
  bool changed = false;  // false: no languages node, the menu stays as it is
  bool visible = false;
  std::vector<LanguageMenuItem> items;
};
LanguageMenu BuildLanguageMenu(const ResourceTreeModel& tree, const ResourceTreeAnchors& anchors, bool show);

// A click on a language item: the current language becomes the tag; the menu is built again and
// the captions follow. The caller shows the selected resource again.
struct LanguageChange {
  LanguageMenu menu;
  std::vector<ResourceNodeId> relabelled;
};
LanguageChange SelectLanguage(ResourceTreeModel& tree, ResourceTreeAnchors& anchors, const FirmwareImage& image,
                              const DescriptionLines& lines, const LanguageState& state, int tag);

// The same over the open image of a session (`lines`: the current description's lines); the
// captions change through the session.
LanguageChange SelectLanguage(ImageSession& session, const DescriptionLines& lines, const LanguageState& state, int tag);

// Captions in the current language for a built tree, before it is shown.
void LabelTreeAtOpen(ResourceTreeBuild& build, const DescriptionLines& lines, const FirmwareImage& image);
// Joins LabelTreeAtOpen to every tree the session builds.
void JoinTreeLabels(ImageSessionEvents& events);

}  // namespace korvan
