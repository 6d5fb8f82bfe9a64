/*
 * Rewrites resource tree captions with strings from the image's language table in the current
 * language. Icon tables are labelled by a rule string of numbered ranges, and melody leaves by the
 * lang attribute of their description lines. Each relabel returns the ids whose captions it set,
 * in order, so callers can show those changes. SelectLanguage first stores the language in the
 * anchors, then rebuilds the menu and relabels. The session overload runs this inside
 * ChangeCaptions, and JoinTreeLabels hooks LabelTreeAtOpen onto the tree-built event so a new tree
 * is labelled once.
 */
#include "editors/tree_labels.h"

#include "core/markup.h"

namespace korvan {

namespace {

bool SetCaption(ResourceTreeModel& tree, ResourceNodeId id, const std::string& caption,
                std::vector<ResourceNodeId>& changed) {
  // An id is recorded as changed only when the tree accepts the caption.
  if (!tree.SetCaption(id, caption)) return false;
  changed.push_back(id);
  return true;
}

}  // namespace

// Pieces are split at ';'. For example, "5,1-3=10,20;4-6=0,30" gives from 1, to 3, prefix 10,
// first 20, and then from 4, to 6, prefix 0, first 30. An empty rule yields no rules.
std::vector<LabelRule> ParseLabelRules(std::string_view rule) {
  std::vector<LabelRule> rules;
  std::size_t pos = 0;
  while (pos <= rule.size()) {
    const std::size_t end = std::min(rule.find(';', pos), rule.size());
    std::string_view piece = rule.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) continue;  // the table number
    // The table number may also stand before the first rule with a ",".
    if (const std::size_t comma = piece.find(','); comma < piece.find('-') && comma < eq) {
      piece.remove_prefix(comma + 1);
    }
    const std::size_t dash = piece.find('-');
    const std::size_t eq2 = piece.find('=');
    // A piece with no dash before its '=' is skipped.
    if (dash == std::string_view::npos || dash > eq2) continue;
    const std::string_view right = piece.substr(eq2 + 1);
    const std::size_t comma = right.find(',');
    LabelRule r;
    r.from = LeadingDecimal32(piece.substr(0, dash));
    r.to = LeadingDecimal32(piece.substr(dash + 1, eq2 - dash - 1));
    r.prefix = LeadingDecimal32(right.substr(0, comma));
    // Without a comma, the first string index is 0.
    r.first = comma == std::string_view::npos ? 0 : LeadingDecimal32(right.substr(comma + 1));
    rules.push_back(r);
  }
  return rules;
}

std::vector<ResourceNodeId> LabelTreeFromSpec(ResourceTreeModel& tree, const TreeLabelSource& src,
                                              ResourceNodeId tableNode, ResourceNodeId twinNode,
                                              std::string_view rule) {
  std::vector<ResourceNodeId> changed;
  const LangStringContext ctx = src.Context();
  const ResourceNode* table = tree.Node(tableNode);
  if (!ctx.main.present() || rule.empty() || table == nullptr || table->children.empty()) return changed;
  const std::vector<ResourceNodeId> children = table->children;
  std::vector<ResourceNodeId> twins;
  if (const ResourceNode* twin = tree.Node(twinNode)) twins = twin->children;
  const int language = src.anchors.currentLanguage;
  std::size_t child = 0;
  // i counts strings from 1 and only advances inside a rule whose range holds it, so each rule
  // continues from where the last one left i.
  std::uint32_t i = 1;
  for (const LabelRule& r : ParseLabelRules(rule)) {
    while (r.from <= i && i <= r.to) {
      std::string caption;
      if (r.prefix > 0) caption = GetLangString(src.image, ctx, language, r.prefix, false) + ": ";
      // For example, with rule 1-3 prefix 10 first 20, i = 2 gives string 10, then ": ", then
      // string 21.
      caption += GetLangString(src.image, ctx, language, std::int64_t{r.first} + i - r.from, false);
      // An unreadable string still stands for its icon: the child keeps the caption it had and
      // the next string goes to the next child, so no later caption lands on the wrong icon.
      if (caption != ": ") {
        // An empty caption with no prefix keeps the child's caption but still moves on. The twin
        // table's child at the same position takes the same caption.
        if (!caption.empty()) {
          SetCaption(tree, children[child], caption, changed);
          if (child < twins.size()) SetCaption(tree, twins[child], caption, changed);
        }
        ++child;
      }
      ++i;
      // Labelling ends at kLabelChildLimit strings or when the table runs out of children.
      if (i >= kLabelChildLimit || child >= children.size()) return changed;
    }
  }
  return changed;
}

