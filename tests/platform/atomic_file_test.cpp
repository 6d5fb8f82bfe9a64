#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/fixtures.h"

namespace korvan {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  WriteFile(dir / "a.bin", "old contents");
  ASSERT_TRUE(WriteFileAtomic(dir / "a.bin", std::string_view("new")));
  EXPECT_EQ(ReadFile(dir / "a.bin"), "new");
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, AbandonedWriterKeepsOldFile) {
  TempDir dir;
  WriteFile(dir / "a.bin", "old");
  {
    AtomicFileWriter w;
    ASSERT_TRUE(w.Open(dir / "a.bin"));
    ASSERT_TRUE(w.Write(std::string_view("half of it")));
  }
  EXPECT_EQ(ReadFile(dir / "a.bin"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFile, ReadOnlyFolderFailsAndKeepsOldFile) {
  TempDir dir;
  WriteFile(dir / "a.bin", "old");
  ::chmod(dir.path().c_str(), 0555);
  const int verdict = testing::RunWithoutRootRights([&] {
    Status s = WriteFileAtomic(dir / "a.bin", std::string_view("new"));
    return !s.ok && !s.message.empty() && ReadFile(dir / "a.bin") == "old";
  });
  ::chmod(dir.path().c_str(), 0755);
  if (verdict == testing::kCannotDropRights) GTEST_SKIP() << "cannot drop root rights here";
  EXPECT_EQ(verdict, 0);
  EXPECT_EQ(ReadFile(dir / "a.bin"), "old");
}

TEST(AtomicFile, MissingFolderFails) {
  TempDir dir;
  EXPECT_FALSE(WriteFileAtomic(dir / "no" / "such" / "a.bin", std::string_view("x")).ok);
}

TEST(AtomicFile, KeepsPermissionsOfReplacedFile) {
  TempDir dir;
  WriteFile(dir / "a.sh", "old");
  ::chmod((dir / "a.sh").c_str(), 0751);
  ASSERT_TRUE(WriteFileAtomic(dir / "a.sh", std::string_view("new")));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "a.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0751u);
}

TEST(AtomicFile, NewFileFollowsTheUmask) {
  // A user who keeps new files private (umask 077) must not get a world-readable one.
  TempDir dir;
  struct Case {
    mode_t umask;
    mode_t expected;
  };
  for (const Case c : {Case{077, 0600}, Case{022, 0644}, Case{002, 0664}}) {
    const mode_t old = ::umask(c.umask);
    const auto file = dir / ("new" + std::to_string(c.umask));
    const Status s = WriteFileAtomic(file, std::string_view("x"));
    ::umask(old);
    ASSERT_TRUE(s);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expected) << std::oct << c.umask;
  }
}

TEST(ReadWholeFile, MissingFileIsAFailure) {
  TempDir dir;
  std::string out = "x";
  EXPECT_FALSE(ReadWholeFile(dir / "none", out).ok);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace korvan
