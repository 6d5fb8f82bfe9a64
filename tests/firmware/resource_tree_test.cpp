/*
 * Checks BuildResourceTree, which walks a firmware description's lines from a given start line to
 * the closing bin line and returns a tree of captioned nodes, the anchors it noted for languages,
 * icons, melodies, fonts and the screen, the bin and cfg settings, and warnings. Each node carries
 * the line it came from and a second number: the enclosing table's line, or an item's number
 * within a generated table. The tests also cover the two functions that use those settings
 * afterwards: ApplyBinSettings copies them into a FirmwareImage, and SkinPath turns the screen
 * entry into a file path.
 */
#include "firmware/resource_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/moved_blocks.h"

namespace korvan {
namespace {

// A Windows-1251 title: "Русский".
const std::string kRussian = "\xD0\xF3\xF1\xF1\xEA\xE8\xE9";

// Indented description lines, with each line's index in a trailing comment so expectations can
// name it. They cover every element kind, a comment before the bin line, an empty line, a dir line
// and an img after the closing line; dir, the empty line and that last img produce no node.
DescriptionLines FixtureLines() {
  return {
      "; a comment line before the element",                                                   // 0
      "<bin name=\"t.bin\" id=\"DMOT\" idofs=\"0x0\" base=\"0x10000000\" defaultend=\"0x800\" "
      "deflang=\"5\" mono=\"0\">",                                                             // 1
      " <cfg freestart=\"0x800\" freeend=\"0x1000\">",                                          // 2
      " <group title=\"Pictures\">",                                                           // 3
      "  <img ofs=\"0x10\">",                                                                  // 4
      "  <img title=\"Logo\" ofs=\"0x20\">",                                                   // 5
      "  <img ofs=\"0x30\">",                                                                  // 6
      " </group>",                                                                             // 7
      " <group>",                                                                              // 8
      "  <img ofs=\"0x40\">",                                                                  // 9
      " </group>",                                                                             // 10
      " <pictable title=\"Table\" ofs=\"0x100\" count=\"2\">",                                  // 11
      "  <img index=\"0\" title=\"P0\">",                                                      // 12
      "  <img index=\"1\">",                                                                   // 13
      " </pictable>",                                                                          // 14
      " <iconstable title=\"Big\" type=\"bigicons\" lang=\"7\" count=\"3\">",                   // 15
      " <iconstable title=\"Grp\" type=\"groupicons\" item=\"Icon\" lang=\"2\" count=\"2\">",    // 16
      " <imgtable title=\"Small\" type=\"smallicons\" item=\"S\" count=\"2\">",                  // 17
      " <mmftable title=\"Tunes\">",                                                           // 18
      "  <mmf index=\"0\">",                                                                   // 19
      "  <mmf title=\"Ring\" index=\"1\">",                                                    // 20
      " </mmftable>",                                                                          // 21
      " <langtable title=\"Strings\" type=\"main\" ofs=\"0x200\" reclen1=\"0x10\" reclen2=\"12\" forceutf=\"1\">",  // 22
      "  <lang index=\"0\">",                                                                  // 23
      "  <lang index=\"1\" title=\"" + kRussian + "\">",                                       // 24
      " </langtable>",                                                                         // 25
      " <langtable title=\"Messages\" type=\"msgs\" ofs=\"0x300\" reclen1=\"4\">",              // 26
      "  <lang index=\"0\">",                                                                  // 27
      " </langtable>",                                                                         // 28
      " <keybind keys=\"1\">",                                                                 // 29
      " <langlist ofs=\"1\">",                                                                 // 30
      " <patches>",                                                                            // 31
      " <menus>",                                                                              // 32
      " <fonttable ofs=\"0x400\" heightofs=\"0x500\" count=\"3\" reclen=\"16\" titles=\"0=Small,11=Huge,1=Big\">",  // 33
      " <colorthemes title=\"Themes\" count=\"2\">",                                           // 34
      " <screen filename=\"skin.bmp\" width=\"128\" height=\"160\">",                          // 35
      "  ;<img ofs=\"1\">",                                                                    // 36: data, not a comment
      ";<img ofs=\"1\">",                                                                      // 37: comment
      "",                                                                                      // 38
      " <dir name=\"x\">",                                                                     // 39
      "</bin>",                                                                                // 40
      "<img ofs=\"9\">",                                                                       // 41: after the element
  };
}

// The font table's heightofs points at 0x500, so these three bytes become the font heights 12, 16
// and 20 in the captions. The used end of 0x1000 keeps those reads inside the image.
FirmwareImage FixtureImage() {
  FirmwareImage image;
  EXPECT_TRUE(image.Allocate(0x2000).ok);
  image.SetUsedEnd(0x1000);
  image.bytes()[0x500] = 12;
  image.bytes()[0x501] = 16;
  image.bytes()[0x502] = 20;
  return image;
}

// One node in depth-first order: its caption, line index, second number and depth below the
// starting node.
struct Flat {
  std::string caption;
  std::uint32_t line;
  std::uint32_t high;
  int depth;
};

// Pre-order walk, so a parent always comes before its children in the output and the order matches
// the expected list.
void Flatten(const ResourceTreeModel& tree, ResourceNodeId id, int depth, std::vector<Flat>& out) {
  const ResourceNode* n = tree.Node(id);
  out.push_back({n->caption, n->data.lineIndex, n->data.high, depth});
  for (ResourceNodeId c : n->children) Flatten(tree, c, depth + 1, out);
}

TEST(ResourceTree, FixtureCoversEveryElementKind) {
  const FirmwareImage image = FixtureImage();
  const ResourceTreeBuild b = BuildResourceTree(FixtureLines(), 1, "DMOT", image);
  EXPECT_TRUE(b.warnings.empty());
  EXPECT_EQ(b.binLine, 1);
  EXPECT_EQ(b.binEndLine, 40);

  std::vector<Flat> got;
  Flatten(b.tree, b.tree.root(), 0, got);
  const std::vector<Flat> expected = {
      {"BIN (DMOT)", 1, 0, 0},
      {"Pictures", 3, 0, 1},
      {"Image 1", 4, 0, 2},
      {"Logo", 5, 0, 2},
      {"Image 2", 6, 0, 2},
      {"Group 1", 8, 0, 1},
      {"Image 1", 9, 0, 2},  // the item counter starts again after a group
      {"Table", 11, 0, 1},
      {"P0", 12, 11, 2},
      {"Image 1", 13, 11, 2},
      {"Big", 15, 0, 1},
      {"Item 1", 15, 1, 2},
      {"Item 2", 15, 2, 2},
      {"Item 3", 15, 3, 2},
      {"Grp", 16, 0, 1},
      {"Icon 1", 16, 1, 2},
      {"Icon 2", 16, 2, 2},
      {"Small", 17, 0, 1},
      {"S 1", 17, 1, 2},
      {"S 2", 17, 2, 2},
      {"Tunes", 18, 0, 1},
      {"Melody 1", 19, 18, 2},
      {"Ring", 20, 18, 2},
      {"Strings", 22, 0, 1},
      {"Language 1", 23, 22, 2},
      {kRussian, 24, 22, 2},
      {"Messages", 26, 0, 1},
      {"Language 1", 27, 26, 2},
      {"Key binding 1", 29, 0, 1},
      {"Operator list 2", 30, 0, 1},
      {"Patches 3", 31, 0, 1},
      {"Menus 4", 32, 0, 1},
      {"Font", 33, 0, 1},
      {"Font 12: Small", 33, 1, 2},
      {"Font 16: Big", 33, 2, 2},  // "11=Huge" does not count for font 1
      {"Font 20", 33, 3, 2},
      {"Themes", 34, 0, 1},
      {"Theme 1", 34, 1, 2},
      {"Theme 2", 34, 2, 2},
      {"Image 5", 36, 0, 1},
  };
  // The size check comes first so that the indexed comparisons below cannot read past either
  // vector.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].caption, expected[i].caption);
    EXPECT_EQ(got[i].line, expected[i].line);
    EXPECT_EQ(got[i].high, expected[i].high);
    EXPECT_EQ(got[i].depth, expected[i].depth);
  }
  // Parents come before their children, so the view can be filled in index order.
  for (std::size_t i = 1; i < b.tree.nodes.size(); ++i) EXPECT_LT(b.tree.nodes[i].parent, static_cast<int>(i));

