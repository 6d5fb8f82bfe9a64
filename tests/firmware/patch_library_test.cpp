/*
 * Tests how pack texts are read out of plain, zip and bzip2 pack files, gathered from a program
 * folder into a PatchLibrary, and turned into nodes of a ResourceTreeModel. The helpers build pack
 * text, quote paths for the shell and list a folder. The tests then run the same loaders from
 * several sides. ReadPackFile and DecompressBzip2 are checked against caps, damaged input and
 * unloadable libraries. LoadPatchLibrary and a file-by-file reference are checked for the same
 * result. BuildPatchTree, EnsureTreePath and RemovePatchNodes are checked for node shape and
 * packing. PatchLibraryStore is checked for reporting an unreadable file once and keeping its
 * packs across a reload.
 */
#include "firmware/patch_library.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "firmware/bzip2_library.h"
#include "firmware/description_library.h"
#include "firmware/description_lines.h"
#include "firmware/patch_archive.h"
#include "firmware/patch_pack.h"
#include "firmware/patch_service.h"
#include "firmware/zip_library.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using testing::HaveProgram;
using testing::RecordingProgress;
using testing::RunCommand;
using testing::ScriptedPrompter;
using testing::TempDir;
using testing::WriteFile;

// Builds one pack as its reader expects it: an info element carrying title, id, version and group,
// then a patchdata element naming the firmware and holding `body`, all with CRLF line ends; an
// empty body gives a pack with no resource map or options.
std::string PackText(std::string_view title, std::string_view id, std::string_view version, std::string_view group,
                     std::string_view firmware = "DMOA100", std::string_view body = "") {
  return "<info title=\"" + std::string(title) + "\" id=\"" + std::string(id) + "\" version=\"" +
         std::string(version) + "\" group=\"" + std::string(group) + "\">\r\n</info>\r\n<patchdata firmware=\"" +
         std::string(firmware) + "\">\r\n" + std::string(body) + "</patchdata>\r\n";
}

// Single quotes keep temporary paths with spaces in one shell word for RunCommand.
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

// Every file below `root`, as relative paths.
std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> out;
  // Directories are left out, so an empty folder made or removed would not change the list.
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (!e.is_directory()) out.push_back(fs::relative(e.path(), root).string());
  // The sort makes two listings comparable, since the iteration order is not specified.
  std::sort(out.begin(), out.end());
  return out;
}

// True only when exactly one message holds `name`, so both a missing entry and a file reported
// twice fail.
bool SkippedNames(const std::vector<std::string>& skipped, std::string_view name) {
  return std::count_if(skipped.begin(), skipped.end(),
                       [&](const std::string& s) { return s.find(name) != std::string::npos; }) == 1;
}

TEST(PatchArchive, ZipAndBzip2PacksMadeByTheTools) {
  if (!HaveProgram("zip") || !HaveProgram("bzip2")) GTEST_SKIP() << "zip or bzip2 missing";
  TempDir dir;
  const fs::path src = dir / "src";
  fs::create_directories(src);
  WriteFile(src / "one.smp", PackText("One", "one", "1", "G"));
  WriteFile(src / "two.SMP", PackText("Two", "two", "1", "G"));
  WriteFile(src / "readme.txt", PackText("Not a pack", "x", "1", "G"));
  // readme.txt is packed too, yet only two texts come back below: only entries whose name ends in
  // .smp, in either case, are read, in the order they were stored.
  ASSERT_EQ(RunCommand("cd " + Q(src) + " && zip -q -0 ../stored.smpz one.smp two.SMP readme.txt"), 0);
  ASSERT_EQ(RunCommand("cd " + Q(src) + " && zip -q -9 ../deflated.smpz one.smp two.SMP readme.txt"), 0);
  // An encrypted entry does not fail the file; it gives no text and one note instead.
  ASSERT_EQ(RunCommand("cd " + Q(src) + " && zip -q -P secret ../locked.smpz one.smp"), 0);
  ASSERT_EQ(RunCommand("bzip2 -c " + Q(src / "one.smp") + " > " + Q(dir / "one.smpbz")), 0);

  for (const char* name : {"stored.smpz", "deflated.smpz"}) {
    SCOPED_TRACE(name);
    PackFileTexts texts;
    ASSERT_TRUE(ReadPackFile(dir / name, texts).ok);
    ASSERT_EQ(texts.texts.size(), 2u);
    EXPECT_EQ(texts.texts[0], PackText("One", "one", "1", "G"));
    EXPECT_EQ(texts.texts[1], PackText("Two", "two", "1", "G"));
    EXPECT_TRUE(texts.notes.empty());
  }
  PackFileTexts locked;
  ASSERT_TRUE(ReadPackFile(dir / "locked.smpz", locked).ok);
  EXPECT_TRUE(locked.texts.empty());
  ASSERT_EQ(locked.notes.size(), 1u);
  EXPECT_NE(locked.notes[0].find("encrypted"), std::string::npos);

  PackFileTexts bz;
  ASSERT_TRUE(ReadPackFile(dir / "one.smpbz", bz).ok);
  ASSERT_EQ(bz.texts.size(), 1u);
  EXPECT_EQ(bz.texts[0], PackText("One", "one", "1", "G"));
}

