// The rules of the file manager's panes, without a window: PC listings and their order, phone
// folders as rows, the ways up and down, the drive box's places, and the guard of commands.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "phonelink/file_man_seam.h"
#include "phonelink/file_manager_gate.h"
#include "phonelink/file_manager_panes.h"
#include "platform/dispatcher.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

std::vector<std::string> Names(const std::vector<LocalEntry>& entries) {
  std::vector<std::string> out;
  for (const LocalEntry& e : entries) out.push_back(e.name);
  return out;
}

// Lists each row by FullName() in row order, to compare whole panes.
std::vector<std::string> Captions(const PaneRows& rows) {
  std::vector<std::string> out;
  for (const PaneItem& r : rows.rows) out.push_back(r.FullName());
  return out;
}

TEST(FileManagerPanes, PcEntriesSortFoldersFirstThenByTheColumn) {
  const auto t0 = std::filesystem::file_time_type::clock::now();
  const std::vector<LocalEntry> entries = {
      {"b.TXT", false, 30, t0 + std::chrono::seconds(1)},
      {"Zed", true, 0, t0},
      {"A.mid", false, 900, t0 + std::chrono::seconds(3)},
      {"c.bin", false, 12288, t0 + std::chrono::seconds(2)},
      {"apps", true, 0, t0},
  };
  struct Case {
    int column;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {0, {"apps", "Zed", "A.mid", "b.TXT", "c.bin"}},
      {1, {"Zed", "apps", "c.bin", "A.mid", "b.TXT"}},  // folders have no extension: as they came
      {2, {"Zed", "apps", "b.TXT", "A.mid", "c.bin"}},
      {3, {"Zed", "apps", "b.TXT", "c.bin", "A.mid"}},
      {7, {"Zed", "apps", "b.TXT", "A.mid", "c.bin"}},  // any other column: folders first only
  };
  // Column 0 sorts files by name regardless of case, 1 by extension, 2 by size (30, 900, 12288)
  // and 3 by time (+1 s, +2 s, +3 s). Apart from column 0, folders keep their input order, Zed
  // before apps.
  for (const Case& c : cases) {
    std::vector<LocalEntry> sorted = entries;
    SortLocalEntries(sorted, c.column);
    EXPECT_EQ(Names(sorted), c.order) << "column " << c.column;
  }
}

TEST(FileManagerPanes, PcRowsHaveTheUpRowBelowTheRootAndCountFilesAndFolders) {
  const std::vector<LocalEntry> entries = {{"Music", true, 0, {}}, {"song.mmf", false, 2048, {}}, {".hidden", false, 5, {}}};
  // Below the root an up row leads, with entry -1 because it stands for no listing entry. Other
  // rows keep their index into `entries`, so song.mmf's row has entry 1. The total is 2048 + 5 =
  // 2053 bytes, which shows as 2 KB.
  const PaneRows below = LocalPaneRows(entries, "/home/user");
  EXPECT_EQ(Captions(below), (std::vector<std::string>{" ..", "Music", "song.mmf", ".hidden"}));
  EXPECT_EQ(below.rows[0].kind, kRowUp);
  EXPECT_EQ(below.rows[0].entry, -1);
  EXPECT_EQ(below.rows[1].kind, kRowFolder);
  EXPECT_EQ(below.rows[1].sizeText, kFolderWord);
  EXPECT_EQ(below.rows[2].sizeText, "2 KB");
  EXPECT_EQ(below.rows[2].entry, 1);
  EXPECT_EQ(below.rows[3].name, ".hidden");  // a leading dot is part of the name
  EXPECT_EQ(below.files, 2);
  EXPECT_EQ(below.folders, 1);
  EXPECT_EQ(below.total, 2053u);
  EXPECT_EQ(PaneTotalsText(below.total, below.files, below.folders), "Files: 2, folders: 1, 2 KB");
  // At "/" there is no up row, so the folder Music comes first.
  const PaneRows root = LocalPaneRows(entries, "/");
  EXPECT_EQ(root.rows.size(), 3u);
  EXPECT_EQ(root.rows[0].kind, kRowFolder);
}

