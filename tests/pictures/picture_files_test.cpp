/*
 * Tests loading picture files and byte buffers, mostly with Pillow as the reference. Fixture tests
 * build each input from one generated PPM with ImageMagick, load it through LoadPictureFile or
 * DecodePictureBytes, and compare pixels and source bit depth with what Pillow reads; they are
 * skipped when those tools are missing. Other tests cover GIF frames and loop counts, and outcomes
 * for missing, unknown, damaged or oversized input. Further tests cover failure when a decoding
 * library cannot be loaded, resource names, raw files in several pixel layouts, Pal09 and MF04
 * files, and bounds on dumping part of an image.
 */
#include "pictures/picture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pictures/bmp_file.h"
#include "platform/bytes.h"
#include "pictures/gif_file.h"
#include "pictures/gif_library.h"
#include "pictures/jpeg_file.h"
#include "pictures/jpeg_library.h"
#include "pictures/png_file.h"
#include "support/picture_reference.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using testing::Convert;
using testing::HavePictureTools;
using testing::MaxDifference;
using testing::PatternBitmap;
using testing::PillowPixels;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using testing::WritePpm;

// Wraps a path in single quotes so it stays one word on the shell command lines given to Convert.
std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

class PictureFixtures : public ::testing::Test {
 protected:
  // Each test gets its own temporary directory and the same 17x11 source, written as src.ppm; the
  // magenta block covers x 3-8 and y 2-5.
  void SetUp() override {
    if (!HavePictureTools()) GTEST_SKIP() << "ImageMagick or Pillow missing";
    source_ = PatternBitmap(17, 11, 4);
    // A magenta block to make transparent.
    for (int y = 2; y < 6; ++y)
      for (int x = 3; x < 9; ++x) source_.SetPixel(x, y, 0xFF00FF);
    WritePpm(dir_ / "src.ppm", source_);
  }
  std::string Src() const { return Quoted(dir_ / "src.ppm"); }

  // Loads through LoadPictureFile and compares with Pillow.
  void ExpectLikePillow(const std::filesystem::path& file, int tolerance, int sourceBits) {
    ExpectLikePillow(file, PillowPixels(file), tolerance, sourceBits);
  }
  // The same for many files, read by one run of Pillow.
  void ExpectAllLikePillow(const std::vector<std::filesystem::path>& files, int tolerance, int sourceBits) {
    std::vector<testing::PillowRequest> requests;
    for (const auto& file : files) requests.push_back({file});
    const std::vector<std::optional<Bitmap>> pillow = PillowPixels(requests);
    for (std::size_t i = 0; i < files.size(); ++i) ExpectLikePillow(files[i], pillow[i], tolerance, sourceBits);
  }
  // The bitmap starts as a 1x1 colour. The load must succeed, stay within tolerance of Pillow's
  // pixels by MaxDifference, and report the expected source depth.
  void ExpectLikePillow(const std::filesystem::path& file, const std::optional<Bitmap>& expected, int tolerance,
                        int sourceBits) {
    SCOPED_TRACE(file.filename().string());
    Bitmap b(1, 1, 0x123456);
    const PictureLoadResult r = LoadPictureFile(b, file);
    ASSERT_EQ(r.outcome, PictureLoad::Loaded) << r.status.message;
    ASSERT_TRUE(expected.has_value());
    EXPECT_LE(MaxDifference(b, *expected), tolerance);
    EXPECT_EQ(b.sourceBits, sourceBits);
  }

  // Pillow's pixels of the first `count` frames of a file, from one run.
  static std::vector<std::optional<Bitmap>> PillowFrames(const std::filesystem::path& file, int count) {
    std::vector<testing::PillowRequest> requests;
    for (int i = 0; i < count; ++i) requests.push_back({file, i});
    return PillowPixels(requests);
  }

  TempDir dir_;
  Bitmap source_;
};

