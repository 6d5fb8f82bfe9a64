// Writes the starting corpus of every fuzz target, made with the program's own encoders (and
// the libraries' writers for GIF, PNG and JPEG), plus a dictionary for the targets whose inputs
// hold words: make_seeds <folder> gives <folder>/<target>/seed-N and <folder>/<target>.dict.
#include <bzlib.h>
#include <gif_lib.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "block_input.h"
#include "capture/capture_session.h"
#include "capture_input.h"
#include "codec_input.h"
#include "core/secret_store.h"
#include "core/settings.h"
#include "core/smaf_tones.h"
#include "demo_image.h"
#include "described_input.h"
#include "editors/color_themes.h"
#include "editors/string_table.h"
#include "editors/theme_index.h"
#include "editors/tree_labels.h"
#include "firmware/dif_file.h"
#include "phonelink/ems_picture.h"
#include "phonelink/phone_identity.h"
#include "phonelink/phone_names.h"
#include "platform/ini_file.h"
#include "soundlib/midi_fixture.h"
#include "support/pack_text.h"
#include "pictures/bmp_file.h"
#include "pictures/picture_codecs.h"
#include "firmware/moved_blocks.h"
#include "firmware/srecord.h"
#include "moved_input.h"
#include "simphone/sim_phone.h"

namespace fs = std::filesystem;
using namespace korvan;
using namespace korvan::fuzz;
using Blob = std::vector<std::uint8_t>;

namespace {

// Seeds collected per target name; the vector position of each blob becomes its N in seed-N, so
// the order of the Add calls below fixes the file names. Being a std::map, the targets are also
// written in name order.
std::map<std::string, std::vector<Blob>> g_seeds;
// Dictionary words per target. Most generators assign the whole list, so a later assignment to the
// same target would replace the earlier one; only the tfs_image list is extended after being
// copied.
std::map<std::string, std::vector<std::string>> g_words;

// Copies the characters as bytes, without a terminating zero, so a string built with an embedded
// zero keeps every byte after it.
Blob FromText(std::string_view s) { return Blob(s.begin(), s.end()); }
// Appends the blob to the target's list; the blob is moved in, so the caller's copy is left empty.
void Add(const std::string& target, Blob b) { g_seeds[target].push_back(std::move(b)); }
void AddText(const std::string& target, std::string_view s) { Add(target, FromText(s)); }
// Takes the first blob by value, so the caller's blob is untouched; for example Join({1, 2}, {3})
// gives {1, 2, 3}. Nested calls build a header, filler and payload left to right.
Blob Join(Blob a, const Blob& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Pictures with runs, gradients and a few flat areas.
Bitmap Picture(int w, int h, int colours) {
  // The three branches give two-colour diagonal bands, a few grey levels, or a full-colour mix, so
  // each encoder meets both long runs and constantly changing pixels.
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t c;
      // Two colours: bands three pixels wide along the diagonal, black where (x + y) / 3 is even
      // and white where it is odd; x + y of 0 to 2 is black and 3 to 5 is white.
      if (colours <= 2) c = ((x + y) / 3) % 2 ? 0xFFFFFF : 0;
      else if (colours <= 16) c = static_cast<std::uint32_t>(((x / 4) + y) % colours) * 0x101010u;
      else c = static_cast<std::uint32_t>((x * 37) & 0xFF) << 16 | static_cast<std::uint32_t>((y * 53) & 0xFF) << 8 | ((x * y) & 0xFF);
      // The middle row is overwritten last, so for a height of 1 the only row is flat; a 1x1
      // picture is then just this colour.
      if (y == h / 2) c = 0x3366CC;  // one flat row: a run
      b.SetPixel(x, y, c);
    }
  return b;
}

// The sizes run from a single pixel to widths of 17 and 33, which are not multiples of 4, 8 or 16,
// plus a two-row strip.
const std::pair<int, int> kSizes[] = {{1, 1}, {3, 5}, {8, 8}, {17, 9}, {33, 2}};

// For every size and colour count this adds raw-pixel seeds at each of the six depth choices, and
// one seed each for the pal09, mf04 and rle030b targets, each behind a CodecHeader carrying the
// width and height the encoder was given.
void CodecSeeds() {
  for (auto [w, h] : kSizes) {
    for (int colours : {2, 16, 4096}) {
      // The three colour counts select the three branches of Picture: two colours, sixteen grey
      // levels, and the full-colour mix.
      const Bitmap b = Picture(w, h, colours);
      for (int d = 0; d < 6; ++d)
        for (bool swap : {false, true}) {
          // The byte-swap variant is only produced for depths of 16 bits; every other depth gets
          // just the unswapped seed.
          if (swap && kRawDepths[d] != 16) continue;
          const auto e = EncodeRawPixels(b, w, h, kRawDepths[d], swap, std::nullopt);
          // The header records the depth index d and the swap flag next to the size, so the target
          // can decode with exactly the parameters the bytes were encoded with.
          Add("raw_pixels", Join(CodecHeader(w, h, d, swap), e.bytes));
        }
      Add("pal09", Join(CodecHeader(w, h), EncodePal09(b, w, h).bytes));
      const auto mf = EncodeMF04(b, w, h);
      // MF04 and 030B seeds are added only when their encoder reports success, while the pal09
      // seed is added unconditionally.
      if (mf.status.ok) Add("mf04", Join(CodecHeader(w, h), mf.bytes));
      const auto rle = Encode030B(b, w, h);
      if (rle.status.ok) Add("rle030b", Join(CodecHeader(w, h), rle.bytes));
    }
  }
  // Pictures behind other data, as they sit in an image.
  const Bitmap b = Picture(12, 7, 16);
  // Each payload sits behind filler bytes of 0xEE, and the header's last argument equals the
  // filler length (5, 3 and 1 here), so the seed says how far into the buffer the picture starts.
  Add("pal09", Join(Join(CodecHeader(12, 7, 3, false, 5), Blob(5, 0xEE)), EncodePal09(b, 12, 7).bytes));
  Add("mf04", Join(Join(CodecHeader(12, 7, 3, false, 3), Blob(3, 0xEE)), EncodeMF04(b, 12, 7).bytes));
  Add("rle030b", Join(Join(CodecHeader(12, 7, 3, false, 1), Blob(1, 0xEE)), Encode030B(b, 12, 7).bytes));
  // The four-letter word the mf04 data holds, so the fuzzer can insert it whole rather than find
  // it byte by byte.
  g_words["mf04"] = {"MF04"};
}

// ---- picture files ----

void PutLE(Blob& b, std::size_t at, std::uint32_t v, int n) {
  // Writes the n low bytes of v in little-endian order at offset `at`; for v = 0x1234 and n = 2
  // that is 0x34 then 0x12. There is no bounds check, so the caller sizes the blob first.
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A bitmap file of the given depth, header size and compression with a small test pattern.
Blob MakeBmp(int bits, int w, int h, bool topDown, std::uint32_t headerSize, std::uint32_t compression,
             const std::uint32_t* masks = nullptr) {
  // Only depths of 8 bits or fewer carry a palette: 1 bit gives 2 entries, 4 bits 16 and 8 bits
  // 256; deeper pictures store colours directly.
  const std::uint32_t paletteEntries = bits <= 8 ? (1u << bits) : 0;
  // A 12-byte core header uses three-byte palette entries; every longer header uses four-byte
  // entries.
  const std::uint32_t entrySize = headerSize == 12 ? 3 : 4;
  // Separate mask words follow the header only for a 40-byte header: three words (12 bytes) with
  // compression 3 and four (16 bytes) with compression 6. Longer headers keep the masks inside the
  // header itself.
  const std::uint32_t maskBytes = headerSize != 40 ? 0 : compression == 3 ? 12 : compression == 6 ? 16 : 0;
  // Rows are padded to a multiple of four bytes: 7 pixels at 24 bits are 168 bits, (168 + 31) / 32
  // = 6 words, so 24 bytes per row.
  const std::uint32_t rowBytes = ((static_cast<std::uint32_t>(w) * bits + 31) / 32) * 4;
  // The pixel data starts after the 14-byte file header, the info header, any masks and the
  // palette; an 8-bit file with a 40-byte header gives 14 + 40 + 0 + 256 * 4 = 1078.
  const std::uint32_t dataOffset = 14 + headerSize + maskBytes + paletteEntries * entrySize;
  // The whole file starts as zeros, so every header field not written below (resolution, important
  // colours) reads as 0.
  Blob f(dataOffset + rowBytes * h, 0);
  f[0] = 'B';
  f[1] = 'M';
  // The file size goes at byte 2 and the pixel offset at byte 10; the info header begins at byte
  // 14 with its own size.
  PutLE(f, 2, static_cast<std::uint32_t>(f.size()), 4);
  PutLE(f, 10, dataOffset, 4);
  PutLE(f, 14, headerSize, 4);
  // The core header stores a 16-bit width and height, then planes and bits per pixel, and has no
  // compression field.
  if (headerSize == 12) {
    PutLE(f, 18, w, 2);
    PutLE(f, 20, h, 2);
    PutLE(f, 22, 1, 2);
    PutLE(f, 24, bits, 2);
  } else {
    PutLE(f, 18, w, 4);
    // A negative height marks a top-down picture; the cast stores its two's complement, so a
    // height of 3 becomes 0xFFFFFFFD.
    PutLE(f, 22, static_cast<std::uint32_t>(topDown ? -h : h), 4);
    PutLE(f, 26, 1, 2);
    PutLE(f, 28, bits, 2);
    PutLE(f, 30, compression, 4);
    // The colours-used field is set to the palette size, 0 for depths above 8 bits.
    PutLE(f, 46, paletteEntries, 4);
    // masks: red, green, blue, alpha
    if (masks)
      for (std::uint32_t i = 0; i < 4 && 44 + 4 * i <= headerSize; ++i) PutLE(f, 54 + 4 * i, masks[i], 4);
    // The loop above writes masks inside the header at byte 54 onward only while they fit: a
    // 56-byte header takes all four (the last ending at byte 70, where the header ends), and a
    // 40-byte header takes none. This loop instead writes the three or four mask words straight
    // after a 40-byte header; for any other header size maskBytes is 0 and nothing is written.
    if (masks)
      for (std::uint32_t i = 0; 4 * i < maskBytes; ++i) PutLE(f, 14 + headerSize + 4 * i, masks[i], 4);
  }
  // The palette follows the header and any mask words; entry bytes are written blue, green, red in
  // file order.
  const std::size_t pal = 14 + headerSize + maskBytes;
  for (std::uint32_t i = 0; i < paletteEntries; ++i) {
    // The products wrap to a byte, so palette entries vary across all 256 slots instead of
    // saturating.
    f[pal + i * entrySize] = static_cast<std::uint8_t>(i * 17);
    f[pal + i * entrySize + 1] = static_cast<std::uint8_t>(255 - i * 5);
    f[pal + i * entrySize + 2] = static_cast<std::uint8_t>(i * 3);
  }
  // Pixel bytes follow i * 29 + 7, counted from the start of the file, so the pattern shifts with
  // the data offset and rows differ from one another.
  for (std::size_t i = dataOffset; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i * 29 + 7);
  return f;
}

// The bitmap with its pixel data replaced (for RLE streams).
Blob WithPixels(Blob bmp, const Blob& pixels) {
  // Reads the 32-bit little-endian pixel offset MakeBmp stored at byte 10. The top byte is widened
  // before the 24-bit shift, because shifting a byte of 0x80 or more that far as an int would not
  // fit.
  const std::uint32_t dataOffset = bmp[10] | (bmp[11] << 8) | (bmp[12] << 16) | (std::uint32_t(bmp[13]) << 24);
  // Cutting at the offset drops the generated pattern; the new pixels are appended and the size
  // field at byte 2 is rewritten to match the shorter or longer file.
  bmp.resize(dataOffset);
  bmp = Join(std::move(bmp), pixels);
  PutLE(bmp, 2, static_cast<std::uint32_t>(bmp.size()), 4);
  return bmp;
}

// Starts with files from the program's own 24-bit and 1-bit encoders, then hand-built files
// covering each depth, top-down and bottom-up rows, the 12, 40, 56, 108 and 124-byte headers,
// bit-field masks and RLE streams.
void BmpSeeds() {
  const Bitmap b = Picture(9, 5, 4096);
  // The 1-bit file is encoded from a two-colour picture; the last argument passed is 0.
  const std::string b24 = EncodeBmp24(b), b1 = EncodeBmp1(Picture(9, 5, 2), 0);
  AddText("bmp", b24);
  AddText("bmp", b1);
  // Each mask set is listed red, green, blue, alpha, the order MakeBmp writes them; a zero alpha
  // mask means no alpha.
  const std::uint32_t m565[4] = {0xF800, 0x07E0, 0x001F, 0};
  const std::uint32_t m888[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0};
  const std::uint32_t m8888[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000};
  const std::uint32_t m4444[4] = {0x0F00, 0x00F0, 0x000F, 0xF000};
  const std::uint32_t m1555[4] = {0x7C00, 0x03E0, 0x001F, 0x8000};
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    // Width 7 forces row padding at 1, 4, 8 and 24 bits (7 bytes at 8 bits become 8). Each depth
    // appears once bottom-up and once top-down at 5x4.
    Add("bmp", MakeBmp(bits, 7, 3, false, 40, 0));
    Add("bmp", MakeBmp(bits, 5, 4, true, 40, 0));
  }
  // The 12-byte core header, with three-byte palette entries and no compression field.
  Add("bmp", MakeBmp(8, 6, 2, false, 12, 0));
  Add("bmp", MakeBmp(16, 5, 3, false, 40, 3, m565));
  Add("bmp", MakeBmp(32, 5, 3, true, 108, 3, m888));
  Add("bmp", MakeBmp(32, 4, 2, false, 124, 3, m888));
  Add("bmp", MakeBmp(24, 3, 3, false, 56, 0));
  // Alpha masks from bit fields, and the embedded JPEG and PNG compressions.
  Add("bmp", MakeBmp(32, 5, 3, false, 124, 3, m8888));
  // Compression 6 under a 40-byte header makes MakeBmp place all four masks after the header.
  Add("bmp", MakeBmp(32, 4, 3, true, 40, 6, m8888));
  Add("bmp", MakeBmp(16, 5, 3, false, 124, 3, m4444));
  Add("bmp", MakeBmp(16, 6, 2, false, 56, 3, m1555));
  Add("bmp", MakeBmp(32, 5, 3, false, 124, 0, m8888));
  // Compression values 4 and 5 (embedded JPEG and PNG in the bitmap format) over the generated
  // pattern, so the body is not a valid stream of either kind.
  Add("bmp", MakeBmp(24, 2, 2, false, 40, 4));
  Add("bmp", MakeBmp(24, 2, 2, false, 124, 5));
  // RLE8 and RLE4 streams with encoded and absolute runs, deltas, end of line and of bitmap.
  const Blob rle8 = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 2, 1, 2, 5, 0, 0, 9, 6,
                     0, 0, 0, 4, 1, 2, 3, 4, 0, 0, 0, 1};
  const Blob rle4 = {3, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 2, 1, 2, 0x66, 0, 0, 9, 0x78,
                     0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 1};
  // The RLE8 stream goes in an 8-bit file with compression 1 and the RLE4 stream in a 4-bit file
  // with compression 2. WithPixels replaces the generated pixels, so the file holds exactly these
  // stream bytes.
  Add("bmp", WithPixels(MakeBmp(8, 7, 5, false, 40, 1), rle8));
  Add("bmp", WithPixels(MakeBmp(4, 7, 5, false, 40, 2), rle4));
  Add("bmp", WithPixels(MakeBmp(8, 6, 4, false, 124, 1), rle8));
  // The RLE4 stream without its final two bytes, in a 9x3 file, so the stream runs out before the
  // picture is filled.
  Add("bmp", WithPixels(MakeBmp(4, 9, 3, false, 40, 2), Blob(rle4.begin(), rle4.end() - 2)));
}

