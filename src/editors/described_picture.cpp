/*
 * Draws one frame of a picture, described by a markup line's `ofs`, `width`, `height` and `bpp`,
 * from the image onto a target bitmap, clipped to the target. DrawPreviewPart parses a
 * "path;frame;x,y" spec, resolves the path to a description line through the caller's lookup, and
 * hands it to DrawDescribedPicture. Unusable input gives false before anything is drawn.
 */
#include "editors/described_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/markup.h"
#include "pictures/picture_codecs.h"
#include "pictures/picture_limits.h"
#include "editors/resource_text.h"

namespace korvan {

bool DrawDescribedPicture(const FirmwareImage& image, std::string_view line, int x, int y, int frame, Bitmap& target) {
  const std::uint64_t ofs = static_cast<std::uint32_t>(ParseNumber(GetTagAttr(line, "ofs")));
  const int width = static_cast<int>(DecimalValue(GetTagAttr(line, "width")));
  const int height = static_cast<int>(DecimalValue(GetTagAttr(line, "height")));
  const int bpp = static_cast<int>(DecimalValue(GetTagAttr(line, "bpp")));
  // Frames count from 1; zero or below is rejected.
  if (!PictureSizeAllowed(width, height) || frame < 1) return false;
  // 18-bpp pixels occupy three bytes, so frame sizes are computed at 24; the decoder still gets
  // the declared depth.
  const int b = bpp == 18 ? 24 : bpp;
  const double frameBytes = static_cast<double>(width) * height * b / 8.0;
  // Frame and depth come from the description: a start past the image is no picture, and is
  // never turned into an integer that cannot hold it.
  const double start = static_cast<double>(ofs) + std::nearbyint((frame - 1) * frameBytes);
  // For example, 128x160 at 16 bpp is 40960 bytes a frame, so frame 3 starts at ofs + 81920. A
  // start at or past the used end draws nothing.
  if (!(start < static_cast<double>(image.usedEnd()))) return false;
  Bitmap picture(width, height);
  if (!DecodeRawPixels(image.usedBytes(), static_cast<std::uint64_t>(start), picture, width, height, bpp, false,
                       image.monoPolarity)
           .status)
    return false;
  // The position too: only the rows and columns that land on the target are drawn.
  const std::int64_t col0 = std::max<std::int64_t>(0, -std::int64_t{x});
  const std::int64_t row0 = std::max<std::int64_t>(0, -std::int64_t{y});
  // For example, x = -10 and width 30 on a 128-wide target give col0 10 and cols 30, so picture
  // columns 10..29 land on target columns 0..19. At x = 120, cols is 8.
  const std::int64_t cols = std::min<std::int64_t>(width, std::int64_t{target.width} - x);
  const std::int64_t rows = std::min<std::int64_t>(height, std::int64_t{target.height} - y);
  for (std::int64_t row = row0; row < rows; ++row)
    for (std::int64_t col = col0; col < cols; ++col)
      target.SetPixel(static_cast<int>(x + col), static_cast<int>(y + row),
                      picture.Pixel(static_cast<int>(col), static_cast<int>(row)));
  return true;
}

// The path runs up to the first ';' and the frame up to the second; the rest is "x,y", and without
// a comma the y text is empty.
bool DrawPreviewPart(const FirmwareImage& image, std::string_view spec, const TreePathLookup& lookup, Bitmap& target) {
  const std::size_t a = spec.find(';');
  if (a == std::string_view::npos) return false;
  const std::size_t b = spec.find(';', a + 1);
  if (b == std::string_view::npos) return false;
  const std::string_view path = spec.substr(0, a);
  const std::string_view frame = spec.substr(a + 1, b - a - 1);
  const std::string_view pos = spec.substr(b + 1);
  const std::size_t comma = pos.find(',');
  const std::string_view xs = pos.substr(0, comma);
  const std::string_view ys = comma == std::string_view::npos ? std::string_view() : pos.substr(comma + 1);
  // An empty lookup or an unknown path draws nothing.
  if (!lookup) return false;
  const auto line = lookup(path);
  if (!line) return false;
  return DrawDescribedPicture(image, *line, static_cast<int>(DecimalValue(xs)), static_cast<int>(DecimalValue(ys)),
                              static_cast<int>(DecimalValue(frame)), target);
}

}  // namespace korvan
