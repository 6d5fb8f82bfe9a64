// A TFS pair opened through the open workflow, then browsed, changed and saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/markup.h"
#include "firmgen/firmgen.h"
#include "firmware/description_library.h"
#include "firmware/image_save.h"
#include "firmware/image_session.h"
#include "firmware/tfs_browser.h"
#include "firmware/tfs_image.h"
#include "firmware/tfs_listing.h"
#include "firmware/ui/image_open.h"
#include "platform/cp1251.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Copies each char of s into one byte, so "abc" becomes {0x61, 0x62, 0x63}. The tests use it for
// file contents and to compare slices of the saved data.
std::vector<std::uint8_t> ByteVector(std::string_view s) { return {s.begin(), s.end()}; }

// Each test starts from the demo pair that SetUp writes into its own temp dir. Session() builds a
// fresh session and its commands over that dir, and Open() runs the open workflow on it. The fakes
// record every box, sound and chosen path for the checks.
class TfsSession : public ::testing::Test {
 protected:
  // Runs before every test, so each test finds demo.tfs, demo.cfg and DEMO_TFS.rxt in dir_. Tests
  // that need another layout call Write again before opening.
  void SetUp() override { Write(firmgen::GenerateTfs(firmgen::DemoTfsSpec())); }

  void Write(const firmgen::GeneratedTfs& g) {
    // Keeps the spec and image that were written, so tests compare what opened against exactly
    // what went to disk.
    generated_ = g;
    ASSERT_TRUE(firmgen::WriteTfsFiles(g, dir_.path(), "DEMO_TFS.rxt").ok);
  }

  // The session, with the open commands over it in open_ and the save commands in save_.
  ImageSession& Session() {
    // Reloads the descriptions from dir_ on every call, so a description a test rewrote after
    // SetUp is the one the new session sees.
    library_.Load(dir_.path());
    // The commands hold session_.get(), so they are destroyed before the session they point at is
    // replaced.
    open_.reset();
    save_.reset();
    session_ = std::make_unique<ImageSession>(library_, nullptr);
    ImageOpenContext ctx;
    ctx.session = session_.get();
    // Wires the fakes in: boxes go to prompter_, file dialogs take paths from chooser_, and
    // progress and sounds are recorded.
    ctx.seams = Seams{&prompter_, &chooser_, &progress_, &sounds_, nullptr};
    ctx.recentFiles = &recent_;
    open_ = std::make_unique<ImageOpenCommands>(std::move(ctx));
    ImageSaveContext save;
    save.session = session_.get();
    save.seams.prompter = &prompter_;
    save.seams.chooser = &chooser_;
    // The save commands share only the prompter and chooser with the open commands.
    save_ = std::make_unique<ImageSaveCommands>(save);
    return *session_;
  }

  // Always builds a new session first, so reopening drops all earlier state. The open is checked
  // with EXPECT, not ASSERT, so a failed open still returns the session for the test's own checks,
  // and the command's message is printed.
  ImageSession& Open(const std::string& name = "demo.tfs") {
    ImageSession& s = Session();
    const OpenResult r = open_->OpenFirmwareCommand(dir_ / name);
    EXPECT_TRUE(r.opened()) << r.message;
    return s;
  }

  // Built anew on each call, so it follows whichever session_ is current. currentLines are the
  // lines of the chosen description, which the entries' line fields index into.
  TfsContext Ctx() { return {session_->tfs(), session_->image(), library_.currentLines}; }

  // Reads the entry's offset and size range out of the image. at() throws for an index past the
  // listing, and the view is dereferenced without a check.
  std::vector<std::uint8_t> FileBytes(int index) {
    const TfsFileEntry& f = session_->tfs().files().at(static_cast<std::size_t>(index));
    auto v = session_->image().View(f.offset, f.size);
    return {v->begin(), v->end()};
  }

  // The spec and image last passed to Write.
  firmgen::GeneratedTfs generated_;
  TempDir dir_;
  // Declared before session_, so it outlives the session built over it.
  DescriptionLibrary library_;
  testing::ScriptedPrompter prompter_;
  testing::FakeFileChooser chooser_;
  testing::RecordingProgress progress_;
  testing::RecordingSound sounds_;
  RecentFiles recent_;
  // session_ is declared before open_ and save_, so it is destroyed after the commands that hold
  // its pointer.
  std::unique_ptr<ImageSession> session_;
  std::unique_ptr<ImageOpenCommands> open_;
  std::unique_ptr<ImageSaveCommands> save_;
};

