/*
 * Renders the image page's current frame into a bitmap. It locates the frame and fills the picture
 * from the first source that applies: an import file, the pasted clipboard, a 1-bit page, the
 * run-length or "09" decoders, or raw pixels. It then stretches the picture, applies brightness
 * and makes a zoomed copy. Rendering also writes back into CurrentImage: 1-bit pages replace width
 * and height, run-length data settles the format, and the decoders set frameSize, so later apply
 * and export calls see these values.
 */
#include "editors/image_render.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pictures/brightness.h"
#include "pictures/picture_codecs.h"
#include "pictures/picture_files.h"
#include "editors/picture_frame.h"
#include "pictures/picture_limits.h"
#include "pictures/resample.h"
#include "firmware/image_loader.h"

namespace korvan {

namespace {

// A size the picture limits refuse yields an empty bitmap; the stretch and zoom steps check
// empty() before touching it.
Bitmap NewPicture(int width, int height) {
  if (!PictureSizeAllowed(width, height)) return Bitmap();
  return Bitmap(width, height);
}

// Chooses the loader by lower-case extension; raw files are read at the page's width, height and
// bpp. For other files only a Failed or UnknownType outcome is reported, and any other outcome
// counts as success.
Status LoadSourceFile(const CurrentImage& p, const std::filesystem::path& file, Bitmap& bmp) {
  const std::string ext = LowerExtension(file);
  if (ext == ".raw") return LoadRawPicture(file, bmp, p.width, p.height, p.bpp, false);
  if (ext == ".c10") return LoadC10File(file, bmp, p.width, p.height).status;
  if (ext == ".mf04") return LoadMF04File(file, bmp, p.width, p.height).status;
  const PictureLoadResult r = LoadPictureFile(bmp, file);
  if (r.outcome == PictureLoad::Failed || r.outcome == PictureLoad::UnknownType) return r.status;
  return Status::Ok();
}

}  // namespace

int ZoomedSide(int side, int zoom) {
  // A width typed into the page or read from a description may be huge; no bitmap is made at
  // such a size, but the number itself must stay an int.
  const double zoomed = std::nearbyint(static_cast<double>(side) * zoom / 100.0);
  // Negative products clamp to 0. Example: side 101 at zoom 150 gives 151.5, which rounds to 152
  // under the default rounding mode.
  return static_cast<int>(std::clamp(zoomed, 0.0, static_cast<double>(std::numeric_limits<int>::max())));
}

RenderResult RenderCurrentImage(const FirmwareImage& image, CurrentImage& p, const RenderSources& sources) {
  RenderResult r;
  r.picture = NewPicture(p.width, p.height);
  const std::span<const std::uint8_t> used = image.usedBytes();

  const auto frame = ResolveCurrentFrame(image, p);
  if (!frame) {
    r.status = Status::Fail("The picture's record lies outside the image.");
  } else {
    if (p.hasIndexes) r.picture = NewPicture(p.width, p.height);
    std::uint64_t f = frame->start;
    r.frameStart = f;
    r.showFrameStatus = p.hasFrameTable || frame->consecutive;

    const PictureView& view = sources.view;
    if (!view.sourceFile.empty()) {
      r.status = LoadSourceFile(p, view.sourceFile, r.picture);
    } else if (view.pasted && sources.clipboard != nullptr) {
      r.picture = *sources.clipboard;
    } else if (p.monoWidth != 0) {
      // A page is declared width x height x bpp / 8 bytes, with negatives counted as 0. For
      // example, 128 x 160 x 1 gives 2560, so frame 2 starts at dataOffset + 5120, plus invclock
      // when it is positive.
      const std::uint64_t page = static_cast<std::uint64_t>(std::max(p.declWidth, 0)) *
                                 static_cast<std::uint64_t>(std::max(p.declHeight, 0)) *
                                 static_cast<std::uint64_t>(std::max(p.declBpp, 0)) / 8;
      f = p.dataOffset + static_cast<std::uint64_t>(std::max(p.currentFrame, 0)) * page +
          (p.invclock > 0 ? static_cast<std::uint64_t>(p.invclock) : 0);
      r.frameStart = f;
      // The page's size becomes the 1-bit size, and the flag tells the caller that the width and
      // height edits must follow.
      if (p.width != p.monoWidth || p.height != p.monoHeight) r.geometryChanged = true;
      p.width = p.monoWidth;
      p.height = p.monoHeight;
      r.picture = NewPicture(p.width, p.height);
      DecodeRawPixels(used, f, r.picture, p.width, p.height, 1, false, image.monoPolarity);
    } else if ((p.format != PictureFormat::Raw)) {
      if (RunLengthFormat(p.format)) {
        // The data decides between the two run-length formats.
        const bool mf04 = image.ImageMatchAt(f, "MF04");
        p.format = mf04 ? PictureFormat::MF04 : PictureFormat::Rle030B;
        r.showFrameStatus = true;
      }
      PictureDecodeResult d;
      if (p.format == PictureFormat::MF04) {
        d = DecodeMF04(used, f, r.picture, p.width, p.height);
      } else if (p.format == PictureFormat::Rle030B) {
        d = Decode030B(used, f, r.picture, p.width, p.height);
      } else {
        d = DecodePal09(used, f, r.picture, p.width, p.height);
      }
      // frameSize becomes the byte count the decoder consumed, so every decoded frame updates it.
      p.frameSize = d.bytes;
      r.showFrameStatus = true;
      r.showSizeInfo = true;
      r.transparentSeen = d.transparentSeen;
      r.transparentColor18 = d.transparentColor18;
    } else {
      const PictureDecodeResult d = DecodeRawPixels(used, f, r.picture, p.width, p.height, p.bpp, p.swap,
                                                    image.monoPolarity);
      r.transparentSeen = d.transparentSeen;
      r.transparentColor18 = d.transparentColor18;
    }
  }

  // A picture whose size differs from the page's, as a loaded file or a paste may, is resized only
  // while stretching is on and the target size is allowed.
  if ((r.picture.width != p.width || r.picture.height != p.height) && sources.stretch &&
      PictureSizeAllowed(p.width, p.height) && !r.picture.empty()) {
    // A failed resize leaves the picture as decoded, which the page then shows unstretched.
    static_cast<void>(ResizeBitmap(p.width, p.height, ResampleFilter::Lanczos3, r.picture));
  }
  const PictureView& view = sources.view;
  // Brightness changes the picture itself, so apply, copy and export read the adjusted pixels, not
  // the decoded ones.
  ApplyBrightness(r.picture, view.brightness);

  // A zoom of 0 or below is treated like 100 %.
  if (view.zoom == 100 || view.zoom <= 0) {
    r.shown = r.picture;
  } else {
    const int zw = ZoomedSide(p.width, view.zoom), zh = ZoomedSide(p.height, view.zoom);
    if (PictureSizeAllowed(zw, zh) && !r.picture.empty()) {
      r.shown = Bitmap(zw, zh);
      // A zoom that cannot be made shows the picture at its own size rather than a blank.
      if (!ResampleInto(ResampleFilter::Lanczos3, r.shown, r.picture)) r.shown = r.picture;
    } else {
      r.shown = r.picture;
    }
  }
  return r;
}

}  // namespace korvan
