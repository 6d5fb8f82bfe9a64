/*
 * Writes an edited picture back into a firmware image and handles the per-frame file operations
 * around that. ApplyCurrentImage chooses one of three writers. ApplyMonoPages sets bits in 1-bit
 * vertical pages. ApplyMovedBlock re-encodes the picture into a newly allocated moved block and
 * repoints its slot. ApplyInPlace overwrites the existing frame, either bit by bit for raw depths
 * or as a whole re-encoded Pal09 picture that must not grow. RestoreCurrentImage undoes a move by
 * freeing the block and restoring the format word. The export and import helpers loop over frames
 * by changing p.currentFrame, rendering or applying each frame, and then restoring the frame the
 * caller had selected.
 */
#include "editors/image_apply.h"

#include <algorithm>

#include "pictures/bmp_file.h"
#include "editors/export_names.h"
#include "pictures/picture_codecs.h"
#include "pictures/picture_files.h"
#include "editors/picture_frame.h"
#include "pictures/picture_limits.h"
#include "editors/picture_setup.h"
#include "firmware/image_loader.h"
#include "firmware/moved_blocks.h"
#include "platform/atomic_file.h"

namespace korvan {

namespace {

ApplyResult Fail(std::string why) {
  ApplyResult r;
  r.status = Status::Fail(std::move(why));
  return r;
}

// The bytes and bit masks that hold pixel (x, y) of a raw picture `width` wide.
template <typename F>
void ForPixelBits(std::uint64_t x, std::uint64_t y, std::uint64_t width, int bpp, F&& f) {
  switch (bpp) {
    // The layout is vertical pages: pixel (3,10) in a 16-wide picture is byte 3+16=19 with mask
    // 1<<2.
    case 1: f(x + (y / 8) * width, static_cast<std::uint8_t>(1u << (y % 8))); break;
    case 8: f(y * width + x, 0xFF); break;
    case 12: {
      // Each pixel takes three 4-bit nibbles, with the even nibble in the high half. Pixel index 1
      // covers nibbles 3 to 5: the low half of byte 1, then both halves of byte 2.
      const std::uint64_t nibble = (y * width + x) * 3;
      for (std::uint64_t n = nibble; n < nibble + 3; ++n) f(n / 2, n % 2 == 0 ? 0xF0 : 0x0F);
      break;
    }
    case 16:
      f((y * width + x) * 2, 0xFF);
      f((y * width + x) * 2 + 1, 0xFF);
      break;
    default:  // 18, 24
      // 18-bit and 24-bit pixels both take three bytes.
      for (std::uint64_t k = 0; k < 3; ++k) f((y * width + x) * 3 + k, 0xFF);
      break;
  }
}

bool KnownRawDepth(int bpp) {
  return bpp == 1 || bpp == 8 || bpp == 12 || bpp == 16 || bpp == 18 || bpp == 24;
}

void UpdateFormatWord(FirmwareImage& image, std::uint64_t slot, bool mf04) {
  // The format word sits four bytes before the pointer slot. A slot below 4 is skipped so the
  // subtraction cannot wrap.
  if (slot < 4) return;
  const auto word = image.ImageReadU16(slot - 4);
  if (!word || !image.InsideUsed(slot - 4, 2)) return;
  // The word becomes the MF04 or 030B marker to match the data just written. Words that are
  // neither the other marker nor kFormatWordOther are left alone.
  if (mf04 && (*word == kFormatWordOther || *word == kFormatWord030B)) image.ImageWriteU16(slot - 4, kFormatWordMF04);
  if (!mf04 && (*word == kFormatWordOther || *word == kFormatWordMF04)) image.ImageWriteU16(slot - 4, kFormatWord030B);
}

ApplyResult ApplyMovedBlock(FirmwareImage& image, CurrentImage& p, const Bitmap& picture,
                            std::optional<std::uint32_t> transparent) {
  // ResolveCurrentFrame must succeed first, because p's format, size, slot and data offset are
  // used below.
  if (!ResolveCurrentFrame(image, p)) return Fail("The picture's record lies outside the image.");
  if (p.ptrSlot == 0 || !image.InsideUsed(p.ptrSlot, 4))
    return Fail("No pointer to this picture was found in the image, so it cannot be moved.");
  PictureEncodeResult e;
  bool as030B = p.format == PictureFormat::Rle030B;
  bool fellBack = false;
  if (p.format == PictureFormat::Rle030B) {
    e = Encode030B(picture, p.width, p.height);
  } else if (p.format == PictureFormat::MF04) {
    e = EncodeMF04(picture, p.width, p.height);
    // When MF04 cannot hold the colours, the picture is stored as 030B instead, and as030B makes
    // the format word follow.
    if (e.tooManyColours) {
      e = Encode030B(picture, p.width, p.height);
      as030B = true;
      fellBack = true;
    }
  } else if (p.format == PictureFormat::Pal09) {
    e = EncodePal09(picture, p.width, p.height);
  } else {
    if (!KnownRawDepth(p.declBpp)) return Fail("The picture's depth is not one that can be written.");
    e = EncodeRawPixels(picture, p.width, p.height, p.declBpp, p.swap, transparent, image.monoPolarity);
  }
  if (!e.status) return Fail(e.status.message);
  if (e.bytes.empty()) return Fail("The picture has no pixels to write.");
  // The encoded bytes are limited to kApplyWorkArea.
  if (e.bytes.size() > kApplyWorkArea) return Fail("The encoded picture is too large for a moved block.");

  // The new block is tied to the pointer slot and the old data offset, so the slot can be
  // repointed and later restored.
  const MovedBlockAllocation placed = AllocMovedBlock(image, e.bytes, p.ptrSlot, p.dataOffset, SlotKind::DeviceAddress);
  if (!placed) return Fail(placed.status.message);
  if (RunLengthFormat(p.format)) UpdateFormatWord(image, placed->slot, !as030B);
  // p now tracks the slot the allocation reports, so a later apply or restore uses it.
  p.ptrSlot = placed->slot;
  ApplyResult r;
  r.movedBlock = true;
  r.fellBackTo030B = fellBack;
  r.writtenAt = placed->payload;
  r.length = e.bytes.size();
  return r;
}

ApplyResult ApplyMonoPages(FirmwareImage& image, const CurrentImage& p, const Bitmap& picture) {
  // A frame's size in bytes is declared width × height × depth / 8. Negative declarations count as
  // 0.
  const std::uint64_t page = static_cast<std::uint64_t>(std::max(p.declWidth, 0)) *
                             static_cast<std::uint64_t>(std::max(p.declHeight, 0)) *
                             static_cast<std::uint64_t>(std::max(p.declBpp, 0)) / 8;
  const std::uint64_t start = p.dataOffset + static_cast<std::uint64_t>(std::max(p.currentFrame, 0)) * page +
                              (p.invclock > 0 ? static_cast<std::uint64_t>(p.invclock) : 0);
  const std::uint64_t pw = static_cast<std::uint64_t>(std::max(p.monoWidth, 0));
  const int w = std::min(picture.width, p.width), h = std::min(picture.height, p.height);
  if (w <= 0 || h <= 0) return Fail("The picture has no pixels to write.");
  // monoWidth is the byte stride of one page. For example, a stride of 96 and 20 rows give 3
  // pages, or 288 bytes.
  const std::uint64_t length = pw * ((static_cast<std::uint64_t>(h) + 7) / 8);
  if (static_cast<std::uint64_t>(w) > pw || !image.InsideUsed(start, length))
    return Fail("The picture's pages lie outside the image.");
  auto bytes = *image.MutableView(start, length);
  const int polarity = image.monoPolarity;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool black = picture.Pixel(x, y) == 0;
      // A pixel whose value is 0 writes the image's polarity bit, and any other pixel writes its
      // complement.
      const int bit = black ? polarity : 1 - polarity;
      std::uint8_t& b = bytes[static_cast<std::uint64_t>(x) + static_cast<std::uint64_t>(y / 8) * pw];
      const std::uint8_t mask = static_cast<std::uint8_t>(1u << (y % 8));
      b = bit ? (b | mask) : (b & ~mask);
    }
  ApplyResult r;
  r.writtenAt = start;
  r.length = length;
  return r;
}

ApplyResult ApplyInPlace(FirmwareImage& image, const CurrentImage& p, const Bitmap& picture,
                         std::optional<std::uint32_t> transparent) {
  // 18-bit pixels take three bytes, so the frame size is computed as if they were 24-bit.
  const int d = p.declBpp == 18 ? 24 : p.declBpp;
  std::uint64_t start;
  if (p.hasFrameTable) {
    if (p.currentFrame < 0 || static_cast<std::size_t>(p.currentFrame) >= p.frameTable.size())
      return Fail("The frame does not exist.");
    start = p.frameTable[p.currentFrame];
  } else {
    std::uint64_t s = static_cast<std::uint64_t>(std::max(p.declWidth, 0)) *
                      static_cast<std::uint64_t>(std::max(p.declHeight, 0)) * static_cast<std::uint64_t>(std::max(d, 0)) / 8;
    // For example, 10×10 at 16 bits is 200 bytes, which rounds up to 256 with an align of 64.
    // Frame 2 then starts at dataOffset+512.
    if (p.align > 0) s = RoundUpTo(s, static_cast<std::uint64_t>(p.align));
    start = p.dataOffset + static_cast<std::uint64_t>(std::max(p.currentFrame, 0)) * s;
  }
  // Only the overlap of the bitmap and the declared size is written.
  const int w = std::min(picture.width, p.declWidth), h = std::min(picture.height, p.declHeight);
  if (w <= 0 || h <= 0) return Fail("The picture has no pixels to write.");
  const std::span<const std::uint8_t> used = image.usedBytes();

  if (p.format == PictureFormat::Pal09) {
    // The declared size comes from the description; nothing is made at a size no picture has.
    if (!PictureSizeAllowed(p.declWidth, p.declHeight)) return Fail("The picture's declared size is not supported.");
    // The old picture at its declared size, overlaid with the new pixels, so the encoding
    // always describes the whole declared picture.
    Bitmap composite(p.declWidth, p.declHeight);
    const PictureDecodeResult old = DecodePal09(used, start, composite, p.declWidth, p.declHeight);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) composite.SetPixel(x, y, picture.Pixel(x, y));
    const PictureEncodeResult e = EncodePal09(composite, p.declWidth, p.declHeight);
    if (!e.status) return Fail(e.status.message);
    // old.bytes is the old encoding's length. A longer new encoding, or an old picture that fails
    // to decode, is refused.
    if (!old.status || e.bytes.size() > old.bytes)
      return Fail("The new picture needs more room than the old one; writing it in place would overwrite the data behind it.");
    if (!image.InsideUsed(start, e.bytes.size())) return Fail("The picture lies outside the image.");
    image.ImageWriteBytes(start, e.bytes);
    ApplyResult r;
    r.writtenAt = start;
    r.length = e.bytes.size();
    return r;
  }

