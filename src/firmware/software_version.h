// The phone's software-version text: found through the pointer that follows the pointer to
// "S/W Version" (which is followed by the firmware id), edited into a moved block so that
// entering the earlier text again restores it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "firmware/firmware_image.h"
#include "platform/status.h"

namespace korvan {

inline constexpr std::uint64_t kSoftwareVersionCap = 256;  // longest text read or written

struct SoftwareVersion {
  bool found = false;
  std::uint64_t slot = 0;     // the u32 that points at the text
  std::uint64_t text = 0;     // its offset
  std::string current;        // Windows-1251
  std::string earlier;        // the text before the first edit; empty when never edited
};
SoftwareVersion FindSoftwareVersion(const FirmwareImage& image);

enum class SoftwareVersionChange { None, Restored, Written };
struct SoftwareVersionResult {
  SoftwareVersionChange change = SoftwareVersionChange::None;
  Status status;
};
// `entered` is Windows-1251. Empty or unchanged: nothing; the earlier text: its block is freed;
// anything else: a new moved block (replacing an earlier one of this slot).
SoftwareVersionResult ApplySoftwareVersion(FirmwareImage& image, const SoftwareVersion& version,
                                           std::string_view entered);

}  // namespace korvan
