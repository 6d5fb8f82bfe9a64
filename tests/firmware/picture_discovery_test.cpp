/*
 * Tests for the picture finders: icon tables, the picture table, the raw header scan, and porting
 * pictures from another firmware's description. Each test builds a zero-filled image inside a
 * Finding, writes the bytes a finder should match or skip, and runs the finder on the context from
 * Ctx. It then compares the lines inserted into the current description and the returned report.
 * The porting tests also write a second firmware file to a temporary directory and put its
 * description ahead of the current one in the library.
 */
#include "firmware/picture_discovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "firmware/byte_search.h"
#include "support/fakes.h"
#include "support/finder_images.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using Lines = std::vector<std::string>;

// Makes a zero-filled image of the given size; the default id belongs to the family the finders
// accept, and the D500 mode gives a little-endian image.
FirmwareImage PictureZeros(std::uint64_t size, std::string id = "DMOA100", std::string mode = "") {
  return testing::ZeroImage(size, std::move(id), std::move(mode));
}

// Leaves the library with a current description of just the bin element for id, so anything a
// finder inserts lands between these two lines.
void DescribePictures(DescriptionLibrary& library, const std::string& id) {
  testing::DescribeWith(library, {"<bin id=\"" + id + "\">", "</bin>"});
}

// Owns the image, library and progress that the context points into; a context taken from Ctx
// holds raw pointers to these members and must not outlive the Finding.
struct Finding {
  FirmwareImage image;
  DescriptionLibrary library;
  testing::RecordingProgress progress;
  DiscoveryContext Ctx() {
    DiscoveryContext c;
    c.image = &image;
    c.library = &library;
    c.progress = &progress;
    return c;
  }
  // The image member is initialised before the body runs, so its firmwareId can name the
  // description.
  explicit Finding(FirmwareImage i) : image(std::move(i)) { DescribePictures(library, image.firmwareId); }
  // What the finder inserted before "</bin>".
  Lines Inserted() const { return Lines(library.currentLines.begin() + 1, library.currentLines.end() - 1); }
};

// Returns the two bytes of v in the chosen order: 900 (0x0384) gives 03 84 big-endian and 84 03
// little-endian.
std::string U16(std::uint16_t v, bool be) { return be ? std::string{char(v >> 8), char(v & 0xFF)} : std::string{char(v & 0xFF), char(v >> 8)}; }

// ---- icon tables ------------------------------------------------------------------------------

// The short-record layout: a 30x30 record, the big table whose record points at the same pixels,
// two more copies of that pointer (the last one starts the small-icon table) and the group icons.
void WriteLayout20(FirmwareImage& image, bool be, int pointerCopies) {
  // A record of width 30, height 30 and size 900 (30x30 pixels of one byte each), with its pixel
  // pointer 0x123456 written eight bytes on.
  image.ImageWriteBytes(0x700100, U16(30, be) + U16(30, be) + U16(900, be));
  image.ImageWriteBytes(0x700108, PackU32(0x123456, be));
  const std::uint64_t copies[] = {0x700210, 0x700300, 0x700400};
  // With the pointer at 0x700108 this makes pointerCopies copies in all. Four puts the last copy
  // at 0x700400, where the small-icon table starts, while three stops at 0x700300 and leaves that
  // table without its first entry. The copy at 0x700210 lies 16 bytes (the short ofsptr) into the
  // big-icon record expected at 0x700200.
  for (int i = 0; i < pointerCopies - 1; ++i) image.ImageWriteBytes(copies[i], PackU32(0x123456, be));
  // Two further pointers after the first make the three small-icon entries expected at 0x700400.
  image.ImageWriteBytes(0x700404, PackU32(0x123000, be));
  image.ImageWriteBytes(0x700408, PackU32(0x124000, be));
  // The group record's width field: 60x33 at two bytes a pixel is 3960. The bytes 06 06 sit at 14
  // and 15 of a record that starts 8 bytes earlier, at 0x7004F8, which matches ofswidth 8 and
  // ofsbpp 15 in the golden line.
  image.ImageWriteBytes(0x700500, U16(60, be) + U16(33, be) + U16(3960, be) + "\x06\x06");
}

