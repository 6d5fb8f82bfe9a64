#include "firmware/moved_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "firmware/free_space.h"
#include "support/fakes.h"

namespace korvan {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kCapacity = 0x10000;
constexpr std::uint64_t kFreeStart = 0x4000;
constexpr std::uint64_t kFreeEnd = 0x6000;

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// An image of 0x4000 used bytes of made-up data with the free area right behind it, and three
// pointer slots at 0x100, 0x104, 0x108 that point at data at 0x1000, 0x2000, 0x3000.
struct Fixture {
  FirmwareImage image;
  explicit Fixture(std::uint32_t base = 0, std::string mode = "", SlotKind kind = SlotKind::DeviceAddress) {
    EXPECT_TRUE(image.Allocate(kCapacity).ok);
    image.baseAddress = base;
    image.mode = std::move(mode);
    for (std::uint64_t i = 0; i < kFreeStart; ++i) image.bytes()[i] = static_cast<std::uint8_t>(i * 7 + 1);
    image.SetUsedEnd(kFreeStart);
    image.loadedSize = kFreeStart;
    image.freeStart = kFreeStart;
    image.freeEnd = kFreeEnd;
    image.defaultEnd = kFreeStart;
    for (int i = 0; i < 3; ++i) SetSlot(0x100 + 4 * i, 0x1000 + 0x1000 * i, kind);
    image.MarkSaved();
  }
  void SetSlot(std::uint64_t slot, std::uint64_t offset, SlotKind kind) {
    image.ImageWriteU32(slot, static_cast<std::uint32_t>(kind == SlotKind::DeviceAddress ? offset + image.baseAddress
                                                                                        : offset));
  }
  std::uint32_t Slot(std::uint64_t slot) const { return *image.ImageReadU32(slot); }
  Bytes Snapshot() const { return Bytes(image.bytes().begin(), image.bytes().end()); }
};

TEST(MovedBlocks, FirstBlockGoesToTheStartOfTheFreeArea) {
  Fixture f;
  auto placed = AllocMovedBlock(f.image, Text("hello"), 0x100, 0x1000, SlotKind::DeviceAddress);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->payload, kFreeStart + 16);
  EXPECT_EQ(placed->slot, 0x100u);
  EXPECT_TRUE(f.image.ImageMatchAt(kFreeStart, "MBLK"));
  EXPECT_EQ(f.image.ImageReadU32(kFreeStart + 4), 5u);
  EXPECT_EQ(f.image.ImageReadU32(kFreeStart + 8), 0x100u);
  EXPECT_EQ(f.image.ImageReadU32(kFreeStart + 12), 0x1000u);
  EXPECT_TRUE(f.image.ImageMatchAt(kFreeStart + 16, "hello"));
  EXPECT_EQ(f.image.usedEnd(), kFreeStart + 32);
  EXPECT_EQ(f.Slot(0x100), kFreeStart + 16);
  EXPECT_TRUE(f.image.imageModified());
}

TEST(MovedBlocks, ReplacingMovedDataRecordsTheFirstPointer) {
  Fixture f(0x10000000);
  auto first = AllocMovedBlock(f.image, Text("one"), 0x100, 0x1000, SlotKind::DeviceAddress);
  ASSERT_TRUE(first);
  auto second = AllocMovedBlock(f.image, Text("second"), 0x100, first->payload, SlotKind::DeviceAddress);
  ASSERT_TRUE(second);
  // The first block was freed and compacted away, so the new one takes its place.
  EXPECT_EQ(second->payload, kFreeStart + 16);
  EXPECT_EQ(f.image.ImageReadU32(kFreeStart + 12), 0x10001000u);
  EXPECT_EQ(f.Slot(0x100), 0x10000000u + kFreeStart + 16);
  EXPECT_EQ(f.image.usedEnd(), kFreeStart + 32);
}