  // Anchors keep node ids, so lineOf maps each id back to its description line to compare against
  // the fixture indices.
  const ResourceTreeAnchors& a = b.anchors;
  auto lineOf = [&](ResourceNodeId id) { return static_cast<int>(b.tree.Node(id)->data.lineIndex); };
  EXPECT_EQ(a.langPointerTable, 0x200u);
  EXPECT_EQ(a.languageRecordLength, 0x10u);
  EXPECT_EQ(a.languageRecordLengthDec, 0u);  // "0x10" read as decimal
  EXPECT_EQ(a.stringRecordLength, 12u);
  EXPECT_EQ(a.stringRecordLengthDec, 12u);
  EXPECT_TRUE(a.forceUtf);
  EXPECT_EQ(lineOf(a.languagesNode), 22);
  // Taken from deflang="5" on the bin line.
  EXPECT_EQ(a.currentLanguage, 5);
  EXPECT_EQ(lineOf(a.bigIconsNode), 15);
  EXPECT_EQ(a.bigIconsLang, "7");
  EXPECT_EQ(lineOf(a.groupIconsNode), 16);
  EXPECT_EQ(a.groupIconsLang, "2");
  EXPECT_EQ(lineOf(a.smallIconsNode), 17);
  // The whole small-icons line is kept verbatim, not just its attributes.
  EXPECT_EQ(a.smallIconsLine, FixtureLines()[17]);
  EXPECT_EQ(lineOf(a.melodyTableNode), 18);
  EXPECT_EQ(a.fontTableOfs, 0x400u);
  EXPECT_EQ(a.fontHeightOfs, 0x500u);
  EXPECT_EQ(a.fontCount, 3u);
  // Taken from reclen="16"; fonts are read at fontTableOfs plus index times this length.
  EXPECT_EQ(a.fontRecordLength, 16u);
  EXPECT_TRUE(a.screen.present);
  EXPECT_EQ(a.screen.width, 128);
  EXPECT_EQ(a.screen.height, 160);
  EXPECT_EQ(a.screen.skinFile, "skin.bmp");

