/*
 * Checks the theme-index helpers: how node paths become folder and file names, and that an index
 * written by ThemeIndexText reads back through ReadThemeIndex. It also checks how
 * FindThemeNodeByPath finds or adds nodes, by backslash path, in a flat tree that starts empty.
 */
#include "editors/theme_index.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace korvan {
namespace {

TEST(ThemeIndex, PathsAndFileNames) {
  EXPECT_EQ(ThemeNodePath({"Pictures", "Logo"}), "Pictures\\Logo");
  // The parent path drops the last caption and turns ':' into '_'. A single caption has no parent.
  EXPECT_EQ(ThemeParentPath({"Icons: main", "Icon 5"}), "Icons_ main");
  EXPECT_EQ(ThemeParentPath({"Icon 5"}), "");
  EXPECT_EQ(ThemeSubFolder("a:b/c*d+e?f"), "a_b_c_d_e_f");
  EXPECT_EQ(ThemeFileTitle("Why? Now: 1/2"), "Why_ Now_ 1_2");
  // The frame number goes before the extension of the last segment only, so a dot in a folder name
  // is left alone.
  EXPECT_EQ(ThemeFrameFileName("Pictures\\Logo.bmp", 3), "Pictures\\Logo_3.bmp");
  EXPECT_EQ(ThemeFrameFileName("Pictures.v2\\Logo", 1), "Pictures.v2\\Logo_1");
  // Icon numbers take at least two digits: 5 gives icon05, and 123 stays icon123.
  EXPECT_EQ(ThemeIconFileName("", 5), "\\icon05.bmp");
  EXPECT_EQ(ThemeIconFileName("Main menu icons", 123), "Main menu icons\\icon123.bmp");
  EXPECT_EQ(LastPathSegment("Fonts\\Main"), "Main");
  EXPECT_EQ(ThemeCharsets({{0x20, 0x7F}, {0x410, 0x44F}}), "0020-007F,0410-044F");
  // The folder's trailing slash is dropped, and each charset range gets its own file name, each
  // name separated by a carriage return.
  EXPECT_EQ(ThemeFontImportList("/pkg/", "Fonts\\Main.bmp", "0020-007F,0410-044F"),
            "/pkg\rFonts\\Main_0020-007F.bmp\rFonts\\Main_0410-044F.bmp");
  // A dot in a folder name is no extension.
  EXPECT_EQ(ThemeFontImportList("/pkg", "My.Fonts\\Main", "0020-007F"), "/pkg\rMy.Fonts\\Main_0020-007F");
  // Such a list read back: each name below the folder, empty names passed over; one file alone.
  using Files = std::vector<std::filesystem::path>;
  // SelectionFiles takes the first part as the folder and joins each further name below it.
  EXPECT_EQ(SelectionFiles(ThemeFontImportList("/pkg", "Fonts/Main.bmp", "0020-007F,0410-044F")),
            (Files{"/pkg/Fonts/Main_0020-007F.bmp", "/pkg/Fonts/Main_0410-044F.bmp"}));
  EXPECT_EQ(SelectionFiles("/pkg\r\ra.bmp\r"), (Files{"/pkg/a.bmp"}));
  EXPECT_EQ(SelectionFiles("/pkg/one.bmp"), (Files{"/pkg/one.bmp"}));
}

TEST(ThemeIndex, TheIndexReadsBackWhatWasWrittenQuotesIncluded) {
  testing::TempDir dir;
  // Quotes and angle brackets in header values and attributes survive the round trip.
  const TagLine header = ThemeHeaderLine("DMOA100", "Ann \"the\" maker", "Blue <night>");
  ThemeEntryFields f;
  f.attributes = {{"path", "Pictures"}, {"width", "48"}, {"title", "Logo \"big\""}, {"count", "3"},
                  {"filename", "Pictures\\Logo.bmp"}};
  const TagLine img = ThemeEntryLine("img", f);
  EXPECT_EQ(img.rfind("<img path=\"Pictures\" width=\"48\"", 0), 0u) << img;
  testing::WriteFile(dir / "index.rmi", ThemeIndexText(header, {img}));
  const auto index = ReadThemeIndex(dir / "index.rmi");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->firmware, "DMOA100");
  EXPECT_EQ(index->author, "Ann \"the\" maker");
  EXPECT_EQ(index->description, "Blue <night>");
  ASSERT_EQ(index->lines.size(), 1u);
  EXPECT_EQ(GetTagAttr(index->lines[0], "title"), "Logo \"big\"");
  EXPECT_EQ(GetTagAttr(index->lines[0], "filename"), "Pictures\\Logo.bmp");
  testing::WriteFile(dir / "index.txt", ThemeIndexText(header, {img}));
  // The reader accepts only the .rmi extension, in either case.
  EXPECT_FALSE(ReadThemeIndex(dir / "index.txt"));
  testing::WriteFile(dir / "INDEX.RMI", ThemeIndexText(header, {}));
  EXPECT_TRUE(ReadThemeIndex(dir / "INDEX.RMI"));
}

TEST(ThemeIndex, NodesByPath) {
  std::vector<ThemeTreeNode> tree;
  // Without the create flag a missing path gives nothing. With the flag, the missing "Pictures"
  // parent is added too.
  EXPECT_FALSE(FindThemeNodeByPath(tree, "Pictures\\Logo", false));
  const auto logo = FindThemeNodeByPath(tree, "Pictures\\Logo", true);
  ASSERT_TRUE(logo);
  EXPECT_EQ(tree[*logo].caption, "Logo");
  EXPECT_EQ(FindThemeNodeByPath(tree, "Pictures\\Logo", false), logo);
  const auto pictures = FindThemeNodeByPath(tree, "Pictures", false);
  ASSERT_TRUE(pictures);
  EXPECT_EQ(tree[*pictures].children.size(), 1u);
  EXPECT_FALSE(FindThemeNodeByPath(tree, "Pictures\\logo", false));  // captions compare exactly
  // The empty path names node 0, the root.
  EXPECT_EQ(FindThemeNodeByPath(tree, "", false), 0u);
  // Creating a second child reuses the existing "Pictures" node.
  const auto other = FindThemeNodeByPath(tree, "Pictures\\Other", true);
  EXPECT_EQ(tree[*pictures].children.size(), 2u);
  EXPECT_NE(other, logo);
}

}  // namespace
}  // namespace korvan
