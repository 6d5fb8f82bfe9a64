/*
 * Exercises opening an image file into a FirmwareImage. The kind comes from the extension,
 * ChooseImageCapacity picks the size of the zero-filled buffer from the name and file size, and
 * LoadImageFile reads raw files in chunks or parses S-records, growing the buffer as record
 * addresses demand. The ImageLoadReport carries the kind, S-record statistics and any warning,
 * while a progress sink sees a start, a position after each chunk and a final hide. Each refused
 * file is checked to leave the image with no buffer. The tests use real files, FIFOs and
 * permissions in a temporary folder.
 */
#include "firmware/image_loader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::TempDir;
namespace fs = std::filesystem;

// A fixed seed gives the same bytes on every run. Each character keeps only the low byte of the
// generator output, so the text is arbitrary binary, not S-record lines.
std::string RandomText(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(ImageFileKind, ByLowerCasedExtension) {
  // Only the last extension counts (a.bin.bak is unsupported), case is folded, and a name that is
  // only ".bin" has no extension.
  const std::vector<std::pair<const char*, ImageFileKind>> cases = {
      {"a.bin", ImageFileKind::Raw},       {"a.BIN", ImageFileKind::Raw},     {"a.Cla", ImageFileKind::Raw},
      {"a.ogm", ImageFileKind::Raw},       {"a.axf", ImageFileKind::Raw},     {"a.s3", ImageFileKind::SRecord},
      {"a.S3", ImageFileKind::SRecord},    {"a.tfs", ImageFileKind::Tfs},     {"a.TFS", ImageFileKind::Tfs},
      {"a.txt", ImageFileKind::Unsupported}, {"a", ImageFileKind::Unsupported}, {"a.bin.bak", ImageFileKind::Unsupported},
      {"a.s19", ImageFileKind::Unsupported}, {".bin", ImageFileKind::Unsupported},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(ImageFileKindOf(name), kind) << name;
}

TEST(ImageCapacity, TableAndGrowthRule) {
  struct Case {
    const char* name;
    std::uint64_t size;
    std::uint64_t capacity;  // 0: refused
  };
  // Plain names up to 16 MiB get 16 MiB and larger ones 128 MiB. Names starting FULL or dump get
  // 128 MiB for .bin. Sizes beyond a table entry grow in 16 MiB steps (40 MiB gives 48, 130 gives
  // 144) up to a hard cap of 256 MiB. Past the cap a raw file is refused, while S-record text is
  // only capped.
  const std::vector<Case> cases = {
      {"demo.bin", 4 * kMiB, 16 * kMiB},
      {"demo.bin", 0, 16 * kMiB},
      {"demo.bin", 16 * kMiB, 16 * kMiB},
      {"demo.bin", 16 * kMiB + 1, 128 * kMiB},
      {"demo.bin", 20 * kMiB, 128 * kMiB},
      {"demo.s3", 20 * kMiB, 32 * kMiB},
      {"demo.s3", 4 * kMiB, 16 * kMiB},
      {"demo.s3", 300 * kMiB, 256 * kMiB},  // text, not data: only capped
      {"FULLflash.bin", 4 * kMiB, 128 * kMiB},
      {"dump_e700.bin", 16 * kMiB, 128 * kMiB},  // the prefix is compared upper-cased
      {"FULL.cla", 20 * kMiB, 32 * kMiB},
      {"FULL.cla", 40 * kMiB, 48 * kMiB},   // larger than the table: grown, rounded up
      {"FULL.bin", 20 * kMiB, 128 * kMiB},
      {"FUL.bin", 4 * kMiB, 16 * kMiB},
      {"demo.bin", 130 * kMiB, 144 * kMiB},
      {"demo.bin", 256 * kMiB, 256 * kMiB},
      {"demo.bin", 256 * kMiB + 1, 0},
      {"FULL.cla", 1024 * kMiB, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
    const CapacityChoice choice = ChooseImageCapacity(c.name, c.size);
    EXPECT_EQ(choice.capacity, c.capacity);
    EXPECT_EQ(choice.ok(), c.capacity != 0);
    if (!choice.ok()) {
      EXPECT_NE(choice.message.find("cannot be opened"), std::string::npos);
    }
    // An S-record file's size counts text characters, not data, so only other kinds must fit their
    // file.
    if (choice.ok() && LowerExtension(c.name) != ".s3") {
      EXPECT_GE(choice.capacity, c.size);
    }
  }
  // A need of 0 keeps the current size. 0x5F00010 is 95 MiB plus 16 bytes, which rounds up to 96
  // MiB. A need already inside the buffer keeps it, and one past the 256 MiB cap returns 0.
  EXPECT_EQ(GrowImageCapacity(16 * kMiB, 0), 16 * kMiB);
  EXPECT_EQ(GrowImageCapacity(16 * kMiB, 0x5F00010), 96 * kMiB);
  EXPECT_EQ(GrowImageCapacity(32 * kMiB, 17 * kMiB), 32 * kMiB);
  EXPECT_EQ(GrowImageCapacity(16 * kMiB, 300 * kMiB), 0u);
}

TEST(ImageLoad, RawFileInChunksUnderTheProgressBar) {
  TempDir dir;
  // Four full chunks plus 5 bytes, so the last read is a short one.
  const std::string bytes = RandomText(kImageReadChunk * 4 + 5, 1);
  testing::WriteFile(dir / "x.ogm", bytes);
  FirmwareImage image;
  ImageLoadReport report;
  testing::RecordingProgress progress;
  ASSERT_TRUE(LoadImageFile(dir / "x.ogm", image, report, &progress).ok);
  EXPECT_EQ(report.kind, ImageFileKind::Raw);
  EXPECT_EQ(image.capacity(), 16 * kMiB);
  EXPECT_EQ(image.usedEnd(), bytes.size());
  EXPECT_EQ(image.loadedSize, bytes.size());
  EXPECT_TRUE(image.ogmImage);
  EXPECT_EQ(std::string(image.usedBytes().begin(), image.usedBytes().end()), bytes);
  EXPECT_EQ(image.bytes()[bytes.size()], 0);  // zero fill behind the file
  EXPECT_EQ(image.openKind, ImageOpenKind::None);  // the session decides that
  std::vector<long long> sets;
  for (const auto& e : progress.events) {
    if (e.kind == 's') sets.push_back(e.position);
  }
  const long long c = static_cast<long long>(kImageReadChunk);
  // Each 's' event carries the running byte count after a chunk. With c as the chunk size, 4c + 5
  // bytes give five events, matching the five pumps below.
  EXPECT_EQ(sets, (std::vector<long long>{c, 2 * c, 3 * c, 4 * c, 4 * c + 5}));
  EXPECT_EQ(progress.events.front().kind, 'S');
  EXPECT_EQ(progress.events.front().maximum, static_cast<long long>(bytes.size()));
  EXPECT_EQ(progress.events.back().kind, 'H');
  EXPECT_EQ(progress.pumps, 5);
}

TEST(ImageLoad, FileLargerThanSixteenMegabytesGetsTheLargeBuffer) {
  TempDir dir;
  const fs::path path = dir / "big.bin";
  testing::WriteFile(path, "head");
  // resize_file makes a 20 MiB file whose tail reads as zeros, over the 16 MiB limit.
  fs::resize_file(path, 20 * kMiB);
  FirmwareImage image;
  ImageLoadReport report;
  ASSERT_TRUE(LoadImageFile(path, image, report).ok);
  EXPECT_EQ(image.capacity(), 128 * kMiB);
  EXPECT_EQ(image.usedEnd(), 20 * kMiB);
  EXPECT_EQ(image.bytes()[0], 'h');
}

TEST(ImageLoad, SRecordsFarApartGrowTheBufferAndKeepTheBase) {
  struct Case {
    // The base is taken as 0x10000000, below the first record, so its bytes land at offset 0x10.
    std::uint32_t far;          // address of the second record; the first is at 0x10000010
    std::uint64_t capacity;
  };
  // The last case ends exactly at the hard cap: 256 MiB above the base.
  for (const Case& c : {Case{0x15800000, 96 * kMiB}, Case{0x1FFFFFF0, 256 * kMiB}}) {
    SCOPED_TRACE(c.far);
    TempDir dir;
    const Bytes a = {1, 2, 3}, b = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16};
    const std::string text = std::string(kSRecordHeaderLine) + "\n" + FormatSRecordLine(0x10000010, a) + "\n" +
                             FormatSRecordLine(c.far, b) + "\n" + std::string(kSRecordEndLine) + "\n";
    testing::WriteFile(dir / "far.S3", text);
    FirmwareImage image;
    ImageLoadReport report;
    ASSERT_TRUE(LoadImageFile(dir / "far.S3", image, report).ok);
    EXPECT_EQ(report.kind, ImageFileKind::SRecord);
    EXPECT_EQ(image.baseAddress, 0x10000000u);
    EXPECT_EQ(image.capacity(), c.capacity);
    const std::uint64_t at = c.far - 0x10000000u;
    EXPECT_EQ(image.usedEnd(), at + 16);
    EXPECT_EQ(image.bytes()[0x10], 1);
    EXPECT_EQ(Bytes(image.bytes().begin() + at, image.bytes().begin() + at + 16), b);
    EXPECT_TRUE(report.warning.empty());
  }
}

// Records that step past the buffer again and again: every one is kept, and the buffer ends at
// what the data needs, not at what the doubling reached.
TEST(ImageLoad, SRecordsSteppingPastTheBufferAreAllKept) {
  TempDir dir;
  std::string text;
  // Records 17 MiB apart, each one byte long, with CRLF line ends. Each record passes the buffer
  // grown for the one before it.
  for (std::uint32_t k = 0; k < 5; ++k) {
    text += FormatSRecordLine(0x30000000 + k * 17 * static_cast<std::uint32_t>(kMiB), Bytes{static_cast<std::uint8_t>(k + 1)}) + "\r\n";
  }
  testing::WriteFile(dir / "steps.s3", text);
  FirmwareImage image;
  ImageLoadReport report;
  ASSERT_TRUE(LoadImageFile(dir / "steps.s3", image, report).ok);
  EXPECT_EQ(image.capacity(), 80 * kMiB);  // 4 * 17 MiB + 1 rounded up to 16 MiB
  for (std::uint32_t k = 0; k < 5; ++k) EXPECT_EQ(image.bytes()[k * 17 * kMiB], k + 1) << k;
  EXPECT_EQ(image.usedEnd(), 4 * 17 * kMiB + 1);
}

// Data the image cannot hold is never left out quietly: the file is refused, naming the line.
TEST(ImageLoad, SRecordDataOutsideTheImageRefusesTheFile) {
  struct Case {
    std::uint32_t address;
    const char* what;
  };
  for (const Case& c : {Case{0x20000000, "256 MiB above"}, Case{0x0FFFFFF0, "below its base"}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string text = FormatSRecordLine(0x10000000, Bytes{1}) + "\n" + FormatSRecordLine(c.address, Bytes{2}) + "\n";
    testing::WriteFile(dir / "wide.s3", text);
    FirmwareImage image;
    ImageLoadReport report;
    const Status s = LoadImageFile(dir / "wide.s3", image, report);
    EXPECT_FALSE(s.ok);
    EXPECT_NE(s.message.find("first at line 2"), std::string::npos) << s.message;
    EXPECT_NE(s.message.find("not opened"), std::string::npos) << s.message;
    EXPECT_NE(s.message.find("0x10000000"), std::string::npos) << s.message;
    EXPECT_FALSE(image.hasBuffer());
  }
}

TEST(ImageLoad, RawImageNamedAsSRecordsIsRefusedAsSuch) {
  TempDir dir;
  // 5000 random bytes under an .s3 name are refused rather than read as a raw image.
  testing::WriteFile(dir / "saved.s3", RandomText(5000, 3));
  FirmwareImage image;
  ImageLoadReport report;
  const Status s = LoadImageFile(dir / "saved.s3", image, report);
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.message.find("is not an S-record file"), std::string::npos) << s.message;
  EXPECT_FALSE(image.hasBuffer());
}

TEST(ImageLoad, BadSRecordsLoadTheRestWithOneWarning) {
  TempDir dir;
  std::string good = FormatSRecordLine(0x10000000, Bytes{7, 7});
  // The second line is the good record cut to 9 characters, and S3ZZ has no valid hex. Both count
  // as malformed, while the first record's 2 bytes still load.
  const std::string text = good + "\n" + good.substr(0, 9) + "\nS3ZZ\n";
  testing::WriteFile(dir / "bad.s3", text);
  FirmwareImage image;
  ImageLoadReport report;
  ASSERT_TRUE(LoadImageFile(dir / "bad.s3", image, report).ok);
  EXPECT_EQ(image.usedEnd(), 2u);
  EXPECT_EQ(report.sRecords.malformedLines, 2u);
  EXPECT_NE(report.warning.find("2 lines"), std::string::npos) << report.warning;
}

// An S-record file cut short opens with what it holds, and the warning says what is missing,
// where a raw image that ends early fails.
TEST(ImageLoad, AnSRecordFileCutShortOpensWithAWarning) {
  TempDir dir;
  const Bytes data(100, 0x5A);
  ASSERT_TRUE(WriteSRecordFile(dir / "whole.s3", data, 0x10000000).ok);
  const std::string text = testing::ReadFile(dir / "whole.s3");
  // The cuts below are measured back from the start of the end record.
  const std::size_t endLine = text.rfind(kSRecordEndLine);
  // Records carry 16 bytes each, so 100 bytes end with a 4-byte record. Cutting 20 characters
  // before the end record breaks that record and leaves six full records, 96 bytes.
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t usedEnd;
    const char* warning;  // nullptr: none
  };
  for (const Case& c : {Case{"whole", text, 100, nullptr},
                        Case{"cut at a line end", text.substr(0, endLine), 100, "does not end with an end record"},
                        Case{"cut inside a record", text.substr(0, endLine - 20), 96, "may have been cut short"}}) {
    SCOPED_TRACE(c.what);
    testing::WriteFile(dir / "cut.s3", c.text);
    FirmwareImage image;
    ImageLoadReport report;
    ASSERT_TRUE(LoadImageFile(dir / "cut.s3", image, report).ok);
    EXPECT_EQ(image.usedEnd(), c.usedEnd);
    if (c.warning == nullptr) {
      EXPECT_TRUE(report.warning.empty()) << report.warning;
    } else {
      EXPECT_NE(report.warning.find(c.warning), std::string::npos) << report.warning;
    }
  }
}

// Shrinks the file after the first chunk is read: what is left ends with an end record at a line
// start, so only the sizes tell.
class ShrinkingProgress : public testing::RecordingProgress {
 public:
  // keep is the length the file is truncated to before the end record is appended.
  ShrinkingProgress(fs::path path, std::uint64_t keep) : path_(std::move(path)), keep_(keep) {}
  void Pump() override {
    RecordingProgress::Pump();
    // Only the first pump, after the first chunk, changes the file, so later chunks read the
    // shortened text.
    if (pumps != 1) return;
    // In place, so the file being read sees it.
    ASSERT_EQ(::truncate(path_.c_str(), static_cast<off_t>(keep_)), 0);
    // The end record plus CRLF, so the text still ends with a proper end record on its own line.
    const std::string end = std::string(kSRecordEndLine) + "\r\n";
    FILE* f = std::fopen(path_.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite(end.data(), 1, end.size(), f), end.size());
    std::fclose(f);
  }

 private:
  fs::path path_;
  std::uint64_t keep_;
};

TEST(ImageLoad, AnSRecordFileThatShrinksWhileReadIsNotTakenForWhole) {
  TempDir dir;
  const Bytes data(kSRecordProgressStep * 2, 0xA5);
  ASSERT_TRUE(WriteSRecordFile(dir / "live.s3", data, 0x20000000).ok);
  // The size before the read is what the report and the warning must keep.
  const std::uint64_t size = fs::file_size(dir / "live.s3");
  // A line start in the third chunk: the header line, then records of 16 bytes in 48 characters.
  const std::uint64_t keep = 18 + 48 * ((2 * kSRecordProgressStep + 1000) / 48);
  // The shrink happens while reading, so endRecordLast and clean alone would pass the file as
  // whole. Only bytesRead against fileSize shows the loss.
  ShrinkingProgress progress(dir / "live.s3", keep);
  FirmwareImage image;
  ImageLoadReport report;
  ASSERT_TRUE(LoadImageFile(dir / "live.s3", image, report, &progress).ok);
  // At least three pumps show the read went on into the shortened file after the first chunk.
  EXPECT_GE(progress.pumps, 3);
  EXPECT_TRUE(report.sRecords.clean());
  EXPECT_TRUE(report.sRecords.endRecordLast);
  EXPECT_FALSE(report.sRecords.complete());
  EXPECT_EQ(report.sRecords.fileSize, size);
  EXPECT_EQ(report.sRecords.bytesRead, keep + kSRecordEndLine.size() + 2);
  // Each 48-character line after the 18-character header holds 16 bytes, so the used end is that
  // many records times 16.
  EXPECT_EQ(image.usedEnd(), (keep - 18) / 48 * 16);
  // The warning gives keep + 16 as the bytes read, against the size taken before the shrink.
  EXPECT_NE(report.warning.find("became shorter while it was read (" + std::to_string(keep + 16) + " of " +
                                std::to_string(size) + " bytes were read)"),
            std::string::npos)
      << report.warning;
}

TEST(ImageLoad, FailuresLeaveNoBuffer) {
  TempDir dir;
  // A folder and a FIFO carry image extensions, so the refusal cannot come from the extension
  // alone.
  fs::create_directory(dir / "folder.bin");
  testing::WriteFile(dir / "notes.txt", "x");
  ASSERT_EQ(::mkfifo((dir / "pipe.bin").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.s3").c_str(), 0600), 0);
  // A FIFO must neither hang the open nor be read as an image.
  const std::vector<fs::path> paths = {dir / "missing.bin", dir / "folder.bin", dir / "notes.txt",
                                       dir / "pipe.bin", dir / "pipe.s3"};
  for (const fs::path& p : paths) {
    SCOPED_TRACE(p.string());
    FirmwareImage image;
    // A 16-byte buffer is set up first to show that a failed load also drops a buffer it did not
    // create.
    ASSERT_TRUE(image.Allocate(16).ok);  // a previous buffer goes as well
    ImageLoadReport report;
    testing::RecordingProgress progress;
    const Status s = LoadImageFile(p, image, report, &progress);
    EXPECT_FALSE(s.ok);
    EXPECT_NE(s.message.find(p.filename().string()), std::string::npos) << s.message;
    EXPECT_FALSE(image.hasBuffer());
    // No progress is ever shown for a file that is refused.
    EXPECT_FALSE(progress.visible);
  }
}

TEST(ImageLoad, UnreadableFileIsReported) {
  TempDir dir;
  testing::WriteFile(dir / "locked.bin", "secret");
  // No permission bits on the file. The folder is opened to all so that only the file itself
  // refuses the read.
  fs::permissions(dir / "locked.bin", fs::perms::none);
  fs::permissions(dir.path(), fs::perms::all);
  // Root reads the file regardless of permissions, so the check runs without root rights, and 0 is
  // what the test expects when every condition held.
  const int rc = testing::RunWithoutRootRights([&] {
    FirmwareImage image;
    ImageLoadReport report;
    const Status s = LoadImageFile(dir / "locked.bin", image, report);
    return !s.ok && s.message.find("could not") != std::string::npos &&
           s.message.find("locked.bin") != std::string::npos && !image.hasBuffer();
  });
  // Without a way to drop root, the test is skipped instead of failing.
  if (rc == testing::kCannotDropRights) GTEST_SKIP() << "cannot drop root rights here";
  EXPECT_EQ(rc, 0);
}

TEST(ImageLoad, FoldersOnlyReadsNothing) {
  TempDir dir;
  testing::WriteFile(dir / "a.tfs", "abcdef");
  FirmwareImage image;
  ImageLoadReport report;
  // The last argument asks for folders only: a buffer is allocated but the file's six bytes are
  // never read, so the used end stays 0 and the first byte stays zero.
  ASSERT_TRUE(LoadImageFile(dir / "a.tfs", image, report, nullptr, true).ok);
  EXPECT_TRUE(image.hasBuffer());
  EXPECT_EQ(image.usedEnd(), 0u);
  EXPECT_EQ(image.bytes()[0], 0);
}

}  // namespace
}  // namespace korvan
