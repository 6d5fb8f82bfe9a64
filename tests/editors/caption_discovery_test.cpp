/*
 * Tests two finders. DiscoverLangList scans a zero-filled image for a table of operator-name
 * records and inserts one langlist line before the closing bin tag. DiscoverCaptions reads menu
 * strings through a main language table and writes lang and aka attributes onto icon, melody and
 * language lines. Each test builds a Finding, plants bytes or strings, and runs a finder through
 * Ctx(). It then compares the library's current lines with a golden copy edited from the same
 * starting lines, and checks the report's flags, icon, message and clipboard text.
 */
#include "editors/caption_discovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caption_fixture.h"
#include "editors/tree_labels.h"
#include "firmware/byte_search.h"
#include "support/fakes.h"
#include "support/finder_images.h"

namespace korvan {
namespace {

using Lines = std::vector<std::string>;
using testing::CaptionLines;
using testing::DecoyStrings;
using testing::MainTable;
using testing::PhoneStrings;
using testing::Strings;
using testing::StringsImage;

// The address that image offset 0 maps to, so a pointer to offset 0x30000 is stored as 0x10030000.
constexpr std::uint32_t kBase = 0x10000000;

// Makes a zero-filled image of `size` bytes. The default id is the family the list finder answers
// for; the XYZA100 case below gets no list from the same bytes.
FirmwareImage Zeros(std::uint64_t size, std::string id = "DMOA100", std::string mode = "", std::uint32_t base = kBase) {
  return testing::ZeroImage(size, std::move(id), std::move(mode), base);
}

// The finder's context over an image and a description of one `bin` element.
struct Finding {
  FirmwareImage image;
  DescriptionLibrary library;
  ResourceTreeAnchors anchors;
  bool withAnchors = true;
  std::vector<std::string> clipboard;

