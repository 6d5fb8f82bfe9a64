#include "firmware/firmware_image.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string_view>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace korvan {
namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

FirmwareImage MakeImage(std::uint64_t capacity, std::string mode = "") {
  FirmwareImage image;
  EXPECT_TRUE(image.Allocate(capacity).ok);
  image.mode = std::move(mode);
  return image;
}

// One table over every access width, direction, mode and the forced big-endian read.
struct OrderCase {
  const char* mode;
  char op;  // 'r' 16-bit read, 'R' 32-bit read, 'w' 16-bit write, 'W' 32-bit write
  bool force;
  std::uint32_t expected;  // for reads: the value; for writes: the four bytes at 8 read big-endian
};

class ByteOrderTable : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ByteOrderTable, ReadsAndWritesInTheImageByteOrder) {
  const OrderCase c = GetParam();
  FirmwareImage image = MakeImage(64, c.mode);
  const std::array<std::uint8_t, 4> bytes{0x11, 0x22, 0x33, 0x44};
  ASSERT_TRUE(image.ImageWriteBytes(8, bytes));
  switch (c.op) {
    case 'r':
      EXPECT_EQ(image.ImageReadU16(8, c.force), c.expected);
      break;
    case 'R':
      EXPECT_EQ(image.ImageReadU32(8, c.force), c.expected);
      break;
    case 'w':
      ASSERT_TRUE(image.ImageWriteU16(8, 0xFFFFA1B2u));
      EXPECT_EQ(image.ImageReadU32(8, true), c.expected);
      break;
    case 'W':
      ASSERT_TRUE(image.ImageWriteU32(8, 0xA1B2C3D4u));
      EXPECT_EQ(image.ImageReadU32(8, true), c.expected);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllModes, ByteOrderTable,
    ::testing::Values(
        OrderCase{"", 'r', false, 0x1122}, OrderCase{"", 'r', true, 0x1122},
        OrderCase{"", 'R', false, 0x11223344}, OrderCase{"", 'R', true, 0x11223344},
        OrderCase{"", 'w', false, 0xA1B23344}, OrderCase{"", 'W', false, 0xA1B2C3D4},
        OrderCase{"C100", 'r', false, 0x2211}, OrderCase{"C100", 'r', true, 0x1122},
        OrderCase{"C100", 'R', false, 0x44332211}, OrderCase{"C100", 'R', true, 0x11223344},
        OrderCase{"C100", 'w', false, 0xB2A13344}, OrderCase{"C100", 'W', false, 0xD4C3B2A1},
        OrderCase{"D500", 'r', false, 0x2211}, OrderCase{"D500", 'r', true, 0x1122},
        OrderCase{"D500", 'R', false, 0x44332211}, OrderCase{"D500", 'R', true, 0x11223344},
        OrderCase{"D500", 'w', false, 0xB2A13344}, OrderCase{"D500", 'W', false, 0xD4C3B2A1},
        // Any other mode text is big-endian.
        OrderCase{"c100", 'R', false, 0x11223344}, OrderCase{"X", 'W', false, 0xA1B2C3D4}));

TEST(FirmwareImage, SixteenBitReadsAreNotSignExtended) {
  FirmwareImage image = MakeImage(16);
  image.ImageWriteU16(0, 0xFFFE);
  EXPECT_EQ(image.ImageReadU16(0), 0xFFFEu);
}

TEST(FirmwareImage, BufferWritesFollowTheImageByteOrder) {
  FirmwareImage be = MakeImage(16);
  FirmwareImage le = MakeImage(16, "D500");
  std::vector<std::uint8_t> target(6, 0);
  ASSERT_TRUE(be.BufferWriteU32(target, 0x01020304, 1));
  EXPECT_EQ(target, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 0}));
  ASSERT_TRUE(le.BufferWriteU16(target, 0xAABB, 4));
  EXPECT_EQ(target[4], 0xBB);
  EXPECT_EQ(target[5], 0xAA);
  EXPECT_FALSE(le.BufferWriteU32(target, 1, 3));
  EXPECT_FALSE(le.BufferWriteU16(target, 1, kMax64));
}

