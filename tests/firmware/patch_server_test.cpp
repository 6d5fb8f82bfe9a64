/*
 * Tests the patch server side: listing local packs for a firmware, merging the server's list into
 * those rows, and decoding plain or bzip2 lists. Also covers download names, query URLs and
 * folders, and the choice of which file a download may overwrite. The ServerPack, Entry and
 * PackFile helpers build packs, list lines and pack files; list rows and the merge share the same
 * library.
 */
#include "firmware/patch_server.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/fixtures.h"

namespace korvan {
namespace {

PatchPack ServerPack(std::string title, std::string version, std::string id, std::string firmware = "E700") {
  PatchPack p;
  p.title = std::move(title);
  p.version = std::move(version);
  p.id = std::move(id);
  p.firmware = std::move(firmware);
  // Pipe-field author; the rows report only the nick.
  p.authors = {"nick=vk|mail=x"};
  return p;
}

std::string Entry(const std::string& id, const std::string& title, const std::string& version) {
  return "<patch id=\"" + id + "\" title=\"" + title + "\" version=\"" + version + "\" author=\"srv\" group=\"G\" shortdesc=\"S\">";
}

TEST(PatchServer, LocalRowsKeepTheNewerOfTwoPacks) {
  PatchLibrary lib;
  // The two Clock packs share a title, so 1.5 wins. Renamed shares id c2 with the winner and is
  // older, so it is dropped too. The D500 pack is left out for E700.
  lib.packs = {ServerPack("Clock", "1.0", "c"), ServerPack("Other fw", "1", "o", "D500"), ServerPack("Clock", "1.5", "c2"),
               ServerPack("Renamed", "0.9", "c2")};
  const auto rows = ListLocalPatches(lib, "E700");
  ASSERT_EQ(rows.size(), 1u);  // the same title, then the same id
  EXPECT_EQ(rows[0].installedVersion, "1.5");
  EXPECT_EQ(*rows[0].localPack, 2u);
  EXPECT_EQ(rows[0].authors, "vk");
  // One name per firmware, sorted, although E700 appears three times.
  EXPECT_EQ(PatchFirmwareNames(lib), (std::vector<std::string>{"D500", "E700"}));
}

TEST(PatchServer, ServerVersionsMarkUpdatesAndNewPacks) {
  struct Case {
    const char* local;
    const char* server;
    bool update;
  };
  // An update needs a newer server version under ComparePatchVersions, so 1.10 is no update over
  // 1.9.
  for (const Case& c : {Case{"1.1", "1.2", true}, Case{"1.9", "1.10", false}, Case{"2", "10", true}, Case{"3", "3", false}}) {
    SCOPED_TRACE(std::string(c.local) + " vs " + c.server);
    PatchLibrary lib;
    lib.packs = {ServerPack("Clock", c.local, "clock")};
    auto rows = ListLocalPatches(lib, "E700");
    const ServerListMerge m = MergeServerList(rows, lib, {Entry("clock", "Clock", c.server)});
    EXPECT_EQ(m.updates, c.update ? 1u : 0u);
    EXPECT_EQ(m.added, 0u);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].checked, c.update);
    EXPECT_EQ(rows[0].serverLine.has_value(), c.update);
  }
  // The first line of the list is an entry like any other; a title known locally with another id
  // and no newer version adds nothing; a superseded pack is never an update.
  PatchLibrary lib;
  lib.packs = {ServerPack("Clock", "1.0", "clock"), ServerPack("Fonts", "1.0", "fonts")};
  lib.packs[1].superseded = true;
  auto rows = ListLocalPatches(lib, "E700");
  const ServerListMerge m = MergeServerList(
      rows, lib, {Entry("new", "Big font: ab", "1.0"), "junk", Entry("other", "Clock", "0.5"), Entry("fonts", "Fonts", "2.0")});
  EXPECT_EQ(m.added, 1u);
  EXPECT_EQ(m.updates, 0u);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].title, "Big font: ab");
  ASSERT_TRUE(rows[2].serverLine);
  // serverLine is the index of the entry in the list given, here the first.
  EXPECT_EQ(*rows[2].serverLine, 0u);
  EXPECT_FALSE(rows[2].localPack);
  EXPECT_TRUE(rows[2].checked);
  EXPECT_EQ(rows[2].authors, "srv");
}