std::string IconsLine(const std::string& title, const std::string& type, const std::string& ofs, int reclen, int count,
                      int ofsSize) {
  // reclen 20 selects the short layout, with bpp at 15 and the pointer at 16; any other length
  // uses 17 and 20.
  const bool shortRecord = reclen == 20;
  return "  <iconstable title=\"" + title + "\" type=\"" + type + "\" item=\"Icon\" ofs=\"" + ofs + "\" reclen=\"" +
         std::to_string(reclen) + "\" count=\"" + std::to_string(count) +
         "\" ofsleft=\"4\" ofstop=\"6\" ofswidth=\"8\" ofsheight=\"10\" ofssize=\"" + std::to_string(ofsSize) +
         "\" bpp=\"8=0A,16=06\" ofsbpp=\"" + (shortRecord ? "15" : "17") + "\" ofsptr=\"" + (shortRecord ? "16" : "20") +
         "\">";
}

// One image family for the parameterised icon test: its mode, and the byte order its records are
// written in.
struct IconCase {
  std::string mode;
  bool be;
};

class IconTables : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconTables, ShortRecordsWithFourPointerCopiesGiveTheThreeTables) {
  Finding f(PictureZeros(0x800000, "DMOA100", GetParam().mode));
  WriteLayout20(f.image, GetParam().be, 4);
  const DiscoveryReport r = DiscoverIconTables(f.Ctx());
  ASSERT_TRUE(r.wrote) << r.message;
  const Lines golden = {
      " <group title=\"Main menu icons\">",
      IconsLine("Big icons", "bigicons", "0x700200", 20, 3, 12),
      "  <imgtable title=\"Small icons\" type=\"smallicons\" item=\"Icon\" ofs=\"0x700400\" count=\"3\" width=\"30\" "
      "height=\"30\" bpp=\"8\">",
      IconsLine("Group icons", "groupicons", "0x7004F8", 20, 6, 12),
      " </group>"};
  EXPECT_EQ(f.Inserted(), golden);
  // The report carries the same lines that went into the description.
  EXPECT_EQ(r.inserted, golden);
  EXPECT_TRUE(f.library.DescriptionModified());
  // The message names both record tables by their offsets.
  EXPECT_NE(r.message.find("0x700200"), std::string::npos);
  EXPECT_NE(r.message.find("0x7004F8"), std::string::npos);
}

// A little-endian (D500) image holds its records little-endian: they are matched that way.
INSTANTIATE_TEST_SUITE_P(ByteOrders, IconTables, ::testing::Values(IconCase{"", true}, IconCase{"D500", false}));

// With only three copies, the pointer at 0x700400 is missing, so the short layout is rejected and
// the 24-byte layout written from 0x700800 on is reported instead.
TEST(IconTablesLayouts, ThreePointerCopiesFallThroughToTheLongRecords) {
  Finding f(PictureZeros(0x800000));
  WriteLayout20(f.image, true, 3);
  // Width and height start 8 bytes into a record at 0x7007F8. The size is 32-bit here, so its low
  // half lies at 14, the ofssize expected, and the pointer at 0x70080C lies at 20, the long
  // record's ofsptr.
  f.image.ImageWriteBytes(0x700800, U16(30, true) + U16(30, true) + PackU32(900, true));
  f.image.ImageWriteU32(0x70080C, 0x200000);
  f.image.ImageWriteU32(0x700A00, 0x200000);  // the small-icon table: a zero entry counts
  f.image.ImageWriteU32(0x700A08, 0x300000);
  // Three entries, the zero one included, come before this 0xFFFFFFFF, matching count 3 in the
  // expected small-icon line.
  f.image.ImageWriteU32(0x700A0C, 0xFFFFFFFF);
  // The group record follows the same long layout, so its table is expected 8 bytes earlier, at
  // 0x700BF8.
  f.image.ImageWriteBytes(0x700C00, U16(60, true) + U16(33, true) + PackU32(3960, true));
  const DiscoveryReport r = DiscoverIconTables(f.Ctx());
  ASSERT_TRUE(r.wrote) << r.message;
  EXPECT_EQ(f.Inserted(),
            (Lines{" <group title=\"Main menu icons\">", IconsLine("Big icons", "bigicons", "0x7007F8", 24, 3, 14),
                   "  <imgtable title=\"Small icons\" type=\"smallicons\" item=\"Icon\" ofs=\"0x700A00\" count=\"3\" "
                   "width=\"30\" height=\"30\" bpp=\"8\">",
                   IconsLine("Group icons", "groupicons", "0x700BF8", 24, 11, 14), " </group>"}));
}

