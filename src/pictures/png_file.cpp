/*
 * Decodes PNG bytes held in memory through libpng into a 24-bit bitmap. PngRead feeds libpng from
 * a PngState through ReadBytes, and every libpng error lands in PngOnError, which records a
 * message in that state and long-jumps back to the setjmp in PngRead. There the structs are freed
 * and false is returned. The transforms reduce every colour type and depth to 8-bit RGB or RGBA
 * rows. DecodePng then copies those rows, or composites RGBA over black.
 */
#include "pictures/png_file.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "pictures/picture_limits.h"

namespace korvan {
namespace {

// Everything the reader touches lives here, outside the frame that calls setjmp.
struct PngState {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  // Bytes already handed to libpng; never exceeds size.
  std::size_t pos = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<png_bytep> rows;
  png_uint_32 width = 0, height = 0;
  int channels = 0;
  // The first message set is kept: PngOnError only fills it when nothing more specific was
  // recorded.
  const char* error = nullptr;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  // Comparing against size - pos cannot overflow, unlike pos + length.
  if (length > s->size - s->pos) {
    s->error = "The PNG picture's data ends early.";
    png_error(png, "truncated");
  }
  std::memcpy(out, s->data + s->pos, length);
  s->pos += length;
}

void PngOnError(png_structp png, png_const_charp) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  if (!s->error) s->error = "The PNG picture is damaged.";
  // png_longjmp does not return; control resumes at the setjmp in PngRead.
  png_longjmp(png, 1);
}

// Warnings are ignored so that they never stop a decode.
void PngOnWarning(png_structp, png_const_charp) {}

bool PngRead(PngState* s) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, PngOnError, PngOnWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, s, ReadBytes);
  // The side cap takes effect inside png_read_info, before libpng acts on the header's dimensions.
  png_set_user_limits(png, static_cast<png_uint_32>(kMaxPictureSide), static_cast<png_uint_32>(kMaxPictureSide));
  png_read_info(png, info);
  s->width = png_get_image_width(png, info);
  s->height = png_get_image_height(png, info);
  // The side cap alone still allows a 65535 x 65535 picture; this also enforces the total pixel
  // cap.
  if (!PictureSizeAllowed(s->width, s->height)) {
    s->error = "The PNG picture's size is not supported.";
    png_error(png, "size");
  }
  const int colourType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  s->channels = png_get_channels(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  // After the transforms each row must hold exactly width x channels bytes of 3 or 4 channels,
  // which the copy below relies on.
  if ((s->channels != 3 && s->channels != 4) || rowBytes != std::size_t(s->width) * s->channels) {
    s->error = "The PNG picture's format is not supported.";
    png_error(png, "format");
  }
  s->pixels.resize(rowBytes * s->height);
  s->rows.resize(s->height);
  // Each row pointer aims into the one contiguous pixel buffer, so the rows come out packed.
  for (png_uint_32 y = 0; y < s->height; ++y) s->rows[y] = s->pixels.data() + y * rowBytes;
  png_read_image(png, s->rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

PngDecodeResult DecodePng(std::span<const std::uint8_t> data) {
  PngDecodeResult r;
  // The 8-byte signature is checked before libpng is involved at all.
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) {
    r.status = Status::Fail("This is not a PNG picture.");
    return r;
  }
  PngState s;
  s.data = data.data();
  s.size = data.size();
  if (!PngRead(&s)) {
    r.status = Status::Fail(s.error ? s.error : "The PNG picture is damaged.");
    return r;
  }
  r.bitmap = Bitmap(static_cast<int>(s.width), static_cast<int>(s.height));
  std::uint8_t* out = r.bitmap.rgb.data();
  const std::uint8_t* in = s.pixels.data();
  const std::size_t count = static_cast<std::size_t>(s.width) * s.height;
  if (s.channels == 3) {
    std::memcpy(out, in, count * 3);
  } else {
    // Over black: round(c * a / 255); the quotient never falls halfway.
    for (std::size_t i = 0; i < count; ++i, in += 4, out += 3) {
      const unsigned a = in[3];
      // For example, c = 200 and a = 128 give (25600 + 127) / 255 = 100, and 200 x 128 / 255 =
      // 100.39 rounds to 100 as well.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((in[c] * a + 127) / 255);
    }
  }
  return r;
}

}  // namespace korvan
