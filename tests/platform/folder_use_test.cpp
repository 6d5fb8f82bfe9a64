#include "platform/folder_use.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "support/fixtures.h"

namespace korvan {
namespace {

bool HeldByAProgram(const std::filesystem::path& folder) { return !FolderUse::Alone(folder).has_value(); }

// Any number of programs hold a folder at once; the tool gets it alone only when none does, and
// then no one else gets it alone.
TEST(FolderUse, ProgramsShareAFolderThatAToolHoldsAlone) {
  testing::TempDir dir;
  EXPECT_FALSE(HeldByAProgram(dir.path()));
  std::optional<FolderUse> first = FolderUse::Shared(dir.path());
  FolderUse second = FolderUse::Shared(dir.path());
  EXPECT_TRUE(first->held());
  EXPECT_TRUE(second.held());
  EXPECT_TRUE(HeldByAProgram(dir.path()));
  first.reset();
  EXPECT_TRUE(HeldByAProgram(dir.path()));
  second = FolderUse();
  std::optional<FolderUse> alone = FolderUse::Alone(dir.path());
  ASSERT_TRUE(alone.has_value());
  EXPECT_TRUE(alone->held());
  EXPECT_FALSE(FolderUse::Alone(dir.path()).has_value());
  FolderUse moved = std::move(*alone);
  EXPECT_FALSE(alone->held());
  EXPECT_FALSE(FolderUse::Alone(dir.path()).has_value());
  moved = FolderUse();
  EXPECT_FALSE(HeldByAProgram(dir.path()));
}

// A folder that cannot be opened holds nothing and stands in no one's way.
TEST(FolderUse, AFolderThatIsNotThereHoldsNothing) {
  testing::TempDir dir;
  EXPECT_FALSE(FolderUse::Shared(dir / "missing").held());
  const std::optional<FolderUse> alone = FolderUse::Alone(dir / "missing");
  ASSERT_TRUE(alone.has_value());
  EXPECT_FALSE(alone->held());
  testing::WriteFile(dir / "file", "x");
  EXPECT_FALSE(FolderUse::Shared(dir / "file").held());
}

// A program that the holder starts does not keep the folder held once the holder lets go.
TEST(FolderUse, TheProgramsAHolderStartsDoNotHoldTheFolder) {
  testing::TempDir dir;
  std::optional<FolderUse> use = FolderUse::Shared(dir.path());
  ASSERT_TRUE(use->held());
  // Runs until its input closes.
  FILE* child = ::popen("cat >/dev/null", "w");
  ASSERT_NE(child, nullptr);
  use.reset();
  EXPECT_FALSE(HeldByAProgram(dir.path()));
  ::pclose(child);
}

}  // namespace
}  // namespace korvan
