#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <vector>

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

// A file the user made read-only in a folder they may write is not replaced behind its back
// (the rename would do it all the same); root, who may write anything, is held to the file's
// own permission bits.
TEST(AtomicFile, AFileMadeReadOnlyIsRefusedAndKeptAsItWas) {
  TempDir dir;
  WriteFile(dir / "a.bin", "old");
  ::chmod((dir / "a.bin").c_str(), 0444);
  const Status s = WriteFileAtomic(dir / "a.bin", std::string_view("new"));
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.message.find("Cannot write " + (dir / "a.bin").string()), std::string::npos) << s.message;
  EXPECT_NE(s.message.find("Permission denied"), std::string::npos) << s.message;
  EXPECT_EQ(ReadFile(dir / "a.bin"), "old");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "a.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(Entries(dir.path()), 1);
}

// Without root's rights the caller's own rights decide: another user's file the caller may not
// write is refused, one open to everybody is replaced.
TEST(AtomicFile, AnotherUsersFileIsReplacedOnlyWhenTheCallerMayWriteIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a second user";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  WriteFile(dir / "theirs.bin", "old");
  WriteFile(dir / "shared.bin", "old");
  ::chmod((dir / "theirs.bin").c_str(), 0644);
  ::chmod((dir / "shared.bin").c_str(), 0666);
  const int verdict = testing::RunWithoutRootRights([&] {
    const Status theirs = WriteFileAtomic(dir / "theirs.bin", std::string_view("new"));
    const Status shared = WriteFileAtomic(dir / "shared.bin", std::string_view("new"));
    return !theirs.ok && theirs.message.find("Permission denied") != std::string::npos && shared.ok;
  });
  if (verdict == testing::kCannotDropRights) GTEST_SKIP() << "cannot drop root rights here";
  EXPECT_EQ(verdict, 0);
  EXPECT_EQ(ReadFile(dir / "theirs.bin"), "old");
  EXPECT_EQ(ReadFile(dir / "shared.bin"), "new");
}