  if (!KnownRawDepth(p.declBpp)) return Fail("The picture's depth is not one that can be written.");
  // Only the first h rows at the full declared width are touched.
  const std::uint64_t length = RawPictureSize(p.declWidth, h, p.declBpp);
  if (!image.InsideUsed(start, length)) return Fail("The picture lies outside the image.");
  const PictureEncodeResult e = EncodeRawPixels(picture, p.declWidth, h, p.declBpp, p.swap, transparent, image.monoPolarity);
  if (!e.status) return Fail(e.status.message);
  if (e.bytes.size() < length) return Fail("The picture could not be encoded.");
  auto target = *image.MutableView(start, length);
  // Only the bits of the pixels the bitmap covers change; the rest of each declared row stays.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ForPixelBits(x, y, static_cast<std::uint64_t>(p.declWidth), p.declBpp, [&](std::uint64_t at, std::uint8_t mask) {
        // The encoded bytes share the target's layout from offset 0, so the same index and mask
        // pick out the same bits in both.
        target[at] = static_cast<std::uint8_t>((target[at] & ~mask) | (e.bytes[at] & mask));
      });
  ApplyResult r;
  r.writtenAt = start;
  r.length = length;
  return r;
}

}  // namespace

ApplyResult ApplyCurrentImage(FirmwareImage& image, CurrentImage& p, const Bitmap& picture,
                              std::optional<std::uint32_t> transparent) {
  if (!p.selected) return Fail("No picture is selected.");
  if (picture.empty()) return Fail("The picture has no pixels to write.");
  ApplyResult r;
  // Mono pages are tried first, then table entries and run-length formats, which are moved, and
  // everything else is written in place.
  if (p.monoWidth != 0) {
    r = ApplyMonoPages(image, p, picture);
  } else if (p.isTableEntry || RunLengthFormat(p.format)) {
    r = ApplyMovedBlock(image, p, picture, transparent);
  } else {
    r = ApplyInPlace(image, p, picture, transparent);
  }
  return r;
}

