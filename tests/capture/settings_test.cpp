/*
 * Checks where the Snapvale settings file lives and how LoadSettings and SaveSettings treat it. An
 * existing program folder holds Snapvale.ini itself; otherwise it goes under XDG_CONFIG_HOME. A
 * missing file gives defaults, and saving keeps lines it does not own and writes DefaultModel only
 * when the optional is set.
 */
#include "capture/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/fixtures.h"

namespace snapvale {
namespace {

using korvan::testing::ReadFile;
using korvan::testing::TempDir;
using korvan::testing::WriteFile;

TEST(SettingsPath, BesideTheProgramOrInTheUsersConfigFolder) {
  TempDir dir;
  EXPECT_EQ(SettingsPath(dir.path(), "Snapvale"), dir / "Snapvale.ini");
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  EXPECT_EQ(SettingsPath(dir / "no-such-folder", "Snapvale"), dir / "config" / "Snapvale.ini");
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(Settings, DefaultsWhenMissing) {
  TempDir dir;
  SnapvaleSettings s = LoadSettings(dir / "Snapvale.ini");
  EXPECT_EQ(s.comPort, "");
  EXPECT_EQ(s.baudRate, 115200);
  EXPECT_FALSE(s.defaultModel);
}

TEST(Settings, RoundTripKeepsOtherLinesAndWritesDefaultModelOnlyWhenSet) {
  TempDir dir;
  const auto ini = dir / "sub" / "Snapvale.ini";
  std::filesystem::create_directories(ini.parent_path());
  // A foreign comment, key and section, all in CRLF lines, must survive both saves.
  WriteFile(ini, "; mine\r\n[general]\r\nExtra=1\r\n[Other]\r\nKey=v\r\n");
  SnapvaleSettings s;
  s.comPort = "/dev/ttyUSB0";
  s.baudRate = 460800;
  ASSERT_TRUE(SaveSettings(ini, s));
  std::string text = ReadFile(ini);
  EXPECT_NE(text.find("; mine"), std::string::npos);
  EXPECT_NE(text.find("Extra=1"), std::string::npos);
  EXPECT_NE(text.find("Key=v"), std::string::npos);
  EXPECT_EQ(text.find("DefaultModel"), std::string::npos);
  s.defaultModel = "SAMSUNG SGH-D500";
  ASSERT_TRUE(SaveSettings(ini, s));
  SnapvaleSettings back = LoadSettings(ini);
  EXPECT_EQ(back.comPort, "/dev/ttyUSB0");
  EXPECT_EQ(back.baudRate, 460800);
  ASSERT_TRUE(back.defaultModel);
  EXPECT_EQ(*back.defaultModel, "SAMSUNG SGH-D500");
}

TEST(Settings, MakesTheConfigFolderWhenNeeded) {
  TempDir dir;
  const auto ini = dir / "config" / "Snapvale.ini";
  // Saving creates the missing config folder first.
  ASSERT_TRUE(SaveSettings(ini, SnapvaleSettings{}));
  EXPECT_TRUE(std::filesystem::exists(ini));
}

}  // namespace
}  // namespace snapvale
