/*
 * Decodes a GIF held in memory by driving giflib record by record and drawing each image onto one
 * RGB canvas. GifLibrary binds giflib lazily, ReadMemory feeds it bytes from a MemoryInput cursor,
 * and GifCloser closes the handle on every return path. Graphic control extensions fill a Control
 * that applies only to the next image and is reset after each frame. The disposal of the last kept
 * frame is undone on the canvas before the next image draws, using a saved copy for mode 3. Each
 * kept frame is a full copy of the canvas, so a running pixel total limits how many are kept.
 */
#include "pictures/gif_file.h"

#include <algorithm>
#include <cstring>

#include "pictures/gif_library.h"
#include "pictures/picture_limits.h"

namespace korvan {

// One table per process, created on the first call; Get returns null when binding failed and
// Failure gives the reason.
LazyTable<GifFunctions>& GifLibrary() {
  static LazyTable<GifFunctions> library(KORVAN_LIBGIF_SONAME);
  return library;
}

namespace {

// Read cursor over the caller's bytes, passed to giflib as UserData; ReadMemory clamps every read,
// so pos never passes size.
struct MemoryInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

// Hands back fewer bytes than asked once the data runs out: with 10 bytes left and 16 asked it
// returns 10, then 0 on the next call.
int ReadMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  if (length <= 0) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), in->size - in->pos);
  if (n) std::memcpy(out, in->data + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

// Closes the giflib handle whenever DecodeGif returns, including the early fail returns; a null
// handle from a failed open is skipped.
struct GifCloser {
  const GifFunctions& lib;
  GifFileType* gif;
  ~GifCloser() {
    int error = 0;
    if (gif) lib.DGifCloseFile(gif, &error);
  }
};

// Graphic control values that apply to the next image.
struct Control {
  // Hundredths of a second, from the little-endian bytes 2 and 3 of the graphic control block.
  int delayCs = 0;
  int disposal = 0;
  // -1 when the transparency flag is off; otherwise a byte value 0..255, so it can never match -1.
  int transparent = -1;
};

// Clips the rectangle to the canvas, then copies those pixels from a bitmap or zeroes them to
// black. from is indexed with the canvas's width, so it must be the same size as the canvas. A
// rectangle wholly off the canvas touches no bytes.
void FillRect(Bitmap& canvas, int left, int top, int width, int height, const Bitmap* from) {
  const int x0 = std::max(0, left), y0 = std::max(0, top);
  const int x1 = std::min(canvas.width, left + width), y1 = std::min(canvas.height, top + height);
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* p = &canvas.rgb[(static_cast<std::size_t>(y) * canvas.width + x0) * 3];
    const std::size_t n = static_cast<std::size_t>(std::max(0, x1 - x0)) * 3;
    if (from)
      std::memcpy(p, &from->rgb[(static_cast<std::size_t>(y) * canvas.width + x0) * 3], n);
    else
      std::memset(p, 0, n);
  }
}

// Index i is grey i.
const ColorMapObject& GreyRamp() {
  // Built once on first use; map points into the same static object, so the returned reference
  // stays valid.
  static const struct Ramp {
    GifColorType colours[256];
    ColorMapObject map;
    Ramp() : map{256, 8, false, colours} {
      for (int i = 0; i < 256; ++i) colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i), static_cast<GifByteType>(i)};
    }
  } ramp;
  return ramp.map;
}

}  // namespace