std::uint32_t FormatWordFor(const FirmwareImage& image, std::uint64_t offset) {
  // The word is chosen from the data at offset: the MF04 marker when it begins with "MF04", and
  // the 030B marker otherwise.
  return image.ImageMatchAt(offset, "MF04") ? kFormatWordMF04 : kFormatWord030B;
}

RestoreResult RestoreCurrentImage(FirmwareImage& image, const CurrentImage& p) {
  RestoreResult r;
  // Only pictures that ApplyMovedBlock would move, and whose data now lies in a moved block, can
  // be restored.
  if (!(p.isTableEntry || RunLengthFormat(p.format)) || !DataInMovedBlock(image, p.dataOffset)) {
    r.status = Status::Fail("The picture has not been moved; there is nothing to restore.");
    return r;
  }
  // The block is looked up before it is freed, because its slot is needed for the format word
  // afterwards.
  const auto block = MovedBlockOfData(image, p.dataOffset);
  const auto earlier = FreeMovedBlock(image, p.dataOffset, SlotKind::DeviceAddress);
  if (!block || !earlier) {
    r.status = Status::Fail("The moved block of this picture is damaged and cannot be freed.");
    return r;
  }
  if (RunLengthFormat(p.format) && block->slot >= 4 && image.InsideUsed(block->slot - 4, 2)) {
    const std::uint32_t word = *image.ImageReadU16(block->slot - 4);
    // The word is changed only when it is one of the two markers, and it is set to match the data
    // at the earlier offset.
    if (word == kFormatWordMF04 || word == kFormatWord030B)
      image.ImageWriteU16(block->slot - 4, FormatWordFor(image, *earlier));
  }
  r.earlierOffset = *earlier;
  return r;
}

