/*
 * Tests the model list. ParseModelList turns every comma-separated name in each phone line's model
 * attribute into an item. LookupModel fills a ScreenshotModel from every item that begins with the
 * given model, with later lines overriding earlier ones. ReadModelFile loads the list's lines
 * without their line endings. Both parsers need <screenshot> on the first line, and a phone line
 * counts only when model is its first attribute.
 */
#include "capture/model_list.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace snapvale {
namespace {

const std::vector<std::string> kList = {
    "<screenshot>",
    "  <phone model=\"SAMSUNG SGH-D500,SGH-E600\" path=\"/Other files\" width=\"176\" height=\"220\" bpp=\"18\" gen=\"D500\">",
    "\t<phone   model=\"SGH-X100\" width=\"128\" height=\"160\" bpp=\"16\" mode=\"PIMS\">",
    "<phone path=\"/x\" model=\"SGH-LATE\">",  // model is not the first attribute: ignored
    "<phone model=\"SGH-X100B\" height=\"128\">",
    "</screenshot>",
};

TEST(ModelList, ListsEveryItemAndDropsTheMakerFromTheShownName) {
  auto items = ParseModelList(kList);
  // Four items: two from the first line, one from the X100 line and one from the X100B line; the
  // SGH-LATE line is ignored.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].fullName, "SAMSUNG SGH-D500");
  // The shown name drops the maker word before the space.
  EXPECT_EQ(items[0].shown, "SGH-D500");
  EXPECT_EQ(items[1].fullName, "SGH-E600");
  EXPECT_EQ(items[1].shown, "SGH-E600");
  EXPECT_EQ(items[2].fullName, "SGH-X100");
  EXPECT_EQ(items[3].fullName, "SGH-X100B");
}

TEST(ModelList, NeedsTheScreenshotOpeningOnTheFirstLine) {
  std::vector<std::string> lines = kList;
  lines.insert(lines.begin(), "; a comment first");
  EXPECT_TRUE(ParseModelList(lines).empty());
  korvan::ScreenshotModel v;
  LookupModel(lines, "SGH-X100", v);
  // With the opening not on the first line, the lookup leaves width at its default 0.
  EXPECT_EQ(v.width, 0);
}

TEST(ModelList, ItemsAreCutAt511Characters) {
  const std::string longName(600, 'Q');
  auto items = ParseModelList({"<screenshot>", "<phone model=\"" + longName + "\">"});
  ASSERT_EQ(items.size(), 1u);
  // A 600-character item is cut to 511.
  EXPECT_EQ(items[0].fullName.size(), 511u);
}

TEST(LookupModel, AnItemMatchesWhenItBeginsWithTheModelAndLaterLinesOverride) {
  korvan::ScreenshotModel v;
  v.path = "/";
  // A prefix match: "SGH-X100" also takes the SGH-X100B line, whose height of 128 replaces the
  // 160.
  LookupModel(kList, "SGH-X100", v);  // matches SGH-X100 and SGH-X100B
  EXPECT_EQ(v.width, 128);
  EXPECT_EQ(v.height, 128);  // from the later line
  EXPECT_EQ(v.bpp, 16);
  EXPECT_TRUE(v.pims);
  EXPECT_FALSE(v.genD500);
  // Neither matching line has a path, so the caller's "/" stays.
  EXPECT_EQ(v.path, "/");  // no entry gave one
}

TEST(LookupModel, PathMayHoldBlanksAndFlagsComeFromTheirExactValues) {
  korvan::ScreenshotModel v;
  // "SAMSUNG SGH-D5" is a prefix of the first item, so only the first line matches.
  LookupModel(kList, "SAMSUNG SGH-D5", v);
  EXPECT_EQ(v.path, "/Other files");
  EXPECT_EQ(v.width, 176);
  EXPECT_EQ(v.height, 220);
  EXPECT_EQ(v.bpp, 18);
  EXPECT_TRUE(v.genD500);
  EXPECT_FALSE(v.pims);
}

TEST(LookupModel, ItemsStartRightAfterTheCommaBlanksIncluded) {
  const std::vector<std::string> lines = {"<screenshot>", "<phone model=\"A, SGH-Z\" width=\"5\">"};
  korvan::ScreenshotModel v;
  LookupModel(lines, "SGH-Z", v);
  // The second item starts with the blank after the comma, so "SGH-Z" is not its prefix and only "
  // SGH-Z" matches.
  EXPECT_EQ(v.width, 0);
  LookupModel(lines, " SGH-Z", v);
  EXPECT_EQ(v.width, 5);
}

TEST(LookupModel, FlagsAreOnlyEverSetAndMissingNumbersKeepTheirValue) {
  korvan::ScreenshotModel v;
  v.pims = true;
  v.width = 7;
  LookupModel({"<screenshot>", "<phone model=\"M\" height=\"9\">"}, "M", v);
  // No line sets PIMS, but the flag given in stays set: flags are only ever turned on.
  EXPECT_TRUE(v.pims);
  EXPECT_EQ(v.width, 7);
  EXPECT_EQ(v.height, 9);
}

TEST(LookupModel, HugeNumbersDoNotOverflow) {
  korvan::ScreenshotModel v;
  LookupModel({"<screenshot>", "<phone model=\"M\" width=\"99999999999999999999\">"}, "M", v);
  // The width only has to stay large, so the 240-wide frame check still refuses it.
  EXPECT_GT(v.width, 240);  // refused later by the frame geometry check
}

TEST(ReadModelFile, ReadsCrLfLinesAndReportsAMissingFile) {
  korvan::testing::TempDir dir;
  korvan::testing::WriteFile(dir / "screenshot.rxt", "<screenshot>\r\n<phone model=\"A\">\r\n</screenshot>");
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadModelFile(dir / "screenshot.rxt", lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"<screenshot>", "<phone model=\"A\">", "</screenshot>"}));
  korvan::Status missing = ReadModelFile(dir / "none.rxt", lines);
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.message.find("none.rxt"), std::string::npos);
  // A missing file returns a failed status that names the file and leaves the line list empty.
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace snapvale
