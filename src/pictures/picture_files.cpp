/*
 * Moves pictures between PC files, built-in resources and bitmaps. LoadPictureFile and
 * LoadPictureResource check the lower-cased extension and fetch the bytes, then both hand them to
 * DecodePictureBytes, which picks the BMP, JPEG, GIF or PNG decoder and assigns to the bitmap only
 * after that decoder succeeds. Raw pixel files go through DecodeRawFile, while ".c10" and ".mf04"
 * files are read whole and passed to the picture codecs at offset 0. Output files are written
 * through WriteFileAtomic.
 */
#include "pictures/picture_files.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "pictures/bmp_file.h"
#include "platform/bytes.h"
#include "pictures/codec_support.h"
#include "pictures/gif_file.h"
#include "pictures/jpeg_file.h"
#include "pictures/picture_limits.h"
#include "pictures/png_file.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"

namespace korvan {
namespace {


PictureLoadResult Loaded() { return {PictureLoad::Loaded, Status::Ok()}; }
PictureLoadResult Failed(std::string why) { return {PictureLoad::Failed, Status::Fail(std::move(why))}; }

}  // namespace

PictureLoadResult DecodePictureBytes(Bitmap& bmp, std::span<const std::uint8_t> bytes,
                                     std::string_view extension) {
  // The comparison is on a lower-cased copy, so ".PNG" and ".Jpeg" pick the same decoder as their
  // lower-case forms.
  const std::string ext = AsciiLowerCopy(extension);
  if (ext == ".bmp") {
    BmpDecodeResult r = DecodeBmp(bytes);
    if (!r.status) return Failed(r.status.message);
    bmp = std::move(r.bitmap);
    return Loaded();
  }
  if (ext == ".jpg" || ext == ".jpeg") {
    JpegDecodeResult r = DecodeJpeg(bytes);
    if (!r.status) return Failed(r.status.message);
    bmp = std::move(r.bitmap);
    return Loaded();
  }
  if (ext == ".gif") {
    GifDecodeResult r = DecodeGif(bytes, 1);
    // The decoder is asked for one frame and only the first frame's image is kept; a result with
    // no frames counts as a failure.
    if (!r.status || r.picture.frames.empty()) return Failed(r.status.message);
    bmp = std::move(r.picture.frames.front().image);
    return Loaded();
  }
  if (ext == ".png") {
    PngDecodeResult r = DecodePng(bytes);
    if (!r.status) return Failed(r.status.message);
    bmp = std::move(r.bitmap);
    // PNG pictures are always recorded as 24-bit, whatever the file's own depth.
    bmp.sourceBits = 24;
    return Loaded();
  }
  return {PictureLoad::UnknownType, Status::Fail("This kind of picture file is not supported.")};
}

PictureLoadResult LoadPictureFile(Bitmap& bmp, const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload keeps a filesystem error from throwing; the path then counts as not
  // found.
  if (!std::filesystem::is_regular_file(path, ec))
    return {PictureLoad::NotFound, Status::Fail("The picture file does not exist.")};
  const std::string ext = AsciiLowerCopy(path.extension().string());
  // The extension is checked before reading, so an unsupported file is never loaded into memory.
  if (ext != ".bmp" && ext != ".jpg" && ext != ".jpeg" && ext != ".gif" && ext != ".png")
    return {PictureLoad::UnknownType, Status::Fail("This kind of picture file is not supported.")};
  std::string bytes;
  Status read = ReadWholeFile(path, bytes);
  if (!read) return Failed(read.message);
  return DecodePictureBytes(bmp, AsBytes(bytes), ext);
}

std::string PictureResourceName(std::string_view fileName) {
  std::string name(fileName);
  // For example, "a.b.png" becomes "A_B_PNG"; the cast to unsigned char keeps toupper defined for
  // bytes above 127.
  for (char& c : name) c = c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

PictureLoadResult LoadPictureResource(Bitmap& bmp, std::string_view fileName, const ResourceLookup& lookup) {
  const std::string name = PictureResourceName(fileName);
  const std::string ext = AsciiLowerCopy(std::filesystem::path(std::string(fileName)).extension().string());
  // Resources accept only BMP, GIF and PNG; a JPEG resource name is refused here even though
  // DecodePictureBytes could read it.
  if (ext != ".bmp" && ext != ".gif" && ext != ".png")
    return {PictureLoad::UnknownType, Status::Fail("This kind of picture resource is not supported.")};
  // An empty lookup function is treated as having no resources.
  const std::optional<std::span<const std::uint8_t>> data = lookup ? lookup(name) : std::nullopt;
  if (!data) return {PictureLoad::NotFound, Status::Fail("The program has no such picture.")};
  return DecodePictureBytes(bmp, *data, ext);
}

Status DecodeRawFile(std::span<const std::uint8_t> bytes, Bitmap& bmp, int width, int height, int bpp,
                     bool packed) {
  if (bpp != 16 && bpp != 18 && bpp != 24) return Status::Fail("Raw pictures of this depth are not supported.");
  if (width <= 0 || height < 0) return Status::Fail("The raw picture's width is not set.");
  // Bytes per pixel: packed frames use (bpp + 15) / 16 words, giving 2 bytes at 16 bpp and 4 at 18
  // and 24 bpp; unpacked files use 2 bytes at 16 bpp and 3 otherwise.
  const std::uint64_t pixelBytes = packed ? static_cast<std::uint64_t>((bpp + 15) / 16) * 2
                                          : (bpp == 16 ? 2 : 3);
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * pixelBytes;
  std::uint64_t h = static_cast<std::uint64_t>(height);
  // With height 0, whole rows are counted, and a trailing partial row is ignored: a packed 18 bpp
  // frame 240 wide has 960-byte rows, so 307200 bytes give 320 rows.
  if (h == 0) h = bytes.size() / rowBytes;
  if (h == 0 || !PictureSizeAllowed(width, static_cast<std::int64_t>(h)))
    return Status::Fail("The raw picture's size is not supported.");
  if (bytes.size() < rowBytes * h) return Status::Fail("The raw picture file is too short.");

  // A bitmap already of the right size is drawn into in place; any other is replaced.
  if (bmp.width != width || bmp.height != static_cast<int>(h) || !codec::Drawable(bmp))
    bmp = Bitmap(width, static_cast<int>(h));
  bmp.sourceBits = bpp;
  using codec::Rgb;
  using codec::Widen;
  for (std::uint64_t y = 0; y < h; ++y) {
    const std::uint8_t* row = bytes.data() + y * rowBytes;
    std::uint8_t* out = &bmp.rgb[y * bmp.stride()];
    for (int x = 0; x < width; ++x, out += 3) {
      const std::uint8_t* p = row + static_cast<std::uint64_t>(x) * pixelBytes;
      std::uint32_t c = 0;
      if (bpp == 24) {
        c = Rgb(p[0], p[1], p[2]);
      } else if (bpp == 16) {
        // Packed 16-bit pixels are big-endian, unpacked ones little-endian.
        c = Color16To24(packed ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8));
      } else if (!packed) {
        // Three bytes form a big-endian 24-bit value; the shifts by 18, 12 and 6 bring red, green
        // and blue down, and the lowest six bits are not used.
        const std::uint32_t v = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
        c = Rgb(Widen(6, v >> 18), Widen(6, v >> 12), Widen(6, v >> 6));
      } else {
        // Blue's two low bits sit at the top of the third byte.
        const std::uint32_t v = p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
        // The shifts by 10 and 4 bring red and green down; blue is rebuilt from four high bits in
        // bits 0-3 and two low bits in bits 22-23, and the fourth byte is never read.
        c = Rgb(Widen(6, v >> 10), Widen(6, v >> 4), Widen(6, ((v & 0xF) << 2) | ((v >> 22) & 3)));
      }
      // The bitmap keeps each pixel as red, green, blue bytes.
      out[0] = static_cast<std::uint8_t>(c >> 16);
      out[1] = static_cast<std::uint8_t>(c >> 8);
      out[2] = static_cast<std::uint8_t>(c);
    }
  }
  return Status::Ok();
}

Status LoadRawPicture(const std::filesystem::path& path, Bitmap& bmp, int width, int height, int bpp,
                      bool packed) {
  std::string bytes;
  Status read = ReadWholeFile(path, bytes);
  if (!read) return read;
  return DecodeRawFile(AsBytes(bytes), bmp, width, height, bpp, packed);
}

Status SaveRaw16(const Bitmap& bmp, const std::filesystem::path& path) {
  if (!codec::Drawable(bmp)) return Status::Fail("The picture is empty.");
  std::string out(static_cast<std::size_t>(bmp.width) * bmp.height * 2, '\0');
  for (std::size_t i = 0, n = static_cast<std::size_t>(bmp.width) * bmp.height; i < n; ++i) {
    const std::uint8_t* p = &bmp.rgb[i * 3];
    const std::uint32_t v = Color24To16(codec::Rgb(p[0], p[1], p[2]));
    // Each pixel is written low byte first.
    out[i * 2] = static_cast<char>(v & 0xFF);
    out[i * 2 + 1] = static_cast<char>(v >> 8);
  }
  return WriteFileAtomic(path, out);
}

Status DumpImageRange(std::span<const std::uint8_t> image, std::uint64_t usedEnd, std::uint64_t offset,
                      std::uint64_t length, const std::filesystem::path& path) {
  // The range is bounded by whichever is smaller, the used end or the buffer. Testing length
  // against end - offset avoids overflowing offset + length.
  const std::uint64_t end = std::min<std::uint64_t>(usedEnd, image.size());
  if (offset > end || length > end - offset) return Status::Fail("The range lies outside the image.");
  return WriteFileAtomic(path, image.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
}

namespace {

// A read failure comes back as the result's status with bytes 0 and the bitmap untouched;
// otherwise the whole file is decoded from offset 0.
template <typename Decoder>
PictureDecodeResult LoadWhole(const std::filesystem::path& path, Bitmap& bmp, int width, int height,
                              Decoder decode) {
  std::string bytes;
  Status read = ReadWholeFile(path, bytes);
  if (!read) {
    PictureDecodeResult r;
    r.status = read;
    return r;
  }
  return decode(AsBytes(bytes), 0, bmp, width, height);
}

}  // namespace

PictureDecodeResult LoadC10File(const std::filesystem::path& path, Bitmap& bmp, int width, int height) {
  return LoadWhole(path, bmp, width, height, DecodePal09);
}

PictureDecodeResult LoadMF04File(const std::filesystem::path& path, Bitmap& bmp, int width, int height) {
  return LoadWhole(path, bmp, width, height, DecodeMF04);
}

}  // namespace korvan
