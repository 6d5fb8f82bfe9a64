#include "firmware/discovery_framework.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/byte_search.h"

namespace korvan {
namespace {

FirmwareImage Zeros(std::uint64_t size) {
  FirmwareImage image;
  EXPECT_TRUE(image.Allocate(size + 64).ok);
  image.SetUsedEnd(size);
  return image;
}

// A library whose current description is `lines` with its bin element open.
void Describe(DescriptionLibrary& library, DescriptionLines lines, std::string path = "cur.rxt") {
  library.files.push_back(DescriptionFile{path, lines, false, false});
  library.SelectDescription(static_cast<int>(library.files.size()) - 1);
  int bin = -1, end = 0;
  for (std::size_t i = 0; i < library.currentLines.size() && end == 0; ++i) {
    if (bin < 0 && HasTag(library.currentLines[i], "<bin ")) bin = static_cast<int>(i);
    if (bin >= 0 && HasTag(library.currentLines[i], "</bin>")) end = static_cast<int>(i);
  }
  library.SetOpenBin(std::max(bin, 0), end);
}

struct PointerCase {
  std::uint32_t base;
};

class FindPointer : public ::testing::TestWithParam<PointerCase> {};

TEST_P(FindPointer, OnlyAlignedWordsFromFourCountAndNotFoundStaysNotFound) {
  const std::uint32_t base = GetParam().base;
  FirmwareImage image = Zeros(0x100);
  image.baseAddress = base;
  const std::string packed = PackU32(base + 0x40, true);
  image.ImageWriteBytes(6, packed);   // unaligned
  image.ImageWriteBytes(12, packed);  // the one
  EXPECT_EQ(FindPointerTo(image, 0x40, true), std::optional<std::uint64_t>(12));

  // Only at offset 0: the search starts at 4.
  const std::string other = PackU32(base + 0x44, true);
  image.ImageWriteBytes(0, other);
  EXPECT_EQ(FindPointerTo(image, 0x44, true), std::nullopt);
  // Offsets outside the used bytes are not found, whatever the base.
  EXPECT_EQ(FindPointerTo(image, image.usedEnd(), true), std::nullopt);
  EXPECT_EQ(FindPointerTo(image, image.usedEnd() + 0x10, true), std::nullopt);
  EXPECT_EQ(FindPointerTo(image, NotFound, true), std::nullopt);
  // Little-endian packing is a different word.
  EXPECT_EQ(FindPointerTo(image, 0x40, false), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Bases, FindPointer, ::testing::Values(PointerCase{0}, PointerCase{0x80000000u},
                                                               PointerCase{0xA0000000u}));

TEST(FindPointerTo, AnAddressBeyond32BitsIsNotFound) {
  FirmwareImage image = Zeros(0x200);
  image.baseAddress = 0xFFFFFF00u;
  image.ImageWriteBytes(8, PackU32(0x00000010u, true));  // what the wrapped address would be
  EXPECT_EQ(FindPointerTo(image, 0x110, true), std::nullopt);
}

TEST(TableWalkers, StopAtSmallValuesFarValuesAndTheUsedEnd) {
  FirmwareImage image = Zeros(0x80);
  // A table of five pointers at 0x10..0x20 between a small value and a far one.
  const std::uint32_t values[] = {0x5, 0x10000 + 0x40, 0x10000 + 0x44, 0x10000 + 0x48, 0x10000 + 0x4C, 0x10000 + 0x50, 0x7FFFFFFF};
  image.baseAddress = 0x10000;
  for (int i = 0; i < 7; ++i) image.ImageWriteU32(0x0C + 4 * i, values[i]);
  EXPECT_EQ(WalkTableBack(image, 0x18, 4, 0x100), 0x10u);
  EXPECT_EQ(WalkTableForward(image, 0x18, 4), 0x20u);
  // Outside the used bytes: unchanged, nothing read.
  EXPECT_EQ(WalkTableBack(image, 0x7E, 4, 0x100), 0x7Eu);
  EXPECT_EQ(WalkTableForward(image, 0x1000, 4), 0x1000u);
  // A table running into the used end stops at its last whole entry.
  for (std::uint64_t o = 0x40; o < 0x80; o += 4) image.ImageWriteU32(o, 0x10000 + 0x40);
  EXPECT_EQ(WalkTableForward(image, 0x40, 4), 0x7Cu);
}

TEST(SplitAttributes, NamesAndValuesWithQuotesAndEntities) {
  const Attributes a = SplitAttributes(R"(type="main" ofs=0x10 title="a&amp;b")");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], (std::pair<std::string, std::string>{"type", "main"}));
  EXPECT_EQ(a[1], (std::pair<std::string, std::string>{"ofs", "0x10"}));
  EXPECT_EQ(a[2], (std::pair<std::string, std::string>{"title", "a&b"}));
}

TEST(FirmwareText, IsCutAtTheFirstControlByte) {
  EXPECT_EQ(FirmwareText(std::string_view("Menu\x01tail", 9)), "Menu");
  EXPECT_EQ(FirmwareText("plain"), "plain");
}

TEST(InsertElement, ChildrenAndClosingLineBeforeTheBinEnd) {
  DescriptionLibrary library;
  Describe(library, {"<bin id=\"DMOA\">", " <cfg>", "</bin>", "<bin id=\"X\">", "</bin>"});
  std::vector<std::string> inserted;
  ASSERT_TRUE(InsertElement(library, "  <menu title=\"m\">", {"   <a>", "   <b>"}, false, &inserted));
  EXPECT_EQ(library.currentLines,
            (DescriptionLines{"<bin id=\"DMOA\">", " <cfg>", "  <menu title=\"m\">", "   <a>", "   <b>", "  </menu>",
                              "</bin>", "<bin id=\"X\">", "</bin>"}));
  EXPECT_EQ(library.binEndLine(), 6);
  EXPECT_EQ(inserted.size(), 4u);
  ASSERT_TRUE(InsertElement(library, "  <menu title=\"n\">", {"   <a>", "   <b>"}, true));
  EXPECT_EQ(library.binEndLine(), 9);
  EXPECT_EQ(library.currentLines[8], "   <b>");
}

TEST(InsertElement, RefusedWithoutABinEnd) {
  DescriptionLibrary library;
  Describe(library, {"<bin id=\"DMOA\">", " <cfg>"});
  EXPECT_FALSE(InsertElement(library, " <x>", {}, false));
  EXPECT_EQ(library.currentLines.size(), 2u);
  EXPECT_FALSE(FindBinEnd(library));
}

TEST(AddOrUpdateElement, CopiesTheElementOfAFirmwareSharingFiveCharacters) {
  DescriptionLibrary library;
  library.files.push_back(DescriptionFile{"other.rxt",
                                          {"<bin id=\"DMOA100\">", " <pictable title=\"Their table\" ofs=\"0x000100\" count=\"2\" bpp=\"09\">",
                                           "  <img index=\"0\" title=\"Logo\">", "  <img index=\"1\" title=\"Wall\">",
                                           " </pictable>", "</bin>"},
                                          false, false});
  Describe(library, {"<bin id=\"DMOA1XX\">", "</bin>"});
  ElementRequest r;
  r.name = "pictable";
  r.attributes = {{"ofs", "0x020000"}, {"count", "3"}};
  r.title = "Picture table";
  r.children = {"  <img index=\"0\" title=\"\">"};
  ASSERT_TRUE(AddOrUpdateElement(library, "DMOA1XX", r));
  EXPECT_EQ(library.currentLines,
            (DescriptionLines{"<bin id=\"DMOA1XX\">", " <pictable title=\"Their table\" ofs=\"0x020000\" count=\"3\" bpp=\"09\">",
                              "  <img index=\"0\" title=\"Logo\">", "  <img index=\"1\" title=\"Wall\">", " </pictable>",
                              "</bin>"}));
  EXPECT_TRUE(library.files[0].lines[1].find("0x000100") != std::string::npos);  // the source stays
}

TEST(AddOrUpdateElement, NewLineWhenNothingMatchesOrAlwaysNew) {
  DescriptionLibrary library;
  library.files.push_back(DescriptionFile{"other.rxt", {"<bin id=\"ZZZZZ\">", " <pictable title=\"T\" ofs=\"1\">", " </pictable>", "</bin>"}, false, false});
  Describe(library, {"<bin id=\"DMOA1\">", "</bin>"});
  ElementRequest r;
  r.name = "pictable";
  r.attributes = {{"ofs", "0x020000"}, {"count", "1"}};
  r.title = "Picture table";
  r.children = {"  <img index=\"0\" title=\"\">"};
  ASSERT_TRUE(AddOrUpdateElement(library, "DMOA1", r));
  EXPECT_EQ(library.currentLines,
            (DescriptionLines{"<bin id=\"DMOA1\">", " <pictable title=\"Picture table\" ofs=\"0x020000\" count=\"1\">",
                              "  <img index=\"0\" title=\"\">", " </pictable>", "</bin>"}));
  // With a match id, the element of exactly that firmware is copied (even the one just added);
  // keys must read back equal.
  r.matchId = "ZZZZZ";
  r.keys = {{"ofs", "2"}};
  r.alwaysNew = false;
  ASSERT_TRUE(AddOrUpdateElement(library, "DMOA1", r));
  EXPECT_EQ(library.currentLines[4], " <pictable title=\"Picture table\" ofs=\"0x020000\" count=\"1\">");
  r.keys = {{"ofs", "1"}};
  ASSERT_TRUE(AddOrUpdateElement(library, "DMOA1", r));
  EXPECT_EQ(library.currentLines[7], " <pictable title=\"T\" ofs=\"0x020000\" count=\"1\">");
  EXPECT_EQ(library.currentLines[8], " </pictable>");
  r.alwaysNew = true;
  ASSERT_TRUE(AddOrUpdateElement(library, "DMOA1", r));
  EXPECT_EQ(library.currentLines[9], " <pictable title=\"Picture table\" ofs=\"0x020000\" count=\"1\">");
  EXPECT_EQ(library.binEndLine(), static_cast<int>(library.currentLines.size()) - 1);
}

}  // namespace
}  // namespace korvan