// A save onto a symbolic link writes the file the link leads to, beside that file, and the link
// stays as it was: an absolute link, a relative one (from the link's folder, not the working
// one), a chain of links, and a dangling link, which makes the file it names.
TEST(AtomicFile, ALinkIsFollowedToTheFileItLeadsToAndKept) {
  TempDir dir;
  std::filesystem::create_directories(dir / "data");
  std::filesystem::create_directories(dir / "links");
  struct Case {
    const char* link;
    std::vector<std::pair<std::string, std::string>> chain;  // link name, what it holds
    const char* file;                                        // where the bytes go
  };
  const std::string data = (dir / "data").string();
  const std::vector<Case> cases = {
      {"abs", {{"abs", data + "/abs.txt"}}, "data/abs.txt"},
      {"rel", {{"rel", "../data/rel.txt"}}, "data/rel.txt"},
      {"chain", {{"chain", "hop"}, {"hop", "../data/chain.txt"}}, "data/chain.txt"},
      {"dangling", {{"dangling", "../data/new.txt"}}, "data/new.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const bool dangling = std::string_view(c.link) == "dangling";
    if (!dangling) {
      WriteFile(dir / c.file, "old");
      ::chmod((dir / c.file).c_str(), 0640);
    }
    for (const auto& [name, to] : c.chain) ASSERT_EQ(::symlink(to.c_str(), (dir / "links" / name).c_str()), 0);
    const Status s = WriteFileAtomic(dir / "links" / c.link, std::string_view("new"));
    ASSERT_TRUE(s.ok) << s.message;
    EXPECT_EQ(ReadFile(dir / c.file), "new");
    for (const auto& [name, to] : c.chain) {
      std::error_code ec;
      EXPECT_EQ(std::filesystem::read_symlink(dir / "links" / name, ec), std::filesystem::path(to)) << name;
    }
    struct stat st {};
    ASSERT_EQ(::lstat((dir / c.file).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    if (!dangling) {
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
  }
  // Nothing was left beside the links or the files.
  EXPECT_EQ(Entries(dir / "links"), 5);
  EXPECT_EQ(Entries(dir / "data"), 4);
}

// A loop of links, and a link into a folder that is not there, fail with the file error and
// change nothing.
TEST(AtomicFile, ALoopOfLinksOrALinkIntoNoFolderFails) {
  TempDir dir;
  ASSERT_EQ(::symlink("b", (dir / "a").c_str()), 0);
  ASSERT_EQ(::symlink("a", (dir / "b").c_str()), 0);
  ASSERT_EQ(::symlink("no/such/file", (dir / "c").c_str()), 0);
  const Status loop = WriteFileAtomic(dir / "a", std::string_view("x"));
  EXPECT_FALSE(loop.ok);
  EXPECT_NE(loop.message.find("Too many levels of symbolic links"), std::string::npos) << loop.message;
  EXPECT_FALSE(WriteFileAtomic(dir / "c", std::string_view("x")).ok);
  EXPECT_EQ(Entries(dir.path()), 3);
  for (const char* name : {"a", "b", "c"}) {
    struct stat st {};
    ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
  }
}

// ---- files that belong together ----

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Three files written side by side and put in place with one commit.
struct Trio {
  TempDir dir;
  AtomicFileWriter writers[3];
  const char* names[3] = {"a.tfs", "a.cfg", "a.txt"};

  void WriteOld() {
    for (const char* n : names) WriteFile(dir / n, std::string("old ") + n);
  }
  Status Commit(std::vector<CommittedFile>* files = nullptr, bool named = false) {
    AtomicWriteOptions o;
    o.namedTemporary = named;
    for (int i = 0; i < 3; ++i) {
      if (Status s = writers[i].Open(dir / names[i], o); !s) return s;
      if (Status s = writers[i].Write(std::string("new ") + names[i]); !s) return s;
    }
    AtomicFileWriter* all[] = {&writers[0], &writers[1], &writers[2]};
    return CommitTogether(all, files);
  }
  bool AllAre(const char* prefix) const {
    for (const char* n : names) {
      if (ReadFile(dir / n) != std::string(prefix) + n) return false;
    }
    return true;
  }
};

// Whichever rename fails, the files before it are put back and all three are as they were; so
// they are when a sync or the link of any of them fails, with either kind of temporary file.
TEST(CommitTogether, AnyFailingStepLeavesEveryFileAsItWas) {
  for (const bool named : {false, true}) {
    for (const FileStep step : {FileStep::Sync, FileStep::Link, FileStep::Rename}) {
      for (int nth = 1; nth <= 3; ++nth) {
        SCOPED_TRACE(::testing::Message() << "named " << named << " step " << static_cast<int>(step) << " #" << nth);
        Trio t;
        t.WriteOld();
        bool fired = false;
        std::vector<CommittedFile> files;
        Status s;
        {
          ScopedFileFault fault(FailNthFileStep(step, nth, EIO, &fired));
          s = t.Commit(&files, named);
        }
        if (!fired || (named && step == FileStep::Link)) {
          // Named temporary files need no link, and an old file kept without one is copied.
          EXPECT_TRUE(s.ok) << s.message;
          EXPECT_TRUE(t.AllAre("new "));
          continue;
        }
        EXPECT_FALSE(s.ok);
        EXPECT_TRUE(t.AllAre("old ")) << s.message;
        EXPECT_EQ(Names(t.dir.path()), (std::vector<std::string>{"a.cfg", "a.tfs", "a.txt"}));
        EXPECT_NE(s.message.find("Input/output error. None of \"a.tfs\", \"a.cfg\", \"a.txt\" was changed."),
                  std::string::npos)
            << s.message;
        ASSERT_EQ(files.size(), 3u);
        for (const CommittedFile& f : files) EXPECT_EQ(f.state, CommittedFile::State::Unchanged);
      }
    }
  }
}

TEST(CommitTogether, AllNewAndNothingLeftWhenEveryStepSucceeds) {
  Trio t;
  t.WriteOld();
  ::chmod((t.dir / "a.cfg").c_str(), 0640);
  std::vector<CommittedFile> files;
  ASSERT_TRUE(t.Commit(&files).ok);
  EXPECT_TRUE(t.AllAre("new "));
  EXPECT_EQ(Names(t.dir.path()), (std::vector<std::string>{"a.cfg", "a.tfs", "a.txt"}));
  for (const CommittedFile& f : files) EXPECT_EQ(f.state, CommittedFile::State::Replaced);
  struct stat st {};
  ASSERT_EQ(::stat((t.dir / "a.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Files that were not there before are removed again when a later one fails.
TEST(CommitTogether, NewFilesAreRemovedWhenALaterOneFails) {
  Trio t;
  std::vector<CommittedFile> files;
  Status s;
  {
    ScopedFileFault fault(FailNthFileStep(FileStep::Rename, 3, EPERM));
    s = t.Commit(&files);
  }
  EXPECT_FALSE(s.ok);
  EXPECT_TRUE(Names(t.dir.path()).empty());
  EXPECT_NE(s.message.find("None of \"a.tfs\", \"a.cfg\", \"a.txt\" was written."), std::string::npos) << s.message;
}

// A file system without hard links (a memory card's) gets a copy of the old file to put back.
TEST(CommitTogether, WithoutHardLinksACopyOfTheOldFileIsPutBack) {
  const auto noHardLinks = [](FileStep step, const std::filesystem::path& p) {
    return step == FileStep::Link && p.extension() == ".old" ? EPERM : 0;
  };
  for (const bool lastFails : {false, true}) {
    SCOPED_TRACE(lastFails);
    Trio t;
    t.WriteOld();
    ::chmod((t.dir / "a.tfs").c_str(), 0640);
    Status s;
    {
      int renames = 0;
      ScopedFileFault fault([&](FileStep step, const std::filesystem::path& p) {
        if (step == FileStep::Rename && ++renames == 3 && lastFails) return EPERM;
        return noHardLinks(step, p);
      });
      s = t.Commit();
    }
    EXPECT_EQ(s.ok, !lastFails) << s.message;
    EXPECT_TRUE(t.AllAre(lastFails ? "old " : "new "));
    EXPECT_EQ(Names(t.dir.path()), (std::vector<std::string>{"a.cfg", "a.tfs", "a.txt"}));
    struct stat st {};
    ASSERT_EQ(::stat((t.dir / "a.tfs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

// When a file cannot be put back either, the message says which files are new and where the
// old contents of the one that could not be put back are.
TEST(CommitTogether, AFileThatCannotBePutBackIsNamedWithItsOldCopy) {
  Trio t;
  t.WriteOld();
  std::vector<CommittedFile> files;
  Status s;
  {
    int renames = 0;
    // a.tfs and a.cfg are replaced, a.txt fails, a.cfg goes back, a.tfs does not.
    ScopedFileFault fault([&](FileStep step, const std::filesystem::path&) {
      if (step != FileStep::Rename) return 0;
      ++renames;
      return renames == 3 ? EPERM : renames == 5 ? EIO : 0;
    });
    s = t.Commit(&files);
  }
  EXPECT_FALSE(s.ok);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].state, CommittedFile::State::ReplacedOldKept);
  EXPECT_EQ(files[1].state, CommittedFile::State::Unchanged);
  EXPECT_EQ(files[2].state, CommittedFile::State::Unchanged);
  EXPECT_EQ(ReadFile(t.dir / "a.tfs"), "new a.tfs");
  EXPECT_EQ(ReadFile(t.dir / "a.cfg"), "old a.cfg");
  EXPECT_EQ(ReadFile(t.dir / "a.txt"), "old a.txt");
  EXPECT_EQ(ReadFile(files[0].oldCopy), "old a.tfs");
  EXPECT_EQ(files[0].oldCopy.parent_path(), t.dir.path());
  EXPECT_NE(s.message.find("Cannot replace " + (t.dir / "a.txt").string() + ": Operation not permitted. \"a.tfs\" holds "
                           "the new contents and its old contents are kept in \"" + files[0].oldCopy.string() +
                           "\"; \"a.cfg\" was not changed; \"a.txt\" was not changed. The files do not match."),
            std::string::npos)
      << s.message;
  EXPECT_EQ(Names(t.dir.path()).size(), 4u);
}

TEST(CommitTogether, TheMessageSaysWhatIsOnDisk) {
  TempDir dir;
  WriteFile(dir / "old.bin", "x");
  using State = CommittedFile::State;
  struct Case {
    std::vector<CommittedFile> files;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{{dir / "old.bin", State::Unchanged, {}}}, "\"old.bin\" was not changed."},
      {{{dir / "none.bin", State::Unchanged, {}}}, "\"none.bin\" was not written."},
      {{{dir / "old.bin", State::Unchanged, {}}, {dir / "old.bin", State::Unchanged, {}}},
       "Neither \"old.bin\" nor \"old.bin\" was changed."},
      {{{dir / "old.bin", State::Unchanged, {}}, {dir / "none.bin", State::Unchanged, {}}},
       "\"old.bin\" was not changed; \"none.bin\" was not written."},
      {{{dir / "old.bin", State::Replaced, {}}, {dir / "none.bin", State::Unchanged, {}}},
       "\"old.bin\" holds the new contents; \"none.bin\" was not written. The files do not match."},
      {{{dir / "old.bin", State::Replaced, {}}, {dir / "old.bin", State::Replaced, {}}},
       "\"old.bin\" holds the new contents; \"old.bin\" holds the new contents."},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeCommittedFiles(c.files), c.text);
}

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
