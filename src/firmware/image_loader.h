// Reading an image file into the image buffer: which files are accepted, how large the buffer
// is, and the raw and S-record reads under the progress bar.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/progress_sink.h"
#include "firmware/firmware_image.h"
#include "firmware/srecord.h"
#include "platform/status.h"

namespace korvan {

// What a file is, by its extension compared after lower-casing.
enum class ImageFileKind {
  Unsupported,
  Raw,      // .bin .cla .ogm .axf
  SRecord,  // .s3
  Tfs,      // .tfs (raw bytes with a ".cfg" listing beside it)
};
ImageFileKind ImageFileKindOf(const std::filesystem::path& path);
// The extension lower-cased (ASCII), with its dot; "" without one.
std::string LowerExtension(const std::filesystem::path& path);

// Images whose file name starts with one of these (the first four characters, upper-cased) are
// whole-flash dumps and get the large buffer.
inline constexpr std::array<std::string_view, 2> LargeImagePrefixes = {"FULL", "DUMP"};
bool HasLargeImagePrefix(const std::filesystem::path& path);

inline constexpr std::uint64_t kMiB = 1024 * 1024;
inline constexpr std::uint64_t kImageCapacityStep = 16 * kMiB;
// No buffer is ever larger than this; a larger file is refused.
inline constexpr std::uint64_t kImageCapacityHardCap = 256 * kMiB;
// Raw files are read in chunks of this size, the progress bar moved after each.
inline constexpr std::uint64_t kImageReadChunk = 0x40000;

struct CapacityChoice {
  std::uint64_t tableCapacity = 0;  // what the table gives for the file
  std::uint64_t capacity = 0;       // the buffer to allocate; 0 when refused
  std::string message;              // UTF-8, why it was refused
  bool ok() const { return capacity != 0; }
};
// The capacity table for a file of `fileSize` bytes. A raw file larger than the table's value
// grows the buffer to its size rounded up to 16 MiB; beyond the hard cap it is refused. An
// S-record file's size is text, not data: its table value is only capped, and the buffer grows
// while the records are read to what the data needs (GrowImageCapacity).
CapacityChoice ChooseImageCapacity(const std::filesystem::path& path, std::uint64_t fileSize);
// The capacity for data that must reach `neededEnd` (S-records far from the first one): at
// least `capacity`, grown by the same rule; 0 beyond the hard cap.
std::uint64_t GrowImageCapacity(std::uint64_t capacity, std::uint64_t neededEnd);

struct ImageLoadReport {
  ImageFileKind kind = ImageFileKind::Unsupported;
  std::uint64_t fileSize = 0;
  SRecordStats sRecords;      // S-record files only
  std::string warning;        // UTF-8; shown once after the open, empty when none
};

// Reads the file into `image`: a fresh zero-filled buffer of the chosen capacity, the bytes at
// offset 0 (raw) or at their offsets from the S-record base, usedEnd, loadedSize, ogmImage and,
// for S-records, baseAddress. Only regular files are read. An S-record file with data the image
// cannot hold (below its base, or past the hard cap above it) is refused rather than opened
// without it, and a file without a single S3 record is refused as no S-record file. Does not set path, openKind or anything a description gives. With
// `foldersOnly` (a TFS image opened for its folders) no data is read and usedEnd stays 0.
// On failure the image holds no buffer and the message names the file. The progress bar is
// shown during the read and hidden before returning.
Status LoadImageFile(const std::filesystem::path& path, FirmwareImage& image, ImageLoadReport& report,
                     ProgressSink* progress = nullptr, bool foldersOnly = false);

// The raw read alone: `length` bytes of the file into the buffer from offset 0 in chunks.
Status ReadRawImage(const std::filesystem::path& path, std::uint64_t length, FirmwareImage& image,
                    ProgressSink* progress = nullptr);

}  // namespace korvan
