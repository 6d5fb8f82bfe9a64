/*
 * Turns the patch library and the patch side of the resource tree into the plain values the patch
 * page shows. A tree node is resolved to its root and folder path. Packs are then picked from the
 * library by their forFirmware, superseded and group fields. Applied states are asked of the
 * PatchApplier at each call rather than read from stored flags, and Windows-1251 pack texts become
 * UTF-8 only here.
 */
#include "firmware/patch_page.h"

#include <algorithm>
#include <utility>

#include "core/markup.h"
#include "platform/cp1251.h"

namespace korvan {
namespace {

// Colours are 0x00BBGGRR, so green sits in the middle byte and red in the low byte.
constexpr std::uint32_t kGreen = 0x008000;
constexpr std::uint32_t kRed = 0x0000FF;

std::string SlashedText(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string Utf8(std::string_view cp1251) { return Cp1251ToUtf8(cp1251); }

// Marks where the upward walks in PatchFolderPath and PackListRows stop; the patches root and the
// updates root both count.
bool IsRoot(const ResourceNode& n) {
  return n.data.patchKind == PatchNodeKind::PatchesRoot || n.data.patchKind == PatchNodeKind::UpdatesRoot;
}

}  // namespace

std::string PatchFolderPath(const ResourceTreeModel& tree, ResourceNodeId node) {
  std::vector<std::string> parts;
  // Captions are gathered from the node upward and joined in reverse. A node B in folder A under
  // either root gives "A\B", and a root or an unknown node gives an empty path.
  for (const ResourceNode* n = tree.Node(node); n && !IsRoot(*n); n = tree.Node(n->parent)) parts.push_back(n->caption);
  std::string path;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (!path.empty()) path += "\\";
    path += *it;
  }
  return path;
}

std::vector<PackListRow> PackListRows(const PatchLibrary& library, const ResourceTreeModel& tree, ResourceNodeId node,
                                      PatchApplier& applier) {
  const ResourceNode* n = tree.Node(node);
  while (n && !IsRoot(*n)) n = tree.Node(n->parent);
  // A node whose parents reach no root is not on the patch side and lists nothing.
  if (!n) return {};
  return PackListRows(library, n->data.patchKind == PatchNodeKind::UpdatesRoot, PatchFolderPath(tree, node), applier);
}

std::vector<PackListRow> PackListRows(const PatchLibrary& library, bool updates, std::string_view folderPath,
                                      PatchApplier& applier) {
  std::vector<PackListRow> rows;
  const std::string path = SlashedText(folderPath);
  for (std::size_t i = 0; i < library.packs.size(); ++i) {
    const PatchPack& p = library.packs[i];
    // Superseded packs are listed only under the updates root, and the others only under the
    // patches root.
    if (!p.forFirmware || p.superseded != updates) continue;
    // A prefix test on the group, with both sides slashed alike, so the empty path of a root takes
    // every group.
    if (SlashedText(p.group).compare(0, path.size(), path) != 0) continue;
    const int index = static_cast<int>(i);
    rows.push_back({index, Utf8(p.title), Utf8(p.version), applier.PackApplied(index)});
  }
  return rows;
}

bool ComparePatchListItems(const PackListRow& a, const PackListRow& b) {
  // Names compare as plain bytes of their UTF-8 text. Only equal names fall to
  // ComparePatchVersions, which puts "10" after "2".
  if (a.name != b.name) return a.name < b.name;
  return ComparePatchVersions(a.version, b.version) < 0;
}

PackInfo PackInfoPanel(const PatchPack& pack, int packIndex, PatchApplier& applier) {
  PackInfo info;
  info.authors = Utf8(JoinAuthorNicks(pack.authors));
  // A pack without a version shows as "Version: 1".
  info.version = "Version: " + (pack.version.empty() ? std::string("1") : Utf8(pack.version));
  info.applied = applier.PackApplied(packIndex);
  info.status = AppliedMark(info.applied);
  info.statusColour = info.applied ? kGreen : kRed;
  const std::vector<std::string> subs = SubPackLines(pack);
  // Sub-pack numbers are the positions of the lines SubPackLines returns, and PackApplied is given
  // the same numbers.
  for (std::size_t r = 0; r < subs.size(); ++r) {
    const int sub = static_cast<int>(r);
    info.respacks.push_back({sub, Utf8(GetTagAttr(subs[r], "title")), applier.PackApplied(packIndex, sub),
                             GetTagAttr(subs[r], "default") == "yes"});
  }
  info.description = Utf8(pack.longText.empty() ? pack.shortText : pack.longText);
  return info;
}

std::string PatchDescriptionText(const PatchLibrary& library, int packIndex) {
  const PatchPack* p = library.Pack(packIndex);
  if (!p) return {};
  std::string text = Utf8(p->shortText) + "\r\nAuthors: " + Utf8(JoinAuthorNicks(p->authors)) +
                     "\r\nVersion: " + Utf8(p->version);
  // The superseding pack is named only when newerPack points at a pack in the library.
  if (p->superseded) {
    if (const PatchPack* newer = library.Pack(p->newerPack)) {
      text += "\r\nSuperseded by " + Utf8(newer->title) + " v" + Utf8(newer->version);
    }
  }
  return text;
}

std::string OldStylePatchDescription(std::string_view patchLine) {
  return Utf8(ReplaceAll(GetTagAttr(patchLine, "desc"), "\\n", "\r\n"));
}

std::string PackAuthorsText(const PatchPack& pack) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"nick", "Nickname: "}, {"fullname", "Full name: "}, {"email", "E-mail: "}, {"www", "Web: "},
      {"icq", "ICQ: "},       {"aim", "AIM: "},            {"yim", "YIM: "},      {"msnm", "MSNM: "}};
  std::string text;
  for (const std::string& author : pack.authors) {
    for (const auto& [key, label] : kLabels) {
      // Fields come in the order of kLabels, and an empty or absent field gives no line. The empty
      // line after an author is written even when all of its fields are empty.
      const std::string value = GetPipeField(author, key);
      if (!value.empty()) text += std::string(label) + Utf8(value) + "\n";
    }
    text += "\n";
  }
  return text;
}

}  // namespace korvan
