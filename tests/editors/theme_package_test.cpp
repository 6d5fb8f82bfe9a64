#include "editors/theme_package.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/atomic_file.h"

#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

TEST(ThemePackage, NodesAPackageNeverOffers) {
  const std::string unrecognised = "\xCD\xE5\xEE\xEF\xEE\xE7\xED\xE0\xED\xED\xEE\xE5";
  const std::string misspelt = "\xCD\xE5\xEE\xEF\xEE\xE7\xED\xE0\xED\xEE\xE5";
  EXPECT_TRUE(ThemeSkipsNode(" <keybind title=\"Keys\">", "Keys"));
  EXPECT_TRUE(ThemeSkipsNode(" <patches title=\"P\">", "P"));
  EXPECT_TRUE(ThemeSkipsNode(" <menus title=\"Phone menus\">", "Phone menus"));
  EXPECT_TRUE(ThemeSkipsNode(" <group title=\"x\">", unrecognised));
  EXPECT_TRUE(ThemeSkipsNode(" <group title=\"x\">", misspelt));
  EXPECT_FALSE(ThemeSkipsNode(" <group title=\"Raw pictures\">", "Raw pictures"));
  EXPECT_FALSE(ThemeSkipsNode(" <img title=\"x\">", unrecognised));
  EXPECT_TRUE(ThemeGroupLine(" <group title=\"x\">"));
  EXPECT_FALSE(ThemeGroupLine(" <img title=\"x\">"));
}

TEST(ThemePackage, NamesAreSafeSegments) {
  EXPECT_EQ(ThemeSafeSubFolder("Icons_ main\\Sub?"), "Icons_ main\\Sub_");
  EXPECT_EQ(ThemeSafeSubFolder("..\\a\x01" "b\\."), "__\\a_b\\_");
  EXPECT_EQ(ThemeSafeSubFolder(""), "");
  EXPECT_EQ(ThemeSafeTitle("a\\b/c:d"), "a_b_c_d");
  EXPECT_EQ(ThemeSafeTitle(".."), "__");
  EXPECT_EQ(ThemeSafeTitle("Logo.v2"), "Logo.v2");
}

TEST(ThemePackage, FilesStayInsideThePackageFolder) {
  const fs::path folder = "/pkg";
  struct Case {
    std::string name;
    std::optional<fs::path> file;
  };
  const std::vector<Case> cases = {
      {"Pictures\\Logo.bmp", folder / "Pictures" / "Logo.bmp"},
      {"\\icon05.bmp", folder / "icon05.bmp"},
      {"a/./b.txt", folder / "a" / "b.txt"},
      {"\xC0.txt", folder / "\xD0\x90.txt"},  // the code page's letter as UTF-8
      {"..\\outside.bmp", std::nullopt},
      {"a\\..\\..\\b", std::nullopt},
      {"C:\\Windows\\x.bmp", std::nullopt},
      {"a\\b\x0A.bmp", std::nullopt},
      {"", std::nullopt},
      {"\\\\", std::nullopt},
      {std::string("a\\b\0.bmp", 8), std::nullopt},
      {"a/..\\..\\b", std::nullopt},
      {"C:x.bmp", std::nullopt},
      {"a\x7F.bmp", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ThemePackageFile(folder, c.name), c.file) << c.name;
  // An absolute name is read below the folder, never at the root.
  EXPECT_EQ(ThemePackageFile(folder, "/etc/passwd"), folder / "etc" / "passwd");
}

TEST(ThemePackage, ALinkInsideThePackageLeadsNowhereOutside) {
  testing::TempDir dir;
  fs::create_directories(dir / "pkg" / "Pictures");
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "pkg" / "Fonts");
  EXPECT_EQ(ThemePackageFile(dir / "pkg", "Pictures\\Logo.bmp"), dir / "pkg" / "Pictures" / "Logo.bmp");
  EXPECT_EQ(ThemePackageFile(dir / "pkg", "Fonts\\Main.bmp"), std::nullopt);
  // A file that is a link out, and a link that stays inside.
  testing::WriteFile(dir / "elsewhere" / "x.bmp", "x");
  fs::create_symlink(dir / "elsewhere" / "x.bmp", dir / "pkg" / "Pictures" / "Out.bmp");
  EXPECT_EQ(ThemePackageFile(dir / "pkg", "Pictures\\Out.bmp"), std::nullopt);
  fs::create_directory_symlink(dir / "pkg" / "Pictures", dir / "pkg" / "Alias");
  EXPECT_EQ(ThemePackageFile(dir / "pkg", "Alias\\New\\Logo.bmp"), dir / "pkg" / "Alias" / "New" / "Logo.bmp");
  // The package folder itself may be reached through a link.
  fs::create_directory_symlink(dir / "pkg", dir / "via");
  EXPECT_EQ(ThemePackageFile(dir / "via", "Pictures\\Logo.bmp"), dir / "via" / "Pictures" / "Logo.bmp");
  EXPECT_EQ(ThemePackageFile(dir / "via", "Fonts\\Main.bmp"), std::nullopt);
}

