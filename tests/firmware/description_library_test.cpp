/*
 * Exercises the description library against real temporary folders: splitting and joining lines,
 * single-line comment and tag checks, recursive file search, loading a folder into file records,
 * moving the working copy between records, renaming captions, and saving through a scripted
 * prompter. The library keeps one working copy, currentLines, for the record at currentIndex.
 * Selecting, storing or releasing moves that copy back into its record together with the modified
 * flag. Saving first stores the working copy, then asks, then writes only modified records with
 * CRLF line ends; several tests check the resulting bytes, inodes and leftover files directly.
 */
#include "firmware/description_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/markup.h"
#include "firmware/description_lines.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScriptedPrompter;
using testing::TempDir;
using testing::WriteFile;

// Turns found paths into forward-slash strings relative to the test folder, so expectations can be
// written as short literals independent of the temporary location.
std::vector<std::string> Relative(const std::vector<fs::path>& paths, const fs::path& base) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.lexically_relative(base).generic_string());
  return out;
}

// A file the reader cannot read, whoever runs the tests: permissions do not stop root, so root
// gets a link to a file whose first read fails.
void MakeUnreadableFile(const fs::path& path) {
  if (::geteuid() != 0) {
    // The content is an ordinary opening line, so only the failed read, not the text, can make
    // Load skip this file.
    WriteFile(path, "<bin name=\"x\">\r\n");
    fs::permissions(path, fs::perms::none);
  } else {
    fs::create_symlink("/proc/self/mem", path);
  }
}

