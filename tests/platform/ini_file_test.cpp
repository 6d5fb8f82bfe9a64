/*
 * Tests IniFile, a profile reader and editor. Section and key names match without regard to ASCII
 * case, and the first match wins. A value comes back with its blanks trimmed and one pair of
 * matching quotes stripped. WriteString and WriteInteger refuse line breaks and bad names. ToText
 * writes every line back with CRLF and keeps unknown lines, comments and order. Load and Save tie
 * the text to a file, and a failed Save leaves the old file as it was.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/fixtures.h"

namespace korvan {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The sample has a comment before any section, blanks and quotes around a value, a line starting
// with # that stays an ordinary line, a line with no '=' and blank lines. CRLF endings let ToText
// return it unchanged.
const char kSample[] =
    "; written by hand\r\n"
    "[Global]\r\n"
    "MMFPlayer = \"/usr/bin/player\" \r\n"
    "SoundOff=1\r\n"
    "Developer=1\r\n"
    "\r\n"
    "[Mine]\r\n"
    "# not a comment to the profile functions, just a line\r\n"
    "odd line without equals\r\n"
    "x=y\r\n"
    "\r\n"
    "[FileManager]\r\n"
    "COMPort=3\r\n";

TEST(IniFile, ReadsValuesWithProfileSemantics) {
  IniFile ini;
  ini.LoadFromText(kSample);
  EXPECT_EQ(ini.ReadString("global", "mmfplayer"), "/usr/bin/player");  // blanks trimmed, quotes stripped
  EXPECT_EQ(ini.ReadInteger("GLOBAL", "SoundOff", 7), 1);
  EXPECT_EQ(ini.ReadInteger("FileManager", "BaudRate", 115200), 115200);  // absent key
  EXPECT_EQ(ini.ReadString("Nope", "x", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("Mine", "x"), "y");
  EXPECT_TRUE(ini.HasSection("mine"));
  // A line without '=' is kept as text, but it is not a key, even when looked up by its full
  // wording.
  EXPECT_FALSE(ini.HasKey("Mine", "odd line without equals"));
  // Sections and Keys report names in file order, with the case they were written in.
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Global", "Mine", "FileManager"}));
  EXPECT_EQ(ini.Keys("Global"), (std::vector<std::string>{"MMFPlayer", "SoundOff", "Developer"}));
}

TEST(IniFile, QuoteStripping) {
  struct Case {
    const char* line;
    const char* value;
  } cases[] = {
      {"k=\"a b\"", "a b"}, {"k='a b'", "a b"}, {"k=\"a'", "\"a'"}, {"k=\"", "\""},
      {"k=\"\"", ""},       {"k= \"x\" ", "x"}, {"k=a \"b\"", "a \"b\""}, {"k=\"\"x\"\"", "\"x\""},
  };
  // Quotes are stripped only when the trimmed value starts and ends with the same quote and has at
  // least two bytes. So "a' and a lone " stay as they are, a "b" keeps its inner quotes, and ""x""
  // loses only the outer pair.
  for (const Case& c : cases) {
    IniFile ini;
    ini.LoadFromText(std::string("[s]\n") + c.line + "\n");
    EXPECT_EQ(ini.ReadString("s", "k"), c.value) << c.line;
  }
}

TEST(IniFile, IntegerReading) {
  struct Case {
    const char* value;
    int expected;
  } cases[] = {
      {"42", 42},   {"-5", -5},    {"+7", 7},     {"12abc", 12},     {"abc", 0},        {"", 0},
      {"0x400", 0}, {"0X10", 0},   {" 9 ", 9},    {"\"3\"", 3},      {"4294967295", -1}, {"0x", 0},
      {"1x5", 1},   {"07", 7},
  };
  // Leading decimal digits are read after an optional sign, trimming and quote stripping, and
  // reading stops at the first non-digit: 12abc gives 12, 0x400 gives 0 and 07 gives 7. An empty
  // value gives 0, not the default 99, and 4294967295 comes back as -1.
  for (const Case& c : cases) {
    IniFile ini;
    ini.LoadFromText(std::string("[s]\nk=") + c.value + "\n");
    EXPECT_EQ(ini.ReadInteger("s", "k", 99), c.expected) << '"' << c.value << '"';
  }
}

TEST(IniFile, FirstMatchWins) {
  IniFile ini;
  // [a] repeats [A] under another case, and only the first copy is read or written, so other=4 is
  // never seen. WriteString sets the first key that matches, k, and keeps its written name.
  ini.LoadFromText("[A]\nk=1\nK=2\n[a]\nk=3\nother=4\n");
  EXPECT_EQ(ini.ReadString("a", "k"), "1");
  EXPECT_FALSE(ini.HasKey("A", "other"));  // only the first [A] counts
  ASSERT_TRUE(ini.WriteString("A", "K", "9"));
  EXPECT_EQ(ini.ToText(), "[A]\r\nk=9\r\nK=2\r\n[a]\r\nk=3\r\nother=4\r\n");
  // The repeated section is listed only once.
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(ini.Keys("A").size(), 2u);  // duplicates are counted, as a section read does
}

TEST(IniFile, ReadsLfCrLfAndLoneCr) {
  IniFile ini;
  // CRLF, a lone LF and a lone CR each end a line, and the last line needs no ending. ToText ends
  // every line with CRLF.
  ini.LoadFromText("[s]\na=1\r\nb=2\rc=3");
  EXPECT_EQ(ini.ReadString("s", "a"), "1");
  EXPECT_EQ(ini.ReadString("s", "b"), "2");
  EXPECT_EQ(ini.ReadString("s", "c"), "3");
  EXPECT_EQ(ini.ToText(), "[s]\r\na=1\r\nb=2\r\nc=3\r\n");
}

TEST(IniFile, RoundTripKeepsUnknownLinesCommentsAndOrder) {
  IniFile ini;
  ini.LoadFromText(kSample);
  EXPECT_EQ(ini.ToText(), kSample);  // untouched text comes back byte for byte

  // A new key goes after the last key line of its section, before the blank line that follows it.
  // A new section is appended after a blank line.
  ASSERT_TRUE(ini.WriteString("Global", "SoundOff", "0"));
  ASSERT_TRUE(ini.WriteString("Global", "AutoApply", "1"));
  ASSERT_TRUE(ini.WriteInteger("FileManager", "BaudRate", 115200));
  ASSERT_TRUE(ini.WriteString("Update", "URL", "http://example.invalid/"));
  EXPECT_EQ(ini.ToText(),
            "; written by hand\r\n"
            "[Global]\r\n"
            "MMFPlayer = \"/usr/bin/player\" \r\n"
            "SoundOff=0\r\n"
            "Developer=1\r\n"
            "AutoApply=1\r\n"
            "\r\n"
            "[Mine]\r\n"
            "# not a comment to the profile functions, just a line\r\n"
            "odd line without equals\r\n"
            "x=y\r\n"
            "\r\n"
            "[FileManager]\r\n"
            "COMPort=3\r\n"
            "BaudRate=115200\r\n"
            "\r\n"
            "[Update]\r\n"
            "URL=http://example.invalid/\r\n");
}

TEST(IniFile, RefusesLineBreaksAndBadNames) {
  IniFile ini;
  ini.LoadFromText("[s]\nk=old\n");
  const std::string before = ini.ToText();
  // Each refused write returns false and changes nothing. A value with CR or LF could start a line
  // of its own. Names that are empty, a key holding '=' or starting with '[' or ';', and a section
  // holding ']' or a line break could not be read back as written.
  EXPECT_FALSE(ini.WriteString("s", "k", "a\r\n[evil]\r\nx=1"));
  EXPECT_FALSE(ini.WriteString("s", "k", "a\nb"));
  EXPECT_FALSE(ini.WriteString("s", "k", "a\rb"));
  EXPECT_FALSE(ini.WriteString("s", "", "v"));
  EXPECT_FALSE(ini.WriteString("s", "a=b", "v"));
  EXPECT_FALSE(ini.WriteString("s", "[x", "v"));
  EXPECT_FALSE(ini.WriteString("s", ";x", "v"));
  EXPECT_FALSE(ini.WriteString("", "k", "v"));
  EXPECT_FALSE(ini.WriteString("s]", "k", "v"));
  EXPECT_FALSE(ini.WriteString("s\n", "k", "v"));
  EXPECT_EQ(ini.ToText(), before);
  EXPECT_EQ(ini.ReadString("s", "k"), "old");
}

TEST(IniFile, DeleteKeyAndEraseSection) {
  IniFile ini;
  // [History] appears twice under different case, and EraseSection removes both copies with their
  // keys.
  ini.LoadFromText("[History]\nFile0=a\nFile1=b\n[Global]\nk=1\n[history]\nFile9=z\n");
  // Deleting the only key of a section still leaves its header.
  ini.DeleteKey("global", "K");
  EXPECT_FALSE(ini.HasKey("Global", "k"));
  EXPECT_TRUE(ini.HasSection("Global"));
  ini.EraseSection("HISTORY");
  EXPECT_FALSE(ini.HasSection("History"));  // every copy is gone, none shows through
  EXPECT_EQ(ini.ToText(), "[Global]\r\n");
  ini.DeleteKey("missing", "k");  // harmless
  // Writing to an erased section creates it again.
  ASSERT_TRUE(ini.WriteString("History", "File0", "c"));
  EXPECT_EQ(ini.ReadString("History", "File0"), "c");
}

TEST(IniFile, ValuesAreBytes) {
  IniFile ini;
  // The value itself holds " = ", and it survives because only the first '=' on the line splits
  // the key from the value.
  const std::string cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2 = \xEC\xE8\xF0";  // Windows-1251 text
  ASSERT_TRUE(ini.WriteString("Global", "LastOpenedFile", cyrillic));
  EXPECT_EQ(ini.ReadString("Global", "LastOpenedFile"), cyrillic);  // the first "=" splits
}

TEST(IniFile, SaveIsAtomicAndLoadReportsMissingFile) {
  TempDir dir;
  IniFile ini;
  EXPECT_FALSE(ini.Load(dir / "absent.ini").ok);
  EXPECT_TRUE(ini.Sections().empty());

  WriteFile(dir / "Korvan.ini", kSample);
  ASSERT_TRUE(ini.Load(dir / "Korvan.ini").ok);
  ASSERT_TRUE(ini.WriteString("Global", "SoundOff", "0"));
  ASSERT_TRUE(ini.Save(dir / "Korvan.ini").ok);
  EXPECT_EQ(ReadFile(dir / "Korvan.ini"), ini.ToText());
  // Only the ini file is left in the folder, so Save leaves no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  IniFile again;
  ASSERT_TRUE(again.Load(dir / "Korvan.ini").ok);
  EXPECT_EQ(again.ReadInteger("Global", "SoundOff", 5), 0);
  EXPECT_EQ(again.ReadInteger("Global", "Developer", 0), 1);  // never written, still there
}

TEST(IniFile, FailedSaveLeavesOldFile) {
  TempDir dir;
  WriteFile(dir / "Korvan.ini", "[Global]\r\nSoundOff=1\r\n");
  IniFile ini;
  ASSERT_TRUE(ini.Load(dir / "Korvan.ini").ok);
  ASSERT_TRUE(ini.WriteString("Global", "SoundOff", "0"));
  ::chmod(dir.path().c_str(), 0555);
  // With the folder read-only, Save must fail. Root ignores mode bits, so the save runs without
  // root rights, and kCannotDropRights reports that this could not be done here.
  const int verdict = testing::RunWithoutRootRights([&] { return !ini.Save(dir / "Korvan.ini").ok; });
  ::chmod(dir.path().c_str(), 0755);
  // The folder's mode is restored before this point, so even a skipped test leaves the folder
  // removable.
  if (verdict == testing::kCannotDropRights) GTEST_SKIP() << "cannot drop root rights here";
  EXPECT_EQ(verdict, 0);
  EXPECT_EQ(ReadFile(dir / "Korvan.ini"), "[Global]\r\nSoundOff=1\r\n");
}

}  // namespace
}  // namespace korvan
