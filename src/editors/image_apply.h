// Writing the image page's picture back into the firmware image, undoing it, and moving one
// frame's bytes to and from files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "editors/current_image.h"
#include "editors/image_render.h"
#include "firmware/firmware_image.h"
#include "platform/status.h"

namespace korvan {

// The moved-block path encodes into a work area of this many bytes; larger encodings are refused.
inline constexpr std::uint64_t kApplyWorkArea = 0xA0000;

struct ApplyResult {
  Status status;
  bool movedBlock = false;   // written as a moved block
  bool fellBackTo030B = false;  // MF04 with more than 256 colours went in as "030B"
  std::uint64_t writtenAt = 0;
  std::uint64_t length = 0;
};

// ApplyCurrentImage: table records, MF04 and "030B" pictures go into a new moved block whose
// pointer slot is redirected (device address); "09" and raw pictures are written in place at the
// declared geometry (a narrower or lower bitmap changes only its own pixels, the row stride
// stays). `transparent` is the page's transparent colour while its check is set. A failure
// writes nothing, so the image stays unmodified.
ApplyResult ApplyCurrentImage(FirmwareImage& image, CurrentImage& p, const Bitmap& picture,
                              std::optional<std::uint32_t> transparent);

struct RestoreResult {
  Status status;
  std::uint64_t earlierOffset = 0;
};
// Frees the moved block that holds the picture's data (table records, MF04, "030B") and gives the
// format word back the value the restored data calls for. Refused while the data is not in a
// moved block.
RestoreResult RestoreCurrentImage(FirmwareImage& image, const CurrentImage& p);

// The format word for data at `offset`: 0x30C when it begins with "MF04", else 0x30B.
std::uint32_t FormatWordFor(const FirmwareImage& image, std::uint64_t offset);

// SaveFrameRaw: frameSize bytes from dataOffset + currentFrame x frameSize to a new file.
Status SaveFrameRaw(const FirmwareImage& image, const CurrentImage& p, const std::filesystem::path& path);
// LoadFrameRaw: min(file size, frameSize) bytes of the file into the image at the same place;
// a change of the image. A range past the used end is refused.
Status LoadFrameRaw(FirmwareImage& image, const CurrentImage& p, const std::filesystem::path& path);

// ImageExportClick's writing: a ".raw" target gets raw 16-bit pixels of the bitmap for "09",
// MF04 and "030B" pictures and the shown frame's bytes (frameSize from frameStart) for raw
// pictures; any other target a 24-bit BMP file.
Status ExportCurrentFrame(const FirmwareImage& image, const CurrentImage& p, const Bitmap& picture,
                          std::uint64_t frameStart, const std::filesystem::path& path);

// Export of every frame: the chosen name without its extension + "_" + (k + 1) + the extension.
std::filesystem::path FrameFileName(const std::filesystem::path& chosen, int frame);
// A ".raw" name (compared in lower case).
bool IsRawFileName(const std::filesystem::path& path);

// The files of an import of several frames, in CompareDecimalSuffix order.
std::vector<std::filesystem::path> SortFramesForImport(std::vector<std::filesystem::path> files);

// Export all: every frame rendered as `sources` show it, written to FrameFileName(target, k):
// 16-bit raw for a ".raw" target, else a 24-bit BMP. Stops at the first frame that cannot be
// rendered or written. The current frame is left as it was.
Status ExportAllFrames(const FirmwareImage& image, CurrentImage& p, const RenderSources& sources,
                       const std::filesystem::path& target);

struct ImportAllResult {
  Status status;  // the first file that could not be read or applied; nothing of it was written
  int applied = 0;
};
// Import all: the files, sorted, go into frames 0, 1 ... (as many as the picture has), each read
// in place of the image's pixels and applied before the next one is read. The current frame is
// left as it was.
ImportAllResult ImportAllFrames(FirmwareImage& image, CurrentImage& p, RenderSources sources,
                                std::vector<std::filesystem::path> files, std::optional<std::uint32_t> transparent);

}  // namespace korvan
