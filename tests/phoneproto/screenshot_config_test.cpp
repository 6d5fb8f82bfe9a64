/*
 * Checks how ScreenshotConfig collects phone entries from <phone> lines inside <screenshot>
 * sections. It also covers splitting comma-separated models, reading numbers, setting the pims and
 * genD500 flags only on exact values, and finding entries by a model substring, where the later
 * entry takes precedence.
 */
#include "phoneproto/screenshot_config.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

TEST(ScreenshotConfig, ReadsPhoneLinesInsideSectionsOnly) {
  ScreenshotConfig config;
  // Only the two phone lines between the section tags count. The line before, the line after and
  // the line starting with ';' give no entry.
  config.AddLines({
      "<phone model=\"SGH-OUT\" width=\"1\">",
      "<screenshot>",
      "; <phone model=\"SGH-COMMENT\">",
      "  <phone model=\"SGH-X100,SGH-X105\" path=\"/user\" width=\"0x80\" height=\"160\" bpp=\"16\">",
      "  <phone model=\"SAMSUNG SGH-D500\" path=\"/a\" width=\"176\" height=\"220\" bpp=\"18\" mode=\"PIMS\" gen=\"D500\">",
      "</screenshot>",
      "<phone model=\"SGH-AFTER\">",
  });
  ASSERT_EQ(config.entries.size(), 2u);
  const auto& x100 = config.entries[0];
  EXPECT_EQ(x100.models, (std::vector<std::string>{"SGH-X100", "SGH-X105"}));
  EXPECT_EQ(x100.values.path, "/user");
  EXPECT_EQ(x100.values.width, 128);  // ParseNumber reads "0x" hexadecimal
  EXPECT_EQ(x100.values.height, 160);
  EXPECT_FALSE(x100.values.pims);
  const auto& d500 = config.entries[1].values;
  EXPECT_TRUE(d500.pims);
  EXPECT_TRUE(d500.genD500);
  EXPECT_EQ(d500.bpp, 18);
}

TEST(ScreenshotConfig, SectionStateCarriesAcrossFilesAndLaterEntriesWin) {
  ScreenshotConfig config;
  bool open = false;
  // The open flag carries the section state between calls, so lines added by a later call are
  // still inside the section.
  config.AddLines({"<screenshot>"}, open);
  EXPECT_TRUE(open);
  config.AddLines({"<phone model=\"SGH-E700\" width=\"128\" height=\"128\" bpp=\"16\">"}, open);
  config.AddLines({"<phone model=\"x,SGH-E700\" width=\"128\" height=\"160\" bpp=\"16\">", "</screenshot>"}, open);
  EXPECT_FALSE(open);
  // Both entries contain E700, and the later one, with height 160, is the one returned.
  auto found = config.FindContaining("E700");  // contained anywhere
  ASSERT_TRUE(found);
  EXPECT_EQ(found->height, 160);
  EXPECT_FALSE(config.FindContaining("SGH-Z999"));
}

TEST(ScreenshotConfig, ModeAndGenMustMatchExactly) {
  // "pims" differs from "PIMS" only in case and "D5000" contains "D500", yet neither sets its
  // flag.
  auto e = ParseScreenshotPhone("<phone model=\"A\" mode=\"pims\" gen=\"D5000\">");
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->values.pims);
  EXPECT_FALSE(e->values.genD500);
  EXPECT_FALSE(ParseScreenshotPhone("<screen width=\"1\">"));
}

}  // namespace
}  // namespace korvan