TEST(FileManagerPanes, APcFolderIsReadWithSizesAndFolders) {
  testing::TempDir dir;
  testing::WriteFile(dir / "a.bin", "12345");
  std::filesystem::create_directory(dir / "sub");
  // The folder is read unsorted, hence the sort by name here.
  std::vector<LocalEntry> entries = ReadLocalFolder(dir.path());
  SortLocalEntries(entries, 0);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "sub");
  EXPECT_TRUE(entries[0].folder);
  EXPECT_EQ(entries[1].name, "a.bin");
  EXPECT_EQ(entries[1].size, 5u);
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(ReadLocalFolder(dir / "missing").empty());
}

TEST(FileManagerPanes, WaysUpAndDown) {
  struct Case {
    const char* dir;
    const char* parent;
    const char* left;
  };
  const Case ups[] = {{"/Sounds/Ring", "/Sounds", "Ring"}, {"/Sounds", "/", "Sounds"}, {"/a/b/c", "/a/b", "c"}};
  for (const Case& c : ups) {
    // PhoneParent splits off the last part, and one level down the parent is "/".
    const auto [parent, left] = PhoneParent(c.dir);
    EXPECT_EQ(parent, c.parent) << c.dir;
    EXPECT_EQ(left, c.left) << c.dir;
  }
  // No double slash at the root.
  EXPECT_EQ(PhoneChildPath("/", "Java"), "/Java");
  EXPECT_EQ(PhoneChildPath("/Java", "Games"), "/Java/Games");
  const auto [parent, left] = LocalParent("/home/user/Music");
  EXPECT_EQ(parent, "/home/user");
  EXPECT_EQ(left, "Music");
  // Only the text before '|' is the name; a name without '|' stays whole.
  EXPECT_EQ(ListingName({"song.mmf|extra", 3}), "song.mmf");
  EXPECT_EQ(ListingName({"plain", 3}), "plain");
  struct Restore {
    int selected, count, row;
  };
  // No selection (-1) gives row 0, a row in range is kept, and one past the end clamps to the last
  // row: 9 of 5 rows gives 4.
  for (const Restore& r : {Restore{-1, 5, 0}, Restore{2, 5, 2}, Restore{9, 5, 4}, Restore{3, 4, 3}})
    EXPECT_EQ(RestoredRow(r.selected, r.count), r.row) << r.selected << "/" << r.count;
}

// A phone profile: the top, two named folders (one with its own cluster, one with 0), and a
// folder below one of them.
struct PhoneFolders {
  DescriptionLines lines = {
      "<filemanager model=\"SGH-E700\" size=\"2000000\" cluster=\"512\">",
      "<dir name=\"/\" desc=\"Phone\">",
      "<dir name=\"/Sounds\" desc=\"Ring tones\" cluster=\"0\">",
      "<dir name=\"/Sounds/Ring\" desc=\"Rings\" cluster=\"2048\">",
      "<dir name=\"/Other\" desc=\"Other files\">",
      "</filemanager>",
  };
  // The view starts at "/" and maps each profile folder to its index in `lines`, so "/Other" maps
  // to lines[4].
  PhoneFolderView view = {"/", {{"/", 1}, {"/Sounds", 2}, {"/Sounds/Ring", 3}, {"/Other", 4}}};
};

TEST(FileManagerPanes, PhoneRowsAtTheTopKeepFoldersFirstAndAddTheProfileFoldersTheListingLacks) {
  PhoneFolders p;
  p.view.currentDir = "/";
  const PhoneListing listing = {{"big.bin", 12288}, {"Sounds", 0}, {"small.bin", 900}};
  // At "/", the listed "Sounds" becomes a folder row with its profile description, and "Other",
  // known only from the profile, is added before it. "Ring" is not added because it lies below
  // /Sounds. The total is 12288 + 900 = 13188, and rounding to 512 bytes gives 12288 + 1024.
  const PaneRows byName = PhonePaneRows(listing, p.view, &p.lines, 512, 0);
  EXPECT_EQ(Captions(byName), (std::vector<std::string>{"Other", "Sounds", "big.bin", "small.bin"}));
  EXPECT_EQ(byName.rows[0].entry, -1);  // only the profile names it
  EXPECT_EQ(byName.rows[0].desc, "Other files");
  EXPECT_EQ(byName.rows[1].entry, 1);
  EXPECT_EQ(byName.rows[1].desc, "Ring tones");
  EXPECT_EQ(byName.rows[1].sizeText, kFolderWord);
  EXPECT_EQ(byName.folders, 2);
  EXPECT_EQ(byName.files, 2);
  EXPECT_EQ(byName.total, 13188u);
  EXPECT_EQ(byName.rounded, 12288u + 1024u);
  EXPECT_EQ(PhoneTotalsText(byName), "Files: 2, folders: 2, 13 KB, 13 KB on the phone");
  // By size: a 900-byte file before a 12 KB one; the folders stay on top.
  const PaneRows bySize = PhonePaneRows(listing, p.view, &p.lines, 512, 2);
  EXPECT_EQ(Captions(bySize), (std::vector<std::string>{"Other", "Sounds", "small.bin", "big.bin"}));
}