// The short layout written big-endian into a D500 image is not matched, and an image whose id
// names another family finds nothing; both runs leave the description as it was.
TEST(IconTablesLayouts, BigEndianRecordsOnALittleEndianImageAndOtherFamiliesAreNotFound) {
  Finding le(PictureZeros(0x800000, "DMOA100", "D500"));
  WriteLayout20(le.image, true, 4);
  DiscoveryReport r = DiscoverIconTables(le.Ctx());
  EXPECT_FALSE(r.wrote);
  EXPECT_NE(r.message.find(" found in the image"), std::string::npos);
  // These two lines are the bin element's opening and closing, so nothing was inserted.
  EXPECT_EQ(le.library.currentLines.size(), 2u);

  Finding other(PictureZeros(0x800000, "XYZA100"));
  WriteLayout20(other.image, true, 4);
  r = DiscoverIconTables(other.Ctx());
  EXPECT_FALSE(r.wrote);
  EXPECT_NE(r.message.find(" found in the image"), std::string::npos);
  EXPECT_FALSE(other.library.DescriptionModified());
}

// ---- picture table ----------------------------------------------------------------------------

std::string PictureRecord(std::uint16_t w, std::uint16_t h, std::uint32_t ptr) { return U16(w, false) + U16(h, false) + PackU32(ptr, false); }

// A single record at 0x100 makes no table. While the equal pair at 0x302 is present, the run
// reports nothing at all, even though the table at 0x20000 is already there. Once those 16 bytes
// are zeroed, the three records at 0x20000, the 22x20 one included, become the table with one img
// line per index.
TEST(PictureTable, TwoEqualRecordsMarkItAndDecoysAreSkipped) {
  Finding f(PictureZeros(0x40000));
  f.image.ImageWriteBytes(0x100, PictureRecord(16, 14, 0x5000));   // one record alone
  f.image.ImageWriteBytes(0x302, PictureRecord(16, 14, 0x5000) + PictureRecord(16, 14, 0x5000));  // a pair, unaligned
  f.image.ImageWriteBytes(0x20000, PictureRecord(16, 14, 0x30000) + PictureRecord(16, 14, 0x30200) + PictureRecord(22, 20, 0x30400));
  const DiscoveryReport r = DiscoverPictureTable(f.Ctx(), "");
  // The unaligned pair lies in the first 64 KiB: that table is ignored silently.
  EXPECT_FALSE(r.wrote);
  // An empty message sets this silent refusal apart from the not-found reports, which carry text.
  EXPECT_TRUE(r.message.empty());
  EXPECT_EQ(f.library.currentLines.size(), 2u);

  f.image.ImageFill(0x302, 16, 0);
  const DiscoveryReport found = DiscoverPictureTable(f.Ctx(), "");
  ASSERT_TRUE(found.wrote) << found.message;
  EXPECT_EQ(f.Inserted(), (Lines{" <pictable title=\"Picture table\" ofs=\"0x020000\" count=\"3\" reclen=\"8\" "
                                 "ofswidth=\"0\" ofsheight=\"2\" ofsptr=\"4\" bpp=\"09\">",
                                 "  <img index=\"0\" title=\"\">", "  <img index=\"1\" title=\"\">",
                                 "  <img index=\"2\" title=\"\">", " </pictable>"}));
}