  const BinSettings& s = b.settings;
  EXPECT_EQ(s.baseAddress, 0x10000000u);
  EXPECT_TRUE(s.hasBase);
  EXPECT_EQ(s.monoPolarity, 0);
  EXPECT_EQ(s.defaultEnd, 0x800u);
  EXPECT_TRUE(s.hasCfg);
  EXPECT_EQ(s.freeStart, 0x800u);
  EXPECT_EQ(s.freeEnd, 0x1000u);
  // With no mode attribute the mode stays empty; the C100 test below shows how a mode changes font
  // naming.
  EXPECT_EQ(s.mode, "");
}

// The second langtable has no type, reclen1 or forceutf, yet it replaces the first as
// languagesNode. Its pointer table and record length of 4 replace the first table's values and
// forceUtf is cleared, while the decimal length set by the first table survives.
TEST(ResourceTree, LaterTableWithoutReclen1BecomesTheMainOne) {
  const DescriptionLines lines = {
      "<bin id=\"X\">",
      "<langtable type=\"main\" ofs=\"0x10\" reclen1=\"8\" forceutf=\"1\">",
      "</langtable>",
      "<langtable title=\"Second\" ofs=\"0x20\">",
      "<lang index=\"0\">",
      "</langtable>",
      "</bin>",
  };
  FirmwareImage image;
  const ResourceTreeBuild b = BuildResourceTree(lines, 0, "X", image);
  EXPECT_EQ(b.tree.Node(b.anchors.languagesNode)->caption, "Second");
  EXPECT_EQ(b.anchors.langPointerTable, 0x20u);
  EXPECT_EQ(b.anchors.languageRecordLength, 4u);
  EXPECT_EQ(b.anchors.languageRecordLengthDec, 8u);  // only set when present: kept from the first
  EXPECT_FALSE(b.anchors.forceUtf);
  // A langtable with no title is captioned "Languages".
  EXPECT_EQ(b.tree.nodes[1].caption, "Languages");
}

// In C100 mode font captions are read as zero-terminated strings from ofs + index * reclen, and
// the titles attribute is ignored. Worked case: item 2 at 0x420 runs over 0x20 bytes of 'x' to the
// used end 0x440. Item 3 at 0x430 starts inside those bytes. Item 4 at 0x440 lies past the used
// end and gets an empty caption.
TEST(ResourceTree, C100FontNamesComeFromTheImageBounded) {
  FirmwareImage image;
  ASSERT_TRUE(image.Allocate(0x1000).ok);
  image.SetUsedEnd(0x440);
  image.ImageWriteBytes(0x400, std::string_view("Small\0", 6));
  image.ImageWriteBytes(0x410, std::string_view("Big\0", 4));
  image.ImageFill(0x420, 0x20, 'x');  // runs to the used end without a terminator
  const DescriptionLines lines = {
      "<bin id=\"X\" mode=\"C100\">",
      "<fonttable title=\"Fonts\" ofs=\"0x400\" reclen=\"16\" count=\"5\" titles=\"0=Ignored\">",
      "</bin>",
  };
  const ResourceTreeBuild b = BuildResourceTree(lines, 0, "X", image);
  const ResourceNode& table = b.tree.nodes[1];
  ASSERT_EQ(table.children.size(), 5u);
  EXPECT_EQ(b.tree.Node(table.children[0])->caption, "Small");
  EXPECT_EQ(b.tree.Node(table.children[1])->caption, "Big");
  EXPECT_EQ(b.tree.Node(table.children[2])->caption, std::string(0x20, 'x'));
  EXPECT_EQ(b.tree.Node(table.children[4])->caption, "");  // past the used end
  EXPECT_EQ(b.settings.mode, "C100");
}

// Oversized counts (too large, overflowing, or negative) and an oversized screen width are cut
// with warnings, and the skin name with path parts is dropped. The font at index 15 reads 0xFF,
// the image's last byte, which is zero, and so gets "Font 0".
TEST(ResourceTree, HugeCountsAreCutWithAWarningAndReadsStayInside) {
  FirmwareImage image;
  ASSERT_TRUE(image.Allocate(0x100).ok);
  image.SetUsedEnd(0x100);
  const DescriptionLines lines = {
      "<bin id=\"X\">",
      "<iconstable title=\"I\" count=\"4000000000\">",
      "<fonttable heightofs=\"0xF0\" count=\"99999999999999999999\">",
      "<colorthemes title=\"C\" count=\"-3\">",
      "<screen filename=\"../../etc/passwd\" width=\"100000\" height=\"20\">",
      "</group>",
      "</group>",
      "</bin>",
  };
  const ResourceTreeBuild b = BuildResourceTree(lines, 0, "X", image);
  // Only three children: the screen line adds no node, and the two stray </group> lines neither
  // add nodes nor end the walk.
  ASSERT_EQ(b.tree.nodes[0].children.size(), 3u);
  EXPECT_EQ(b.tree.Node(b.tree.nodes[0].children[0])->children.size(), kMaxTableItems);
  const ResourceNode& fonts = *b.tree.Node(b.tree.nodes[0].children[1]);
  ASSERT_EQ(fonts.children.size(), kMaxTableItems);
  EXPECT_EQ(b.tree.Node(fonts.children[15])->caption, "Font 0");
  EXPECT_EQ(b.tree.Node(fonts.children[16])->caption, "Font ?");  // 0xF0 + 16 is past the image
  // A negative theme count yields no theme items.
  EXPECT_TRUE(b.tree.Node(b.tree.nodes[0].children[2])->children.empty());
  EXPECT_EQ(b.anchors.screen.width, kMaxScreenSide);
  EXPECT_EQ(b.anchors.screen.skinFile, "");
  ASSERT_EQ(b.warnings.size(), 4u);
  EXPECT_NE(b.warnings[0].find("line 2"), std::string::npos) << b.warnings[0];
  EXPECT_NE(b.warnings[0].find("4096"), std::string::npos) << b.warnings[0];
  // The stray closing group lines do not disturb the search for </bin> at index 7.
  EXPECT_EQ(b.binEndLine, 7);
}

// A short description can ask for millions of items (1000 lines of 4096 icons each); the whole
// tree has a budget, said once, and stays a well-formed tree.
TEST(ResourceTree, WholeTreeHasABudgetSaidOnce) {
  // 1000 icon tables of 4096 items each ask for far more nodes than kMaxTreeNodes. The pictable,
  // the bigicons table and the last img all come after the budget runs out.
  DescriptionLines lines = {"<bin id=\"X\">", "<group title=\"G\">"};
  for (int i = 0; i < 1000; ++i) lines.push_back("<iconstable title=\"T\" count=\"4096\" ofs=\"0\">");
  lines.push_back("<pictable title=\"P\">");
  lines.push_back("<img title=\"late\">");
  lines.push_back("</pictable>");
  lines.push_back("</group>");
  lines.push_back("<iconstable title=\"T\" count=\"9000\" type=\"bigicons\">");
  lines.push_back("<img title=\"last\">");
  lines.push_back("</bin>");
  FirmwareImage image;
  const ResourceTreeBuild b = BuildResourceTree(lines, 0, "X", image);
  // The tree is filled exactly to the budget and not beyond.
  EXPECT_EQ(b.tree.nodes.size(), kMaxTreeNodes);
  ASSERT_EQ(b.warnings.size(), 1u);
  EXPECT_NE(b.warnings[0].find(std::to_string(kMaxTreeNodes)), std::string::npos) << b.warnings[0];
  for (std::size_t i = 1; i < b.tree.nodes.size(); ++i) {
    const ResourceNode& n = b.tree.nodes[i];
    // Even when cut short, every node has an earlier parent, so the result is still a valid tree.
    ASSERT_GE(n.parent, 0);
    ASSERT_LT(static_cast<std::size_t>(n.parent), i);
  }
  EXPECT_EQ(b.tree.nodes[0].children.size(), 1u);  // nothing after the budget reached the root
  // A table that found no room in the tree is not recorded as an anchor either.
  EXPECT_EQ(b.anchors.bigIconsNode, kNoNode);
  EXPECT_EQ(b.binEndLine, static_cast<int>(lines.size()) - 1);  // the walk still found the end
}

TEST(ResourceTree, MissingEndRunsToTheEndOfTheFile) {
  // There is no </bin>. The walk runs on past the second bin line and takes both img lines, while
  // binEndLine stays 0.
  const DescriptionLines lines = {"<bin id=\"X\">", "<img ofs=\"1\">", "<bin id=\"Y\">", "<img ofs=\"2\">"};
  FirmwareImage image;
  const ResourceTreeBuild b = BuildResourceTree(lines, 0, "X", image);
  EXPECT_EQ(b.binEndLine, 0);
  EXPECT_EQ(b.tree.nodes[0].children.size(), 2u);
  EXPECT_EQ(b.tree.nodes.back().caption, "Image 2");

  // A start line past the end of the description gives an empty tree and one warning instead of a
  // failure.
  const ResourceTreeBuild none = BuildResourceTree(lines, 9, "X", image);
  EXPECT_TRUE(none.tree.empty());
  EXPECT_EQ(none.warnings.size(), 1u);
}

// An img inside a pictable nested in an mmftable takes the pictable's line as its second number.
// Once the pictable closes, an mmf takes the mmftable's line. After the mmftable closes, an mmf
// has no table line.
TEST(ResourceTree, EnclosingPictableWinsOverMmftable) {
  const DescriptionLines lines = {"<bin id=\"X\">", "<mmftable>", "<pictable title=\"P\">", "<img ofs=\"1\">",
                                  "</pictable>", "<mmf ofs=\"2\">", "</mmftable>", "<mmf ofs=\"3\">", "</bin>"};
  FirmwareImage image;
  const ResourceTreeBuild b = BuildResourceTree(lines, 0, "X", image);
  std::vector<Flat> got;
  // Node id 0 is the root, the same node that root() returns in the first test.
  Flatten(b.tree, 0, 0, got);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[3].high, 2u);  // img inside both: the pictable's line
  EXPECT_EQ(got[4].high, 1u);  // mmf after the pictable closed: the mmftable's line
  EXPECT_EQ(got[4].caption, "Melody 1");
  // The mmf after the mmftable closed gets 0 as its second number.
  EXPECT_EQ(got[5].high, 0u);
}