TEST_F(PictureFixtures, PngOfEveryKindMatchesPillowOverBlack) {
  const struct {
    const char* name;
    const char* options;  // shell words; parentheses escaped
    const char* format;
  } cases[] = {
      {"rgb.png", "", "PNG24"},
      {"rgba.png", "\\( +clone -fx i/w \\) -alpha off -compose CopyOpacity -composite", "PNG32"},
      {"grey.png", "-colorspace Gray -depth 8", "PNG"},
      {"grey16.png", "-colorspace Gray -depth 16", "PNG"},
      {"rgb16.png", "-depth 16", "PNG48"},
      {"rgba16.png", "\\( +clone -fx j/h \\) -alpha off -compose CopyOpacity -composite -depth 16", "PNG64"},
      {"palette.png", "-colors 20", "PNG8"},
      {"palette-trns.png", "-transparent '#FF00FF'", "PNG8"},
      {"grey-alpha.png",
       "-colorspace Gray \\( +clone -fx i/w \\) -alpha off -compose CopyOpacity -composite -type GrayscaleAlpha",
       "PNG"},
      {"interlaced.png", "-interlace PNG", "PNG24"},
      {"mono.png", "-monochrome", "PNG"},
  };
  // Each case's options are applied to the source before it is written in the given format. -fx
  // i/w and -fx j/h build an alpha that ramps across the width or down the height.
  std::vector<testing::ConvertOutput> outputs;
  std::vector<std::filesystem::path> files;
  for (const auto& c : cases) {
    files.push_back(dir_ / c.name);
    outputs.push_back({c.options, c.format, files.back()});
  }
  ASSERT_TRUE(testing::ConvertEach(dir_ / "src.ppm", outputs));
  // Every kind, including the grey, 16-bit and palette ones, must match Pillow exactly and report
  // 24 source bits.
  ExpectAllLikePillow(files, 0, 24);
}

TEST_F(PictureFixtures, ExtensionsAreComparedInLowerCase) {
  // Upper-case and mixed-case extensions must still select the PNG and BMP decoders.
  ASSERT_TRUE(Convert(Src() + " PNG24:" + Quoted(dir_ / "UPPER.PNG")));
  ExpectLikePillow(dir_ / "UPPER.PNG", 0, 24);
  ASSERT_TRUE(Convert(Src() + " BMP3:" + Quoted(dir_ / "Mixed.Bmp")));
  ExpectLikePillow(dir_ / "Mixed.Bmp", 0, 24);
}

TEST_F(PictureFixtures, JpegColourAndGrey) {
  ASSERT_TRUE(Convert(Src() + " -quality 90 " + Quoted(dir_ / "colour.jpg")));
  ASSERT_TRUE(Convert(Src() + " -colorspace Gray -quality 90 " + Quoted(dir_ / "grey.jpeg")));
  // JPEG decoders may differ slightly, hence a tolerance of 2. The grey file reports 8 source bits
  // and must give equal red, green and blue in every pixel.
  ExpectLikePillow(dir_ / "colour.jpg", 2, 24);
  ExpectLikePillow(dir_ / "grey.jpeg", 2, 8);
  Bitmap b;
  ASSERT_EQ(LoadPictureFile(b, dir_ / "grey.jpeg").outcome, PictureLoad::Loaded);
  for (std::size_t i = 0; i < b.rgb.size(); i += 3) {
    ASSERT_EQ(b.rgb[i], b.rgb[i + 1]);
    ASSERT_EQ(b.rgb[i], b.rgb[i + 2]);
  }
}

TEST_F(PictureFixtures, GifFirstFrameWithTransparency) {
  ASSERT_TRUE(Convert(Src() + " -colors 64 -transparent '#FF00FF' " + Quoted(dir_ / "t.gif")));
  ExpectLikePillow(dir_ / "t.gif", 0, 8);
  // (4, 3) lies inside the magenta block that was made transparent.
  Bitmap b;
  ASSERT_EQ(LoadPictureFile(b, dir_ / "t.gif").outcome, PictureLoad::Loaded);
  EXPECT_EQ(b.Pixel(4, 3), 0u);  // transparent over black
}