// The image ends at 0x20020. The non-zero 7 at 0x1FFFC pulls the start back 4 bytes, so 8-byte
// records sit at 0x1FFFC, 0x20004, 0x2000C and 0x20014. A fifth record at 0x2001C would end at
// 0x20024, past the used end, so count is 4.
TEST(PictureTable, ANonZeroDwordBeforeTheTableExtendsItAndTheTableStopsAtTheUsedEnd) {
  Finding f(PictureZeros(0x20018 + 8));
  f.image.ImageWriteU32(0x1FFFC, 7);
  f.image.ImageWriteBytes(0x20000, PictureRecord(22, 20, 0x100) + PictureRecord(22, 20, 0x200) + PictureRecord(22, 20, 0x300));
  f.image.ImageWriteBytes(0x20018, PictureRecord(1, 1, 1));
  const DiscoveryReport r = DiscoverPictureTable(f.Ctx(), "");
  ASSERT_TRUE(r.wrote);
  ASSERT_FALSE(f.Inserted().empty());
  EXPECT_NE(f.Inserted()[0].find("ofs=\"0x01FFFC\" count=\"4\""), std::string::npos) << f.Inserted()[0];
}

// ---- header scan ------------------------------------------------------------------------------

std::string Header16(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h, std::uint16_t size,
                     std::uint8_t code, std::uint32_t ptr) {
  // Builds 16 big-endian bytes: x, y, width, height and size as 16-bit values, a zero byte, the
  // format code, then the 32-bit pixel pointer.
  return U16(x, true) + U16(y, true) + U16(w, true) + U16(h, true) + U16(size, true) + std::string{0, char(code)} +
         PackU32(ptr, true);
}

// A header is taken when its size matches the pixels and its pointer lies inside the image: 320x1
// with code 10 is 320 bytes and 10x10 with code 6 is 200. Those two are listed, titled 1 and 2 in
// the order they were found.
TEST(ScanPictureHeaders, BigEndianHeadersWithinTheLimits) {
  Finding f(PictureZeros(0x1000));
  f.image.ImageWriteBytes(0x100, Header16(0, 0, 320, 1, 320, 10, 0x800));  // width 320: taken
  f.image.ImageWriteBytes(0x200, Header16(0, 0, 321, 1, 321, 10, 0x800));  // width 321: no
  f.image.ImageWriteBytes(0x300, Header16(320, 0, 4, 4, 16, 10, 0x800));   // x 320: no
  f.image.ImageWriteBytes(0x400, Header16(5, 6, 10, 10, 200, 6, 0x900));
  f.image.ImageWriteBytes(0x500, Header16(0, 0, 2, 2, 12, 11, 0x1000));    // points at the used end: no
  f.image.ImageWriteBytes(0x600, Header16(0, 0, 2, 2, 13, 11, 0x900));     // size does not match: no
  f.image.ImageWriteBytes(0xFF8, Header16(0, 0, 2, 2, 8, 6, 0x900).substr(0, 8));  // runs past the end
  const DiscoveryReport r = ScanPictureHeaders(f.Ctx());
  ASSERT_TRUE(r.wrote);
  EXPECT_EQ(f.Inserted(), (Lines{" <group title=\"Raw pictures\">",
                                 "  <img ofs=\"0x00000800\" title=\"1\" width=\"320\" height=\"1\" bpp=\"8\">",
                                 "  <img ofs=\"0x00000900\" title=\"2\" width=\"10\" height=\"10\" bpp=\"16\">",
                                 " </group>"}));
  EXPECT_NE(r.message.find("2"), std::string::npos);
  EXPECT_FALSE(f.progress.visible);
}