TEST(MovedBlocks, FreeingTheOnlyBlockGoesBackToTheDefaultEnd) {
  Fixture f;
  f.image.defaultEnd = 0x3F00;
  auto placed = AllocMovedBlock(f.image, Text("x"), 0x104, 0x2000, SlotKind::DeviceAddress);
  ASSERT_TRUE(placed);
  EXPECT_EQ(FreeMovedBlock(f.image, placed->payload, SlotKind::DeviceAddress), 0x2000u);
  EXPECT_EQ(f.image.usedEnd(), 0x3F00u);
  EXPECT_EQ(f.Slot(0x104), 0x2000u);
  EXPECT_FALSE(f.image.ImageMatchAt(kFreeStart, "MBLK"));
}

TEST(MovedBlocks, AMissingDefaultEndFallsBackToTheLoadedSize) {
  Fixture f;
  f.image.defaultEnd = 0;
  auto placed = AllocMovedBlock(f.image, Text("x"), 0x104, 0x2000, SlotKind::DeviceAddress);
  ASSERT_TRUE(placed);
  ASSERT_TRUE(FreeMovedBlock(f.image, placed->payload, SlotKind::DeviceAddress));
  EXPECT_EQ(f.image.usedEnd(), kFreeStart);
  EXPECT_NE(f.image.usedEnd(), 0u);
}

TEST(MovedBlocks, FreeingTheFirstOfThreeMovesTheOthersAndTheirSlots) {
  Fixture f(0x10000000);
  auto a = AllocMovedBlock(f.image, Bytes(20, 0xA1), 0x100, 0x1000, SlotKind::DeviceAddress);
  auto b = AllocMovedBlock(f.image, Bytes(3, 0xB2), 0x104, 0x2000, SlotKind::DeviceAddress);
  auto c = AllocMovedBlock(f.image, Bytes(16, 0xC3), 0x108, 0x3000, SlotKind::DeviceAddress);
  ASSERT_TRUE(a && b && c);
  const std::uint64_t sizeA = 16 + AlignUp16(20);
  EXPECT_EQ(b->payload, a->payload + sizeA);
  const std::uint64_t endBefore = f.image.usedEnd();

  EXPECT_EQ(FreeMovedBlock(f.image, a->payload, SlotKind::DeviceAddress), 0x1000u);
  EXPECT_EQ(f.Slot(0x100), 0x10001000u);
  EXPECT_EQ(f.Slot(0x104), 0x10000000u + b->payload - sizeA);
  EXPECT_EQ(f.Slot(0x108), 0x10000000u + c->payload - sizeA);
  EXPECT_TRUE(f.image.ImageMatchAt(b->payload - sizeA - 16, "MBLK"));
  EXPECT_TRUE(f.image.ImageMatchAt(c->payload - sizeA, std::string(16, '\xC3')));
  EXPECT_EQ(f.image.usedEnd(), endBefore - sizeA);
  // The vacated bytes at the old end are zero again.
  for (std::uint64_t i = f.image.usedEnd(); i < endBefore; ++i) ASSERT_EQ(f.image.bytes()[i], 0) << i;
  EXPECT_EQ(EarlierDataOffset(f.image, b->payload - sizeA), 0x2000u);
}

// Apply twice, restore once: the image is the original byte for byte, for both slot kinds, with
// and without a base address and in both byte orders.
struct RoundTripCase {
  std::uint32_t base;
  const char* mode;
  SlotKind kind;
};
class MovedBlockRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(MovedBlockRoundTrip, ApplyTwiceRestoreOnceIsByteIdentical) {
  const auto c = GetParam();
  Fixture f(c.base, c.mode, c.kind);
  const Bytes original = f.Snapshot();
  const std::uint64_t originalEnd = f.image.usedEnd();