TEST(PatchServer, AttributeNamesInAnyCase) {
  const ServerPatchEntry e = ReadServerPatchEntry("<patch ID=\"x\" Title=\"T\" VERSION=\"2\">");
  EXPECT_EQ(e.id, "x");
  EXPECT_EQ(e.title, "T");
  EXPECT_EQ(e.version, "2");
}

TEST(PatchServer, ABzip2ListAndAPlainListGiveTheSameLines) {
  const std::string plain = Entry("a", "A", "1") + "\r\n" + Entry("b", "B", "2") + "\r\n";
  // Leaves 600 spare bytes in the output buffer, since bzip2 can grow a short input.
  std::string packed(plain.size() + 600, '\0');
  unsigned len = static_cast<unsigned>(packed.size());
  // Block size 9, verbosity 0 and work factor 0.
  ASSERT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &len, const_cast<char*>(plain.data()), static_cast<unsigned>(plain.size()), 9, 0, 0), BZ_OK);
  packed.resize(len);
  std::vector<std::string> a, b;
  ASSERT_TRUE(DecodeServerList(plain, a).ok);
  ASSERT_TRUE(DecodeServerList(packed, b).ok);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.size(), 2u);
  // A text starting with the bzip2 signature but not valid after it fails rather than being read
  // as plain.
  EXPECT_FALSE(DecodeServerList("BZh9 damaged", b).ok);
}

