/*
 * Tests ProgramFolder, which prefers KORVAN_HOME, with its dot segments resolved, over the
 * executable's folder. Also tests ProcessTempFolder, a private per-process folder that is created
 * once, reused, and deleted by RemoveProcessTempFolder.
 */
#include "platform/program_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace korvan {
namespace {

TEST(ProgramFolder, KorvanHomeOverridesTheExecutableFolder) {
  ::setenv("KORVAN_HOME", "/tmp/some/where/../home", 1);
  EXPECT_EQ(ProgramFolder(), std::filesystem::path("/tmp/some/home"));
  ::unsetenv("KORVAN_HOME");
  EXPECT_EQ(ProgramFolder(), ExecutablePath().parent_path());
  EXPECT_FALSE(ProgramFolder().empty());
}

TEST(ProcessTempFolder, IsPrivateAndRemovedOnRequest) {
  auto dir = ProcessTempFolder();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_EQ(ProcessTempFolder(), dir);
  auto perms = std::filesystem::status(dir).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::others_all, std::filesystem::perms::none);
  RemoveProcessTempFolder();
  EXPECT_FALSE(std::filesystem::exists(dir));
  // After removal, a new call makes a different folder.
  auto again = ProcessTempFolder();
  EXPECT_NE(again, dir);
  RemoveProcessTempFolder();
}

}  // namespace
}  // namespace korvan