  // Another resource stays moved while the one under test is replaced twice and restored.
  auto other = AllocMovedBlock(f.image, Bytes(40, 0x77), 0x108, 0x3000, c.kind);
  ASSERT_TRUE(other);
  std::uint64_t data = 0x1000;
  for (int round = 0; round < 2; ++round) {
    auto placed = AllocMovedBlock(f.image, Bytes(10 + 30 * round, 0x50 + round), 0x100, data, c.kind);
    ASSERT_TRUE(placed);
    data = placed->payload;
  }
  ASSERT_EQ(FreeMovedBlock(f.image, data, c.kind), 0x1000u);
  auto otherNow = f.image.ImageReadU32(0x108);
  ASSERT_TRUE(otherNow);
  const std::uint64_t otherData = c.kind == SlotKind::DeviceAddress ? *otherNow - c.base : *otherNow;
  ASSERT_EQ(FreeMovedBlock(f.image, otherData, c.kind), 0x3000u);

  EXPECT_EQ(f.image.usedEnd(), originalEnd);
  EXPECT_TRUE(f.Snapshot() == original);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MovedBlockRoundTrip,
    ::testing::Values(RoundTripCase{0, "", SlotKind::DeviceAddress}, RoundTripCase{0, "", SlotKind::Offset},
                      RoundTripCase{0x10000000, "", SlotKind::DeviceAddress},
                      RoundTripCase{0x10000000, "", SlotKind::Offset},
                      RoundTripCase{0x10000000, "D500", SlotKind::DeviceAddress},
                      RoundTripCase{0x10000000, "C100", SlotKind::Offset}));

TEST(MovedBlocks, OffsetSlotsAreRestoredAsOffsets) {
  Fixture f(0x10000000, "", SlotKind::Offset);
  ASSERT_EQ(f.Slot(0x100), 0x1000u);
  auto placed = AllocMovedBlock(f.image, Text("icon"), 0x100, 0x1000, SlotKind::Offset);
  ASSERT_TRUE(placed);
  EXPECT_EQ(f.Slot(0x100), placed->payload);
  // The header keeps the device address of the earlier data, as every block does.
  EXPECT_EQ(f.image.ImageReadU32(placed->payload - 4), 0x10001000u);
  EXPECT_EQ(FreeMovedBlock(f.image, placed->payload, SlotKind::Offset), 0x1000u);
  EXPECT_EQ(f.Slot(0x100), 0x1000u);
}

TEST(MovedBlocks, NoRoomLeavesEveryByteAsItWas) {
  Fixture f;
  auto a = AllocMovedBlock(f.image, Bytes(0x100, 0xAA), 0x100, 0x1000, SlotKind::DeviceAddress);
  ASSERT_TRUE(a);
  f.image.MarkSaved();
  const Bytes before = f.Snapshot();
  const std::uint64_t endBefore = f.image.usedEnd();

  // Replacing the moved resource with data that does not fit even after its old block is gone:
  // the old block must not have been freed, and the failure comes back for the caller to show.
  auto tooBig = AllocMovedBlock(f.image, Bytes(kFreeEnd - kFreeStart, 1), 0x100, a->payload, SlotKind::DeviceAddress);
  EXPECT_FALSE(tooBig);
  EXPECT_FALSE(tooBig.status.ok);
  EXPECT_NE(tooBig.status.message.find("no room left"), std::string::npos) << tooBig.status.message;
  EXPECT_TRUE(f.Snapshot() == before);
  EXPECT_EQ(f.image.usedEnd(), endBefore);
  EXPECT_FALSE(f.image.imageModified());
  EXPECT_EQ(f.Slot(0x100), a->payload);
}

TEST(MovedBlocks, TheFitTestCountsThePaddingAndTheCapacity) {
  Fixture f;
  f.image.freeEnd = kFreeEnd - 8;
  // 16 + 0x1FE5 bytes end before freeEnd, but the padding takes the block past it.
  EXPECT_FALSE(AllocMovedBlock(f.image, Bytes(0x1FE5, 1), 0x100, 0x1000, SlotKind::DeviceAddress));
  EXPECT_TRUE(AllocMovedBlock(f.image, Bytes(0x1FE0, 1), 0x100, 0x1000, SlotKind::DeviceAddress));

  Fixture g;
  g.image.freeEnd = kCapacity * 4;  // clamped to the capacity
  EXPECT_FALSE(AllocMovedBlock(g.image, Bytes(kCapacity - kFreeStart - 15, 1), 0x100, 0x1000,
                               SlotKind::DeviceAddress));
  EXPECT_TRUE(AllocMovedBlock(g.image, Bytes(kCapacity - kFreeStart - 16, 1), 0x100, 0x1000,
                              SlotKind::DeviceAddress));
  EXPECT_EQ(g.image.usedEnd(), kCapacity);

  Fixture h;
  h.image.SetUsedEnd(kFreeEnd + 16);  // the used end already lies past the free area
  EXPECT_FALSE(AllocMovedBlock(h.image, Text("a"), 0x100, 0x1000, SlotKind::DeviceAddress));
}