// A line ends only at LF, and one CR just before it is dropped. A lone CR stays in the line
// ("a\r\r\n" keeps "a\r"). A final LF adds no empty line, a missing final LF still yields the last
// line, and empty input yields none. High bytes pass through unchanged.
TEST(DescriptionLines, SplitKeepsBytesAndDropsOnlyTheLineEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\r\nb\rc\n", {"a\r", "b\rc"}},
      {" <img title=\"\xC0\xE1\" >  \r\n;x", {" <img title=\"\xC0\xE1\" >  ", ";x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitDescriptionText(c.bytes), c.lines) << ::testing::PrintToString(c.bytes);
  }
  // Join writes CRLF after every line, including the last. A line that already ends in CR
  // therefore gains a second CR, giving "\r\r\n".
  EXPECT_EQ(JoinDescriptionLines({"a", "", " b\r"}), "a\r\n\r\n b\r\r\n");
  EXPECT_EQ(JoinDescriptionLines({}), "");
}

// A comment needs ';' in column 0. A data line is any non-empty line that is not a comment, so a
// lone blank counts as data, and an empty line is neither.
TEST(DescriptionLines, OnlyASemicolonInTheFirstColumnMakesAComment) {
  struct Case {
    std::string line;
    bool comment;
    bool data;
  } cases[] = {
      {";<img title=\"a\" ofs=\"0x10\">", true, false},
      {" ;<img title=\"a\" ofs=\"0x10\">", false, true},
      {"", false, false},
      {" ", false, true},
      {"<bin id=\"x\"> ;", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCommentLine(c.line), c.comment) << c.line;
    EXPECT_EQ(IsDataLine(c.line), c.data) << c.line;
  }
  // The tag text includes its trailing blank, so "<imgtable" cannot match "<img ". The match is
  // case-sensitive, and a leading blank on the line does not prevent it.
  EXPECT_TRUE(HasTag(" <img title=\"a\">", "<img "));
  EXPECT_FALSE(HasTag(" <IMG title=\"a\">", "<img "));
  EXPECT_FALSE(HasTag("<imgtable title=\"a\">", "<img "));
}

// Entries in each folder are ordered by name ignoring case, files and subfolders mixed, and a
// subfolder's contents are listed at its own position. For example "Mid" falls between "b.rxt" and
// "sub". The extension must match exactly: "a.RXT", "x.rxt.bak", the bare "rxt" and "n.txt" are
// all left out.
TEST(FindFilesRecursive, SortsEachFolderIgnoringCaseAndGoesDepthFirst) {
  TempDir dir;
  const fs::path& root = dir.path();
  fs::create_directories(root / "sub" / "deeper");
  fs::create_directories(root / "Mid");
  for (const char* name : {"b.rxt", "A.rxt", "ab.rxt", "Z.rxt", "a.RXT", "x.rxt.bak", "rxt", "n.txt",
                           "sub/c.rxt", "sub/deeper/d.rxt", "sub/deeper/D2.rxt", "Mid/m.rxt",
                           "\xD0\xB2.rxt" /* в */, "\xD0\x93.rxt" /* Г */})
    WriteFile(root / name, "x");

  std::vector<fs::path> found;
  FindFilesRecursive(root, found, "rxt");
  // "sub/deeper/d.rxt" precedes "D2.rxt" because '.' (0x2E) sorts below '2' (0x32) once case is
  // ignored. The two non-ASCII names appear in an order that a plain byte comparison would
  // reverse, since the second one's second byte 0x93 is below 0xB2.
  EXPECT_EQ(Relative(found, root),
            (std::vector<std::string>{"A.rxt", "ab.rxt", "b.rxt", "Mid/m.rxt", "sub/c.rxt", "sub/deeper/d.rxt",
                                      "sub/deeper/D2.rxt", "Z.rxt", "\xD0\xB2.rxt", "\xD0\x93.rxt"}));

  std::vector<fs::path> all;
  // "*" accepts any extension. Starting at the subfolder returns only what lies beneath it.
  FindFilesRecursive(root / "sub", all, "*");
  EXPECT_EQ(Relative(all, root), (std::vector<std::string>{"sub/c.rxt", "sub/deeper/d.rxt", "sub/deeper/D2.rxt"}));
}

TEST(FindFilesRecursive, DoesNotFollowLinkedFolders) {
  TempDir dir;
  TempDir outside;
  WriteFile(outside / "far.rxt", "x");
  WriteFile(dir / "a.rxt", "x");
  // Neither the link to an outside folder nor the link back to the folder itself may be entered.
  // Entering the second would recurse without end.
  fs::create_directory_symlink(outside.path(), dir / "linked");
  fs::create_directory_symlink(dir.path(), dir / "loop");
  fs::create_symlink(outside / "far.rxt", dir / "b.rxt");
  fs::create_symlink(dir / "missing.rxt", dir / "c.rxt");
  // A named pipe with a matching extension is not a regular file, so it must be left out even
  // though its name fits.
  ASSERT_EQ(::mkfifo((dir / "d.rxt").c_str(), 0600), 0);

  std::vector<fs::path> found;
  FindFilesRecursive(dir.path(), found, "rxt");
  // A link to a file is a file; a dangling link and a pipe are not.
  EXPECT_EQ(Relative(found, dir.path()), (std::vector<std::string>{"a.rxt", "b.rxt"}));
}

// Load uses the search order. "bad.rxt" sorts before "one", so it is met first, yet it is skipped
// and reported while the rest still load. The LF-only file without a final newline gives the same
// lines as the CRLF one, and the ".bak" file is ignored.
TEST(DescriptionLibraryLoad, LoadsInSearchOrderAndNamesAnUnreadableFile) {
  TempDir dir;
  fs::create_directories(dir / "one" / "two");
  WriteFile(dir / "one" / "two" / "deep.rxt", "<bin id=\"DEEP\">\r\n</bin>\r\n");
  WriteFile(dir / "top.rxt", "<bin id=\"TOP\">\n</bin>");
  WriteFile(dir / "top.rxt.bak", "<bin id=\"BAK\">\n");
  MakeUnreadableFile(dir / "bad.rxt");

  DescriptionLibrary lib;
  lib.currentIndex = 3;  // left over from nothing: Load starts afresh
  DescriptionLoadReport report = lib.Load(dir.path());

  ASSERT_EQ(lib.files.size(), 2u);
  EXPECT_EQ(report.loaded, 2u);
  EXPECT_EQ(lib.files[0].path, dir / "one" / "two" / "deep.rxt");
  EXPECT_EQ(lib.files[0].lines, (DescriptionLines{"<bin id=\"DEEP\">", "</bin>"}));
  EXPECT_EQ(lib.files[1].path, dir / "top.rxt");
  EXPECT_EQ(lib.files[1].lines, (DescriptionLines{"<bin id=\"TOP\">", "</bin>"}));
  for (const auto& f : lib.files) {
    EXPECT_FALSE(f.modified);
    EXPECT_FALSE(f.inUse);
  }
  // After loading, no record is current and none is in use or modified.
  EXPECT_EQ(lib.currentIndex, -1);
  EXPECT_FALSE(lib.DescriptionModified());

  // A skipped file makes the report not ok, and its message names the path.
  EXPECT_FALSE(report.ok());
  EXPECT_EQ(report.skipped, (std::vector<fs::path>{dir / "bad.rxt"}));
  EXPECT_NE(report.message.find((dir / "bad.rxt").string()), std::string::npos) << report.message;
}

// No files is not an error: the report is ok and carries no message.
TEST(DescriptionLibraryLoad, AnEmptyFolderGivesAnEmptyLibrary) {
  TempDir dir;
  DescriptionLibrary lib;
  DescriptionLoadReport report = lib.Load(dir.path());
  EXPECT_TRUE(report.ok());
  EXPECT_TRUE(report.message.empty());
  EXPECT_TRUE(lib.files.empty());
}

// Two records: a.rxt with CRLF ends and three lines, and b.rxt with LF ends and two lines. SetUp
// stops the test if loading fails.
class LibraryWithTwoFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "a.rxt", "<bin id=\"AAA\">\r\n <group title=\"G\">\r\n</bin>\r\n");
    WriteFile(dir / "b.rxt", "<bin id=\"BBB\">\n</bin>\n");
    ASSERT_TRUE(lib.Load(dir.path()).ok());
    ASSERT_EQ(lib.files.size(), 2u);
  }
  TempDir dir;
  DescriptionLibrary lib;
};

