/*
 * Manages moved blocks in the free area of a firmware image: finding them, placing new data in
 * one, freeing one and closing the gaps, and measuring or rewriting strings in place. The state
 * they share is the image itself: its bytes, usedEnd, freeStart, freeEnd and base address.
 * CollectBlocks walks the blocks between freeStart and usedEnd, and CompactImpl uses that walk to
 * remove freed blocks, sliding the runs behind them down and fixing slot offsets and slot values.
 * Each writing call first checks everything through PlanFree or a dry compaction, and only then
 * writes through ExecuteFree. A refusal therefore leaves the image as it was.
 */
#include "firmware/moved_blocks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace korvan {

namespace {

// One block as the compaction sees it.
struct BlockRef {
  // Image offsets: the header start, the end of the payload without padding and the pointer slot;
  // `freed` mirrors a zero earlier address.
  std::uint64_t header;
  std::uint64_t dataEnd;
  std::uint64_t slot;
  bool freed;
};

// The padded end of the block, e.g. a dataEnd of 0x1013 gives 0x1020, where a directly following
// block's header would sit.
std::uint64_t SpanEnd(const BlockRef& b) { return AlignUp16(b.dataEnd); }

// Every valid block from freeStart to usedEnd. Non-block bytes are stepped over to the next
// multiple of 16, so a block written at an unaligned free start is still found.
std::vector<BlockRef> CollectBlocks(const FirmwareImage& image) {
  std::vector<BlockRef> blocks;
  // The walk starts at freeStart, not at usedEnd, because blocks only ever live in the free area.
  std::uint64_t p = image.freeStart;
  while (p < image.usedEnd()) {
    if (auto b = MovedBlockAt(image, p)) {
      blocks.push_back({b->header, b->dataEnd(), b->slot, b->freed()});
      p = b->spanEnd();
    } else {
      // From 0x1003 this steps to 0x1010 and from 0x1010 to 0x1020, so aligned candidates are
      // tried every 16 bytes.
      p = AlignUp16(p + 1);
    }
  }
  return blocks;
}

bool InRange(std::uint64_t x, std::uint64_t from, std::uint64_t to) { return x >= from && x < to; }

// Removes every freed block (plus `alsoFree`, a header treated as freed) and returns the new used
// end. With `apply` false nothing is written: the dry run that tells whether an allocation fits.
// `track` holds offsets that are moved along with the bytes they lie in.
std::uint64_t CompactImpl(FirmwareImage& image, bool apply, std::optional<std::uint64_t> alsoFree,
                          std::span<std::uint64_t* const> track) {
  std::vector<BlockRef> blocks = CollectBlocks(image);
  // The dry run of AllocMovedBlock marks its block freed here, because its header is not rewritten
  // until the plan is carried out.
  if (alsoFree) {
    for (auto& b : blocks) {
      if (b.header == *alsoFree) b.freed = true;
    }
  }
  std::uint64_t usedEnd = image.usedEnd();
  std::size_t i = 0;
  // `i` advances only past live blocks; erasing a freed one brings the next entry to `i`, so
  // blocks before `i` are always live.
  while (i < blocks.size()) {
    if (!blocks[i].freed) {
      ++i;
      continue;
    }
    const BlockRef gone = blocks[i];
    const std::uint64_t next = SpanEnd(gone);
    // The run of blocks that directly follow the freed one.
    std::size_t k = i + 1;
    std::uint64_t expect = next;
    while (k < blocks.size() && blocks[k].header == expect) {
      expect = SpanEnd(blocks[k]);
      ++k;
    }
    if (k == i + 1) {
      // With no block right behind, nothing moves. usedEnd drops to the header only when it lay
      // within this block's span.
      if (apply) image.ImageFill(gone.header, gone.dataEnd - gone.header, 0);
      if (usedEnd <= next) usedEnd = gone.header;
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Headers found at an unaligned free start round up here, and the bytes from the header up to
    // dest are zeroed below. Example: header 0x1000, next 0x1020, runEnd 0x1055 gives shift 0x20;
    // 0x35 bytes go to 0x1000 and 0x1035..0x1055 are zeroed.
    const std::uint64_t dest = AlignUp16(gone.header);
    const std::uint64_t shift = next - dest;  // a multiple of 16
    const std::uint64_t runEnd = blocks[k - 1].dataEnd;
    if (apply) {
      auto bytes = *image.MutableView(0, image.capacity());
      // memmove because source and destination overlap whenever the run is longer than the shift.
      std::memmove(bytes.data() + dest, bytes.data() + next, static_cast<std::size_t>(runEnd - next));
      image.ImageFill(gone.header, dest - gone.header, 0);
      image.ImageFill(runEnd - shift, shift, 0);
    }
    // Slot offsets recorded in headers that lay in the moved bytes move with them.
    for (std::size_t m = 0; m < blocks.size(); ++m) {
      if (m == i) continue;
      BlockRef& b = blocks[m];
      const bool moved = m > i && m < k;
      if (moved) {
        b.header -= shift;
        b.dataEnd -= shift;
      }
      if (InRange(b.slot, next, runEnd)) {
        b.slot -= shift;
        if (apply) image.ImageWriteU32(b.header + 8, static_cast<std::uint32_t>(b.slot));
      }
    }
    // Callers' offsets, such as the slot of a new block or a string target, follow the bytes the
    // same way.
    for (std::uint64_t* t : track) {
      if (InRange(*t, next, runEnd)) *t -= shift;
    }
    // A slot is lowered only while it still points at the block that moved.
    if (apply) {
      for (std::size_t m = i + 1; m < k; ++m) {
        const BlockRef& b = blocks[m];
        const std::uint64_t oldPayload = b.header + shift + kMovedBlockHeaderSize;
        auto value = image.ImageReadU32(b.slot);
        if (!value) continue;
        // The old payload is rebuilt from the shifted header. A slot holding it in either form
        // follows the move; one holding anything else was repointed and stays.
        const bool asAddress = std::uint64_t{*value} == oldPayload + image.baseAddress;
        const bool asOffset = std::uint64_t{*value} == oldPayload;
        if (asAddress || asOffset) image.ImageWriteU32(b.slot, static_cast<std::uint32_t>(*value - shift));
      }
    }
    // A usedEnd beyond the run's padded end lies behind foreign bytes that did not move, so it
    // stays.
    if (usedEnd <= AlignUp16(runEnd)) usedEnd -= shift;
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // When no block is left above freeStart, the end falls back to defaultEnd, the loaded size or
  // freeStart.
  if (usedEnd <= image.freeStart) usedEnd = FallbackUsedEnd(image);
  if (apply) image.SetUsedEnd(usedEnd);
  return usedEnd;
}

struct FreePlan {
  MovedBlockInfo block;
  // earlierOffset is the earlier address minus base, where the data lay before it was moved.
  std::uint32_t slotValue;     // what the slot gets back
  std::uint64_t earlierOffset;
};

std::optional<FreePlan> PlanFree(const FirmwareImage& image, std::uint64_t data, SlotKind kind) {
  auto block = MovedBlockOfData(image, data);
  if (!block || block->freed()) return std::nullopt;
  // An earlier address below base would underflow the offset below.
  if (block->earlierAddress < image.baseAddress) return std::nullopt;
  auto current = image.ImageReadU32(block->slot);
  if (!current) return std::nullopt;
  const std::uint64_t earlier = std::uint64_t{block->earlierAddress} - image.baseAddress;
  FreePlan plan{*block, 0, earlier};
  // Example with base 0x800, payload 0x2010 and earlier address 0x1234: an address slot must hold
  // 0x2810 and gets 0x1234 back; an offset slot must hold 0x2010 and gets 0xA34.
  if (kind == SlotKind::DeviceAddress) {
    if (std::uint64_t{*current} != block->payload + image.baseAddress) return std::nullopt;
    plan.slotValue = block->earlierAddress;
  } else {
    if (std::uint64_t{*current} != block->payload) return std::nullopt;
    plan.slotValue = static_cast<std::uint32_t>(earlier);
  }
  return plan;
}

std::optional<std::uint64_t> ExecuteFree(FirmwareImage& image, const FreePlan& plan,
                                         std::span<std::uint64_t* const> track) {
  // The slot is restored before the compaction so that, if it lies in moved bytes, its new value
  // moves with it. Zeroing +12 is what marks the block freed for CompactImpl.
  image.ImageWriteU32(plan.block.slot, plan.slotValue);
  image.ImageWriteU32(plan.block.header + 12, 0);
  CompactImpl(image, true, std::nullopt, track);
  return plan.earlierOffset;
}

// Where strings below the free area must stop.
std::uint64_t RoomLimit(const FirmwareImage& image, std::uint64_t offset) {
  std::uint64_t limit = image.usedEnd();
  // A string below the free area stops at freeStart, unless freeStart is at or beyond usedEnd.
  if (offset < image.freeStart && image.freeStart < limit) limit = image.freeStart;
  return limit;
}

std::uint64_t MeasuredOffset(const FirmwareImage& image, std::uint64_t offset) {
  if (auto earlier = EarlierDataOffset(image, offset)) return *earlier;
  return offset;
}

// bytes / 1024 rounded to nearest, halves to even, with the unit.
std::string SizeKb(std::uint64_t bytes) {
  std::uint64_t kb = bytes / 1024;
  const std::uint64_t rest = bytes % 1024;
  // 1536 bytes is 1 KB and 512 with kb odd, so 2 KB. 2560 stays 2 KB. 1537 gives 2 KB.
  if (rest > 512 || (rest == 512 && (kb & 1) != 0)) ++kb;
  return std::to_string(kb) + " KB";
}

}  // namespace

std::optional<MovedBlockInfo> MovedBlockAt(const FirmwareImage& image, std::uint64_t header) {
  if (!image.InsideUsed(header, kMovedBlockHeaderSize)) return std::nullopt;
  if (!image.ImageMatchAt(header, kMovedBlockMagic)) return std::nullopt;
  MovedBlockInfo b;
  b.header = header;
  b.payload = header + kMovedBlockHeaderSize;
  b.length = *image.ImageReadU32(header + 4);
  b.slot = *image.ImageReadU32(header + 8);
  b.earlierAddress = *image.ImageReadU32(header + 12);
  if (!image.InsideUsed(b.payload, b.length)) return std::nullopt;
  if (!image.InsideUsed(b.slot, 4)) return std::nullopt;
  // A slot inside its own block would be overwritten by the block it points at.
  if (b.slot + 4 > header && b.slot < b.dataEnd()) return std::nullopt;
  return b;
}

std::optional<MovedBlockInfo> MovedBlockOfData(const FirmwareImage& image, std::uint64_t data) {
  // Guards the subtraction below against wrapping for data in the first 16 bytes.
  if (data < kMovedBlockHeaderSize) return std::nullopt;
  return MovedBlockAt(image, data - kMovedBlockHeaderSize);
}

std::optional<std::uint64_t> EarlierDataOffset(const FirmwareImage& image, std::uint64_t data) {
  auto block = MovedBlockOfData(image, data);
  // The same checks as PlanFree, except that the slot's current value is not read.
  if (!block || block->freed() || block->earlierAddress < image.baseAddress) return std::nullopt;
  return std::uint64_t{block->earlierAddress} - image.baseAddress;
}

std::uint64_t FallbackUsedEnd(const FirmwareImage& image) {
  std::uint64_t end = image.defaultEnd;
  if (end == 0) end = image.loadedSize;
  if (end == 0) end = image.freeStart;
  return std::min(end, image.capacity());
}

std::uint64_t FreeAreaStart(const FirmwareImage& image) {
  return std::max(AlignUp16(image.usedEnd()), AlignUp16(image.freeStart));
}

MovedBlockAllocation AllocMovedBlock(FirmwareImage& image, std::span<const std::uint8_t> source, std::uint64_t slot,
                                     std::uint64_t oldData, SlotKind kind) {
  auto fail = [](const char* why) { return MovedBlockAllocation{std::nullopt, Status::Fail(why)}; };
  // Every check before the copy only returns, so a failure leaves the image untouched.
  if (!image.hasBuffer() || !image.InsideUsed(slot, 4)) return fail("The pointer to the data lies outside the image.");
  if (source.size() > 0xFFFFFFFFull) return fail("The data is too large for a moved block.");
  // Decide first, write afterwards: a failed allocation must leave every byte as it was.
  std::optional<FreePlan> plan;
  // The old block is freed only when it serves this same slot. If PlanFree still refuses, the new
  // block records oldData's own address and the old block stays.
  if (auto block = MovedBlockOfData(image, oldData); block && !block->freed() && block->slot == slot) {
    plan = PlanFree(image, oldData, kind);
  }
  std::uint32_t earlierAddress;
  if (plan) {
    // A block that replaces a block keeps the first recorded address, so freeing the chain leads
    // back to the original data.
    earlierAddress = plan->block.earlierAddress;
  } else {
    auto pointer = image.OffsetToPointer(oldData);
    if (!pointer) return fail("The address of the data does not fit 32 bits.");
    earlierAddress = *pointer;
  }
  // 0 marks a freed block, so such a pointer cannot be recorded.
  if (earlierAddress == 0) return fail("Data at device address 0 cannot be moved.");
  // Dry compaction with the old block treated as freed: it yields the end after freeing without
  // writing a byte.
  const std::uint64_t endAfterFree =
      plan ? CompactImpl(image, false, plan->block.header, {}) : image.usedEnd();
  // Example: endAfterFree 0x5008 and freeStart 0x5000 give start 0x5010; 0x25 source bytes end the
  // block at AlignUp16(0x5045) = 0x5050.
  const std::uint64_t start = std::max(AlignUp16(endAfterFree), AlignUp16(image.freeStart));
  const std::uint64_t limit = std::min(image.freeEnd, image.capacity());
  const std::uint64_t blockEnd = AlignUp16(start + kMovedBlockHeaderSize + source.size());
  // The slot must survive the compaction too (it could lie in a freed block's bytes).
  const bool slotGone = plan && slot >= plan->block.header && slot < plan->block.spanEnd();
  if (endAfterFree > image.freeEnd || blockEnd > limit || slotGone)
    return fail("There is no room left in the free area of the firmware for this change.");
  // The source may lie in the image itself, which the compaction can move.
  std::vector<std::uint8_t> copy(source.begin(), source.end());
  std::uint64_t slotNow = slot;
  if (plan) {
    std::uint64_t* tracked[] = {&slotNow};
    ExecuteFree(image, *plan, tracked);
  }
  const std::uint64_t at = FreeAreaStart(image);
  image.ImageWriteBytes(at, kMovedBlockMagic);
  image.ImageWriteU32(at + 4, static_cast<std::uint32_t>(copy.size()));
  image.ImageWriteU32(at + 8, static_cast<std::uint32_t>(slotNow));
  image.ImageWriteU32(at + 12, earlierAddress);
  image.ImageWriteBytes(at + kMovedBlockHeaderSize, copy);
  const std::uint64_t end = AlignUp16(at + kMovedBlockHeaderSize + copy.size());
  const std::uint64_t dataEnd = at + kMovedBlockHeaderSize + copy.size();
  image.ImageFill(dataEnd, end - dataEnd, 0);
  // The used end includes the zero padding, so the next block starts aligned.
  image.SetUsedEnd(end);
  const std::uint64_t payload = at + kMovedBlockHeaderSize;
  const std::uint64_t slotValue = kind == SlotKind::DeviceAddress ? payload + image.baseAddress : payload;
  // The slot is repointed last, at its offset after any compaction.
  image.ImageWriteU32(slotNow, static_cast<std::uint32_t>(slotValue));
  return MovedBlockAllocation{MovedBlockPlacement{payload, slotNow}, Status::Ok()};
}

std::optional<std::uint64_t> FreeMovedBlock(FirmwareImage& image, std::uint64_t data, SlotKind kind) {
  auto plan = PlanFree(image, data, kind);
  if (!plan) return std::nullopt;
  return ExecuteFree(image, *plan, {});
}

void CompactMovedBlocks(FirmwareImage& image) {
  if (!image.hasBuffer()) return;
  CompactImpl(image, true, std::nullopt, {});
}

std::uint64_t StringRoomAt(const FirmwareImage& image, std::uint64_t offset) {
  if (!image.hasBuffer()) return 0;
  // Example: "AB" followed by three zeros gives i = 2, then 5, so the room is 5 - 0 - 1 = 4, which
  // keeps one terminator zero after the zeroed room.
  const std::uint64_t o = MeasuredOffset(image, offset);
  const std::uint64_t limit = RoomLimit(image, o);
  if (o >= limit) return 0;
  auto bytes = image.bytes();
  std::uint64_t i = o;
  while (i < limit && bytes[i] != 0) ++i;
  if (i == limit) return 0;  // no terminator inside the bounds
  while (i < limit && bytes[i] == 0) ++i;
  return i - o - 1;
}

bool WriteInPlace(FirmwareImage& image, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                  std::uint64_t room) {
  if (!image.hasBuffer()) return false;
  std::optional<FreePlan> plan;
  std::uint64_t target = offset;
  // A string in a live block is written back at its earlier place, and its slot gets the earlier
  // address as it is freed. A slot that no longer points at the block refuses the write.
  if (auto block = MovedBlockOfData(image, offset); block && !block->freed()) {
    plan = PlanFree(image, offset, SlotKind::DeviceAddress);
    if (!plan) return false;
    target = plan->earlierOffset;
  }
  const std::uint64_t limit = RoomLimit(image, target);
  if (room == 0) {
    // StringRoomAt is given the original offset because it maps it to the earlier place by itself.
    room = StringRoomAt(image, offset);
  } else if (target >= limit) {
    room = 0;
  } else {
    room = std::min(room, limit - target);
  }
  if (bytes.size() > room || !image.Inside(target, room)) return false;
  // Copied before the free, for the same reason as in AllocMovedBlock.
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  if (plan) {
    std::uint64_t* tracked[] = {&target};
    ExecuteFree(image, *plan, tracked);
  }
  image.ImageFill(target, room, 0);
  image.ImageWriteBytes(target, copy);
  return true;
}

UsedEndRecompute RecomputeUsedEnd(FirmwareImage& image) {
  UsedEndRecompute r;
  r.oldEnd = image.usedEnd();
  r.defaultEnd = image.defaultEnd;
  // Only blocks below the current usedEnd are found, and the last one, freed or not, sets the new
  // end.
  const std::vector<BlockRef> blocks = CollectBlocks(image);
  if (blocks.empty()) {
    r.newEnd = FallbackUsedEnd(image);
  } else {
    r.newEnd = std::min(SpanEnd(blocks.back()), image.capacity());
  }
  image.SetUsedEnd(r.newEnd);
  return r;
}

UsedEndRecompute RecomputeDataEnd(FirmwareImage& image, Prompter& prompter) {
  UsedEndRecompute r = RecomputeUsedEnd(image);
  if (!r.changed()) {
    prompter.MessageBox("The end of the used data is already where the moved blocks end; nothing changed.",
                        "", mb::Ok | mb::IconWarning);
    return r;
  }
  prompter.MessageBox("The end of the used data was recomputed.\r\nOld end: " + SizeKb(r.oldEnd) +
                          "\r\nNew end: " + SizeKb(r.newEnd) + "\r\nDefault end: " + SizeKb(r.defaultEnd),
                      "", mb::Ok | mb::IconInformation);
  return r;
}

}  // namespace korvan