TEST_F(PictureFixtures, GifFramesWithLocalPalettesAndLooping) {
  // Three full-size frames of different colours: the later frames need their own palettes.
  const std::uint32_t fills[] = {0xFF0000, 0x00FF00, 0x0000FF};
  std::string frames;
  for (int i = 0; i < 3; ++i) {
    Bitmap f = PatternBitmap(17, 11, 10 + i);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 6; ++x) f.SetPixel(x, y, fills[i]);
    const auto p = dir_ / ("f" + std::to_string(i) + ".ppm");
    WritePpm(p, f);
    frames += " " + Quoted(p);
  }
  const auto gif = dir_ / "anim.gif";
  // -delay 7 is in hundredths of a second, which delayCs must report for every frame.
  ASSERT_TRUE(Convert("-delay 7 -loop 3" + frames + " -colors 200 " + Quoted(gif)));
  const std::string bytes = ReadFile(gif);
  const GifDecodeResult r = DecodeGif(AsBytes(bytes));
  ASSERT_TRUE(r.status.ok) << r.status.message;
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(r.picture.loopCount, 2);  // the file's repeat count: convert -loop 3 writes 2
  ASSERT_EQ(r.picture.frames.size(), 3u);
  const std::vector<std::optional<Bitmap>> pillow = PillowFrames(gif, 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.picture.frames[i].delayCs, 7);
    const std::optional<Bitmap>& expected = pillow[i];
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(MaxDifference(r.picture.frames[i].image, *expected), 0);
    // (2, 2) lies in the six filled columns, so each frame must show its own fill colour.
    EXPECT_EQ(r.picture.frames[i].image.Pixel(2, 2), fills[i]);
  }
  // The second argument limits decoding to one frame.
  const GifDecodeResult first = DecodeGif(AsBytes(bytes), 1);
  EXPECT_EQ(first.picture.frames.size(), 1u);
}

TEST_F(PictureFixtures, GifWithoutAnyColourTableReadsIndexesAsGreys) {
  // An animation on one global table, which is then taken out of the file.
  std::string frames;
  for (int i = 0; i < 3; ++i) {
    const auto p = dir_ / ("g" + std::to_string(i) + ".ppm");
    WritePpm(p, PatternBitmap(17, 11, 20 + i));
    frames += " " + Quoted(p);
  }
  const auto withTable = dir_ / "table.gif", without = dir_ / "none.gif";
  ASSERT_TRUE(Convert("-delay 5" + frames + " -colors 32 +map " + Quoted(withTable)));
  std::string bytes = ReadFile(withTable);
  // In a GIF header, byte 10 holds the screen flags. Bit 7 says a global colour table follows the
  // 13-byte header, and the low three bits n give 2^(n+1) entries of 3 bytes, which is what 2 << n
  // computes.
  const auto flags = static_cast<std::uint8_t>(bytes[10]);
  ASSERT_TRUE(flags & 0x80) << "no global colour table to take out";
  const int entries = 2 << (flags & 7);
  // The table is cut out and its flag cleared, leaving a file with no colour table at all.
  bytes.erase(13, static_cast<std::size_t>(entries) * 3);
  bytes[10] = static_cast<char>(flags & 0x7F);
  WriteFile(without, bytes);

  const GifDecodeResult r = DecodeGif(AsBytes(bytes));
  ASSERT_TRUE(r.status.ok) << r.status.message;
  EXPECT_TRUE(r.complete);
  ASSERT_EQ(r.picture.frames.size(), 3u);  // the animation is not cut short
  const std::vector<std::optional<Bitmap>> pillow = PillowFrames(without, 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Bitmap& frame = r.picture.frames[i].image;
    EXPECT_EQ(MaxDifference(frame, *pillow[i]), 0);
    // With no table, index i reads as the grey (i, i, i). So every pixel has equal channels, and
    // the brightest one stays below the table's entry count.
    int brightest = 0;
    for (std::size_t p = 0; p < frame.rgb.size(); p += 3) {
      ASSERT_EQ(frame.rgb[p], frame.rgb[p + 1]);
      ASSERT_EQ(frame.rgb[p], frame.rgb[p + 2]);
      brightest = std::max<int>(brightest, frame.rgb[p]);
    }
    EXPECT_GT(brightest, 0);
    EXPECT_LT(brightest, entries);  // index i is grey i
  }
  ExpectLikePillow(without, pillow[0], 0, 8);  // the file's picture is its first frame
}

TEST_F(PictureFixtures, TruncatedFilesAreErrors) {
  ASSERT_TRUE(Convert(Src() + " PNG24:" + Quoted(dir_ / "a.png")));
  ASSERT_TRUE(Convert(Src() + " " + Quoted(dir_ / "a.jpg")));
  ASSERT_TRUE(Convert(Src() + " " + Quoted(dir_ / "a.gif")));
  for (const char* name : {"a.png", "a.jpg", "a.gif"}) {
    SCOPED_TRACE(name);
    const std::string full = ReadFile(dir_ / name);
    const std::string ext = std::filesystem::path(name).extension().string();
    // Every prefix decodes safely; clearly short ones fail.
    for (std::size_t n = 0; n + 1 < full.size(); ++n) {
      std::vector<std::uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      Bitmap b(1, 1, 0xABCDEF);
      // The extension, such as .png, chooses the decoder for the bytes.
      const PictureLoadResult r = DecodePictureBytes(b, prefix, ext);
      // Prefixes under half the file must fail and leave the bitmap as it was. Longer prefixes are
      // only decoded; their outcome is not checked.
      if (n < full.size() / 2) {
        EXPECT_EQ(r.outcome, PictureLoad::Failed) << n;
        EXPECT_EQ(b, Bitmap(1, 1, 0xABCDEF));
      }
    }
  }
}