TEST_F(TfsSession, OpensThePairWithItsDescriptionAndFolderTree) {
  ImageSession& s = Open();
  // gtest builds the streamed message only when the check fails, so front() is called only when
  // boxes is not empty.
  EXPECT_TRUE(prompter_.boxes.empty()) << prompter_.boxes.front().text;
  const FirmwareImage& image = s.image();
  const TfsImage& tfs = s.tfs();
  EXPECT_TRUE(image.tfsImageOpen());
  EXPECT_FALSE(image.binaryImageOpen());
  // The used end comes out equal to the generated image size, with no slack after the last file.
  EXPECT_EQ(image.usedEnd(), generated_.image.size());
  EXPECT_EQ(tfs.cfgPath, dir_ / "demo.cfg");
  ASSERT_EQ(tfs.files().size(), generated_.spec.files.size());
  for (std::size_t i = 0; i < tfs.files().size(); ++i) {
    EXPECT_EQ(FileBytes(static_cast<int>(i)), generated_.spec.files[i].bytes) << tfs.files()[i].name;
  }
  // A description section was chosen for this pair. The line checks below depend on it.
  ASSERT_GE(library_.currentIndex, 0);
  EXPECT_GT(tfs.tfsFirstLine, 0);
  EXPECT_GT(tfs.tfsLastLine, tfs.tfsFirstLine);
  EXPECT_NE(tfs.files()[3].line, 0);  // wall.raw has a file line
  EXPECT_EQ(tfs.files()[0].line, 0);
  EXPECT_NE(tfs.folders()[1].line, 0);  // "/melodies/" read as "/melodies"
  EXPECT_EQ(tfs.folders()[1].path, "/melodies");

  const ResourceTreeModel& tree = s.tree();
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(tree.nodes[0].caption, "TFS (demo)");
  std::vector<std::string> top;
  for (ResourceNodeId c : tree.nodes[0].children) top.push_back(tree.nodes[static_cast<std::size_t>(c)].caption);
  // The root's children are exactly the four top folders, in this order.
  EXPECT_EQ(top, (std::vector<std::string>{"drm", "java", "melodies", "pictures"}));
  // Parents come before their children in node order.
  for (std::size_t i = 1; i < tree.nodes.size(); ++i) EXPECT_LT(tree.nodes[i].parent, static_cast<int>(i));
  // The free-space report counts as used every byte of the generated data.
  EXPECT_EQ(ShowTfsFreeSpace(tfs, image).usedBytes, generated_.image.size());
  // A successful open plays the open sound exactly once.
  EXPECT_EQ(sounds_.played, std::vector<UiSound>{UiSound::BinOpen});
}

TEST_F(TfsSession, FileLinesMatchWithoutRegardToCaseTheFirstOfANameWinningAndFolderLinesExactly) {
  firmgen::GeneratedTfs g = firmgen::GenerateTfs(firmgen::DemoTfsSpec());
  // Adds the lines just before the generated description's last line. They give two lines that
  // differ only in case for one file, a case-folded name, a prefix of a real name and folder lines
  // with other case.
  g.descriptionLines.insert(g.descriptionLines.end() - 1,
                            {" <file name=\"/JAVA/Game_Suite.JAD\" desc=\"first\">",
                             " <file name=\"/java/game_suite.jad\" desc=\"second\">",
                             " <file name=\"/pictures/end_dir.TXT\" desc=\"folded\">",
                             " <file name=\"/java/game_suite.ja\" desc=\"shorter\">",
                             " <dir name=\"/DRM\" desc=\"capitals\">",
                             " <dir name=\"/pictures/icons\" desc=\"icons\">"});
  Write(g);
  const TfsImage& tfs = Open().tfs();
  // The desc of the line an entry was matched with, "" for none.
  auto descOf = [&](int line) {
    return line == 0 ? std::string() : GetTagAttr(library_.currentLines[static_cast<std::size_t>(line)], "desc");
  };
  struct Case {
    std::string name;
    std::string desc;
  };
  // For files, "/JAVA/Game_Suite.JAD" wins over the later identical lower-case line.
  // "game_suite.ja" is only a prefix, so the .jar stays unmatched. "end_dir.TXT" matches
  // END_DIR.txt, and wall.raw keeps its generated desc.
  for (const Case& c : {Case{"/java/game_suite.jad", "first"}, Case{"/java/game_suite.jar", ""},
                        Case{"/pictures/END_DIR.txt", "folded"}, Case{"/pictures/wall.raw", "Wallpaper"}}) {
    const auto f = std::find_if(tfs.files().begin(), tfs.files().end(),
                                [&](const TfsFileEntry& e) { return e.name == c.name; });
    ASSERT_NE(f, tfs.files().end()) << c.name;
    EXPECT_EQ(descOf(f->line), c.desc) << c.name;
  }
  // For folders, "/DRM" does not match "/drm" because folder matching keeps case. The new
  // "/pictures/icons" line matches, and "/java" keeps its generated line.
  for (const Case& c : {Case{"/drm", ""}, Case{"/pictures/icons", "icons"}, Case{"/java", "Java"}}) {
    const auto d = std::find_if(tfs.folders().begin(), tfs.folders().end(),
                                [&](const TfsFolderEntry& e) { return e.path == c.name; });
    ASSERT_NE(d, tfs.folders().end()) << c.name;
    EXPECT_EQ(descOf(d->line), c.desc) << c.name;
  }
}

TEST_F(TfsSession, AMissingListingIsAnErrorAndNothingOpens) {
  // Only the data file is left, so the open must fail before it loads anything.
  fs::remove(dir_ / "demo.cfg");
  ImageSession& s = Session();
  EXPECT_EQ(open_->OpenFirmwareCommand(dir_ / "demo.tfs").outcome, OpenOutcome::Failed);
  ASSERT_EQ(prompter_.boxes.size(), 1u);
  EXPECT_NE(prompter_.boxes[0].text.find("demo.cfg"), std::string::npos);
  // The single box is an error box whose text names the missing listing.
  EXPECT_EQ(prompter_.boxes[0].flags & mb::IconMask, mb::IconError);
  EXPECT_FALSE(s.image().tfsImageOpen());
  // A failed open leaves no buffer behind, not even an empty one.
  EXPECT_FALSE(s.image().hasBuffer());
}