// Switching stores the working copy and its modified flag back into the record being left and
// clears that record's in-use mark. Reselecting the record later brings back both the edited lines
// and the modified state.
TEST_F(LibraryWithTwoFiles, SwitchingFilesKeepsTheWorkingChanges) {
  ASSERT_TRUE(lib.SelectDescription(0));
  EXPECT_TRUE(lib.files[0].inUse);
  lib.currentLines[1] = " <group title=\"changed\">";
  lib.MarkModified();

  ASSERT_TRUE(lib.SelectDescription(1));
  EXPECT_EQ(lib.currentIndex, 1);
  EXPECT_EQ(lib.currentLines, (DescriptionLines{"<bin id=\"BBB\">", "</bin>"}));
  EXPECT_FALSE(lib.DescriptionModified());
  EXPECT_FALSE(lib.files[0].inUse);
  EXPECT_TRUE(lib.files[1].inUse);
  EXPECT_TRUE(lib.files[0].modified);
  EXPECT_EQ(lib.files[0].lines[1], " <group title=\"changed\">");

  ASSERT_TRUE(lib.SelectDescription(0));
  EXPECT_EQ(lib.currentLines[1], " <group title=\"changed\">");
  EXPECT_TRUE(lib.DescriptionModified());

  // Selecting the current file again does not throw its working copy away.
  lib.currentLines.push_back(";more");
  ASSERT_TRUE(lib.SelectDescription(0));
  EXPECT_EQ(lib.currentLines.back(), ";more");
}

// StoreDescription(-1) copies the working copy into the current record and keeps it current.
// Releasing also stores, including edits made after the last store, and then leaves nothing
// current.
TEST_F(LibraryWithTwoFiles, ReleaseAndStoreWriteBackIntoTheRecord) {
  ASSERT_TRUE(lib.SelectDescription(1));
  lib.currentLines.insert(lib.currentLines.begin() + 1, " <img title=\"new\" ofs=\"0x10\">");
  lib.MarkModified();

  EXPECT_TRUE(lib.StoreDescription(-1));
  EXPECT_EQ(lib.currentIndex, 1);
  EXPECT_EQ(lib.files[1].lines.size(), 3u);
  EXPECT_TRUE(lib.files[1].modified);
  EXPECT_FALSE(lib.files[0].modified);

  lib.currentLines.push_back(";tail");
  lib.ReleaseCurrentDescription();
  EXPECT_EQ(lib.currentIndex, -1);
  EXPECT_TRUE(lib.currentLines.empty());
  EXPECT_FALSE(lib.files[1].inUse);
  EXPECT_EQ(lib.files[1].lines.back(), ";tail");
  EXPECT_TRUE(lib.files[1].modified);

  // Storing fails when nothing is current or the index lies outside 0..size-1.
  EXPECT_FALSE(lib.StoreDescription(-1));  // nothing current
  EXPECT_FALSE(lib.StoreDescription(2));
  EXPECT_FALSE(lib.StoreDescription(-2));
}

