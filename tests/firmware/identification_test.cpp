/*
 * Checks how a firmware image is matched against the <bin> lines of description files, and how
 * that match walks a description library. BinLineMatches compares one line with an
 * ImageIdentityView, which holds a span over the image's used bytes, the file name and the used
 * size. IdentifyFirmware applies that test line by line through the library files in order, makes
 * the first matching file current, and fills an optional chooser list with the bin lines it
 * passed. The discovery gate checks are separate: they test the first three characters of an id
 * against a set of prefixes, with and without case.
 */
#include "firmware/identification.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/description_library.h"

namespace korvan {
namespace {

// An image buffer of a larger capacity than its used part, as the open leaves it: zero fill
// after the used end must never match an id.
class Image {
 public:
  // The whole capacity starts zeroed, and only usedEnd bounds what a match may read.
  Image(std::size_t capacity, std::size_t usedEnd) : bytes_(capacity, 0), usedEnd_(usedEnd) {}
  void Put(std::size_t offset, std::string_view text) { std::memcpy(bytes_.data() + offset, text.data(), text.size()); }
  ImageIdentityView View(std::string fileName) const {
    // The span stops at usedEnd, so an id placed past it, or zeros past it, can never be compared.
    return {std::span<const std::uint8_t>(bytes_.data(), usedEnd_), std::move(fileName), usedEnd_};
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t usedEnd_;
};

TEST(BinLineMatches, Table) {
  // 4096 bytes of buffer with 1024 used; END! at 1020 ends exactly on the used end (1020 + 4 =
  // 1024).
  Image image(4096, 1024);
  image.Put(0, "HDR0");
  image.Put(0x100, "DMO1234");
  image.Put(1020, "END!");
  const ImageIdentityView view = image.View("Phone_01.bin");

  // idofs is read as hex with 0x or as decimal, and an empty or missing idofs means offset 0. When
  // an id is given it alone decides: DMO9 fails even though the name and size fit. Zeros match at
  // 0x200 but not at 0x800, and data:2100 at 1023 needs two bytes where only one is used. Without
  // an id, the name is compared ignoring case and the size only as plain decimal. An empty id
  // counts as none.
  struct Case {
    const char* line;
    bool match;
  } cases[] = {
      // The id alone decides.
      {"<bin id=\"DMO1234\" idofs=\"0x100\">", true},
      {"<bin id=\"DMO1234\" idofs=\"256\">", true},
      {"<bin id=\"data:444D4F31\" idofs=\"0x100\">", true},
      {"<bin id=\"DMO1234\" idofs=\"0x101\">", false},
      {"<bin id=\"DMO9\" idofs=\"0x100\" name=\"Phone_01.bin\" size=\"1024\">", false},
      {"<bin id=\"HDR0\">", true},
      {"<bin id=\"HDR0\" idofs=\"\">", true},
      {"<bin id=\"END!\" idofs=\"1020\">", true},
      // Only the used bytes count: zeros past the used end, or an id running over it, do not.
      {"<bin id=\"data:00000000\" idofs=\"0x200\">", true},
      {"<bin id=\"data:00000000\" idofs=\"0x800\">", false},
      {"<bin id=\"data:2100\" idofs=\"1023\">", false},
      {"<bin id=\"x\" idofs=\"0x7FFFFFF0\">", false},
      {"<bin id=\"HDR0\" idofs=\"0xFFFFFFFF\">", false},
      {"<bin id=\"HDR0\" idofs=\"-4\">", false},
      // Without an id: the name ignoring case, or the size in decimal.
      {"<bin name=\"phone_01.BIN\">", true},
      {"<bin name=\"Phone_01\">", false},
      {"<bin name=\"other.bin\" size=\"1024\">", true},
      {"<bin size=\"1024\">", true},
      {"<bin size=\"1023\">", false},
      {"<bin size=\"0x400\">", false},
      {"<bin size=\"1024x\">", false},
      {"<bin size=\"-1024\">", false},
      {"<bin size=\"\">", false},
      {"<bin title=\"nothing to go by\">", false},
      {"<bin id=\"\" name=\"PHONE_01.bin\">", true},
  };
  // The failing line is streamed into the message, so a broken table row names itself.
  for (const auto& c : cases) EXPECT_EQ(BinLineMatches(c.line, view), c.match) << c.line;
}

TEST(BinLineMatches, TheDescriptionNameIsWindows1251AndOnlyAsciiIgnoresCase) {
  // 64 bytes of buffer with 16 used; only the name is under test here.
  Image image(64, 16);
  // "Прошивка.bin" on disk (UTF-8).
  const ImageIdentityView view = image.View("\xD0\x9F\xD1\x80\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB2\xD0\xBA\xD0\xB0.bin");
  // The description's name bytes differ from the UTF-8 file name yet still match, and ASCII ".BIN"
  // folds to ".bin".
  EXPECT_TRUE(BinLineMatches("<bin name=\"\xCF\xF0\xEE\xF8\xE8\xE2\xEA\xE0.BIN\">", view));
  EXPECT_FALSE(BinLineMatches("<bin name=\"\xEF\xF0\xEE\xF8\xE8\xE2\xEA\xE0.bin\">", view));  // "п" lower-case
}

TEST(BinLineMatches, ASizeMatchesWhateverTheFileIsCalled) {
  Image image(16 * 1024, 4 * 1024);
  // Both calls match on the used size alone, even with an empty name.
  EXPECT_TRUE(BinLineMatches("<bin size=\"4096\">", image.View("anything.cla")));
  EXPECT_TRUE(BinLineMatches("<bin size=\"4096\">", image.View("")));
}

DescriptionFile File(std::string name, DescriptionLines lines) {
  DescriptionFile f;
  f.path = "/descriptions/" + name;
  f.lines = std::move(lines);
  return f;
}

class IdentifyFirmwareTest : public ::testing::Test {
 protected:
  // 2048 of 8192 bytes are used, with the id DMO0042 at 0x40.
  IdentifyFirmwareTest() : image(8192, 2048) { image.Put(0x40, "DMO0042"); }
  Image image;
  DescriptionLibrary lib;
};

TEST_F(IdentifyFirmwareTest, TheFirstFileInLibraryOrderWins) {
  lib.files.push_back(File("first.rxt", {"; header", "<bin id=\"DMOxxxx\" idofs=\"0x40\">", "</bin>",
                                         "<bin id=\"DMO0042\" idofs=\"0x40\">", "</bin>", "<bin size=\"2048\">"}));
  lib.files.push_back(File("second.rxt", {"<bin id=\"DMO0042\" idofs=\"0x40\">"}));
  std::vector<ChooserEntry> chooser;
  int line = IdentifyFirmware(lib, image.View("img.bin"), &chooser);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(lib.currentIndex, 0);
  EXPECT_TRUE(lib.files[0].inUse);
  EXPECT_FALSE(lib.files[1].inUse);
  EXPECT_EQ(lib.currentLines, lib.files[0].lines);
  // Lines after the match are not listed.
  ASSERT_EQ(chooser.size(), 2u);
  EXPECT_EQ(chooser[0].fileIndex, 0);
  EXPECT_EQ(chooser[0].lineIndex, 1);
  EXPECT_EQ(chooser[0].id, "DMOxxxx");
  EXPECT_EQ(chooser[1].lineIndex, 3);
}

// One file is made current first, so the test shows that a failed search drops that choice.
TEST_F(IdentifyFirmwareTest, WithoutAMatchEveryBinLineIsOfferedAndNoFileIsCurrent) {
  lib.files.push_back(File("a.rxt", {";<bin id=\"DMO0042\" idofs=\"0x40\">", "", " ;<bin id=\"data:FF00\">",
                                     "<bin name=\"other.bin\">", "<img title=\"<bin\">"}));
  // This id offset lies far beyond the 2048 used bytes, and the bare <bin> has nothing to match
  // on. Both are still listed.
  lib.files.push_back(File("b.rxt", {" <bin id=\"DMO0042\" idofs=\"0x7FFFFFF0\">", "<bin>"}));
  ASSERT_TRUE(lib.SelectDescription(1));
  std::vector<ChooserEntry> chooser;
  EXPECT_EQ(IdentifyFirmware(lib, image.View("img.bin"), &chooser), -1);
  EXPECT_EQ(lib.currentIndex, -1);
  EXPECT_TRUE(lib.currentLines.empty());
  EXPECT_FALSE(lib.files[1].inUse);

  // Index 0 (a line starting with ';') and index 1 (empty) of a.rxt are not offered. A data: id is
  // listed as its raw bytes: data:FF00 gives the two bytes 0xFF and 0x00.
  struct Expected {
    int file, line;
    std::string id;
  } expected[] = {{0, 2, std::string("\xFF\x00", 2)}, {0, 3, ""}, {0, 4, ""}, {1, 0, "DMO0042"}, {1, 1, ""}};
  ASSERT_EQ(chooser.size(), std::size(expected));
  for (std::size_t i = 0; i < chooser.size(); ++i) {
    EXPECT_EQ(chooser[i].fileIndex, expected[i].file) << i;
    EXPECT_EQ(chooser[i].lineIndex, expected[i].line) << i;
    EXPECT_EQ(chooser[i].id, expected[i].id) << i;
  }
}

TEST_F(IdentifyFirmwareTest, AnIdOutsideTheImageDoesNotStopTheWalk) {
  lib.files.push_back(File("a.rxt", {"<bin id=\"DMO0042\" idofs=\"0x7FFFFFF0\">", "<bin id=\"DMO0042\" idofs=\"0x2000\">"}));
  // data:00 at 4000 lies past the used end even though the buffer is zero there. The name line
  // then matches IMG.BIN against img.bin.
  lib.files.push_back(File("b.rxt", {"<bin id=\"data:00\" idofs=\"4000\">", "<bin name=\"IMG.BIN\">"}));
  EXPECT_EQ(IdentifyFirmware(lib, image.View("img.bin")), 1);
  EXPECT_EQ(lib.currentIndex, 1);
}

TEST_F(IdentifyFirmwareTest, WorkingChangesOfTheCurrentFileAreKeptAndSearched) {
  lib.files.push_back(File("a.rxt", {"<bin id=\"OLD\">", "</bin>"}));
  ASSERT_TRUE(lib.SelectDescription(0));
  lib.currentLines[0] = "<bin id=\"DMO0042\" idofs=\"0x40\">";
  lib.MarkModified();
  // The edited working line, not the stored one, is what matches at 0x40, and the modified flags
  // survive the search.
  EXPECT_EQ(IdentifyFirmware(lib, image.View("img.bin")), 0);
  EXPECT_EQ(lib.currentLines[0], "<bin id=\"DMO0042\" idofs=\"0x40\">");
  EXPECT_TRUE(lib.DescriptionModified());
  EXPECT_TRUE(lib.files[0].modified);
}

TEST_F(IdentifyFirmwareTest, AnEmptyLibraryMatchesNothing) {
  std::vector<ChooserEntry> chooser;
  EXPECT_EQ(IdentifyFirmware(lib, image.View("img.bin"), &chooser), -1);
  EXPECT_TRUE(chooser.empty());
  EXPECT_EQ(lib.currentIndex, -1);
}

TEST_F(IdentifyFirmwareTest, AnImageThatGrewNoLongerMatchesBySize) {
  lib.files.push_back(File("a.rxt", {"<bin size=\"2048\">"}));
  EXPECT_EQ(IdentifyFirmware(lib, image.View("x.bin")), 0);
  Image grown(8192, 2048 + 16);
  // A size line compares against the used end, so 16 more used bytes break the match.
  EXPECT_EQ(IdentifyFirmware(lib, grown.View("x.bin")), -1);
}

TEST(DiscoveryGate, HoldsTheSupportedFamiliesAndComparesThreeCharacters) {
  for (std::string_view prefix : DiscoveryGate) EXPECT_EQ(prefix.size(), 3u) << prefix;
  // Each of these ids begins with one of the gate's prefixes.
  for (const char* id : {"C100XXKA1", "D500JEEE1", "E100XXKB2", "E630BVFA3", "E700XEFA1", "X100XXKD1", "X460XXEF1",
                         "X600XEGA1", "S500XXA01"})
    EXPECT_TRUE(InDiscoveryGate(id)) << id;
  // Each prefix stands alone: no three characters across two of them count.
  for (const char* id : {"10D500", "0D5", "OC1", "X1", "SGH-X100"}) EXPECT_FALSE(InDiscoveryGate(id)) << id;
  // asIs is the case-sensitive result and ignoringCase the folded one. An id shorter than three
  // characters, or whose prefix is not at the start, fails both.
  struct Case {
    std::string id;
    bool asIs;
    bool ignoringCase;
  } cases[] = {
      {"DMO0042", true, true}, {"DMO", true, true},  {"dmo0042", false, true}, {"DmO1", false, true},
      {"DM", false, false},    {"", false, false},   {"XDMO", false, false},   {"MOD", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InDiscoveryGate(c.id), c.asIs) << c.id;
    EXPECT_EQ(InDiscoveryGateIgnoringCase(c.id), c.ignoringCase) << c.id;
  }
}

}  // namespace
}  // namespace korvan