TEST(MovedBlocks, ASecondFreeIsRefused) {
  Fixture f;
  auto a = AllocMovedBlock(f.image, Text("a"), 0x100, 0x1000, SlotKind::DeviceAddress);
  auto b = AllocMovedBlock(f.image, Text("b"), 0x104, 0x2000, SlotKind::DeviceAddress);
  ASSERT_TRUE(a && b);
  // Mark a freed by hand without compacting: freeing it again must not restore the slot.
  f.SetSlot(0x100, 0x1234, SlotKind::DeviceAddress);
  f.image.ImageWriteU32(a->payload - 4, 0);
  const Bytes before = f.Snapshot();
  EXPECT_FALSE(FreeMovedBlock(f.image, a->payload, SlotKind::DeviceAddress));
  EXPECT_TRUE(f.Snapshot() == before);
  // Freeing b compacts the stale freed block away too.
  ASSERT_TRUE(FreeMovedBlock(f.image, b->payload, SlotKind::DeviceAddress));
  EXPECT_EQ(f.Slot(0x100), 0x1234u);
  EXPECT_EQ(f.Slot(0x104), 0x2000u);
  EXPECT_EQ(f.image.usedEnd(), kFreeStart);
}

TEST(MovedBlocks, AFreeWithTheWrongSlotKindIsRefused) {
  Fixture f(0x10000000);
  auto a = AllocMovedBlock(f.image, Text("a"), 0x100, 0x1000, SlotKind::DeviceAddress);
  ASSERT_TRUE(a);
  const Bytes before = f.Snapshot();
  EXPECT_FALSE(FreeMovedBlock(f.image, a->payload, SlotKind::Offset));
  EXPECT_TRUE(f.Snapshot() == before);
}

TEST(MovedBlocks, CompactionLeavesForeignDataAndForeignSlotsAlone) {
  Fixture f;
  auto a = AllocMovedBlock(f.image, Bytes(8, 0xA1), 0x100, 0x1000, SlotKind::DeviceAddress);
  auto b = AllocMovedBlock(f.image, Bytes(8, 0xB2), 0x104, 0x2000, SlotKind::DeviceAddress);
  ASSERT_TRUE(a && b);
  // A patch put its own bytes at a fixed free-area offset behind the blocks, and a block after it.
  const std::uint64_t foreign = f.image.usedEnd() + 0x40;
  f.image.SetUsedEnd(foreign + 0x20);
  f.image.ImageFill(foreign, 0x20, 0xEE);
  auto c = AllocMovedBlock(f.image, Bytes(8, 0xC3), 0x108, 0x3000, SlotKind::DeviceAddress);
  ASSERT_TRUE(c);
  // b's slot was redirected by someone else: compaction must not lower it.
  f.SetSlot(0x104, 0x2F00, SlotKind::DeviceAddress);

  ASSERT_TRUE(FreeMovedBlock(f.image, a->payload, SlotKind::DeviceAddress));
  EXPECT_TRUE(f.image.ImageMatchAt(foreign, std::string(0x20, '\xEE')));
  EXPECT_EQ(f.Slot(0x104), 0x2F00u);
  EXPECT_TRUE(f.image.ImageMatchAt(b->payload - 32 - 16, "MBLK"));  // b moved down over a
  EXPECT_TRUE(f.image.ImageMatchAt(c->payload - 16, "MBLK"));       // c stayed behind the patch
  EXPECT_EQ(f.Slot(0x108), c->payload);
}

