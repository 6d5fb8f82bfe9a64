// JPEG pictures through libjpeg: colour or grey (sourceBits 24 or 8).
#pragma once

#include <cstdint>
#include <span>

#include "core/bitmap.h"
#include "platform/status.h"

namespace korvan {

struct JpegDecodeResult {
  Bitmap bitmap;
  Status status;
};

JpegDecodeResult DecodeJpeg(std::span<const std::uint8_t> data);

}  // namespace korvan
