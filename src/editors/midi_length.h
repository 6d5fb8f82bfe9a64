// The length of a Standard MIDI File stored in the image.
#pragma once

#include <cstdint>

#include "firmware/firmware_image.h"

namespace korvan {

// 14 bytes of header plus, for each of the header's tracks (u16 big-endian at +10), the track's
// u32 big-endian chunk length at (length so far + 4) plus 8. The walk stops at the used end and
// at a chunk header that does not lie wholly inside it; sums saturate and the result never
// reaches past the used end. 0 for an offset at or beyond the used end.
std::uint64_t MidiFileLength(const FirmwareImage& image, std::uint64_t offset);

}  // namespace korvan