GifDecodeResult DecodeGif(std::span<const std::uint8_t> data, std::size_t maxFrames) {
  GifDecodeResult result;
  // A failure before any frame makes the whole decode fail; after at least one frame it only marks
  // the result incomplete and keeps the frames.
  auto fail = [&](std::string why) {
    if (result.picture.frames.empty()) {
      result.status = Status::Fail(std::move(why));
    } else {
      result.complete = false;
    }
    return result;
  };

  const GifFunctions* lib = GifLibrary().Get();
  if (lib == nullptr) return fail("The GIF picture cannot be read: " + GifLibrary().Failure() + ".");
  MemoryInput input{data.data(), data.size(), 0};
  int error = 0;
  GifFileType* gif = lib->DGifOpen(&input, ReadMemory, &error);
  // Constructed before the null check so that every later return closes the handle.
  GifCloser closer{*lib, gif};
  if (!gif) return fail("This is not a GIF picture.");

  GifPicture& picture = result.picture;
  // The logical screen size; if it is zero or less, the first image's rectangle sets it below.
  picture.width = gif->SWidth;
  picture.height = gif->SHeight;
  Bitmap canvas, previous;
  Control control;
  GifFrame* last = nullptr;
  std::vector<GifPixelType> line;
  std::uint64_t pixelsKept = 0;

  for (;;) {
    GifRecordType type;
    if (lib->DGifGetRecordType(gif, &type) == GIF_ERROR) return fail("The GIF picture is damaged.");
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (lib->DGifGetExtension(gif, &code, &block) == GIF_ERROR) return fail("The GIF picture is damaged.");
      bool netscape = false;
      bool first = true;
      while (block) {
        const int len = block[0];
        // Only the first sub-block carries these fields. The packed byte 1 holds disposal in bits
        // 2-4 and the transparency flag in bit 0; for example 0x09 gives disposal 2 with
        // transparency on.
        if (code == GRAPHICS_EXT_FUNC_CODE && first && len >= 4) {
          control.disposal = (block[1] >> 2) & 7;
          control.delayCs = block[2] | (block[3] << 8);
          control.transparent = (block[1] & 1) ? block[4] : -1;
        } else if (code == APPLICATION_EXT_FUNC_CODE && first && len == 11) {
          netscape = std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0;
        } else if (netscape && len >= 3 && block[1] == 1) {
          picture.loopCount = block[2] | (block[3] << 8);
        }
        first = false;
        if (lib->DGifGetExtensionNext(gif, &block) == GIF_ERROR) return fail("The GIF picture is damaged.");
      }
      continue;
    }
    // Record types other than extensions and image descriptors are skipped.
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (lib->DGifGetImageDesc(gif) == GIF_ERROR) return fail("The GIF picture is damaged.");
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || !PictureSizeAllowed(desc.Width, desc.Height))
      return fail("The GIF picture's size is not supported.");
    // The canvas is created once, at the first image. A zero screen size falls back to that
    // image's right and bottom edges: Left 10 with Width 20 gives width 30.
    if (canvas.empty()) {
      if (picture.width <= 0 || picture.height <= 0) {
        picture.width = desc.Left + desc.Width;
        picture.height = desc.Top + desc.Height;
      }
      if (!PictureSizeAllowed(picture.width, picture.height))
        return fail("The GIF picture's size is not supported.");
      canvas = Bitmap(picture.width, picture.height);
    }
    // Without any colour table the format leaves the colours to the reader: a grey ramp.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) map = &GreyRamp();

    // Undo what the previous frame asked for before drawing this one.
    if (last) {
      // Disposal 2 clears the previous frame's rectangle to black, and 3 puts back the canvas as
      // it was before that frame drew. Disposal 0 and 1 leave the canvas as drawn.
      if (last->disposal == 2) FillRect(canvas, last->left, last->top, last->width, last->height, nullptr);
      if (last->disposal == 3 && !previous.empty())
        FillRect(canvas, last->left, last->top, last->width, last->height, &previous);
    }
    // Saved before drawing, and only when this frame will ask to be restored, because it copies
    // the whole canvas.
    if (control.disposal == 3) previous = canvas;

    line.assign(static_cast<std::size_t>(desc.Width), 0);
    // Interlaced rows arrive in four passes: rows 0, 8, 16…, then 4, 12…, then 2, 6, 10…, then the
    // odd rows. Lines come in stream order, so each one is mapped to its row here.
    static constexpr int kPassStart[4] = {0, 4, 2, 1};
    static constexpr int kPassStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = desc.Interlace ? kPassStart[pass] : 0;
      const int step = desc.Interlace ? kPassStep[pass] : 1;
      for (int row = start; row < desc.Height; row += step) {
        // Every row is read, even one that lies off the canvas, so the decoder stays in step with
        // the stream.
        if (lib->DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
          return fail("The GIF picture's data ends early.");
        const int y = desc.Top + row;
        if (y < 0 || y >= canvas.height) continue;
        for (int i = 0; i < desc.Width; ++i) {
          const int x = desc.Left + i;
          if (x >= canvas.width) break;
          const int index = line[static_cast<std::size_t>(i)];
          // Transparent pixels keep what the canvas already shows; an index at or past the map's
          // ColorCount draws black.
          if (index == control.transparent) continue;
          std::uint8_t* p = &canvas.rgb[(static_cast<std::size_t>(y) * canvas.width + x) * 3];
          if (index < map->ColorCount) {
            p[0] = map->Colors[index].Red;
            p[1] = map->Colors[index].Green;
            p[2] = map->Colors[index].Blue;
          } else {
            p[0] = p[1] = p[2] = 0;
          }
        }
      }
    }

    // Each kept frame costs a full canvas. Once the total passes twice kMaxPicturePixels, decoding
    // stops with complete false and this frame is not added.
    pixelsKept += static_cast<std::uint64_t>(canvas.width) * canvas.height;
    if (pixelsKept > static_cast<std::uint64_t>(kMaxPicturePixels) * 2) {
      result.complete = false;
      break;
    }
    GifFrame frame;
    frame.image = canvas;
    frame.image.sourceBits = 8;
    frame.delayCs = control.delayCs;
    frame.disposal = control.disposal;
    frame.left = desc.Left;
    frame.top = desc.Top;
    frame.width = desc.Width;
    frame.height = desc.Height;
    frame.transparentIndex = control.transparent;
    picture.frames.push_back(std::move(frame));
    // Stays valid until the next push_back, and it is read for disposal before that happens.
    last = &picture.frames.back();
    // Graphic control values apply to one image only.
    control = Control{};
    if (picture.frames.size() >= maxFrames) break;
  }
  // No frame was kept, so fail sets a failing status.
  if (picture.frames.empty()) return fail("The GIF picture holds no frame.");
  return result;
}

}  // namespace korvan