TEST(ThemePackage, ClashingNamesGetANumber) {
  ThemeFileNames names;
  EXPECT_EQ(names.Claim("index.rmi"), "index.rmi");
  EXPECT_EQ(names.Claim("Pics\\Logo.bmp"), "Pics\\Logo.bmp");
  EXPECT_EQ(names.Claim("pics\\LOGO.bmp"), "pics\\LOGO_2.bmp");  // case does not tell files apart
  EXPECT_EQ(names.Claim("Pics/Logo.bmp"), "Pics/Logo_3.bmp");
  // Three frames take Anim_1 to Anim_3; a single picture named like one of them moves aside.
  EXPECT_EQ(names.Claim("Anim.bmp", 3), "Anim.bmp");
  EXPECT_EQ(names.Claim("Anim_2.bmp"), "Anim_2_2.bmp");
  EXPECT_EQ(names.Claim("X_1.bmp"), "X_1.bmp");
  EXPECT_EQ(names.Claim("X.bmp", 2), "X_2.bmp");  // X_1 is taken: the frames become X_2_1, X_2_2
  EXPECT_EQ(names.Claim("X_2_2.bmp"), "X_2_2_2.bmp");
}

// A kind's export through the package: the file its writer is given, the line added once the
// file is there (with the file's name last) or the failure noted.
TEST(ThemePackage, APagesExportAddsItsLineOnlyOnceItsFileIsThere) {
  testing::TempDir dir;
  ThemePackageWriter package(dir.path());
  EXPECT_EQ(package.Claim("INDEX.RMI"), "INDEX_2.RMI");  // the index's own name is taken first
  struct Case {
    std::string relative;
    bool pageWrites;
    bool handedOver;  // the page's export ran with a file
    bool added;
  };
  const Case cases[] = {
      {"Pictures\\Logo.bmp", true, true, true},
      {"Pictures\\Quiet.bmp", false, true, false},    // the page wrote nothing
      {"..\\outside.bmp", true, false, false},        // the package refuses the name
      {"\\icon05.bmp", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    ThemeExportItem item(package);
    item.path = "Pictures\\Logo";
    item.sub = "Pictures";
    bool ran = false;
    const std::size_t lines = package.lines().size(), failures = package.failures().size();
    ExportThemeFile(item, "img", ThemeEntryFields{{{"path", "Pictures"}}}, package.Claim(c.relative),
                    [&](const std::filesystem::path& file) {
                      ran = true;
                      ASSERT_FALSE(file.empty());
                      EXPECT_EQ(file.string().rfind(dir.path().string() + "/", 0), 0u);
                      if (c.pageWrites) testing::WriteFile(file, "BM");
                    });
    EXPECT_EQ(ran, c.handedOver);
    EXPECT_EQ(package.lines().size(), lines + (c.added ? 1 : 0));
    EXPECT_EQ(package.failures().size(), failures + (c.added ? 0 : 1));
    if (c.added) {
      EXPECT_EQ(package.lines().back(), "<img path=\"Pictures\" filename=\"" + c.relative + "\">");
    } else {
      EXPECT_EQ(package.failures().back(), "Pictures\\Logo: no file was written");
    }
  }
}

TEST(ThemePackage, OnlyPlainRangesNameStrips) {
  std::vector<std::string> rejected;
  EXPECT_EQ(ThemePlainCharsets("0020-007F,0410-044f", rejected), "0020-007F,0410-044f");
  EXPECT_TRUE(rejected.empty());
  EXPECT_EQ(ThemePlainCharsets("0020-007F,/../../x-1,0020,-7F,41-", rejected), "0020-007F");
  EXPECT_EQ(rejected, (std::vector<std::string>{"/../../x-1", "0020", "-7F", "41-"}));
}

TEST(ThemePackage, EntriesAreRead) {
  const ThemeEntryValues icon = ReadThemeEntry(
      "<icon path=\"Icons\" index=\"3\" left=\"10\" top=\"20\" width=\"24\" height=\"16\" bpp=\"16\" size=\"768\" "
      "title=\"Camera\" filename=\"Icons\\icon03.bmp\">");
  EXPECT_EQ(icon.kind, ThemeEntryKind::Icon);
  EXPECT_TRUE(icon.numbered());
  EXPECT_EQ(icon.left, 10);
  EXPECT_EQ(icon.height, 16);
  EXPECT_EQ(icon.filename, "Icons\\icon03.bmp");
  const ThemeEntryValues img = ReadThemeEntry(
      "<img path=\"Pictures\\Logo\" width=\"48\" height=\"40\" bpp=\"24\" size=\"5760\" title=\"Logo\" count=\"3\" "
      "filename=\"Pictures\\Logo.raw\" type=\"raw\">");
  EXPECT_EQ(img.kind, ThemeEntryKind::Img);
  EXPECT_FALSE(img.numbered());
  EXPECT_EQ(img.count, 3);
  EXPECT_TRUE(img.raw);
  // A melody's entry stands under its folder with its own title.
  const ThemeEntryValues mmf =
      ReadThemeEntry("<mmf path=\"Melodies\\Ring 1\" size=\"81\" title=\"Morning\" filename=\"Melodies\\Morning.mmf\">");
  EXPECT_EQ(mmf.kind, ThemeEntryKind::Mmf);
  EXPECT_EQ(mmf.path, "Melodies\\Morning");
  EXPECT_EQ(ReadThemeEntry("<wallpaper path=\"x\">").kind, ThemeEntryKind::Unknown);
}

// A firmware tree: Pictures{Logo}, Icons{A, B}, Melodies{Renamed tune}, Fonts{Big one}.
ThemeFirmwareTree Firmware() {
  ThemeFirmwareTree t;
  auto add = [&](std::size_t parent, std::string caption, std::string title = {}, std::uint32_t high = 0) {
    t.nodes.push_back({std::move(caption), {}});
    t.lineTitles.push_back(std::move(title));
    t.highs.push_back(high);
    t.nodes[parent].children.push_back(t.nodes.size() - 1);
    return t.nodes.size() - 1;
  };
  t.nodes.push_back({});
  t.lineTitles.emplace_back();
  t.highs.push_back(0);
  add(add(0, "Pictures"), "Logo");
  const std::size_t icons = add(0, "Icons");
  add(icons, "A", "", 1);
  add(icons, "B", "", 2);
  add(add(0, "Melodies"), "Renamed tune", "Tune", 1);
  add(add(0, "Fonts"), "Big one", "", 2);
  return t;
}

TEST(ThemePackage, EntriesLinkByPathNumberTitleOrFontNumber) {
  ThemeIndex index;
  index.lines = {
      "<img path=\"Pictures\\Logo\" title=\"Logo\" filename=\"a\">",
      "<icon path=\"Icons\" index=\"2\" title=\"Bee\" filename=\"b\">",
      "<icon path=\"Icons\" index=\"3\" title=\"Cee\" filename=\"c\">",
      "<mmf path=\"Melodies\\Tune\" title=\"Old caption\" filename=\"d\">",
      "<font path=\"Fonts\\Large\" index=\"1\" charsets=\"0020-007F\" filename=\"e\">",
      "<lang path=\"Languages\\English\" filename=\"f\">",
  };
  ThemeFirmwareTree firmware = Firmware();
  const ThemePackageTree tree = BuildThemePackageTree(index, firmware);
  ASSERT_EQ(tree.entries.size(), 6u);
  auto caption = [&](std::optional<std::size_t> link) { return link ? firmware.nodes[*link].caption : "(none)"; };
  EXPECT_EQ(caption(tree.entries[0].link), "Logo");
  EXPECT_EQ(caption(tree.entries[1].link), "B");       // item 2 of the table
  EXPECT_EQ(caption(tree.entries[2].link), "(none)");  // the table has two
  EXPECT_EQ(caption(tree.entries[3].link), "Renamed tune");  // its element's title
  EXPECT_EQ(caption(tree.entries[4].link), "Big one");       // font 1 is item 2
  EXPECT_EQ(caption(tree.entries[5].link), "(none)");
  // Numbered entries are children of their table, captioned with their title; the others stand at
  // their path, the melody under its title.
  EXPECT_EQ(tree.nodes[tree.entries[1].node].caption, "Bee");
  std::vector<ThemeTreeNode> nodes = tree.nodes;
  const auto table = FindThemeNodeByPath(nodes, "Icons", false);
  ASSERT_TRUE(table);
  EXPECT_EQ(nodes[*table].children, (std::vector<std::size_t>{tree.entries[1].node, tree.entries[2].node}));
  EXPECT_EQ(tree.nodes[tree.entries[3].node].caption, "Old caption");
  EXPECT_EQ(tree.nodes[tree.entries[5].node].caption, "English");
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

// An index of a hundred thousand entries, each at a path of its own: the tree is built in one
// pass over the lines, not with a walk over all nodes so far for every line.
TEST(ThemePackage, AHugeIndexBuildsItsTreeInOnePass) {
  testing::TempDir dir;
  const fs::path folder = dir.path();
  std::string text = "<theme firmware=\"X\">\r\n";
  for (int i = 0; text.size() < (4u << 20); ++i)
    text += "<lang path=\"L\\" + std::to_string(i) + "\" filename=\"f\">\r\n";
  testing::WriteFile(folder / "index.rmi", text);
  const auto index = ReadThemeIndex(folder / "index.rmi");
  ASSERT_TRUE(index);
  ASSERT_GT(index->lines.size(), 100000u);
  ThemeFirmwareTree firmware;
  const ThemePackageTree tree = BuildThemePackageTree(*index, firmware);
  EXPECT_EQ(tree.entries.size(), index->lines.size());
  EXPECT_EQ(tree.nodes.size(), index->lines.size() + 2);
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

// One line of the size the reader takes whose path nests millions of levels is left out; the
// entries beside it stay.
TEST(ThemePackage, APathOfMillionsOfLevelsIsNoEntry) {
  std::string deep = "<lang path=\"";
  while (deep.size() < (1u << 20)) deep += "a\\";
  deep += "\" filename=\"f\">";
  ThemeIndex index;
  index.lines = {"<lang path=\"Languages\\English\" filename=\"f\">", deep};
  ThemeFirmwareTree firmware;
  const ThemePackageTree tree = BuildThemePackageTree(index, firmware);
  ASSERT_EQ(tree.entries.size(), 1u);
  EXPECT_EQ(tree.nodes.size(), 3u);
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

// Every file and folder below `folder` by its relative name; a folder as "<folder>".
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    all[e.path().lexically_relative(folder).string()] = e.is_directory() ? "<folder>" : testing::ReadFile(e.path());
  return all;
}

// The resources of a run: the name each claims and the files its page writes.
struct RunResource {
  std::string relative;
  std::vector<std::string> files;
};
const RunResource kRunResources[] = {
    {"Pictures\\Logo.bmp", {"Pictures\\Logo.bmp"}},
    {"Pictures\\Anim.bmp", {"Pictures\\Anim_1.bmp", "Pictures\\Anim_2.bmp"}},
    {"Fonts\\Main.bmp", {"Fonts\\Main_0020-007F.bmp", "Fonts\\Main_0410-044F.bmp"}},
    {"\\icon01.bmp", {"\\icon01.bmp"}},
    {"Pictures\\Extra.bmp", {"Pictures\\Extra.bmp"}},
    {"Sounds\\Ring.mmf", {"Sounds\\Ring.mmf"}},
    // A folder no package had: it goes in place whole, and out again when a later step fails.
    {"Melodies\\Tune.mmf", {"Melodies\\Tune.mmf"}},
};
std::string OnDisk(std::string relative) {
  for (char& c : relative)
    if (c == '\\') c = '/';
  return relative.front() == '/' ? relative.substr(1) : relative;
}

// One run into `folder`: each resource's page writes its files; the write of resource `failing`
// fails, as something the page cannot write over stands where its file goes.
ThemePackageOutcome RunInto(const fs::path& folder, int failing, bool stopped, ThemePackageWriter& package) {
  for (int r = 0; r < static_cast<int>(std::size(kRunResources)); ++r) {
    const RunResource& res = kRunResources[r];
    const std::string sub = res.relative.substr(0, res.relative.rfind('\\'));
    const std::string relative = package.Claim(res.relative);
    if (package.MakeSubFolder(sub, relative))
      for (const std::string& name : res.files) {
        const fs::path file = package.FileOf(name);
        EXPECT_EQ(file.string().rfind(folder.string() + "/", 0), 0u) << file;
        if (r == failing) fs::create_directories(file / "x");
        (void)WriteFileAtomic(file, "new " + name);
      }
    package.Finish("img", {}, res.files.front(), res.relative);
  }
  return package.Complete("<theme firmware=\"new\">\r\n", !stopped && package.failures().empty());
}

// A run over an earlier package takes its place only when it is whole: a write that fails at
// any point, a file that cannot take its place or a stop leaves the earlier package and the
// user's files as they were and nothing of the run behind. A whole run replaces the earlier
// package's files; a file of the user's in the way of a new one is kept aside and named.
TEST(ThemePackage, ARunOverAnEarlierPackageTakesItsPlaceOnlyWhenWhole) {
  struct Case {
    const char* name;
    int failing;  // the resource whose write fails, -1: none
    bool stopped;
    bool soundsIsAFile;  // the user has a file where the run needs a folder
    bool placed;
  };
  const Case cases[] = {
      {"the first write fails", 0, false, false, false},
      {"a middle write fails", 2, false, false, false},
      {"the last write fails", 5, false, false, false},
      {"a file cannot take its place", -1, false, true, false},
      {"the run is stopped", -1, true, false, false},
      {"the run is whole", -1, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path folder = dir / "pkg";
    fs::create_directories(folder / "Pictures");
    fs::create_directories(folder / "Fonts");
    const std::string earlierIndex =
        "<theme firmware=\"old\">\r\n"
        "<img path=\"Pictures\\Logo\" filename=\"Pictures\\Logo.bmp\">\r\n"
        "<img path=\"Pictures\\Anim\" count=\"2\" filename=\"Pictures\\Anim.bmp\">\r\n"
        "<font path=\"Fonts\\Main\" charsets=\"0020-007F,0410-044F\" filename=\"Fonts\\Main.bmp\">\r\n"
        "<icon path=\"\" index=\"1\" filename=\"\\icon01.bmp\">\r\n";
    testing::WriteFile(folder / "index.rmi", earlierIndex);
    for (const char* name : {"Pictures/Logo.bmp", "Pictures/Anim_1.bmp", "Pictures/Anim_2.bmp",
                             "Fonts/Main_0020-007F.bmp", "Fonts/Main_0410-044F.bmp", "icon01.bmp"})
      testing::WriteFile(folder / name, std::string("old ") + name);
    // The user's own: beside the package, and one where the run writes a file of its own.
    testing::WriteFile(folder / "keep.txt", "mine");
    testing::WriteFile(folder / "Pictures" / "mine.bmp", "mine too");
    testing::WriteFile(folder / "Pictures" / "Extra.bmp", "my extra");
    if (c.soundsIsAFile) testing::WriteFile(folder / "Sounds", "a file");
    const auto before = FolderContents(folder);

    {
      ThemePackageWriter package(folder);
      ASSERT_TRUE(package.Begin().ok);
      EXPECT_TRUE(package.earlierPackage());
      const ThemePackageOutcome outcome = RunInto(folder, c.failing, c.stopped, package);
      EXPECT_EQ(outcome.placed, c.placed) << outcome.why << " " << outcome.onDisk;
      if (!c.placed) {
        EXPECT_EQ(FolderContents(folder), before);
        EXPECT_NE(outcome.onDisk.find("The earlier package in \"" + folder.string() + "\" is as it was"), std::string::npos)
            << outcome.onDisk;
        EXPECT_EQ(outcome.why.empty(), !c.soundsIsAFile) << outcome.why;
        continue;
      }
      // Whole: every new file stands, the earlier package's are gone, the user's stay, and
      // the one in the way of a new file is kept aside and named.
      auto expected = before;
      for (const RunResource& r : kRunResources)
        for (const std::string& name : r.files) expected[OnDisk(name)] = "new " + name;
      expected["Sounds"] = expected["Melodies"] = "<folder>";
      expected["index.rmi"] = "<theme firmware=\"new\">\r\n";
      expected[".index.rmi+kept"] = expected[".index.rmi+kept/Pictures"] = "<folder>";
      expected[".index.rmi+kept/Pictures/Extra.bmp"] = "my extra";
      EXPECT_EQ(FolderContents(folder), expected);
      EXPECT_TRUE(outcome.why.empty()) << outcome.why;
      EXPECT_NE(outcome.onDisk.find("\"Pictures/Extra.bmp\""), std::string::npos) << outcome.onDisk;
      EXPECT_NE(outcome.onDisk.find(folder.string() + "/.index.rmi+kept"), std::string::npos) << outcome.onDisk;
    }
  }
}

// Into a folder without a package, a run with a failed write still places what it wrote, with an
// index of just that, and a writer dropped before its end leaves nothing behind.
TEST(ThemePackage, WithoutAnEarlierPackageWhatWasWrittenIsPlaced) {
  testing::TempDir dir;
  testing::WriteFile(dir / "keep.txt", "mine");
  {
    ThemePackageWriter package(dir.path());
    const ThemePackageOutcome outcome = RunInto(dir.path(), 1, false, package);
    EXPECT_FALSE(package.earlierPackage());
    EXPECT_TRUE(outcome.placed) << outcome.why;
    EXPECT_TRUE(outcome.onDisk.empty()) << outcome.onDisk;
    ASSERT_EQ(package.failures().size(), 1u);
    EXPECT_EQ(package.lines().size(), std::size(kRunResources) - 1);
  }
  const auto placed = FolderContents(dir.path());
  EXPECT_EQ(placed.at("keep.txt"), "mine");
  EXPECT_EQ(placed.at("Pictures/Logo.bmp"), "new Pictures\\Logo.bmp");
  EXPECT_EQ(placed.count("Pictures/Anim_1.bmp"), 0u);
  EXPECT_EQ(placed.at("index.rmi"), "<theme firmware=\"new\">\r\n");
  for (const auto& [name, bytes] : placed) EXPECT_EQ(name.find(".index.rmi+"), std::string::npos) << name;

  testing::TempDir other;
  {
    ThemePackageWriter package(other.path());
    ASSERT_TRUE(package.MakeSubFolder("", "a.txt"));
    ASSERT_TRUE(WriteFileAtomic(package.FileOf("a.txt"), std::string_view("x")).ok);
  }
  EXPECT_TRUE(fs::is_empty(other.path()));
}

}  // namespace
}  // namespace korvan
