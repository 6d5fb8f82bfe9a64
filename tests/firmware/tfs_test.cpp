/*
 * Tests the TFS listing reader and writer. ParseTfsListing reads a keyword-per-line configuration
 * into version, maximum file count, folders and files, optionally reading folders only and
 * reporting each line it drops. TfsDroppedLinesWarning turns the dropped lines into a message, and
 * FormatTfsListing writes text that parses back to the same folders and files.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "firmgen/firmgen.h"
#include "firmware/tfs_listing.h"

namespace korvan {
namespace {

// ---- the listing ----

TEST(TfsListing, KeywordsAreWholeWordsSoAFileNamedLikeOneIsJustAName) {
  // Names that match a keyword, such as END_DIR.txt and SET_FILE, must stay names, while the
  // lower-case file_size is still read as a keyword.
  const std::string cfg =
      "# comment\r\nTFSVERSION : TFS4.0 X\r\nNUM_DIR : 2\r\nMAXFILES:150\r\nSET_DIR\r\nDIR_NAME : /Java/Games/\r\n"
      "DIR_NAME : /java\r\nEND_DIR\r\nFILE_NAME : /x/outside.txt\r\nFILE_SIZE : 4\r\nSET_FILE\r\n"
      "FILE_NAME : /java/END_DIR.txt\r\nFILE_SIZE : 3\r\nFILE_NAME : /java/SET_FILE\r\nfile_size: 5\r\n"
      "END_FILE\r\nEND_TFS\r\n";
  TfsListing l;
  ASSERT_TRUE(ParseTfsListing(cfg, l).ok);
  EXPECT_EQ(l.version, "TFS4.0 X");
  EXPECT_EQ(l.maxFiles, 150u);
  EXPECT_EQ(l.melPrefix(), 32u);
  EXPECT_EQ(l.commentLines, std::vector<std::string>{"# comment"});
  ASSERT_EQ(l.folders.size(), 2u);
  // Folder paths are lower-cased and lose their trailing slash: /Java/Games/ becomes /java/games.
  EXPECT_EQ(l.folders[0].path, "/java/games");
  ASSERT_EQ(l.files.size(), 2u);  // the file before SET_FILE is not part of the listing
  EXPECT_EQ(l.files[0].name, "/java/END_DIR.txt");
  EXPECT_EQ(l.files[1].name, "/java/SET_FILE");
  // Each offset is the sum of the sizes before it: 0 for the 3-byte file and 3 for the 5-byte one,
  // so the data ends at 8.
  EXPECT_EQ(l.files[1].offset, 3u);
  EXPECT_EQ(l.dataEnd(), 8u);

  TfsListing folders;
  // Passing true reads folders only.
  ASSERT_TRUE(ParseTfsListing(cfg, folders, true).ok);
  EXPECT_TRUE(folders.files.empty());
  EXPECT_EQ(folders.folders.size(), 2u);
}

TEST(TfsListing, MaxFilesDecidesTheMelodyHeader) {
  // melPrefix gives 32 at a MAXFILES of 200 and 0 at 201.
  for (const auto& [value, prefix] : std::vector<std::pair<std::string, std::uint64_t>>{{"200", 32}, {"201", 0}}) {
    TfsListing l;
    ASSERT_TRUE(ParseTfsListing("MAXFILES : " + value + "\r\n", l).ok);
    EXPECT_EQ(l.melPrefix(), prefix) << value;
  }
}

TEST(TfsListing, ABadOrMissingSizeRefusesTheListing) {
  // Negative, non-numeric, empty, absent and overflowing sizes, two names in a row, and a size
  // before its name each refuse the whole listing with a message naming a line.
  const std::vector<std::string> bodies = {
      "FILE_NAME : /a\r\nFILE_SIZE : -1\r\n",      "FILE_NAME : /a\r\nFILE_SIZE : 12x\r\n",
      "FILE_NAME : /a\r\nFILE_SIZE :\r\n",         "FILE_NAME : /a\r\n",
      "FILE_NAME : /a\r\nFILE_NAME : /b\r\n",       "FILE_SIZE : 3\r\nFILE_NAME : /a\r\n",
      "FILE_NAME : /a\r\nFILE_SIZE : 99999999999999999999\r\n",
  };
  for (const std::string& body : bodies) {
    TfsListing l;
    const Status s = ParseTfsListing("SET_FILE\r\n" + body + "END_FILE\r\n", l);
    EXPECT_FALSE(s.ok) << body;
    EXPECT_NE(s.message.find("line"), std::string::npos) << s.message;
  }
}

TEST(TfsListing, LinesLeftOutAreNamedWithTheirNumbers) {
  // Line numbers: 4 is a misspelled keyword, 6 a folder after END_DIR, 7 and 8 a file before
  // SET_FILE, 12 a second size, 13 and 14 blank, 15 and 16 text with no keyword.
  const std::string cfg =
      "TFSVERSION : TFS4.0\r\nSET_DIR\r\nDIR_NAME : /a\r\nDIRNAME : /typo\r\nEND_DIR\r\nDIR_NAME : /late\r\n"
      "FILE_NAME : /x/outside.txt\r\nFILE_SIZE : 4\r\nSET_FILE\r\nFILE_NAME : /a/b.txt\r\nFILE_SIZE : 3\r\n"
      "FILE_SIZE : 3\r\n\r\n   \r\nnonsense\r\n: 7\r\nEND_FILE\r\nEND_TFS\r\n";
  struct Case {
    bool foldersOnly;
    std::vector<std::size_t> lines;
  };
  for (const Case& c : {Case{false, {4, 6, 7, 8, 12, 15, 16}}, Case{true, {4, 6, 15, 16}}}) {
    SCOPED_TRACE(c.foldersOnly);
    TfsListing l;
    std::vector<TfsDroppedLine> dropped;
    ASSERT_TRUE(ParseTfsListing(cfg, l, c.foldersOnly, &dropped).ok);
    std::vector<std::size_t> numbers;
    for (const TfsDroppedLine& d : dropped) numbers.push_back(d.number);
    EXPECT_EQ(numbers, c.lines);
    EXPECT_EQ(l.folders.size(), 1u);
    EXPECT_EQ(l.files.size(), c.foldersOnly ? 0u : 1u);
  }
  TfsListing l;
  std::vector<TfsDroppedLine> dropped;
  ASSERT_TRUE(ParseTfsListing(cfg, l, false, &dropped).ok);
  const std::string w = TfsDroppedLinesWarning("phone.cfg", dropped);
  EXPECT_NE(w.find("\"phone.cfg\""), std::string::npos) << w;
  EXPECT_NE(w.find("line 4: \"DIRNAME : /typo\""), std::string::npos) << w;
  EXPECT_NE(w.find("line 16: \": 7\""), std::string::npos) << w;
  EXPECT_TRUE(TfsDroppedLinesWarning("phone.cfg", {}).empty());

  // Many lines: the first ten are named; a long line is cut between characters.
  std::vector<TfsDroppedLine> many;
  // Each line is 59 x characters, then a two-byte UTF-8 sequence, then "tail"; the cut falls
  // before the sequence, not inside it.
  for (std::size_t i = 1; i <= 12; ++i) many.push_back({i, std::string(59, 'x') + "\xC3\xA7" + "tail"});
  const std::string cut = TfsDroppedLinesWarning("p.cfg", many);
  EXPECT_NE(cut.find("line 10: \"" + std::string(59, 'x') + "...\""), std::string::npos) << cut;
  EXPECT_EQ(cut.find("line 11:"), std::string::npos);
  EXPECT_NE(cut.find("and 2 more"), std::string::npos) << cut;
}

TEST(TfsListing, WritesBackWhatItReadWithTheDrmSlash) {
  const firmgen::GeneratedTfs g = firmgen::GenerateTfs(firmgen::DemoTfsSpec());
  TfsListing l;
  ASSERT_TRUE(ParseTfsListing(g.listing, l).ok);
  const std::string written = FormatTfsListing(l);
  // /drm/ is written with its trailing slash, while /melodies is written without one.
  EXPECT_NE(written.find("DIR_NAME : /drm/\r\n"), std::string::npos);
  EXPECT_NE(written.find("DIR_NAME : /melodies\r\n"), std::string::npos);
  EXPECT_NE(written.find("FILE_NAME : /Pictures/icons/i\xC3\xA7on.bin\r\n"), std::string::npos);  // UTF-8 kept
  TfsListing again;
  ASSERT_TRUE(ParseTfsListing(written, again).ok);
  EXPECT_EQ(again.files, l.files);
  EXPECT_EQ(again.folders, l.folders);
  // Writing the reparsed listing must give identical text.
  EXPECT_EQ(FormatTfsListing(again), written);
}

TEST(TfsListing, AFolderKeepsNoBlankThatItsTrailingSlashHid) {
  // Blanks before a trailing slash are dropped with it, a tab and a CR included, and a folder of
  // only a blank becomes "/".
  const std::string_view text = "SET_DIR\r\nDIR_NAME : /Sounds \t/\r\nDIR_NAME : /a\r/\r\nDIR_NAME : / /\r\nEND_DIR\r\n";
  TfsListing l;
  ASSERT_TRUE(ParseTfsListing(text, l).ok);
  ASSERT_EQ(l.folders.size(), 3u);
  EXPECT_EQ(l.folders[0].path, "/sounds");
  EXPECT_EQ(l.folders[1].path, "/a");
  EXPECT_EQ(l.folders[2].path, "/");
  TfsListing again;
  ASSERT_TRUE(ParseTfsListing(FormatTfsListing(l), again).ok);
  EXPECT_EQ(again.folders, l.folders);
}

}  // namespace
}  // namespace korvan