TEST(ScanPictureHeaders, D500HeadersAreLittleEndianAndPointersLoseTheBase) {
  Finding f(PictureZeros(0x1000, "DMOD500", "D500"));
  f.image.baseAddress = 0x10000000;
  // The D500 header: little-endian x, y, width and height, a 32-bit size of 24 for the 4x2
  // picture, a zero byte and code 11, two zero bytes, the pointer with the base added, and four
  // trailing zero bytes, 24 bytes in all.
  std::string h = U16(1, false) + U16(2, false) + U16(4, false) + U16(2, false) + PackU32(24, false) +
                  std::string{0, 11} + std::string(2, '\0') + PackU32(0x10000700, false) + std::string(4, '\0');
  f.image.ImageWriteBytes(0x80, h);
  ASSERT_TRUE(ScanPictureHeaders(f.Ctx()).wrote);
  // The listed offset is the pointer less the base: 0x10000700 - 0x10000000 = 0x700.
  EXPECT_EQ(f.Inserted()[1], "  <img ofs=\"0x00000700\" title=\"1\" width=\"4\" height=\"2\" bpp=\"18\">");

  Finding none(PictureZeros(0x1000, "DMOD500", "D500"));
  // An all-zero D500 image holds no header, so nothing is written.
  const DiscoveryReport r = ScanPictureHeaders(none.Ctx());
  EXPECT_FALSE(r.wrote);
  EXPECT_NE(r.message.find(" found in the image"), std::string::npos);
}

// ---- porting ----------------------------------------------------------------------------------

