// GIF pictures through giflib, with our own frame composition: every frame comes back as the
// whole canvas after that frame is drawn, honouring transparency and the disposal methods.
// The canvas starts black, and "restore to background" clears to black. A frame without any
// colour table (neither its own nor the global one) reads index i as grey i.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/bitmap.h"
#include "platform/status.h"

namespace korvan {

struct GifFrame {
  Bitmap image;      // the composed canvas, sourceBits 8
  int delayCs = 0;   // display time in hundredths of a second
  int disposal = 0;  // 0..3 as the file gives it
  int left = 0, top = 0, width = 0, height = 0;  // the frame's own rectangle
  int transparentIndex = -1;
};

struct GifPicture {
  int width = 0, height = 0;  // the canvas
  int loopCount = -1;         // NETSCAPE2.0 loop count (0 = for ever); -1 without the extension
  std::vector<GifFrame> frames;
};

struct GifDecodeResult {
  GifPicture picture;
  Status status;          // !ok when no frame could be read
  bool complete = true;   // false when the data broke off after at least one good frame
};

GifDecodeResult DecodeGif(std::span<const std::uint8_t> data,
                          std::size_t maxFrames = std::numeric_limits<std::size_t>::max());

}  // namespace korvan