// An out-of-range index still stores and releases the current copy before returning false.
// Selecting -1 is accepted as choosing no record.
TEST_F(LibraryWithTwoFiles, AnIndexOutsideTheLibraryLeavesNoFileCurrentAndLosesNothing) {
  ASSERT_TRUE(lib.SelectDescription(0));
  lib.currentLines[0] = "<bin id=\"A2\">";
  lib.MarkModified();
  EXPECT_FALSE(lib.SelectDescription(7));
  EXPECT_EQ(lib.currentIndex, -1);
  EXPECT_TRUE(lib.currentLines.empty());
  EXPECT_FALSE(lib.files[0].inUse);
  EXPECT_EQ(lib.files[0].lines[0], "<bin id=\"A2\">");
  EXPECT_TRUE(lib.files[0].modified);
  EXPECT_TRUE(lib.SelectDescription(-1));
}

TEST_F(LibraryWithTwoFiles, SavingWritesOnlyChangedFilesAndASecondSaveFindsNothing) {
  // The bytes and inode of b.rxt are recorded before saving, to prove later that the unchanged
  // file was neither rewritten nor replaced.
  const std::string bBefore = ReadFile(dir / "b.rxt");
  struct stat bStat {};
  ASSERT_EQ(::stat((dir / "b.rxt").c_str(), &bStat), 0);

  ASSERT_TRUE(lib.SelectDescription(0));
  // Item 1 is the group line of a.rxt; a successful rename marks the working copy modified.
  RenameResult r = lib.RenameTreeItem(1, "Main");
  ASSERT_TRUE(r.accepted);

  ScriptedPrompter prompter;
  prompter.answers = {id::Yes};
  SaveDescriptionsResult first = lib.SaveDescriptions(prompter);
  EXPECT_EQ(first.saved, (std::vector<fs::path>{dir / "a.rxt"}));
  EXPECT_TRUE(first.failed.empty());
  ASSERT_EQ(prompter.boxes.size(), 1u);
  // The confirmation is a Yes/No warning. The saved a.rxt comes back with CRLF ends and the new
  // caption.
  EXPECT_EQ(prompter.boxes[0].flags, mb::YesNo | mb::IconWarning);
  EXPECT_EQ(ReadFile(dir / "a.rxt"), "<bin id=\"AAA\">\r\n <group title=\"Main\">\r\n</bin>\r\n");
  EXPECT_FALSE(lib.files[0].modified);
  EXPECT_FALSE(lib.DescriptionModified());

  // The LF file was not touched: same bytes, same inode.
  struct stat bAfter {};
  ASSERT_EQ(::stat((dir / "b.rxt").c_str(), &bAfter), 0);
  EXPECT_EQ(ReadFile(dir / "b.rxt"), bBefore);
  EXPECT_EQ(bAfter.st_ino, bStat.st_ino);

  // With nothing modified, a second save writes nothing and shows an Ok warning instead of a
  // question.
  SaveDescriptionsResult second = lib.SaveDescriptions(prompter);
  EXPECT_TRUE(second.nothingToSave);
  EXPECT_TRUE(second.saved.empty());
  ASSERT_EQ(prompter.boxes.size(), 2u);
  EXPECT_EQ(prompter.boxes[1].flags, mb::Ok | mb::IconWarning);
}