  // The library starts out described by `lines`, so Now() returns them until a finder writes.
  Finding(FirmwareImage i, Lines lines) : image(std::move(i)) {
    testing::DescribeWith(library, std::move(lines));
  }
  // The context points into this Finding, so the Finding must outlive it. With withAnchors false
  // the finder gets null anchors, as it does before a tree is built. Text the finder copies goes
  // to `clipboard`.
  DiscoveryContext Ctx() {
    DiscoveryContext c;
    c.image = &image;
    c.library = &library;
    c.anchors = withAnchors ? &anchors : nullptr;
    c.copyText = [this](const std::string& text) { clipboard.push_back(text); };
    return c;
  }
  const Lines& Now() const { return library.currentLines; }
};

// ---- operator-name list -----------------------------------------------------------------------

Lines EmptyBin() { return {"<bin id=\"DMOA100\">", "</bin>"}; }

// Records of `reclen` bytes at `at`: a pointer to a name in the names area, then a small value
// at 8 (16-byte records) or another pointer there (12-byte records).
void WriteRecords(FirmwareImage& image, std::uint64_t at, int reclen, int count, std::uint32_t base) {
  // The name pointers sit 0x20 apart from base + 0x38100; for example, record 2 points at base +
  // 0x38140.
  for (int k = 0; k < count; ++k) {
    const std::uint64_t record = at + static_cast<std::uint64_t>(k) * reclen;
    image.ImageWriteU32(record, base + 0x38100 + 0x20 * k);
    // The value at offset 8 is what separates the two record shapes the finder reports as reclen
    // 16 and reclen 12.
    image.ImageWriteU32(record + 8, reclen == 16 ? 3 : base + 0x38000);
  }
}

// The ofs text is passed in as the finder writes it, for example "0x030000". ofsptr is "0" in
// every expected line.
std::string ListLine(const std::string& ofs, int reclen, int count) {
  return " <langlist title=\"Operator names\" ofs=\"" + ofs + "\" reclen=\"" + std::to_string(reclen) +
         "\" ofsptr=\"0\" count=\"" + std::to_string(count) + "\">";
}

// The explicit lengths keep the embedded NULs. kRun is 3 + 11 + 4 = 18 bytes. kPaddedRun pads each
// name to a multiple of four: 4 + 12 + 4 = 20.
constexpr std::string_view kRun{"A1\0T-Mobile A\0ONE\0", 18};
constexpr std::string_view kPaddedRun{"A1\0\0T-Mobile A\0\0ONE\0", 20};

// `name` becomes the instance's test name. `build` plants the bytes, and `ofs`, `reclen` and
// `count` are the langlist attributes expected back.
struct ListCase {
  const char* name;
  std::uint32_t base;
  void (*build)(FirmwareImage&, std::uint32_t base);
  std::string ofs;
  int reclen;
  int count;
};

// "AutoLangMatch()" holds the list's address 17 bytes on.
void ByAutoLangMatch(FirmwareImage& image, std::uint32_t base) {
  image.ImageWriteBytes(0x20000, "AutoLangMatch()");
  // 0x20000 + 17 = 0x20011, which is where the finder is expected to read the list's address.
  image.ImageWriteU32(0x20011, base + 0x30000);
  WriteRecords(image, 0x30000, 16, 5, base);
}

// The names A1, T-Mobile A and ONE side by side; the first aligned pointer to them starts the
// list (an unaligned copy and a partial run come first).
void ByOperatorRun(FirmwareImage& image, std::uint32_t base) {
  // A run whose second name differs, placed ahead of the real one, which must not start the list.
  image.ImageWriteBytes(0x37000, std::string_view("A1\0T-Mobile B\0", 14));
  image.ImageWriteBytes(0x38000, kRun);
  // An unaligned pointer to the run, which must be passed over.
  image.ImageWriteU32(0x2F001, base + 0x38000);
  WriteRecords(image, 0x30000, 12, 4, base);
  // Overwrites record 0's name pointer so that the aligned word at 0x30000 is the first aligned
  // reference to the run.
  image.ImageWriteU32(0x30000, base + 0x38000);
}

// A list whose AutoLangMatch address points into the first 64 KiB falls through to the names.
void ByOperatorRunAfterALowAddress(FirmwareImage& image, std::uint32_t base) {
  image.ImageWriteBytes(0x20000, "AutoLangMatch()");
  // base + 0x8000 lies in the first 64 KiB, so the expected result is the same list that
  // ByOperatorRun gives.
  image.ImageWriteU32(0x20011, base + 0x8000);
  ByOperatorRun(image, base);
}

// The test network's record: the first pointer copy is followed 12 bytes on by a value beyond
// the image, the second by a zero; its records are 16 bytes long whatever lies at 8.
void ByTestNetwork(FirmwareImage& image, std::uint32_t base) {
  image.ImageWriteBytes(0x38000, "GSM Test Net 001");
  image.ImageWriteU32(0x2F000, base + 0x38000);
  // 0x2F000 + 12; the value is far beyond the 0x40000-byte image.
  image.ImageWriteU32(0x2F00C, 0xFFFFFFFF);
  WriteRecords(image, 0x30000, 16, 6, base);
  // 0x3000C is never written by WriteRecords, which fills only +0 and +8, so this second copy is
  // followed by a zero.
  image.ImageWriteU32(0x30000, base + 0x38000);
}

// Names padded to four bytes: the first aligned big-endian offset (no base) pointing at them.
void ByPaddedRun(FirmwareImage& image, std::uint32_t base) {
  image.ImageWriteBytes(0x38000, kPaddedRun);
  // Unaligned, so it must be skipped.
  image.ImageWriteBytes(0x2F002, PackU32(0x38000, true));
  WriteRecords(image, 0x30000, 16, 3, base);
  // Restores the big-endian offset, because WriteRecords has just written record 0's pointer in
  // the image byte order.
  image.ImageWriteBytes(0x30000, PackU32(0x38000, true));
}

// A table that runs to the end of the used bytes stops there.
void ToTheEnd(FirmwareImage& image, std::uint32_t base) {
  image.ImageWriteBytes(0x20000, "AutoLangMatch()");
  image.ImageWriteU32(0x20011, base + 0x3FF80);
  // Eight 16-byte records from 0x3FF80 end exactly at 0x40000, the image's size, so the expected
  // count is 8.
  WriteRecords(image, 0x3FF80, 16, 8, base);
}

class LangListFinds : public ::testing::TestWithParam<ListCase> {};

TEST_P(LangListFinds, TheListLineIsInsertedWithoutClosingTag) {
  const ListCase& c = GetParam();
  Finding f(Zeros(0x40000, "DMOA100", "", c.base), EmptyBin());
  c.build(f.image, c.base);
  const DiscoveryReport r = DiscoverLangList(f.Ctx());
  ASSERT_TRUE(r.wrote) << r.message;
  const Lines golden = {"<bin id=\"DMOA100\">", ListLine(c.ofs, c.reclen, c.count), "</bin>"};
  EXPECT_EQ(f.Now(), golden);
  EXPECT_EQ(r.inserted, Lines{golden[1]});
  EXPECT_EQ(f.library.binEndLine(), 2);
  EXPECT_TRUE(f.library.DescriptionModified());
  EXPECT_NE(r.message.find(c.ofs), std::string::npos) << r.message;
  EXPECT_EQ(r.icon, mb::IconInformation);
}

// Each instance is named after its case, so a failure shows which pattern broke.
INSTANTIATE_TEST_SUITE_P(
    Patterns, LangListFinds,
    ::testing::Values(ListCase{"AutoLangMatch", kBase, ByAutoLangMatch, "0x030000", 16, 5},
                      ListCase{"OperatorRun", kBase, ByOperatorRun, "0x030000", 12, 4},
                      ListCase{"LowAddressFallsThrough", kBase, ByOperatorRunAfterALowAddress, "0x030000", 12, 4},
                      ListCase{"TestNetwork", kBase, ByTestNetwork, "0x030000", 16, 6},
                      ListCase{"PaddedRun", 0, ByPaddedRun, "0x030000", 16, 3},
                      ListCase{"EndsAtTheUsedEnd", kBase, ToTheEnd, "0x03FF80", 16, 8}),
    [](const ::testing::TestParamInfo<ListCase>& i) { return std::string(i.param.name); });

TEST(LangList, AListInTheFirst64KiBIsIgnored) {
  Finding f(Zeros(0x40000, "DMOA100", "", 0), EmptyBin());
  f.image.ImageWriteBytes(0x9000, kPaddedRun);
  // Both the list and its names lie below 0x10000, the first 64 KiB.
  f.image.ImageWriteBytes(0x8000, PackU32(0x9000, true));
  WriteRecords(f.image, 0x8000, 16, 3, 0);
  // Written again because WriteRecords replaced the big-endian word at 0x8000 with a native-order
  // pointer.
  f.image.ImageWriteBytes(0x8000, PackU32(0x9000, true));
  const DiscoveryReport r = DiscoverLangList(f.Ctx());
  EXPECT_FALSE(r.wrote);
  // A list ignored this way produces no message at all, unlike the "No operator-name list" case.
  EXPECT_TRUE(r.message.empty()) << r.message;
  EXPECT_EQ(f.Now(), EmptyBin());
  EXPECT_FALSE(f.library.DescriptionModified());
}

// Three inputs that must leave the lines as they were. A partial run gives "No operator-name
// list". Another family's id gives the same message even with a valid AutoLangMatch list. A
// description with no closing bin tag gives a warning icon.
TEST(LangList, NothingFoundAnotherFamilyOrNoBinEndChangeNothing) {
  Finding none(Zeros(0x40000), EmptyBin());
  none.image.ImageWriteBytes(0x38000, std::string_view("A1\0T-Mobile", 11));  // a partial run only
  DiscoveryReport r = DiscoverLangList(none.Ctx());
  EXPECT_FALSE(r.wrote);
  EXPECT_NE(r.message.find("No operator-name list"), std::string::npos);
  EXPECT_EQ(none.Now(), EmptyBin());

  Finding other(Zeros(0x40000, "XYZA100"), {"<bin id=\"XYZA100\">", "</bin>"});
  ByAutoLangMatch(other.image, kBase);
  r = DiscoverLangList(other.Ctx());
  EXPECT_FALSE(r.wrote);
  EXPECT_NE(r.message.find("No operator-name list"), std::string::npos);
  EXPECT_FALSE(other.library.DescriptionModified());

  Finding open(Zeros(0x40000), {"<bin id=\"DMOA100\">"});
  ByAutoLangMatch(open.image, kBase);
  r = DiscoverLangList(open.Ctx());
  EXPECT_FALSE(r.wrote);
  EXPECT_EQ(r.icon, mb::IconWarning);
  EXPECT_EQ(open.Now().size(), 1u);
  EXPECT_FALSE(open.library.DescriptionModified());
}

// ---- captions ---------------------------------------------------------------------------------

// The line with `lang` set as SetTagAttr sets it.
std::string WithAttr(std::string line, const std::string& name, const std::string& value) {
  // Inserts before the last character, the tag's '>'. For example, `<a>` becomes `<a lang="x">`.
  // The line must end in '>'.
  line.insert(line.size() - 1, " " + name + "=\"" + value + "\"");
  return line;
}

// The big-icon rule expected for reclen 20, an empty reclen or 0. Each range pairs a menu string
// with a first submenu string, so icons 1-37 start at 100 "Call Records" and 200 "Missed Calls".
constexpr const char* kShortRule = "1;1-37=100,200;38-52=101,300;53-61=102,400;62-70=103,500;71-81=104,600";

TEST(Captions, TheMainMenuGroupBellAndMirrorBranchesWriteTheirRules) {
  Finding f(StringsImage("", DecoyStrings(), PhoneStrings()), CaptionLines("20"));
  // The strings are read from language 1 of the table at 0x1000, while language 0 holds decoys
  // such as "Bell 2" at index 5.
  f.anchors = MainTable();
  const DiscoveryReport r = DiscoverCaptions(f.Ctx());
  ASSERT_TRUE(r.wrote) << r.message;

  Lines golden = CaptionLines("20");
  // On the language table line: "Arabesque" is at 60 and "Arabesque 2" at 90.
  golden[1] = WithAttr(golden[1], "aka", "60-89=90-119");
  golden[6] = WithAttr(golden[6], "lang", kShortRule);
  // Strings 699 "Family" and 700 "Friends" follow the group-icon rule.
  golden[7] = WithAttr(golden[7], "lang", "1;1-6=0,699");
  // "Bell 2" and the 13 lines after it, whatever they are; the closing tag is left alone.
  for (int k = 0; k <= 13; ++k) {
    std::string& line = golden[11 + static_cast<std::size_t>(k)];
    if (line.find("</") == std::string::npos)
      line = WithAttr(line, "lang", "1," + std::to_string(10 + k) + "," + std::to_string(50 + k));
  }
  EXPECT_EQ(f.Now(), golden);
  EXPECT_EQ(f.Now()[25], " <keybind title=\"More keys\">");  // the fifteenth line keeps its own
  EXPECT_TRUE(f.library.DescriptionModified());
  EXPECT_TRUE(r.inserted.empty());
  EXPECT_EQ(r.icon, mb::IconInformation);

  // The clipboard gets one text of four labelled lines, and the message repeats it.
  const std::string summary = std::string("Main menu icons: ") + kShortRule +
                              "\nGroup icons: 1;1-6=0,699\nBell melodies: 1,10,50\nMirrored melody names: 60-89=90-119";
  EXPECT_EQ(f.clipboard, std::vector<std::string>{summary});
  EXPECT_NE(r.message.find(summary), std::string::npos) << r.message;

  // The tree built from the changed description captions the icons and melodies with them.
  ResourceTreeBuild build = BuildResourceTree(f.Now(), 0, "DMOA100", f.image);
  LabelTreeAtOpen(build, f.Now(), f.image);
  const ResourceNode& big = build.tree.nodes[static_cast<std::size_t>(build.anchors.bigIconsNode)];
  ASSERT_EQ(big.children.size(), 81u);
  // Child 1 below gets 201 "Received Calls", so the submenu id steps by one per icon within a
  // group.
  EXPECT_EQ(build.tree.nodes[static_cast<std::size_t>(big.children[0])].caption, "Call Records: Missed Calls");
  EXPECT_EQ(build.tree.nodes[static_cast<std::size_t>(big.children[1])].caption, "Call Records: Received Calls");
  // Child 37 is icon 38, which is in the 38-52 group (101, 300).
  EXPECT_EQ(build.tree.nodes[static_cast<std::size_t>(big.children[37])].caption, "Network Services: Call Diverting");
  // Child 70 is icon 71, which is in the 71-81 group (104, 600).
  EXPECT_EQ(build.tree.nodes[static_cast<std::size_t>(big.children[70])].caption, "Fun Box: WAP Browser");
  const ResourceNode& groups = build.tree.nodes[static_cast<std::size_t>(build.anchors.groupIconsNode)];
  EXPECT_EQ(build.tree.nodes[static_cast<std::size_t>(groups.children[0])].caption, "Family");
  EXPECT_EQ(build.tree.nodes[static_cast<std::size_t>(groups.children[1])].caption, "Friends");
  const ResourceNode& melodies = build.tree.nodes[static_cast<std::size_t>(build.anchors.melodyTableNode)];
  EXPECT_EQ(build.tree.nodes[static_cast<std::size_t>(melodies.children[0])].caption, "Bell 1");
  // Bell 2 takes string 10 of language 1.
  EXPECT_EQ(build.tree.nodes[static_cast<std::size_t>(melodies.children[1])].caption, "Bell 2 Classic");
}

struct RuleCase {
  std::string reclen;
  std::string rule;
};

class BigIconRules : public ::testing::TestWithParam<RuleCase> {};

// The big icons' reclen attribute chooses the rule. With 24 the second group splits into 38-41,
// 42-44 and 45-49 with submenu ids 300, 305 and 310. With 16 the line gets an empty lang
// attribute.
TEST_P(BigIconRules, TheRecordLengthChoosesTheGroups) {
  Finding f(StringsImage("", {}, PhoneStrings()), CaptionLines(GetParam().reclen));
  f.anchors = MainTable();
  ASSERT_TRUE(DiscoverCaptions(f.Ctx()).wrote);
  EXPECT_EQ(f.Now()[6], WithAttr(CaptionLines(GetParam().reclen)[6], "lang", GetParam().rule));
}

INSTANTIATE_TEST_SUITE_P(
    RecordLengths, BigIconRules,
    ::testing::Values(RuleCase{"20", kShortRule}, RuleCase{"", kShortRule}, RuleCase{"0", kShortRule},
                      RuleCase{"24",
                               "1;1-37=100,200;38-41=101,300;42-44=101,305;45-49=101,310;50-58=102,400;59-67=103,500;"
                               "68-78=104,600"},
                      RuleCase{"16", ""}));

TEST(Captions, WithoutOneMenuStringTheIconsKeepTheirRuleAndIndexZeroCountsAsNotFound) {
  Strings s = PhoneStrings();
  s.erase(400);
  s.erase(700);
  // "Friends" at index 0 must not count, so with 700 erased the group icons have no rule; with 400
  // erased the big icons have none.
  s[0] = "Friends";  // index 0 is never a find
  Finding f(StringsImage("D500", {}, s), CaptionLines("20"));
  f.anchors = MainTable();
  const DiscoveryReport r = DiscoverCaptions(f.Ctx());
  // The bell and mirror branches still run: only the mirror makes the result true.
  EXPECT_TRUE(r.wrote);
  // The icon lines stay as they were, and the clipboard leaves out their summary lines.
  EXPECT_EQ(f.Now()[6], CaptionLines("20")[6]);
  EXPECT_EQ(f.Now()[7], CaptionLines("20")[7]);
  EXPECT_EQ(f.clipboard, std::vector<std::string>{"Bell melodies: 1,10,50\nMirrored melody names: 60-89=90-119"});
}

TEST(Captions, BellsAloneChangeTheDescriptionWithoutAskingForAReopen) {
  // Indices 10 and 30 both hold "Bell 2", and the expected rule names only 10 and 50.
  Finding f(StringsImage("", {}, {{10, "Bell 2"}, {30, "Bell 2"}, {50, "Bell 2 x"}}), CaptionLines("20"));
  f.anchors = MainTable();
  f.image.firmwareId = "XYZA100";  // captions know no family test
  const DiscoveryReport r = DiscoverCaptions(f.Ctx());
  // The bell rule is written and the description is modified, yet `wrote` stays false.
  EXPECT_FALSE(r.wrote);
  EXPECT_TRUE(f.library.DescriptionModified());
  EXPECT_EQ(f.Now()[11], WithAttr(CaptionLines("20")[11], "lang", "1,10,50"));
  EXPECT_EQ(f.clipboard, std::vector<std::string>{"Bell melodies: 1,10,50"});
  EXPECT_EQ(r.icon, mb::IconInformation);
}

TEST(Captions, OnC100ImagesOnlyTheGroupIconsAndTheArabesqueMelodiesAreCaptioned) {
  Lines lines = CaptionLines("20");
  // "Arabesque" and the 37 melodies after it take a rule; the rest keep their lines.
  lines.insert(lines.end() - 1, "  <mmf title=\"Arabesque\">");
  // Forty tunes, so after "Arabesque" and 37 tunes three tunes remain without a rule.
  for (int k = 0; k < 40; ++k) lines.insert(lines.end() - 1, "  <mmf title=\"Tune\">");
  Finding f(StringsImage("C100", {}, PhoneStrings()), lines);
  f.anchors = MainTable();
  DiscoveryReport r = DiscoverCaptions(f.Ctx());
  EXPECT_TRUE(r.wrote);  // the group icons
  Lines golden = lines;
  golden[7] = WithAttr(golden[7], "lang", "1;1-6=0,699");
  // The last 42 lines are "Arabesque", 40 tunes and "</bin>".
  const std::size_t arabesque = lines.size() - 42;
  for (int k = 0; k <= 37; ++k) {
    std::string& line = golden[arabesque + static_cast<std::size_t>(k)];
    line = WithAttr(line, "lang", "1," + std::to_string(60 + k));
  }
  EXPECT_EQ(f.Now(), golden);
  // On C100 the big icons and bells get no rule, and the clipboard has only the group and melody
  // lines.
  EXPECT_EQ(f.clipboard, std::vector<std::string>{"Group icons: 1;1-6=0,699\nMelodies: 1,60"});

  // Without the caller group the melodies still change, and the result stays false.
  Strings s = PhoneStrings();
  s.erase(700);
  Finding g(StringsImage("C100", {}, s), lines);
  g.anchors = MainTable();
  r = DiscoverCaptions(g.Ctx());
  EXPECT_FALSE(r.wrote);
  EXPECT_TRUE(g.library.DescriptionModified());
  EXPECT_EQ(g.Now()[arabesque], golden[arabesque]);
}

// The mirror is found, so `wrote` is true. No table it targets exists, so the lines stay
// unmodified, and each summary line notes the missing table.
TEST(Captions, AMissingTableSkipsItsWriteButKeepsItsSummaryLine) {
  Lines lines = {"<bin id=\"DMOA100\">", " <mmftable title=\"Melodies\">", " </mmftable>", "</bin>"};
  Finding f(StringsImage("", {}, PhoneStrings()), lines);
  f.anchors = MainTable();
  const DiscoveryReport r = DiscoverCaptions(f.Ctx());
  EXPECT_TRUE(r.wrote);
  EXPECT_EQ(f.Now(), lines);
  EXPECT_FALSE(f.library.DescriptionModified());
  ASSERT_EQ(f.clipboard.size(), 1u);
  EXPECT_NE(f.clipboard[0].find("Main menu icons:  (the description has no big icons table)"), std::string::npos)
      << f.clipboard[0];
  EXPECT_NE(f.clipboard[0].find("Mirrored melody names: 60-89=90-119 (the description has no language table)"),
            std::string::npos);
}

TEST(Captions, BeforeTheTreeIsBuiltTheMainTableAndTheLanguageComeFromTheLines) {
  for (const bool withAnchors : {false, true}) {
    Finding f(StringsImage("", DecoyStrings(), PhoneStrings()), CaptionLines("20"));
    // Default anchors stand in for a tree not yet built. The table comes from the langtable's ofs
    // and the language from deflang.
    f.withAnchors = withAnchors;  // the anchors of a tree not built yet have no main table
    const DiscoveryReport r = DiscoverCaptions(f.Ctx());
    EXPECT_TRUE(r.wrote) << r.message;
    EXPECT_EQ(f.Now()[6], WithAttr(CaptionLines("20")[6], "lang", kShortRule));  // deflang="1"
  }
}

TEST(Captions, NoLanguageTableIsAnErrorAndNoStringsAreNotFound) {
  // No langtable line, so there is no main table from either the anchors or the lines.
  const Lines noTable = {"<bin id=\"DMOA100\">", CaptionLines("20")[6], "</bin>"};
  for (const bool withAnchors : {false, true}) {
    Finding f(StringsImage("", {}, PhoneStrings()), noTable);
    f.withAnchors = withAnchors;
    const DiscoveryReport r = DiscoverCaptions(f.Ctx());
    EXPECT_FALSE(r.wrote);
    EXPECT_EQ(r.icon, mb::IconError);
    EXPECT_EQ(f.Now(), noTable);
    EXPECT_FALSE(f.library.DescriptionModified());
    EXPECT_TRUE(f.clipboard.empty());
  }

  // The phone's strings sit only in language 0, and language 1 holds only "Hello".
  Finding nothing(StringsImage("", PhoneStrings(), {{1, "Hello"}}), CaptionLines("20"));
  nothing.anchors = MainTable();
  const DiscoveryReport r = DiscoverCaptions(nothing.Ctx());
  EXPECT_FALSE(r.wrote);
  EXPECT_EQ(r.icon, mb::IconInformation);
  EXPECT_NE(r.message.find("No captions found"), std::string::npos);
  EXPECT_EQ(nothing.Now(), CaptionLines("20"));
  EXPECT_TRUE(nothing.clipboard.empty());
}

}  // namespace
}  // namespace korvan
