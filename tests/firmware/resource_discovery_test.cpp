/*
 * Tests for the finders of melody tables, font tables and phone menus. DiscoveryRig makes a zero
 * image of a given size, mode and base, with a description holding only its bin element, so
 * Inserted returns just what a finder added. Tests write records, pointers and decoys with Word
 * and Put, run a finder on the context from Ctx, and compare the inserted lines and the report.
 * Parameterised cases run the melody scans for a big-endian family and for D500 with its own base.
 */
#include "firmware/resource_discovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/byte_search.h"
#include "support/fakes.h"
#include "support/finder_images.h"

namespace korvan {
namespace {

using Lines = std::vector<std::string>;

// "00 A0 FF" as bytes.
std::string Hex(const std::string& text) {
  // Turns whitespace-separated hex pairs into one byte each; std::stoi throws on text that is not
  // hex.
  std::istringstream in(text);
  std::string out;
  for (std::string pair; in >> pair;) out.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
  return out;
}

// An image of zeros with a description that holds only its `bin` element.
struct DiscoveryRig {
  FirmwareImage image;
  DescriptionLibrary library;
  testing::RecordingProgress progress;
  // Stays empty unless a test sets it, and Ctx then passes a null anchors pointer.
  std::optional<ResourceTreeAnchors> anchors;