// Answering No leaves the file on disk unchanged. The record still counts as modified because the
// working copy is stored before the question is asked.
TEST_F(LibraryWithTwoFiles, AnsweringNoWritesNothing) {
  ASSERT_TRUE(lib.SelectDescription(1));
  lib.currentLines.push_back(";x");
  lib.MarkModified();
  ScriptedPrompter prompter;
  prompter.answers = {id::No};
  SaveDescriptionsResult r = lib.SaveDescriptions(prompter);
  EXPECT_TRUE(r.declined);
  EXPECT_EQ(ReadFile(dir / "b.rxt"), "<bin id=\"BBB\">\n</bin>\n");
  EXPECT_TRUE(lib.files[1].modified);  // stored before asking
  EXPECT_TRUE(lib.DescriptionModified());
}

// Unchanged lines keep their high bytes, their trailing blank and tab, and the CR inside the mmf
// line. Only the line ends become CRLF, and the last line gains one.
TEST_F(LibraryWithTwoFiles, UntouchedLinesSaveByteIdentical) {
  const std::string odd = " <img title=\"\xCA\xEE\xF0\" ofs=\"0x1\">  \t";  // Windows-1251 text, trailing blanks
  WriteFile(dir / "c.rxt", "<bin id=\"CCC\">\n" + odd + "\n <mmf title=\"m\">\rX\n</bin>");
  // Loading again rereads the whole folder, so c.rxt becomes the third record, index 2, after
  // a.rxt and b.rxt.
  ASSERT_TRUE(lib.Load(dir.path()).ok());
  ASSERT_EQ(lib.files.size(), 3u);
  ASSERT_TRUE(lib.SelectDescription(2));
  ASSERT_TRUE(lib.RenameTreeItem(2, "mel").accepted);
  ScriptedPrompter prompter;
  prompter.answers = {id::Yes};
  lib.SaveDescriptions(prompter);
  EXPECT_EQ(ReadFile(dir / "c.rxt"), "<bin id=\"CCC\">\r\n" + odd + "\r\n <mmf title=\"mel\">\rX\r\n</bin>\r\n");
}

// b.rxt is edited straight in its record without selecting it. Both records are saved, and a
// failure on one does not stop the other.
TEST_F(LibraryWithTwoFiles, AFailedSaveKeepsTheFileModifiedAndNamesIt) {
  ASSERT_TRUE(lib.SelectDescription(0));
  lib.currentLines.push_back(";changed a");
  lib.MarkModified();
  lib.files[1].lines.push_back(";changed b");
  lib.files[1].modified = true;
  // Where a.rxt was, a folder now stands: it cannot be replaced.
  fs::remove(dir / "a.rxt");
  // A folder in place of a.rxt makes its write fail.
  fs::create_directory(dir / "a.rxt");

  ScriptedPrompter prompter;
  prompter.answers = {id::Yes};
  SaveDescriptionsResult r = lib.SaveDescriptions(prompter);
  EXPECT_EQ(r.failed, (std::vector<fs::path>{dir / "a.rxt"}));
  EXPECT_EQ(r.saved, (std::vector<fs::path>{dir / "b.rxt"}));
  EXPECT_TRUE(lib.files[0].modified);
  EXPECT_TRUE(lib.DescriptionModified());
  EXPECT_FALSE(lib.files[1].modified);
  EXPECT_EQ(ReadFile(dir / "b.rxt"), "<bin id=\"BBB\">\r\n</bin>\r\n;changed b\r\n");
  ASSERT_EQ(prompter.boxes.size(), 2u);
  // After a failure, the second box carries an error icon and names the failed path. a.rxt keeps
  // its modified flag, so the next save retries it.
  EXPECT_EQ(prompter.boxes[1].flags & mb::IconMask, mb::IconError);
  EXPECT_NE(prompter.boxes[1].text.find((dir / "a.rxt").string()), std::string::npos) << prompter.boxes[1].text;
  // No temporary file is left beside it.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  // With the folder gone, the retry creates a.rxt from the stored lines. Nothing is left modified.
  fs::remove(dir / "a.rxt");
  prompter.answers = {id::Yes};
  r = lib.SaveDescriptions(prompter);
  EXPECT_EQ(r.saved, (std::vector<fs::path>{dir / "a.rxt"}));
  EXPECT_FALSE(lib.DescriptionModified());
  EXPECT_EQ(ReadFile(dir / "a.rxt"), "<bin id=\"AAA\">\r\n <group title=\"G\">\r\n</bin>\r\n;changed a\r\n");
}