TEST_F(TfsSession, SizesPastTheDataAreReportedAndReadAsZeros) {
  std::string tfs = testing::ReadFile(dir_ / "demo.tfs");
  // Cuts 10 bytes off the data, so the listing's sizes run past the data's end.
  tfs.resize(tfs.size() - 10);
  testing::WriteFile(dir_ / "demo.tfs", tfs);
  ImageSession& s = Open();
  ASSERT_EQ(prompter_.boxes.size(), 1u);
  EXPECT_NE(prompter_.boxes[0].text.find("past its end"), std::string::npos) << prompter_.boxes[0].text;
  // The used end still follows the listing, not the shortened file.
  EXPECT_EQ(s.image().usedEnd(), generated_.image.size());
  const std::vector<std::uint8_t> last = FileBytes(static_cast<int>(s.tfs().files().size()) - 1);
  // The test expects every byte of the last file to read as zero.
  EXPECT_TRUE(std::all_of(last.begin(), last.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(TfsSession, ALineTheListingLeavesOutIsNamedInTheOpensWarning) {
  std::string cfg = testing::ReadFile(dir_ / "demo.cfg");
  const std::size_t end = cfg.find("END_TFS");
  ASSERT_NE(end, std::string::npos);
  // Inserts a line the listing parser does not know just before END_TFS.
  cfg.insert(end, "FILE_SZE : 12\r\n");
  testing::WriteFile(dir_ / "demo.cfg", cfg);
  const std::size_t number = static_cast<std::size_t>(std::count(cfg.begin(), cfg.begin() + static_cast<std::ptrdiff_t>(end), '\n')) + 1;
  ImageSession& s = Open();
  // An unknown line only warns: the image still opens.
  ASSERT_TRUE(s.image().tfsImageOpen());
  ASSERT_EQ(prompter_.boxes.size(), 1u);
  EXPECT_EQ(prompter_.boxes[0].flags & mb::IconMask, mb::IconWarning);
  EXPECT_NE(prompter_.boxes[0].text.find("line " + std::to_string(number) + ": \"FILE_SZE : 12\""), std::string::npos)
      << prompter_.boxes[0].text;
  EXPECT_NE(prompter_.boxes[0].text.find("demo.cfg"), std::string::npos);
}

TEST_F(TfsSession, ASectionNamingThePhoneWinsOverAnEarlierOneOfTheSameVersion) {
  // The first section names another phone and has a small maxsize. The second is the demo section
  // with 4096, so maxSize shows which section was chosen.
  firmgen::TfsSpec other = firmgen::DemoTfsSpec();
  other.phones = "ZZZZ";
  other.maxSize = 111;
  firmgen::TfsSpec mine = firmgen::DemoTfsSpec();
  mine.maxSize = 4096;
  std::string rxt = "; two sections\r\n";
  for (const auto* spec : {&other, &mine}) {
    for (const std::string& l : firmgen::GenerateTfs(*spec).descriptionLines) rxt += l + "\r\n";
  }
  testing::WriteFile(dir_ / "DEMO_TFS.rxt", rxt);
  ImageSession& s = Open();
  EXPECT_EQ(s.tfs().maxSize, 4096u);
  // The chosen section's first line lies past the whole first section. That section has as many
  // lines as one generated description, plus the leading comment line.
  EXPECT_GT(s.tfs().tfsFirstLine, static_cast<int>(generated_.descriptionLines.size()));
}

TEST_F(TfsSession, FoldersOnlyOpenHasNoFiles) {
  ImageSession& s = Session();
  // The menu command takes its path from the chooser, not from an argument.
  chooser_.paths.push_back(dir_ / "demo.tfs");
  ASSERT_TRUE(open_->OpenTfsFoldersMenuClick().opened());
  EXPECT_TRUE(s.tfs().files().empty());
  // A folders-only open reads the folder list but loads no data, so the used end stays 0.
  EXPECT_EQ(s.image().usedEnd(), 0u);
  EXPECT_EQ(s.tfs().folders().size(), generated_.spec.folders.size());
}

TEST_F(TfsSession, FolderListingShowsFilesWhoseFolderPartKeepsCapitals) {
  Open();
  TfsFolderListing root = ShowTfsFolder(Ctx(), "/");
  // The root has no up row: the four rows are the top folders.
  ASSERT_EQ(root.rows.size(), 4u);
  EXPECT_EQ(root.rows[0].kind, TfsRowKind::Folder);
  EXPECT_EQ(root.rows[0].caption, "drm");

  TfsFolderListing pictures = ShowTfsFolder(Ctx(), "/pictures");
  std::vector<std::string> names;
  for (const TfsRow& r : pictures.rows) names.push_back(r.name());
  // Subfolders come before files after the " .." up row, and the file name keeps the capitals from
  // the listing.
  EXPECT_EQ(names, (std::vector<std::string>{" ..", "icons", "END_DIR.txt", "wall.raw"}));
  // The up row carries the shown folder's own desc.
  EXPECT_EQ(pictures.rows[0].desc, "Pictures");
  EXPECT_EQ(pictures.rows[3].desc, "Wallpaper");

  // A trailing slash on the folder path is accepted.
  TfsFolderListing icons = ShowTfsFolder(Ctx(), "/pictures/icons/");
  ASSERT_EQ(icons.rows.size(), 2u);
  EXPECT_EQ(icons.rows[1].name(), "i\xC3\xA7on.bin");

  TfsFolderListing mel = ShowTfsFolder(Ctx(), "/melodies");
  EXPECT_TRUE(mel.state.melodyFolder());
  EXPECT_TRUE(mel.state.numberedMelodies());
  // The melody folder holds at most 4 files. A later test relies on this when it fills the folder.
  EXPECT_EQ(mel.state.maxFiles, 4u);
}

// A listing that names more folders than the tree holds and more files than it has nodes: the
// tree shows the first folders under their parents with one warning and the browser lists only
// folders the tree shows, but every folder and file stays in the image, so changing the shown
// files and saving loses none of the others.
TEST_F(TfsSession, ListingsPastTheTreeBudgetShowTheFirstFoldersAndKeepEveryEntry) {
  firmgen::TfsSpec spec = firmgen::DemoTfsSpec();
  spec.folders.clear();
  std::string chain;
  // Each entry extends the chain by one level, so folder 299 is "/c0/c1/.../c299", 300 levels
  // deep.
  for (int depth = 0; depth < 300; ++depth) spec.folders.push_back(chain += "/c" + std::to_string(depth));
  spec.folders.push_back("/lost/child");  // its parent is not listed
  spec.folders.push_back("/child/below");  // finds "/child" by the path its node shows
  while (spec.folders.size() < kMaxTfsFolders + 40) spec.folders.push_back("/f" + std::to_string(spec.folders.size()));
  // The last files lie in a folder the tree does not show.
  constexpr std::size_t kFiles = 33000;
  // A folder whose listing index lies past the tree's folder budget.
  const std::string unshown = "/f" + std::to_string(kMaxTfsFolders + 10);
  std::map<std::string, std::vector<std::uint8_t>> expected;
  spec.files.clear();
  for (std::size_t i = 0; i < kFiles; ++i) {
    // The five last files (i from 32995 to 32999) go to the unshown folder. The rest spread over
    // "/f400" to "/f1399" by i % 1000. Those folders exist because the "/fN" fill starts at index
    // 302 with N equal to the index.
    const std::string folder = i + 5 >= kFiles ? unshown : "/f" + std::to_string(400 + i % 1000);
    // The low and high bytes of i, so every file holds 2 distinct bytes and the data totals 2 *
    // 33000 = 66000 bytes.
    const std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)};
    spec.files.push_back({folder + "/n" + std::to_string(i), bytes, ""});
    expected[spec.files.back().name] = bytes;
  }
  Write(firmgen::GenerateTfs(spec));
  ImageSession& s = Open();
  ASSERT_EQ(prompter_.boxes.size(), 1u);
  // The one warning gives the total folder count and the number the tree keeps.
  EXPECT_NE(prompter_.boxes[0].text.find("names " + std::to_string(spec.folders.size()) +
                                         " folders; the tree shows only the first 32767"),
            std::string::npos)
      << prompter_.boxes[0].text;
  EXPECT_NE(prompter_.boxes[0].text.find("Saving keeps every folder and file."), std::string::npos);
  // The image keeps all folders and files even though the tree is cut.
  EXPECT_EQ(s.tfs().folders().size(), spec.folders.size());
  ASSERT_EQ(s.tfs().files().size(), kFiles);
  EXPECT_EQ(s.image().usedEnd(), 2 * kFiles);
  EXPECT_EQ(FileBytes(static_cast<int>(kFiles) - 1), expected.at(unshown + "/n" + std::to_string(kFiles - 1)));
  const ResourceTreeModel& tree = s.tree();
  // The tree is filled to its node limit exactly.
  ASSERT_EQ(tree.nodes.size(), kMaxTreeNodes);
  // Rebuilds a node's path from the captions up to the root. The root has no parent and adds
  // nothing, so the node for "/c0/c1" gives "/c0/c1".
  auto pathOf = [&](std::size_t node) {
    std::string path;
    for (ResourceNodeId n = static_cast<ResourceNodeId>(node); tree.nodes[static_cast<std::size_t>(n)].parent != kNoNode;
         n = tree.nodes[static_cast<std::size_t>(n)].parent) {
      path = "/" + tree.nodes[static_cast<std::size_t>(n)].caption + path;
    }
    return path;
  };
  std::map<std::uint32_t, std::string> shown;
  // Maps each node's listing index to the path the tree shows for it.
  for (std::size_t i = 1; i < tree.nodes.size(); ++i) shown[tree.nodes[i].data.lineIndex] = pathOf(i);
  EXPECT_EQ(shown.at(299), spec.folders[299]);
  // "/lost/child" has no listed parent and shows directly under the root.
  EXPECT_EQ(shown.at(300), "/child");
  EXPECT_EQ(shown.at(301), "/child/below");
  // The last folder inside the budget is still shown.
  EXPECT_EQ(shown.at(static_cast<std::uint32_t>(kMaxTfsFolders - 1)), "/f" + std::to_string(kMaxTfsFolders - 1));
  // The root's list: "c0", "lost", "child" and every shown "/fN" once, none past the tree.
  const TfsFolderListing root = ShowTfsFolder(Ctx(), "/");
  // Three rows for "c0", "lost" and "child", plus one row for each shown "/fN" folder, from index
  // 302 to kMaxTfsFolders - 1.
  EXPECT_EQ(root.rows.size(), 3 + kMaxTfsFolders - 302);
  // The root holds no files here, so every row is a folder row.
  EXPECT_EQ(static_cast<std::size_t>(root.state.folderRows), root.rows.size());
  // A shown folder lists all its files, those past the tree's budget too, by their place in the
  // whole listing.
  const std::string busy = "/f" + std::to_string(400 + 32768 % 1000);
  const TfsFolderListing listed = ShowTfsFolder(Ctx(), busy);
  // The up row plus the 33 files.
  ASSERT_EQ(listed.rows.size(), 1 + 33u);
  const auto last = std::find_if(listed.rows.begin(), listed.rows.end(), [](const TfsRow& r) { return r.caption == "n32768"; });
  ASSERT_NE(last, listed.rows.end());
  // The row's index is the file's place in the whole listing, past the tree's budget.
  EXPECT_EQ(last->index, 32768);
  EXPECT_EQ(s.tfs().files()[32768].name, busy + "/n32768");

  // Delete the first file, add one to that folder and one to a folder without files, rename the
  // file past the budget: the other files keep their bytes, in the image and in the saved pair.
  ASSERT_TRUE(DeleteTfsFile(Ctx(), "/f400/n0"));
  expected.erase("/f400/n0");
  ASSERT_TRUE(InsertTfsFile(Ctx(), busy + "/new.bin", ByteVector("abc")).ok);
  expected[busy + "/new.bin"] = ByteVector("abc");
  // "/f350" has no files, since file folders start at "/f400".
  ASSERT_TRUE(InsertTfsFile(Ctx(), "/f350/first.bin", ByteVector("xy")).ok);
  expected["/f350/first.bin"] = ByteVector("xy");
  // Renames within busy, with the folder passed with its trailing slash.
  ASSERT_TRUE(RenameTfsFile(Ctx(), FindTfsFile(s.tfs(), busy + "/n32768"), "moved.bin", busy + "/").ok);
  expected[busy + "/moved.bin"] = expected.at(busy + "/n32768");
  expected.erase(busy + "/n32768");
  ASSERT_TRUE(save_->SaveFirmware(dir_ / "copy.tfs").saved());
  TfsListing saved;
  ASSERT_TRUE(ParseTfsListing(testing::ReadFile(dir_ / "copy.cfg"), saved).ok);
  // The saved listing keeps every folder, including the ones the tree never showed.
  EXPECT_EQ(saved.folders.size(), spec.folders.size());
  EXPECT_EQ(saved.folders.back().path, spec.folders.back());
  ASSERT_EQ(saved.files.size(), expected.size());
  const std::string data = testing::ReadFile(dir_ / "copy.tfs");
  // The saved data ends exactly where the listing says.
  ASSERT_EQ(data.size(), saved.dataEnd());
  for (const TfsFileEntry& f : saved.files) {
    const auto it = expected.find(f.name);
    ASSERT_NE(it, expected.end()) << f.name;
    EXPECT_EQ(ByteVector(std::string_view(data).substr(f.offset, f.size)), it->second) << f.name;
  }
}

TEST_F(TfsSession, SubFoldersDifferingOnlyInCaseAreListedOnce) {
  firmgen::TfsSpec spec = firmgen::DemoTfsSpec();
  // Two paths that differ only in the case of "sub".
  spec.folders = {"/a", "/a/Sub", "/a/sub/x"};
  spec.files.clear();
  Write(firmgen::GenerateTfs(spec));
  Open();
  // DIR_NAME values are lower-cased when read, so "/a/Sub" and "/a/sub/x" meet under one row.
  const TfsFolderListing a = ShowTfsFolder(Ctx(), "/a");
  // The up row plus one "sub" row.
  ASSERT_EQ(a.rows.size(), 2u);
  EXPECT_EQ(a.rows[1].caption, "sub");
}

TEST_F(TfsSession, RenameRefusesBadAndTakenNames) {
  Open();
  const int raw = FindTfsFile(session_->tfs(), "/pictures/wall.raw");
  ASSERT_GE(raw, 0);
  // Refused names: empty, with a separator or "|", with CR or LF, and "..".
  for (const std::string bad : {"", "a/b", "a|b", "a\rb", "a\nb", ".."}) {
    EXPECT_FALSE(RenameTfsFile(Ctx(), raw, bad, "/pictures/").ok) << bad;
  }
  EXPECT_FALSE(RenameTfsFile(Ctx(), raw, "wall.raw", "/pictures/").ok);      // unchanged
  // The name is taken even though it differs only in case from END_DIR.txt.
  EXPECT_FALSE(RenameTfsFile(Ctx(), raw, "end_dir.TXT", "/pictures/").ok);   // taken
  // No refused rename marks the image changed.
  EXPECT_FALSE(session_->image().imageModified());
  ASSERT_TRUE(RenameTfsFile(Ctx(), raw, "paper.raw", "/pictures/").ok);
  EXPECT_EQ(session_->tfs().files()[static_cast<std::size_t>(raw)].name, "/pictures/paper.raw");
  EXPECT_TRUE(session_->image().imageModified());

  const TfsFolderListing mel = ShowTfsFolder(Ctx(), "/melodies");
  // Names in a numbered melody folder cannot be edited from the list.
  EXPECT_FALSE(TfsListEndEdit(Ctx(), mel, mel.rows.back(), "tune").ok);  // numbered melodies
  const TfsFolderListing pics = ShowTfsFolder(Ctx(), "/pictures");
  EXPECT_FALSE(TfsListEndEdit(Ctx(), pics, pics.rows[1], "x").ok);  // a folder row
  // The edit text "paper" counts as the row's current name "paper.raw".
  EXPECT_FALSE(TfsListEndEdit(Ctx(), pics, pics.rows.back(), "paper").ok);  // the same name
  EXPECT_TRUE(TfsListEndEdit(Ctx(), pics, pics.rows.back(), "wall").ok);
}

// Random changes against a map of path to bytes: the data stays back to back in listing order,
// the used end is the last file's end, and every file keeps its bytes.
TEST_F(TfsSession, RandomChangesKeepTheImageConsistentWithAModel) {
  Open();
  std::map<std::string, std::vector<std::uint8_t>> model;
  // Keys are lower-cased because the lookups below find files without regard to case.
  for (const firmgen::TfsFileSpec& f : generated_.spec.files) model[AsciiLowerCopy(f.name)] = f.bytes;
  // A fixed seed makes every run take the same 400 steps.
  std::mt19937 rng(23);
  // "/new/" does not exist at first, and "/" puts files at the root.
  const std::vector<std::string> folders = {"/java/", "/melodies/", "/pictures/", "/new/", "/"};
  // Offsets must run back to back from 0. With sizes 5 and 3 the offsets are 0 and 5, and the used
  // end is 8.
  auto check = [&](int step) {
    const TfsImage& tfs = session_->tfs();
    std::uint64_t at = 0;
    ASSERT_EQ(tfs.files().size(), model.size()) << step;
    for (std::size_t i = 0; i < tfs.files().size(); ++i) {
      const TfsFileEntry& f = tfs.files()[i];
      ASSERT_EQ(f.offset, at) << step;
      at += f.size;
      auto it = model.find(AsciiLowerCopy(f.name));
      ASSERT_NE(it, model.end()) << f.name;
      ASSERT_EQ(FileBytes(static_cast<int>(i)), it->second) << step << " " << f.name;
    }
    ASSERT_EQ(session_->image().usedEnd(), at) << step;
  };
  for (int step = 0; step < 400; ++step) {
    // Ops 0 and 1 insert, 2 deletes and 3 renames, so about half the steps insert.
    const int op = static_cast<int>(rng() % 4);
    if (op <= 1 || model.empty()) {
      // Only 30 names per folder, so many inserts hit an existing path and replace it. The model's
      // assignment overwrites to match.
      std::string path = folders[rng() % folders.size()] + "f" + std::to_string(rng() % 30) + ".bin";
      // Sizes from 0 to 299 bytes, empty files included.
      std::vector<std::uint8_t> bytes(rng() % 300);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
      ASSERT_TRUE(InsertTfsFile(Ctx(), path, bytes).ok);
      model[AsciiLowerCopy(path)] = bytes;
    } else {
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      const int index = FindTfsFile(session_->tfs(), it->first);
      ASSERT_GE(index, 0);
      if (op == 2) {
        ASSERT_TRUE(DeleteTfsFile(Ctx(), it->first));
        model.erase(it);
      } else {
        // The step number makes every new name distinct.
        const std::string name = "r" + std::to_string(step) + ".dat";
        const std::string path = session_->tfs().files()[static_cast<std::size_t>(index)].name;
        // The model keeps the file in its old parent, so the test expects the "/x/" argument not
        // to move it.
        ASSERT_TRUE(RenameTfsFile(Ctx(), index, name, "/x/").ok);
        auto bytes = it->second;
        model.erase(it);
        // A file at the root gets "/" + name, avoiding a double slash.
        model[AsciiLowerCopy(TfsParentFolder(path) == "/" ? "/" + name : TfsParentFolder(path) + "/" + name)] = bytes;
      }
    }
    check(step);
    // An ASSERT inside check only leaves the lambda, so this stops the loop at the first fatal
    // failure.
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_FALSE(DeleteTfsFile(Ctx(), "/no/such/file"));

  // Save and reopen: the same listing and bytes.
  const std::vector<TfsFileEntry> before = session_->tfs().files();
  // Snapshots the data before the save, to compare after reopening.
  const std::vector<std::uint8_t> bytes(session_->image().usedBytes().begin(), session_->image().usedBytes().end());
  ASSERT_TRUE(save_->SaveFirmware(dir_ / "copy.tfs").saved());
  // A successful save clears the modified flag.
  EXPECT_FALSE(session_->image().imageModified());
  EXPECT_TRUE(fs::exists(dir_ / "copy.cfg"));
  // Reopens through the same commands and session, not through Session().
  ASSERT_TRUE(open_->OpenFirmwareCommand(dir_ / "copy.tfs").opened());
  EXPECT_EQ(session_->tfs().files(), before);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), session_->image().usedBytes().begin(),
                         session_->image().usedBytes().end()));
}

