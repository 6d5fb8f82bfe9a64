// The frame being shown: the raw bytes (at most 240 x 320 pixels of four bytes), where the
// picture sits in its 240 x 320 area, and the decoded bitmap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/bitmap.h"
#include "phoneproto/raw_frame.h"
#include "platform/status.h"

namespace snapvale {

using FrameBuffer = std::vector<std::uint8_t>;  // always korvan::kRawFrameBufferBytes long

FrameBuffer MakeFrameBuffer();

struct FramePlacement {
  int left = 0;
  int top = 0;
};
// Centred in the 240 x 320 area: (240 - width) div 2, (320 - height) div 2.
FramePlacement PlaceFrame(int width, int height);

enum class RawFileResult { Ok, CannotOpen, CannotRead };
// Clears the buffer and reads at most its size from the file.
RawFileResult LoadRawFrameFile(const std::filesystem::path& path, FrameBuffer& buffer);

// True when a model entry's geometry fits the picture area and the frame buffer; an unknown
// depth is measured as 16 bits (it draws a white picture of that size).
bool FrameGeometryFits(int width, int height, int bpp, std::size_t bufferBytes = korvan::kRawFrameBufferBytes);

// The picture DrawFrame shows: white at an unknown depth; empty when the geometry does not fit
// the picture area and the buffer (such a model entry is refused).
korvan::Bitmap DrawFrame(const FrameBuffer& buffer, int width, int height, int bpp);

// Saves the shown picture as a 24-bit BMP; refused when nothing was decoded.
korvan::Status SaveFrameBitmap(const std::filesystem::path& path, const korvan::Bitmap& bitmap);

}  // namespace snapvale
