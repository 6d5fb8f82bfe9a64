// The program's bitmaps as Qt images and back, for showing pictures and the clipboard.
#pragma once

#include <QImage>

#include "core/bitmap.h"

namespace korvan {

// A copy in QImage::Format_RGB888; a null image for an empty bitmap.
QImage BitmapToQImage(const Bitmap& bmp);
// Any image as a 24-bit bitmap; its sourceBits is the image's depth.
Bitmap QImageToBitmap(const QImage& image);

}  // namespace korvan