TEST(MovedBlocks, ASlotInsideAMovedBlockMovesWithIt) {
  Fixture f(0x10000000);
  // x, then a record r (a picture-table entry moved as a whole), then a picture whose slot lies
  // inside r's payload.
  auto x = AllocMovedBlock(f.image, Bytes(24, 0x11), 0x100, 0x1000, SlotKind::DeviceAddress);
  auto r = AllocMovedBlock(f.image, Bytes(8, 0), 0x104, 0x2000, SlotKind::DeviceAddress);
  ASSERT_TRUE(x && r);
  const std::uint64_t innerSlot = r->payload + 4;
  f.SetSlot(innerSlot, 0x3000, SlotKind::DeviceAddress);
  auto pic = AllocMovedBlock(f.image, Bytes(12, 0x99), innerSlot, 0x3000, SlotKind::DeviceAddress);
  ASSERT_TRUE(pic);

  ASSERT_TRUE(FreeMovedBlock(f.image, x->payload, SlotKind::DeviceAddress));
  const std::uint64_t shift = 16 + 32;
  const std::uint64_t newInner = innerSlot - shift;
  EXPECT_EQ(f.image.ImageReadU32(pic->payload - shift - 8), newInner);
  EXPECT_EQ(f.Slot(newInner), 0x10000000u + pic->payload - shift);
  // And the inner picture can still be restored.
  EXPECT_EQ(FreeMovedBlock(f.image, pic->payload - shift, SlotKind::DeviceAddress), 0x3000u);
  EXPECT_EQ(f.Slot(newInner), 0x10003000u);
}

// Headers that lie about themselves: no crash, no write outside, nothing changed.
TEST(MovedBlocks, MalformedHeadersAreForeignData) {
  struct Bad {
    std::uint32_t length, slot, earlier;
  };
  const Bad cases[] = {
      {0xFFFFFFF8u, 0x100, 0x1000},  // length wraps a 32-bit sum
      {0x1000, 0x100, 0x1000},       // payload past usedEnd
      {8, 0xFFFFFFFEu, 0x1000},      // slot outside
      {8, static_cast<std::uint32_t>(kFreeStart + 20), 0x1000},  // slot inside its own block
      {8, static_cast<std::uint32_t>(kFreeStart + 0x20), 0x1000},  // slot past usedEnd
  };
  for (const Bad& bad : cases) {
    Fixture f;
    f.image.SetUsedEnd(kFreeStart + 0x20);
    f.image.ImageWriteBytes(kFreeStart, std::string_view("MBLK"));
    f.image.ImageWriteU32(kFreeStart + 4, bad.length);
    f.image.ImageWriteU32(kFreeStart + 8, bad.slot);
    f.image.ImageWriteU32(kFreeStart + 12, bad.earlier);
    f.SetSlot(0x100, kFreeStart + 16, SlotKind::DeviceAddress);
    const Bytes before = f.Snapshot();
    EXPECT_FALSE(MovedBlockOfData(f.image, kFreeStart + 16)) << bad.length;
    EXPECT_FALSE(FreeMovedBlock(f.image, kFreeStart + 16, SlotKind::DeviceAddress));
    EXPECT_FALSE(EarlierDataOffset(f.image, kFreeStart + 16));
    CompactMovedBlocks(f.image);
    EXPECT_TRUE(f.Snapshot() == before);
    // A new block goes behind the foreign bytes.
    auto placed = AllocMovedBlock(f.image, Text("ok"), 0x104, kFreeStart + 16, SlotKind::DeviceAddress);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->payload, kFreeStart + 0x30);
  }
  // Earlier address below the base: cannot be restored.
  Fixture g(0x10000000);
  auto a = AllocMovedBlock(g.image, Text("a"), 0x100, 0x1000, SlotKind::DeviceAddress);
  ASSERT_TRUE(a);
  g.image.ImageWriteU32(a->payload - 4, 0x0FFFFFFF);
  const Bytes before = g.Snapshot();
  EXPECT_FALSE(FreeMovedBlock(g.image, a->payload, SlotKind::DeviceAddress));
  EXPECT_TRUE(g.Snapshot() == before);
  EXPECT_FALSE(FreeMovedBlock(g.image, 3, SlotKind::DeviceAddress));  // below 16
}