TEST(PictureFiles, MissingAndUnknownFilesLeaveTheBitmap) {
  TempDir dir;
  Bitmap b(2, 2, 0x010203);
  const Bitmap before = b;
  // The three failures must stay distinct: no file gives NotFound, a .tiff gives UnknownType, and
  // a .png that is not PNG data gives Failed. None of them may touch the bitmap.
  EXPECT_EQ(LoadPictureFile(b, dir / "none.png").outcome, PictureLoad::NotFound);
  WriteFile(dir / "x.tiff", "II*\0");
  EXPECT_EQ(LoadPictureFile(b, dir / "x.tiff").outcome, PictureLoad::UnknownType);
  WriteFile(dir / "bad.png", "not a png at all");
  EXPECT_EQ(LoadPictureFile(b, dir / "bad.png").outcome, PictureLoad::Failed);
  EXPECT_EQ(b, before);
}

// Without libjpeg or giflib their files fail as damaged ones do, and say which library is missing.
TEST(PictureFiles, FilesWhoseLibraryCannotBeLoadedFailNamingIt) {
  TempDir dir;
  // One black pixel.
  WriteFile(dir / "dot.gif", std::string("GIF89a\1\0\1\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\1\0\1\0\0\2\2\x44\1\0;", 35));
  WriteFile(dir / "dot.jpg", std::string("\xff\xd8\xff\xe0\0\x10JFIF\0", 11));
  Bitmap dot;
  // The GIF loads while its library can still be found, so the later failure can only come from
  // the library.
  ASSERT_EQ(LoadPictureFile(dot, dir / "dot.gif").outcome, PictureLoad::Loaded);
  ASSERT_EQ(dot.width, 1);

  // These two objects make the GIF and JPEG function tables load from the named libraries, which
  // the test expects cannot be loaded.
  LazyTable<GifFunctions>::StandIn noGif(GifLibrary(), "libgif-absent.so.0");
  LazyTable<JpegFunctions>::StandIn noJpeg(JpegLibrary(), "libjpeg-absent.so.0");
  const std::pair<const char*, const char*> cases[] = {{"dot.gif", "libgif-absent.so.0"},
                                                       {"dot.jpg", "libjpeg-absent.so.0"}};
  for (const auto& [file, missing] : cases) {
    Bitmap b(2, 2, 0x010203);
    const Bitmap before = b;
    const PictureLoadResult r = LoadPictureFile(b, dir / file);
    EXPECT_EQ(r.outcome, PictureLoad::Failed) << file;
    // The message must name the library that could not be loaded, and the bitmap must be
    // unchanged.
    EXPECT_NE(r.status.message.find(std::string("the library ") + missing + " cannot be loaded"), std::string::npos)
        << r.status.message;
    EXPECT_EQ(b, before) << file;
  }
}

TEST(PictureFiles, HugeDeclaredSizesAreRefused) {
  // PNG IHDR of 60000 x 60000 with no data, GIF screen of 65535 x 65535.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xea\x60\0\0\xea\x60\x08\x02\0\0\0", 29);
  png += std::string("\0\0\0\0", 4);
  Bitmap b;
  // Declared sizes this large must fail, and the empty bitmap must stay empty.
  EXPECT_EQ(DecodePictureBytes(b, AsBytes(png), ".png").outcome, PictureLoad::Failed);
  std::string gif("GIF89a\xff\xff\xff\xff\0\0\0,\0\0\0\0\xff\xff\xff\xff\0\x02\x02\x44\x01\0;", 30);
  EXPECT_EQ(DecodePictureBytes(b, AsBytes(gif), ".gif").outcome, PictureLoad::Failed);
  EXPECT_TRUE(b.empty());
}