// Only img, mmf, group and keybind lines accept a new caption. An existing title is replaced in
// place, keeping the other attributes and spacing, and a missing title is added after them. Table
// lines, and "<group>" with no blank after the tag name, are refused without a message and without
// marking anything modified. Each case uses a fresh library with no record selected.
TEST(RenameTreeItem, RenamesOnlyTheFourCaptionedKinds) {
  struct Case {
    std::string line;
    bool accepted;
    std::string after;
  } cases[] = {
      {" <img title=\"a\" ofs=\"0x10\">", true, " <img title=\"New\" ofs=\"0x10\">"},
      {" <img ofs=\"0x10\">", true, " <img ofs=\"0x10\" title=\"New\">"},
      {"  <mmf title=\"m\" index=\"1\">", true, "  <mmf title=\"New\" index=\"1\">"},
      {" <group title=\"g\">", true, " <group title=\"New\">"},
      {" <keybind title=\"k\" keys=\"1\">", true, " <keybind title=\"New\" keys=\"1\">"},
      {" <iconstable title=\"icons\" count=\"3\">", false, " <iconstable title=\"icons\" count=\"3\">"},
      {" <imgtable title=\"t\">", false, " <imgtable title=\"t\">"},
      {" <langtable title=\"l\" >", false, " <langtable title=\"l\" >"},
      {"<group>", false, "<group>"},
  };
  for (const auto& c : cases) {
    DescriptionLibrary lib;
    lib.currentLines = {"<bin id=\"X\">", c.line};
    RenameResult r = lib.RenameTreeItem(1, "New");
    EXPECT_EQ(r.accepted, c.accepted) << c.line;
    EXPECT_TRUE(r.message.empty()) << c.line;
    EXPECT_EQ(lib.currentLines[1], c.after);
    EXPECT_EQ(lib.DescriptionModified(), c.accepted) << c.line;
  }
}

TEST(RenameTreeItem, StoresTheCaptionInWindows1251AndRefusesWhatItCannotHold) {
  DescriptionLibrary lib;
  lib.currentLines = {"<bin id=\"X\">", " <img title=\"a\">"};
  // Index 2 lies past the two working lines, and -1 lies before them.
  EXPECT_FALSE(lib.RenameTreeItem(2, "x").accepted);
  EXPECT_FALSE(lib.RenameTreeItem(-1, "x").accepted);

  struct Refused {
    std::string caption;
  } refused[] = {{"\xE6\x97\xA5\xE6\x9C\xAC"} /* 日本 */, {"A\xCE\xA9"} /* AΩ */, {"bad\xFFutf"}, {"two\nlines"},
                 {"cr\r"}};
  // Each refused caption leaves a message, leaves the line unchanged and leaves the copy
  // unmodified.
  for (const auto& c : refused) {
    RenameResult r = lib.RenameTreeItem(1, c.caption);
    EXPECT_FALSE(r.accepted) << c.caption;
    EXPECT_FALSE(r.message.empty()) << c.caption;
    EXPECT_EQ(lib.currentLines[1], " <img title=\"a\">");
    EXPECT_FALSE(lib.DescriptionModified());
  }

  // "Привет €" and a quote, escaped.
  RenameResult r = lib.RenameTreeItem(1, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82\xAC\"");
  EXPECT_TRUE(r.accepted);
  // GetTagAttr returns the converted caption with its quote. The raw line shows that '&' follows
  // the converted text, so the quote is stored escaped rather than breaking the attribute.
  EXPECT_EQ(GetTagAttr(lib.currentLines[1], "title"), "\xCF\xF0\xE8\xE2\xE5\xF2 \x88\"");
  EXPECT_EQ(lib.currentLines[1].rfind(" <img title=\"\xCF\xF0\xE8\xE2\xE5\xF2 \x88&", 0), 0u) << lib.currentLines[1];
  EXPECT_TRUE(lib.DescriptionModified());
}

}  // namespace
}  // namespace korvan
