/*
 * Checks FindSoftwareVersion and ApplySoftwareVersion on a built image. The image holds a decoy
 * "S/W Version" marker, the real marker followed by the firmware id, a pointer to that marker, and
 * beside it a pointer to the version text. FindSoftwareVersion returns the slot holding the text
 * pointer, the current text in Windows-1251 and any text from before the first edit.
 * ApplySoftwareVersion reports None, Written or Restored. These tests show that repeated edits
 * reuse one block and that restoring the earlier text brings back the original bytes.
 */
#include "firmware/software_version.h"

#include <gtest/gtest.h>

#include "firmware/moved_blocks.h"

namespace korvan {
namespace {

// Image offsets are turned into device addresses by adding this base, as the two pointers below
// show.
constexpr std::uint32_t kVersionBase = 0x10000000;
constexpr std::uint64_t kMarker = 0x200, kPointer = 0x300, kText = 0x400, kSize = 0x1000;

// A decoy "S/W Version" not followed by the id, the real one, the pointer pair and the text.
FirmwareImage MakeVersionImage(const std::string& mode) {
  FirmwareImage image;
  image.mode = mode;
  image.baseAddress = kVersionBase;
  image.firmwareId = "DMOA100XX";
  EXPECT_TRUE(image.Allocate(kSize + 0x1000).ok);
  image.SetUsedEnd(kSize);
  image.loadedSize = kSize;
  image.freeStart = kSize;
  image.freeEnd = kSize + 0x1000;
  // The decoy has only three zero bytes and then "DMOB" rather than the id, so the search must
  // skip it.
  image.ImageWriteBytes(0x100, std::string_view("S/W Version\0\0\0DMOB", 18));
  image.ImageWriteBytes(kMarker, std::string_view("S/W Version\0\0\0\0\0DMOA100XX", 25));
  // The pointer to the marker is big-endian except on D500 images; the next field is in the
  // image's own order.
  const std::uint32_t a = kVersionBase + static_cast<std::uint32_t>(kMarker);
  // The bytes are laid out by hand because this field's order depends on the mode and not on the
  // image's own order.
  const bool big = mode != "D500";
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(big ? a >> 24 : a), static_cast<std::uint8_t>(big ? a >> 16 : a >> 8),
                                 static_cast<std::uint8_t>(big ? a >> 8 : a >> 16), static_cast<std::uint8_t>(big ? a : a >> 24)};
  image.ImageWriteBytes(kPointer, std::span<const std::uint8_t>(bytes, 4));
  // The text pointer is written in the image's own order, so it is the slot the search must
  // report.
  image.ImageWriteU32(kPointer + 4, kVersionBase + static_cast<std::uint32_t>(kText));
  image.ImageWriteBytes(kText, std::string_view("V1.0 \xD0\x9F\0", 8));  // "V1.0 П" in UTF-8
  // Marks this state as saved, so imageModified stays false until an edit is actually written.
  image.MarkSaved();
  return image;
}

class SoftwareVersionModes : public ::testing::TestWithParam<const char*> {};
// Runs each test with no mode, C100 and D500, covering both orders of the marker pointer.
INSTANTIATE_TEST_SUITE_P(All, SoftwareVersionModes, ::testing::Values("", "C100", "D500"));

TEST_P(SoftwareVersionModes, EditTwiceThenRestoreByTheEarlierText) {
  FirmwareImage image = MakeVersionImage(GetParam());
  // Snapshot of the used bytes, compared after the restore; the used end must return as well.
  const auto before = std::vector<std::uint8_t>(image.usedBytes().begin(), image.usedBytes().end());
  SoftwareVersion v = FindSoftwareVersion(image);
  ASSERT_TRUE(v.found);
  EXPECT_EQ(v.slot, kPointer + 4);
  EXPECT_EQ(v.current, "V1.0 \xCF");  // Windows-1251
  EXPECT_TRUE(v.earlier.empty());
  // Applying the current text or an empty text writes nothing.
  EXPECT_EQ(ApplySoftwareVersion(image, v, "V1.0 \xCF").change, SoftwareVersionChange::None);
  EXPECT_EQ(ApplySoftwareVersion(image, v, "").change, SoftwareVersionChange::None);
  EXPECT_FALSE(image.imageModified());

  ASSERT_EQ(ApplySoftwareVersion(image, v, "Mine 1").change, SoftwareVersionChange::Written);
  v = FindSoftwareVersion(image);
  EXPECT_EQ(v.current, "Mine 1");
  EXPECT_EQ(v.earlier, "V1.0 \xCF");
  const std::uint64_t usedAfterOne = image.usedEnd();
  ASSERT_EQ(ApplySoftwareVersion(image, v, "Mine 2").change, SoftwareVersionChange::Written);
  v = FindSoftwareVersion(image);
  EXPECT_EQ(v.current, "Mine 2");
  EXPECT_EQ(v.earlier, "V1.0 \xCF");   // still the text before the first edit
  EXPECT_EQ(image.usedEnd(), usedAfterOne);  // one block for the slot

  // Giving back the text found before the first edit undoes the edits and gives Restored.
  ASSERT_EQ(ApplySoftwareVersion(image, v, "V1.0 \xCF").change, SoftwareVersionChange::Restored);
  const auto after = std::vector<std::uint8_t>(image.usedBytes().begin(), image.usedBytes().end());
  EXPECT_EQ(after, before);
}

// The version is not found when the id does not match, when there is no id, when the pointer pair
// is zeroed, or when the text pointer lies outside the image.
TEST(SoftwareVersion, NotFoundCases) {
  FirmwareImage noId = MakeVersionImage("");
  noId.firmwareId = "DMOZ";
  EXPECT_FALSE(FindSoftwareVersion(noId).found);
  FirmwareImage empty = MakeVersionImage("");
  empty.firmwareId.clear();
  EXPECT_FALSE(FindSoftwareVersion(empty).found);
  FirmwareImage noPointer = MakeVersionImage("");
  noPointer.ImageFill(kPointer, 8, 0);
  EXPECT_FALSE(FindSoftwareVersion(noPointer).found);
  FirmwareImage wild = MakeVersionImage("");
  wild.ImageWriteU32(kPointer + 4, 0xFFFFFFF0u);  // the text pointer leads outside
  EXPECT_FALSE(FindSoftwareVersion(wild).found);
  // A text without its terminator is read only up to the cap.
  FirmwareImage longText = MakeVersionImage("");
  longText.ImageFill(kText, 0x600, 'x');
  const SoftwareVersion v = FindSoftwareVersion(longText);
  ASSERT_TRUE(v.found);
  EXPECT_EQ(v.current.size(), kSoftwareVersionCap);
  // A 300-character text is refused with a failed status.
  EXPECT_FALSE(ApplySoftwareVersion(longText, v, std::string(300, 'y')).status.ok);
}

}  // namespace
}  // namespace korvan