// Packed puts lineIndex in the low 16 bits and high in the upper 16: 0x1234 | 7 << 16 =
// 0x00071234. When patchSide is set, the low half becomes 0xFFFF and the line index is dropped, so
// {3, 0x8002, true} packs to 0x8002FFFF. A low half of 0xFFFF unpacks as patchSide.
TEST(ResourceNodeData, PackedForm) {
  const ResourceNodeData d{0x1234, 7, false};
  EXPECT_EQ(d.Packed(), 0x00071234u);
  EXPECT_EQ(ResourceNodeData::FromPacked(0x00071234u), d);
  const ResourceNodeData patch = ResourceNodeData::FromPacked(0xFFFFFFFFu);
  EXPECT_TRUE(patch.patchSide);
  EXPECT_EQ(patch.Packed(), 0xFFFFFFFFu);
  EXPECT_EQ((ResourceNodeData{3, 0x8002, true}).Packed(), 0x8002FFFFu);
}

// SkinPath joins only a bare file name onto the program folder. Empty names, "..", names with
// either kind of separator, absolute paths and drive-prefixed names all give no path.
TEST(PhoneScreenSkin, OnlyAPlainNameInTheProgramFolder) {
  PhoneScreen s;
  s.present = true;
  s.skinFile = "x100.bmp";
  EXPECT_EQ(SkinPath("/prog", s), std::filesystem::path("/prog/x100.bmp"));
  for (const char* bad : {"", "..", "a/b.bmp", "a\\b.bmp", "/etc/passwd", "c:x.bmp"}) {
    s.skinFile = bad;
    EXPECT_FALSE(SkinPath("/prog", s).has_value()) << bad;
  }
}

