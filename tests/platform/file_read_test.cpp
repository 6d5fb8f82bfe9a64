#include "platform/file_read.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/address_sanitizer.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

TEST(ReadWholeFile, RegularFileIsReadWhole) {
  TempDir dir;
  const std::string bytes = std::string("a\0b", 3) + std::string(200000, 'x');
  WriteFile(dir / "f.bin", bytes);
  std::string out;
  ASSERT_TRUE(ReadWholeFile(dir / "f.bin", out).ok);
  EXPECT_EQ(out, bytes);
  ASSERT_TRUE(ReadWholeFile(dir / "f.bin", out, bytes.size()).ok);  // exactly at the cap
  EXPECT_EQ(out, bytes);
  FileBytes whole;
  ASSERT_TRUE(ReadWholeFile(dir / "f.bin", whole).ok);
  EXPECT_EQ(whole.text(), bytes);
  ASSERT_TRUE(ReadWholeFile(dir / "f.bin", whole, bytes.size()).ok);
  EXPECT_EQ(whole.text(), bytes);
  WriteFile(dir / "empty", "");
  ASSERT_TRUE(ReadWholeFile(dir / "empty", whole).ok);
  EXPECT_TRUE(whole.empty());
}

// A file that says it is empty but is not (as the kernel's own files do) is read to its end, as
// one that grows while it is read would be; the cap still holds.
TEST(ReadWholeFile, AFileLongerThanItsSizeIsReadToItsEnd) {
  std::string out;
  FileBytes whole;
  ASSERT_TRUE(ReadWholeFile("/proc/self/maps", out).ok);
  ASSERT_TRUE(ReadWholeFile("/proc/version", whole).ok);
  EXPECT_GT(out.size(), 100u);
  EXPECT_NE(out.find("[stack]"), std::string::npos);
  ASSERT_GT(whole.size(), 10u);
  EXPECT_EQ(whole.text().substr(0, 5), "Linux");
  std::string again;
  ASSERT_TRUE(ReadWholeFile("/proc/version", again).ok);
  EXPECT_EQ(whole.text(), again);
  EXPECT_FALSE(ReadWholeFile("/proc/self/maps", out, 100).ok);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(ReadWholeFile("/proc/self/maps", whole, 100).ok);
  EXPECT_TRUE(whole.empty());
}

// None of these may hang (a FIFO without a writer) or read without end (/dev/zero).
TEST(ReadWholeFile, OnlyRegularFilesWithinTheCapAreRead) {
  TempDir dir;
  WriteFile(dir / "big.txt", std::string(1001, 'x'));
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "Korvan.ini").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::uint64_t limit;
    const char* said;
  };
  const Case cases[] = {
      {dir / "Korvan.ini", kTextFileLimit, "not a regular file"},
      {"/dev/zero", kReadFileLimit, "not a regular file"},
      {dir / "folder", kReadFileLimit, "is a folder"},
      {dir / "big.txt", 1000, "larger than"},
      {dir / "missing", kReadFileLimit, "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::string out = "old";
    const Status s = ReadWholeFile(c.path, out, c.limit);
    EXPECT_FALSE(s.ok);
    EXPECT_NE(s.message.find(c.said), std::string::npos) << s.message;
    EXPECT_NE(s.message.find(c.path.string()), std::string::npos) << s.message;
    EXPECT_TRUE(out.empty());
    FileBytes whole;
    const Status b = ReadWholeFile(c.path, whole, c.limit);
    EXPECT_FALSE(b.ok);
    EXPECT_EQ(b.message, s.message);
    EXPECT_TRUE(whole.empty());
  }
}

TEST(RegularFile, NoFollowRefusesALinkAndOpensInAFolder) {
  TempDir dir;
  WriteFile(dir / "real", "data");
  fs::create_symlink(dir / "real", dir / "link");
  RegularFile f;
  EXPECT_TRUE(f.Open(dir / "link").ok);  // followed unless asked not to
  const Status s = f.Open(dir / "link", true);
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.message.find("symbolic link"), std::string::npos) << s.message;
  EXPECT_EQ(f.openError(), ELOOP);

  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  ASSERT_TRUE(f.Open("real", true, folder).ok);
  ::close(folder);
  EXPECT_EQ(f.size(), 4u);
  EXPECT_EQ(f.owner(), ::geteuid());
  char buf[8] = {};
  std::size_t got = 0;
  ASSERT_TRUE(f.Read(buf, sizeof buf, got).ok);
  EXPECT_EQ(std::string(buf, got), "data");
}

TEST(RegularFile, ReadAtLeavesThePositionAndStopsAtTheEnd) {
  TempDir dir;
  WriteFile(dir / "f", "0123456789");
  RegularFile f;
  ASSERT_TRUE(f.Open(dir / "f").ok);
  char buf[8] = {};
  std::size_t got = 0;
  ASSERT_TRUE(f.ReadAt(buf, 4, 3, got).ok);
  EXPECT_EQ(std::string(buf, got), "3456");
  ASSERT_TRUE(f.ReadAt(buf, sizeof buf, 7, got).ok);
  EXPECT_EQ(std::string(buf, got), "789");
  ASSERT_TRUE(f.ReadAt(buf, sizeof buf, 20, got).ok);
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(f.Read(buf, 2, got).ok);
  EXPECT_EQ(std::string(buf, got), "01");
}

// Sizes around the point where a buffer becomes a mapping of its own: every byte reads as zero and
// can be written up to the end, a large one starts on a 2 MiB boundary (so huge pages cover all
// of it; the sanitized build keeps heap blocks), and a moved buffer is owned once.
TEST(LargeBuffer, ZeroFilledWritableAndAlignedWhenLarge) {
  constexpr std::size_t kHuge = 2u << 20;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, kHuge - 1, kHuge, kHuge + 1,
                                 3 * kHuge + 4097}) {
    SCOPED_TRACE(size);
    LargeBuffer b = LargeBuffer::Allocate(size);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.size(), size);
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < size; ++i) nonZero += b.data()[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    if (size >= kHuge && !kAddressSanitizer) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % kHuge, 0u);
    }
    if (size != 0) {
      b.data()[0] = 1;
      b.data()[size - 1] = 2;
    }
    LargeBuffer moved = std::move(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.size(), 0u);
    ASSERT_FALSE(moved.empty());
    if (size != 0) {
      EXPECT_EQ(moved.data()[0], size == 1 ? 2 : 1);
      EXPECT_EQ(moved.data()[size - 1], 2);
    }
    moved.reset();
    EXPECT_TRUE(moved.empty());
  }
}

// A whole-file read into a buffer of the file's size, on either side of that point.
TEST(ReadWholeFile, LargeFilesReadWholeIntoFileBytes) {
  TempDir dir;
  for (const std::size_t size : {std::size_t{100}, std::size_t{(2u << 20) + 3}}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
    WriteFile(dir / "f", bytes);
    FileBytes out;
    ASSERT_TRUE(ReadWholeFile(dir / "f", out).ok);
    EXPECT_EQ(out.text(), bytes);
  }
}

}  // namespace
}  // namespace korvan
