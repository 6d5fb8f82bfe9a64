// Where the current frame of the image page's picture lies: the frame start, and for MF04 and
// "030B" pictures outside tables the pointer slot that leads to their data. Rendering and
// applying both go through here, so they always agree on the slot and its pointer form.
#pragma once

#include <cstdint>

#include "editors/current_image.h"
#include "firmware/firmware_image.h"

namespace korvan {

// The image offset of the slot that points at `dataOffset`: the device address (offset plus
// base, in the image byte order) is searched from `areaFrom` on; a hit inside a moved block's
// header (its earlier-address field) gives the slot the header names. 0 when none is found.
std::uint64_t FindPointerSlot(const FirmwareImage& image, std::uint64_t dataOffset, std::uint64_t areaFrom);

struct FrameLocation {
  std::uint64_t start = 0;        // where the frame's data begins
  bool consecutive = false;       // frames one after another (status shows the start)
  bool slotFound = true;          // MF04/"030B": a pointer slot is known
};

// Resolves the current frame and updates the state the way rendering does: frame tables and
// `indexes` lists set `dataOffset` (and the record fields); MF04 and "030B" pictures read their
// data offset through the pointer slot, searched once per frame and cached. A record outside
// the image leaves the state and gives nullopt.
std::optional<FrameLocation> ResolveCurrentFrame(const FirmwareImage& image, CurrentImage& p);

// The frame start that rendering of raw frames uses: dataOffset + frame x frameSize rounded
// up to `align` (frame tables: the table's entry).
std::uint64_t ConsecutiveFrameStart(const CurrentImage& p, std::uint64_t frameSize);

// The format word of MF04/"030B" pictures: the 16-bit value 4 bytes before the pointer slot.
inline constexpr std::uint32_t kFormatWord030B = 0x30B;
inline constexpr std::uint32_t kFormatWordMF04 = 0x30C;
inline constexpr std::uint32_t kFormatWordOther = 0x306;

}  // namespace korvan