TEST_F(TfsSession, SavingChecksTheSizesFirstAndWritesBothFilesBesideTheTarget) {
  ImageSession& s = Open();
  // Makes file 0 claim one byte more than the data holds.
  s.tfs().files()[0].size += 1;
  // The size check fails before anything is written, so neither file of the pair appears.
  EXPECT_FALSE(SaveTfsImage(s.tfs(), s.image(), dir_ / "bad.tfs").ok);
  EXPECT_FALSE(fs::exists(dir_ / "bad.tfs"));
  EXPECT_FALSE(fs::exists(dir_ / "bad.cfg"));
  s.tfs().files()[0].size -= 1;
  // A name of another kind still writes the pair.
  const SaveResult r = save_->SaveFirmware(dir_ / "other.bin");
  ASSERT_TRUE(r.saved()) << r.message;
  // The written name takes the .tfs extension, with the listing written beside it.
  EXPECT_EQ(r.written, dir_ / "other.tfs");
  EXPECT_EQ(testing::ReadFile(dir_ / "other.tfs"), std::string(generated_.image.begin(), generated_.image.end()));
  EXPECT_TRUE(fs::exists(dir_ / "other.cfg"));
  EXPECT_FALSE(fs::exists(dir_ / "other.bin"));
  // The session now points at the new listing.
  EXPECT_EQ(s.tfs().cfgPath, dir_ / "other.cfg");
}

