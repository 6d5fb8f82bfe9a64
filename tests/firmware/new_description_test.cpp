#include "firmware/new_description.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/markup.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using NewLines = std::vector<std::string>;

NewDescriptionInput FullInput() {
  NewDescriptionInput in;
  in.fileName = "X100.bin";
  in.size = "4194304";
  in.id = "DMOX100";
  in.idOffset = "0x00000100";
  in.freeStart = "0x410000";
  in.freeEnd = "0x5FFFFF";
  in.screenWidth = "128";
  in.screenHeight = "160";
  in.skinFile = "x100.bmp";
  in.baseText = "0x1234";
  in.family = FirmwareFamily::C100;
  in.author = "tester";
  return in;
}

TEST(NewDescription, TheBlockForFixedValuesIsTheGoldenText) {
  EXPECT_EQ(NewDescriptionBlock(FullInput(), "<bin id=\"DMOA100\" deflang=\"2\" mono=\"0\">"),
            (NewLines{"<bin name=\"X100.bin\" size=\"4194304\" idofs=\"0x00000100\" id=\"DMOX100\" mode=\"C100\" "
                   "base=\"0x001234\" deflang=\"2\" mono=\"0\" author=\"tester\" version=\"1.1\" crc=\"B7E68C52\">",
                   " <cfg freestart=\"0x410000\" freeend=\"0x5FFFFF\">",
                   " <screen filename=\"x100.bmp\" width=\"128\" height=\"160\">", "</bin>"}));
}

TEST(NewDescription, BareValuesGiveTheShortestBlock) {
  NewDescriptionInput in;
  in.fileName = "a.bin";
  in.size = "10";
  in.id = "DMOA";
  in.baseText = "0";
  EXPECT_EQ(NewDescriptionBlock(in, "<bin id=\"T\" mono=\"1\">"),
            (NewLines{"<bin name=\"a.bin\" size=\"10\" idofs=\"\" id=\"DMOA\" version=\"1.1\" crc=\"D0F4BEAF\">",
                   " <cfg freestart=\"\" freeend=\"\">", "</bin>"}));
}

TEST(NewDescription, BaseDigitsFamilyAndEscapedValues) {
  NewDescriptionInput in = FullInput();
  in.baseText = "0xA0000000";
  in.family = FirmwareFamily::D500;
  in.fileName = "a\"<b>.bin";
  const NewLines block = NewDescriptionBlock(in, "");
  EXPECT_NE(block[0].find(" mode=\"D500\" base=\"0xA0000000\" author="), std::string::npos) << block[0];
  EXPECT_EQ(block[0].find("a\"<"), std::string::npos) << block[0];
  EXPECT_EQ(GetTagAttr(block[0], "name"), "a\"<b>.bin");
  EXPECT_EQ(block[0].find("deflang"), std::string::npos);
  EXPECT_EQ(block[0].find("mono"), std::string::npos);
}

