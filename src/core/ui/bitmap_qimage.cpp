/*
 * Converts between the program's Bitmap, rows of RGB bytes with a stride, and QImage in RGB888.
 */
#include "core/ui/bitmap_qimage.h"

#include <algorithm>

namespace korvan {

QImage BitmapToQImage(const Bitmap& bmp) {
  if (bmp.empty()) return QImage();
  QImage view(bmp.rgb.data(), bmp.width, bmp.height, static_cast<qsizetype>(bmp.stride()), QImage::Format_RGB888);
  // The view only wraps the bitmap's bytes; the copy owns its own, so the result outlives `bmp`.
  return view.copy();
}

Bitmap QImageToBitmap(const QImage& image) {
  if (image.isNull()) return Bitmap();
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  Bitmap b(rgb.width(), rgb.height());
  for (int y = 0; y < rgb.height(); ++y)
    std::copy_n(rgb.constScanLine(y), b.stride(), b.rgb.begin() + static_cast<std::ptrdiff_t>(y * b.stride()));
  b.sourceBits = image.depth();
  return b;
}

}  // namespace korvan
