// The numbers under the resource tree: free and used bytes of the free area and the gauge.
#pragma once

#include <cstdint>

#include "firmware/firmware_image.h"

namespace korvan {

struct FreeSpaceGauge {
  std::uint64_t freeBytes = 0;  // FreeSpaceLabel
  std::uint64_t usedBytes = 0;  // UsedSpaceLabel (a TFS image shows its used bytes in the free label)
  std::uint64_t maximum = 0;    // gauge range 0 .. maximum
  std::uint64_t position = 0;   // gauge position
};

// A binary image: free = freeEnd - usedEnd, used = usedEnd - freeStart, each floored at 0.
FreeSpaceGauge BinaryFreeSpace(const FirmwareImage& image);
// A TFS image: total = maxSize (16 MiB when 0), used = usedEnd, free = total - used (floored).
FreeSpaceGauge TfsFreeSpace(const FirmwareImage& image, std::uint64_t maxSize);

}  // namespace korvan