// The second of two opens has no cfg line: nothing of the first image's free area may remain,
// so no moved block can land at the first image's offsets.
TEST(ResourceTree, SecondOpenWithoutCfgHasNoFreeArea) {
  // The first open applies the fixture's cfg, so the image starts this test with a free area at
  // 0x800.
  FirmwareImage image = FixtureImage();
  const ResourceTreeBuild first = BuildResourceTree(FixtureLines(), 1, "DMOT", image);
  ApplyBinSettings(image, first.settings, std::nullopt);
  ASSERT_EQ(image.freeStart, 0x800u);

  // The reset clears what the first description set, so the second build starts from defaults
  // rather than leftovers.
  ResetImageDescriptionState(image);
  const DescriptionLines second = {"<bin id=\"Y\">", "<img ofs=\"0x10\">", "</bin>"};
  const ResourceTreeBuild b = BuildResourceTree(second, 0, "Y", image);
  ApplyBinSettings(image, b.settings, std::nullopt);
  EXPECT_EQ(image.freeStart, 0u);
  EXPECT_EQ(image.freeEnd, 0u);
  EXPECT_EQ(image.defaultEnd, 0u);
  EXPECT_EQ(image.baseAddress, 0u);
  // With no mono attribute, monoPolarity is 1 after ApplyBinSettings, not 0.
  EXPECT_EQ(image.monoPolarity, 1);
  EXPECT_FALSE(b.anchors.screen.present);
  EXPECT_EQ(b.anchors.fontTableOfs, 0u);
  EXPECT_EQ(b.anchors.languagesNode, kNoNode);
  const std::uint8_t data[4] = {1, 2, 3, 4};
  // With no free area, a moved block cannot be placed, and the old free-area start at 0x800 stays
  // untouched.
  EXPECT_FALSE(AllocMovedBlock(image, data, 0x10, 0x10, SlotKind::DeviceAddress).placement.has_value());
  EXPECT_EQ(image.bytes()[0x800], 0);
}