TEST(FirmwareImage, AccessOutsideTheBufferFailsWithoutTouchingIt) {
  FirmwareImage image = MakeImage(32);
  image.ImageFill(0, 32, 0x5A);
  const std::vector<std::uint8_t> before(image.bytes().begin(), image.bytes().end());
  EXPECT_TRUE(image.ImageReadU32(28).has_value());
  EXPECT_FALSE(image.ImageReadU32(29).has_value());
  EXPECT_FALSE(image.ImageReadU16(31).has_value());
  EXPECT_FALSE(image.ImageReadU8(32).has_value());
  // Offsets that would wrap a 32- or 64-bit sum.
  EXPECT_FALSE(image.ImageReadU32(0xFFFFFFFFull).has_value());
  EXPECT_FALSE(image.ImageReadU32(kMax64 - 1).has_value());
  EXPECT_FALSE(image.ImageWriteU32(29, 0));
  EXPECT_FALSE(image.ImageWriteU16(kMax64, 0));
  EXPECT_FALSE(image.ImageWriteBytes(30, std::string_view("abc")));
  EXPECT_FALSE(image.ImageFill(1, kMax64, 0));
  EXPECT_FALSE(image.View(16, 17).has_value());
  EXPECT_EQ(std::vector<std::uint8_t>(image.bytes().begin(), image.bytes().end()), before);
}

TEST(FirmwareImage, ImageMatchAtStaysInsideTheBuffer) {
  FirmwareImage image = MakeImage(16);
  image.ImageWriteBytes(12, std::string_view("MBLK"));
  EXPECT_TRUE(image.ImageMatchAt(12, "MBLK"));
  EXPECT_FALSE(image.ImageMatchAt(13, "BLK?"));
  EXPECT_TRUE(image.ImageMatchAt(5, ""));
  EXPECT_TRUE(image.ImageMatchAt(16, ""));
  EXPECT_FALSE(image.ImageMatchAt(17, ""));
  EXPECT_FALSE(image.ImageMatchAt(14, std::string_view("LK\0\0", 4)));
  EXPECT_FALSE(image.ImageMatchAt(kMax64 - 1, "ab"));
  FirmwareImage none;
  EXPECT_FALSE(none.ImageMatchAt(0, ""));
  EXPECT_FALSE(none.ImageReadU16(0).has_value());
}

TEST(FirmwareImage, UsedEndNeverExceedsTheCapacity) {
  FirmwareImage image = MakeImage(100);
  EXPECT_TRUE(image.SetUsedEnd(100));
  EXPECT_FALSE(image.SetUsedEnd(101));
  EXPECT_EQ(image.usedEnd(), 100u);
  EXPECT_TRUE(image.InsideUsed(96, 4));
  EXPECT_FALSE(image.InsideUsed(97, 4));
}

TEST(FirmwareImage, RoundingHelpersDoNotWrapAtTwoToTheThirtyTwo) {
  EXPECT_EQ(AlignUp16(0), 0u);
  EXPECT_EQ(AlignUp16(16), 16u);
  EXPECT_EQ(AlignUp16(17), 32u);
  EXPECT_EQ(AlignUp16(0xFFFFFFF9ull), 0x100000000ull);
  EXPECT_EQ(RoundUpTo((16ull << 20) + 1, 16ull << 20), 32ull << 20);
  EXPECT_EQ(RoundUpTo(0xFFFFFFFFull, 0x1000000), 0x100000000ull);
  EXPECT_EQ(RoundUpTo(0, 7), 0u);
  EXPECT_EQ(RoundUpTo(5, 0), 5u);
  EXPECT_GE(AlignUp16(kMax64), kMax64 - 15);  // saturates, never wraps to a small value
  EXPECT_GT(RoundUpTo(kMax64 - 3, 16), 1u);
  EXPECT_EQ(Swap32(0x11223344), 0x44332211u);
  EXPECT_EQ(Swap16(0xA1B2), 0xB2A1);
}