// The CRC as an independent few lines of Python compute it from the file's bytes.
TEST(NewDescription, TheCrcIsCheckedByPython) {
  if (!testing::HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  testing::TempDir dir;
  const fs::path script = dir / "crc.py";
  testing::WriteFile(script,
                     "import re, sys\n"
                     "lines = open(sys.argv[1], 'rb').read().split(b'\\r\\n')\n"
                     "m = re.search(rb' author=\"([^\"]*)\"', lines[0])\n"
                     "data = (m.group(1) if m else b'') + b''.join(lines[1:lines.index(b'</bin>')])\n"
                     "c = 0xFFFFFFFF\n"
                     "for b in data:\n"
                     "    c ^= b << 24\n"
                     "    for _ in range(8):\n"
                     "        c = ((c << 1) ^ 0x04C11DB7 if c & 0x80000000 else c << 1) & 0xFFFFFFFF\n"
                     "print('%08X' % (c ^ 0xFFFFFFFF), re.search(rb' crc=\"([0-9A-F]{8})\"', lines[0]).group(1).decode())\n");
  NewDescriptionInput bare;
  bare.id = "DMOB";
  for (const NewDescriptionInput& in : {FullInput(), bare}) {
    testing::WriteFile(dir / "d.rxt", JoinDescriptionLines(NewDescriptionBlock(in, "<bin deflang=\"1\">")));
    std::string out;
    ASSERT_EQ(testing::RunCommand("python3 '" + script.string() + "' '" + (dir / "d.rxt").string() + "'", &out), 0);
    ASSERT_EQ(out.size(), 18u) << out;
    EXPECT_EQ(out.substr(0, 8), out.substr(9, 8)) << out;
  }
}

TEST(NewDescription, TheFileGoesIntoFirmwaresOrTheProgramFolderAndNeverOverAFile) {
  testing::TempDir home;
  DescriptionLibrary library;
  EXPECT_EQ(NewDescriptionPath(home.path(), "DMOX100", library), home / "DMOX100.rxt");
  fs::create_directory(home / "Firmwares");
  EXPECT_EQ(NewDescriptionPath(home.path(), "DMOX100", library), home / "Firmwares" / "DMOX100.rxt");
  testing::WriteFile(home / "Firmwares" / "DMOX100.rxt", "keep");
  library.files.push_back(DescriptionFile{home / "Firmwares" / "DMOX100-2.rxt", {}, false, false});
  EXPECT_EQ(NewDescriptionPath(home.path(), "DMOX100", library), home / "Firmwares" / "DMOX100-3.rxt");
  // The id keeps its bytes in the attribute; the file name loses what could leave the folder.
  EXPECT_EQ(NewDescriptionPath(home.path(), "../x/y", library), home / "Firmwares" / "_._x_y.rxt");
  EXPECT_EQ(NewDescriptionPath(home.path(), "", library), home / "Firmwares" / "firmware.rxt");
}

TEST(NewDescription, MakingItAddsACurrentUnsavedFileAndSetsTheImage) {
  testing::TempDir home;
  DescriptionLibrary library;
  library.files.push_back(DescriptionFile{home / "t.rxt", {"<bin id=\"DMOA100\" deflang=\"3\">", "</bin>"}, false, false});
  FirmwareImage image;
  NewDescriptionInput in = FullInput();
  const NewDescriptionResult r = MakeNewDescription(library, image, in, library.files[0].lines[0], home.path());
  ASSERT_EQ(library.files.size(), 2u);
  EXPECT_EQ(library.currentIndex, 1);
  EXPECT_EQ(library.files[1].path, home / "DMOX100.rxt");
  EXPECT_EQ(library.currentLines, NewDescriptionBlock(in, library.files[0].lines[0]));
  EXPECT_TRUE(library.DescriptionModified());
  EXPECT_EQ(r.binLine, 0);
  EXPECT_EQ(r.binEndLine, 3);
  EXPECT_EQ(library.binEndLine(), 3);
  EXPECT_EQ(r.currentLanguage, std::optional<int>(3));
  EXPECT_EQ(image.mode, "C100");
  EXPECT_EQ(image.baseAddress, 0x1234u);
  EXPECT_EQ(image.firmwareId, "DMOX100");
  EXPECT_EQ(image.templateId, "DMOA100");
  EXPECT_FALSE(fs::exists(home / "DMOX100.rxt"));

  in.clearTemplate = true;
  in.id = "DMOX200";
  MakeNewDescription(library, image, in, library.files[0].lines[0], home.path());
  EXPECT_TRUE(image.templateId.empty());
  EXPECT_EQ(library.currentIndex, 2);
  // The first new file kept its lines when the second became current.
  EXPECT_EQ(library.files[1].lines.size(), 4u);
}

TEST(NewDescription, FindersRunInTheirFixedOrder) {
  NewDescriptionInput in;
  in.finders[static_cast<std::size_t>(FinderKind::Menus)] = true;
  in.finders[static_cast<std::size_t>(FinderKind::IconTables)] = true;
  in.finders[static_cast<std::size_t>(FinderKind::PortPictures)] = true;
  EXPECT_EQ(NewDescriptionFinders(in),
            (std::vector<FinderKind>{FinderKind::IconTables, FinderKind::PortPictures, FinderKind::Menus}));
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

TEST(NewDescription, TheSuggestedFreeAreaStartsAtTheNext64KiBAndNeverEndsBeforeIt) {
  struct Case {
    std::uint64_t usedEnd;
    const char* start;
    const char* end;
  };
  const Case cases[] = {
      {0x580123, "0x590000", "0x5FFFFF"},  // 8 MiB less 2 MiB is not below the used end
      {0x7E0000, "0x7E0000", "0x7FFFFF"},  // it is: one byte below 8 MiB
      {0x5F0001, "0x600000", "0x7FFFFF"},  // the start would lie past 8 MiB less 2 MiB
      {0x7F0001, "0x800000", "0xFFFFFF"},  // and past 8 MiB
      {0x800000, "0x800000", "0xFFFFFF"},
      {0, "0x000000", "0x5FFFFF"},
      {0xFFF8000, "0x10000000", "0x107FFFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usedEnd);
    EXPECT_EQ(SuggestFreeStart(c.usedEnd), c.start);
    EXPECT_EQ(SuggestFreeEnd(c.usedEnd, "", "DMOX100"), c.end);
  }
  for (std::uint64_t used = 0; used < 0x4000000; used += 0x7FFF) {
    const std::uint32_t start = *FreeAreaValue(SuggestFreeStart(used));
    const std::uint32_t end = *FreeAreaValue(SuggestFreeEnd(used, "", "DMOX100"));
    ASSERT_GT(end, used);
    ASSERT_LE(start, end) << used;
  }
  // The two fixed ends stay as they are.
  EXPECT_EQ(SuggestFreeEnd(0x7F0001, "S5000", "DMOX100"), "0x6FFFFF");
  EXPECT_EQ(SuggestFreeEnd(0x7F0001, "", std::string(LargeImagePrefixes[0]) + "X"), "0x1BFFFFF");
}

TEST(NewDescription, AFreeAreaThatEndsBeforeItStartsIsNamed) {
  struct Case {
    const char* start;
    const char* end;
    bool refused;
  };
  const Case cases[] = {
      {"0x10000000", "0x018100", true}, {"0x410000", "0x5FFFFF", false}, {"0x410000", "0x410000", false},
      {"0xA0000000", "0x10", true},     {"0x10", "0xA0000000", false},   {"", "0x10", false},
      {"0x10", "", false},              {"4259840", "0x40FFFF", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.end);
    const std::string problem = FreeAreaProblem(c.start, c.end);
    EXPECT_EQ(!problem.empty(), c.refused) << problem;
    if (c.refused) {
      EXPECT_NE(problem.find(c.start), std::string::npos) << problem;
      EXPECT_NE(problem.find(c.end), std::string::npos) << problem;
    }
  }
}

}  // namespace
}  // namespace korvan
