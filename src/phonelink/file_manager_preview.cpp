/*
 * Decides which files the preview strip shows or plays and turns a file into the shown bitmap.
 * RenderPreviewPicture picks a decoder by extension, then hands the bitmap to FinishPreview, which
 * shrinks it with FitPreviewSize only when fitting is on and it is too big, and then applies the
 * brightness. ParseBrightness turns the combo's text into that brightness.
 */
#include "phonelink/file_manager_preview.h"

#include <algorithm>
#include <cmath>

#include "core/markup.h"
#include "phonelink/ems_picture.h"
#include "pictures/brightness.h"
#include "pictures/picture_codecs.h"
#include "pictures/picture_files.h"
#include "pictures/resample.h"
#include "platform/cp1251.h"
#include "platform/file_read.h"

namespace korvan {

bool IsPreviewPicture(std::string_view ext) {
  return ext == "bmp" || ext == "jpg" || ext == "jpeg" || ext == "ani" || ext == "gif" || ext == "png";
}

bool IsPlayableMelody(std::string_view ext) {
  return ext == "mmf" || ext == "mel" || ext == "mid" || ext == "midi" || ext == "wav";
}

std::pair<int, int> FitPreviewSize(int width, int height) {
  if (width <= kPreviewWidth && height <= kPreviewHeight) return {width, height};
  // One scale for both sides keeps the aspect: 352 x 220 gives max(2, 1) = 2, so 176 x 110.
  const double scale = std::max(static_cast<double>(width) / kPreviewWidth, static_cast<double>(height) / kPreviewHeight);
  // The floor of 1 keeps a thin side from rounding to nothing: 2000 x 1 scales by about 11.4, and
  // 1 / 11.4 would round to 0.
  return {std::max(1, static_cast<int>(std::nearbyint(width / scale))),
          std::max(1, static_cast<int>(std::nearbyint(height / scale)))};
}

int ParseBrightness(std::string_view text, int current) {
  const std::uint64_t v = LeadingDecimal(text, 1000000);
  // A result of 0 keeps the old value; above 500 is capped, so "750" gives 500.
  if (v == 0) return current;
  return static_cast<int>(std::min<std::uint64_t>(v, 500));
}

void FinishPreview(Bitmap& bmp, bool fit, int brightness) {
  if (fit && (bmp.width > kPreviewWidth || bmp.height > kPreviewHeight)) {
    const auto [w, h] = FitPreviewSize(bmp.width, bmp.height);
    (void)ResizeBitmap(w, h, ResampleFilter::Lanczos3, bmp);
  }
  // Brightness applies whether or not the picture was resized.
  ApplyBrightness(bmp, brightness);
}

Status RenderPreviewPicture(const PreviewSource& source, bool fit, int brightness, Bitmap& out) {
  // The extension keeps its dot and is lower-cased, so ".ANI" takes the raw branches too.
  const std::string ext = AsciiLowerCopy(source.path.extension().string());
  Bitmap bmp(128, 128);
  if (ext != ".ani") {
    const PictureLoadResult l = LoadPictureFile(bmp, source.path);
    // A load that reports success but no picture becomes "Not a picture."; a failed load passes
    // its own status on.
    if (l.outcome != PictureLoad::Loaded) return l.status ? Status::Fail("Not a picture.") : l.status;
  } else if (source.fromPhone && source.dir.ext == "emsani") {
    if (Status s = LoadEmsPicture(source.path, bmp); !s) return s;
  } else {
    // Raw pixels take the folder's width and depth, else 128 wide at 16 bits.
    const int width = source.dir.width > 0 ? source.dir.width : 128;
    const int bpp = source.dir.bpp > 0 ? source.dir.bpp : 16;
    std::string data;
    if (Status s = ReadWholeFile(source.path, data); !s) return s;
    int height = source.dir.height;
    const std::uint64_t row = RawPictureSize(width, 1, bpp);
    // With no height given, the height is the number of whole rows the data holds, capped at 4096;
    // data shorter than one row ends at 1 below.
    if (height <= 0) height = row > 0 ? static_cast<int>(std::min<std::uint64_t>(data.size() / row, 4096)) : 0;
    if (height <= 0) height = 1;
    // What the file lacks stays black.
    bmp = Bitmap(width, height);
    (void)DecodeRawPixels({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, 0, bmp, width, height,
                          bpp, false);
  }
  FinishPreview(bmp, fit, brightness);
  // `out` is written only on success; every failure above returns before touching it.
  out = std::move(bmp);
  return Status::Ok();
}

}  // namespace korvan