  explicit DiscoveryRig(std::uint64_t size, std::string mode = "", std::uint32_t base = 0, std::string id = "DMOX100")
      : image(testing::ZeroImage(size, std::move(id), std::move(mode), base)) {
    // The image is built first, so the description can carry its id.
    testing::DescribeWith(library, {"<bin id=\"" + image.firmwareId + "\">", "</bin>"});
  }
  DiscoveryContext Ctx() {
    DiscoveryContext c;
    c.image = &image;
    c.library = &library;
    c.progress = &progress;
    // &*anchors points into this rig, so the context must not outlive it.
    c.anchors = anchors ? &*anchors : nullptr;
    return c;
  }
  Lines Inserted() const { return Lines(library.currentLines.begin() + 1, library.currentLines.end() - 1); }
  // A failed write stops only this helper, not the calling test; the streamed offset names the
  // failing write.
  void Word(std::uint64_t at, std::uint32_t value) { ASSERT_TRUE(image.ImageWriteU32(at, value)) << at; }
  void Put(std::uint64_t at, const std::string& bytes) { ASSERT_TRUE(image.ImageWriteBytes(at, bytes)) << at; }
  // A melody table of `n` 4-byte entries at `at` pointing at SMAF headers from `headers` on.
  void MelodyTable(std::uint64_t at, std::uint64_t headers, int n) {
    for (int i = 0; i < n; ++i) {
      // Headers are 0x40 apart, and each entry is the header's offset plus the image's base
      // address.
      Put(headers + 0x40 * i, Hex("4D 4D 4D 44 00"));
      Word(at + 4 * i, static_cast<std::uint32_t>(image.baseAddress + headers + 0x40 * i));
    }
  }
};

Lines MelodyLines(const std::string& ofs, int reclen, const std::vector<int>& indexes, bool records = false) {
  // records adds the pointer and size offsets expected for tables of pointer-and-size records.
  Lines out = {" <mmftable title=\"Melodies\" ofs=\"" + ofs + "\" reclen=\"" + std::to_string(reclen) + "\"" +
               (records ? " ofsptr=\"0\" ofssize=\"4\"" : "") + ">"};
  for (int i : indexes) out.push_back("  <mmf index=\"" + std::to_string(i) + "\" title=\"\">");
  out.push_back(" </mmftable>");
  return out;
}

// Returns 0 to n-1: the indexes of a table of n entries with no gaps.
std::vector<int> Upto(int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(i);
  return out;
}

// ---- melodies ----------------------------------------------------------------------------------

const std::string kM1 = "MMMD" + Hex("00 00 04 95") + "CNTI" + Hex("00 00 00 05 00 32 01 FD 00") + "OPDA" +
                        Hex("00 00 00 21") + "Dch" + Hex("FF 00 00 00 19") + "ES" + Hex("00 01 FD") + "A0" +
                        Hex("00 06") + "Y3161AA2" + Hex("00 06") + "Y3169DMT";
// kM2 is the shortest header; the offset scan finds it on every family tested here except C100.
const std::string kM2 = "MMMD" + Hex("00 00 04 E5") + "CNTI" + Hex("00 00 00 1E");
// kM3 leads to tables of pointer-and-size records.
const std::string kM3 = "MMMD" + Hex("00 00 3C 2A") + "CNTI" + Hex("00 00 00 05 00 32 01 FD 00") + "OPDA" +
                        Hex("00 00 00 21") + "Dch" + Hex("FF 00 00 00 19") + "ES" + Hex("00 01 F8") + "A0" +
                        Hex("00 06") + "Y31635A2" + Hex("00 06") + "Y3167FMT";

// A table of plain big-endian offsets: a leading zero entry (reached past one zero from the
// junk before it), then melodies with a zero entry between them.
void WriteOffsetTable(DiscoveryRig& rig, const std::string& header) {
  // The junk at 0x0FF8 and 0x1010 bounds the table. The zero at 0x0FFC is passed over, so the
  // table starts at 0x1000, and the zero at 0x1008 is index 2, which gets no mmf line.
  rig.Word(0x0FF8, 0xFFFFFFF0);
  rig.Word(0x1000, 0x3000);
  rig.Word(0x1004, 0x2000);  // the header's entry
  rig.Word(0x100C, 0x3100);
  rig.Word(0x1010, 0xFFFFFFF0);
  rig.Put(0x2000, header);
}

// Both kM1 and kM2 lead to the table at 0x1000 with indexes 0, 1 and 3, and three melodies
// counted.
TEST(MelodyTable, AKnownHeaderLeadsToItsTableWhichStartsAtItsFirstNonZeroEntry) {
  for (const std::string* header : {&kM1, &kM2}) {
    DiscoveryRig rig(0x10000);
    WriteOffsetTable(rig, *header);
    const DiscoveryReport r = DiscoverMelodyTable(rig.Ctx(), "");
    ASSERT_TRUE(r.wrote) << r.message;
    EXPECT_EQ(rig.Inserted(), MelodyLines("0x001000", 4, {0, 1, 3}));
    EXPECT_EQ(r.inserted, rig.Inserted());
    EXPECT_TRUE(rig.library.DescriptionModified());
    EXPECT_NE(r.message.find("0x001000"), std::string::npos);
    EXPECT_NE(r.message.find("3 melodies"), std::string::npos);
    EXPECT_FALSE(rig.progress.visible);
  }
}

// On C100 kM2 is not looked for, so the same table goes unfound.
TEST(MelodyTable, TheSecondHeaderIsNotLookedForOnC100Images) {
  DiscoveryRig rig(0x10000, "C100");
  WriteOffsetTable(rig, kM2);
  const DiscoveryReport r = DiscoverMelodyTable(rig.Ctx(), "");
  EXPECT_FALSE(r.wrote);
  EXPECT_NE(r.message.find("No melody table"), std::string::npos);
  EXPECT_EQ(rig.Inserted(), Lines{});
}

// On C100 and D500 each record is a pointer and a size. 0x1002000 less the base 0x1000000 is
// 0x2000, where kM3 lies, and the 0xFFFFFFFF after three records ends the table, giving reclen 8.
TEST(MelodyTable, TheThirdHeaderFindsLittleEndianRecordsOfPointerAndSize) {
  for (const char* mode : {"C100", "D500"}) {
    DiscoveryRig rig(0x10000, mode, 0x1000000);
    rig.Put(0x2000, kM3);
    rig.Word(0x1000, 0x1002000);
    rig.Word(0x1004, 0x100);
    rig.Word(0x1008, 0x1003000);
    rig.Word(0x100C, 0x80);
    rig.Word(0x1010, 0x1003100);
    rig.Word(0x1014, 0x40);
    rig.Word(0x1018, 0xFFFFFFFF);
    const DiscoveryReport r = DiscoverMelodyTable(rig.Ctx(), "");
    ASSERT_TRUE(r.wrote) << mode << r.message;
    EXPECT_EQ(rig.Inserted(), MelodyLines("0x001000", 8, {0, 1, 2}, true)) << mode;
  }
}

// A mode and a base address for the scanned melody cases.
struct Family {
  const char* mode;
  std::uint32_t base;
};

class ScannedMelodies : public ::testing::TestWithParam<Family> {
 protected:
  // Built per test from the parameter, so each case starts from a fresh zero image.
  DiscoveryRig rig{0x10000, GetParam().mode, GetParam().base};
};

// A scanned table needs 15 entries pointing at headers: the 14-entry table at 0x1000 is skipped
// and the 15-entry one at 0x2000 is reported.
TEST_P(ScannedMelodies, FourteenEntriesAreRejectedAndFifteenAccepted) {
  rig.MelodyTable(0x1000, 0x4000, 14);
  rig.Word(0x1000 + 4 * 14, 0xFFFFFFFF);
  rig.MelodyTable(0x2000, 0x8000, 15);
  rig.Word(0x2000 + 4 * 15, 0xFFFFFFFF);
  // An unaligned copy of the pointer to the second table's first header is no entry.
  rig.Put(0x0801, PackU32(rig.image.baseAddress + 0x8000, !rig.image.littleEndian()));
  const DiscoveryReport r = DiscoverMelodyTable(rig.Ctx(), "");
  ASSERT_TRUE(r.wrote) << r.message;
  EXPECT_EQ(rig.Inserted(), MelodyLines("0x002000", 4, Upto(15)));
}

TEST_P(ScannedMelodies, AZeroTailIsNoPartOfTheTable) {
  // Zeros up to the used end after 14 melodies do not make the table long enough.
  rig.MelodyTable(0x8000, 0x1000, 14);
  EXPECT_FALSE(DiscoverMelodyTable(rig.Ctx(), "").wrote);
  // Rewriting with 15 entries keeps the first 14 and adds one; the message counts 15 melodies in
  // 15 entries, so the zeros after them are not entries.
  rig.MelodyTable(0x8000, 0x1000, 15);
  const DiscoveryReport r = DiscoverMelodyTable(rig.Ctx(), "");
  ASSERT_TRUE(r.wrote) << r.message;
  EXPECT_EQ(rig.Inserted(), MelodyLines("0x008000", 4, Upto(15)));
  EXPECT_NE(r.message.find("15 melodies in 15 entries"), std::string::npos) << r.message;
}

TEST_P(ScannedMelodies, ATableThatEndsAtTheCapacityIsReadUpToItsLastEntry) {
  DiscoveryRig full(0x3000, GetParam().mode, GetParam().base);
  // The image is 0x3000 bytes, so 15 four-byte entries start at 0x3000 - 60 = 0x2FC4 and end
  // exactly at the capacity.
  full.MelodyTable(0x3000 - 4 * 15, 0x1000, 15);
  ASSERT_EQ(full.image.usedEnd(), full.image.capacity());
  const DiscoveryReport r = DiscoverMelodyTable(full.Ctx(), "");
  ASSERT_TRUE(r.wrote) << r.message;
  EXPECT_EQ(full.Inserted(), MelodyLines("0x002FC4", 4, Upto(15)));
}

INSTANTIATE_TEST_SUITE_P(Families, ScannedMelodies,
                         ::testing::Values(Family{"", 0x800000}, Family{"D500", 0x10000000}),
                         [](const auto& info) { return std::string(*info.param.mode ? info.param.mode : "BigEndian"); });

TEST(ScannedMelodies, C100RecordTablesTakeTheirLengthFromTheWordAfterPointerAndSize) {
  // The 16-bit kind after pointer and size picks the record length: 0xFFFF gives 20 bytes and
  // 0x0000 gives 52.
  for (const auto& [kind, reclen] : {std::pair{0xFFFF, 20}, std::pair{0x0000, 52}}) {
    DiscoveryRig rig(0x10000, "C100", 0x1000000);
    for (int i = 0; i < 15; ++i) {
      const std::uint64_t record = 0x1000 + static_cast<std::uint64_t>(reclen) * i;
      rig.Put(0x8000 + 0x40 * i, Hex("4D 4D 4D 44 00"));
      // Each pointer is the base 0x1000000 plus the offset of the header written just above.
      rig.Word(record, 0x1008000 + 0x40 * i);
      rig.Word(record + 4, 0x40);
      ASSERT_TRUE(rig.image.ImageWriteU16(record + 8, kind));
    }
    // Ends the table after the fifteenth record.
    rig.Word(0x1000 + static_cast<std::uint64_t>(reclen) * 15, 0xFFFFFFFF);
    const DiscoveryReport r = DiscoverMelodyTable(rig.Ctx(), "");
    ASSERT_TRUE(r.wrote) << reclen << r.message;
    EXPECT_EQ(rig.Inserted(), MelodyLines("0x001000", reclen, Upto(15), true));
  }
}

// An id of another family finds nothing, and the description stays unmodified.
TEST(MelodyTable, AnotherFamilyFindsNothing) {
  DiscoveryRig rig(0x10000, "", 0, "XYZ100");
  WriteOffsetTable(rig, kM1);
  const DiscoveryReport r = DiscoverMelodyTable(rig.Ctx(), "");
  EXPECT_FALSE(r.wrote);
  EXPECT_NE(r.message.find("No melody table"), std::string::npos);
  EXPECT_FALSE(rig.library.DescriptionModified());
}

// ---- fonts -------------------------------------------------------------------------------------

constexpr std::uint32_t kFontBase = 0x100000;

// Big-endian pointer lists from 0x400000 on: six range lists, the fifth one with the ranges
// 0020-007F and 00A0-00FF; a decoy with the first range only; the heights pattern.
void WriteFontPointerList(DiscoveryRig& rig) {
  // The pointers carry kFontBase, so entry i reaches image offset 0x401000 + 0x100 * i; the fifth
  // entry, i = 4, reaches 0x401400 with both ranges.
  for (std::uint32_t i = 0; i < 6; ++i) rig.Word(0x400100 + 4 * i, kFontBase + 0x401000 + 0x100 * i);
  rig.Put(0x401400, Hex("00 20 00 7F"));
  rig.Put(0x401410, Hex("00 A0 00 FF 00"));
  rig.Put(0x400400, Hex("00 20 00 7F"));
  // The heights pattern, which is used when no record supplies the heights.
  rig.Put(0x400A00, Hex("08 0C 0C 0C 0E"));
}

TEST(FontTable, APointerListTakesItsHeightsFromTheRecordThatPointsAtIt) {
  struct Case {
    std::optional<std::uint32_t> heights;  // the u32 40 bytes into the record that points at the table
    const char* expected;
  };
  // heightofs comes from the u32 40 bytes into a record holding the list's offset, when that value
  // lies inside the image. With no such record, or with 0x420000 (the image size), the pattern at
  // 0x400A00 is used.
  for (const Case& c : {Case{0x400900, "0x400900"}, Case{std::nullopt, "0x400A00"}, Case{0x420000, "0x400A00"}}) {
    DiscoveryRig rig(0x420000, "", kFontBase);
    WriteFontPointerList(rig);
    if (c.heights) {
      // This record holds the plain offset 0x400100, big-endian, with no base added.
      rig.Put(0x400800, PackU32(0x400100, true));
      rig.Word(0x400800 + 40, *c.heights);
    }
    const DiscoveryReport r = DiscoverFontTable(rig.Ctx(), "");
    ASSERT_TRUE(r.wrote) << r.message;
    EXPECT_EQ(rig.Inserted(), Lines{" <fonttable title=\"Fonts\" ofs=\"0x400100\" heightofs=\"" + std::string(c.expected) +
                                    "\" reclen=\"4\" count=\"5\">"});
    // The box shows the heights with eight digits.
    EXPECT_NE(r.message.find("0x00" + std::string(c.expected + 2)), std::string::npos) << r.message;
  }
}

// The same lists at 0x1000, below 0x400000, give nothing, and an image of another family with the
// lists in place reports no font table.
TEST(FontTable, RangesBelowTheStartAndAnotherFamilyAreNotFound) {
  DiscoveryRig low(0x420000, "", kFontBase);
  for (std::uint32_t i = 0; i < 6; ++i) low.Word(0x1000 + 4 * i, kFontBase + 0x2000 + 0x100 * i);
  low.Put(0x2400, Hex("00 20 00 7F"));
  low.Put(0x2410, Hex("00 A0 00 FF 00"));
  low.Put(0x3000, Hex("08 0C 0C 0C 0E"));
  EXPECT_FALSE(DiscoverFontTable(low.Ctx(), "").wrote);

  DiscoveryRig other(0x420000, "", kFontBase, "XYZ100");
  WriteFontPointerList(other);
  const DiscoveryReport r = DiscoverFontTable(other.Ctx(), "");
  EXPECT_FALSE(r.wrote);
  EXPECT_NE(r.message.find("No font table"), std::string::npos);
}

TEST(FontTable, D500ListsStandInSixteenByteRecordsFromTheImageStart) {
  DiscoveryRig rig(0x10000, "D500", kFontBase);
  // The records are 16 bytes apart, and entry i points at 0x2000 + 0x100 * ((i + 2) % 4): 0x2200,
  // 0x2300, 0x2000 and 0x2100, so only the third reaches a range list.
  for (std::uint32_t i = 0; i < 4; ++i) rig.Word(0x1000 + 16 * i, kFontBase + 0x2000 + 0x100 * ((i + 2) % 4));
  // Ends the run of records after the fourth.
  rig.Word(0x1040, 0xFFFFFFFF);
  rig.Put(0x2000, Hex("20 00 7F 00"));  // the third record's list
  rig.Put(0x3000, Hex("08 0C 0C 0C 0E"));
  const DiscoveryReport r = DiscoverFontTable(rig.Ctx(), "");
  ASSERT_TRUE(r.wrote) << r.message;
  EXPECT_EQ(rig.Inserted(),
            Lines{" <fonttable title=\"Fonts\" ofs=\"0x001000\" heightofs=\"0x003000\" reclen=\"4\" count=\"3\">"});
}

// The big-endian lists of WriteFontPointerList, placed in a D500 image, are not matched.
TEST(FontTable, D500ImagesAreNotReadAsBigEndianPointerLists) {
  DiscoveryRig rig(0x420000, "D500", kFontBase);
  for (std::uint32_t i = 0; i < 6; ++i) rig.Put(0x400100 + 4 * i, PackU32(kFontBase + 0x401000 + 0x100 * i, true));
  rig.Put(0x401400, Hex("00 20 00 7F"));
  rig.Put(0x401410, Hex("00 A0 00 FF 00"));
  rig.Put(0x400A00, Hex("08 0C 0C 0C 0E"));
  EXPECT_FALSE(DiscoverFontTable(rig.Ctx(), "").wrote);
}

// Pads the name with zeros to length bytes; resize also cuts a name longer than length.
std::string NamedRecord(const std::string& name, std::uint64_t length) {
  std::string r = name;
  r.resize(length, '\0');
  return r;
}

// Three 52-byte named records, then zeros with no name, give count 3.
TEST(FontTable, SmallFontRecordsOfFiftyTwoBytesEndAtARecordWithoutName) {
  DiscoveryRig rig(0x10000, "C100", 0x1000000);
  rig.Put(0x1000, NamedRecord("SmallFont", 52) + NamedRecord("MediumFont", 52) + NamedRecord("LargeFont", 52));
  const DiscoveryReport r = DiscoverFontTable(rig.Ctx(), "");
  ASSERT_TRUE(r.wrote) << r.message;
  EXPECT_EQ(rig.Inserted(), Lines{" <fonttable title=\"Fonts\" ofs=\"0x001000\" reclen=\"52\" count=\"3\">"});
}

TEST(FontTable, SmallFontFollowedByFontSixtyFourBytesLaterIsNoRecordTable) {
  DiscoveryRig rig(0x10000, "C100", 0x1000000);
  // With "FONT" 64 bytes after SmallFont, the record table is not taken.
  rig.Put(0x1000, NamedRecord("SmallFont", 64) + "FONT");
  EXPECT_FALSE(DiscoverFontTable(rig.Ctx(), "").wrote);
  // The named records are looked for then.
  rig.Put(0x4000, NamedRecord("FONT_A", 64) + NamedRecord("FONT_B", 64));
  const DiscoveryReport r = DiscoverFontTable(rig.Ctx(), "");
  ASSERT_TRUE(r.wrote) << r.message;
  EXPECT_EQ(rig.Inserted(), Lines{" <fonttable title=\"Fonts\" ofs=\"0x004000\" reclen=\"64\" count=\"2\">"});
}

TEST(FontTable, NamedFontRecordsTakeTheDistanceToTheNextName) {
  // The record length is the distance from one FONT_ name to the next, and the run ends at OTHER,
  // so count is 3 for each of 72, 64 and 52; FONT_ALONE has no second name after it.
  for (const std::uint64_t length : {72u, 64u, 52u}) {
    DiscoveryRig rig(0x10000, "C100", 0x1000000);
    rig.Put(0x0800, NamedRecord("FONT_ALONE", 100));  // no second name: not the table
    rig.Put(0x1000, NamedRecord("FONT_SMALL", length) + NamedRecord("FONT_MEDIUM", length) + NamedRecord("FONT_LARGE", length) +
                        NamedRecord("OTHER", length));
    const DiscoveryReport r = DiscoverFontTable(rig.Ctx(), "");
    ASSERT_TRUE(r.wrote) << length << r.message;
    EXPECT_EQ(rig.Inserted(), Lines{" <fonttable title=\"Fonts\" ofs=\"0x001000\" reclen=\"" + std::to_string(length) +
                                    "\" count=\"3\">"});
  }
}

// ---- menus -------------------------------------------------------------------------------------

std::string MenuRecord(const std::string& kind) { return Hex(kind) + std::string(15, '\0'); }

struct MenuImage {
  // The optional parts WriteMenus writes; all default to true.
  bool fourth = true, fifth = true, keyBlock = true;
};

// The records at 0x1000 on, the slots that point at the fourth menu and the key block at 0x2004
// and 0x2100, the main language table's offset at 0x3100; decoys of the third and fifth menu.
void WriteMenus(DiscoveryRig& rig, const MenuImage& m) {
  // Slot pointers use the image's byte order, while the offset at 0x3100 is always written
  // big-endian.
  const bool be = !rig.image.littleEndian();
  // The main menu is a C8 record then a 61 record, 16 bytes each, followed by 60 17 at 0x1020.
  rig.Put(0x1000, MenuRecord("C8") + MenuRecord("61") + Hex("60 17"));
  rig.Put(0x1100, MenuRecord("61") + Hex("1D 05"));
  rig.Put(0x1180, MenuRecord("C8") + Hex("60 09"));  // no repeat 32 bytes on
  // The third menu has 60 09 at 0x1210 and again at 0x1220, 32 bytes from the record's start; the
  // decoy at 0x1180 lacks that repeat.
  rig.Put(0x1200, MenuRecord("C8") + Hex("60 09"));
  rig.Put(0x1220, Hex("60 09"));
  rig.Put(0x0F00, Hex("1D 0A"));  // alone
  if (m.fourth) {
    // The fourth menu has 1D 0F at 0x1310 and 0x1320, and its slot at 0x2004 points at it.
    rig.Put(0x1300, MenuRecord("C8") + Hex("1D 0F"));
    rig.Put(0x1320, Hex("1D 0F"));
    rig.Put(0x2004, PackU32(0x1300, be));
  }
  if (m.fifth) {
    // The fifth menu has 1D 0A twice, 16 bytes apart, then 1F 00; the lone 1D 0A at 0x0F00 lacks
    // that pattern.
    rig.Put(0x1400, Hex("1D 0A"));
    rig.Put(0x1410, Hex("1D 0A"));
    rig.Put(0x1420, Hex("1F 00"));
  }
  if (m.keyBlock) {
    rig.Put(0x1500, MenuRecord("C8") + Hex("A9 16"));
    rig.Put(0x2100, PackU32(0x1500, be));
  }
  rig.Put(0x3100, PackU32(0x3000, true));
}

// The values expected on both main menu lines.
const std::string kValues =
    ":1=Call records,2=Network services,3=Sound settings,4=Messages,5=Funbox,6=Organiser,7=Camera,8=Phone "
    "settings,9=Address book";

Lines MenuLines(const std::string& langofs, const std::string& langcnt, const std::string& keys, bool fourth,
                bool fifth, const std::string& third = "0x001200") {
  // A Key menus group appears only when the fourth or fifth menu is present; third defaults to the
  // offset WriteMenus uses.
  Lines out = {" <menus title=\"Phone menus\" langofs=\"" + langofs + "\" langcnt=\"" + langcnt + "\" keys=\"" + keys + "\">",
               "  <menuitem title=\"Main menu\" ofs=\"0x001000\" values=\"" + kValues + "\">",
               "  <menuitem title=\"Main menu list\" ofs=\"0x001100\" values=\"" + kValues + "\">",
               "  <menuitem title=\"Menu 3\" ofs=\"" + third + "\">"};
  if (fourth || fifth) {
    out.push_back("  <menu title=\"Key menus\">");
    if (fourth) out.push_back("   <menuitem title=\"Menu 4\" ofs=\"0x001300\">");
    if (fifth) out.push_back("   <menuitem title=\"Menu 5\" ofs=\"0x001400\">");
    out.push_back("  </menu>");
  }
  out.push_back(" </menus>");
  return out;
}

// Six key slots: three near the fourth menu's slot at 0x2004 and three near the key block's slot
// at 0x2100.
const std::string kAllKeys =
    "Shortcut 1=0x002008,Shortcut 2=0x00200C,i=0x002004,Shortcut 3=0x0020FC,Shortcut 4=0x002100,Shortcut 5=0x0020F8";

TEST(Menus, AllRecordsGiveTheMenusTheSlotsAndTheStringCount) {
  // For both byte orders, with the anchor at 0x3000, langofs is 0x3000 and langcnt is 0x0030F4,
  // and all six slots appear in both the lines and the message.
  for (const char* mode : {"", "D500"}) {
    DiscoveryRig rig(0x10000, mode);
    rig.anchors.emplace();
    rig.anchors->langPointerTable = 0x3000;
    WriteMenus(rig, {});
    const DiscoveryReport r = DiscoverMenus(rig.Ctx());
    ASSERT_TRUE(r.wrote) << r.message;
    EXPECT_EQ(rig.Inserted(), MenuLines("0x003000", "0x0030F4", kAllKeys, true, true)) << mode;
    EXPECT_EQ(r.inserted, rig.Inserted());
    EXPECT_NE(r.message.find(kAllKeys), std::string::npos);
    EXPECT_TRUE(rig.library.DescriptionModified());
  }
}

TEST(Menus, WithoutTheFourthMenuItsSlotsAreLeftOutAndZerosAreNotSearched) {
  DiscoveryRig rig(0x10000);
  rig.anchors.emplace();
  rig.anchors->langPointerTable = 0x3000;
  // Without the fourth menu, only the key block's three slots remain.
  WriteMenus(rig, {false, false, true});
  const DiscoveryReport r = DiscoverMenus(rig.Ctx());
  ASSERT_TRUE(r.wrote) << r.message;
  EXPECT_EQ(rig.Inserted(),
            MenuLines("0x003000", "0x0030F4", "Shortcut 3=0x0020FC,Shortcut 4=0x002100,Shortcut 5=0x0020F8", false, false));
}

TEST(Menus, OnlyTheFifthMenuStillMakesTheKeyMenuGroup) {
  DiscoveryRig rig(0x10000);
  rig.anchors.emplace();
  rig.anchors->langPointerTable = 0x3000;
  // No key block and no fourth menu leave keys empty, yet Menu 5 alone still opens the Key menus
  // group.
  WriteMenus(rig, {false, true, false});
  ASSERT_TRUE(DiscoverMenus(rig.Ctx()).wrote);
  EXPECT_EQ(rig.Inserted(), MenuLines("0x003000", "0x0030F4", "", false, true));
}

TEST(Menus, WithoutALanguageTableOrItsOffsetTheCountIsZero) {
  // No anchors gives zero for both language values.
  DiscoveryRig none(0x10000);
  WriteMenus(none, {});
  ASSERT_TRUE(DiscoverMenus(none.Ctx()).wrote);
  EXPECT_EQ(none.Inserted(), MenuLines("0x000000", "0x000000", kAllKeys, true, true));

  DiscoveryRig absent(0x10000);
  absent.anchors.emplace();
  // An anchor at 0x5000 keeps langofs, but with no word holding it, langcnt is zero.
  absent.anchors->langPointerTable = 0x5000;  // stored nowhere
  WriteMenus(absent, {});
  ASSERT_TRUE(DiscoverMenus(absent.Ctx()).wrote);
  EXPECT_EQ(absent.Inserted(), MenuLines("0x005000", "0x000000", kAllKeys, true, true));
}

TEST(Menus, TheKeysOfTheLastKeyBindingAreTakenAndAMissingMenuIsWrittenAsZero) {
  DiscoveryRig rig(0x10000);
  WriteMenus(rig, {});
  rig.Put(0x1200, std::string(18, '\0'));  // the third menu is gone
  // The keybind lines already present stay, and the keys of the last one are used in the menus
  // line.
  rig.library.currentLines.insert(rig.library.currentLines.begin() + 1,
                                  {" <keybind title=\"Keys\" keys=\"Up=0x000100\">",
                                   " <keybind title=\"Keys\" keys=\"Left=0x000200,Right=0x000204\">"});
  rig.library.SetOpenBin(0, 3);
  const DiscoveryReport r = DiscoverMenus(rig.Ctx());
  ASSERT_TRUE(r.wrote) << r.message;
  Lines expected = {rig.library.currentLines[1], rig.library.currentLines[2]};
  const Lines menus = MenuLines("0x000000", "0x000000", "Left=0x000200,Right=0x000204", true, true, "0x000000");
  expected.insert(expected.end(), menus.begin(), menus.end());
  EXPECT_EQ(rig.Inserted(), expected);
  EXPECT_NE(r.message.find(kAllKeys), std::string::npos);  // the box still names what was found
}

TEST(Menus, NoMainRecordsOrAnotherFamilyFindNothing) {
  DiscoveryRig rig(0x10000);
  WriteMenus(rig, {});
  // Zeroing 0x1000 to 0x12FF removes the main menu records, so no menus are written; an image of
  // another family also inserts nothing.
  rig.Put(0x1000, std::string(0x300, '\0'));
  DiscoveryReport r = DiscoverMenus(rig.Ctx());
  EXPECT_FALSE(r.wrote);
  EXPECT_NE(r.message.find("No main menu records"), std::string::npos);
  EXPECT_EQ(rig.Inserted(), Lines{});

  DiscoveryRig other(0x10000, "", 0, "XYZ100");
  WriteMenus(other, {});
  r = DiscoverMenus(other.Ctx());
  EXPECT_FALSE(r.wrote);
  EXPECT_EQ(other.Inserted(), Lines{});
}

}  // namespace
}  // namespace korvan