TEST(PatchArchive, DamagedFilesFailWithAReason) {
  TempDir dir;
  // Each file starts with its format's real magic, so the reader gets past the header check and
  // must fail on the body.
  WriteFile(dir / "bad.smpz", "PK\x03\x04 not really a zip");
  WriteFile(dir / "bad.smpbz", "BZh9 not really bzip2 data");
  for (const char* name : {"bad.smpz", "bad.smpbz"}) {
    PackFileTexts texts;
    const Status s = ReadPackFile(dir / name, texts);
    EXPECT_FALSE(s.ok) << name;
    EXPECT_FALSE(s.message.empty()) << name;
  }
  // A bzip2 stream cut short does not end.
  if (HaveProgram("bzip2")) {
    // Random bytes barely compress, so half of the output stops well inside the stream rather than
    // near its end marker.
    ASSERT_EQ(RunCommand("head -c 100000 /dev/urandom | bzip2 > " + Q(dir / "cut.bz2")), 0);
    std::string whole = testing::ReadFile(dir / "cut.bz2");
    std::string out;
    // A failed decompression leaves `out` empty rather than holding the part already decoded.
    EXPECT_FALSE(DecompressBzip2(whole.substr(0, whole.size() / 2), kMaxPackTextBytes, out).ok);
    EXPECT_TRUE(out.empty());
    // The same `out` is reused after the failure and receives the whole 100000 bytes.
    EXPECT_TRUE(DecompressBzip2(whole, kMaxPackTextBytes, out).ok);
    EXPECT_EQ(out.size(), 100000u);
  }
}

// Without libzip or libbz2 a pack of theirs fails as a damaged one does, and says which library
// is missing.
TEST(PatchArchive, PacksWhoseLibraryCannotBeLoadedFailNamingIt) {
  TempDir dir;
  const std::string text = PackText("One", "one", "1", "G");
  // libbz2 guarantees that an output buffer 1% larger than the input plus 600 bytes is always
  // enough, so the compression cannot run out of room.
  std::string packed(text.size() + 600, '\0');
  unsigned packedSize = static_cast<unsigned>(packed.size());
  ASSERT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &packedSize, const_cast<char*>(text.data()),
                                     static_cast<unsigned>(text.size()), 9, 0, 0),
            BZ_OK);
  WriteFile(dir / "one.smpbz", packed.substr(0, packedSize));
  // A bare end-of-central-directory record, its four-byte signature and 18 zero bytes, is a
  // complete zip with no entries.
  WriteFile(dir / "empty.smpz", std::string("PK\x05\x06", 4) + std::string(18, '\0'));  // no entries
  struct Case {
    const char* file;
    const char* missing;
  };
  const Case cases[] = {{"one.smpbz", "libbz2-absent.so.0"}, {"empty.smpz", "libzip-absent.so.0"}};
  for (const Case& c : cases) {
    PackFileTexts texts;
    // With the real libraries both files read, so the failures in the second loop come only from
    // the library that cannot be loaded.
    ASSERT_TRUE(ReadPackFile(dir / c.file, texts).ok) << c.file;
  }
  // The second loop runs while these two objects live; each read is then expected to fail with a
  // message naming the soname given here.
  LazyTable<Bzip2Functions>::StandIn noBzip2(Bzip2Library(), "libbz2-absent.so.0");
  LazyTable<ZipFunctions>::StandIn noZip(ZipLibrary(), "libzip-absent.so.0");
  for (const Case& c : cases) {
    PackFileTexts texts;
    const Status s = ReadPackFile(dir / c.file, texts);
    EXPECT_FALSE(s.ok) << c.file;
    EXPECT_NE(s.message.find(std::string("the library ") + c.missing + " cannot be loaded"), std::string::npos)
        << s.message;
    EXPECT_TRUE(texts.texts.empty()) << c.file;
  }
}

// The tests link libbz2 for their fixtures: loaded by its soname, it is that very library.
TEST(PatchArchive, Bzip2LoadedByNameIsTheLinkedOne) {
  // Get gives null when loading failed, and Failure then holds the reason shown by the assertion.
  const Bzip2Functions* bz = Bzip2Library().Get();
  ASSERT_NE(bz, nullptr) << Bzip2Library().Failure();
  // Comparing against the address of the linked symbol shows the table's entry points into the
  // library the test binary already uses.
  EXPECT_EQ(bz->BZ2_bzDecompress, &BZ2_bzDecompress);
}

