/*
 * Converts between pictures and the phone's EMS animation files. Encoding checks sizes and writes
 * the header: centring offsets for the target screen, the size, the bit count, fixed marker bytes,
 * and the picture's name. It then appends each frame as 1-bit raw pixels, with black as the set
 * bit, followed by a final zero byte. Decoding reads the size and frame count from the header and
 * unpacks each frame onto white. The file-level functions read GIF or other pictures, pick the
 * screen by phone model, and write frames back out as 24-bit BMP files.
 */
#include "phonelink/ems_picture.h"

#include <algorithm>

#include "pictures/bmp_file.h"
#include "pictures/gif_file.h"
#include "pictures/picture_codecs.h"
#include "pictures/picture_files.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"

namespace korvan {

namespace {

// Phone mode has no open image, so black is always the set bit.
constexpr int kPolarity = 1;
// The name occupies bytes 22 to 45 of the 48-byte header.
constexpr std::size_t kNameField = 24;

std::string CutUtf8(std::string_view text, std::size_t limit) {
  std::string s(text);
  while (s.size() > limit) {
    std::size_t end = s.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    s.resize(end);
  }
  return s;
}

}  // namespace

EmsScreen EmsScreenOf(std::string_view model) {
  if (model == "SGH-E100" || model == "SGH-E700" || model == "SGH-X460") return {128, 160};
  if (model == "SGH-D500" || model == "SGH-E630") return {176, 220};
  return {128, 128};
}

std::uint64_t EmsFrameSize(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // The height rounds up to whole 8-pixel pages: 128 x 160 takes 128 * 20 = 2560 bytes, and 128 x
  // 161 takes 128 * 21 = 2688.
  return static_cast<std::uint64_t>(width) * ((static_cast<std::uint64_t>(height) + 7) / 8);
}

EmsEncodeResult EncodeEmsPicture(const std::vector<Bitmap>& frames, std::string_view baseName, EmsScreen screen) {
  EmsEncodeResult r;
  if (frames.empty() || frames[0].empty()) {
    r.status = Status::Fail("The picture is empty.");
    return r;
  }
  const int w = frames[0].width, h = frames[0].height;
  if (w > 255 || h > 255 || frames.size() > 255) {
    r.status = Status::Fail("An EMS picture holds at most 255 x 255 pixels and 255 frames; this one is " +
                            std::to_string(w) + " x " + std::to_string(h) + " with " +
                            std::to_string(frames.size()) + " frames.");
    return r;
  }
  const std::uint64_t frameSize = EmsFrameSize(w, h);
  // One byte is added for the trailing zero. E.g. 128 x 128 frames take 2048 bytes each, so 48 +
  // 2048 * n + 1 fits into 65536 for n up to 31.
  const std::uint64_t total = kEmsHeaderSize + frameSize * frames.size() + 1;
  if (total > kEmsBufferSize) {
    r.status = Status::Fail("The picture does not fit into an EMS file (" + std::to_string(total) + " bytes, at most " +
                            std::to_string(kEmsBufferSize) + ").");
    return r;
  }
  std::string& b = r.bytes;
  b.assign(kEmsHeaderSize, '\0');
  // Pictures wider than the screen sit at its left or top edge.
  b[1] = static_cast<char>(std::max(0, (screen.width - w) / 2) & 0xFF);
  b[3] = static_cast<char>(std::max(0, (screen.height - h) / 2) & 0xFF);
  b[5] = static_cast<char>(w);
  b[7] = static_cast<char>(h);
  // The pixel count of all frames in bytes, written high byte first; only its low 16 bits are
  // kept. E.g. one 100 x 100 frame gives 1250, stored as 0x04 then 0xE2.
  const std::uint64_t bits = static_cast<std::uint64_t>(w) * h * frames.size() / 8;
  b[8] = static_cast<char>((bits >> 8) & 0xFF);
  b[9] = static_cast<char>(bits & 0xFF);
  b[10] = b[11] = b[12] = 1;
  b[13] = 0x45;
  b[14] = static_cast<char>(0xA1);
  b[15] = static_cast<char>(0xBC);
  // A single picture gets 0xFF 0xFF and a zero count. An animation gets a different fixed pair
  // followed by its frame count, which DecodeEmsPicture reads back from byte 18.
  if (frames.size() == 1) {
    b[16] = static_cast<char>(0xFF);
    b[17] = static_cast<char>(0xFF);
    b[18] = 0;
  } else {
    b[16] = 0x01;
    b[17] = static_cast<char>(0xF4);
    b[18] = static_cast<char>(frames.size());
  }
  const std::string name = CutUtf8(baseName, kNameField);
  std::copy(name.begin(), name.end(), b.begin() + 22);
  // Every frame is encoded at the first frame's size. A frame whose output is not exactly
  // frameSize bytes ends the whole encode with no bytes.
  for (const Bitmap& f : frames) {
    PictureEncodeResult e = EncodeRawPixels(f, w, h, 1, false, std::nullopt, kPolarity);
    if (!e.status || e.bytes.size() != frameSize) {
      // The encoder's own failure is passed on; a wrong length with a success status gets a
      // generic message.
      r.status = e.status ? Status::Fail("A frame could not be encoded.") : e.status;
      r.bytes.clear();
      return r;
    }
    b.append(reinterpret_cast<const char*>(e.bytes.data()), e.bytes.size());
  }
  b.push_back('\0');
  return r;
}

EmsDecodeResult DecodeEmsPicture(std::span<const std::uint8_t> bytes, std::size_t maxFrames) {
  EmsDecodeResult r;
  if (bytes.size() < kEmsHeaderSize) {
    r.status = Status::Fail("The file is too short for an EMS picture.");
    return r;
  }
  const int w = bytes[5], h = bytes[7];
  // A zero count, as the encoder writes for a single picture, means one frame.
  const std::size_t count = bytes[18] == 0 ? 1 : bytes[18];
  if (w == 0 || h == 0) {
    r.status = Status::Fail("The EMS picture has no width or height.");
    return r;
  }
  const std::uint64_t frameSize = EmsFrameSize(w, h);
  // The bound covers every frame the header announces, even when maxFrames asks for fewer; the
  // trailing zero byte is not required.
  if (kEmsHeaderSize + frameSize * count > bytes.size()) {
    r.status = Status::Fail("The EMS picture's frames run past the end of the file.");
    return r;
  }
  for (std::size_t k = 0; k < count && k < maxFrames; ++k) {
    // Each frame starts white, so only set bits draw black.
    Bitmap bmp(w, h, 0xFFFFFF);
    PictureDecodeResult d =
        DecodeRawPixels(bytes, kEmsHeaderSize + k * frameSize, bmp, w, h, 1, false, kPolarity);
    if (!d.status) {
      r.status = d.status;
      r.frames.clear();
      return r;
    }
    r.frames.push_back(std::move(bmp));
  }
  return r;
}

Status WriteEmsPicture(const std::filesystem::path& source, const std::filesystem::path& target, int screenWidth,
                       int screenHeight, std::string_view phoneModel) {
  std::vector<Bitmap> frames;
  if (AsciiLowerCopy(source.extension().string()) == ".gif") {
    std::string data;
    // A GIF is read whole, up to 64 times the EMS buffer, and its decoded frames become the EMS
    // frames in order.
    if (Status s = ReadWholeFile(source, data, kEmsBufferSize * 64); !s) return s;
    GifDecodeResult g = DecodeGif({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, 256);
    if (!g.status) return Status::Fail(QuotedPath(source) + ": " + g.status.message);
    for (GifFrame& f : g.picture.frames) frames.push_back(std::move(f.image));
  } else {
    Bitmap bmp(128, 128);
    PictureLoadResult l = LoadPictureFile(bmp, source);
    if (l.outcome != PictureLoad::Loaded)
      return Status::Fail(QuotedPath(source) + ": " + (l.status ? "not a picture this program reads" : l.status.message));
    frames.push_back(std::move(bmp));
  }
  EmsScreen screen = EmsScreenOf(phoneModel);
  // An explicit screen size applies only when both sides are above 0.
  if (screenWidth > 0 && screenHeight > 0) screen = {screenWidth, screenHeight};
  EmsEncodeResult e = EncodeEmsPicture(frames, source.stem().string(), screen);
  if (!e.status) return e.status;
  return WriteFileAtomic(target, e.bytes);
}

namespace {

EmsDecodeResult ReadEms(const std::filesystem::path& path, std::size_t maxFrames) {
  std::string data;
  EmsDecodeResult r;
  if (Status s = ReadWholeFile(path, data, kEmsBufferSize * 4); !s) {
    r.status = s;
    return r;
  }
  r = DecodeEmsPicture({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, maxFrames);
  // Decode failures are prefixed with the quoted path; read failures keep their own message.
  if (!r.status) r.status.message = QuotedPath(path) + ": " + r.status.message;
  return r;
}

}  // namespace

Status LoadEmsPicture(const std::filesystem::path& path, Bitmap& bmp) {
  EmsDecodeResult r = ReadEms(path, 1);
  if (!r.status) return r.status;
  // frames[0] exists here, because a successful decode with maxFrames 1 yields exactly one frame.
  bmp = std::move(r.frames[0]);
  return Status::Ok();
}

Status EmsToBitmapFiles(const std::filesystem::path& emsPath, const std::filesystem::path& target,
                        std::vector<std::filesystem::path>* written) {
  EmsDecodeResult r = ReadEms(emsPath, 255);
  if (!r.status) return r.status;
  for (std::size_t k = 0; k < r.frames.size(); ++k) {
    std::filesystem::path out = target;
    if (r.frames.size() > 1) {
      out.replace_extension();
      // "pic.bmp" with three frames gives "pic_1.bmp", "pic_2.bmp" and "pic_3.bmp".
      out += "_" + std::to_string(k + 1) + ".bmp";
    }
    // A failed write stops at once. Files already written stay on disk and are already listed in
    // `written`.
    if (Status s = WriteBmp24(out, r.frames[k]); !s) return s;
    if (written) written->push_back(out);
  }
  return Status::Ok();
}

}  // namespace korvan
