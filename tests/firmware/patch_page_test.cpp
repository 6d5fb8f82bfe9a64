/*
 * Checks what the patch page shows for one small library: pack lists per folder, their order, the
 * information panel and the description texts. PageRig loads four packs, resolves supersession and
 * builds the resource tree, in that order, before each test reads from it. Clock v2 is pack 0,
 * Clock v1 is pack 1 and is superseded by it, Font is pack 2 and Alpha is pack 3.
 */
#include "firmware/patch_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "firmware/description_lines.h"
#include "firmware/patch_library.h"
#include "support/fakes.h"
#include "support/pack_text.h"

namespace korvan {
namespace {

using testing::PackSection;

struct PageRig {
  FirmwareImage image;
  PatchLibrary library;
  testing::ScriptedPrompter prompter;
  // Declared after library, image and prompter, so those members are already built when their
  // addresses are handed to the applier.
  PatchApplier applier{{&library, &image, &prompter}};
  ResourceTreeModel tree;

  PageRig() {
    // The changes write at 0x10 to 0x40, which lies inside this 0x100-byte image.
    EXPECT_TRUE(image.Allocate(0x100).ok);
    image.SetUsedEnd(0x100);
    const std::string text =
        PackSection(
            "Clock", "2", "Looks\\Screen",
            "<changes>\n<nord offset=\"0x10\" from=\"00\" to=\"01\">\n</changes>\n"
            "<respack title=\"Red\" default=\"yes\">\n<nord offset=\"0x11\" from=\"00\" to=\"02\">\n</respack>\n"
            "<respack title=\"Blue\">\n</respack>\n",
            "<author nickname=\"ann\" fullname=\"Ann A\" icq=\"42\">\n<author nickname=\"bob\">\n"
            "<description short=\"Short\\ntext\" />\n") +
        PackSection("Clock", "1", "Looks\\Screen",
                    "<changes>\n<nord offset=\"0x20\" from=\"00\" to=\"01\">\n</changes>\n") +
        PackSection("Font", "", "Looks/Fonts",
                    "<changes>\n<nord offset=\"0x30\" from=\"00\" to=\"01\">\n</changes>\n") +
        PackSection("Alpha", "1", "Looks", "<changes>\n<nord offset=\"0x40\" from=\"00\" to=\"01\">\n</changes>\n");
    ParsePatchPack(library, SplitDescriptionText(text), "DMOA100");
    ResolveSupersession(library);
    // A root node is put at the front of the tree before the patch folders are built.
    tree.nodes.push_back({"BIN", {}, kNoNode, {}});
    BuildPatchTree(library, tree);
  }
  ResourceNodeId Folder(ResourceNodeId root, std::string_view path) { return EnsureTreePath(tree, root, path); }
};

TEST(PatchPage, PackListOfAFolder) {
  PageRig rig;
  // Applies the Font pack so that its row shows as applied.
  rig.applier.ApplyPatchPack(2, -1, true);
  const ResourceNodeId looks = rig.Folder(rig.library.patchesRoot, "Looks");
  EXPECT_EQ(PatchFolderPath(rig.tree, looks), "Looks");
  // Font lives in Looks/Fonts yet appears under Looks, and only one Clock row appears because v1
  // is listed under the updates root.
  std::vector<PackListRow> rows = PackListRows(rig.library, rig.tree, looks, rig.applier);
  std::sort(rows.begin(), rows.end(), ComparePatchListItems);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "Alpha");
  EXPECT_EQ(rows[1].name, "Clock");
  EXPECT_EQ(rows[2].name, "Font");
  EXPECT_TRUE(rows[2].applied);
  EXPECT_FALSE(rows[1].applied);
  const ResourceNodeId fonts = rig.Folder(rig.library.patchesRoot, "Looks/Fonts");
  // Asked for with a slash, the path comes back with a backslash.
  EXPECT_EQ(PatchFolderPath(rig.tree, fonts), "Looks\\Fonts");
  EXPECT_EQ(PackListRows(rig.library, rig.tree, fonts, rig.applier).size(), 1u);
  // Only superseded packs under the updates root.
  rows = PackListRows(rig.library, rig.tree, rig.library.updatesRoot, rig.applier);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].version, "1");
  // Names order first, then versions by value: "2" before "10".
  EXPECT_TRUE(ComparePatchListItems({0, "A", "2"}, {0, "A", "10"}));
  EXPECT_FALSE(ComparePatchListItems({0, "B", "1"}, {0, "A", "10"}));
}

TEST(PatchPage, InformationPanelAndTexts) {
  PageRig rig;
  PackInfo info = PackInfoPanel(rig.library.packs[0], 0, rig.applier);
  EXPECT_EQ(info.authors, "ann, bob");
  EXPECT_EQ(info.version, "Version: 2");
  EXPECT_FALSE(info.applied);
  // The not-applied colour; after applying it becomes 0x008000.
  EXPECT_EQ(info.statusColour, 0x0000FFu);
  ASSERT_EQ(info.respacks.size(), 2u);
  EXPECT_EQ(info.respacks[0].title, "Red");
  // Red starts ticked because of default="yes".
  EXPECT_TRUE(info.respacks[0].ticked);
  EXPECT_FALSE(info.respacks[1].ticked);
  EXPECT_EQ(info.description, "Short\r\ntext");
  // Applies pack 0 with its first resource pack, which the panel then reports as applied.
  rig.applier.ApplyPackClick(0, {0});
  info = PackInfoPanel(rig.library.packs[0], 0, rig.applier);
  EXPECT_TRUE(info.applied);
  EXPECT_EQ(info.statusColour, 0x008000u);
  EXPECT_TRUE(info.respacks[0].applied);
  // The Font pack, built with an empty version argument, still shows version 1.
  EXPECT_EQ(PackInfoPanel(rig.library.packs[2], 2, rig.applier).version, "Version: 1");

  // A superseded pack's text names the newer pack's title and version.
  EXPECT_EQ(PatchDescriptionText(rig.library, 1), "\r\nAuthors: \r\nVersion: 1\r\nSuperseded by Clock v2");
  EXPECT_EQ(PackAuthorsText(rig.library.packs[0]), "Nickname: ann\nFull name: Ann A\nICQ: 42\n\nNickname: bob\n\n");
  EXPECT_EQ(OldStylePatchDescription("<patch title=\"x\" desc=\"a\\nb\">"), "a\r\nb");
}

}  // namespace
}  // namespace korvan
