/*
 * Measures a Standard MIDI File in the image by walking its track chunk headers, without ever
 * reading or reporting past the image's used end.
 */
#include "editors/midi_length.h"

#include <algorithm>

namespace korvan {

std::uint64_t MidiFileLength(const FirmwareImage& image, std::uint64_t offset) {
  const std::uint64_t end = image.usedEnd();
  if (offset >= end) return 0;
  const std::uint64_t room = end - offset;
  // 14 covers the MThd header chunk; its own length field is not read.
  std::uint64_t length = 14;
  const auto tracks = image.ImageReadU16(offset + 10, true);
  if (tracks && image.InsideUsed(offset + 10, 2)) {
    for (std::uint32_t t = 0; t < *tracks; ++t) {
      if (length >= room) break;
      const std::uint64_t at = offset + length + 4;
      if (!image.InsideUsed(at, 4)) break;
      const std::uint64_t chunk = *image.ImageReadU32(at, true);
      length += chunk + 8;  // at most 2^32 + 7 per track: 64 bits never wrap here
      if (length >= room) break;
    }
  }
  return std::min(length, room);
}

}  // namespace korvan