std::vector<ResourceNodeId> RelabelIconNodes(ResourceTreeModel& tree, const TreeLabelSource& src) {
  const ResourceTreeAnchors& a = src.anchors;
  // The big icons carry the small icons as twins; the group icons have none. Their changed ids are
  // returned in that order.
  std::vector<ResourceNodeId> changed = LabelTreeFromSpec(tree, src, a.bigIconsNode, a.smallIconsNode, a.bigIconsLang);
  const std::vector<ResourceNodeId> more = LabelTreeFromSpec(tree, src, a.groupIconsNode, kNoNode, a.groupIconsLang);
  changed.insert(changed.end(), more.begin(), more.end());
  return changed;
}

std::vector<ResourceNodeId> RelabelTree(ResourceTreeModel& tree, const TreeLabelSource& src, ResourceNodeId node) {
  std::vector<ResourceNodeId> changed;
  if (tree.Node(node) == nullptr) return changed;
  const LangStringContext ctx = src.Context();
  std::vector<ResourceNodeId> pending{node};
  while (!pending.empty()) {
    const ResourceNodeId id = pending.back();
    pending.pop_back();
    const ResourceNode* n = tree.Node(id);
    if (n == nullptr) continue;
    if (!n->children.empty()) {
      // Children are pushed in reverse, so they are taken off the stack in tree order. Only leaves
      // are labelled.
      pending.insert(pending.end(), n->children.rbegin(), n->children.rend());
      continue;
    }
    if (n->data.patchSide || n->data.lineIndex == 0 || n->data.lineIndex >= src.lines.size()) continue;
    const std::string lang = GetTagAttr(src.lines[n->data.lineIndex], "lang");
    const std::size_t comma = lang.find(',');
    if (lang.empty() || comma == std::string::npos) continue;
    // The string index is the number after the first comma of the lang attribute.
    const std::int64_t index = ParseNumber(std::string_view(lang).substr(comma + 1));
    const std::string caption = GetLangString(src.image, ctx, src.anchors.currentLanguage, index, ctx.main.forceUtf);
    if (!caption.empty()) SetCaption(tree, id, caption, changed);
  }
  return changed;
}

std::vector<ResourceNodeId> RelabelForLanguage(ResourceTreeModel& tree, const TreeLabelSource& src) {
  std::vector<ResourceNodeId> changed = RelabelIconNodes(tree, src);
  const std::vector<ResourceNodeId> melodies = RelabelTree(tree, src, src.anchors.melodyTableNode);
  changed.insert(changed.end(), melodies.begin(), melodies.end());
  return changed;
}

LanguageMenu BuildLanguageMenu(const ResourceTreeModel& tree, const ResourceTreeAnchors& anchors, bool show) {
  LanguageMenu menu;
  const ResourceNode* languages = tree.Node(anchors.languagesNode);
  if (languages == nullptr) return menu;
  // A missing languages node leaves the menu unchanged; otherwise the menu is marked changed even
  // when it is hidden.
  menu.changed = true;
  menu.visible = show;
  if (!show) return menu;
  int position = 0;
  for (ResourceNodeId child : languages->children) {
    const ResourceNode* n = tree.Node(child);
    // Each item holds its position among the languages and is checked when that position is the
    // current language.
    menu.items.push_back({n != nullptr ? n->caption : std::string(), position, position == anchors.currentLanguage});
    ++position;
  }
  return menu;
}

LanguageChange SelectLanguage(ResourceTreeModel& tree, ResourceTreeAnchors& anchors, const FirmwareImage& image,
                              const DescriptionLines& lines, const LanguageState& state, int tag) {
  // Set first, because both the menu and the relabel read anchors.currentLanguage.
  anchors.currentLanguage = tag;
  LanguageChange change;
  change.menu = BuildLanguageMenu(tree, anchors, true);
  change.relabelled = RelabelForLanguage(tree, TreeLabelSource{image, lines, anchors, state});
  return change;
}

LanguageChange SelectLanguage(ImageSession& session, const DescriptionLines& lines, const LanguageState& state,
                              int tag) {
  // The same change, with each caption it makes shown.
  LanguageChange change;
  (void)session.ChangeCaptions([&](ResourceTreeModel& tree) {
    change = SelectLanguage(tree, session.anchors(), session.image(), lines, state, tag);
    // The relabelled ids are handed back, so the session knows which captions to show.
    return change.relabelled;
  });
  return change;
}

void LabelTreeAtOpen(ResourceTreeBuild& build, const DescriptionLines& lines, const FirmwareImage& image) {
  // A fresh LanguageState is used, and the changed ids are dropped, since nothing is shown yet.
  RelabelForLanguage(build.tree, TreeLabelSource{image, lines, build.anchors, LanguageState{}});
}

void JoinTreeLabels(ImageSessionEvents& events) {
  events.treeBuilt.Join([](TreeBuiltEvent& e) { LabelTreeAtOpen(e.build, e.lines, e.image); });
}

}  // namespace korvan
