// Theme packages' resource kinds over the resource tree model alone, without any editor page.
#include "editors/theme_resources.h"

#include <gtest/gtest.h>

#include "core/markup.h"
#include "editors/string_table.h"
#include "lang_fixture.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using testing::LangImage;
using testing::MakeLangImage;

TEST(ThemeResources, ANodesPathAndKindComeFromTheTreeAndItsLine) {
  LangImage t = MakeLangImage("", testing::Languages(30));
  ModelResourceTree tree(t.build.tree);
  // t.FindNode looks the node up by caption; the ASSERT stops the test before a missing node's
  // kNoNode reaches the calls below.
  const ResourceNodeId russian = t.FindNode("Russian");
  ASSERT_NE(russian, kNoNode);
  // The path ends with the node's own caption, so back() is the node itself. ASSERT_FALSE comes
  // first so back() never runs on an empty vector.
  const std::vector<std::string> captions = ThemeNodeCaptions(tree, russian);
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions.back(), "Russian");
  EXPECT_TRUE(ThemeNodeCaptions(tree, 0).empty());
  EXPECT_TRUE(ThemeNodeCaptions(tree, kNoNode).empty());
  // An id equal to nodes.size() is the first one outside the tree, so this checks the upper bound,
  // as node 0 and kNoNode check the others.
  EXPECT_TRUE(ThemeNodeCaptions(tree, static_cast<ResourceNodeId>(t.build.tree.nodes.size())).empty());
  // A caption written into the tree is the one paths are made of.
  tree.SetCaption(russian, "Renamed");
  EXPECT_EQ(tree.Caption(russian), "Renamed");
  // ThemeNodeCaptions reads through the same ModelResourceTree the rename went to.
  EXPECT_EQ(ThemeNodeCaptions(tree, russian).back(), "Renamed");

  EXPECT_EQ(ThemeNodeKind(t.lines, t.Data("English")), ResourceKind::Lang);
  ResourceNodeData outside;
  // A lineIndex equal to t.lines.size() points one past the last description line, so no kind can
  // be read for it.
  outside.lineIndex = static_cast<std::uint32_t>(t.lines.size());
  EXPECT_EQ(ThemeNodeKind(t.lines, outside), ResourceKind::None);
  // A patch node built with PatchNodeKind::ResourceMapLine maps to ResourceKind::None here.
  EXPECT_EQ(ThemeNodeKind(t.lines, ResourceNodeData::PatchNode(PatchNodeKind::ResourceMapLine, 1)), ResourceKind::None);
}

// Exports a language node into a package and checks the file equals what StringTableEditor::Export
// writes. It then imports the file after a page edit and checks the edited row is restored. An
// entry retagged as Img is refused and leaves the image bytes unchanged.
TEST(ThemeResources, AStringTableGoesIntoAPackageAndComesBackWithoutItsPage) {
  LangImage t = MakeLangImage("", testing::Languages(30));
  ModelResourceTree tree(t.build.tree);
  testing::ScriptedPrompter prompter;
  ThemeResourceContext ctx(t.image, t.lines, t.build.anchors, tree);
  // The scripted prompter records any message boxes, so an export that raised none leaves
  // prompter.boxes empty.
  ctx.prompter = &prompter;
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "pkg");
  ThemePackageWriter package(dir / "pkg");
  // Begin has to succeed before items are taken from the package. ThemeExportItemOf and
  // ExportThemeResource then add to package.lines().
  ASSERT_TRUE(package.Begin().ok);

  const ResourceNodeId russian = t.FindNode("Russian");
  ThemeExportItem item = ThemeExportItemOf(package, ctx, russian);
  EXPECT_EQ(item.kind, ResourceKind::Lang);
  EXPECT_EQ(item.last, "Russian");
  ExportThemeResource(item, ctx);
  EXPECT_TRUE(prompter.boxes.empty()) << prompter.BoxTexts();
  // One exported node gives exactly one package line, which ReadThemeEntry parses back.
  ASSERT_EQ(package.lines().size(), 1u);
  const ThemeEntryValues entry = ReadThemeEntry(package.lines()[0]);
  EXPECT_EQ(entry.kind, ThemeEntryKind::Lang);
  EXPECT_EQ(entry.path, item.path);
  const std::filesystem::path file = package.FileOf(entry.filename);
  ASSERT_TRUE(std::filesystem::is_regular_file(file)) << entry.filename;

  // The file holds what the string table's own export writes.
  StringTableEditor page;
  LanguageState state;
  ASSERT_TRUE(page.FillForNode(t.image, t.lines, t.Data("Russian"), state).ok);
  ASSERT_TRUE(page.Export(t.image, {}, dir / "page.txt").ok);
  EXPECT_EQ(testing::ReadFile(file), testing::ReadFile(dir / "page.txt"));

  // A changed string comes back from the package.
  const std::string third = page.RowText(3);
  // Row 3 is changed in the image after the export, so the package file still holds the old text
  // saved in third.
  ASSERT_TRUE(page.Apply(t.image, 3, "Changed", true, nullptr).ok);
  ThemeImportItem back(entry);
  back.folder = package.folder();
  back.file = file;
  back.id = russian;
  back.data = t.Data("Russian");
  back.kind = ThemeNodeKind(t.lines, back.data);
  std::vector<std::string> skipped;
  // skip collects any reason ImportThemeResource gives for passing the entry over. The entry is
  // expected to be applied with none.
  back.skip = [&](const std::string& why) { skipped.push_back(why); };
  EXPECT_TRUE(ImportThemeResource(back, ctx));
  EXPECT_TRUE(skipped.empty());
  ASSERT_TRUE(page.FillForNode(t.image, t.lines, t.Data("Russian"), state).ok);
  // The refill re-reads the image, so row 3 showing third means the import wrote the package text
  // back over "Changed".
  EXPECT_EQ(page.RowText(3), third);

  // An entry of another kind is not applied to it.
  ThemeEntryValues picture = entry;
  picture.kind = ThemeEntryKind::Img;
  ThemeImportItem other(picture);
  other.file = file;
  other.id = russian;
  other.data = back.data;
  other.kind = back.kind;
  // The bytes are taken before the refused import, so a false result is shown to write nothing.
  const auto before = t.Bytes();
  EXPECT_FALSE(ImportThemeResource(other, ctx));
  EXPECT_EQ(t.Bytes(), before);
}

}  // namespace
}  // namespace korvan
