/*
 * Tests SpawnDetached, which starts a program with an argument list and an optional working
 * folder, without a shell and without waiting for it. Because the child is never waited for, its
 * results are read from a file it writes.
 */
#include "platform/process_spawn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/fixtures.h"

namespace korvan {
namespace {

// Waits for a file the child writes; the child is not ours to wait for.
std::string WaitForFile(const std::filesystem::path& path) {
  // Polls up to 500 times at 10 ms, about five seconds, and returns an empty string on timeout.
  for (int i = 0; i < 500; ++i) {
    std::error_code ec;
    // The script writes out.tmp and then renames it, so a non-empty out.txt is already complete;
    // the short sleep is only a margin.
    if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return testing::ReadFile(path);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST(ProcessSpawnTest, ArgumentReachesTheProgramAsOneWordWithoutAShell) {
  testing::TempDir dir;
  const std::filesystem::path script = dir / "player.sh";
  // The script prints its argument count, its argument and its working folder.
  testing::WriteFile(script, "#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$1\" \"$(pwd)\" > out.tmp && mv out.tmp out.txt\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // A shell would split this at the spaces and run the touch. One argument, unchanged, and no
  // pwned file show that it reached the program unparsed.
  const std::string hostile = "a b \"c\" $(touch pwned); `x` 'q'.mmf";
  ASSERT_TRUE(SpawnDetached(script, {hostile}, dir.path()));
  const std::string out = WaitForFile(dir / "out.txt");
  EXPECT_EQ(out, "1|" + hostile + "|" + dir.path().string());
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(ProcessSpawnTest, MissingOrNonExecutableProgramFails) {
  testing::TempDir dir;
  EXPECT_FALSE(SpawnDetached(dir / "none", {}));
  testing::WriteFile(dir / "plain.txt", "x");
  std::filesystem::permissions(dir / "plain.txt", std::filesystem::perms::owner_read);
  EXPECT_FALSE(SpawnDetached(dir / "plain.txt", {}));
  // A folder and an empty path are refused, the same as a missing program.
  EXPECT_FALSE(SpawnDetached(dir.path(), {}));
  EXPECT_FALSE(SpawnDetached({}, {}));
}

}  // namespace
}  // namespace korvan