TEST(PatchServer, NamesQueriesAndFolders) {
  // Characters other than letters and digits become "_", and the version is joined with "_v".
  EXPECT_EQ(PatchDownloadName("Big font: ab", "1.0"), "Big_font__ab_v1_0");
  // A 70-character title is cut to 64 with a short version, but to 30 with a 40-digit one.
  EXPECT_EQ(PatchDownloadName(std::string(70, 'x'), "1"), std::string(64, 'x') + "_v1");
  EXPECT_EQ(PatchDownloadName(std::string(70, 'x'), std::string(40, '9')), std::string(30, 'x') + "_v" + std::string(40, '9'));
  EXPECT_EQ(PatchDownloadName("../a/b\\c", "1"), "___a_b_c_v1");
  // Eight upper-case hex digits, zero-padded.
  EXPECT_EQ(PatchClientId(0xABCD12), "00ABCD12");
  // The firmware name is URL-encoded, with space as "+" and "&", "#" and "%" escaped; the date is
  // empty and the format is bz.
  EXPECT_EQ(PatchListQuery("http://s/p.php", "0000002A", "E700 X&y#%"),
            "http://s/p.php?cmd=patcheslist&uk=0000002A&firmware=E700+X%26y%23%25&date=&fmt=bz");
  ServerPatchEntry e;
  e.id = "a/b";
  e.version = "1 2";
  // The trailing CRLF is dropped from the firmware, and the slash in the id becomes %2F.
  EXPECT_EQ(PatchPackQuery("http://s/", "0000002A", "E700\r\n", e),
            "http://s/?cmd=getpatch&uk=0000002A&firmware=E700&id=a%2Fb&version=1+2");
  // None of these names may climb out of or point at the parent folder, or come back empty.
  for (const char* bad : {"..", ".", "a/../b", "a\\b", ""}) {
    SCOPED_TRACE(bad);
    const std::string folder = PatchFirmwareFolderName(bad);
    EXPECT_EQ(folder.find_first_of("/\\"), std::string::npos);
    EXPECT_NE(folder, "..");
    EXPECT_NE(folder, ".");
    EXPECT_FALSE(folder.empty());
  }
  testing::TempDir dir;
  std::filesystem::path folder;
  // Even ".." gives a folder directly under Patches, and that folder exists afterwards.
  ASSERT_TRUE(PatchDownloadFolder(dir.path(), "..", folder).ok);
  EXPECT_EQ(folder.parent_path(), dir / "Patches");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// A CRLF pack file for E700 with the given id and version 1.
std::string PackFile(std::string_view id, std::string_view title = "T") {
  return "<info title=\"" + std::string(title) + "\" id=\"" + std::string(id) +
         "\" version=\"1\">\r\n</info>\r\n<patchdata firmware=\"E700\">\r\n</patchdata>\r\n";
}

// A download replaces only a file that is clearly the same pack; anything else of the user's or
// of another pack keeps its name and the download takes the next free one.
TEST(PatchServer, ADownloadReplacesOnlyAFileOfTheSamePack) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::string id;                                      // the server entry's
    std::function<void(const fs::path& folder)> before;  // what the folder holds
    const char* chosen;                                  // empty: none is free
  };
  // Each setup writes or links files in the temporary folder before the target is chosen.
  auto file = [](const char* name, std::string text) {
    return [name, text](const fs::path& folder) { testing::WriteFile(folder / name, text); };
  };
  auto both = [](std::function<void(const fs::path&)> a, std::function<void(const fs::path&)> b) {
    return [a, b](const fs::path& folder) { a(folder); b(folder); };
  };
  // The wanted name is P_v1.smp. When it is taken by anything other than a lone pack with the same
  // id, the next free "_2", "_3" name is used. Folders and links count as taken, even a link to
  // the same pack.
  const Case cases[] = {
      {"nothing there", "clock", [](const fs::path&) {}, "P_v1.smp"},
      {"the same pack", "clock", file("P_v1.smp", PackFile("clock")), "P_v1.smp"},
      {"the same id with the other slash", "a/b", file("P_v1.smp", PackFile("a\\b")), "P_v1.smp"},
      {"another pack", "clock", file("P_v1.smp", PackFile("battery")), "P_v1_2.smp"},
      {"a pack without an id", "clock", file("P_v1.smp", PackFile("")), "P_v1_2.smp"},
      {"an entry without an id", "", file("P_v1.smp", PackFile("")), "P_v1_2.smp"},
      {"no pack at all", "clock", file("P_v1.smp", "my own notes"), "P_v1_2.smp"},
      {"the same pack and another in one file", "clock", file("P_v1.smp", PackFile("clock") + PackFile("other")),
       "P_v1_2.smp"},
      {"a folder", "clock", [](const fs::path& f) { fs::create_directory(f / "P_v1.smp"); }, "P_v1_2.smp"},
      {"a link to the same pack", "clock",
       [](const fs::path& f) {
         testing::WriteFile(f / "elsewhere.txt", PackFile("clock"));
         fs::create_symlink(f / "elsewhere.txt", f / "P_v1.smp");
       },
       "P_v1_2.smp"},
      {"a broken link", "clock", [](const fs::path& f) { fs::create_symlink(f / "gone", f / "P_v1.smp"); },
       "P_v1_2.smp"},
      {"another pack, then the same one", "clock",
       both(file("P_v1.smp", PackFile("battery")), file("P_v1_2.smp", PackFile("clock"))), "P_v1_2.smp"},
      {"two other packs", "clock",
       both(file("P_v1.smp", PackFile("battery")), file("P_v1_2.smp", "notes")), "P_v1_3.smp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    c.before(dir.path());
    // Every case here has a free name, so a value is always expected.
    const auto target = PatchDownloadTarget(dir / "P_v1.smp", c.id);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(*target, dir / c.chosen);
  }
  // The name the reply gives the file is the one checked.
  testing::TempDir dir;
  testing::WriteFile(dir / "P_v1.smp", PackFile("clock"));
  testing::WriteFile(dir / "P_v1.smpbz", "notes");
  // P_v1.smp holding the clock pack is beside the point: the taken .smpbz file gets the "_2"
  // before its extension.
  EXPECT_EQ(PatchDownloadTarget(dir / "P_v1.smpbz", "clock"), dir / "P_v1_2.smpbz");
  EXPECT_TRUE(PatchFileHoldsPack(dir / "P_v1.smp", "clock"));
  // The ids must match exactly; "Clock2" is another pack.
  EXPECT_FALSE(PatchFileHoldsPack(dir / "P_v1.smp", "Clock2"));
}

}  // namespace
}  // namespace korvan