TEST_F(TfsSession, AReplaceThatDoesNotFitKeepsTheOldFile) {
  firmgen::TfsSpec spec = firmgen::DemoTfsSpec();
  // Leaves exactly 10 spare bytes under the maximum size.
  spec.maxSize = firmgen::GenerateTfs(spec).image.size() + 10;
  Write(firmgen::GenerateTfs(spec));
  Open();
  const std::string path = "/pictures/END_DIR.txt";
  const std::vector<std::uint8_t> old = FileBytes(FindTfsFile(session_->tfs(), path));
  const std::vector<std::uint8_t> big(old.size() + 11, 0x55);
  // Growing the file by 11 bytes passes the limit. The old file stays, byte for byte, and the
  // image is not marked changed.
  EXPECT_FALSE(InsertTfsFile(Ctx(), path, big).ok);
  ASSERT_GE(FindTfsFile(session_->tfs(), path), 0);
  EXPECT_EQ(FileBytes(FindTfsFile(session_->tfs(), path)), old);
  EXPECT_FALSE(session_->image().imageModified());
  // Growing by exactly 10 bytes fits, so reaching the limit is allowed.
  EXPECT_TRUE(InsertTfsFile(Ctx(), path, std::vector<std::uint8_t>(old.size() + 10, 0x55)).ok);
  // Past the buffer's capacity even without a maxsize.
  session_->tfs().maxSize = 0;
  EXPECT_FALSE(InsertTfsFile(Ctx(), "/huge.bin", std::vector<std::uint8_t>(session_->image().capacity(), 1)).ok);
}

