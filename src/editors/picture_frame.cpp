/*
 * Locates the bytes of the image page's current frame from a frame table, an `indexes` record,
 * consecutive frames after the data offset, or, for run-length pictures outside tables, the
 * pointer slot that now points at the data. ResolveCurrentFrame writes what it learns back into
 * the CurrentImage, including a per-frame slot cache that FindPointerSlot fills.
 */
#include "editors/picture_frame.h"

#include "firmware/byte_search.h"
#include "firmware/firmware_image.h"
#include "firmware/moved_blocks.h"

namespace korvan {

std::uint64_t FindPointerSlot(const FirmwareImage& image, std::uint64_t dataOffset, std::uint64_t areaFrom) {
  const auto address = image.OffsetToPointer(dataOffset);
  if (!address) return 0;
  const std::string pattern = PackU32(*address, !image.littleEndian());
  std::uint64_t from = areaFrom;
  // A hit that is the picture's own data is no slot; look on past it.
  for (int tries = 0; tries < 64; ++tries) {
    const std::uint64_t hit = FindBytes(image, from, pattern);
    // A hit past the used end ends the search with 0 rather than giving a slot outside the data.
    if (hit == NotFound || hit >= image.usedEnd()) return 0;
    if (hit >= 12 && image.ImageMatchAt(hit - 12, kMovedBlockMagic)) {
      // The earlier-address field of a block header: the slot is the one the header names.
      const auto slot = image.ImageReadU32(hit - 4);
      // A zero or out-of-range named slot falls through, and the search goes on from the next
      // byte.
      if (slot && *slot != 0 && image.InsideUsed(*slot, 4)) return *slot;
    } else if (hit != 0) {
      // A hit at offset 0 is passed over because 0 means "not found" to callers.
      return hit;
    }
    // The search resumes one byte on, so overlapping matches are still seen; 64 tries bound the
    // loop.
    from = hit + 1;
  }
  return 0;
}

std::uint64_t ConsecutiveFrameStart(const CurrentImage& p, std::uint64_t frameSize) {
  if (p.hasFrameTable) {
    if (p.currentFrame >= 0 && static_cast<std::size_t>(p.currentFrame) < p.frameTable.size())
      return p.frameTable[p.currentFrame];
    return p.dataOffset;
  }
  std::uint64_t s = frameSize;
  // Example: frameSize 150 with align 4 gives a stride of 152, so frame 2 starts at dataOffset +
  // 304.
  if (p.align > 0) s = RoundUpTo(s, static_cast<std::uint64_t>(p.align));
  return p.dataOffset + static_cast<std::uint64_t>(p.currentFrame > 0 ? p.currentFrame : 0) * s;
}

std::optional<FrameLocation> ResolveCurrentFrame(const FirmwareImage& image, CurrentImage& p) {
  FrameLocation loc;
  // Negative frame numbers are treated as frame 0.
  const std::size_t frame = static_cast<std::size_t>(p.currentFrame > 0 ? p.currentFrame : 0);
  std::uint64_t described = 0;  // where the description puts the frame
  if (p.hasFrameTable) {
    if (frame >= p.frameTable.size()) return std::nullopt;
    described = p.frameTable[frame];
    p.dataOffset = described;
  } else if (p.hasIndexes) {
    if (frame >= p.indexList.size()) return std::nullopt;
    const PictureTableGeometry& t = p.indexTable;
    const std::uint64_t record = std::uint64_t{p.indexList[frame]} * t.reclen + t.ofs;
    const std::uint64_t wf = record + t.ofsWidth, hf = record + t.ofsHeight, slot = record + t.ofsPtr;
    if (!image.InsideUsed(wf, 2) || !image.InsideUsed(hf, 2) || !image.InsideUsed(slot, 4)) return std::nullopt;
    const auto data = image.PointerToOffset(*image.ImageReadU32(slot));
    if (!data) return std::nullopt;
    p.widthField = wf;
    p.heightField = hf;
    p.ptrSlot = slot;
    p.dataOffset = *data;
    p.width = *image.ImageReadU16(wf);
    p.height = *image.ImageReadU16(hf);
    described = p.dataOffset;
  } else if (RunLengthFormat(p.format) && !p.isTableEntry) {
    described = p.origDataOffset;  // one slot leads to the picture, whatever the frame
  } else {
    described = ConsecutiveFrameStart(p, p.frameSize);
    loc.consecutive = p.frameCount > 1;
  }
  loc.start = described;

  if (RunLengthFormat(p.format) && !p.isTableEntry) {
    // Outside tables the picture's data is wherever its pointer slot leads now.
    std::uint64_t slot = p.ptrSlot;
    // A slot already set from a table record is kept; otherwise this frame's cache entry is used,
    // and only a miss triggers a search.
    if (slot == 0) {
      if (frame < p.slotCache.size()) slot = p.slotCache[frame];
      if (slot == 0) {
        slot = FindPointerSlot(image, described, p.areafrom);
        if (frame < p.slotCache.size()) p.slotCache[frame] = slot;
      }
    }
    p.ptrSlot = slot;
    if (slot != 0) {
      const auto data = image.PointerToOffset(*image.ImageReadU32(slot));
      if (data) {
        p.dataOffset = *data;
        loc.start = *data;
      }
    } else {
      // loc.start stays at the described position, so callers still have an offset to show.
      loc.slotFound = false;
    }
  } else if (p.isTableEntry && !p.hasIndexes) {
    // Plain table entries report the data offset read from their record at setup.
    loc.start = p.dataOffset;
  }
  return loc;
}

}  // namespace korvan