// Output callback for giflib: UserData is the blob handed to EGifOpen, and returning n tells the
// library every byte was taken.
int GifWrite(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<Blob*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// Builds a GIF in memory with a 16-colour map, optional looping, one graphics control extension
// per frame, and later frames at half size.
Blob MakeGif(int w, int h, int frames, bool interlace, bool transparency, bool localPalette, bool loop) {
  Blob out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  // When giflib cannot open an encoder, the blob is returned empty.
  if (!gif) return out;
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = {static_cast<GifByteType>(i * 16), static_cast<GifByteType>(255 - i * 8),
                                             static_cast<GifByteType>(i * 5)};
  // One map object serves both layouts: either as the global table on the screen descriptor, or as
  // a local table on every image descriptor when localPalette is set.
  ColorMapObject* global = GifMakeMapObject(16, colours);
  // Selects the 89a version, which the graphics control and application extensions written below
  // belong to.
  EGifSetGifVersion(gif, true);
  // Colour resolution 4 and background index 0; the screen gets the global table only when frames
  // do not carry their own.
  EGifPutScreenDesc(gif, w, h, 4, 0, localPalette ? nullptr : global);
  if (loop) {
    // An application extension with this 11-byte identifier, whose sub-block is 1 followed by a
    // 16-bit loop count of 0.
    const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const GifByteType sub[] = {1, 0, 0};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, sizeof app, app);
    EGifPutExtensionBlock(gif, sizeof sub, sub);
    EGifPutExtensionTrailer(gif);
  }
  std::vector<GifPixelType> line(static_cast<std::size_t>(w));
  for (int f = 0; f < frames; ++f) {
    GraphicsControlBlock gcb{};
    // Disposal modes cycle 0 to 3 across frames, and the delays grow by 10 hundredths of a second
    // per frame.
    gcb.DisposalMode = f % 4;
    gcb.DelayTime = 10 * (f + 1);
    // Index 3 becomes transparent, or no index when transparency is off.
    gcb.TransparentColor = transparency ? 3 : NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    // The library packs the control block into ext and returns its length, passed straight on as
    // the extension size.
    const std::size_t n = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    // The first frame covers the whole screen at (0, 0); later ones are half size at (1, 1), at
    // least 1 pixel, so a 9x7 screen gets 4x3 frames.
    const int fw = f == 0 ? w : std::max(1, w / 2), fh = f == 0 ? h : std::max(1, h / 2);
    EGifPutImageDesc(gif, f == 0 ? 0 : 1, f == 0 ? 0 : 1, fw, fh, interlace, localPalette ? global : nullptr);
    for (int y = 0; y < fh; ++y) {
      // Pixel values stay below 16, inside the 16-entry map.
      for (int x = 0; x < fw; ++x) line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>((x + y + f) % 16);
      EGifPutLine(gif, line.data(), fw);
    }
  }
  // Closing writes the trailer through GifWrite; the map object is freed after the file is
  // finished.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  return out;
}

// The GIF with its global colour table taken out, so that no frame has any table.
Blob WithoutColourTable(Blob gif) {
  // Byte 10 is the packed field of the screen descriptor: bit 7 says a global table follows the 13
  // bytes of header and descriptor, and the low three bits give its size as 3 << (n + 1) bytes.
  // For 16 colours n is 3, so 48 bytes.
  if (gif.size() < 13 || !(gif[10] & 0x80)) return gif;
  const std::size_t tableBytes = std::size_t{3} << ((gif[10] & 7) + 1);
  // A table longer than the file leaves the GIF unchanged.
  if (gif.size() < 13 + tableBytes) return gif;
  gif.erase(gif.begin() + 13, gif.begin() + 13 + static_cast<std::ptrdiff_t>(tableBytes));
  // Clearing bit 7 makes the descriptor agree with the removed table. The caller builds this GIF
  // without local tables, so after this no frame has any table.
  gif[10] &= 0x7F;
  return gif;
}

// libpng write callback: the io pointer is the output blob set by png_set_write_fn.
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Blob*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Nothing to flush, because every byte goes straight into memory.
void PngFlush(png_structp) {}

// Writes a PNG in memory with the given colour type, bit depth, interlacing and optional
// transparency chunk.
Blob MakePng(int w, int h, int colourType, int depth, bool interlace, bool trns) {
  Blob out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here; the structs are destroyed and an empty blob
  // returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, w, h, depth, colourType, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {10, 20, 30}};
  // Only palette images get the four-entry palette.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 4);
  png_byte alpha[4] = {0, 128, 255, 64};
  png_color_16 grey{};
  grey.gray = 1;
  if (trns) {
    // Palette images get four alpha values, one per entry; other types get the single transparent
    // colour from `grey`, whose gray field is 1 and whose other fields are zero.
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_tRNS(png, info, alpha, 4, nullptr);
    else png_set_tRNS(png, info, nullptr, 0, &grey);
  }
  png_write_info(png, info);
  // Samples per pixel: 3 for RGB, 4 for RGBA, 2 for grey with alpha, and 1 for grey or palette
  // indices.
  const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_RGBA ? 4
                       : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  // Row length in bytes, rounded up: 7 grey pixels at 1 bit give (7 + 7) / 8 = 1, and 3 RGB pixels
  // at 16 bits give 18.
  const std::size_t rowBytes = (static_cast<std::size_t>(w) * channels * depth + 7) / 8;
  std::vector<png_byte> rows(rowBytes * h);
  // For 8-bit palette images the indices are masked to 0 to 3, inside the four-entry palette;
  // other images take i * 37 wrapped to a byte.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<png_byte>(colourType == PNG_COLOR_TYPE_PALETTE ? (i * 0x55) & (depth == 8 ? 3 : 0xFF) : i * 37);
  if (colourType == PNG_COLOR_TYPE_PALETTE && depth == 8)
    for (auto& r : rows) r &= 3;
  std::vector<png_bytep> pointers(static_cast<std::size_t>(h));
  // Row pointers into one contiguous buffer, rowBytes apart.
  for (int y = 0; y < h; ++y) pointers[static_cast<std::size_t>(y)] = rows.data() + rowBytes * y;
  // png_write_image handles the Adam7 passes itself when interlacing is set, so the rows are
  // always supplied whole.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Compresses a generated picture with libjpeg into a buffer from jpeg_mem_dest; with the standard
// error manager, a library error ends the program.
Blob MakeJpeg(int w, int h, bool grey, bool progressive) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so the colour space and component count must be set
  // before this call.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 75, TRUE);
  // Replaces the baseline scan script with a progressive one.
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(w) * c.input_components);
  while (c.next_scanline < c.image_height) {
    // Sample values depend on both column and scanline, wrapped to a byte, so every row differs.
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<JSAMPLE>(i * 11 + c.next_scanline * 7);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // The bytes are copied out before the compressor is destroyed, and the buffer jpeg_mem_dest
  // allocated is released with free.
  Blob out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

// Adds GIF, PNG and JPEG files from the libraries' writers, their dictionaries, and raw-file seeds
// with a six-byte header.
void FileSeeds() {
  Add("gif", MakeGif(8, 6, 1, false, false, false, false));
  // Three interlaced frames with transparency, local tables and the loop extension; the next two
  // seeds use the global table, and the last one loses it.
  Add("gif", MakeGif(9, 7, 3, true, true, true, true));
  Add("gif", MakeGif(16, 4, 2, false, true, false, true));
  Add("gif", WithoutColourTable(MakeGif(9, 5, 3, false, true, false, true)));
  Add("png", MakePng(5, 4, PNG_COLOR_TYPE_RGB, 8, false, false));
  Add("png", MakePng(5, 4, PNG_COLOR_TYPE_RGBA, 8, true, false));
  // PNG grey at 1 and 16 bits, an 8-bit palette with alpha, an interlaced grey-with-alpha image,
  // and 16-bit RGB.
  Add("png", MakePng(7, 3, PNG_COLOR_TYPE_GRAY, 1, false, false));
  Add("png", MakePng(7, 3, PNG_COLOR_TYPE_GRAY, 16, false, true));
  Add("png", MakePng(6, 5, PNG_COLOR_TYPE_PALETTE, 8, false, true));
  Add("png", MakePng(6, 5, PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, false));
  Add("png", MakePng(3, 3, PNG_COLOR_TYPE_RGB, 16, false, false));
  Add("jpeg", MakeJpeg(8, 8, false, false));
  // A 17x9 grey picture, whose size is not a multiple of the 8-pixel block, followed by a
  // progressive colour one.
  Add("jpeg", MakeJpeg(17, 9, true, false));
  Add("jpeg", MakeJpeg(16, 16, false, true));
  // PNG chunk names and the eight-byte signature, so mutations can create or repair chunks.
  g_words["png"] = {"IHDR", "IDAT", "IEND", "PLTE", "tRNS", "\x89PNG\r\n\x1a\n"};
  g_words["gif"] = {"GIF89a", "GIF87a", "NETSCAPE2.0", "!\xF9\x04"};
  g_words["bmp"] = {"BM"};

  // Raw files: depth choice, packed flag, width, height, then the bytes.
  for (int depth = 0; depth < 3; ++depth)
    for (int packed = 0; packed < 2; ++packed) {
      // The raw-file header is the depth choice, the packed flag, width 6 and height 4 as 16-bit
      // little-endian values; depth choice 1 gets height 0. The 96 bytes after it are 6 * 4 * 4.
      Blob header = {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(packed), 6, 0,
                     static_cast<std::uint8_t>(depth == 1 ? 0 : 4), 0};
      Blob bytes(6 * 4 * 4);
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 41 + depth);
      Add("raw_file", Join(header, bytes));
    }
}

