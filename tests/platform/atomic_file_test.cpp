#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <iterator>

#include "platform/file_fault.h"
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

// A settings file that is a link to a device, or a pipe in its place, is replaced by a regular
// file with the mode a new file gets, never the device's world-writable one.
TEST(AtomicFile, ALinkToADeviceOrAPipeIsReplacedLikeANewFile) {
  TempDir dir;
  ASSERT_EQ(::symlink("/dev/null", (dir / "Korvan.ini").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.ini").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir / "key").c_str()), 0);
  AtomicWriteOptions secret;
  secret.newFileMode = 0600;
  const mode_t old = ::umask(022);
  const bool ini = WriteFileAtomic(dir / "Korvan.ini", std::string_view("[Global]\r\n")).ok;
  const bool pipe = WriteFileAtomic(dir / "pipe.ini", std::string_view("x")).ok;
  const bool key = WriteFileAtomic(dir / "key", std::string_view("k"), secret).ok;
  ::umask(old);
  ASSERT_TRUE(ini && pipe && key);
  for (const auto& [name, mode] : {std::pair{"Korvan.ini", 0644u}, std::pair{"pipe.ini", 0644u}, std::pair{"key", 0600u}}) {
    struct stat st {};
    ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_mode & 07777, mode) << name;
  }
  EXPECT_EQ(ReadFile(dir / "Korvan.ini"), "[Global]\r\n");
}

int Entries(const std::filesystem::path& dir) {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// Both kinds of temporary file: the unnamed one where the file system has it, and the named one
// it falls back to.
class AtomicFileKinds : public ::testing::TestWithParam<bool> {
 protected:
  AtomicWriteOptions Options(unsigned mode = 0666) const {
    AtomicWriteOptions o;
    o.newFileMode = mode;
    o.namedTemporary = GetParam();
    return o;
  }
};

TEST_P(AtomicFileKinds, WritesReplaceAndKeepTheRules) {
  TempDir dir;
  WriteFile(dir / "old.sh", "old");
  ::chmod((dir / "old.sh").c_str(), 0751);
  const mode_t umask = ::umask(022);
  const Status replaced = WriteFileAtomic(dir / "old.sh", std::string_view("new"), Options());
  const Status created = WriteFileAtomic(dir / "new.txt", std::string_view("fresh"), Options());
  const Status privateFile = WriteFileAtomic(dir / "key", std::string_view("k"), Options(0600));
  ::umask(umask);
  ASSERT_TRUE(replaced.ok) << replaced.message;
  ASSERT_TRUE(created.ok) << created.message;
  ASSERT_TRUE(privateFile.ok) << privateFile.message;
  EXPECT_EQ(ReadFile(dir / "old.sh"), "new");
  EXPECT_EQ(ReadFile(dir / "new.txt"), "fresh");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "old.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  ASSERT_EQ(::stat((dir / "new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ASSERT_EQ(::stat((dir / "key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(Entries(dir.path()), 3);

  AtomicFileWriter w;
  ASSERT_TRUE(w.Open(dir / "new.txt", Options()).ok);
  EXPECT_EQ(w.unnamedTemporary() ? 3 : 4, Entries(dir.path()));
  ASSERT_TRUE(w.Write(std::string_view("half")).ok);
  w.Abandon();
  EXPECT_EQ(Entries(dir.path()), 3);
  EXPECT_EQ(ReadFile(dir / "new.txt"), "fresh");
}

// The seam fails the step a test names as the disk would, and a failed single write keeps the
// old file and leaves no temporary behind, whichever step failed.
TEST_P(AtomicFileKinds, AFailingSyncLinkOrRenameKeepsTheOldFile) {
  struct Case {
    FileStep step;
    int error;
    const char* says;
  };
  for (const Case c : {Case{FileStep::Sync, ENOSPC, "No space left on device"}, Case{FileStep::Link, EIO, "Input/output error"},
                       Case{FileStep::Rename, EPERM, "Operation not permitted"}}) {
    TempDir dir;
    WriteFile(dir / "a.bin", "old");
    bool fired = false;
    Status s;
    {
      ScopedFileFault fault(FailNthFileStep(c.step, 1, c.error, &fired));
      s = WriteFileAtomic(dir / "a.bin", std::string_view("new"), Options());
    }
    // A named temporary file needs no link.
    if (c.step == FileStep::Link && GetParam()) {
      EXPECT_FALSE(fired);
      EXPECT_TRUE(s.ok) << s.message;
      continue;
    }
    EXPECT_TRUE(fired) << static_cast<int>(c.step);
    EXPECT_FALSE(s.ok);
    EXPECT_NE(s.message.find(c.says), std::string::npos) << s.message;
    EXPECT_NE(s.message.find((dir / "a.bin").string()), std::string::npos) << s.message;
    EXPECT_EQ(ReadFile(dir / "a.bin"), "old");
    EXPECT_EQ(Entries(dir.path()), 1);
  }
  // The hook is gone with its scope.
  TempDir dir;
  EXPECT_TRUE(WriteFileAtomic(dir / "b.bin", std::string_view("x"), Options()).ok);
}

INSTANTIATE_TEST_SUITE_P(Temporary, AtomicFileKinds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

// A process that dies while it writes leaves the old file and nothing else.
TEST(AtomicFile, DeathMidWriteLeavesNoTemporaryFile) {
  TempDir dir;
  WriteFile(dir / "a.bin", "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AtomicFileWriter w;
    if (!w.Open(dir / "a.bin")) ::_exit(2);
    if (!w.unnamedTemporary()) ::_exit(3);
    (void)w.Write(std::string_view("half of the new contents"));
    ::raise(SIGKILL);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "no unnamed temporary files on this file system";
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(ReadFile(dir / "a.bin"), "old");
  EXPECT_EQ(Entries(dir.path()), 1);
}

}  // namespace
}  // namespace korvan