TEST(MovedBlocks, RandomFreeAreasNeverBreakTheBounds) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 200; ++round) {
    Fixture f;
    const std::uint64_t end = kFreeStart + 16 * (1 + rng() % 200);
    f.image.SetUsedEnd(end);
    for (std::uint64_t p = kFreeStart; p < end; ++p) f.image.bytes()[p] = static_cast<std::uint8_t>(rng() % 4);
    for (std::uint64_t p = kFreeStart; p + 16 <= end; p += 16) {
      if (rng() % 3 != 0) continue;
      f.image.ImageWriteBytes(p, std::string_view("MBLK"));
      f.image.ImageWriteU32(p + 4, rng() % 3 == 0 ? static_cast<std::uint32_t>(rng()) : rng() % 64);
      f.image.ImageWriteU32(p + 8, rng() % 2 ? static_cast<std::uint32_t>(0x100 + 4 * (rng() % 3))
                                             : static_cast<std::uint32_t>(rng()));
      f.image.ImageWriteU32(p + 12, rng() % 4 == 0 ? 0 : static_cast<std::uint32_t>(rng() % kFreeStart));
    }
    CompactMovedBlocks(f.image);
    for (std::uint64_t p = kFreeStart; p < f.image.usedEnd(); p += 16) {
      FreeMovedBlock(f.image, p + 16, SlotKind::DeviceAddress);
      WriteInPlace(f.image, p + 16, Text("z"));
      StringRoomAt(f.image, p + 16);
    }
    AllocMovedBlock(f.image, Text("payload"), 0x100, *f.image.ImageReadU32(0x100), SlotKind::DeviceAddress);
    RecomputeUsedEnd(f.image);
    ASSERT_LE(f.image.usedEnd(), f.image.capacity());
    ASSERT_NE(f.image.usedEnd(), 0u);
  }
}

TEST(MovedBlocks, StringRoomCountsTheZerosAfterTheString) {
  Fixture f;
  f.image.ImageWriteBytes(0x200, std::string_view("AB\0\0\0X", 6));
  EXPECT_EQ(StringRoomAt(f.image, 0x200), 4u);
  // Zeros that run on into the free area stop at its start.
  f.image.SetUsedEnd(kFreeStart + 0x100);
  f.image.ImageFill(kFreeStart - 8, 8, 0);
  f.image.ImageWriteBytes(kFreeStart - 8, std::string_view("Q"));
  EXPECT_EQ(StringRoomAt(f.image, kFreeStart - 8), 7u);
  // No terminator before usedEnd: no room.
  f.image.ImageFill(0x3000, kFreeStart - 0x3000, 'x');
  EXPECT_EQ(StringRoomAt(f.image, 0x3000), 0u);
  EXPECT_EQ(StringRoomAt(f.image, kCapacity + 5), 0u);
  // A string inside a moved block is measured at its earlier place.
  auto placed = AllocMovedBlock(f.image, Text("new text\0"), 0x100, 0x200, SlotKind::DeviceAddress);
  ASSERT_TRUE(placed);
  EXPECT_EQ(StringRoomAt(f.image, placed->payload), 4u);
}