Status SaveFrameRaw(const FirmwareImage& image, const CurrentImage& p, const std::filesystem::path& path) {
  if (!p.selected) return Status::Fail("No picture is selected.");
  // Frames are frameSize bytes apart, starting at dataOffset. A negative frame counts as frame 0.
  const std::uint64_t at = p.dataOffset + static_cast<std::uint64_t>(std::max(p.currentFrame, 0)) * p.frameSize;
  return DumpImageRange(image.bytes(), image.usedEnd(), at, p.frameSize, path);
}

Status LoadFrameRaw(FirmwareImage& image, const CurrentImage& p, const std::filesystem::path& path) {
  if (!p.selected) return Status::Fail("No picture is selected.");
  std::error_code ec;
  // A missing file returns success without changing anything.
  if (!std::filesystem::exists(path, ec)) return Status::Ok();
  std::string data;
  if (Status s = ReadWholeFile(path, data); !s) return s;
  // A file shorter than the frame writes only its own bytes, and a longer one is cut to frameSize.
  const std::uint64_t n = std::min<std::uint64_t>(data.size(), p.frameSize);
  const std::uint64_t at = p.dataOffset + static_cast<std::uint64_t>(std::max(p.currentFrame, 0)) * p.frameSize;
  if (!image.InsideUsed(at, n)) return Status::Fail("The frame lies outside the image.");
  image.ImageWriteBytes(at, std::string_view(data).substr(0, n));
  return Status::Ok();
}