TEST_F(TfsSession, NumberedMelodiesTakeTheLowestFreeNumberAndAFullFolderReplacesTheSelection) {
  firmgen::TfsSpec spec = firmgen::DemoTfsSpec();
  std::vector<std::uint8_t> mel = spec.files[2].bytes;
  // With the demo's melody01 and these two, the folder holds 01, 02 and 05, so the lowest free
  // number is 03.
  spec.files.push_back({"/melodies/melody02.mel", mel, ""});
  spec.files.push_back({"/melodies/melody05.mel", mel, ""});
  Write(firmgen::GenerateTfs(spec));
  Open();
  // The length 12 is given explicitly because the bytes contain NULs.
  testing::WriteFile(dir_ / "tune.mmf", std::string("MMMD\x00\x00\x00\x04" "abcd", 12));
  TfsFolderListing folder = ShowTfsFolder(Ctx(), "/melodies");
  TfsAddResult r = AddTfsFiles(Ctx(), folder.state, {dir_ / "tune.mmf"});
  EXPECT_EQ(r.added, 1) << r.message;
  const int added = FindTfsFile(session_->tfs(), "/melodies/melody03.mel");
  ASSERT_GE(added, 0);
  EXPECT_GE(FindTfsFile(session_->tfs(), "/melodies/melody05.mel"), 0);  // not replaced
  const std::vector<std::uint8_t> stored = FileBytes(added);
  ASSERT_EQ(stored.size(), 32u + 12u);  // the header counts
  // The 32-byte header begins with the source file's name.
  EXPECT_EQ(std::string(stored.begin(), stored.begin() + 8), "tune.mmf");
  EXPECT_EQ(stored[8], 0xFF);

  // Four files now: the folder is full.
  folder = ShowTfsFolder(Ctx(), "/melodies");
  r = AddTfsFiles(Ctx(), folder.state, {dir_ / "tune.mmf"});
  EXPECT_EQ(r.added, 0);
  // The refusal message gives the limit.
  EXPECT_NE(r.message.find("4"), std::string::npos);
  // Naming a selected file lets the add replace it instead.
  r = AddTfsFiles(Ctx(), folder.state, {dir_ / "tune.mmf"}, "melody05.mel");
  EXPECT_EQ(r.added, 1);
  EXPECT_EQ(FileBytes(FindTfsFile(session_->tfs(), "/melodies/melody05.mel")), stored);
  // Replacing keeps the count at 4.
  EXPECT_EQ(ShowTfsFolder(Ctx(), "/melodies").state.fileRows, 4);
}