// Streams one after another, as `cat a.bz2 b.bz2` or a parallel compressor leave them, read as one
// text; the cap counts them all; bytes after a stream that start no stream refuse the file.
TEST(PatchArchive, ConcatenatedBzip2StreamsAreReadWhole) {
  if (!HaveProgram("bzip2")) GTEST_SKIP() << "bzip2 missing";
  TempDir dir;
  WriteFile(dir / "one.smp", PackText("One", "one", "1", "G"));
  WriteFile(dir / "two.smp", PackText("Two", "two", "1", "G"));
  // The second stream is appended with `>>`, giving two complete bzip2 streams back to back in one
  // file.
  ASSERT_EQ(RunCommand("bzip2 -c " + Q(dir / "one.smp") + " > " + Q(dir / "both.smpbz") + " && bzip2 -c " +
                       Q(dir / "two.smp") + " >> " + Q(dir / "both.smpbz")),
            0);
  PackFileTexts both;
  ASSERT_TRUE(ReadPackFile(dir / "both.smpbz", both).ok);
  // The two streams come back as a single text, not as two texts.
  ASSERT_EQ(both.texts.size(), 1u);
  EXPECT_EQ(both.texts[0], PackText("One", "one", "1", "G") + PackText("Two", "two", "1", "G"));
  PatchLibrary library;
  // Splitting and parsing that one text still finds both packs, in file order.
  ParsePatchPack(library, SplitDescriptionText(both.texts[0]), "DMOA100");
  ASSERT_EQ(library.packs.size(), 2u);
  EXPECT_EQ(library.packs[1].title, "Two");

  const std::string whole = testing::ReadFile(dir / "both.smpbz");
  std::string out;
  // Bytes after a complete stream that do not begin a new stream fail the whole file, and nothing
  // is left in `out`.
  const Status trailing = DecompressBzip2(whole + "garbage", kMaxPackTextBytes, out);
  EXPECT_FALSE(trailing.ok);
  EXPECT_NE(trailing.message.find("not bzip2"), std::string::npos) << trailing.message;
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(DecompressBzip2(whole + "BZh9", kMaxPackTextBytes, out).ok);  // a second stream cut off
  // The cap is 10 bytes above the first pack's text but below both together, so it fails only
  // because it counts the second stream as well.
  EXPECT_FALSE(DecompressBzip2(whole, PackText("One", "one", "1", "G").size() + 10, out).ok);
  EXPECT_TRUE(out.empty());
}

TEST(PatchArchive, Bzip2BombStopsAtTheCap) {
  if (!HaveProgram("bzip2")) GTEST_SKIP() << "bzip2 missing";
  TempDir dir;
  // 40 MiB of zeros pack into a few dozen bytes.
  ASSERT_EQ(RunCommand("head -c 41943040 /dev/zero | bzip2 -9 > " + Q(dir / "bomb.smpbz")), 0);
  EXPECT_LT(fs::file_size(dir / "bomb.smpbz"), 4096u);
  PackFileTexts texts;
  // ReadPackFile applies its own cap, kMaxPackTextBytes, and reports it in MiB.
  const Status s = ReadPackFile(dir / "bomb.smpbz", texts);
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.message.find("MiB"), std::string::npos) << s.message;
  EXPECT_TRUE(texts.texts.empty());
  std::string out;
  // With a 1 << 20 cap, 1048576 bytes, the same data fails and `out` again stays empty.
  EXPECT_FALSE(DecompressBzip2(testing::ReadFile(dir / "bomb.smpbz"), 1 << 20, out).ok);
  EXPECT_TRUE(out.empty());
}

TEST(PatchArchive, HostileEntryNamesAreReadIntoMemoryOnly) {
  if (!HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  TempDir dir;
  // The pack lies two folders deep so that a "../" or "a/../../" name, if it were written to disk,
  // would land inside the temporary folder and show up in the listing.
  const fs::path folder = dir / "Patches" / "deep";
  fs::create_directories(folder);
  const fs::path zipPath = folder / "hostile.smpz";
  const std::string pack = PackText("Hostile", "h", "1", "G");
  // The zip holds five entries with parent, absolute, backslash and plain names, each holding the
  // same pack, plus big.smp of 40 MiB of zeros.
  const std::string script =
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
      "t=open(sys.argv[2],'rb').read()\n"
      "for n in ['../x.smp','/abs/y.smp','a/../../z.smp','..\\\\w.smp','ok.smp']:\n"
      "  i=zipfile.ZipInfo('q'); i.filename=n; i.compress_type=zipfile.ZIP_DEFLATED; z.writestr(i,t)\n"
      "i=zipfile.ZipInfo('big.smp'); i.compress_type=zipfile.ZIP_DEFLATED\n"
      "z.writestr(i, b'\\0'*(40<<20))\n"
      "z.close()\n";
  WriteFile(dir / "make.py", script);
  WriteFile(dir / "pack.txt", pack);
  ASSERT_EQ(RunCommand("python3 " + Q(dir / "make.py") + " " + Q(zipPath) + " " + Q(dir / "pack.txt")), 0);
  // A listing taken before reading; reading must not add or remove any file below the temporary
  // folder.
  const std::vector<std::string> before = FilesBelow(dir.path());

  PackFileTexts texts;
  ASSERT_TRUE(ReadPackFile(zipPath, texts).ok);
  // All five named entries are read whatever their path parts, since their names end in .smp.
  EXPECT_EQ(texts.texts.size(), 5u);
  for (const std::string& t : texts.texts) EXPECT_EQ(t, pack);
  // The oversized entry does not fail the file; it is dropped with one note naming it.
  ASSERT_EQ(texts.notes.size(), 1u);
  EXPECT_NE(texts.notes[0].find("big.smp"), std::string::npos);
  EXPECT_EQ(FilesBelow(dir.path()), before);
  EXPECT_FALSE(fs::exists("/abs/y.smp"));
  // Nothing lands outside the temporary folder either: not at the absolute path, nor one level
  // above it.
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "x.smp"));
}