// ---- firmware ----

void SRecordSeeds() {
  // A 100-byte image with bytes i * 7, written as S-record text once per base address.
  Blob image(100);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  std::string text;
  // One base near the bottom of a segment; 0x200FFFF0 plus 100 bytes crosses 0x20100000;
  // 0xFFFFFF00 plus 100 ends at 0xFFFFFF64, near the top of the 32-bit range.
  for (std::uint32_t base : {0x10000000u, 0x200FFFF0u, 0xFFFFFF00u}) {
    // A formatting failure aborts the seed run through the same check the targets use.
    FUZZ_CHECK(FormatSRecordText(image, base, text).ok);
    // After the first byte the header holds a flag byte, 0xFF for the middle base and 0x7F
    // otherwise, then the base address in little-endian order.
    Blob header = {0xFF, static_cast<std::uint8_t>(base == 0x200FFFF0u ? 0xFF : 0x7F), static_cast<std::uint8_t>(base), static_cast<std::uint8_t>(base >> 8),
                   static_cast<std::uint8_t>(base >> 16), static_cast<std::uint8_t>(base >> 24)};
    Add("srecord", Join(header, FromText(text)));
    Add("srecord", Join(Blob{0x20, 0, 0, 0, 0, 0x10}, FromText(text)));  // a small buffer
  }
  // Hand-written records mixing several record types, a lower-case line, trailing spaces, CR LF, a
  // record with nothing after its type and count, blank lines and a closing record.
  Add("srecord", Join(Blob{0xFF, 0x7F, 0, 0, 0, 0},
                      FromText("S00600004844521B\nS1130000285F245F2212226A000424290008237C2A\n"
                               "S2140100000102030405060708090A0B0C0D0E0F10E0\nS30A1000000001020304DE\r\n"
                               "s30a10000010aabbccdd4e  \nS3051FFFFFFFDD\nS30A00000000FFFFFFFFFF\nS5030001FB\n"
                               "S705A002000058\nS3FF\n\n  \nS9030000FC\n")));
  g_words["srecord"] = {"S3", "S0", "S1", "S2", "S5", "S7", "S9", "\r\n"};
}

// Four 4096-byte images with used bytes, free-area bounds, four address slots and a few moved
// blocks, each stored as a MovedInput with the same fixed list of operations.
void MovedBlockSeeds() {
  for (int variant = 0; variant < 4; ++variant) {
    FirmwareImage image;
    // The target rebuilds the capacity as 1024 + capacity % 7168; storing 4096 - 1024 = 3072 gives
    // back 4096.
    const std::uint64_t cap = 4096;
    FUZZ_CHECK(image.Allocate(cap).ok);
    image.baseAddress = kMovedBases[variant];
    image.mode = variant % 2 ? "C100" : "";
    // Variant 3 starts the free area at 0x805, which is not a multiple of 16; the others start at
    // 0x800.
    const std::uint64_t freeStart = variant == 3 ? 0x805 : 0x800;  // once unaligned
    for (std::uint64_t i = 0; i < freeStart; ++i) image.bytes()[i] = static_cast<std::uint8_t>(i * 7 + 1);
    image.SetUsedEnd(freeStart);
    image.freeStart = freeStart;
    image.freeEnd = 0xE00;
    image.defaultEnd = freeStart;
    image.loadedSize = freeStart;
    // Four 32-bit slots at 0x100, 0x104, 0x108 and 0x10C, holding base + 0x200, + 0x280, + 0x300
    // and + 0x380, so each points into the image at the chosen base.
    for (int s = 0; s < 4; ++s)
      image.ImageWriteU32(0x100 + 4 * s, static_cast<std::uint32_t>(0x200 + 0x80 * s + image.baseAddress));
    std::vector<std::uint8_t> payload = {'h', 'e', 'l', 'l', 'o', 0, 0, 0};
    // Blocks for the first three slots: an 8-byte payload, 37 bytes and 3 bytes, each recorded
    // against the slot's old target.
    auto a = AllocMovedBlock(image, payload, 0x100, 0x200, SlotKind::DeviceAddress);
    auto b = AllocMovedBlock(image, Blob(37, 0x5A), 0x104, 0x280, SlotKind::DeviceAddress);
    AllocMovedBlock(image, Blob(3, 0x11), 0x108, 0x300, SlotKind::DeviceAddress);
    // Variants 2 and 3 move slot 0x100 a second time, with the first block's payload as the old
    // target, so one block leads to another.
    if (variant >= 2 && a) AllocMovedBlock(image, Blob(20, 0x22), 0x100, a->payload, SlotKind::DeviceAddress);
    // Variant 1 zeroes the four bytes just before the second block's payload.
    if (variant == 1 && b) image.ImageWriteU32(b->payload - 4, 0);  // freed, waiting for a compaction

    MovedInput m;
    m.capacity = static_cast<std::uint16_t>(cap - 1024);
    m.freeStart = static_cast<std::uint16_t>(image.freeStart);
    m.freeEnd = static_cast<std::uint16_t>(image.freeEnd);
    m.usedEnd = static_cast<std::uint16_t>(image.usedEnd());
    m.defaultEnd = static_cast<std::uint16_t>(image.defaultEnd);
    m.loadedSize = static_cast<std::uint16_t>(image.loadedSize);
    m.base = static_cast<std::uint8_t>(variant);
    m.flags = variant % 2 ? 1 : 0;
    // The stored image holds the used bytes rounded up to 16, so bytes written up to that boundary
    // are kept while the free area beyond is left out.
    m.image.assign(image.bytes().begin(), image.bytes().begin() + static_cast<std::ptrdiff_t>(AlignUp16(image.usedEnd())));
    // The first block's payload is taken to start 16 bytes after the aligned free start: 0x810 for
    // 0x800 and 0x820 for 0x805. The first operation uses the address 16 bytes before it.
    const std::uint16_t firstPayload = static_cast<std::uint16_t>(AlignUp16(freeStart) + 16);
    const std::uint16_t secondPayload = static_cast<std::uint16_t>(b ? b->payload : 0);
    // Eleven operations of kinds 0 to 8. They address the first and second payloads, slot 0x10C
    // with 0x380 and length 12, slot 0x104 with a length byte whose top bit is set, and 5 bytes at
    // 0x40.
    m.ops = {{0, static_cast<std::uint16_t>(firstPayload - 16), 0, 0},
             {1, secondPayload, 0, 0},
             {2, secondPayload, 0, 0},
             {5, 0x10C, 0x380, 12},
             {2, firstPayload, 0, 0},
             {7, 0x40, 0, 5},
             {6, static_cast<std::uint16_t>(firstPayload), 0, 0},
             {3, 0, 0, 0},
             {5, 0x104, secondPayload, 0x80 | 9},
             {4, 0, 0, 0},
             {8, 0, 0, 0}};
    // Write stores the count as one byte and Read takes it modulo 24, so all eleven operations
    // come back.
    Add("moved_blocks", m.Write());
  }
  g_words["moved_blocks"] = {"MBLK"};
}

// ---- text ----

void MarkupSeeds() {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after an embedded zero, which a plain character pointer would cut
  // off; each seed holds markup, numbers or patterns, with a second part after the zero in some of
  // them.
  for (std::string_view s :
       {"<phone model=\"SGH-X100,SGH-E700\" path=\"/Pictures\" width=\"0x80\" bpp=16>\0model"s,
        "<item name=\"a &amp;amp; b &lt;c&gt; &quot;q&quot; &apos;\" value=1A>\0name"s,
        "<author nick=Ghost|mail=g@x|nick=second>\0nick"s,
        "SGH-X100 firmware\0sgh-*?100*"s, "data:48656c6c6fZ1\0"s, "0x7FFFFFFF"s, "-2147483649"s,
        "$ffffffff"s, "\xC0\xC1\xE0 \xC0\xC1\xE0\0\xE0*"s, "a*b*c*d*e*f\0*a*b*c*d*e*f*g"s,
        "<Item NAME=1 x\xA8\xB8\xA1\xA2\xAA\xBA\xB2\xB3\xB5\xDF\xFF aA\0\xB8\xA2\xBA"s}) {
    AddText("markup", s);
  }
  // Entities, attribute starts, number prefixes and the two wildcard characters.
  g_words["markup"] = {"&amp;", "&apos;", "&quot;", "&lt;", "&gt;", " name=", "data:", "0x", "*", "?"};
}

void PhoneLinkSeeds() {
  // Raw frames of 8x5 at 4 bytes per pixel, behind a header of depth choice, variant, width 8 and
  // height 5.
  for (int depth = 0; depth < 3; ++depth)
    for (int variant = 0; variant < 2; ++variant) {
      Blob frame(8 * 5 * 4);
      for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 97 + depth);
      Add("raw_frame", Join(Blob{static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(variant), 8, 0, 5, 0}, frame));
    }
  // Reply lines with extreme numbers (-1, a value just past 32 bits, 3735928559), a negative error
  // code and padded forms.
  for (std::string_view s : {"+FSFR: -1,\"screenshot.raw\",0,0,0,153600,0,0,0,0,3735928559#OK#",
                             "+FSFR: \"a\",1,2,3,-5,5,6,7,8, 4294967296 ", "+CME ERROR: 2000", "+CME ERROR:-11",
                             "  +0042", "-1"}) {
    AddText("capture_fields", s);
  }
  AddText("screenshot_config", std::string(kCaptureModelList));
  // A configuration with a comment, quoted attributes holding spaces, two models in one list, and
  // a phone tag left open after the closing section.
  AddText("screenshot_config",
          "SGH-D500\n<screenshot>\n; comment\n<phone model=\"SAMSUNG SGH-D500,SGH-E720\" path=\"/a b\" width=\"176\" "
          "height=\"220\" bpp=\"18\" mode=\"PIMS\" gen=\"D500\">\n</screenshot>\n<phone model=\"x\">\n");
  g_words["capture_read"] = {"OK", "ERROR", "+CME ERROR:", "+FSFR: ", "#OK#", "\r\n", "AT+FSFR=-1,\"screenshot.raw\""};
  g_words["capture_fields"] = {"+FSFR: ", "+CME ERROR:", "\"", ","};
  g_words["screenshot_config"] = {"<screenshot", "</screenshot", "<phone ", "model=\"", "path=\"", "width=\"",
                                  "height=\"", "bpp=\"", "mode=\"PIMS\"", "gen=\"D500\""};
}