TEST_F(TfsSession, AddingAJadRenamesItAndRewritesBothSuiteLists) {
  Open();
  // Two MIDlet-Name lines. The names list below shows the first one is used.
  testing::WriteFile(dir_ / "game.jad", "MIDlet-Name: Second\nMIDlet-Name: Again\n");
  // Has no MIDlet-Name line, so its name comes from the file name.
  testing::WriteFile(dir_ / "noname.jad", "MIDlet-Vendor: x\n");
  const TfsFolderListing java = ShowTfsFolder(Ctx(), "/java");
  const TfsAddResult r = AddTfsFiles(Ctx(), java.state, {dir_ / "game.jad", dir_ / "noname.jad"});
  EXPECT_EQ(r.added, 2) << r.message;
  EXPECT_TRUE(r.suitesRebuilt);
  // game.jad meets the existing game_suite.jad and replaces it.
  EXPECT_GE(FindTfsFile(session_->tfs(), "/java/game_suite.jad"), 0);
  EXPECT_GE(FindTfsFile(session_->tfs(), "/java/noname_suite.jad"), 0);
  JavaSuiteListFile suites, names;
  ASSERT_TRUE(JavaSuiteListFile::Decode(FileBytes(FindTfsFile(session_->tfs(), kJavaSuitesPath)), suites).ok);
  ASSERT_TRUE(JavaSuiteListFile::Decode(FileBytes(FindTfsFile(session_->tfs(), kJavaSuiteNamesPath)), names).ok);
  // Both suite files are rewritten with one entry per suite, in this order.
  EXPECT_EQ(suites.names, (std::vector<std::string>{"game_", "noname_"}));
  EXPECT_EQ(names.names, (std::vector<std::string>{"Second", "noname"}));

  // A 300-char name comes back cut to 255 chars after encoding and decoding.
  JavaSuiteListFile longName{{std::string(300, 'x')}};
  JavaSuiteListFile back;
  ASSERT_TRUE(JavaSuiteListFile::Decode(longName.Encode(), back).ok);
  EXPECT_EQ(back.names[0].size(), 255u);
  // Four bytes the decoder refuses.
  EXPECT_FALSE(JavaSuiteListFile::Decode(ByteVector(std::string("\x00\x05" "ab", 4)), back).ok);
}