TEST(PictureResources, NamesAndLookup) {
  // Names are upper-cased, with each dot turned into an underscore.
  EXPECT_EQ(PictureResourceName("screenX100.gif"), "SCREENX100_GIF");
  EXPECT_EQ(PictureResourceName("a.b.png"), "A_B_PNG");
  const Bitmap pic = PatternBitmap(5, 4, 2);
  const std::string bmp = [&] {
    TempDir d;
    EXPECT_TRUE(WriteBmp24(d / "p.bmp", pic));
    return ReadFile(d / "p.bmp");
  }();
  const ResourceLookup lookup = [&](std::string_view name) -> std::optional<std::span<const std::uint8_t>> {
    if (name == "SKIN_BMP") return AsBytes(bmp);
    return std::nullopt;
  };
  Bitmap b(1, 1, 0x777777);
  // skin.bmp maps to SKIN_BMP, which the lookup serves; other.gif has no entry and gives NotFound.
  EXPECT_EQ(LoadPictureResource(b, "skin.bmp", lookup).outcome, PictureLoad::Loaded);
  EXPECT_EQ(b, pic);
  EXPECT_EQ(LoadPictureResource(b, "other.gif", lookup).outcome, PictureLoad::NotFound);
  // skin.jpg gives UnknownType rather than NotFound, even though the lookup has no SKIN_JPG
  // either. Failed loads leave the picture in place.
  EXPECT_EQ(LoadPictureResource(b, "skin.jpg", lookup).outcome, PictureLoad::UnknownType);
  EXPECT_EQ(b, pic);
}

// ---- raw files ----

TEST(RawFiles, HeightZeroIsDerivedFromTheFileSize) {
  TempDir dir;
  WriteFile(dir / "a.raw", std::string(32768, '\0'));
  Bitmap b;
  // With height 0 the height is the file size over one row: 32768 / (128 * 2) = 128 at 16 bits.
  ASSERT_TRUE(LoadRawPicture(dir / "a.raw", b, 128, 0, 16, false));
  EXPECT_EQ(b.width, 128);
  EXPECT_EQ(b.height, 128);
  // Packed 18-bit frames take four bytes a pixel.
  ASSERT_TRUE(LoadRawPicture(dir / "a.raw", b, 128, 0, 18, true));
  EXPECT_EQ(b.height, 64);
  // Packed: 32768 / (128 * 4) = 64. Unpacked at 3 bytes a pixel: 32768 / 384 = 85.3, rounded down
  // to 85.
  ASSERT_TRUE(LoadRawPicture(dir / "a.raw", b, 128, 0, 18, false));
  EXPECT_EQ(b.height, 85);
}

TEST(RawFiles, PixelLayouts) {
  const struct {
    const char* what;
    int bpp;
    bool packed;
    std::string bytes;
    std::uint32_t colour;
  } cases[] = {
      {"18 packed blue", 18, true, std::string("\x0F\x00\xC0\x00", 4), 0x0000FF},
      {"18 packed red", 18, true, std::string("\x00\xFC\x00\x00", 4), 0xFF0000},
      {"18 packed green", 18, true, std::string("\xF0\x03\x00\x00", 4), 0x00FF00},
      {"18 red", 18, false, std::string("\xFC\x00\x00", 3), 0xFF0000},
      {"18 blue", 18, false, std::string("\x00\x0F\xC0", 3), 0x0000FF},
      {"16 little-endian", 16, false, std::string("\x1F\x00", 2), 0x0000FF},
      {"16 packed big-endian", 16, true, std::string("\x00\x1F", 2), 0x0000FF},
      {"24", 24, false, std::string("\x12\x34\x56", 3), 0x123456},
      {"24 packed", 24, true, std::string("\x12\x34\x56\x99", 4), 0x123456},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap b;
    // Each case decodes a single pixel, and the reported source depth must equal the requested
    // one. In the packed 24-bit case the fourth byte 0x99 leaves the colour at 0x123456.
    ASSERT_TRUE(DecodeRawFile(AsBytes(c.bytes), b, 1, 1, c.bpp, c.packed));
    EXPECT_EQ(b.Pixel(0, 0), c.colour);
    EXPECT_EQ(b.sourceBits, c.bpp);
  }
}

