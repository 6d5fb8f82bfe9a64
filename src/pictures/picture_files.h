// Moving pictures between files on the PC and bitmaps: the common picture files, pictures
// built into the program, raw pixel files (with the phone's packed screen frame), ".c10" and
// ".mf04" files, raw 16-bit output and dumps of an image range.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/bitmap.h"
#include "pictures/picture_codecs.h"
#include "platform/status.h"

namespace korvan {

enum class PictureLoad {
  Loaded,
  NotFound,     // no such file or resource: the bitmap is unchanged, nothing to report
  UnknownType,  // an extension we do not read: the bitmap is unchanged
  Failed,       // the file could not be read or decoded: the bitmap is unchanged, status says why
};

struct PictureLoadResult {
  PictureLoad outcome = PictureLoad::Failed;
  Status status;
};

// Reads by the lower-cased extension: ".bmp", ".jpg"/".jpeg", ".gif" (first frame), ".png".
// The bitmap's sourceBits is the file's depth (BMP bit count, JPEG 24 or 8 for grey, GIF 8);
// PNG pictures become 24-bit, drawn over black.
PictureLoadResult LoadPictureFile(Bitmap& bmp, const std::filesystem::path& path);

// Decodes picture file bytes by an extension such as ".png" (lower case, with the dot).
PictureLoadResult DecodePictureBytes(Bitmap& bmp, std::span<const std::uint8_t> bytes,
                                     std::string_view extension);

// The resource name of a built-in picture: upper case, every "." as "_"
// ("screenX100.gif" -> "SCREENX100_GIF").
std::string PictureResourceName(std::string_view fileName);

// Looks a built-in resource up by name; empty when there is none.
using ResourceLookup = std::function<std::optional<std::span<const std::uint8_t>>(std::string_view name)>;

// Reads a built-in picture by its file name; the extension decides the decoder (".bmp" holds a
// whole bitmap file). A missing or undecodable resource leaves the bitmap unchanged.
PictureLoadResult LoadPictureResource(Bitmap& bmp, std::string_view fileName, const ResourceLookup& lookup);

// Raw pixel file: bpp 16, 18 or 24, rows from the top; `packed` is the phone's screen frame
// (16 bpp big-endian words; 18 and 24 bpp four bytes a pixel). Height 0 derives the height from
// the file size. The bitmap is replaced by one of the picture's size. Short files fail.
Status LoadRawPicture(const std::filesystem::path& path, Bitmap& bmp, int width, int height, int bpp,
                      bool packed);
// The same on bytes already in memory.
Status DecodeRawFile(std::span<const std::uint8_t> bytes, Bitmap& bmp, int width, int height, int bpp,
                     bool packed);

// Headerless 16-bit pixels (blue 0-4, green 6-10, red 11-15, little-endian), no transparency.
Status SaveRaw16(const Bitmap& bmp, const std::filesystem::path& path);

// Writes `length` bytes of the image from `offset` to a new file. `image` is the whole image and
// `usedEnd` its used end; a range past it is refused.
Status DumpImageRange(std::span<const std::uint8_t> image, std::uint64_t usedEnd, std::uint64_t offset,
                      std::uint64_t length, const std::filesystem::path& path);

// A whole ".c10" ("09" picture) or ".mf04" file decoded at the given size into the bitmap,
// which the caller made.
PictureDecodeResult LoadC10File(const std::filesystem::path& path, Bitmap& bmp, int width, int height);
PictureDecodeResult LoadMF04File(const std::filesystem::path& path, Bitmap& bmp, int width, int height);

}  // namespace korvan