std::string RandomImageBytes(std::size_t n, std::uint32_t seed) {
  // Uses a seeded Mersenne Twister and keeps the low byte of each draw, so one seed always gives
  // the same bytes and a test can place identical copies in both firmwares.
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// The other firmware is 64 KiB with id DMOZ900 at 0x100 and holds One, Two, Gone and Zero. The
// open DMOB100 image holds One at 0x11030, Two at 0x12040 and Zero only at offset 0; Gone's bytes
// are never written there.
struct Porting : ::testing::Test {
  Porting() : f(PictureZeros(0x20000, "DMOB100")) {
    std::string other(0x10000, '\0');
    other.replace(0x100, 7, "DMOZ900");
    other.replace(0x1000, 512, one);
    other.replace(0x2000, 64, two);
    other.replace(0x3000, 64, RandomImageBytes(64, 3));
    other.replace(0x4000, 16, zero);
    testing::WriteFile(dir / "other.bin", other);
    f.library.files.insert(
        f.library.files.begin(),
        DescriptionFile{dir / "other.rxt",
                        {"<bin name=\"other.bin\" id=\"DMOZ900\" idofs=\"0x100\">", " <group title=\"Raw pictures\">",
                         "  <img title=\"One\" ofs=\"0x001000\" width=\"16\" height=\"16\" bpp=\"16\">", "; a comment",
                         "  <img title=\"Two\" ofs=\"0x002000\" width=\"8\" height=\"8\" bpp=\"8\">",
                         "  <img title=\"Gone\" ofs=\"0x003000\" width=\"8\" height=\"8\" bpp=\"8\">",
                         "  <img title=\"Zero\" ofs=\"0x004000\" width=\"4\" height=\"4\" bpp=\"8\">",
                         "  <img index=\"3\" title=\"Entry\">",
                         "  <imgtable title=\"Theirs\" ofs=\"0x005000\" count=\"2\" width=\"30\" height=\"30\" bpp=\"8\">",
                         "  <pictable title=\"Table\" ofs=\"0x006000\" count=\"2\" reclen=\"8\" bpp=\"09\">",
                         "   <img index=\"0\" title=\"\">", "   <img index=\"1\" title=\"\">", "  </pictable>",
                         "  <img title=\"Huge\" ofs=\"0x1000\" width=\"4294967295\" height=\"4294967295\" bpp=\"16\">",
                         " </group>", "</bin>"},
                        false, false});
    // The other description went in at index 0, which moves the open one to index 1.
    f.library.currentIndex = 1;
    f.image.ImageWriteBytes(0x11030, one);
    f.image.ImageWriteBytes(0x12040, two);
    f.image.ImageWriteBytes(0, zero);
  }
  // All members, these and dir included, are initialised in declaration order before the
  // constructor body writes them into the files and the image.
  const std::string one = RandomImageBytes(512, 1), two = RandomImageBytes(64, 2), zero = RandomImageBytes(16, 4);
  testing::TempDir dir;
  Finding f;
};

TEST_F(Porting, RelocatedPicturesAreCopiedAndTheOtherFirmwaresOffsetsDropped) {
  // Takes a copy of the used bytes, so the test can show that porting writes nothing into the open
  // image.
  const std::vector<std::uint8_t> before(f.image.usedBytes().begin(), f.image.usedBytes().end());
  const DiscoveryReport r = PortPictures(f.Ctx(), dir / "other.bin", false);
  ASSERT_TRUE(r.wrote);
  // A dropped table takes its children and closing line along; comments stay behind.
  EXPECT_EQ(f.Inserted(), (Lines{" <group title=\"Raw pictures\">",
                                 "  <img title=\"One\" ofs=\"0x011030\" width=\"16\" height=\"16\" bpp=\"16\">",
                                 "  <img title=\"Two\" ofs=\"0x012040\" width=\"8\" height=\"8\" bpp=\"8\">",
                                 " </group>"}));
  // Only two of the counted pictures port: Gone has no copy in the open image, Zero lies only at
  // offset 0, and Huge's size is left out.
  EXPECT_NE(r.message.find("2 of 6"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("Left out: 6"), std::string::npos) << r.message;
  // The open image and the current description stay what they were.
  EXPECT_EQ(std::vector<std::uint8_t>(f.image.usedBytes().begin(), f.image.usedBytes().end()), before);
  EXPECT_EQ(f.library.currentIndex, 1);
}

TEST_F(Porting, QuietRunsShowNothingAndUnknownFilesPortNothing) {
  // A quiet run still ports, but returns no message.
  DiscoveryReport r = PortPictures(f.Ctx(), dir / "other.bin", true);
  EXPECT_TRUE(r.wrote);
  EXPECT_TRUE(r.message.empty());

  // An image of only 0x11 bytes matches no description's id, so nothing is inserted.
  testing::WriteFile(dir / "stranger.bin", std::string(0x1000, '\x11'));
  const std::size_t lines = f.library.currentLines.size();
  r = PortPictures(f.Ctx(), dir / "stranger.bin", false);
  EXPECT_FALSE(r.wrote);
  EXPECT_NE(r.message.find("No description knows"), std::string::npos);
  EXPECT_EQ(f.library.currentLines.size(), lines);

  // A file that does not exist gives a failing report with the error icon.
  r = PortPictures(f.Ctx(), dir / "missing.bin", false);
  EXPECT_FALSE(r.wrote);
  EXPECT_EQ(r.icon, mb::IconError);
}

TEST_F(Porting, TheFileIsAskedForAndACancelDoesNothing) {
  testing::FakeFileChooser chooser;
  // The first request is cancelled and the second returns the file; an empty path makes each call
  // ask the chooser, hence two requests.
  chooser.paths.push_back(std::nullopt);
  chooser.paths.push_back(dir / "other.bin");
  DiscoveryContext ctx = f.Ctx();
  ctx.chooser = &chooser;
  EXPECT_FALSE(PortPictures(ctx, {}, false).wrote);
  EXPECT_TRUE(PortPictures(ctx, {}, false).wrote);
  EXPECT_EQ(chooser.requests.size(), 2u);
}

TEST_F(Porting, APictureStartingWithARunIsFoundWholeAfterAPartialCopy) {
  // The picture opens with 100 zero bytes. The 300-byte copy at 0x14000 matches its start but not
  // all 512 bytes (16x16 at 16 bits), so the search must go on to the whole copy at 0x16000.
  const std::string picture = std::string(100, '\0') + RandomImageBytes(412, 9);
  std::string other = testing::ReadFile(dir / "other.bin");
  other.replace(0x6000, picture.size(), picture);
  testing::WriteFile(dir / "other.bin", other);
  // One's line now points at the picture just written at 0x6000 in the other file.
  f.library.files[0].lines[2] = "  <img title=\"One\" ofs=\"0x006000\" width=\"16\" height=\"16\" bpp=\"16\">";
  f.image.ImageWriteBytes(0x14000, picture.substr(0, 300));  // a partial copy first
  f.image.ImageWriteBytes(0x16000, picture);
  ASSERT_TRUE(PortPictures(f.Ctx(), dir / "other.bin", true).wrote);
  EXPECT_EQ(f.Inserted()[1], "  <img title=\"One\" ofs=\"0x016000\" width=\"16\" height=\"16\" bpp=\"16\">");
}

TEST_F(Porting, FrameListsMoveRelativeToTheirPicture) {
  // 8x8 at 16 bits is the first 128 bytes of One, found at 0x11030. The frame offsets keep their
  // values and are only rewritten as six-digit hex, with the count after the colon kept.
  f.library.files[0].lines[2] = "  <img title=\"One\" ofs=\"0x001000\" width=\"8\" height=\"8\" bpp=\"16\" frames=\"0,0x80:2,0x100\">";
  const DiscoveryReport r = PortPictures(f.Ctx(), dir / "other.bin", true);
  ASSERT_TRUE(r.wrote);
  EXPECT_EQ(f.Inserted()[1],
            "  <img title=\"One\" ofs=\"0x011030\" width=\"8\" height=\"8\" bpp=\"16\" frames=\"0x000000,0x000080:2,0x000100\">");
}

// One picture at 0x80010 of a 1 MiB firmware, ported into an image holding the given copies; the
// window it is looked for in first starts at 0x40010. Each copy is (offset, bytes of the picture
// copied from its start), so a short one is a partial copy the search must pass over.
struct WindowCase {
  // A label for SCOPED_TRACE.
  const char* what;
  std::vector<std::pair<std::uint64_t, std::size_t>> copies;
  // The offset expected in the ported line, or none when the picture should be left out.
  std::optional<std::uint64_t> found;
};

TEST(PortingWindow, APictureIsTheFirstWholeCopyFromItsWindowElseTheFirstBeforeIt) {
  // The window's start, 0x40010, is 0x40000 before the old offset.
  constexpr std::uint64_t kSize = 0x100000, kOld = 0x80010;
  constexpr std::size_t kBytes = 256;  // 16x8 at 16 bits
  // 0x4000F starts one byte before the window, 0x3FF90 starts before it but reaches into it, and
  // the last copy in the final case ends at the image's end one byte short of a whole picture.
  const WindowCase cases[] = {
      {"at the window's start", {{0x40010, kBytes}, {0x50000, kBytes}}, 0x40010},
      {"before the window and after it", {{0x4000F, kBytes}, {0x90000, kBytes}}, 0x90000},
      {"just before the window only", {{0x4000F, kBytes}}, 0x4000F},
      {"only before the window", {{0x20000, kBytes}, {0x4000F, kBytes}}, 0x20000},
      {"across the window's start only", {{0x3FF90, kBytes}}, 0x3FF90},
      {"across the window's start and later", {{0x3FF90, kBytes}, {0x70000, kBytes}}, 0x70000},
      {"after partial copies", {{0x40010, kBytes - 1}, {0x40110, 2}, {0x60000, kBytes}}, 0x60000},
      {"ending at the image's end", {{0x40010, kBytes - 1}, {kSize - kBytes, kBytes}}, kSize - kBytes},
      {"only at offset 0", {{0, kBytes}}, std::nullopt},
      {"nowhere whole", {{0x40010, kBytes - 1}, {kSize - kBytes + 1, kBytes - 1}}, std::nullopt},
  };
  // Firmware-like bytes, and bytes of only 00 and FF, which are looked for another way.
  std::string fill = RandomImageBytes(kBytes, 21);
  // Turns odd random bytes into FF and even ones into 00.
  for (char& c : fill) c = (c & 1) ? '\xFF' : '\0';
  for (const std::string& picture : {RandomImageBytes(kBytes, 20), fill}) {
    for (const WindowCase& c : cases) {
      SCOPED_TRACE(c.what);
      testing::TempDir dir;
      std::string other = RandomImageBytes(kSize, 22);
      other.replace(0x100, 7, "DMOZ900");
      other.replace(kOld, kBytes, picture);
      testing::WriteFile(dir.path() / "other.bin", other);
      Finding f(PictureZeros(kSize, "DMOB100"));
      f.library.files.insert(f.library.files.begin(),
                             DescriptionFile{dir.path() / "other.rxt",
                                             {"<bin id=\"DMOZ900\" idofs=\"0x100\">", " <group title=\"Raw pictures\">",
                                              "  <img title=\"P\" ofs=\"0x080010\" width=\"16\" height=\"8\" bpp=\"16\">",
                                              " </group>", "</bin>"},
                                             false, false});
      f.library.currentIndex = 1;
      // Each copy is the first n bytes of the picture written into the zero image, so n below
      // kBytes is a partial copy.
      for (const auto& [at, n] : c.copies) f.image.ImageWriteBytes(at, picture.substr(0, n));
      ASSERT_TRUE(PortPictures(f.Ctx(), dir.path() / "other.bin", true).wrote);
      // When nothing is found, the group is still written, just empty.
      if (c.found)
        EXPECT_EQ(f.Inserted(), (Lines{" <group title=\"Raw pictures\">",
                                       "  <img title=\"P\" ofs=\"" + HexText(*c.found) + "\" width=\"16\" height=\"8\" bpp=\"16\">",
                                       " </group>"}));
      else
        EXPECT_EQ(f.Inserted(), (Lines{" <group title=\"Raw pictures\">", " </group>"}));
    }
  }
}

// The other file is read only where ids and pictures lie: an id in its last bytes identifies it,
// one running past its end does not, and a picture may end at its end but not run past it.
TEST_F(Porting, IdsAndPicturesAreReadUpToTheOtherFilesEnd) {
  std::string other = testing::ReadFile(dir / "other.bin");
  const std::string tail = RandomImageBytes(60, 5) + "TAIL";
  other.replace(other.size() - tail.size(), tail.size(), tail);
  testing::WriteFile(dir / "other.bin", other);
  // End, 8x8 at 8 bits or 64 bytes, starts 64 bytes before the file's end and ends on it; Past
  // starts 63 before and would run one byte beyond.
  const std::string end = HexText(other.size() - 64), past = HexText(other.size() - 63);
  // This five-byte id TAILS at the last 4 bytes would run one byte past the end, so it must not
  // identify the file.
  f.library.files[0].lines = {"<bin id=\"TAILS\" idofs=\"" + HexText(other.size() - 4) + "\">",
                              " <group title=\"Raw pictures\">",
                              "  <img title=\"Wrong\" ofs=\"0x001000\" width=\"16\" height=\"16\" bpp=\"16\">",
                              " </group>", "</bin>"};
  f.library.files.insert(f.library.files.begin() + 1,
                         DescriptionFile{dir / "tail.rxt",
                                         {"<bin id=\"TAIL\" idofs=\"" + HexText(other.size() - 4) + "\">",
                                          " <group title=\"Raw pictures\">",
                                          "  <img title=\"End\" ofs=\"" + end + "\" width=\"8\" height=\"8\" bpp=\"8\">",
                                          "  <img title=\"Past\" ofs=\"" + past + "\" width=\"8\" height=\"8\" bpp=\"8\">",
                                          " </group>", "</bin>"},
                                         false, false});
  // Two descriptions now sit before the open one.
  f.library.currentIndex = 2;
  // These 64 bytes give End a whole copy at 0x18000; Past has none, hence "1 of 2".
  f.image.ImageWriteBytes(0x18000, tail);
  const DiscoveryReport r = PortPictures(f.Ctx(), dir / "other.bin", false);
  ASSERT_TRUE(r.wrote);
  EXPECT_EQ(f.Inserted(), (Lines{" <group title=\"Raw pictures\">",
                                 "  <img title=\"End\" ofs=\"0x018000\" width=\"8\" height=\"8\" bpp=\"8\">", " </group>"}));
  EXPECT_NE(r.message.find("1 of 2"), std::string::npos) << r.message;
}

}  // namespace
}  // namespace korvan