TEST(FirmwareImage, PointersBelowTheBaseAreOutside) {
  FirmwareImage image = MakeImage(0x1000);
  image.baseAddress = 0x10000000;
  EXPECT_EQ(image.PointerToOffset(0x10000340), 0x340u);
  EXPECT_FALSE(image.PointerToOffset(0x0FFFFFFF).has_value());
  EXPECT_FALSE(image.PointerToOffset(0).has_value());
  EXPECT_EQ(image.OffsetToPointer(0x340), 0x10000340u);
  image.baseAddress = 0xFFFFFF00u;
  EXPECT_EQ(image.OffsetToPointer(0xFF), 0xFFFFFFFFu);
  EXPECT_FALSE(image.OffsetToPointer(0x100).has_value());
}

TEST(FirmwareImage, ManyImagesLiveSideBySide) {
  FirmwareImage a = MakeImage(16);
  FirmwareImage b = MakeImage(16, "C100");
  a.ImageWriteU32(0, 0x01020304);
  b.ImageWriteU32(0, 0x01020304);
  EXPECT_EQ(a.bytes()[0], 0x01);
  EXPECT_EQ(b.bytes()[0], 0x04);
  a.Release();
  EXPECT_FALSE(a.hasBuffer());
  EXPECT_EQ(a.capacity(), 0u);
  EXPECT_EQ(b.ImageReadU32(0), 0x01020304u);
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

// No writer has to remember the modified flag: every write through the accessors sets it.
TEST(FirmwareImageModified, EveryAccessorWriteCountsAndReadsDoNot) {
  FirmwareImage image;
  ASSERT_TRUE(image.Allocate(64).ok);
  image.SetUsedEnd(32);
  image.MarkSaved();
  EXPECT_FALSE(image.imageModified());
  const std::vector<std::uint8_t> two = {1, 2};
  struct Write {
    const char* name;
    std::function<bool(FirmwareImage&)> run;
  };
  const Write writes[] = {
      {"u32", [](FirmwareImage& i) { return i.ImageWriteU32(4, 7); }},
      {"u16", [](FirmwareImage& i) { return i.ImageWriteU16(4, 7); }},
      {"bytes", [&](FirmwareImage& i) { return i.ImageWriteBytes(4, two); }},
      {"text", [](FirmwareImage& i) { return i.ImageWriteBytes(4, std::string_view("ab")); }},
      {"fill", [](FirmwareImage& i) { return i.ImageFill(4, 8, 0xFF); }},
      {"view", [](FirmwareImage& i) { return i.MutableView(4, 8).has_value(); }},
      {"used end", [](FirmwareImage& i) { return i.SetUsedEnd(i.usedEnd() + 16); }},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.name);
    image.MarkSaved();
    ASSERT_TRUE(w.run(image));
    EXPECT_TRUE(image.imageModified());
  }
  image.MarkSaved();
  // Refused writes, reads and the same used end change nothing.
  EXPECT_FALSE(image.ImageWriteU32(62, 1));
  EXPECT_FALSE(image.ImageFill(60, 8, 0));
  EXPECT_FALSE(image.MutableView(60, 8).has_value());
  EXPECT_FALSE(image.SetUsedEnd(65));
  EXPECT_TRUE(image.SetUsedEnd(image.usedEnd()));
  (void)image.ImageReadU32(4);
  (void)image.View(0, 8);
  EXPECT_FALSE(image.imageModified());
  image.MarkModified();
  EXPECT_TRUE(image.imageModified());
  image.Reset();
  EXPECT_FALSE(image.imageModified());
}

}  // namespace
}  // namespace korvan
