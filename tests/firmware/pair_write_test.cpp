// Files that belong together are replaced together: a TFS image and its listing, a difference
// file and its undo file, an S-record change file and its undo file. Over a disk that fails at
// the second file, both stay as they were and the message says so; a process killed at any step
// leaves a whole pair.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "firmgen/firmgen.h"
#include "firmware/description_library.h"
#include "firmware/dif_file.h"
#include "firmware/image_loader.h"
#include "firmware/image_save.h"
#include "firmware/image_session.h"
#include "firmware/srecord_patch.h"
#include "platform/file_fault.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/open_steps.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

enum class PairKind { Tfs, Dif, SRecords };

struct PairOutcome {
  bool ok = false;
  std::string message;
};

std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// An open image of one kind and the command that writes its pair over an old pair.
class PairWrite : public ::testing::TestWithParam<PairKind> {
 protected:
  void SetUp() override {
    switch (GetParam()) {
      case PairKind::Tfs: {
        ASSERT_TRUE(
            firmgen::WriteTfsFiles(firmgen::GenerateTfs(firmgen::DemoTfsSpec()), dir_.path(), "DEMO_TFS.rxt").ok);
        library_.Load(dir_.path());
        session_ = std::make_unique<ImageSession>(library_);
        const std::string stopped = testing::OpenBySessionSteps(*session_, dir_ / "demo.tfs");
        ASSERT_TRUE(stopped.empty()) << stopped;
        ImageSaveContext save;
        save.session = session_.get();
        save.seams.prompter = &prompter_;
        save_ = std::make_unique<ImageSaveCommands>(save);
        names_ = {"pair.tfs", "pair.cfg"};
        break;
      }
      case PairKind::Dif:
      case PairKind::SRecords: {
        const std::vector<std::uint8_t> bytes = firmgen::Generate(firmgen::DemoSpec()).image;
        const bool srec = GetParam() == PairKind::SRecords;
        const fs::path source = dir_ / (srec ? "demo.s3" : "demo.bin");
        WriteFile(source, srec ? firmgen::SRecordText(bytes, 0x10000000) : std::string(bytes.begin(), bytes.end()));
        ImageLoadReport report;
        ASSERT_TRUE(LoadImageFile(source, image_, report).ok);
        image_.path = source;
        image_.openKind = srec ? ImageOpenKind::SRecord : ImageOpenKind::Raw;
        image_.ImageFill(0x100, 16, 0xEE);
        names_ = srec ? std::vector<std::string>{"pair.s3", "pair_cancel.s3"}
                      : std::vector<std::string>{"pair.dif", "pair_cancel.dif"};
        break;
      }
    }
    // The pair as a write with nothing in the way makes it.
    const PairOutcome ref = Write("ref");
    ASSERT_TRUE(ref.ok) << ref.message;
    for (int i = 0; i < 2; ++i) fresh_.push_back(ReadFile(dir_ / ("ref" + Name(i).substr(4))));
    prompter_.boxes.clear();
  }

  const std::string& Name(int i) const { return names_[static_cast<std::size_t>(i)]; }
  fs::path File(int i) const { return dir_ / Name(i); }

  // Writes the pair whose first file is `stem` plus the kind's extension.
  PairOutcome Write(const std::string& stem) {
    const fs::path first = dir_ / (stem + fs::path(names_[0]).extension().string());
    switch (GetParam()) {
      case PairKind::Tfs: {
        const SaveResult r = save_->SaveFirmware(first);
        return {r.saved(), r.message};
      }
      case PairKind::Dif:
      case PairKind::SRecords: {
        chooser_.paths.push_back(first);
        ChangeExportContext ctx;
        ctx.image = &image_;
        ctx.prompter = &prompter_;
        ctx.chooser = &chooser_;
        const ChangeExportResult r = GetParam() == PairKind::Dif ? CreateDifFiles(ctx) : ExportSRecordPatch(ctx);
        return {r.outcome == ChangeExportOutcome::Written, r.message};
      }
    }
    return {};
  }

  void WriteOldPair() {
    for (int i = 0; i < 2; ++i) {
      ::chmod(File(i).c_str(), 0644);
      WriteFile(File(i), "old " + Name(i));
    }
  }
  bool OldPair() const { return ReadFile(File(0)) == "old " + Name(0) && ReadFile(File(1)) == "old " + Name(1); }
  bool NewPair() const { return ReadFile(File(0)) == fresh_[0] && ReadFile(File(1)) == fresh_[1]; }
  std::string NothingChanged() const {
    return "Neither \"" + Name(0) + "\" nor \"" + Name(1) + "\" was changed.";
  }

  TempDir dir_;
  DescriptionLibrary library_;
  testing::ScriptedPrompter prompter_;
  testing::FakeFileChooser chooser_;
  std::unique_ptr<ImageSession> session_;
  std::unique_ptr<ImageSaveCommands> save_;
  FirmwareImage image_;
  std::vector<std::string> names_;
  std::vector<std::string> fresh_;  // the new contents of the first and the second file
};

