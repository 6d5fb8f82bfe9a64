// Brightening or darkening a 24-bit bitmap, as the image page and the previews show it.
#pragma once

#include "core/bitmap.h"

namespace korvan {

// Every channel times percent / 100, rounded half to even, at most 255.
void ApplyBrightness(Bitmap& bmp, int percent);

}  // namespace korvan