// Records what the simulated phone says during a step and stores it as a capture seed.
class RecordingChannel final : public snapvale::ByteChannel {
 public:
  // Holds references only, so the phone, clock and log must outlive the channel, as they do inside
  // each CaptureSeeds iteration.
  RecordingChannel(sim::SimPhone& phone, FuzzClock& clock, std::string& log) : phone_(phone), clock_(clock), log_(log) {}
  // With nothing pending, the fake clock is advanced by the requested wait and 0 returned, so a
  // capture waiting for a timeout moves on without real time passing.
  long Read(std::uint8_t* buffer, std::size_t capacity, int waitMs) override {
    if (pending_.empty()) {
      clock_.now += waitMs;
      return 0;
    }
    // Copies at most `capacity` bytes; the rest stays pending for the next Read.
    const std::size_t n = std::min(capacity, pending_.size());
    std::memcpy(buffer, pending_.data(), n);
    pending_.erase(0, n);
    return static_cast<long>(n);
  }
  // Each command is answered at once by the simulated phone; the whole reply is both logged as the
  // seed text and queued for reading, and Write always reports success.
  bool Write(std::string_view bytes) override {
    const std::string reply = phone_.Receive(bytes);
    log_ += reply;
    pending_ += reply;
    return true;
  }

 private:
  sim::SimPhone& phone_;
  FuzzClock& clock_;
  std::string& log_;
  // Reply bytes the capture has not read yet.
  std::string pending_;
};

// Ignores every call, because seed recording needs no display.
class NullUi final : public snapvale::CaptureUi {
 public:
  void SetStatus(std::string_view) override {}
  void SetModel(std::string_view) override {}
  void ShowMessage(std::string_view, unsigned) override {}
  void ShowProgress(long long) override {}
  void StepProgress(long long) override {}
  void ResetProgress() override {}
  void HideProgress() override {}
  void Pump() override {}
  void SetBusy(bool) override {}
  void ShowFrame(std::span<const std::uint8_t>, int, int, int) override {}
};

// Writes the model list into the output folder for ScreenCapture to read, then runs one capture
// action per step and framing against a simulated phone. Everything the phone sent becomes a
// capture_read seed, and the model list is removed at the end.
void CaptureSeeds(const fs::path& folder) {
  const fs::path modelList = folder / "capture-models.rxt";
  std::ofstream(modelList, std::ios::binary) << kCaptureModelList;
  std::string frame(8 * 4 * 2, '\0');
  // A 64-byte screen file with bytes i * 13.
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 13);
  for (int step = 0; step < 4; ++step)
    for (int d500 = 0; d500 < 2; ++d500) {
      sim::PhoneConfig config;
      config.model = d500 ? "SGH-D500" : "SGH-X100";
      config.framing = d500 ? sim::Framing::D500 : sim::Framing::Plain;
      // A block size of 24 splits the 64-byte file into blocks of 24, 24 and 16.
      config.blockSize = 24;
      // Only step 3 keeps screenshots in /shots, and the folder is created in every phone.
      config.screenshotFolder = step == 3 ? "/shots" : "/";
      config.screenFrame = frame;
      sim::SimPhone phone(config);
      phone.MakeFolder("/shots");
      phone.PutFile("/screenshot.raw", frame);
      FuzzClock clock;
      NullUi ui;
      std::string log;
      // Built without a channel factory (nullptr); steps 0 to 2 attach a recording channel
      // directly below.
      snapvale::ScreenCapture capture(ui, clock, nullptr, modelList);
      korvan::ScreenshotModel values;
      values.genD500 = d500 != 0;
      values.path = "/";
      if (step == 3) {
        // Step 3 runs the whole capture; each time it opens a channel, the lambda returns a
        // recording channel on the same phone, clock and log.
        snapvale::ScreenCapture whole(
            ui, clock,
            [&](const std::string&, int, snapvale::SerialOpenError&) -> std::unique_ptr<snapvale::ByteChannel> {
              return std::make_unique<RecordingChannel>(phone, clock, log);
            },
            modelList);
        whole.Run("/dev/sim", "115200");
      } else {
        // The model values carry the framing choice and the root path, and must be set before the
        // channel is attached and a single command runs.
        capture.SetModelValues(values);
        capture.AttachChannel(std::make_unique<RecordingChannel>(phone, clock, log));
        std::vector<std::uint8_t> data;
        if (step == 0) capture.PhoneReadFile(std::string(kCaptureFileName), data);
        if (step == 1) capture.PhoneChangeDir("/shots");
        if (step == 2) capture.PhoneDeleteFile(std::string(kCaptureFileName));
      }
      // The low two bits hold the step and bit 2 the D500 framing; the second seed also sets bit 3
      // and has 0 in place of 63.
      const std::uint8_t flags = static_cast<std::uint8_t>(step | (d500 ? 4 : 0));
      Add("capture_read", Join(Blob{flags, 63}, FromText(log)));
      Add("capture_read", Join(Blob{static_cast<std::uint8_t>(flags | 8), 0}, FromText(log)));
    }
  fs::remove(modelList);
}

// ---- the phone's file read, listings and suite index ----

// Everything a simulated phone sends while a file is read from it: the echo, the header, each
// block (answered with the handshake) and the final "OK".
std::string RecordFileRead(sim::PhoneConfig config, const std::string& file, std::size_t blockSize) {
  // The block size is set on the copy passed in, so the caller's config keeps its own.
  config.blockSize = blockSize;
  sim::SimPhone phone(config);
  phone.PutFile("/" + std::string("data.bin"), file);
  // Sends the read command, then the handshake until the stream holds the final OK. It stops after
  // 200 rounds or on the first empty reply, so a phone that never finishes cannot hang the
  // generator.
  std::string stream = phone.Receive(at::CommandLine("AT+FSFR=-1,\"data.bin\""));
  for (int i = 0; i < 200 && stream.find("\r\nOK\r\n") == std::string::npos; ++i) {
    const std::string more = phone.Receive(at::CommandLine(at::kHandshake));
    if (more.empty()) break;
    stream += more;
  }
  return stream;
}

// Three framings times two read variants times two block sizes give 12 recorded streams. The
// 64-byte runs add an empty-file stream and a 70-byte file read with line-style block headers, 24
// seeds in all.
void BlockParserSeeds() {
  std::string file(300, '\0');
  // 300 bytes of i * 29 + 3, which at a 64-byte block size need five blocks.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 29 + 3);
  const std::pair<sim::Framing, at::Profile> framings[] = {{sim::Framing::Plain, at::Profile::Plain},
                                                           {sim::Framing::D500, at::Profile::D500},
                                                           {sim::Framing::Easy2, at::Profile::Easy2}};
  for (const auto& [framing, profile] : framings)
    for (at::ReadVariant variant : {at::ReadVariant::Korvan, at::ReadVariant::Snapvale})
      for (std::size_t block : {std::size_t{64}, std::size_t{512}}) {
        sim::PhoneConfig config;
        config.framing = framing;
        const std::string stream = RecordFileRead(config, file, block);
        const std::uint8_t flags = BlockFlags(profile, variant);
        // After the flags byte comes a count, then that many bytes: 3 then 1, 17, 200 here, 0 with
        // nothing after it for the empty file, 2 then 5, 9 for the line-header stream.
        Add("block_parser", Join(Blob{flags, 3, 1, 17, 200}, FromText(stream)));
        if (block == 64) {
          Add("block_parser", Join(Blob{flags, 0}, FromText(RecordFileRead(config, "", block))));
          // Set only after the empty-file seed is recorded, so only the 70-byte stream uses
          // line-style block headers.
          config.lineBlockHeader = true;
          Add("block_parser", Join(Blob{flags, 2, 5, 9}, FromText(RecordFileRead(config, file.substr(0, 70), block))));
        }
      }
  g_words["block_parser"] = {"+FSFR: ", "#OK#", "\r\n", "OK", "ERROR", "+CME ERROR: ", "AT+FSFR=", ","};
}

void ListingSeeds() {
  // A directory listing that starts with its echoed command and has a parent entry; the second
  // listing has a non-ASCII name, an entry with an extra field and a name holding a slash.
  const std::string_view fsdi = "AT+FSDI=\"/\"\r\r\n+FSDI: 0,\"Pictures\",0,0,0,0,0\r\n+FSDI: 0,\"Sounds\",0,0,0,0,0\r\n"
                                "+FSDI: 0,\"..\",0,0,0,0,0\r\n\r\nOK\r\n";
  const std::string_view fsdl = "+FSDL: 0,\"a.jpg\",0,0,0,0,1234\r\n+FSDL: 0,\"Sub\",42405,0,0,0,0\r\n"
                                "+FSDL: 1,\"\xD0\x9F\xD1\x80\xD0\xB8.mmf\",0,0,0,0,77,0\r\n+FSDL: 0,\"x/y\",0,0,0,0,5\r\nOK\r\n";
  Add("phone_listing", Join(Blob{0}, FromText(fsdi)));
  Add("phone_listing", Join(Blob{3}, FromText(fsdl)));
  Add("phone_listing", Join(Blob{7}, FromText(fsdl)));
  g_words["phone_listing"] = {"+FSDI:", "+FSDL:", "\"", ",", "42405", "\r\n"};

  // Suite records with an empty second field and a non-ASCII first field, written once without and
  // once with the option WriteSuiteIndex takes; the leading byte records which.
  const std::vector<SuiteRecord> suites = {{"Game", "Game title"}, {"Chat_suite", ""}, {"\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0", "x"}};
  Add("suite_index", Join(Blob{0}, FromText(WriteSuiteIndex(suites, false))));
  Add("suite_index", Join(Blob{1}, FromText(WriteSuiteIndex(suites, true))));
}

// ---- the HTTP client ----

void HttpSeeds() {
  // Replies with a content length, a 100 Continue before a chunked body with a chunk extension and
  // a trailer, an HTTP/1.0 body running to the close, empty 404 and 304 replies, and two address
  // texts.
  for (std::string_view reply :
       {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\nContent-Type: text/plain\r\n\r\n<patch id=1>",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3;x=y\r\nabc\r\n0\r\nA: b\r\n\r\n",
        "HTTP/1.0 200 OK\r\nContent-Type: application/smpbz\r\n\r\nBZh91AY&SY to the close",
        "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 304 Not Modified\r\n\r\n",
        "http://patches.example:8080/cgi-bin/p.cgi?cmd=patcheslist\0", "user@host:81/a b"}) {
    Add("http_reply", Join(Blob{8, 3, 1, 7, 60}, FromText(reply)));
  }
  g_words["http_reply"] = {"HTTP/1.1 ", "HTTP/1.0 ", "Content-Length: ", "Transfer-Encoding: chunked", "Content-Type: ",
                           "smpbz", "\r\n", "\r\n\r\n", "http://", "https://", ":", "@"};
}

// The update server's offers.
void UpdateOfferSeeds() {
  // Offers with two-, three- and four-part versions, impossible day numbers, file names that are
  // not web addresses, unquoted attributes, a bad percent escape and offers outside any enclosing
  // element.
  AddText("update_offers", "<update>\r\n<all version=\"5.5\" date=\"01.05.2006\" filesize=\"2\" "
                           "filename=\"http://files.example/get?f={k}|5.5^w\">\r\n"
                           "<exe version=\"5.4\" date=\"29.02.2008\" filename=\"https://files.example/k.exe\">\r\n"
                           "<exe version=\"5.10.1\" date=\"99.99.9999\" filename=\"calc.exe & del\">\n");
  AddText("update_offers", "<all version=5.4 date=22.04.2006 filename=HTTP://x/%zz>");
  AddText("update_offers", "<update>\r\n<exe version=\"5.5\" date=\"01.02.2007\" filesize=\"1234567\" "
                           "filename=\"http://updates.example/korvan-5.5.zip\">\r\n"
                           "<all version=\"5.4\" date=\"29.02.2008\" filesize=\"1\" filename=\"https://x.example/a b\">\r\n"
                           "<exe version=\"5.4.0.1\" date=\"31.04.2006\" filename=\"file:///etc/passwd\">\r\n</update>\r\n");
  g_words["update_offers"] = {"<all ", "<exe ", "version=\"", "date=\"", "filename=\"", "filesize=\"", " version=",
                              " date=", " filesize=", " filename=", "http://", "https://", "{", "}", "|", "^", "%",
                              ".", "\r\n"};
}

// ---- firmware files ----