TEST(PatchArchive, AnEntryThatLiesAboutItsSizeStillStopsAtTheCap) {
  if (!HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  TempDir dir;
  // 40 MiB of zeros whose local and central headers claim 100 bytes.
  const std::string script =
      "import zipfile,struct,sys\n"
      "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
      "z.writestr('liar.smp', b'\\0'*(40<<20))\n"
      "z.close()\n"
      "b=bytearray(open(sys.argv[1],'rb').read())\n"
      "l=b.find(b'PK\\x03\\x04'); b[l+22:l+26]=struct.pack('<I',100)\n"
      "c=b.find(b'PK\\x01\\x02'); b[c+24:c+28]=struct.pack('<I',100)\n"
      "open(sys.argv[1],'wb').write(b)\n";
  WriteFile(dir / "make.py", script);
  ASSERT_EQ(RunCommand("python3 " + Q(dir / "make.py") + " " + Q(dir / "liar.smpz")), 0);
  PackFileTexts texts;
  // The file reads, but the entry gives no text and one note saying "more than": the cap is
  // applied to the bytes actually produced, not to the size the headers state.
  ASSERT_TRUE(ReadPackFile(dir / "liar.smpz", texts).ok);
  EXPECT_TRUE(texts.texts.empty());
  ASSERT_EQ(texts.notes.size(), 1u);
  EXPECT_NE(texts.notes[0].find("more than"), std::string::npos) << texts.notes[0];
}

// Two image nodes: a top-level root (parent kNoNode) whose one child is node 1, and node 1
// "Pictures" under node 0; the patch tests add to and remove from this.
ResourceTreeModel ImageTree() {
  ResourceTreeModel tree;
  tree.nodes.push_back({"BIN (DMOA100)", {0, 0, false}, kNoNode, {1}});
  tree.nodes.push_back({"Pictures", {3, 0, false}, 0, {}});
  return tree;
}

// With kNoNode it lists the top-level captions in node order, otherwise the children of `parent`
// in their stored order.
std::vector<std::string> Captions(const ResourceTreeModel& tree, ResourceNodeId parent) {
  std::vector<std::string> out;
  if (parent == kNoNode) {
    for (const ResourceNode& n : tree.nodes)
      if (n.parent == kNoNode) out.push_back(n.caption);
    return out;
  }
  for (ResourceNodeId c : tree.nodes[static_cast<std::size_t>(parent)].children)
    out.push_back(tree.nodes[static_cast<std::size_t>(c)].caption);
  return out;
}

TEST(EnsureTreePath, Table) {
  ResourceTreeModel tree = ImageTree();
  const ResourceNodeId root = 1;
  const ResourceNodeId ab = EnsureTreePath(tree, root, "a\\b");
  // Slash and backslash both separate names, and empty names from leading, doubled or trailing
  // separators are dropped, so all three spellings reach the same node.
  EXPECT_EQ(EnsureTreePath(tree, root, "a/b"), ab);
  EXPECT_EQ(EnsureTreePath(tree, root, "/a//b/"), ab);
  // An empty path returns the starting node itself and creates nothing.
  EXPECT_EQ(EnsureTreePath(tree, root, ""), root);
  const ResourceNodeId ac = EnsureTreePath(tree, root, "a/c");
  EXPECT_NE(ac, ab);
  EXPECT_EQ(tree.nodes[static_cast<std::size_t>(ab)].parent, tree.nodes[static_cast<std::size_t>(ac)].parent);
  // "a" is reused for "a/c", so "b" and "c" sit under one folder in the order they were made.
  EXPECT_EQ(Captions(tree, tree.nodes[static_cast<std::size_t>(ab)].parent), (std::vector<std::string>{"b", "c"}));
  // Captions compare exactly.
  EXPECT_NE(EnsureTreePath(tree, root, "A"), tree.nodes[static_cast<std::size_t>(ab)].parent);
  // Every folder EnsureTreePath makes carries Folder patch data, and that data packs to all ones.
  EXPECT_EQ(tree.nodes[static_cast<std::size_t>(ab)].data, ResourceNodeData::PatchNode(PatchNodeKind::Folder));
  EXPECT_EQ(tree.nodes[static_cast<std::size_t>(ab)].data.Packed(), 0xFFFFFFFFu);
}

// A program folder with packs in every container and a few that cannot be read.
struct LibraryFolder {
  TempDir dir;
  LibraryFolder() {
    const fs::path patches = dir / "Patches";
    fs::create_directories(patches / "sub");
    // A resource map with a group of two images (the second titled "Logo"), one image after the
    // group and a line starting with ';', followed by an options section with one check.
    const std::string resmap =
        "<resmap>\r\n<group>\r\n<img ofs=\"1\">\r\n<img title=\"Logo\" ofs=\"2\">\r\n</group>\r\n<img ofs=\"3\">\r\n"
        ";<img ofs=\"4\">\r\n</resmap>\r\n<options>\r\n<check title=\"X\" type=\"byte\" offset=\"1\" on=\"1\" "
        "off=\"0\">\r\n</options>\r\n";
    // One file, two versions of the same id: version 2 carries the resource map and options and
    // names its firmware in lower case; version 10 is empty. Comparing "10" with "2" below shows
    // versions are not ordered as plain strings.
    WriteFile(patches / "font.smp", PackText("Font", "font", "2", "Looks\\Fonts", "dmoa100", resmap) +
                                        PackText("Font", "font", "10", "Looks\\Fonts"));
    // Its firmware differs from the program's, so it is loaded but not marked for this firmware.
    WriteFile(patches / "sub" / "other.smp", PackText("Elsewhere", "e", "1", "G", "DMOB200"));
    WriteFile(patches / "sub" / "broken.smpbz", "not bzip2");
    // Written to the program folder itself, not to Patches, and with an empty group.
    WriteFile(dir / "top.smp", PackText("Top", "top", "1", ""));
    WriteFile(dir / "notes.txt", "no pack");
    if (HaveProgram("zip")) {
      WriteFile(dir / "z.smp", PackText("Zipped", "zipped", "1", "Looks"));
      // z.smp is deleted once zipped, so its pack exists only inside the zip; the test relies on
      // HaveProgram rather than on this command's result.
      RunCommand("cd " + Q(dir.path()) + " && zip -q -9 Patches/sub/z.smpz z.smp && rm z.smp");
    }
  }
};

TEST(LoadPatchLibrary, EveryContainerBelowTheProgramFolder) {
  LibraryFolder f;
  PatchLibrary lib;
  RecordingProgress progress;
  // Loaded with the lower-case firmware name, while Top and Zipped keep the default upper-case one
  // and still show up under the patches root, so the firmware match ignores case.
  const PatchLoadReport report = LoadPatchLibrary(lib, {f.dir.path(), "dmoa100", &progress, nullptr});
  const bool zip = HaveProgram("zip");
  // Font v2, Font v10, Elsewhere and Top, plus Zipped when the zip tool exists; notes.txt is not a
  // pack file and is neither read nor skipped.
  EXPECT_EQ(lib.packs.size(), zip ? 5u : 4u);
  EXPECT_EQ(report.packs, lib.packs.size());
  ASSERT_EQ(report.skipped.size(), 1u);
  EXPECT_TRUE(SkippedNames(report.skipped, "broken.smpbz"));
  EXPECT_NE(report.Message().find("broken.smpbz"), std::string::npos);
  ASSERT_FALSE(progress.events.empty());
  // The first event has kind 'S' with maximum 100 and the last has kind 'H'; the one before the
  // last is at 100, so the bar is full before that final event.
  EXPECT_EQ(progress.events.front().kind, 'S');
  EXPECT_EQ(progress.events.front().maximum, 100);
  EXPECT_EQ(progress.events.back().kind, 'H');
  EXPECT_EQ(progress.events[progress.events.size() - 2].position, 100);

  // Version 2 of "Font" is superseded by version 10.
  auto find = [&](std::string_view title, std::string_view version) {
    for (const PatchPack& p : lib.packs)
      if (p.title == title && p.version == version) return &p;
    return static_cast<const PatchPack*>(nullptr);
  };
  ASSERT_NE(find("Font", "2"), nullptr);
  EXPECT_TRUE(find("Font", "2")->superseded);
  EXPECT_FALSE(find("Font", "10")->superseded);
  EXPECT_FALSE(find("Elsewhere", "1")->forFirmware);

  ResourceTreeModel tree = ImageTree();
  BuildPatchTree(lib, tree);
  ASSERT_NE(lib.patchesRoot, kNoNode);
  ASSERT_NE(lib.updatesRoot, kNoNode);
  // BuildPatchTree adds the patches root and then the updates root as top-level nodes after the
  // image root.
  EXPECT_EQ(Captions(tree, kNoNode), (std::vector<std::string>{"BIN (DMOA100)", std::string(kPatchesRootCaption),
                                                               std::string(kUpdatesRootCaption)}));
  const std::vector<std::string> top = Captions(tree, lib.patchesRoot);
  // Top has an empty group and lies directly under the patches root, beside the "Looks" folder.
  EXPECT_EQ(top, (std::vector<std::string>{"Looks", "Top"}));
  const PatchPack* old = find("Font", "2");
  ASSERT_NE(old->node, kNoNode);
  const ResourceNode& oldNode = tree.nodes[static_cast<std::size_t>(old->node)];
  // A superseded pack's caption carries its version.
  EXPECT_EQ(oldNode.caption, "Font v2");
  EXPECT_EQ(oldNode.data.patchKind, PatchNodeKind::Pack);
  EXPECT_EQ(lib.packs[oldNode.data.patchIndex].version, "2");
  // Under the updates root, in its group's folders.
  const ResourceNodeId fonts = oldNode.parent;
  EXPECT_EQ(tree.nodes[static_cast<std::size_t>(fonts)].caption, "Fonts");
  // "Fonts" is under "Looks", which is under the updates root: the group's folders are made again
  // below the updates root.
  EXPECT_EQ(tree.nodes[static_cast<std::size_t>(tree.nodes[static_cast<std::size_t>(fonts)].parent)].parent,
            lib.updatesRoot);
  // Options node, then the resource map: a group with two images, then one image after it.
  EXPECT_EQ(Captions(tree, old->node), (std::vector<std::string>{std::string(kOptionsCaption), "Group 1", "Image 1"}));
  const ResourceNodeId options = oldNode.children[0];
  EXPECT_EQ(tree.nodes[static_cast<std::size_t>(options)].data,
            ResourceNodeData::PatchNode(PatchNodeKind::Options, oldNode.data.patchIndex));
  const ResourceNodeId group = oldNode.children[1];
  EXPECT_EQ(Captions(tree, group), (std::vector<std::string>{"Image 1", "Logo"}));
  ASSERT_EQ(lib.resmapLines.size(), 5u);  // the comment line is not kept
  const ResourceNodeData logo = tree.nodes[static_cast<std::size_t>(tree.nodes[static_cast<std::size_t>(group)].children[1])].data;
  EXPECT_EQ(logo.patchKind, PatchNodeKind::ResourceMapLine);
  EXPECT_NE(lib.resmapLines[logo.patchIndex].find("Logo"), std::string::npos);
  EXPECT_EQ(logo.Packed(), (logo.patchIndex << 16) | 0xFFFFu);
  const ResourceNodeData pack = oldNode.data;
  // A pack packs 0x8000 plus its index into the high 16 bits; the pack at index 0 gives
  // 0x8000FFFF.
  EXPECT_EQ(pack.Packed(), ((0x8000u + pack.patchIndex) << 16) | 0xFFFFu);

  // A second build replaces the first; removing the patch side leaves the image tree.
  const std::size_t size = tree.nodes.size();
  // A second build on the same tree first removes the earlier patch nodes, so the node count stays
  // the same.
  BuildPatchTree(lib, tree);
  EXPECT_EQ(tree.nodes.size(), size);
  RemovePatchNodes(tree);
  EXPECT_EQ(tree.nodes.size(), ImageTree().nodes.size());
  EXPECT_EQ(tree.nodes[0].children, ImageTree().nodes[0].children);
}

// Stopped after the first file: what was read stays, whole, the rest is named as not read, and
// the bar is hidden.
TEST(LoadPatchLibrary, AStoppedLoadKeepsThePacksReadSoFar) {
  LibraryFolder f;
  PatchLibrary all;
  // A full load of the same folder gives the count that the stopped load must fall short of.
  const std::size_t packs = LoadPatchLibrary(all, {f.dir.path(), "dmoa100"}).packs;
  PatchLibrary lib;
  RecordingProgress progress;
  // The recorder asks to stop after its first pump, which the load reaches after its first file.
  progress.cancelAfterPumps = 1;
  const PatchLoadReport report = LoadPatchLibrary(lib, {f.dir.path(), "dmoa100", &progress, nullptr});
  EXPECT_EQ(progress.pumps, 1);
  EXPECT_LT(lib.packs.size(), packs);
  EXPECT_EQ(report.packs, lib.packs.size());
  EXPECT_NE(report.Message().find("stopped"), std::string::npos) << report.Message();
  EXPECT_FALSE(progress.visible);
}

// Many files, some of them damaged, some holding two packs: the packs and the reasons come in
// the order of the files, as one file read after another gives them.
TEST(LoadPatchLibrary, PacksAndReasonsComeInTheOrderOfTheFiles) {
  TempDir dir;
  const fs::path patches = dir / "Patches";
  fs::create_directories(patches / "deeper");
  // Ids repeat every 70 files, so files 70 to 89 carry version 2 of p0 to p19; every third file is
  // for DMOA100; every eleventh adds a second pack; even files are plain; odd multiples of 13 (13,
  // 39, 65) are damaged; the rest are bzip2; every fourth goes into "deeper".
  for (int n = 0; n < 90; ++n) {
    const std::string id = "p" + std::to_string(n % 70);
    std::string text = PackText("Pack " + std::to_string(n % 70), id, std::to_string(n / 70 + 1), "G",
                                n % 3 == 0 ? "DMOA100" : "DMOB200");
    if (n % 11 == 0) text += PackText("Second " + std::to_string(n), "s" + std::to_string(n), "1", "H");
    const fs::path folder = n % 4 == 0 ? patches / "deeper" : patches;
    const std::string base = "f" + std::to_string(n);
    if (n % 2 == 0) {
      WriteFile(folder / (base + ".smp"), text);
    } else if (n % 13 == 0) {
      WriteFile(folder / (base + ".smpbz"), "not bzip2");
    } else {
      std::string packed(text.size() + 600, '\0');
      unsigned size = static_cast<unsigned>(packed.size());
      // Since C++17, std::string::data gives a non-const pointer, so no const_cast is needed here
      // as it is above.
      ASSERT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &size, text.data(), static_cast<unsigned>(text.size()), 9, 0,
                                         0),
                BZ_OK);
      packed.resize(size);
      WriteFile(folder / (base + ".smpbz"), packed);
    }
  }
  PatchLibrary lib;
  const PatchLoadReport report = LoadPatchLibrary(lib, {dir.path(), "dmoa100"});

  // A reference built one file at a time in the order FindFilesRecursive gives, with supersession
  // resolved once after all files, as a single-threaded load would do.
  PatchLibrary one;
  std::vector<fs::path> all;
  FindFilesRecursive(patches, all, "*");
  std::size_t packs = 0;
  for (const fs::path& file : all) {
    if (PackFileKindOf(file) == PackFileKind::None) continue;
    PackFileTexts texts;
    // A failed Status converts to false; the reference then names the file the same way the loader
    // is expected to.
    if (const Status s = ReadPackFile(file, texts); !s) {
      one.skipped.push_back(QuotedPath(file) + ": " + s.message);
      continue;
    }
    // ParsePatchPackText returns how many packs it added, which sums to the count in the report.
    for (const std::string& text : texts.texts) packs += ParsePatchPackText(one, text, "dmoa100", file);
  }
  ResolveSupersession(one);

  EXPECT_EQ(report.packs, packs);
  EXPECT_EQ(report.skipped, one.skipped);
  // The three damaged files, 13, 39 and 65.
  EXPECT_EQ(lib.skipped.size(), 3u);
  ASSERT_EQ(lib.packs.size(), one.packs.size());
  for (std::size_t i = 0; i < lib.packs.size(); ++i) {
    const PatchPack& a = lib.packs[i];
    const PatchPack& b = one.packs[i];
    EXPECT_EQ(a.id, b.id) << i;
    EXPECT_EQ(a.title, b.title) << i;
    EXPECT_EQ(a.version, b.version) << i;
    EXPECT_EQ(a.forFirmware, b.forFirmware) << i;
    EXPECT_EQ(a.superseded, b.superseded) << i;
  }
}