// A base passed as the third argument wins over the bin line's base. A differing bin base returns
// a warning naming both addresses. A matching base, or no base on the bin line, returns no
// warning. With no outside base (nullopt), the bin base is applied.
TEST(ResourceTree, SRecordBaseIsKeptWithAWarning) {
  FirmwareImage image;
  BinSettings s;
  s.hasBase = true;
  s.baseAddress = 0x20000000;
  const std::string w = ApplyBinSettings(image, s, 0x10000000u);
  EXPECT_EQ(image.baseAddress, 0x10000000u);
  EXPECT_NE(w.find("0x20000000"), std::string::npos) << w;
  EXPECT_NE(w.find("0x10000000"), std::string::npos) << w;
  s.baseAddress = 0x10000000;
  EXPECT_TRUE(ApplyBinSettings(image, s, 0x10000000u).empty());
  s.hasBase = false;
  EXPECT_TRUE(ApplyBinSettings(image, s, 0x10000000u).empty());
  EXPECT_EQ(image.baseAddress, 0x10000000u);
  s.hasBase = true;
  s.baseAddress = 0x30000000;
  EXPECT_TRUE(ApplyBinSettings(image, s, std::nullopt).empty());
  EXPECT_EQ(image.baseAddress, 0x30000000u);
}

// A line holding the texts of two elements is read as the one the walk tests first, however the
// two stand in the line.
TEST(ResourceTree, ALineIsTheFirstElementItHolds) {
  // Each line holds two element texts, and the walk reads it as whichever it tests first. Index 1
  // becomes a langtable and not a lang, index 4 becomes an img and not an mmf, and index 5 becomes
  // cfg, so </bin> on that line is not taken as the end.
  const DescriptionLines lines = {"<bin id=\"X\">",
                                  " <lang index=\"9\"> <langtable ofs=\"0x20\">",
                                  "  <lang index=\"0\">",
                                  " </langtable>",
                                  " <mmf ofs=\"2\"> <img ofs=\"1\">",
                                  " </bin> <cfg freestart=\"0x10\" freeend=\"0x20\">",
                                  "</bin>"};
  FirmwareImage image;
  const ResourceTreeBuild b = BuildResourceTree(lines, 0, "X", image);
  std::vector<Flat> got;
  Flatten(b.tree, 0, 0, got);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[1].caption, "Languages");
  EXPECT_EQ(got[2].caption, "Language 1");
  EXPECT_EQ(got[2].depth, 2);
  EXPECT_EQ(got[3].caption, "Image 1");  // not a melody
  EXPECT_EQ(b.anchors.langPointerTable, 0x20u);
  EXPECT_EQ(b.settings.freeStart, 0x10u);
  // The end is the plain </bin> at index 6, because index 5 was read as cfg.
  EXPECT_EQ(b.binEndLine, 6);
}

}  // namespace
}  // namespace korvan
