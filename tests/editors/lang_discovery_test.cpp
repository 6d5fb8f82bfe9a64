/*
 * Runs the language table finder, DiscoverLangTables, over synthetic images of three families
 * (big-endian DMOB, C100 and D500) and compares the description lines it inserts with golden text.
 * LangFinding loads the bytes into a FirmwareImage, gives the library a one-bin description made
 * of just the opening and closing bin lines, and points a DiscoveryContext at its own image,
 * library and progress. Run inserts elements before the closing line, and Inserted reads them
 * back. Besides the golden tables, the tests cover decoys the search must pass over, second runs
 * that keep a user's titles, failures that change nothing, and the resource tree built from the
 * result.
 */
#include "editors/lang_discovery.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "editors/discovery_finders.h"
#include "editors/lang_discovery_images.h"
#include "firmware/resource_tree.h"
#include "platform/cp1251.h"
#include "support/fakes.h"

namespace korvan {
namespace {

using namespace std::literals;
using Lines = std::vector<std::string>;
using testing::LangImageBytes;

FirmwareImage Load(const LangImageBytes& b, std::string id, std::string mode) {
  FirmwareImage image;
  EXPECT_TRUE(image.Allocate(b.bytes.size()).ok);  // the capacity is the used end: over-reads show
  image.ImageWriteBytes(0, b.bytes);
  image.SetUsedEnd(b.bytes.size());
  image.baseAddress = b.base;
  image.firmwareId = std::move(id);
  image.mode = std::move(mode);
  image.openKind = ImageOpenKind::Raw;
  return image;
}

struct LangFinding {
  FirmwareImage image;
  DescriptionLibrary library;
  testing::RecordingProgress progress;
  LangFinding(const LangImageBytes& b, std::string id, std::string mode = "") : image(Load(b, std::move(id), std::move(mode))) {
    // The description is one new file whose current lines are only the bin's opening and closing
    // lines, so everything a run inserts lies between them.
    library.files.push_back(DescriptionFile{"new.rxt", {}, false, false});
    library.SelectDescription(0);
    library.currentLines = {"<bin id=\"" + image.firmwareId + "\">", "</bin>"};
    library.SetOpenBin(0, 1);
    // The context holds pointers to this object's own members, so a LangFinding must stay where it
    // was built while Ctx or Run is used.
    ctx.image = &image;
    ctx.library = &library;
    ctx.progress = &progress;
  }
  DiscoveryContext ctx;
  DiscoveryContext Ctx() const { return ctx; }
  DiscoveryReport Run(std::string_view matchId = "") { return DiscoverLangTables(Ctx(), matchId); }
  // Drops the first and last lines, the bin's opening and closing lines, leaving every element
  // inserted so far; at least two lines must exist.
  Lines Inserted() const { return Lines(library.currentLines.begin() + 1, library.currentLines.end() - 1); }
};

// Names in the expected lines are CP1251 bytes, so UTF-8 source text is converted before
// comparing.
std::string Cp(std::string_view utf8) { return Utf8ToCp1251(utf8).text; }

std::string Lang(int index, const std::string& title) {
  return "  <lang index=\"" + std::to_string(index) + "\" title=\"" + title + "\">";
}
// Children titled with the default word.
Lines Numbered(int n) {
  Lines out;
  // Titles count from "Language 1" while the index attribute starts at 0.
  for (int i = 0; i < n; ++i) out.push_back(Lang(i, "Language " + std::to_string(i + 1)));
  return out;
}
Lines Element(const std::string& head, const Lines& children) {
  Lines out{head};
  out.insert(out.end(), children.begin(), children.end());
  out.push_back(" </langtable>");
  return out;
}
Lines Join(std::initializer_list<Lines> parts) {
  Lines out;
  for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---- big-endian images ------------------------------------------------------------------------

const Lines kBigEndianGolden = Join({
    Element(" <langtable title=\"Languages\" ofs=\"0x000600\" type=\"main\" count=\"3\" items1=\"3\">",
            {Lang(0, "English"), Lang(1, Cp("Українська")), Lang(2, Cp("Русский"))}),
    Element(" <langtable title=\"Browser\" ofs=\"0x001900\" type=\"browser\" count=\"4\" reclen1=\"8\" reclen2=\"8\" "
            "ofsptr1=\"4\" ofsptr2=\"4\">",
            {Lang(0, "English"), Lang(1, Cp("Русский")), Lang(2, "xx-yy"), Lang(3, Cp("Українська"))}),
});

TEST(LangDiscoveryBigEndian, TheErrorAnchorLeadsToTheMainTableAndLangsToTheBrowser) {
  // The index bytes 1, 3, 2 pick records 1, 3 and 2 of the four name records at 0x400, giving
  // English, Ukrainian, Russian; browser codes become names, except xx-yy, which stays as written.
  LangFinding f(testing::BigEndianLangImage(), "DMOB100");
  const DiscoveryReport r = f.Run();
  ASSERT_TRUE(r.wrote) << r.message;
  EXPECT_EQ(f.Inserted(), kBigEndianGolden);
  EXPECT_EQ(r.inserted, kBigEndianGolden);
  EXPECT_TRUE(f.library.DescriptionModified());
  EXPECT_NE(r.message.find("main table at 0x000600, 3 languages"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("browser table at 0x001900, 4 languages"), std::string::npos) << r.message;
  // A finished run leaves no progress showing.
  EXPECT_FALSE(f.progress.visible);
}

TEST(LangDiscoveryBigEndian, TheBrowserAddressMayStandAfterLangs) {
  LangImageBytes b = testing::BigEndianLangImage();
  // The word before "langs" is cleared and the browser table's address goes to 0x180C, after the
  // padded string; the same golden must come out.
  b.U32(0x17FC, 0);
  b.Ptr(0x180C, 0x1900);
  LangFinding f(b, "DMOB100");
  ASSERT_TRUE(f.Run().wrote);
  EXPECT_EQ(f.Inserted(), kBigEndianGolden);
}

TEST(LangDiscoveryBigEndian, ASecondRunCopiesTheFirstRunsElementsWithTheirTitles) {
  LangFinding f(testing::BigEndianLangImage(), "DMOB100");
  ASSERT_TRUE(f.Run().wrote);
  // The user renames the table and a language before running again.
  f.library.currentLines[1] = " <langtable title=\"Mine\" ofs=\"0x000999\" type=\"main\" count=\"9\" items1=\"3\">";
  f.library.currentLines[2] = Lang(0, "Anglais");
  const Lines first = f.Inserted();
  const DiscoveryReport r = f.Run();
  ASSERT_TRUE(r.wrote);
  Lines copied = first;
  copied[0] = " <langtable title=\"Mine\" ofs=\"0x000600\" type=\"main\" count=\"3\" items1=\"3\">";
  EXPECT_EQ(r.inserted, copied);
  // The second run appends its copy after the first run's edited element instead of replacing it.
  EXPECT_EQ(f.Inserted(), Join({first, copied}));
}

TEST(LangDiscoveryBigEndian, WithoutTheErrorAnchorFailureStateIsLookedForFrom4MiB) {
  // The main table is the last thing in the image: its entries end at the used end.
  LangImageBytes b(0x400F10, 0, true);
  // A complete chain below 4 MiB that must be passed over.
  b.Put(0x1000, "Failure state\0"sv);
  // Pointers around the low copy of the string form a decoy chain; the golden's ofs of 0x400F00
  // shows it was skipped.
  b.Ptr(0x2000, 0x1000);
  b.Ptr(0x3000, 0x1FFC);
  b.Ptr(0x2FFC, 0x2500);
  b.Put(0x400100, "Failure state\0"sv);
  b.Ptr(0x400204, 0x400100);  // language 1, string 0
  // Entry 0 of the table at 0x400200 is 0xFFFFFFFF, not a string, while the table at 0x400300
  // points at the string from entry 0.
  b.U32(0x400200, 0xFFFFFFFF);
  b.Ptr(0x400300, 0x400100);
  const std::uint64_t e = 0x400F00;
  // The four main entries at 0x400F00 alternate between the two tables and end exactly at the used
  // end, 0x400F10; the golden expects a count of 2.
  b.Ptr(e, 0x400300);
  b.Ptr(e + 4, 0x400200);
  b.Ptr(e + 8, 0x400300);
  b.Ptr(e + 12, 0x400200);
  LangFinding f(b, "DMOB100");
  const DiscoveryReport r = f.Run();
  ASSERT_TRUE(r.wrote) << r.message;
  // No name records: the languages are numbered and the table is always a new one.
  EXPECT_EQ(f.Inserted(), Element(" <langtable title=\"Languages\" ofs=\"0x400F00\" type=\"main\" count=\"2\">", Numbered(2)));
}

TEST(LangDiscoveryBigEndian, OtherFamiliesAndEmptyImagesFindNothing) {
  // A firmware id of another family finds nothing even though the bytes hold the big-endian
  // tables.
  LangFinding other(testing::BigEndianLangImage(), "XYZB100");
  DiscoveryReport r = other.Run();
  EXPECT_FALSE(r.wrote);
  EXPECT_NE(r.message.find("No language tables"), std::string::npos);
  EXPECT_EQ(other.library.currentLines.size(), 2u);
  EXPECT_FALSE(other.library.DescriptionModified());

  // An all-zero image of the right family finds nothing either.
  LangFinding empty(LangImageBytes(0x1000, 0, true), "DMOB100");
  r = empty.Run();
  EXPECT_FALSE(r.wrote);
  EXPECT_NE(r.message.find("No language tables"), std::string::npos);

  LangFinding noEnd(testing::BigEndianLangImage(), "DMOB100");
  // Without the closing bin line there is nowhere to insert, so the run warns and leaves the
  // single line unchanged.
  noEnd.library.currentLines = {"<bin id=\"DMOB100\">"};
  r = noEnd.Run();
  EXPECT_FALSE(r.wrote);
  EXPECT_EQ(r.icon, mb::IconWarning);
  EXPECT_EQ(noEnd.library.currentLines.size(), 1u);
}

TEST(LangDiscoveryBigEndian, TheFinderRunsByName) {
  LangFinding f(testing::BigEndianLangImage(), "DMOB100");
  // The finder is also reachable through the registry by its enum value, and a default FinderCall
  // gives the same golden as calling DiscoverLangTables directly.
  ASSERT_NE(FinderRoutineOf(DiscoveryFinder::LangTables), nullptr);
  EXPECT_TRUE(RunFinder(DiscoveryFinder::LangTables, f.Ctx(), FinderCall{}).wrote);
  EXPECT_EQ(f.Inserted(), kBigEndianGolden);
}

// ---- "C100" images ----------------------------------------------------------------------------

constexpr std::uint32_t kC100Base = 0x10000000;

// String table of `n` entries at `table` pointing at strings from `text` on, after a zero word.
void StringTable(LangImageBytes& b, std::uint64_t table, int n, std::uint64_t text, std::uint64_t first = 0) {
  // Writes n pointers at table; entry i points at text + 0x10 * i, which receives "str<i>", except
  // that a non-zero first makes entry 0 point there and writes no string. Example: n = 3, text =
  // 0x5000 gives 0x5000, 0x5010, 0x5020.
  for (int i = 0; i < n; ++i) {
    const std::uint64_t s = i == 0 && first != 0 ? first : text + 0x10 * i;
    b.Ptr(table + 4 * i, s);
    if (!(i == 0 && first != 0)) b.Put(s, "str" + std::to_string(i) + std::string(1, '\0'));
  }
}

// Whether the image holds language names, and in which encoding the third name is stored.
enum class C100Names { None, PhoneTable, OldTable, Utf8 };

// One parameterised case: its test name, the layout, the names choice and the lines the finder
// must insert.
struct C100Case {
  std::string name;
  bool newLayout;
  C100Names names;
  Lines golden;
};

LangImageBytes C100Image(bool newLayout, C100Names names) {
  LangImageBytes b(0x10000, kC100Base, false);
  // Each record is a table pointer followed by a count of 3, 8 bytes long in the old layout and 12
  // in the new; the goldens' reclen1 follows this.
  const std::uint64_t r = newLayout ? 12 : 8;
  b.Put(0x100, "DMOC100");
  // Main: records at 0x1000; language 1's table begins with the anchor string.
  b.Put(0x3F00, "Messages\0Cal!"sv);  // a partial prefix
  const std::uint64_t anchor = 0x4000;
  // In the old layout the anchor is entry 0 of language 1's main table; in the new one it is entry
  // 1, so the finder has to step back one entry to the table start.
  b.Put(anchor, newLayout ? "Call records\0"sv : "Messages\0Call\0"sv);
  for (int l = 0; l < 3; ++l) {
    const std::uint64_t table = 0x2000 + 0x100 * l;
    b.Ptr(0x1000 + r * l, table);
    b.U32(0x1000 + r * l + 4, 3);
    // The new layout's anchor is the second string, so the table is found by walking back.
    if (l == 1 && newLayout) {
      StringTable(b, table, 3, 0x5000 + 0x100 * l);
      b.Ptr(table + 4, anchor);
    } else {
      StringTable(b, table, 3, 0x5000 + 0x100 * l, l == 1 ? anchor : 0);
    }
  }
  // Messages: records at 0x1100; "Good bye" is the second string of language 1's table. An
  // unaligned copy of its address comes first.
  b.Put(0x4100, "Good bye\0"sv);
  // 0x0F01 is not word aligned, so this copy of the address must be passed over in favour of entry
  // 1 of the table at 0x2500.
  b.Ptr(0x0F01, 0x4100);
  for (int l = 0; l < 3; ++l) {
    const std::uint64_t table = 0x2400 + 0x100 * l;
    b.Ptr(0x1100 + r * l, table);
    b.U32(0x1100 + r * l + 4, 3);
    StringTable(b, table, 3, 0x5400 + 0x100 * l);
    if (l == 1) b.Ptr(table + 4, 0x4100);
  }
  // Keys: four pointers (one more than the languages); in the new layout within 64 bytes of the
  // main table, where it is no keys table.
  const std::uint64_t keys = newLayout ? 0x1000 + 4 * r : 0x1200;
  b.Put(0x4200, "\0Phonebook\0Reject\0"sv);
  for (int l = 0; l < 4; ++l) {
    const std::uint64_t table = 0x2800 + 0x100 * l;
    b.Ptr(keys + 4 * l, table);
    // Language 1's key table points at 0x4201, past the leading zero byte, so its entry 0 is
    // "Phonebook".
    StringTable(b, table, 2, 0x5800 + 0x100 * l, l == 1 ? 0x4201 : 0);
  }
  if (!newLayout) {
    // Browser: records whose first word points at a language code.
    b.Put(0x4300, "arsa\0cscz\0"sv);
    // Three 8-byte browser records: a code pointer (the second and third share 0x4305), then the
    // table address 0x2C00 at offset 4, matching ofsptr1 of 4.
    b.Ptr(0x1300, 0x4300);
    b.Ptr(0x1308, 0x4305);
    b.Ptr(0x1310, 0x4305);
    for (int k = 0; k < 3; ++k) b.Ptr(0x1304 + 8 * k, 0x2C00);
  }
  if (names != C100Names::None) {
    std::string list = "Automatic\0\0\0Deutsch\0English\0"s;
    // Automatic sits at 0x4400; after three zeros Deutsch is at 0x440C and English at 0x4414, and
    // the third name lands at 0x441C, the list's size so far.
    const std::uint64_t russian = 0x4400 + list.size();
    list += names == C100Names::PhoneTable ? "Pycc{\xFE\xF0"s
            : names == C100Names::OldTable ? "PYCCK\x85\x97"s
                                           : std::string(testing::kRussianUtf8);
    b.Put(0x4400, list + std::string(1, '\0'));
    // Four name pointers serve three languages; the goldens begin at Deutsch, so the Automatic
    // entry does not become a language.
    b.Ptr(0x1400, 0x4400);
    b.Ptr(0x1404, 0x440C);
    b.Ptr(0x1408, 0x4414);
    b.Ptr(0x140C, russian);
  }
  return b;
}

// Makes gtest print a case by its name rather than by its bytes.
void PrintTo(const C100Case& c, std::ostream* os) { *os << c.name; }

class LangDiscoveryC100 : public ::testing::TestWithParam<C100Case> {};

TEST_P(LangDiscoveryC100, TheMenuStringsLeadToTheTables) {
  const C100Case& c = GetParam();
  LangFinding f(C100Image(c.newLayout, c.names), "DMOC100", "C100");
  const DiscoveryReport r = f.Run();
  ASSERT_TRUE(r.wrote) << r.message;
  EXPECT_EQ(f.Inserted(), c.golden);
  EXPECT_NE(r.message.find("main table at 0x001000, 3 languages"), std::string::npos) << r.message;
}

// The two layouts' attributes differ only in reclen1, the record length 8 or 12 that C100Image
// uses.
const std::string kC100Old = "reclen1=\"8\" reclen2=\"4\" ofsptr1=\"0\" ofscnt1=\"4\"";
const std::string kC100New = "reclen1=\"12\" reclen2=\"4\" ofsptr1=\"0\" ofscnt1=\"4\"";
const Lines kNamed = {Lang(0, "Deutsch"), Lang(1, "English"), Lang(2, "Pycc" + Cp("кий"))};

// The old layout without names finds all four tables with numbered languages; the three new-layout
// cases differ only in how the third name is stored, which the goldens record as no attribute,
// xlat="old" or forceutf="1".
INSTANTIATE_TEST_SUITE_P(
    Layouts, LangDiscoveryC100,
    ::testing::Values(
        C100Case{"OldLayoutFindsAllFourTables", false, C100Names::None,
                 Join({Element(" <langtable title=\"Languages\" ofs=\"0x001000\" type=\"main\" count=\"3\" " + kC100Old + ">",
                               Numbered(3)),
                       Element(" <langtable title=\"Messages\" ofs=\"0x001100\" type=\"msgs\" count=\"3\" " + kC100Old + ">",
                               Numbered(3)),
                       // Four keys pointers, but no more than the main table's languages.
                       Element(" <langtable title=\"Keys\" ofs=\"0x001200\" type=\"keys\" count=\"3\" reclen1=\"4\" "
                               "reclen2=\"4\" ofsptr1=\"0\" ofscnt1=\"4\">",
                               Numbered(3)),
                       Element(" <langtable title=\"Browser\" ofs=\"0x001300\" type=\"browser\" count=\"3\" reclen1=\"8\" "
                               "reclen2=\"8\" ofsptr1=\"4\" ofscnt1=\"4\" forceutf=\"1\">",
                               Numbered(3))})},
        // The keys table lies within 64 bytes of the main table: it is left out.
        C100Case{"NewLayoutNamesInThePhoneTable", true, C100Names::PhoneTable,
                 Join({Element(" <langtable title=\"Languages\" ofs=\"0x001000\" type=\"main\" count=\"3\" " + kC100New + ">",
                               kNamed),
                       Element(" <langtable title=\"Messages\" ofs=\"0x001100\" type=\"msgs\" count=\"3\" " + kC100New + ">",
                               kNamed)})},
        C100Case{"NewLayoutNamesInTheOldTable", true, C100Names::OldTable,
                 Join({Element(" <langtable title=\"Languages\" ofs=\"0x001000\" type=\"main\" count=\"3\" " + kC100New +
                                   " xlat=\"old\">",
                               {Lang(0, "Deutsch"), Lang(1, "English"), Lang(2, "PYCCK" + Cp("ИЙ"))}),
                       Element(" <langtable title=\"Messages\" ofs=\"0x001100\" type=\"msgs\" count=\"3\" " + kC100New +
                                   " xlat=\"old\">",
                               {Lang(0, "Deutsch"), Lang(1, "English"), Lang(2, "PYCCK" + Cp("ИЙ"))})})},
        C100Case{"NewLayoutNamesInUtf8", true, C100Names::Utf8,
                 Join({Element(" <langtable title=\"Languages\" ofs=\"0x001000\" type=\"main\" count=\"3\" " + kC100New +
                                   " forceutf=\"1\">",
                               {Lang(0, "Deutsch"), Lang(1, "English"), Lang(2, Cp("Русский"))}),
                       Element(" <langtable title=\"Messages\" ofs=\"0x001100\" type=\"msgs\" count=\"3\" " + kC100New +
                                   " forceutf=\"1\">",
                               {Lang(0, "Deutsch"), Lang(1, "English"), Lang(2, Cp("Русский"))})})}),
    [](const ::testing::TestParamInfo<C100Case>& info) { return info.param.name; });

TEST(LangDiscoveryC100Runs, OldLayoutTablesAreNewEachRunButTheOthersAreCopied) {
  LangFinding f(C100Image(false, C100Names::None), "DMOC100", "C100");
  ASSERT_TRUE(f.Run().wrote);
  const Lines first = f.Inserted();
  f.library.currentLines[1 + 5] = " <langtable title=\"Texts\" ofs=\"0x000001\" type=\"msgs\">";
  const DiscoveryReport r = f.Run();
  ASSERT_TRUE(r.wrote);
  // Main: a new element again (no names); messages: the first run's element with its title.
  ASSERT_GE(r.inserted.size(), 7u);
  // With no names the main element is rebuilt and matches the first run's head; the messages head
  // keeps the user's title while ofs, count and layout attributes are filled in again.
  EXPECT_EQ(r.inserted[0], first[0]);
  EXPECT_EQ(r.inserted[5], " <langtable title=\"Texts\" ofs=\"0x001100\" type=\"msgs\" count=\"3\" " + kC100Old + ">");
}

// ---- "D500" images ----------------------------------------------------------------------------

constexpr std::uint32_t kD500Base = 0x10000000;
constexpr std::uint64_t kD500Main = 0x540000;

LangImageBytes D500Image(bool identityRun) {
  LangImageBytes b(0x600000, kD500Base, false);
  b.Put(0x100, "DMOD500");
  // Name records below 4 MiB are not the ones.
  b.NameRecord(0x1000, "Deutsch");
  b.NameRecord(0x1028, "Wrong");
  b.NameRecord(0x1050, "Wrong");
  b.NameRecord(0x1078, "Wrong");
  b.NameRecord(0x401000, "Deutsch");
  b.NameRecord(0x401028, "English");
  b.NameRecord(0x401050, testing::kRussianUtf8);
  b.NameRecord(0x401078, testing::kUkrainianUtf8);
  // "(Held Call)" is string 1 of language 1, whose table is at 0x403000.
  b.Put(0x402000, "(Held Call)\0"sv);
  b.Ptr(0x403004, 0x402000);
  const std::uint64_t table1 = 0x403000;
  // Places that also hold the table's address: below 5 MiB; after a zero word; too far before
  // "*ERROR*".
  b.Ptr(0x100000, table1);
  b.Ptr(0x0FFFFC, 0x403100);
  b.Ptr(0x510000, table1);
  b.Ptr(0x520000, table1);
  b.Ptr(0x51FFFC, 0x403100);
  b.Put(kD500Main + 0x100, "*ERROR*\0"sv);
  for (int l = 0; l < 3; ++l) {
    // Main entries point at 0x403100, 0x403000 and 0x403200; the second table at main + 12 holds
    // three pointers from 0x403400 onward and is reported as Keys.
    b.Ptr(kD500Main + 4 * l, 0x403000 + 0x100 * (l == 0 ? 1 : l == 1 ? 0 : 2));
    b.Ptr(kD500Main + 12 + 4 * l, 0x403400 + 0x100 * l);
  }
  const std::string index = "\x01\x03\x02"s;
  if (identityRun) {
    // The 17-byte identity run ends at main - 3, and the index bytes sit at main - 24, three bytes
    // and a zero before the run; without the run they end just before main. Either way they pick
    // English, Ukrainian and Russian.
    b.Put(kD500Main - 20, "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"sv);
    b.Put(kD500Main - 24, index);  // one zero byte of padding follows
  } else {
    b.Put(kD500Main - 3, index);
  }
  // The browser: string 1 of a table whose header holds its count; an unaligned copy of the
  // string's address comes first.
  b.Put(0x404000, "Press OK to go\0"sv);
  // 0x404F01 is unaligned; the string's real holder is 0x40500C in the table at 0x405000, whose
  // count of 2 is at 0x405004.
  b.Ptr(0x404F01, 0x404000);
  b.U32(0x405004, 2);
  b.Ptr(0x40500C, 0x404000);
  const std::string_view codes[] = {"en", "ru-ru", "uk-ua", "xx-yy"};
  for (int k = 0; k < 4; ++k) {
    b.Ptr(0x406000 + 8 * k, 0x407000 + 0x10 * k);
    // Record 1, code ru-ru, points at the table holding the string; the other records point at
    // 0x405800.
    b.Ptr(0x406004 + 8 * k, k == 1 ? 0x405000 : 0x405800);
    b.Put(0x407000 + 0x10 * k, codes[k]);
  }
  // A "langs" table, which these images do not use.
  b.Put(0x408000, "langs\0\0\0"sv);
  // The "langs" chain would lead to 0x409000; the golden browser at 0x406000 shows it is not used
  // here.
  b.Ptr(0x407FFC, 0x409000);
  b.Ptr(0x409000, 0x407000);
  b.Ptr(0x409004, 0x405800);
  return b;
}

class LangDiscoveryD500 : public ::testing::TestWithParam<bool> {};

TEST_P(LangDiscoveryD500, TheHeldCallStringAndTheIndexBytesGiveTheTables) {
  LangFinding f(D500Image(GetParam()), "DMOD500", "D500");
  const DiscoveryReport r = f.Run();
  ASSERT_TRUE(r.wrote) << r.message;
  const Lines languages = {Lang(0, "English"), Lang(1, Cp("Українська")), Lang(2, Cp("Русский"))};
  EXPECT_EQ(f.Inserted(),
            Join({Element(" <langtable title=\"Languages\" ofs=\"0x540000\" type=\"main\" count=\"3\" forceutf=\"1\">",
                          languages),
                  Element(" <langtable title=\"Keys\" ofs=\"0x54000C\" type=\"keys\" count=\"3\" reclen1=\"4\" "
                          "forceutf=\"1\">",
                          languages),
                  Element(" <langtable title=\"Browser\" ofs=\"0x406000\" type=\"browser\" count=\"4\" reclen1=\"8\" "
                          "reclen2=\"8\" ofsptr1=\"4\" ofsptr2=\"4\">",
                          {Lang(0, "English"), Lang(1, Cp("Русский")), Lang(2, Cp("Українська")), Lang(3, "xx-yy")})}));
  // For D500 the keys table is reported as the second table.
  EXPECT_NE(r.message.find("second table at 0x54000C, 3 languages"), std::string::npos) << r.message;
}

// With and without the identity run 00 01 .. 10 before the main table.
INSTANTIATE_TEST_SUITE_P(IndexBytes, LangDiscoveryD500, ::testing::Bool());

TEST(LangDiscoveryD500Tree, TheMainTableStaysTheTreesLanguageTable) {
  LangFinding f(D500Image(true), "DMOD500", "D500");
  ASSERT_TRUE(f.Run().wrote);
  // The tree built from the inserted lines must take 0x540000, the main table, as its language
  // pointer table rather than the keys table at 0x54000C, and caption its node Languages.
  const ResourceTreeBuild build = BuildResourceTree(f.library.currentLines, 0, "DMOD500", f.image);
  EXPECT_EQ(build.anchors.langPointerTable, kD500Main);
  ASSERT_NE(build.anchors.languagesNode, kNoNode);
  EXPECT_EQ(build.tree.nodes[static_cast<std::size_t>(build.anchors.languagesNode)].caption, "Languages");
}

}  // namespace
}  // namespace korvan