TEST(LoadPatchLibrary, MissingFolderAndForeignFirmwareGiveNoPatchNodes) {
  TempDir dir;
  PatchLibrary lib;
  // A set folder restricts the load to that folder below the program folder; when it does not
  // exist, nothing is read and nothing is reported as skipped.
  lib.folder = "Patches";
  EXPECT_TRUE(LoadPatchLibrary(lib, {dir.path(), "DMOA100"}).skipped.empty());
  ResourceTreeModel tree = ImageTree();
  BuildPatchTree(lib, tree);
  // With no packs, BuildPatchTree adds no node and leaves both roots at kNoNode.
  EXPECT_EQ(tree.nodes.size(), 2u);
  EXPECT_EQ(lib.patchesRoot, kNoNode);

  WriteFile(dir / "a.smp", PackText("A", "a", "1", "", "DMOB200"));
  LoadPatchLibrary(lib, {dir.path(), "DMOA100"});
  EXPECT_TRUE(lib.packs.empty());  // "Patches" does not exist
  lib.folder.clear();
  // With the folder cleared, the program folder itself is read and the foreign pack is found.
  LoadPatchLibrary(lib, {dir.path(), "DMOA100"});
  ASSERT_EQ(lib.packs.size(), 1u);
  BuildPatchTree(lib, tree);
  // A library holding only packs for another firmware still adds no nodes.
  EXPECT_EQ(tree.nodes.size(), 2u);
}

