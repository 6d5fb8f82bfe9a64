// PNG pictures through libpng: any colour type and depth, drawn over black (alpha composited,
// 16-bit channels reduced to their high byte).
#pragma once

#include <cstdint>
#include <span>

#include "core/bitmap.h"
#include "platform/status.h"

namespace korvan {

struct PngDecodeResult {
  Bitmap bitmap;  // sourceBits 24
  Status status;
};

PngDecodeResult DecodePng(std::span<const std::uint8_t> data);

}  // namespace korvan
