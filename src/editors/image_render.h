// Rendering the image page's current frame into the picture bitmap: every pixel source (a file
// chosen for import, the clipboard, MF04/"030B" through their pointer slot, 1-bit pages, the
// "09", MF04 and "030B" decoders, raw pixels), then stretch, brightness and zoom.
#pragma once

#include <cstdint>

#include "core/bitmap.h"
#include "editors/current_image.h"
#include "firmware/firmware_image.h"
#include "platform/status.h"

namespace korvan {

struct RenderSources {
  const Bitmap* clipboard = nullptr;  // the pasted bitmap, used while the view's `pasted` is set
  bool stretch = true;                // ImageStretchCheck
  PictureView view;                   // zoom, brightness, and a file or paste shown instead
};

struct RenderResult {
  Status status;       // a source file that could not be read; the picture is then black
  Bitmap picture;      // what apply, copy and export read
  Bitmap shown;        // the picture at the zoom (a copy of it at 100 %)
  std::uint64_t frameStart = 0;
  bool showFrameStatus = false;  // status part 1: frame start and frameSize
  bool showSizeInfo = false;     // ImageInfoLabel: frameSize from the decoder
  bool geometryChanged = false;  // width/height changed (1-bit pages): the edits follow
  bool transparentSeen = false;
  std::uint32_t transparentColor18 = 0;
};

RenderResult RenderCurrentImage(const FirmwareImage& image, CurrentImage& p, const RenderSources& sources);

// The size shown at a zoom: round(side x zoom / 100), halves to even.
int ZoomedSide(int side, int zoom);

}  // namespace korvan