TEST(BuildPatchTree, PacksWithTheSameTitleKeepTheirOwnNodes) {
  TempDir dir;
  // Two packs in force with one title and group (other ids, equal versions), and a pack grouped
  // below the first one's node.
  WriteFile(dir / "a.smp", PackText("Sub", "s", "1", "Tools/Same") + PackText("Same", "x", "1", "Tools") +
                               PackText("Same", "y", "1", "Tools"));
  PatchLibrary lib;
  LoadPatchLibrary(lib, {dir.path(), "DMOA100"});
  ResourceTreeModel tree = ImageTree();
  BuildPatchTree(lib, tree);
  ASSERT_EQ(lib.packs.size(), 3u);
  EXPECT_NE(lib.packs[1].node, lib.packs[2].node);
  // The folder made for "Sub" became the first "Same" pack's node.
  EXPECT_EQ(tree.nodes[static_cast<std::size_t>(lib.packs[0].node)].parent, lib.packs[1].node);
  // That node's data points at pack 1.
  EXPECT_EQ(tree.nodes[static_cast<std::size_t>(lib.packs[1].node)].data.patchIndex, 1u);
}

// One "many.smp" at the pack limit, most packs in one folder and titles shared by several: each
// pack gets its own node in its group's folders, whatever the count.
TEST(BuildPatchTree, APackFileAtTheLimitGivesEveryPackItsNode) {
  TempDir dir;
  std::string text;
  for (std::size_t i = 0; i < kMaxPatchPacks; ++i) {
    // Even indexes have no group; odd multiples of 3 go to "Top/P7"; other odd indexes go to
    // "Top". Titles repeat every 4000 packs, and every id is distinct, so no pack supersedes
    // another.
    const std::string group = i % 2 == 0 ? "" : i % 3 == 0 ? "Top/P7" : "Top";
    text += PackText("P" + std::to_string(i % 4000), "id" + std::to_string(i), "1", group);
  }
  fs::create_directories(dir / "Patches");
  WriteFile(dir / "Patches" / "many.smp", text);
  PatchLibrary lib;
  LoadPatchLibrary(lib, {dir.path(), "DMOA100"});
  ASSERT_EQ(lib.packs.size(), kMaxPatchPacks);
  ResourceTreeModel tree = ImageTree();
  BuildPatchTree(lib, tree);
  std::set<ResourceNodeId> nodes;
  for (std::size_t i = 0; i < lib.packs.size(); ++i) {
    const PatchPack& pack = lib.packs[i];
    ASSERT_FALSE(pack.superseded) << i;
    ASSERT_NE(pack.node, kNoNode) << i;
    const ResourceNode& node = tree.nodes[static_cast<std::size_t>(pack.node)];
    ASSERT_EQ(node.caption, pack.title) << i;
    ASSERT_EQ(node.data, ResourceNodeData::PatchNode(PatchNodeKind::Pack, static_cast<std::uint32_t>(i))) << i;
    std::string path;
    // Walking up from the pack's parent to the patches root, the folder captions joined with "/"
    // must rebuild the pack's group.
    for (ResourceNodeId n = node.parent; n != lib.patchesRoot; n = tree.nodes[static_cast<std::size_t>(n)].parent) {
      ASSERT_NE(n, kNoNode) << i;
      path = tree.nodes[static_cast<std::size_t>(n)].caption + (path.empty() ? "" : "/" + path);
    }
    ASSERT_EQ(path, pack.group) << i;
    nodes.insert(pack.node);
  }
  EXPECT_EQ(nodes.size(), kMaxPatchPacks);
  // The folder "Top/P7" made for pack 3 became the node of the first pack titled "P7" in "Top";
  // the later ones got their own.
  EXPECT_EQ(tree.nodes[static_cast<std::size_t>(lib.packs[3].node)].parent, lib.packs[7].node);
  EXPECT_EQ(tree.nodes[static_cast<std::size_t>(lib.packs[9].node)].parent, lib.packs[7].node);
  // 4007 mod 4000 is 7 and 4007 mod 3 is 2, so pack 4007 is another "P7" in "Top", and it gets its
  // own node.
  EXPECT_NE(lib.packs[4007].node, lib.packs[7].node);
}