TEST(RawFiles, BadRequestsFailAndLeaveTheBitmap) {
  Bitmap b(3, 3, 0x010101);
  const Bitmap before = b;
  const std::string data(100, '\x55');
  // None of these calls may change the bitmap. 10x6 at 16 bits needs 120 bytes but only 100 are
  // given, and with height 0 a 200-pixel row alone needs 400.
  EXPECT_FALSE(DecodeRawFile(AsBytes(data), b, 0, 0, 16, false).ok);          // width 0
  EXPECT_FALSE(DecodeRawFile(AsBytes(data), b, 10, 6, 16, false).ok);         // short
  EXPECT_FALSE(DecodeRawFile(AsBytes(data), b, 200, 0, 16, false).ok);        // not one row
  EXPECT_FALSE(DecodeRawFile(AsBytes(data), b, 5, 5, 8, false).ok);           // depth
  EXPECT_FALSE(DecodeRawFile(AsBytes(data), b, 70000, 1, 16, false).ok);      // width cap
  EXPECT_FALSE(DecodeRawFile(AsBytes(data), b, 2, 65536 * 2, 24, false).ok);  // height cap
  EXPECT_EQ(b, before);
  TempDir dir;
  // A missing raw file fails too.
  EXPECT_FALSE(LoadRawPicture(dir / "none.raw", b, 2, 2, 16, false).ok);
}

TEST(RawFiles, SaveRaw16WritesLittleEndianWithoutTransparency) {
  TempDir dir;
  Bitmap b(2, 1, 0xFFFFFF);
  b.SetPixel(1, 0, 0xFF0000);
  // White is written as DF FF, not the FF FF marker, and red as 00 F8, each low byte first.
  // Reading it back with the same geometry gives the bitmap, and an empty bitmap cannot be saved.
  ASSERT_TRUE(SaveRaw16(b, dir / "o.raw"));
  EXPECT_EQ(ReadFile(dir / "o.raw"), std::string("\xDF\xFF\x00\xF8", 4));
  Bitmap back;
  ASSERT_TRUE(LoadRawPicture(dir / "o.raw", back, 2, 1, 16, false));
  EXPECT_EQ(back, b);
  EXPECT_FALSE(SaveRaw16(Bitmap(), dir / "e.raw").ok);
}

TEST(PictureFiles, C10AndMF04FilesDecodeFromTheirFirstByte) {
  TempDir dir;
  const Bitmap pic = PatternBitmap(9, 6, 8);
  Bitmap limited(9, 6);
  // The picture is first narrowed to 5-6-5 and widened again, so the Pal09 stream can carry it
  // exactly.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) limited.SetPixel(x, y, Color565To24(Color24To565(pic.Pixel(x, y))));
  const PictureEncodeResult c10 = EncodePal09(limited, 9, 6);
  WriteFile(dir / "a.c10", std::string(c10.bytes.begin(), c10.bytes.end()));
  Bitmap b(9, 6);
  // A .c10 file is read as a Pal09 stream from its first byte, and all of its bytes count as read.
  PictureDecodeResult r = LoadC10File(dir / "a.c10", b, 9, 6);
  EXPECT_TRUE(r.status.ok);
  EXPECT_EQ(r.bytes, c10.bytes.size());
  EXPECT_EQ(b, limited);

  // MF04 keeps 24-bit palette colours, so the unrounded picture comes back unchanged.
  const PictureEncodeResult mf = EncodeMF04(pic, 9, 6);
  WriteFile(dir / "a.mf04", std::string(mf.bytes.begin(), mf.bytes.end()));
  Bitmap m(9, 6);
  r = LoadMF04File(dir / "a.mf04", m, 9, 6);
  EXPECT_TRUE(r.status.ok);
  EXPECT_EQ(m, pic);
  EXPECT_FALSE(LoadMF04File(dir / "none.mf04", m, 9, 6).status.ok);
}

TEST(PictureFiles, DumpImageRangeStaysInsideTheUsedImage) {
  TempDir dir;
  std::vector<std::uint8_t> image(64);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i);
  // After the image come the used size 48, the start 40 and the length 8; the file must hold bytes
  // 40-47 of the image, whose values are 40 to 47.
  ASSERT_TRUE(DumpImageRange(image, 48, 40, 8, dir / "d.bin"));
  EXPECT_EQ(ReadFile(dir / "d.bin"), std::string("\x28\x29\x2a\x2b\x2c\x2d\x2e\x2f", 8));
  // 41 + 8 = 49 runs past the 48 used bytes, a used size of 1000 exceeds the 64-byte image, and a
  // start near 2^64 would wrap when added to the length. No failing call may create the file.
  EXPECT_FALSE(DumpImageRange(image, 48, 41, 8, dir / "e.bin").ok);
  EXPECT_FALSE(DumpImageRange(image, 1000, 60, 8, dir / "e.bin").ok);
  EXPECT_FALSE(DumpImageRange(image, 48, ~0ull - 2, 8, dir / "e.bin").ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "e.bin"));
}

}  // namespace
}  // namespace korvan