bool IsRawFileName(const std::filesystem::path& path) { return LowerExtension(path) == ".raw"; }

Status ExportCurrentFrame(const FirmwareImage& image, const CurrentImage& p, const Bitmap& picture,
                          std::uint64_t frameStart, const std::filesystem::path& path) {
  if (!IsRawFileName(path)) return WriteBmp24(path, picture);
  // A .raw name saves the rendered picture as 16-bit unless the format is Raw, in which case the
  // frame's image bytes are dumped unchanged from frameStart.
  if ((p.format != PictureFormat::Raw)) return SaveRaw16(picture, path);
  return DumpImageRange(image.bytes(), image.usedEnd(), frameStart, p.frameSize, path);
}

std::filesystem::path FrameFileName(const std::filesystem::path& chosen, int frame) {
  std::filesystem::path out = chosen.parent_path();
  // Frame numbers start at 1: "pic.bmp" for frame 0 becomes "pic_1.bmp".
  out /= chosen.stem().string() + "_" + std::to_string(frame + 1) + chosen.extension().string();
  return out;
}

std::vector<std::filesystem::path> SortFramesForImport(std::vector<std::filesystem::path> files) {
  // The sort is stable, so names with equal suffixes keep the order they were given in.
  std::stable_sort(files.begin(), files.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
    return CompareDecimalSuffix(a.filename().string(), b.filename().string()) < 0;
  });
  return files;
}

Status ExportAllFrames(const FirmwareImage& image, CurrentImage& p, const RenderSources& sources,
                       const std::filesystem::path& target) {
  const int former = p.currentFrame;
  Status result = Status::Ok();
  for (int k = 0; k < p.frameCount && result; ++k) {
    p.currentFrame = k;
    // For pictures that are not table entries, the slot is cleared before each render.
    if (!p.isTableEntry) p.ptrSlot = 0;
    RenderResult r = RenderCurrentImage(image, p, sources);
    if (!r.status) {
      result = r.status;
      break;
    }
    const std::filesystem::path name = FrameFileName(target, k);
    // The first failure stops the loop and is returned, and files already written stay.
    result = IsRawFileName(target) ? SaveRaw16(r.picture, name) : WriteBmp24(name, r.picture);
  }
  p.currentFrame = former;
  return result;
}

ImportAllResult ImportAllFrames(FirmwareImage& image, CurrentImage& p, RenderSources sources,
                                std::vector<std::filesystem::path> files, std::optional<std::uint32_t> transparent) {
  ImportAllResult out;
  files = SortFramesForImport(std::move(files));
  const int former = p.currentFrame;
  // Extra files are ignored, and frames past the last file keep their data.
  const int n = std::min<int>(static_cast<int>(files.size()), p.frameCount);
  // Each render reads the i-th file, with pasted cleared.
  sources.view.pasted = false;
  for (int i = 0; i < n; ++i) {
    p.currentFrame = i;
    sources.view.sourceFile = files[static_cast<std::size_t>(i)];
    if (!p.isTableEntry) p.ptrSlot = 0;
    RenderResult r = RenderCurrentImage(image, p, sources);
    if (!r.status) {
      out.status = r.status;
      break;
    }
    const ApplyResult a = ApplyCurrentImage(image, p, r.picture, transparent);
    if (!a.status) {
      out.status = a.status;
      break;
    }
    // Frames applied before a failure stay written, and applied counts them.
    ++out.applied;
  }
  // The caller's frame selection is restored even after a failure.
  p.currentFrame = former;
  return out;
}

}  // namespace korvan
