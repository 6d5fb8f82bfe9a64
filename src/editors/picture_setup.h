// Turning a selected `img` line (or `imgtable` entry) into the image page's picture state: a pure
// function of the image, the description lines and the node, with the failure as a value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editors/current_image.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"

namespace korvan {

// More frames than this in a `frames` or `indexes` list are dropped (the rest still show).
inline constexpr std::size_t kMaxPictureFrames = 65536;

enum class PictureSetupError {
  None,
  NoLine,        // the line index is not a description line
  NoTable,       // `index`/`indexes` without an enclosing table line
  NoItem,        // an `imgtable` node itself: nothing to show
  OutsideImage,  // the picture's data (or its record) lies at or beyond the used end
};

// A `patchofs`/`patchdata`/`patchtitle` finding: the picture differs from what the patch wrote,
// or the picture needs a patch that cannot be checked.
enum class PatchNoticeKind { None, Mismatch, NeedsPatch };
struct PatchNotice {
  PatchNoticeKind kind = PatchNoticeKind::None;
  std::string patchTitle;  // Windows-1251
};

struct PictureSetupInput {
  const FirmwareImage* image = nullptr;
  const DescriptionLines* lines = nullptr;
  std::uint32_t line = 0;
  std::uint32_t item = 0;         // enclosing table line for `img`, 1-based entry for `imgtable`
  std::string caption;            // the tree caption (Windows-1251)
  int reselectFrame = -1;         // consumed: the caller sets its own to -1 afterwards
  bool skipPatchWarnings = false;
};

struct PictureSetup {
  PictureSetupError error = PictureSetupError::None;
  CurrentImage picture;  // selected only without error
  PatchNotice patch;
  bool ok() const { return error == PictureSetupError::None; }
};

PictureSetup SetupImgPicture(const PictureSetupInput& in);
PictureSetup SetupImgTableEntry(const PictureSetupInput& in);
// The error box's text of a failed set-up (UTF-8); empty when nothing is said (no error, or the
// table's own node).
std::string PictureSetupErrorText(PictureSetupError error);

// ShowImageSize: width x height x b / 8 with b = 24 for 18 bpp (1 bpp: whole pages); "09"
// pictures keep their size (the decoder sets it).
std::uint64_t ImageFrameSize(const CurrentImage& p);

// The `frames` attribute: items "ofs[:n]" separated by ","; frame k of an item starts at
// base + ofs + (k - 1) x frameSize. At most kMaxPictureFrames starts.
std::vector<std::uint64_t> ExpandFrames(std::string_view text, std::uint64_t base, std::uint64_t frameSize);

// The depth of a raw picture in a "09" table, from the distance to the next record's picture
// (each replaced by the earlier data when it lies in a moved block). 0 when it cannot be told:
// a zero width or height, or the next picture not above this one.
int DeriveTableDepth(const FirmwareImage& image, std::uint64_t dataOffset, std::uint64_t nextSlot, int width,
                     int height);

// The restore button: `restore` caption for table records, MF04 and "030B" pictures, enabled
// only while their data lies in a moved block; otherwise the reload caption, enabled.
struct RestoreButtonState {
  bool restoreCaption = false;
  bool enabled = true;
};
RestoreButtonState RestoreButtonFor(const FirmwareImage& image, const CurrentImage& p);

// "MBLK" stands 16 bytes before the offset.
bool DataInMovedBlock(const FirmwareImage& image, std::uint64_t offset);

}  // namespace korvan