TEST_F(TfsSession, MelodyExportUsesTheHeaderTitleSafelyAndTheSmafLength) {
  Open();
  const int mel = FindTfsFile(session_->tfs(), "/melodies/melody01.mel");
  const TfsFolderState state = ShowTfsFolder(Ctx(), "/melodies").state;
  // The export name comes from the melody header's title.
  EXPECT_EQ(TfsExportName(Ctx(), mel, state), "Ring.mmf");
  ASSERT_TRUE(ExportTfsFile(Ctx(), mel, dir_ / "Ring.mmf", true).ok);
  const std::string out = testing::ReadFile(dir_ / "Ring.mmf");
  // With true, export writes only the SMAF part, sized by its length word.
  EXPECT_EQ(out.size(), 16u);  // length word 8, plus 8
  EXPECT_EQ(out.substr(0, 4), "MMMD");
  EXPECT_EQ(TfsPlayBytes(Ctx(), mel)->size(), 18u);  // the whole SMAF part, header left out
  EXPECT_EQ(TfsPlayBytes(Ctx(), 0)->size(), session_->tfs().files()[0].size);
  // Played from a name the close deletes, whatever case or extension the file has.
  for (const auto& [name, temp] : {std::pair{"RING.MEL", "temp.mel"}, {"x.mel.bak", "temp.mel"}, {"Song.MMF", "temp.mmf"},
                                   {"a.mid", "temp.mid"}, {"b.Wav", "temp.wav"}, {"c.bin", "temp.dat"}, {"noext", "temp.dat"}})
    EXPECT_EQ(TfsPlayTempName(name), temp) << name;

  // A hostile title and a length word past the file.
  const TfsFileEntry& f = session_->tfs().files()[static_cast<std::size_t>(mel)];
  // Overwrites the title at the start of the header with path separators and a NUL.
  session_->image().ImageWriteBytes(f.offset, std::string_view("../../x\\y\0z", 11));
  // The length word after the 32-byte header and 4-byte magic now claims far more than the file
  // holds.
  session_->image().ImageWriteU32(f.offset + 32 + 4, 0x7FFFFFFF);
  const std::string name = TfsExportName(Ctx(), mel, state);
  EXPECT_EQ(name.find('/'), std::string::npos);
  EXPECT_EQ(name.find('\\'), std::string::npos);
  // The name stays a bare file name that cannot reach another folder.
  EXPECT_EQ(fs::path(name).filename().string(), name);
  // A length word past the file falls back to everything after the header.
  EXPECT_EQ(TfsExportBytes(Ctx(), mel, true)->size(), f.size - 32);
  // A name of only ".." becomes "file", and control chars become "_".
  EXPECT_EQ(SanitiseExportName(".."), "file");
  EXPECT_EQ(SanitiseExportName("a\x01" "b"), "a_b");
}

TEST_F(TfsSession, RawPictureSizesNeverDivideByZeroAndApplyStaysInsideTheFile) {
  Open();
  const int raw = FindTfsFile(session_->tfs(), "/pictures/wall.raw");
  TfsRawPicture pic = TfsRawPictureOf(Ctx(), raw);
  ASSERT_TRUE(pic.previewable());
  EXPECT_EQ(pic.width, 8);
  EXPECT_EQ(pic.height, 4);  // from the size: 64 / (8 * 2)
  EXPECT_EQ(pic.desc, "Wallpaper");
  // File 0 is not a raw picture, so nothing is present.
  EXPECT_FALSE(TfsRawPictureOf(Ctx(), 0).present);

  // The file right after wall.raw in the listing, checked to be untouched by the apply.
  const int next = raw + 1;
  const std::vector<std::uint8_t> after = FileBytes(next);
  // Only the first 64 of the 200 bytes are written, so the file keeps its size.
  ASSERT_TRUE(ApplyTfsRawPicture(Ctx(), raw, std::vector<std::uint8_t>(200, 0xAB)).ok);
  EXPECT_EQ(FileBytes(raw), std::vector<std::uint8_t>(64, 0xAB));
  EXPECT_EQ(FileBytes(next), after);

  // Width and height 0, or bpp 0: nothing to preview, nothing applied.
  for (const char* attrs : {"type=\"ani\" width=\"0\" height=\"0\" bpp=\"16\"", "type=\"ani\" width=\"8\" height=\"0\" bpp=\"0\""}) {
    firmgen::TfsSpec spec = firmgen::DemoTfsSpec();
    // Rewrites wall.raw's description line. The open that follows rebuilds the session, and the
    // listing order is the same, so raw is still its index.
    spec.files[3].descLine = attrs;
    Write(firmgen::GenerateTfs(spec));
    Open();
    pic = TfsRawPictureOf(Ctx(), raw);
    EXPECT_TRUE(pic.present);
    EXPECT_FALSE(pic.previewable()) << attrs;
    // Without a usable size nothing is written, and the apply fails.
    EXPECT_FALSE(ApplyTfsRawPicture(Ctx(), raw, std::vector<std::uint8_t>(4, 1)).ok);
  }
}

}  // namespace
}  // namespace korvan