TEST(MovedBlocks, WriteInPlaceRefusesMoreThanTheRoom) {
  Fixture f;
  f.image.ImageWriteBytes(0x200, std::string_view("AB\0\0\0X", 6));
  const Bytes before = f.Snapshot();
  EXPECT_FALSE(WriteInPlace(f.image, 0x200, Text("ABCDE")));
  // A room given by the caller is capped at the free area.
  EXPECT_FALSE(WriteInPlace(f.image, kFreeStart - 2, Text("ABCDE"), 0x100000));
  EXPECT_TRUE(f.Snapshot() == before);
  EXPECT_TRUE(WriteInPlace(f.image, 0x200, Text("CD")));
  EXPECT_TRUE(f.image.ImageMatchAt(0x200, std::string_view("CD\0\0\0X", 6)));

  // A string that had been moved: writing in place frees the block and points the slot back.
  f.SetSlot(0x104, 0x200, SlotKind::DeviceAddress);
  auto placed = AllocMovedBlock(f.image, Text("longer text"), 0x104, 0x200, SlotKind::DeviceAddress);
  ASSERT_TRUE(placed);
  const Bytes moved = f.Snapshot();
  EXPECT_FALSE(WriteInPlace(f.image, placed->payload, Text("TOOLONG")));
  EXPECT_TRUE(f.Snapshot() == moved);
  EXPECT_TRUE(WriteInPlace(f.image, placed->payload, Text("EFGH")));
  EXPECT_EQ(f.Slot(0x104), 0x200u);
  EXPECT_TRUE(f.image.ImageMatchAt(0x200, std::string_view("EFGH\0X", 6)));
  EXPECT_EQ(f.image.usedEnd(), kFreeStart);
}

TEST(MovedBlocks, RecomputeFindsTheEndOfTheLastBlock) {
  Fixture f;
  auto a = AllocMovedBlock(f.image, Bytes(40, 1), 0x100, 0x1000, SlotKind::DeviceAddress);
  ASSERT_TRUE(a);
  const std::uint64_t blockEnd = f.image.usedEnd();
  f.image.MarkSaved();
  testing::ScriptedPrompter prompter;
  auto same = RecomputeDataEnd(f.image, prompter);
  EXPECT_FALSE(same.changed());
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].flags & mb::IconMask, mb::IconWarning);
  EXPECT_EQ(prompter.boxes[0].caption, "");  // the application's boxes give the title
  EXPECT_FALSE(f.image.imageModified());

  // A whole-flash image: usedEnd is the file size far behind the blocks.
  f.image.SetUsedEnd(kCapacity);
  auto r = RecomputeDataEnd(f.image, prompter);
  EXPECT_EQ(r.oldEnd, kCapacity);
  EXPECT_EQ(r.newEnd, blockEnd);
  EXPECT_EQ(f.image.usedEnd(), blockEnd);
  EXPECT_TRUE(f.image.imageModified());
  ASSERT_EQ(prompter.boxes.size(), 2u);
  EXPECT_NE(prompter.boxes[1].text.find("64 KB"), std::string::npos);

  // No block at all: the default end.
  Fixture g;
  g.image.SetUsedEnd(kCapacity);
  EXPECT_EQ(RecomputeUsedEnd(g.image).newEnd, kFreeStart);
}

TEST(MovedBlocks, FreeSpaceNumbers) {
  Fixture f;
  auto g = BinaryFreeSpace(f.image);
  EXPECT_EQ(g.freeBytes, kFreeEnd - kFreeStart);
  EXPECT_EQ(g.usedBytes, 0u);
  AllocMovedBlock(f.image, Bytes(16, 1), 0x100, 0x1000, SlotKind::DeviceAddress);
  g = BinaryFreeSpace(f.image);
  EXPECT_EQ(g.usedBytes, 32u);
  EXPECT_EQ(g.freeBytes, kFreeEnd - kFreeStart - 32);
  EXPECT_EQ(g.maximum, kFreeEnd - kFreeStart);
  EXPECT_EQ(g.position, 32u);
  f.image.SetUsedEnd(kCapacity);  // past freeEnd: floored
  EXPECT_EQ(BinaryFreeSpace(f.image).freeBytes, 0u);
  auto t = TfsFreeSpace(f.image, 0);
  EXPECT_EQ(t.usedBytes, kCapacity);
  EXPECT_EQ(t.freeBytes, (16u << 20) - kCapacity);
  EXPECT_EQ(TfsFreeSpace(f.image, 100).freeBytes, 0u);
}

}  // namespace
}  // namespace korvan