void TfsSeeds() {
  // A generated file-system listing, plus a hand one with a comment, doubled slashes and a file
  // name holding a keyword. The image seeds carry flags, the listing and a description, each
  // behind a 16-bit little-endian length, then the generated image bytes.
  const firmgen::GeneratedTfs tfs = firmgen::GenerateTfs(firmgen::DemoTfsSpec());
  AddText("tfs_listing", tfs.listing);
  AddText("tfs_listing", "# comment\nTFSVERSION : TFS4.0 X\nMAXFILES : 300\nSET_DIR\nDIR_NAME : /drm/\nDIR_NAME : /A/b//\n"
                         "END_DIR\nSET_FILE\nFILE_NAME : /a/END_DIR.txt\nFILE_SIZE : 3\nEND_FILE\nEND_TFS\n");
  std::string description = "; the pair's section\r\n";
  for (const std::string& l : tfs.descriptionLines) description += l + "\r\n";
  auto u16 = [](std::size_t n) { return Blob{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)}; };
  for (std::uint8_t flags : {0, 1, 2}) {
    Blob b = {flags};
    b = Join(Join(b, u16(tfs.listing.size())), FromText(tfs.listing));
    b = Join(Join(b, u16(description.size())), FromText(description));
    Add("tfs_image", Join(b, tfs.image));
  }
  g_words["tfs_listing"] = {"TFSVERSION", "NUM_DIR", "MAXFILES", "SET_DIR", "END_DIR", "DIR_NAME", "SET_FILE",
                            "END_FILE", "FILE_NAME", "FILE_SIZE", "END_TFS", " : ", "\r\n"};
  // The image target starts from the listing words and adds its own tags.
  g_words["tfs_image"] = g_words["tfs_listing"];
  g_words["tfs_image"].insert(g_words["tfs_image"].end(), {"<tfs ", "version=", "phones=", "<dir ", "<file ", "</tfs>"});
}

void DifSeeds() {
  // The wanted bytes alternate 40-byte stretches equal to the disk and different from it (0 to 39
  // equal, 40 to 79 = i), and the 40 bytes past the disk's end are always i.
  Blob disk(300), wanted(340);
  for (std::size_t i = 0; i < disk.size(); ++i) disk[i] = static_cast<std::uint8_t>(i * 7);
  for (std::size_t i = 0; i < wanted.size(); ++i) wanted[i] = i < disk.size() && (i / 40) % 2 == 0 ? disk[i] : static_cast<std::uint8_t>(i);
  // Header: mode, the base address in little-endian order, 0, 2, the first blob's 16-bit length,
  // then both blobs.
  auto pair = [&](std::uint8_t mode, std::uint32_t base, const Blob& a, const Blob& b) {
    Blob h = {mode, static_cast<std::uint8_t>(base), static_cast<std::uint8_t>(base >> 8), static_cast<std::uint8_t>(base >> 16),
              static_cast<std::uint8_t>(base >> 24), 0, 2, static_cast<std::uint8_t>(a.size()), static_cast<std::uint8_t>(a.size() >> 8)};
    return Join(Join(h, a), b);
  };
  Add("dif_file", pair(1, 0, disk, wanted));
  Add("dif_file", pair(1 | 4, 0, wanted, disk));
  Add("dif_file", pair(3 | 12, 0x20000000, disk, wanted));
  DifFiles files;
  // Builds real difference and undo files from the wanted and disk bytes with one extra file
  // entry; a failure aborts the seed run.
  FUZZ_CHECK(BuildDifFiles(wanted, wanted.size(), disk, 0x10000000, {{"/Other/a.txt", {1, 2, 3}}}, files).ok);
  for (const std::string& f : {files.dif, files.undo}) {
    Add("dif_file", Join(Blob{4, 0, 0, 0, 0x10, 0x80, 1}, FromText(f)));
    // The same file with its body deflated.
    uLongf n = compressBound(static_cast<uLong>(f.size()));
    std::string z(n, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(f.data() + kDifHeaderSize),
             static_cast<uLong>(f.size() - kDifHeaderSize));
    z.resize(n);
    std::string spfz = f.substr(0, kDifHeaderSize);
    spfz.replace(0, 4, kDifCompressed);
    Add("dif_file", Join(Blob{4, 0, 0, 0, 0x10, 0x80, 1}, FromText(spfz + z)));
    Add("dif_file", Join(Blob{2, 0, 0, 0, 0, 0x40, 0}, FromText(z)));
  }
  // Magic values and names that appear in these files, plus two common first bytes of a zlib
  // stream.
  g_words["dif_file"] = {"SPFD", "SPFZ", "SGHA", "Korvanta Workbox", "FBLKNORD", "FBLKTFSF", "\x78\x9C", "\x78\x01"};
}

// Needles of repeated pieces, haystacks of near-copies and of the pieces alone (where the sparse
// probes give up), and matches that cross, start at or end at a progress step's end.
void ByteSearchSeeds() {
  // Eight-byte header: flags, needle length, start and back as 16-bit little-endian values, then
  // the filler byte; the needle and haystack follow. A start of -40 is stored as 0xFFD8.
  auto seed = [](std::uint8_t flags, const Blob& needle, std::int16_t start, std::uint16_t back, std::uint8_t filler,
                 const Blob& hay) {
    Blob b(8);
    b[0] = flags;
    PutLE(b, 1, static_cast<std::uint32_t>(needle.size()), 2);
    PutLE(b, 3, static_cast<std::uint16_t>(start), 2);
    PutLE(b, 5, back, 2);
    b[7] = filler;
    return Join(Join(b, needle), hay);
  };
  auto repeat = [](const Blob& piece, int times) {
    Blob out;
    for (int i = 0; i < times; ++i) out = Join(out, piece);
    return out;
  };
  // Three 8-byte pieces: a counting byte pattern, eight letters, and four zero bytes followed by
  // four 0xFF bytes.
  const Blob a = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, b = FromText("abcdefgh");
  const Blob c = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  // 160 bytes: each 8-byte piece of the pairs stands more than a few times.
  const Blob needle = Join(Join(Join(repeat(Join(a, b), 8), c), a), FromText("a unique tail 01"));
  // Two bytes over and over: too repetitive to be prepared.
  const Blob flat = repeat(Blob{0, 0xFF}, 80);
  // The byte at i is i * 7 % 251, so the pattern repeats every 251 bytes and the byte at i equals
  // the one at i + 251.
  Blob distinct(600);
  for (std::size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<std::uint8_t>(i * 7 % 251);

  // Five copies of the needle with one bit flipped at offsets 0, 1, 80, 158 and 159, each followed
  // by five noise bytes, then the exact needle, the letters and the needle again: 825 + 160 + 8 +
  // 160 = 1153 bytes.
  Blob near;
  for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{80}, needle.size() - 2, needle.size() - 1}) {
    Blob copy = needle;
    copy[at] ^= 0x01;
    near = Join(Join(near, copy), FromText("noise"));
  }
  near = Join(Join(Join(near, needle), b), needle);
  Add("byte_search", seed(0, needle, 0, 0, 0, near));
  // Start 1153 - 160 - 3 = 990, three bytes before the last needle at 993, so only that last copy
  // can be found.
  Add("byte_search", seed(0, needle, static_cast<std::int16_t>(near.size() - needle.size() - 3), 0, 0, near));
  // Longer runs of the pairs: every probe in a haystack of them hits several places, and the
  // probes give up.
  const Blob longer = Join(Join(Join(repeat(Join(a, b), 16), c), a), FromText("a unique tail 01"));
  Add("byte_search", seed(2, longer, 1, 0, 0, Join(repeat(Join(a, b), 300), longer)));
  // A 160-byte needle of only two byte values, in a 400-byte run of the same values.
  Add("byte_search", seed(0, flat, 0, 0, 0, Join(repeat(Blob{0, 0xFF}, 200), flat)));
  // A copy missing its last byte directly before the full copy, so the first attempt fails at the
  // very last byte.
  Add("byte_search", seed(0, distinct, 0, 0, 0, Join(Join(Blob(distinct.begin(), distinct.end() - 1), distinct), a)));
  // At a step's end: a match across it, one ending on it, one starting on it (with a bar that is
  // stopped there), one starting in the filler that begins like the needle.
  Add("byte_search", seed(1, needle, 0, 5, 0, needle));
  // Start -40 and back equal to the needle's 160 bytes, over two needles placed end to end.
  Add("byte_search", seed(3, needle, -40, static_cast<std::uint16_t>(needle.size()), 0, Join(needle, needle)));
  Add("byte_search", seed(5, needle, -3, 5, 0, Join(FromText("xxxxx"), needle)));
  Add("byte_search", seed(5, needle, -9, 9, 0, needle));
  // The needle gets two extra 0x12 bytes in front and the filler is 0x12, so the filler looks like
  // the needle's first bytes.
  Add("byte_search", seed(1, Join(Blob{0x12, 0x12}, needle), -300, 2, 0x12, needle));
  // Filler 0xFF before the haystack, with start -100 and back 100.
  Add("byte_search", seed(1, distinct, -100, 100, 0xFF, Join(distinct, distinct)));
  // An empty needle.
  Add("byte_search", seed(0, {}, 0, 0, 0, needle));
  // 0x7FFF is the largest start the signed 16-bit field holds, beyond the 1153-byte haystack.
  Add("byte_search", seed(0, needle, 0x7FFF, 0, 0, near));
}

std::string PackText() {
  // A pack with CDATA blocks, a comment spanning lines, embedded data referenced by a change,
  // resource, option and replacement sections, and a second section for another firmware id.
  return "<patch version=\"0.4\">\r\n"
         "<info title=\"Logo\" id=\"demo\\logo\" version=\"1.2\" group=\"Looks\\Start\" firmware=\"DMOA100\">\r\n"
         "<author nick=\"Ann\" fullname=\"Ann Maker\" email=\"ann@example.org\">\r\n"
         "<shortdesc><![CDATA[A new logo\\nin two lines]]></shortdesc>\r\n"
         "<description><![CDATA[\r\nLong text\r\n]]></description>\r\n"
         "</info>\r\n"
         "<!-- a comment\r\n that closes later -->\r\n"
         "<embedded>\r\n<block id=\"1\" data=\"00112233\">\r\n</embedded>\r\n"
         "<patchdata firmware=\"DMOA100\" require=\"other\" replaces=\"demo\\old,demo/older\">\r\n"
         "<changes>\r\n<change ofs=\"0x1000\" old=\"0000\" new=\"FFFF\">\r\n<change ofs=\"0x1010\" new=\"embedded:1\">\r\n</changes>\r\n"
         "<respack title=\"Icons\">\r\n<img ofs=\"0x2000\">\r\n</respack>\r\n"
         "<resmap>\r\n<img title=\"Logo\" ofs=\"0x2000\" width=\"16\" height=\"16\" bpp=\"16\">\r\n</resmap>\r\n"
         "<options>\r\n<option title=\"Speed\" type=\"list\" ofs=\"0x3000\" values=\"1,2\">\r\n</options>\r\n"
         "</patchdata>\r\n"
         "<patchdata firmware=\"OTHER1\">\r\n<changes>\r\n</changes>\r\n</patchdata>\r\n"
         "</patch>\r\n";
}

Blob Bzip2Of(const std::string& text) {
  // The output buffer is the text size plus 1000 bytes; on any error other than BZ_OK, such as a
  // full buffer, the result is empty.
  unsigned n = static_cast<unsigned>(text.size() + 1000);
  std::string bz(n, '\0');
  // Block size 9, no output messages and the default work factor.
  if (BZ2_bzBuffToBuffCompress(bz.data(), &n, const_cast<char*>(text.data()), static_cast<unsigned>(text.size()), 9, 0, 0) != BZ_OK)
    return {};
  bz.resize(n);
  return FromText(bz);
}

struct ZipEntry {
  std::string name;
  std::string data;
  // Stored entries are kept as they are rather than deflated.
  bool stored = false;  // kept as it is rather than deflated
};

