#include "editors/described_picture.h"

#include <cmath>

#include "core/markup.h"
#include "editors/picture_codecs.h"
#include "editors/picture_limits.h"
#include "editors/resource_text.h"

namespace korvan {

bool DrawDescribedPicture(const FirmwareImage& image, std::string_view line, int x, int y, int frame, Bitmap& target) {
  const std::uint64_t ofs = static_cast<std::uint32_t>(ParseNumber(GetTagAttr(line, "ofs")));
  const int width = static_cast<int>(DecimalValue(GetTagAttr(line, "width")));
  const int height = static_cast<int>(DecimalValue(GetTagAttr(line, "height")));
  const int bpp = static_cast<int>(DecimalValue(GetTagAttr(line, "bpp")));
  if (!PictureSizeAllowed(width, height) || frame < 1) return false;
  const int b = bpp == 18 ? 24 : bpp;
  const double frameBytes = static_cast<double>(width) * height * b / 8.0;
  const std::uint64_t start = ofs + static_cast<std::uint64_t>(std::nearbyint((frame - 1) * frameBytes));
  Bitmap picture(width, height);
  if (!DecodeRawPixels(image.usedBytes(), start, picture, width, height, bpp, false, image.monoPolarity).status)
    return false;
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) target.SetPixel(x + col, y + row, picture.Pixel(col, row));
  return true;
}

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
  if (!lookup) return false;
  const auto line = lookup(path);
  if (!line) return false;
  return DrawDescribedPicture(image, *line, static_cast<int>(DecimalValue(xs)), static_cast<int>(DecimalValue(ys)),
                              static_cast<int>(DecimalValue(frame)), target);
}

}  // namespace korvan
