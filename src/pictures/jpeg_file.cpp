/*
 * Decodes a JPEG held in memory into an RGB Bitmap through a lazily bound libjpeg. DecodeJpeg
 * checks the start marker, then heap-allocates a JpegState holding every object the decoder
 * touches, and JpegRead runs the libjpeg call sequence on it. Fatal libjpeg errors longjmp back to
 * the setjmp in JpegRead. A premature-end warning is caught through the message hook. Both end in
 * a failed result whose text comes from JpegState::error. Grey output is copied into all three
 * channels.
 */
#include "pictures/jpeg_file.h"

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "pictures/jpeg_library.h"
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "pictures/picture_limits.h"

namespace korvan {

// One table per process, created on the first call; Get returns null when binding failed.
LazyTable<JpegFunctions>& JpegLibrary() {
  static LazyTable<JpegFunctions> library(KORVAN_LIBJPEG_SONAME);
  return library;
}

namespace {

// base must stay the first member, because the hooks cast libjpeg's jpeg_error_mgr pointer back to
// the whole struct.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool endedEarly;
};

// Replaces libjpeg's default exit; control returns to the setjmp in JpegRead with value 1.
void JpegOnError(j_common_ptr info) {
  auto* e = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(e->jump, 1);
}

// Negative levels are warnings. Only the premature-end warning is recorded, and every other
// message is dropped.
void OnMessage(j_common_ptr info, int level) {
  auto* e = reinterpret_cast<ErrorManager*>(info->err);
  if (level < 0 && e->base.msg_code == JWRN_JPEG_EOF) e->endedEarly = true;
}

// Everything the reader touches lives here, outside the frame that calls setjmp.
struct JpegState {
  const JpegFunctions* jpeg = nullptr;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::vector<std::uint8_t> pixels;
  unsigned width = 0, height = 0;
  int components = 0;
  const char* error = nullptr;
  jpeg_decompress_struct info;
  ErrorManager err;
};

bool JpegRead(JpegState* s) {
  s->info.err = s->jpeg->jpeg_std_error(&s->err.base);
  s->err.base.error_exit = JpegOnError;
  s->err.base.emit_message = OnMessage;
  s->err.endedEarly = false;
  // A longjmp from any later libjpeg call lands here; an error text that was already set is kept.
  if (setjmp(s->err.jump)) {
    s->jpeg->jpeg_destroy_decompress(&s->info);
    if (!s->error) s->error = "The JPEG picture is damaged.";
    return false;
  }
  // jpeg_create_decompress spelled out: the macro would call the linked function.
  s->jpeg->jpeg_CreateDecompress(&s->info, JPEG_LIB_VERSION, sizeof s->info);
  s->jpeg->jpeg_mem_src(&s->info, s->data, static_cast<unsigned long>(s->size));
  s->jpeg->jpeg_read_header(&s->info, TRUE);
  // Checked after the header and before any pixel memory is allocated.
  if (!PictureSizeAllowed(s->info.image_width, s->info.image_height)) {
    s->error = "The JPEG picture's size is not supported.";
    s->jpeg->jpeg_destroy_decompress(&s->info);
    return false;
  }
  // Grey stays one component and YCbCr or RGB become three; any other space, such as CMYK, is
  // refused.
  if (s->info.jpeg_color_space == JCS_GRAYSCALE) {
    s->info.out_color_space = JCS_GRAYSCALE;
  } else if (s->info.jpeg_color_space == JCS_YCbCr || s->info.jpeg_color_space == JCS_RGB) {
    s->info.out_color_space = JCS_RGB;
  } else {
    s->error = "The JPEG picture's colour space is not supported.";
    s->jpeg->jpeg_destroy_decompress(&s->info);
    return false;
  }
  // Caps libjpeg's working memory at 512 MiB.
  s->info.mem->max_memory_to_use = 512L << 20;
  s->jpeg->jpeg_start_decompress(&s->info);
  s->width = s->info.output_width;
  s->height = s->info.output_height;
  s->components = s->info.output_components;
  const std::size_t rowBytes = static_cast<std::size_t>(s->width) * s->components;
  s->pixels.resize(rowBytes * s->height);
  // Reads one row at a time straight into pixels; a short read or the premature-end warning stops
  // the loop.
  while (s->info.output_scanline < s->info.output_height) {
    JSAMPROW row = s->pixels.data() + rowBytes * s->info.output_scanline;
    if (s->jpeg->jpeg_read_scanlines(&s->info, &row, 1) != 1) break;
    if (s->err.endedEarly) break;
  }
  // Truncated data can raise only a warning, so both the flag and the row count are checked.
  if (s->err.endedEarly || s->info.output_scanline < s->info.output_height) {
    s->error = "The JPEG picture's data ends early.";
    s->jpeg->jpeg_destroy_decompress(&s->info);
    return false;
  }
  s->jpeg->jpeg_finish_decompress(&s->info);
  s->jpeg->jpeg_destroy_decompress(&s->info);
  return true;
}

}  // namespace

JpegDecodeResult DecodeJpeg(std::span<const std::uint8_t> data) {
  JpegDecodeResult r;
  // At least three bytes and the FF D8 start marker are required before the library is even
  // loaded.
  if (data.size() < 3 || data[0] != 0xFF || data[1] != 0xD8) {
    r.status = Status::Fail("This is not a JPEG picture.");
    return r;
  }
  auto s = std::make_unique<JpegState>();
  s->jpeg = JpegLibrary().Get();
  if (s->jpeg == nullptr) {
    r.status = Status::Fail("The JPEG picture cannot be read: " + JpegLibrary().Failure() + ".");
    return r;
  }
  s->data = data.data();
  s->size = data.size();
  // A read that succeeds with anything other than 1 or 3 components is also refused.
  if (!JpegRead(s.get()) || (s->components != 1 && s->components != 3)) {
    r.status = Status::Fail(s->error ? s->error : "The JPEG picture is damaged.");
    return r;
  }
  r.bitmap = Bitmap(static_cast<int>(s->width), static_cast<int>(s->height));
  // Grey reports 8 source bits and colour 24.
  r.bitmap.sourceBits = s->components == 1 ? 8 : 24;
  const std::size_t count = static_cast<std::size_t>(s->width) * s->height;
  if (s->components == 3) {
    std::memcpy(r.bitmap.rgb.data(), s->pixels.data(), count * 3);
  } else {
    for (std::size_t i = 0; i < count; ++i)
      r.bitmap.rgb[i * 3] = r.bitmap.rgb[i * 3 + 1] = r.bitmap.rgb[i * 3 + 2] = s->pixels[i];
  }
  return r;
}

}  // namespace korvan