// A ZIP file of the entries in order; empty when libzip cannot write one.
Blob MakeZip(const std::vector<ZipEntry>& entries) {
  // libzip writes to a file, so the archive goes to a temporary path named after the process id,
  // is read back and removed.
  const fs::path path = fs::temp_directory_path() / ("korvan-seed-" + std::to_string(::getpid()) + ".zip");
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (z == nullptr) return {};
  for (const ZipEntry& e : entries) {
    // The source buffer does not own its data (last argument 0), and libzip reads it when the
    // archive is closed, so `entries` must stay alive until zip_close.
    const zip_int64_t i = zip_file_add(z, e.name.c_str(), zip_source_buffer(z, e.data.data(), e.data.size(), 0), 0);
    // Only added entries (index 0 or more) marked stored get the store method.
    if (i >= 0 && e.stored) zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  zip_close(z);
  std::ifstream in(path, std::ios::binary);
  // If nothing was written, the open fails and the blob is empty.
  Blob out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(path);
  return out;
}

// A jar holding `manifest` under `name` and a class file (its magic number).
Blob MakeJar(const std::string& name, const std::string& manifest) {
  // The class entry holds just the four magic bytes and is placed before the manifest.
  return MakeZip({{"Game.class", "\xCA\xFE\xBA\xBE"}, {name, manifest}});
}

void PatchSeeds() {
  // The first line of each seed is a firmware id the pack names.
  const std::string pack = PackText();
  AddText("patch_pack", "DMOA100\n" + pack);
  // Sections appended after the closing tag, reusing the title with versions 1.10 and 1.2b, plus
  // one for the second firmware id.
  AddText("patch_pack", "DMOA100\n" + pack + testing::PackSection("Logo", "1.10", "Looks", "<changes>\n</changes>\n") +
                            testing::PackSection("Logo", "1.2b", "Looks\\Start\\Logo", "") +
                            testing::PackSection("Other", "2", "", "", "", "OTHER1"));
  g_words["patch_pack"] = {"<patch ", "<info ", "</info>", "<patchdata ", "</patchdata>", "<changes>", "</changes>",
                           "<respack", "</respack>", "<resmap>", "</resmap>", "<options>", "</options>", "<![CDATA[",
                           "]]>", "<!--", "-->", "firmware=", "version=", "replaces=", "id=", "title=", "group="};

  // Hex texts with spaces, mixed case, a tab, an odd number of digits and padding, behind an
  // eight-byte header; the last seed uses a header of 0xF8 and seven 0xFF bytes.
  for (std::string_view hex : {"00 11 22 FF", "deadBEEF", "0\t1", "ABC", "  12  34  "})
    Add("patch_hex", Join(Blob{0x10, 0, 0, 0, 0, 0, 0, 0}, FromText(hex)));
  Add("patch_hex", Join(Blob{0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, FromText("0102")));

  // Archives: a ZIP of packs and other files, a bzip2 pack, and the bytes the round trips use.
  const Blob zip = MakeZip({{"a.smp", pack}, {"readme.txt", "not a pack"}, {"sub/B.SMP", pack, true}});
  // The ZIP holds two packs, one deflated and one stored under a sub folder, plus a text file that
  // is not a pack. It is added only when libzip produced bytes.
  if (!zip.empty()) Add("patch_archive", Join(Blob{0, 20}, zip));
  const Blob bz = Bzip2Of(pack);
  if (!bz.empty()) {
    // The same bzip2 pack behind two second bytes, 8 and 20.
    Add("patch_archive", Join(Blob{1, 8}, bz));
    Add("patch_archive", Join(Blob{1, 20}, bz));
  }
  // The plain pack behind a twelve-byte hand header.
  Add("patch_archive", Join(Blob{2, 0, 0, 0x40, 0, 1, 0x81, 0x20, 0, 2, 0x10, 0}, FromText(pack)));
  Add("patch_archive", Join(Blob{3, 0}, FromText(pack)));
  Add("patch_archive", Join(Blob{4, 0}, FromText(pack)));
  g_words["patch_archive"] = {"PK\x03\x04", "PK\x01\x02", "PK\x05\x06", "BZh9", "1AY&SY", ".smp"};
}

void DescriptionSeeds() {
  const DemoImage& demo = Demo("");
  // Layout: flags, the 16-bit little-endian text length, the description text, then the image
  // bytes.
  auto seed = [](std::uint8_t flags, const std::string& text, const Blob& image) {
    Blob b = {flags, static_cast<std::uint8_t>(text.size()), static_cast<std::uint8_t>(text.size() >> 8)};
    return Join(Join(b, FromText(text)), image);
  };
  // The demo description without any image bytes.
  Add("description_tree", seed(0, JoinDescriptionLines(demo.lines), {}));
  // The demo folder's richer description (icons, fonts, a screen, menus) over the small image.
  const firmgen::GeneratedFirmware rich = firmgen::Generate(firmgen::DemoFolderSpec());
  const std::string richText = firmgen::DescriptionText(std::span(&rich, 1));
  // Only added when the length fits the 16-bit field; longer text would need more than two bytes.
  if (richText.size() < 0xFFFF) Add("description_tree", seed(0, richText, {}));
  // A description matched by its id bytes inside an image of the input.
  Blob image(512, 0);
  // The seven id bytes are placed at 0x100, where the line's idofs attribute points, so the
  // description matches this image.
  std::memcpy(image.data() + 0x100, "DMOX200", 7);
  // The section includes a screen 4000 wide, a language table with one language for a count of 2,
  // and a group, image and table inside one bin element.
  Add("description_tree", seed(1, ";x\r\n<bin id=\"DMOX200\" idofs=\"0x100\" base=\"0x10000000\" mode=\"C100\">\r\n"
                                  " <cfg freestart=\"0x180\" freeend=\"0x200\">\r\n <group title=\"G\">\r\n"
                                  "  <img title=\"a\" ofs=\"0x10\" width=\"4\" height=\"4\" bpp=\"16\">\r\n </group>\r\n"
                                  " <langtable title=\"L\" ofs=\"0x20\" count=\"2\" reclen=\"4\">\r\n  <lang title=\"E\">\r\n"
                                  " </langtable>\r\n <screen width=\"4000\" height=\"2\">\r\n</bin>\r\n",
                               image));
  g_words["description_tree"] = {"<bin ", "</bin>", "<cfg ", "<group ", "</group>", "<img ", "<pictable ", "</pictable>",
                                 "<imgtable ", "<iconstable ", "<mmftable ", "</mmftable>", "<mmf ", "<langtable ",
                                 "</langtable>", "<lang ", "<langlist ", "<keybind ", "<patches", "<fonttable ",
                                 "<colorthemes ", "<color ", "<menus ", "<menu ", "<menuitem ", "<screen ", "<tfs ",
                                 " id=", " idofs=", " ofs=", " count=", " reclen=", " title=", " base=", " mode=\"C100\"",
                                 " mode=\"D500\"", "data:", "0x"};
}

// ---- editors ----

void ThemeSeeds() {
  // Builds theme entry lines from the demo tree: each node's path is its parent's path plus its
  // caption, so a parent must come before its children in the node list. Index 0 is skipped and
  // keeps an empty path.
  const DemoImage& demo = Demo("");
  std::vector<TagLine> lines;
  std::vector<std::string> captions(demo.build.tree.nodes.size());
  std::vector<std::vector<std::string>> paths(demo.build.tree.nodes.size());
  for (std::size_t i = 1; i < demo.build.tree.nodes.size(); ++i) {
    const ResourceNode& n = demo.build.tree.nodes[i];
    paths[i] = paths[static_cast<std::size_t>(n.parent)];
    paths[i].push_back(n.caption);
    const std::string& line = demo.lines[n.data.lineIndex];
    ThemeEntryFields f;
    const std::string parent = ThemeParentPath(paths[i]);
    const std::string file = ThemeSubFolder(parent) + "\\" + ThemeFileTitle(n.caption);
    std::string element;
    // Only image, melody, language and colour-theme lines become entries; a line with none of
    // these tags gives no element and is skipped.
    if (HasTag(line, "<img ") || HasTag(line, "<pictable")) element = "img";
    else if (HasTag(line, "<mmf ")) element = "mmf";
    else if (HasTag(line, "<lang ")) element = "lang";
    else if (HasTag(line, "<colorthemes")) element = "colortheme";
    // Entries stop being added once 41 lines exist, keeping the seed small.
    if (element.empty() || lines.size() > 40) continue;
    // Melody entries take the full node path, the others the parent path; the file name gets .mmf,
    // .bmp or .txt by element.
    f.attributes = {{"path", element == "mmf" ? ThemeNodePath(paths[i]) : parent}, {"title", n.caption},
                    {"filename", file + (element == "mmf" ? ".mmf" : element == "img" ? ".bmp" : ".txt")}};
    // The index attribute is written only when the node's high value is non-zero.
    if (n.data.high != 0) f.attributes.push_back({"index", std::to_string(n.data.high)});
    if (element == "img") f.attributes.push_back({"count", "2"});
    lines.push_back(ThemeEntryLine(element, f));
  }
  ThemeEntryFields icon, font;
  // Hand-made icon and font entries; the font's character sets end with a range that is not
  // hexadecimal.
  icon.attributes = {{"path", "Icons"}, {"index", "3"}, {"left", "1"}, {"top", "2"}, {"width", "16"}, {"height", "16"},
                     {"bpp", "16"}, {"filename", ThemeIconFileName("Icons", 3)}};
  font.attributes = {{"path", "Fonts"}, {"index", "1"}, {"charsets", "0020-007F,0410-044F,zz-..\\x"}, {"filename", "Fonts\\f.bmp"}};
  lines.push_back(ThemeEntryLine("icon", icon));
  lines.push_back(ThemeEntryLine("font", font));
  // Entries with parent-folder pieces, a drive path and characters that are not allowed in file
  // names.
  lines.push_back("<img path=\"..\\..\" title=\"up\" filename=\"..\\..\\etc\\passwd\">");
  lines.push_back("<img path=\"a:b/c*?\" title=\"...\" filename=\"c:\\x.bmp\">");
  // The header's fields hold quotes and angle brackets, which must be escaped when written.
  AddText("theme_index", ThemeIndexText(ThemeHeaderLine("DMOA100", "Ann \"the\" maker", "Blue <night>"), lines));
  g_words["theme_index"] = {"<theme ", "<icon ", "<img ", "<mmf ", "<lang ", "<font ", "<colortheme ", "path=",
                            "title=", "filename=", "index=", "count=", "charsets=", "type=\"raw\"", "\\", "..", "&quot;"};
}

void StringSeeds() {
  // Language nodes in the plain and C100 demo images, each exported as text and as UTF, and again
  // with changed rows.
  for (const char* mode : {"", "C100"}) {
    const DemoImage& demo = Demo(mode);
    std::uint8_t table = 0;
    for (const ResourceNode& n : demo.build.tree.nodes) {
      const std::string& line = demo.lines[n.data.lineIndex];
      // Only language lines with a non-zero high value and language-list lines are used.
      if (!((HasTag(line, "<lang ") && n.data.high != 0) || HasTag(line, "<langlist"))) continue;
      FirmwareImage image;
      // Each node gets a freshly loaded image and editor, so one node's editing cannot affect the
      // next.
      LoadDemo(demo, image);
      StringTableEditor editor;
      LanguageState state;
      // A node the editor cannot fill is skipped without advancing `table`, so the numbers count
      // only exported tables.
      if (!editor.FillForNode(image, demo.lines, n.data, state).ok) continue;
      // Bit 0 marks C100, bit 1 the UTF form, and bit 2 the changed text, which also carries 3 in
      // the third header byte.
      const std::uint8_t c100 = mode[0] ? 1 : 0;
      for (StringFileForm form : {StringFileForm::Text, StringFileForm::Utf}) {
        std::string text = editor.ExportText(image, {}, form);
        const std::uint8_t utf = form == StringFileForm::Utf ? 2 : 0;
        Add("string_table", Join(Blob{static_cast<std::uint8_t>(c100 | utf), table, 0, 0}, FromText(text)));
        // Changed rows, a line feed inside a string, and a start further down.
        text = "Changed#10second line\r\nA\xC0\xE1\xE2\r\n" + text.substr(std::min<std::size_t>(text.size(), 40));
        Add("string_table", Join(Blob{static_cast<std::uint8_t>(c100 | utf | 4), table, 3, 0}, FromText(text)));
      }
      ++table;
    }
  }
  g_words["string_table"] = {"#10", "\r\n"};
}

void ColorThemeSeeds() {
  // For the plain and D500 demos, the first colour-theme line gives a set whose entries are read
  // and exported as text; a demo without one is skipped.
  for (const char* mode : {"", "D500"}) {
    const DemoImage& demo = Demo(mode);
    std::size_t setLine = 0;
    while (setLine < demo.lines.size() && !HasTag(demo.lines[setLine], "<colorthemes")) ++setLine;
    if (setLine == demo.lines.size()) continue;
    FirmwareImage image;
    LoadDemo(demo, image);
    const ColorThemeSet set = ReadColorThemeSet(demo.lines[setLine]);
    const std::vector<ColorThemeEntry> entries = ReadColorThemeEntries(image, demo.lines, setLine, set, 1);
    const std::string text = ColorThemeFileText(image, set, entries);
    // 1 for the D500 image and 0 for the plain one.
    const std::uint8_t le = mode[0] ? 1 : 0;
    Add("color_theme", Join(Blob{le, 0}, FromText(text)));
    std::string changed;
    // Every id gets a hex value built from its address: an address of 4660 ends in 0 and gives
    // 0x1F0A.
    for (const ColorThemeEntry& e : entries) changed += e.id + "= 0x1F" + std::to_string(e.address % 10) + "A\r\n";
    // Changed values followed by an unknown key, a line without '=', and the first id with a $
    // value, which is left out when there are no entries.
    Add("color_theme", Join(Blob{le, 1}, FromText(changed + "unknown=12\r\nbroken\r\n" + (entries.empty() ? "" : entries[0].id) + "=$12345\n")));
  }
  g_words["color_theme"] = {"=", "0x", "$", "\r\n"};
}

void SettingsSeeds() {
  // Folder for the secret store, named by process id. The inner block ends before the folder is
  // removed, so the store is destroyed first.
  const fs::path folder = fs::temp_directory_path() / ("korvan-seed-keys-" + std::to_string(::getpid()));
  {
    const SecretStore secrets(folder);
    Settings s;
    SetSettingsDefaults(s);
    // Update and proxy settings, including a user name and password, and two recent files, so the
    // saved text contains every section that SaveSettings writes.
    s.update.url = "http://patches.example/p.cgi";
    s.update.useProxy = true;
    s.update.proxyServer = "proxy";
    s.update.proxyPort = 3128;
    s.update.proxyUser = "ann";
    s.update.proxyPass = "secret";
    s.recentFiles.Add("/home/ann/a.bin");
    s.recentFiles.Add("/home/ann/b.s3");
    IniFile ini;
    FUZZ_CHECK(SaveSettings(ini, s, secrets).ok);
    // Section, key and value each carry a one-byte length, followed by the whole INI text.
    auto seed = [](std::string_view section, std::string_view key, std::string_view value, const std::string& text) {
      Blob b = {static_cast<std::uint8_t>(section.size())};
      b = Join(b, FromText(section));
      b.push_back(static_cast<std::uint8_t>(key.size()));
      b = Join(b, FromText(key));
      b.push_back(static_cast<std::uint8_t>(value.size()));
      return Join(Join(b, FromText(value)), FromText(text));
    };
    Add("korvan_ini", seed("Global", "SoundOff", "1", ini.ToText()));
    Add("korvan_ini", seed("History", "File0", "\"/x y.bin\"", ini.ToText()));
    // Hand text with a comment, hex and negative numbers, a line without '=', a section repeated
    // in lower case and a speed that is not a number.
    Add("korvan_ini", seed(" new ", "key", "  ' quoted '  ", "; comment\n[Global]\nLeft=-20\nTop=0x40\nbroken line\n"
                                                             "[global]\nLeft=5\n[FileManager]\nPortName=/dev/ttyUSB0\n"
                                                             "BaudRate=abc\n[Update]\nProxyPass=plain\n"));
  }
  std::error_code ec;
  // The error code form keeps a failed removal from throwing.
  fs::remove_all(folder, ec);
  g_words["korvan_ini"] = {"[Global]", "[FileManager]", "[ExtraDesktop]", "[Update]", "[History]", "=", "\r\n", "\"", "'", ";"};
}

void EmsSeeds() {
  std::vector<Bitmap> frames;
  for (int k = 0; k < 3; ++k) {
    // Three 13x10 white frames with black diagonals every third pixel, each frame shifted by one.
    Bitmap b(13, 10, 0xFFFFFF);
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x)
        if ((x + y + k) % 3 == 0) b.SetPixel(x, y, 0);
    frames.push_back(b);
  }
  const EmsEncodeResult one = EncodeEmsPicture({frames[0]}, "one", EmsScreen{});
  const EmsEncodeResult three = EncodeEmsPicture(frames, "three frames", EmsScreen{});
  // One frame and three frames behind a leading 255, and the three-frame picture again behind 2.
  Add("ems_picture", Join(Blob{255}, FromText(one.bytes)));
  Add("ems_picture", Join(Blob{255}, FromText(three.bytes)));
  Add("ems_picture", Join(Blob{2}, FromText(three.bytes)));
}

void ScoreSeeds() {
  // Four notes at a division of 96 with two tempo values.
  Add("midi_score", sound::MakeTestMidi({60, 62, 64, 65}, 96, {500000, 250000}));
  // A hand-written track at a division of 480, with events in several channels, a system-exclusive
  // message and a text meta event.
  Add("midi_score", sound::MakeRawMidi(480, {0x00, 0xC9, 0x05, 0x00, 0x99, 36, 100, 0x60, 0x89, 36, 0, 0x00, 0xF0, 0x03,
                                            0x7E, 0x7F, 0xF7, 0x00, 0xB0, 7, 100, 0x00, 0xE0, 0, 0x40, 0x83, 0x00, 0xFF,
                                            0x01, 0x02, 'h', 'i'}));
  Blob two = sound::MakeTestMidi({70, 72}, 0xE728, {});  // SMPTE time division
  // Byte 9 is the low byte of the header's format word, so the file claims format 1.
  two[9] = 1;
  Add("midi_score", two);
  g_words["midi_score"] = {"MThd", "MTrk", "\xFF\x2F\x00", "\xFF\x51\x03", "\xF0", "\xF7"};

  for (const char* name : {"START", "EXIT", "MSGINFO", "DING"}) {
    const std::vector<std::uint8_t> s = BuiltInUiSound(name);
    // Only sounds BuiltInUiSound returns bytes for are added.
    if (!s.empty()) Add("smaf_score", s);
  }
  // Note and length pairs, including a pitch of 0 and a length of 1, passed to MakeSmafTone with
  // 12.
  const SmafNote notes[] = {{60, 20}, {64, 10}, {67, 40}, {0, 5}, {72, 1}};
  Add("smaf_score", MakeSmafTone(notes, 12));
  g_words["smaf_score"] = {"MMMD", "CNTI", "OPDA", "MTR", "Mtsu", "Mtsq", "Mtsp", "ATR"};
}

// ---- editors over images reached from a description ----

// A small generated firmware as a described-image seed: its description lines, extra lines after
// them, and its bytes.
Blob Described(const firmgen::FirmwareSpec& spec, std::uint8_t choice, const std::vector<std::string>& extra = {}) {
  // Generates a small firmware, appends the extra description lines and writes a seed whose flags
  // come from the spec's mode and base. For C100 at 0x10000000 the flags are 1 | (1 << 2) = 5.
  const firmgen::GeneratedFirmware g = firmgen::Generate(spec);
  std::vector<std::string> lines = g.descriptionLines;
  lines.insert(lines.end(), extra.begin(), extra.end());
  return DescribedInput::Write(DescribedInput::Flags(spec.mode, spec.baseAddress), choice, lines, g.image);
}

firmgen::FirmwareSpec SmallSpec(const std::string& mode, std::uint32_t base) {
  firmgen::FirmwareSpec s;
  s.mode = mode;
  s.baseAddress = base;
  // Every small spec starts its data at 0x200.
  s.dataStart = 0x200;
  return s;
}

// Three modes times two bases; each editor gets a seed with choice 0 and one with another choice
// byte.
void EditorSeeds() {
  for (const char* mode : {"", "C100", "D500"})
    for (std::uint32_t base : {0x10000000u, 0u}) {
      firmgen::FirmwareSpec fonts = SmallSpec(mode, base);
      // Cells of 6 only for C100 at base 0, and 0 everywhere else.
      const int cell = mode == std::string("C100") && base == 0 ? 6 : 0;
      fonts.fonts = {{"Small", 8, {{0x20, 0x3F, cell}, {0x41, 0x41, cell}}}, {"Large", 12, {{0x30, 0x39, cell}, {0x410, 0x415, cell}}}};
      Add("font_table", Described(fonts, 0));
      Add("font_table", Described(fonts, 0x09));

      firmgen::FirmwareSpec icons = SmallSpec(mode, base);
      firmgen::IconTableSpec table;
      // Icon tables with a language mapping string and icons of 8, 16 and 18 bits in three
      // patterns.
      table.lang = "0;1-2=0,5;3-3=0,9";
      table.icons = {{"Eight", 4, 6, 6, 5, 8, firmgen::Pattern::Disc},
                     {"Sixteen", 20, 30, 5, 4, 16, firmgen::Pattern::Checkerboard},
                     {"Eighteen", 40, 2, 4, 3, 18, firmgen::Pattern::Stripes}};
      icons.iconTables = {table};
      Add("icon_table", Described(icons, 0));
      Add("icon_table", Described(icons, 0x51));

      firmgen::FirmwareSpec languages = SmallSpec(mode, base);
      languages.languages.languages = {"English", "Second"};
      languages.languages.strings = 12;
      languages.languages.listEntries = 3;
      // The second pass is set for C100 and D500 and left off for the plain mode.
      languages.languages.secondPass = mode != std::string("");
      Add("language_table", Described(languages, 0));
      Add("language_table", Described(languages, 0x15));

      // Menus build on the language spec, because it is copied with its languages before menus are
      // turned on.
      firmgen::FirmwareSpec menus = languages;
      menus.menus = true;
      Add("menu_editor", Described(menus, 0));
      Add("menu_editor", Described(menus, 0xE5));

      firmgen::FirmwareSpec keys = SmallSpec(mode, base);
      // Key values include 0xFFFFFFFF, and one key is bound to 0xABCD, which is not among the
      // values.
      keys.settings.keyValues = {{"Nothing", 0}, {"Phonebook", 0x101}, {"Camera", 0x103}, {"Negative", 0xFFFFFFFF}};
      keys.settings.keys = {{"Left soft key", 0x101}, {"Up", 0x103}, {"Side key", 0}, {"Camera key", 0xABCD}};
      Add("key_bindings", Described(keys, 0x21));

      // The idle layout seeds are left out for C100.
      if (mode != std::string("C100")) {
        firmgen::FirmwareSpec idle = SmallSpec(mode, base);
        idle.fonts = {{"Eight", 8, {{0x20, 0x7F, 0}}}, {"Twelve", 12, {{0x20, 0x7F, 0}, {0x410, 0x44F, 0}}}};
        const std::vector<std::string> section = {
            "<extradesktop filename=\"/setting/idle/idledisplay.cfg\" size=\"272\">",
            "  <param title=\"Clock\" type=\"time\" ofs=\"16\" vis=\"0\" x=\"1\" y=\"2\" font=\"3\" view=\"4;small=0,big=1\" format=\"5\">",
            "  <param title=\"Date\" type=\"date\" ofs=\"32\" vis=\"0\" x=\"1\" y=\"2\" font=\"3\" format=\"5;short=1,long=3\">",
            "  <param title=\"Name\" ofs=\"48\" vis=\"0\" x=\"1\" y=\"2\" text=\"Hello\">",
            "  <param title=\"Keys\" type=\"softkeys\" ofs=\"64\" vis=\"0\" rect=\"0,0x102030\">",
            "</extradesktop>"};
        Add("idle_layout", Described(idle, 0));
        // The second seed appends a desktop section with time, date, text and soft-key parameters
        // after the generated lines.
        Add("idle_layout", Described(idle, 0x4B, section));
      }
    }
  g_words["font_table"] = {"<fonttable ", " ofs=", " reclen=", " heightofs=", " charsets=", " ofsptr1=", " cnt1=",
                           " ofswidth=", " ofsheight=", " ofsfixed=", " ofsfrom=", " ofsto=", " ofsndx=", " ofsfont=", "MBLK"};
  g_words["icon_table"] = {"<iconstable ", " ofs=", " reclen=", " count=", " ofsptr=", " ofsleft=", " ofstop=", " ofswidth=",
                           " ofsheight=", " ofssize=", " ofsbpp=", " bpp=", " type=", " lang=", "MBLK"};
  g_words["menu_editor"] = {"<menus ", " langcnt=", " keys=", "<menu ", "</menu>", "<menuitem ", " values=", "<langtable ",
                            " type=\"main\"", "</bin>", "\x21", "\x74", "\x73", "\xC8", "\xA9", "\x51", "MBLK"};
  g_words["key_bindings"] = {"<keybind ", " keys=", " values=", "=0x", ","};
  g_words["language_table"] = {"<langtable ", "<langlist ", " ofs=", " count=", " reclen1=", " reclen2=", " ofsptr1=",
                               " ofsptr2=", " ofscnt1=", " items1=", " items2=", " forceutf=", " xlat=\"old\"",
                               " type=\"browser\"", " reclen=", " ofsptr=", "MBLK"};
  g_words["idle_layout"] = {"<extradesktop ", "</extradesktop>", "<param ", " filename=", " size=", " ofs=", " vis=", " x=",
                            " y=", " font=", " view=", " format=", " rect=", " text=", " type=\"softkeys\"", " type=\"time\"",
                            " type=\"date\"", "<fonttable ", " heightofs=", " count="};

  // Pack options over a small image.
  Blob image(64);
  // A 64-byte image of i * 3; the last option addresses 0x3F, its final byte.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 3);
  for (const std::string& line :
       {std::string("<check title=\"Fast\" type=\"byte\" offset=\"0x10\" on=\"0x30\" off=\"0\">"),
        std::string("<check title=\"Word\" type=\"int16\" offset=\"20\" on=\"-1\" off=\"0x3C3F\">"),
        std::string("<list title=\"Speed\" type=\"int32\" offset=\"0x20\" values=\"slow=1;fast=0x63605D5A;;none=;minus=-2\">"),
        std::string("<LIST title=\"Raw\" type=\"hex\" offset=\"4\" values=\"a=0C0F 12;b=zz;c=0C\">"),
        std::string("<check title=\"Past\" type=\"byte\" offset=\"0x3F\" on=\"FF\" off=\"BD\">")}) {
    // Flags 0 select mode "" at base 0; flags 4 select base index 1, 0x10000000. The choice byte
    // is 1 and 2.
    Add("patch_option", DescribedInput::Write(0, 1, {line}, image));
    Add("patch_option", DescribedInput::Write(4, 2, {line}, image));
  }
  g_words["patch_option"] = {"<check ", "<list ", " title=", " type=\"byte\"", " type=\"int16\"", " type=\"int32\"",
                             " offset=", " on=", " off=", " values=", ";", "=0x"};
}

// ---- the patch server, the update check, the file manager's texts, the capture's files ----

void ServiceSeeds() {
  // A list with upper- and mixed-case tags, an escaped ampersand and an entry without an id.
  const std::string list =
      "<patches firmware=\"DMOA100\">\r\n"
      "<patch id=\"demo\\logo\" title=\"Logo\" version=\"1.3\" author=\"Ann\" group=\"Looks\\Start\" shortdesc=\"A logo\">\r\n"
      "<PATCH ID=\"demo\\fast\" Title=\"Fast &amp; quiet\" VERSION=\"2.0b\" author=\"Bob\">\r\n"
      "<patch title=\"Logo\" version=\"1.4\">\n"
      "</patches>\r\n";
  // std::string("\0", 1) keeps the zero byte that leads the seed.
  AddText("server_list", std::string("\0", 1) + list);
  Add("server_list", Join(Blob{1}, FromText(list)));
  // Bzip2Of returns an empty blob on failure, which would leave this seed as the single byte 0.
  Add("server_list", Join(Blob{0}, Bzip2Of(list)));
  g_words["server_list"] = {"<patch ", " id=", " title=", " version=", " author=", " group=", " shortdesc=", "BZh9", "\r\n"};

  // The entry continues on a line starting with a space, and a blank line splits the manifest into
  // two sections.
  const std::string manifest = "Manifest-Version: 1.0\r\nMIDlet-Name: Game\r\nMIDlet-Vendor: Ann\r\nMIDlet-1: Game, /icon.png, \r\n"
                               " Game\r\n\r\nMIDlet-Version: 1.0.2\r\nMicroEdition-Profile: MIDP-2.0\r\n";
  Add("jar_manifest", Join(Blob{0, 0}, MakeJar("META-INF/MANIFEST.MF", manifest)));
  Add("jar_manifest", Join(Blob{0, 0}, MakeJar("meta-inf/Manifest.mf", "MIDlet-Name: x\n")));
  Add("jar_manifest", Join(Blob{1, 0x1D}, FromText(manifest)));
  // A leading continuation, blank and space-only lines, CR CR LF, and a last line without an end.
  Add("jar_manifest", Join(Blob{2, 0}, FromText(" leading\n\n \nMIDlet-A: 1\r\n  two\r\r\nlast")));
  g_words["jar_manifest"] = {"META-INF/MANIFEST.MF", "MIDlet-", "Manifest-Version: ", "\r\n", "PK\x03\x04", "PK\x01\x02", "PK\x05\x06"};

  const firmgen::GeneratedTfs tfs = firmgen::GenerateTfs(firmgen::DemoTfsSpec());
  // Layout: the data size as 32 bits, the listing behind a 16-bit length, six 32-bit little-endian
  // values, then one line of text.
  auto texts = [](std::uint32_t dataSize, const std::string& listing, const std::string& line) {
    Blob b = {static_cast<std::uint8_t>(dataSize), static_cast<std::uint8_t>(dataSize >> 8), static_cast<std::uint8_t>(dataSize >> 16),
              static_cast<std::uint8_t>(dataSize >> 24), static_cast<std::uint8_t>(listing.size()),
              static_cast<std::uint8_t>(listing.size() >> 8)};
    b = Join(b, FromText(listing));
    for (std::uint32_t n : {32u, 40u, 0x80u, 160u, 16u, 2048u})
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    return Join(b, FromText(line));
  };
  const std::string dir = "<dir name=\"/Sounds\" alias=\"/a\" ext=\"mel\" header=\"32\" maxfiles=\"3\" mask=\"melody$$\" "
                          "width=\"0x80\" height=\"160\" bpp=\"16\" compile=\"suites.idx\" desc=\"Ring tones\" cluster=\"2048\">";
  Add("file_manager_texts", texts(static_cast<std::uint32_t>(tfs.image.size()), tfs.listing, dir));
  // A hand listing with CR LF endings and a size with a trailing space, and a line in the
  // pipe-separated form.
  Add("file_manager_texts", texts(100, "FILE_NAME : /a/b.txt\nFILE_SIZE : 60\nFILE_NAME : /c\r\nFILE_SIZE : 40 \r\n",
                                  "mel|melody$$|x.idx|Sounds"));
  Add("file_manager_texts", texts(10, "FILE_NAME : /a\nFILE_SIZE : 11\n", "<dir ext=mel header=-5 width=FF>"));
  g_words["file_manager_texts"] = {"FILE_NAME : ", "FILE_SIZE : ", "\r\n", "<dir ", " ext=", " mask=", " compile=", " desc=",
                                   " header=", " maxfiles=", " width=", " height=", " bpp=", " cluster=", "|"};

  // 960 bytes of i * 7 behind a leading 1; the next seed has the leading byte alone.
  Blob frame(240 * 4);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
  Add("snapvale_files", Join(Blob{1}, frame));
  Add("snapvale_files", Blob{1});
  // Settings text behind a zero byte, with another section that must survive a rewrite; the next
  // seed has lower-case names, a quoted value and a repeated section.
  AddText("snapvale_files", std::string("\0", 1) + "[General]\r\nComPort=/dev/ttyUSB0\r\nBaudRate=460800\r\nDefaultModel=SGH-D500\r\n"
                                                   "[Other]\r\nKey=kept\r\n");
  AddText("snapvale_files", std::string("\0", 1) + "; mine\n[general]\nbaudrate=abc\ncomport=\"quoted \"\n[General]\nDefaultModel=\n");
  g_words["snapvale_files"] = {"[General]", "ComPort=", "BaudRate=", "DefaultModel=", "[Other]", "Key=", "\r\n", "\"", ";"};
}

// What the simulated phone answers to the seven identity questions, as a phone identity seed.
void IdentitySeeds() {
  // Plain framing, D500 framing, and plain framing with the echo ended by CR CR LF.
  for (int variant = 0; variant < 3; ++variant) {
    sim::PhoneConfig config;
    config.framing = variant == 1 ? sim::Framing::D500 : sim::Framing::Plain;
    config.echoCrCrLf = variant == 2;
    sim::SimPhone phone(config);
    // Four header bytes, then each reply behind its 16-bit little-endian length.
    Blob seed = {static_cast<std::uint8_t>(variant == 2 ? 0x10 : 0), 2, 5, 1};
    for (std::size_t i = 0; i < kIdentityCommands.size(); ++i) {
      std::string reply = phone.Receive(at::CommandLine(kIdentityCommands[i]));
      // The fifth reply of the last variant is cut to half its length.
      if (variant == 2 && i == 4) reply = reply.substr(0, reply.size() / 2);  // a reply that never ends
      seed.push_back(static_cast<std::uint8_t>(reply.size()));
      seed.push_back(static_cast<std::uint8_t>(reply.size() >> 8));
      seed = Join(seed, FromText(reply));
    }
    Add("phone_identity", seed);
  }
  g_words["phone_identity"] = {"OK", "ERROR", "+CME ERROR: ", "+SWVER: ", "+CCLK: ", "#OK#", "\r\n", "\""};
}

// libFuzzer dictionary lines: "\xNN" escapes for anything but plain printable characters.
std::string DictEntry(std::string_view word) {
  // Bytes 0x20 to 0x7E are copied, except the quote and backslash; the rest become \x escapes in
  // upper-case hex, so a quote becomes \x22.
  std::string out = "\"";
  for (unsigned char c : word) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      // "\xNN" plus the terminating zero needs 5 bytes.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <folder>\n");
    return 2;
  }
  const fs::path folder = argv[1];
  // The folder must exist before CaptureSeeds writes its temporary model list into it.
  fs::create_directories(folder);
  CodecSeeds();
  BmpSeeds();
  FileSeeds();
  SRecordSeeds();
  MovedBlockSeeds();
  MarkupSeeds();
  PhoneLinkSeeds();
  CaptureSeeds(folder);
  BlockParserSeeds();
  ListingSeeds();
  HttpSeeds();
  UpdateOfferSeeds();
  TfsSeeds();
  DifSeeds();
  ByteSearchSeeds();
  PatchSeeds();
  DescriptionSeeds();
  ThemeSeeds();
  StringSeeds();
  ColorThemeSeeds();
  SettingsSeeds();
  EmsSeeds();
  ScoreSeeds();
  EditorSeeds();
  ServiceSeeds();
  IdentitySeeds();
  std::size_t total = 0;
  for (const auto& [target, seeds] : g_seeds) {
    const fs::path dir = folder / target;
    // Each target folder is emptied first, so seed files from an earlier run with a higher N do
    // not remain.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      std::ofstream out(dir / ("seed-" + std::to_string(i)), std::ios::binary);
      out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
      // A failed write ends the program with 1 and names the file.
      if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (dir / ("seed-" + std::to_string(i))).c_str());
        return 1;
      }
    }
    total += seeds.size();
  }
  for (const auto& [target, words] : g_words) {
    // One .dict file per target with words, beside the target's folder.
    std::ofstream out(folder / (target + ".dict"), std::ios::binary);
    for (const auto& w : words)
      if (!w.empty()) out << DictEntry(w) << "\n";  // libFuzzer refuses an empty entry
  }
  // Reports the number of seed files written and the number of targets.
  std::printf("%zu seeds for %zu targets in %s\n", total, g_seeds.size(), folder.c_str());
  return 0;
}