TEST(FileManagerPanes, PhoneRowsBelowTheTopStartWithTheUpRowAndRoundByTheFolderCluster) {
  PhoneFolders p;
  struct Case {
    const char* dir;
    std::uint64_t rounded;  // two files of 100 and 3000 bytes
    const char* upDesc;
  };
  // The up row carries the current folder's own description. 100 and 3000 bytes round to 512 +
  // 3072 with 512-byte clusters and to 2048 + 4096 with Ring's 2048.
  const Case cases[] = {
      {"/Sounds", 512 + 3072, "Ring tones"},  // cluster 0: the profile's
      {"/Sounds/Ring", 2048 + 4096, "Rings"},
      {"/Unnamed", 512 + 3072, ""},           // not in the profile: the profile's cluster
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    p.view.currentDir = c.dir;
    const PaneRows rows = PhonePaneRows({{"z.mid", 100}, {"a.mid", 3000}}, p.view, &p.lines, 512, 2);
    ASSERT_GE(rows.rows.size(), 3u);
    EXPECT_EQ(rows.rows[0].kind, kRowUp);
    EXPECT_EQ(rows.rows[0].desc, c.upDesc);
    EXPECT_EQ(rows.rounded, c.rounded);
  }
  p.view.currentDir = "/Sounds";
  // An empty /Sounds still shows the up row and Ring, its child in the profile.
  EXPECT_EQ(Captions(PhonePaneRows({}, p.view, &p.lines, 512, 0)), (std::vector<std::string>{" ..", "Ring"}));
  // ProfileDirLine gives the folder's profile line, or an empty string for an unknown folder or
  // null lines.
  EXPECT_EQ(ProfileDirLine(p.view.profileDirs, &p.lines, "/Other"), p.lines[4]);
  EXPECT_EQ(ProfileDirLine(p.view.profileDirs, &p.lines, "/Nowhere"), "");
  EXPECT_EQ(ProfileDirLine(p.view.profileDirs, nullptr, "/Other"), "");
}

// A file the listing gave no size: shown as unknown, and counted as a file in no byte total.
TEST(FileManagerPanes, AFileOfUnknownSizeShowsAQuestionMarkAndAddsNoBytes) {
  PhoneFolders p;
  p.view.currentDir = "/Other";
  // The unknown size adds nothing to either total, and 10 bytes rounds to one 512-byte cluster.
  const PaneRows rows = PhonePaneRows({{"odd.bin", kUnknownSize}, {"notes.txt", 10}}, p.view, &p.lines, 512, 0);
  // The row's name is "odd" without ".bin", so the extension is kept apart from the name.
  const auto odd = std::find_if(rows.rows.begin(), rows.rows.end(), [](const PaneItem& r) { return r.name == "odd"; });
  ASSERT_NE(odd, rows.rows.end());
  EXPECT_EQ(odd->kind, kRowFile);
  EXPECT_EQ(odd->sizeText, "?");
  EXPECT_EQ(rows.files, 2);
  EXPECT_EQ(rows.total, 10u);
  EXPECT_EQ(rows.rounded, 512u);
}

TEST(FileManagerPanes, AFolderBySizeNeedsPimsModeOrRootPrefixedPaths) {
  PhoneFolders p;
  p.view.currentDir = "/Other";
  const PhoneListing listing = {{"Games", -1}, {"notes.txt", 10}};
  struct Case {
    bool pims, uafam;
    PaneRowKind games;
  };
  // A listed size of -1 makes "Games" a folder only in pims mode or with uafam paths; otherwise it
  // stays a file.
  for (const Case& c : {Case{false, false, kRowFile}, Case{true, false, kRowFolder}, Case{false, true, kRowFolder}}) {
    p.view.pimsMode = c.pims;
    p.view.uafamPaths = c.uafam;
    const PaneRows rows = PhonePaneRows(listing, p.view, &p.lines, 512, 0);
    const auto games = std::find_if(rows.rows.begin(), rows.rows.end(), [](const PaneItem& r) { return r.name == "Games"; });
    ASSERT_NE(games, rows.rows.end());
    EXPECT_EQ(games->kind, c.games) << c.pims << c.uafam;
  }
}