// A full disk at the second file's sync, a second file that may not be replaced (immutable, on
// a file system that refuses it) and a second file the user made read-only: nothing changes.
TEST_P(PairWrite, ASecondFileThatFailsLeavesBothAsTheyWere) {
  struct Case {
    const char* what;
    std::function<FileFaultHook(const fs::path& second)> fault;
    bool readOnly;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"full disk at the second sync", [](const fs::path&) { return FailNthFileStep(FileStep::Sync, 2, ENOSPC); },
       false, "No space left on device"},
      {"second rename refused",
       [](const fs::path& second) {
         return [second](FileStep step, const fs::path& p) { return step == FileStep::Rename && p == second ? EPERM : 0; };
       },
       false, "Operation not permitted"},
      {"second file read-only", [](const fs::path&) { return FileFaultHook(); }, true, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteOldPair();
    if (c.readOnly) ::chmod(File(1).c_str(), 0444);
    const std::vector<std::string> before = NamesIn(dir_.path());
    prompter_.boxes.clear();
    PairOutcome out;
    {
      ScopedFileFault fault(c.fault(File(1)));
      out = Write("pair");
    }
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(OldPair()) << ReadFile(File(0)).substr(0, 40);
    EXPECT_EQ(NamesIn(dir_.path()), before);  // no temporary or old copy left
    EXPECT_NE(out.message.find(c.says), std::string::npos) << out.message;
    EXPECT_NE(out.message.find(NothingChanged()), std::string::npos) << out.message;
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_EQ(prompter_.boxes[0].text, out.message);
    EXPECT_EQ(out.message.find("The file on disk was not changed"), std::string::npos) << out.message;
  }
  // With the disk well again the pair is written whole.
  WriteOldPair();
  const PairOutcome out = Write("pair");
  EXPECT_TRUE(out.ok) << out.message;
  EXPECT_TRUE(NewPair());
}

// The second rename fails and so does putting the first file back: the message names the
// first as new, where its old contents are, and the second as unchanged.
TEST_P(PairWrite, AFirstFileThatCannotBePutBackIsNamedWithItsOldCopy) {
  WriteOldPair();
  const std::vector<std::string> before = NamesIn(dir_.path());
  PairOutcome out;
  {
    const fs::path first = File(0), second = File(1);
    int ontoFirst = 0;
    ScopedFileFault fault([&](FileStep step, const fs::path& p) {
      if (step != FileStep::Rename) return 0;
      if (p == second) return EPERM;
      return p == first && ++ontoFirst == 2 ? EIO : 0;
    });
    out = Write("pair");
  }
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(ReadFile(File(0)), fresh_[0]);
  EXPECT_EQ(ReadFile(File(1)), "old " + Name(1));
  std::vector<std::string> now = NamesIn(dir_.path());
  ASSERT_EQ(now.size(), before.size() + 1);
  std::string kept;
  for (const std::string& n : now) {
    if (std::find(before.begin(), before.end(), n) == before.end()) kept = n;
  }
  EXPECT_EQ(ReadFile(dir_ / kept), "old " + Name(0));
  EXPECT_NE(out.message.find("\"" + Name(0) + "\" holds the new contents and its old contents are kept in \"" +
                             (dir_ / kept).string() + "\"; \"" + Name(1) + "\" was not changed. The files do not match."),
            std::string::npos)
      << out.message;
}

// A second file marked immutable, where the file system and the rights allow the mark.
TEST_P(PairWrite, AnImmutableSecondFileLeavesBothAsTheyWere) {
  WriteOldPair();
  const int fd = ::open(File(1).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  const bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (!marked) {
    ::close(fd);
    GTEST_SKIP() << "no immutable files here";
  }
  const PairOutcome out = Write("pair");
  flags &= ~FS_IMMUTABLE_FL;
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::close(fd);
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(OldPair());
  EXPECT_NE(out.message.find(NothingChanged()), std::string::npos) << out.message;
}

// A process killed at any sync, link or rename of the write leaves the old pair or the new one;
// only killed in the instant between the two renames does it leave the new first file, and then
// the old first file is beside it under a new name.
TEST_P(PairWrite, AKillAtAnyStepLeavesAWholePair) {
  int torn = 0;
  int points = 0;
  for (int kill = 1;; ++kill) {
    SCOPED_TRACE(kill);
    WriteOldPair();
    const std::vector<std::string> before = NamesIn(dir_.path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int steps = 0;
      SetFileFaultHook([&](FileStep, const fs::path&) {
        if (++steps == kill) ::raise(SIGKILL);
        return 0;
      });
      ::_exit(Write("pair").ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_TRUE(NewPair());
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    ++points;
    std::vector<fs::path> left;
    for (const std::string& n : NamesIn(dir_.path())) {
      if (std::find(before.begin(), before.end(), n) == before.end()) left.push_back(dir_ / n);
    }
    if (ReadFile(File(0)) == fresh_[0] && ReadFile(File(1)) == "old " + Name(1)) {
      ++torn;
      EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&](const fs::path& p) { return ReadFile(p) == "old " + Name(0); }))
          << "the old first file is gone";
    } else {
      EXPECT_TRUE(OldPair() || NewPair()) << "a torn pair";
    }
    // What a killed process leaves is hidden and never one of the pair's names.
    for (const fs::path& p : left) EXPECT_EQ(p.filename().string().front(), '.') << p;
    for (const fs::path& p : left) fs::remove(p);
  }
  EXPECT_GE(points, 4);
  EXPECT_LE(torn, 1);
}

INSTANTIATE_TEST_SUITE_P(Pairs, PairWrite, ::testing::Values(PairKind::Tfs, PairKind::Dif, PairKind::SRecords),
                         [](const auto& info) {
                           switch (info.param) {
                             case PairKind::Tfs:
                               return "TfsImage";
                             case PairKind::Dif:
                               return "DifferenceFile";
                             case PairKind::SRecords:
                               return "SRecordChanges";
                           }
                           return "";
                         });

}  // namespace
}  // namespace korvan
