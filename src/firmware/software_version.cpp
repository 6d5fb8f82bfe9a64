/*
 * Locates the phone's software-version text and rewrites or restores it. FindSoftwareVersion looks
 * for the marker text and accepts an occurrence only when the firmware id follows it after its
 * terminator and any zero padding. It then searches onward from the marker for a u32 holding the
 * marker's address; the u32 after that one is the slot pointing at the text. ApplySoftwareVersion
 * needs the slot and text offset found here to free or allocate the moved block.
 */
#include "firmware/software_version.h"

#include "firmware/byte_search.h"
#include "firmware/moved_blocks.h"
#include "platform/bytes.h"
#include "platform/cp1251.h"

namespace korvan {

namespace {

constexpr std::string_view kMarker = "S/W Version";

std::string TextAt(const FirmwareImage& image, std::uint64_t offset) {
  const std::string utf8 = ReadCString(image, offset, kSoftwareVersionCap);
  return Utf8ToCp1251(utf8).text;
}

}  // namespace

SoftwareVersion FindSoftwareVersion(const FirmwareImage& image) {
  SoftwareVersion out;
  if (image.firmwareId.empty()) return out;
  const std::uint64_t end = image.usedEnd();
  std::uint64_t p = 0;
  bool found = false;
  while (p < end) {
    p = FindBytes(image, p, kMarker);
    if (p >= end) break;
    // q starts just past the marker's terminator; the zero padding after it is skipped, and an
    // unreadable byte (read as 1) ends the skip.
    std::uint64_t q = p + ReadCString(image, p).size();
    while (q < end && image.ImageReadU8(q).value_or(1) == 0) ++q;
    if (image.ImageMatchAt(q, image.firmwareId)) {
      found = true;
      break;
    }
    // Step past this occurrence so the next search cannot find it again.
    ++p;
  }
  if (!found) return out;
  const auto address = image.OffsetToPointer(p);
  if (!address) return out;
  const std::uint64_t s = FindBytes(image, p, PackU32(*address, !image.modeD500()));
  if (s >= end || !image.InsideUsed(s + 4, 4)) return out;
  out.slot = s + 4;
  const auto text = image.PointerToOffset(*image.ImageReadU32(out.slot));
  if (!text || *text >= end) return out;
  out.text = *text;
  out.current = TextAt(image, *text);
  if (const auto earlier = EarlierDataOffset(image, *text)) out.earlier = TextAt(image, *earlier);
  out.found = true;
  return out;
}

SoftwareVersionResult ApplySoftwareVersion(FirmwareImage& image, const SoftwareVersion& version,
                                           std::string_view entered) {
  SoftwareVersionResult r;
  if (!version.found || entered.empty() || entered == version.current) return r;
  // Entering the earlier text frees the moved block instead of writing a second copy.
  if (entered == version.earlier) {
    if (!FreeMovedBlock(image, version.text, SlotKind::DeviceAddress)) {
      r.status = Status::Fail("The earlier software version could not be put back.");
      return r;
    }
    r.change = SoftwareVersionChange::Restored;
    return r;
  }
  std::string bytes = Cp1251ToUtf8(entered);
  // The limit counts the NUL added below, so at most 255 converted bytes pass.
  if (bytes.size() >= kSoftwareVersionCap) {
    r.status = Status::Fail("The software version is too long.");
    return r;
  }
  bytes.push_back('\0');
  const MovedBlockAllocation placed = AllocMovedBlock(image, AsBytes(bytes), version.slot, version.text, SlotKind::DeviceAddress);
  if (!placed) {
    r.status = placed.status;
    return r;
  }
  r.change = SoftwareVersionChange::Written;
  return r;
}

}  // namespace korvan
