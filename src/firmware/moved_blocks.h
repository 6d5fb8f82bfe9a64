// Moved blocks: new data for a resource appended to the image's free area, with a 16-byte header
// that remembers the pointer slot and what it held before, so freeing the block undoes the change.
//
// Header (at the block's offset, values in the image byte order):
//   +0 "MBLK"  +4 payload length L  +8 slot offset  +12 earlier device address (0 once freed)
//   +16 L payload bytes, zero padding up to the next multiple of 16.
//
// Headers are untrusted: a block counts only when its payload and its slot lie inside usedEnd
// and its slot lies outside the block itself. Anything else is foreign data and is never moved.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/prompter.h"
#include "firmware/firmware_image.h"

namespace korvan {

inline constexpr std::string_view kMovedBlockMagic = "MBLK";
inline constexpr std::uint64_t kMovedBlockHeaderSize = 16;

// What a pointer slot holds: a device address (picture tables, fonts, language tables, strings,
// melodies) or a plain image offset (icon-table pixels, phone menus).
enum class SlotKind { DeviceAddress, Offset };

struct MovedBlockInfo {
  std::uint64_t header = 0;         // offset of "MBLK"
  std::uint64_t payload = 0;        // header + 16
  std::uint32_t length = 0;         // L
  std::uint64_t slot = 0;
  std::uint32_t earlierAddress = 0; // 0 once freed
  bool freed() const { return earlierAddress == 0; }
  std::uint64_t dataEnd() const { return payload + length; }
  std::uint64_t spanEnd() const { return AlignUp16(dataEnd()); }
};

// The valid block whose header is at `header`, or nullopt.
std::optional<MovedBlockInfo> MovedBlockAt(const FirmwareImage& image, std::uint64_t header);
// The moved-block rule for data at `data`: the valid block whose payload starts there.
std::optional<MovedBlockInfo> MovedBlockOfData(const FirmwareImage& image, std::uint64_t data);
// Where the data at `data` lay before it was moved: (earlier address - base) of its live block;
// nullopt when the data is not in a live moved block.
std::optional<std::uint64_t> EarlierDataOffset(const FirmwareImage& image, std::uint64_t data);

// The used end to go back to when no moved block remains: defaultEnd, else the loaded size, else
// freeStart (never 0 while any of them is set).
std::uint64_t FallbackUsedEnd(const FirmwareImage& image);

// Where the next block goes: the larger of AlignUp16(usedEnd) and AlignUp16(freeStart).
std::uint64_t FreeAreaStart(const FirmwareImage& image);

struct MovedBlockPlacement {
  std::uint64_t payload = 0;  // offset of the new data
  std::uint64_t slot = 0;     // the slot's offset now (it moves when it lay in a compacted block)
};

// What AllocMovedBlock did: the placement, or why nothing was placed (for the caller to show).
struct MovedBlockAllocation {
  std::optional<MovedBlockPlacement> placement;
  Status status;
  explicit operator bool() const { return placement.has_value(); }
  const MovedBlockPlacement* operator->() const { return &*placement; }
};

// Places `source` as a new moved block for `slot` and points the slot at it (offset plus base for
// a device-address slot, the offset for an offset slot). When `oldData` lies in a live block of
// the same slot, that block is freed first and the new block records the slot's very first
// pointer. Fails with nothing changed when the block would not fit into
// [FreeAreaStart, min(freeEnd, capacity)) after freeing, or when the slot is outside.
MovedBlockAllocation AllocMovedBlock(FirmwareImage& image, std::span<const std::uint8_t> source, std::uint64_t slot,
                                     std::uint64_t oldData, SlotKind kind);

// Frees the live block whose payload is at `data`: the slot gets the earlier pointer back (as an
// address or as an offset by `kind`), the block is marked freed and compacted away. Returns the
// earlier data's offset. Refused (nullopt, nothing changed) for a block that is not valid, is
// already freed, or whose slot no longer points at it in the given kind.
std::optional<std::uint64_t> FreeMovedBlock(FirmwareImage& image, std::uint64_t data, SlotKind kind);

// Removes freed blocks; moves only the valid blocks that directly follow a removed one and
// lowers a slot only while it still points at the block being moved. Foreign bytes stay put.
void CompactMovedBlocks(FirmwareImage& image);

// Room for an in-place rewrite of the zero-terminated string at `offset` (measured at the earlier
// string when it lies in a moved block): the string's length plus the zeros after it, minus one
// for the terminator. Stops at usedEnd and, for a string below the free area, at freeStart; an
// unterminated string has no room.
std::uint64_t StringRoomAt(const FirmwareImage& image, std::uint64_t offset);

// Rewrites in place: frees the moved block the string lies in (address slot), zeroes `room` bytes
// (0 = StringRoomAt) and copies `bytes`. Refuses (false, nothing changed) more bytes than the room.
bool WriteInPlace(FirmwareImage& image, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                  std::uint64_t room = 0);

struct UsedEndRecompute {
  std::uint64_t oldEnd = 0;
  std::uint64_t newEnd = 0;
  std::uint64_t defaultEnd = 0;
  bool changed() const { return oldEnd != newEnd; }
};
// The walk of the recompute command without messages: usedEnd becomes the end of the last block
// in the free area, or the fallback end when there is none; an end that moves is a change of the
// image like any other write.
UsedEndRecompute RecomputeUsedEnd(FirmwareImage& image);
// The menu command: the walk, then a warning when nothing changed, else names the old, new and
// default ends.
UsedEndRecompute RecomputeDataEnd(FirmwareImage& image, Prompter& prompter);

}  // namespace korvan