TEST(PatchLibraryStore, LoadsAtOpenAndNamesAnUnreadableFileOnce) {
  LibraryFolder f;
  PatchLibraryStore store(f.dir.path());
  FirmwareImage image;
  image.firmwareId = "DMOA100";
  ResourceTreeModel first = ImageTree();
  // The first call loads the library, so its message names the unreadable file.
  const std::string message = store.AddPatchSide(image, first, false);
  EXPECT_NE(message.find("broken.smpbz"), std::string::npos);
  EXPECT_GT(first.nodes.size(), ImageTree().nodes.size());
  EXPECT_FALSE(store.Library().packs.empty());
  // The patch side is added to the tree it is given, its folder unfolded.
  ASSERT_NE(store.Library().patchesRoot, kNoNode);
  EXPECT_TRUE(first.nodes[static_cast<std::size_t>(store.Library().patchesRoot)].expanded);
  const ResourceTreeModel imageSide = ImageTree();
  // The image nodes keep their places and contents; the patch side is only added after them.
  for (std::size_t i = 0; i < imageSide.nodes.size(); ++i) {
    EXPECT_EQ(first.nodes[i].caption, imageSide.nodes[i].caption) << i;
    EXPECT_EQ(first.nodes[i].data, imageSide.nodes[i].data) << i;
  }
  ResourceTreeModel again = ImageTree();
  // A later call on a fresh tree gives an empty message: the unreadable file is named only at the
  // first load.
  EXPECT_TRUE(store.AddPatchSide(image, again, false).empty());
  EXPECT_EQ(again.nodes.size(), first.nodes.size());
  // Added once more to the same tree, it takes the place of the earlier one.
  EXPECT_TRUE(store.AddPatchSide(image, again, false).empty());
  EXPECT_EQ(again.nodes.size(), first.nodes.size());
  // A reload keeps the packs read and rebuilds the tree only.
  const std::size_t packs = store.Library().packs.size();
  // The folder is removed before the reload, so keeping the count shows the reload reads no files.
  fs::remove_all(f.dir / "Patches");
  ResourceTreeModel reloaded = ImageTree();
  EXPECT_TRUE(store.AddPatchSide(image, reloaded, true).empty());
  EXPECT_EQ(reloaded.nodes.size(), first.nodes.size());
  EXPECT_EQ(store.Library().packs.size(), packs);
  store.FreePatchLibrary();
  EXPECT_TRUE(store.Library().packs.empty());
}

}  // namespace
}  // namespace korvan