TEST(FileManagerPanes, TheDriveBoxNamesTheFolderOrTheMountPointItLiesBelow) {
  std::istringstream mounts(
      "/dev/sda1 / ext4 rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/sdb1 /media/usb vfat rw 0 0\n"
      "/dev/sdc1 /mnt/disk ext4 rw 0 0\n"
      "/dev/sdb1 /media/usb vfat rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "/dev/sdd1 /run/media/me/card vfat rw 0 0\n");
  // The proc line is left out, and the repeated /media/usb line appears once, in first-seen order.
  EXPECT_EQ(UserMountPoints(mounts),
            (std::vector<std::string>{"/", "/media/usb", "/mnt/disk", "/home", "/run/media/me/card"}));
  const std::vector<DrivePlace> places = {
      {"/", "/"}, {"/home", "/home"}, {"/media/usb", "/media/usb"}, {"[Home]", "/home/me"}, {"[Desktop]", ""}};
  struct Case {
    const char* folder;
    int place;
  };
  const Case cases[] = {
      {"/home/me", 3},          // a named folder itself
      {"/home/me/Music", 1},    // below it: its mount point, not the name
      {"/media/usb/pics", 2},
      {"/media/usbstick", 0},   // not below /media/usb
      {"/etc", 0},
      {"/", 0},
  };
  // A named place matches only its own folder, so /home/me/Music gives /home rather than [Home]. A
  // mount point matches only whole parts of the path, so /media/usbstick falls back to "/".
  for (const Case& c : cases) EXPECT_EQ(PlaceOfFolder(places, c.folder), c.place) << c.folder;
  // With no place matching, the result is -1.
  EXPECT_EQ(PlaceOfFolder({{"[Home]", "/home/me"}}, "/tmp"), -1);

  testing::TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  // A trailing slash and ".." are resolved away, and "/" stays itself. A relative path, a missing
  // path or a file gives no folder.
  EXPECT_EQ(TypedFolder((dir / "sub").string() + "/"), dir / "sub");
  EXPECT_EQ(TypedFolder((dir / "sub").string()), dir / "sub");
  EXPECT_EQ(TypedFolder(dir.path().string() + "/sub/../sub"), dir / "sub");
  EXPECT_EQ(TypedFolder("/"), std::filesystem::path("/"));
  EXPECT_FALSE(TypedFolder("sub"));                                   // relative
  EXPECT_FALSE(TypedFolder((dir / "missing").string()));
  testing::WriteFile(dir / "file", "x");
  EXPECT_FALSE(TypedFolder((dir / "file").string()));
}

TEST(FileManagerGate, ACommandStartsOnlyWhenNoActionRunsAndThePhoneIsIdleOrOnlyListing) {
  QueueDispatcher dispatcher;
  FileMan fm(dispatcher);
  ActionGate gate(fm);
  struct Case {
    bool inAction;
    int busy;
    int receive;
    bool anytime, duringListing;
  };
  const Case cases[] = {
      {false, 0, kIdle, true, true},
      {false, 1, kListing, false, true},
      {false, 1, kReading, false, false},
      {false, 1, kSingleCommand, false, false},
      {true, 0, kIdle, false, false},
      {true, 1, kListing, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.inAction) + "/" + std::to_string(c.busy) + "/" + std::to_string(c.receive));
    // MayStart() needs no running action and an idle phone. During::Listing also allows a phone
    // that is busy only listing. A running action blocks both.
    gate.inAction = c.inAction;
    // The busy depth and wait state are set through the test seam, since only a session sets them
    // otherwise.
    FileManTestSeam::SetPhoneBusy(fm, c.busy);
    FileManTestSeam::SetReceiveState(fm, c.receive);
    EXPECT_EQ(gate.MayStart(), c.anytime);
    EXPECT_EQ(gate.MayStart(ActionGate::During::Listing), c.duringListing);
    // Without phone mode nothing that acts on the phone starts.
    EXPECT_FALSE(gate.MayStartOnPhone());
    EXPECT_FALSE(gate.MayStartOnPhone(ActionGate::During::Listing));
  }
}

}  // namespace
}  // namespace korvan
