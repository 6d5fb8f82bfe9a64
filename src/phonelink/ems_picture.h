// The phone's EMS picture files (".ani" in "emsani" folders): a 48-byte header, one or more
// 1-bit frames in the vertical page layout, and a trailing zero byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bitmap.h"
#include "platform/status.h"

namespace korvan {

inline constexpr std::size_t kEmsHeaderSize = 48;
// The whole file is assembled in a buffer of this size; pictures that do not fit are refused.
inline constexpr std::size_t kEmsBufferSize = 65536;

struct EmsScreen {
  int width = 128;
  int height = 128;
};
// The screen of a phone model; 128 x 128 for models the table does not know.
EmsScreen EmsScreenOf(std::string_view phoneModel);

// Bytes of one frame: width x (height rounded up to 8) / 8.
std::uint64_t EmsFrameSize(int width, int height);

struct EmsEncodeResult {
  Status status;
  std::string bytes;
};
// All frames share the first frame's size. `baseName` (UTF-8) is cut to 24 bytes on whole
// characters. Width, height or frame count above 255, or a file past the buffer, is refused.
EmsEncodeResult EncodeEmsPicture(const std::vector<Bitmap>& frames, std::string_view baseName, EmsScreen screen);

struct EmsDecodeResult {
  Status status;
  std::vector<Bitmap> frames;  // 24-bit, black on white
};
// Refuses a width or height of 0 and frames that run past the data. `maxFrames` 1 reads the
// first frame only.
EmsDecodeResult DecodeEmsPicture(std::span<const std::uint8_t> bytes, std::size_t maxFrames = 255);

// Reads the source picture (a GIF with all its frames, other pictures as one frame) and writes
// the EMS file. A screen of 0 x 0 takes the model's screen.
Status WriteEmsPicture(const std::filesystem::path& source, const std::filesystem::path& target, int screenWidth,
                       int screenHeight, std::string_view phoneModel);
// Frame 0 into the bitmap.
Status LoadEmsPicture(const std::filesystem::path& path, Bitmap& bmp);
// One frame: the target itself; several: target stem + "_" + k + ".bmp" for k from 1. The paths
// written are appended to `written`.
Status EmsToBitmapFiles(const std::filesystem::path& emsPath, const std::filesystem::path& target,
                        std::vector<std::filesystem::path>* written = nullptr);

}  // namespace korvan
