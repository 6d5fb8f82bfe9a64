/*
 * Exercises the BMP reader DecodeBmp and the writers EncodeBmp24, EncodeBmp1, WriteBmp24 and
 * WriteBmp1. The fixture cases have ImageMagick write a small pattern in each depth and header
 * kind, then compare the decoded pixels with what Pillow reads; they are skipped when either tool
 * is missing. They write every file first so that Pillow runs once. The remaining cases build
 * files by hand with BmpFile, PutLE and EncodeRle to reach RLE commands, bit-field masks, alpha,
 * short or damaged data and bad header fields. Refused input must give a failed status and, where
 * checked, an empty bitmap.
 */
#include "pictures/bmp_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/picture_reference.h"
#include "platform/bytes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using testing::Convert;
using testing::ConvertEach;
using testing::HavePictureTools;
using testing::MaxDifference;
using testing::PatternBitmap;
using testing::PillowPixels;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using testing::WritePpm;

// Reads the whole file and decodes its bytes in one call.
BmpDecodeResult DecodeFile(const std::filesystem::path& p) {
  const std::string bytes = ReadFile(p);
  return DecodeBmp(AsBytes(bytes));
}

struct Variant {
  const char* name;
  const char* options;  // convert options before the output
  const char* format;   // output prefix
  int bits;
  int tolerance;  // Pillow widens 5-bit channels by truncation, we round
};

// The 32-bit row gives bits 24 so it gets the same exact comparison with the source as the 24-bit
// rows; the 16-bit rows allow a difference of 1.
const Variant kVariants[] = {
    {"1-bit", "-monochrome", "BMP3", 1, 0},
    {"4-bit", "-colors 16 -type palette -compress none", "BMP3", 4, 0},
    {"8-bit", "-colors 200 -type palette -compress none", "BMP3", 8, 0},
    {"16-bit 565", "-define bmp:subtype=RGB565", "BMP", 16, 1},
    {"16-bit 555", "-define bmp:subtype=RGB555", "BMP", 16, 1},
    {"24-bit", "-type truecolor", "BMP3", 24, 0},
    {"24-bit OS/2", "-type truecolor", "BMP2", 24, 0},
    {"32-bit", "-type truecolor", "BMP", 24, 0},
};

class BmpFixtures : public ::testing::Test {
 protected:
  // Skips when the tools are missing; otherwise writes the 13 x 7 pattern as the PPM that every
  // conversion starts from.
  void SetUp() override {
    if (!HavePictureTools()) GTEST_SKIP() << "ImageMagick or Pillow missing";
    source_ = PatternBitmap(13, 7, 5);
    WritePpm(dir_ / "src.ppm", source_);
  }
  TempDir dir_;
  Bitmap source_;
};

TEST_F(BmpFixtures, MatchesPillowForEveryDepthBottomUpAndTopDown) {
  // Every file is made first, so that one run of Pillow reads them all.
  struct Made {
    std::filesystem::path file, topDown;  // topDown is empty for the OS/2 header
    std::string topDownBytes;
  };
  std::vector<testing::ConvertOutput> outputs;
  for (const Variant& v : kVariants) {
    // Each variant adds two outputs, so half the count so far is this variant's index.
    const std::string stem = std::to_string(outputs.size() / 2);
    outputs.push_back({v.options, v.format, dir_ / ("v" + stem + ".bmp")});
    // -flip stores the picture upside down, and the top-down rewrite below should decode to the
    // source again.
    outputs.push_back({std::string("-flip ") + v.options, v.format, dir_ / ("flipped" + stem + ".bmp")});
  }
  ASSERT_TRUE(ConvertEach(dir_ / "src.ppm", outputs));

  std::vector<Made> made;
  std::vector<testing::PillowRequest> requests;
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    const std::string stem = std::to_string(made.size());
    Made m;
    // outputs holds each variant's plain file at 2i and its flipped file at 2i+1.
    m.file = outputs[2 * made.size()].file;
    const auto flipped = outputs[2 * made.size() + 1].file;
    requests.push_back({m.file});

    // The flipped picture stored top-down is the original picture again.
    std::string bytes = ReadFile(flipped);
    // Header size, little-endian at bytes 14-15; 12 marks the OS/2 header written for BMP2.
    const std::uint32_t headerSize = static_cast<std::uint8_t>(bytes[14]) | (static_cast<std::uint8_t>(bytes[15]) << 8);
    if (headerSize != 12) {  // the OS/2 header has an unsigned height
      std::int32_t height;
      // Height is the signed 32-bit field at offset 22. Negating it makes the rows read top-down,
      // which undoes the flip.
      std::memcpy(&height, &bytes[22], 4);
      height = -height;
      std::memcpy(&bytes[22], &height, 4);
      m.topDown = dir_ / ("topdown" + stem + ".bmp");
      WriteFile(m.topDown, bytes);
      m.topDownBytes = std::move(bytes);
      requests.push_back({m.topDown});
    }
    made.push_back(std::move(m));
  }
  const std::vector<std::optional<Bitmap>> pillow = PillowPixels(requests);

  // Pillow's results come back in request order: each variant's file, then its top-down copy when
  // there is one. next walks them the same way.
  std::size_t next = 0;
  for (std::size_t i = 0; i < made.size(); ++i) {
    const Variant& v = kVariants[i];
    SCOPED_TRACE(v.name);
    const std::optional<Bitmap>& expected = pillow[next++];
    ASSERT_TRUE(expected.has_value());

    const BmpDecodeResult r = DecodeFile(made[i].file);
    ASSERT_TRUE(r.status.ok) << r.status.message;
    EXPECT_LE(MaxDifference(r.bitmap, *expected), v.tolerance);
    if (v.bits == 24) {
      EXPECT_EQ(r.bitmap, source_);
    }

    if (made[i].topDown.empty()) continue;
    const BmpDecodeResult top = DecodeBmp(AsBytes(made[i].topDownBytes));
    ASSERT_TRUE(top.status.ok) << top.status.message;
    const std::optional<Bitmap>& topExpected = pillow[next++];
    ASSERT_TRUE(topExpected.has_value());
    EXPECT_LE(MaxDifference(top.bitmap, *topExpected), v.tolerance);
    if (v.bits >= 16) {
      EXPECT_LE(MaxDifference(top.bitmap, r.bitmap), v.tolerance);  // not re-quantised
    }
  }
}

// sourceBits must report the depth the file was stored at, for every depth from 1 to 32.
TEST_F(BmpFixtures, KeepsTheFilesBitCount) {
  const struct {
    const char* options;
    const char* format;
    int bits;
  } cases[] = {{"-monochrome", "BMP3", 1},
               {"-colors 16 -type palette -compress none", "BMP3", 4},
               {"-colors 200 -type palette -compress none", "BMP3", 8},
               {"-define bmp:subtype=RGB565", "BMP", 16},
               {"-type truecolor", "BMP3", 24},
               {"-alpha set", "BMP", 32}};
  std::vector<testing::ConvertOutput> outputs;
  for (const auto& c : cases)
    outputs.push_back({c.options, c.format, dir_ / ("depth" + std::to_string(outputs.size()) + ".bmp")});
  ASSERT_TRUE(ConvertEach(dir_ / "src.ppm", outputs));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.bits);
    const BmpDecodeResult r = DecodeFile(outputs[i].file);
    ASSERT_TRUE(r.status.ok);
    EXPECT_EQ(r.bitmap.sourceBits, c.bits);
    if (c.bits == 32) {
      EXPECT_EQ(r.bitmap, source_);  // fully opaque: the alpha changes nothing
    }
  }
}

TEST_F(BmpFixtures, BitFieldsAfterAnInfoHeader) {
  // The V5 file rewritten with a 40-byte header followed by the three masks: same pixels.
  const auto v5 = dir_ / "v5.bmp";
  ASSERT_TRUE(Convert("'" + (dir_ / "src.ppm").string() + "' -define bmp:subtype=RGB565 BMP:'" + v5.string() + "'"));
  const std::string five = ReadFile(v5);
  // A header size of 124 marks the V5 header, and compression 3 marks bit fields.
  ASSERT_EQ(five[14], 124);
  ASSERT_EQ(five[30], 3);
  std::uint32_t dataOffset;
  std::memcpy(&dataOffset, &five[10], 4);
  // Keeps the file header and the first 40 header bytes, then the three 4-byte masks at file
  // offsets 54-65 inside the V5 header, then the pixel data. The new data offset is 14 + 40 + 12 =
  // 66.
  std::string three = five.substr(0, 14 + 40) + five.substr(54, 12) + five.substr(dataOffset);
  three[14] = 40;
  const std::uint32_t newOffset = 66;
  std::memcpy(&three[10], &newOffset, 4);
  const BmpDecodeResult a = DecodeBmp(AsBytes(three)), b = DecodeFile(v5);
  ASSERT_TRUE(a.status.ok && b.status.ok);
  EXPECT_EQ(a.bitmap, b.bitmap);
  EXPECT_LE(MaxDifference(a.bitmap, *PillowPixels(v5)), 1);
}

TEST_F(BmpFixtures, OurBitmapsReadBackInPillow) {
  struct Written {
    Bitmap colour, mono;
    std::filesystem::path colourFile, monoFile;
  };
  std::vector<Written> written;
  std::vector<testing::PillowRequest> requests;
  // The widths give different row paddings. A 24-bit row of 3w bytes pads to a multiple of four,
  // and 33 one-bit pixels need five bytes, padded to eight.
  for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {13, 7}, {33, 5}}) {
    const std::string stem = std::to_string(w) + "x" + std::to_string(h);
    Written o{PatternBitmap(w, h, 9), Bitmap(w, h, 0xFFFFFF), dir_ / ("ours" + stem + ".bmp"),
              dir_ / ("mono" + stem + ".bmp")};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((x * 7 + y * 3) % 5 < 2) o.mono.SetPixel(x, y, 0);
    ASSERT_TRUE(WriteBmp24(o.colourFile, o.colour));
    ASSERT_TRUE(WriteBmp1(o.monoFile, o.mono, 0x000000));
    requests.push_back({o.colourFile});
    requests.push_back({o.monoFile});
    written.push_back(std::move(o));
  }
  const std::vector<std::optional<Bitmap>> pillow = PillowPixels(requests);

  for (std::size_t i = 0; i < written.size(); ++i) {
    const Written& o = written[i];
    SCOPED_TRACE(o.colourFile.filename().string());
    // Requests went in as colour then mono for each size, so entries 2i and 2i+1 belong to size i.
    EXPECT_EQ(pillow[2 * i], o.colour);
    EXPECT_EQ(DecodeFile(o.colourFile).bitmap, o.colour);

    EXPECT_EQ(pillow[2 * i + 1], o.mono);
    const BmpDecodeResult r = DecodeFile(o.monoFile);
    EXPECT_EQ(r.bitmap, o.mono);
    EXPECT_EQ(r.bitmap.sourceBits, 1);
  }
}

TEST(BmpWriter, LayoutOfA24BitFile) {
  Bitmap b(2, 2);
  b.SetPixel(0, 0, 0x112233);
  b.SetPixel(1, 1, 0xAABBCC);
  const std::string s = EncodeBmp24(b);
  // Each 2-pixel row is 6 bytes padded to 8 after the 54 header bytes, so the file size at byte 2
  // is 70.
  ASSERT_EQ(s.size(), 54u + 2 * 8);
  EXPECT_EQ(s.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<std::uint8_t>(s[2]), 70);
  EXPECT_EQ(static_cast<std::uint8_t>(s[10]), 54);
  EXPECT_EQ(static_cast<std::uint8_t>(s[28]), 24);
  // Bottom row first, blue green red, padded to 4 bytes.
  EXPECT_EQ(s.substr(54, 8), std::string("\0\0\0\xCC\xBB\xAA\0\0", 8));
  // The top row comes last: 0x112233 is stored as 33 22 11, then the black pixel, then two padding
  // bytes.
  EXPECT_EQ(s.substr(62, 8), std::string("\x33\x22\x11\0\0\0\0\0", 8));
}

TEST(BmpWriter, OneBitUsesTheInkColourAndItsInverse) {
  Bitmap b(9, 1, 0x00FF00);
  b.SetPixel(0, 0, 0xFF00FF);
  b.SetPixel(8, 0, 0xFF00FF);
  // The palette at byte 54 puts the ink 0xFF00FF at index 0 and its inverse 0x00FF00 at index 1,
  // so ink pixels are 0 bits. Pixels 0 and 8 give 0111 1111 = 0x7F, then 0x00, and the nine bits
  // are padded to four bytes.
  const std::string s = EncodeBmp1(b, 0xFF00FF);
  ASSERT_EQ(s.size(), 62u + 4);
  EXPECT_EQ(static_cast<std::uint8_t>(s[28]), 1);
  EXPECT_EQ(s.substr(54, 8), std::string("\xFF\x00\xFF\0\x00\xFF\x00\0", 8));
  EXPECT_EQ(s.substr(62, 4), std::string("\x7F\x00\0\0", 4));
  const BmpDecodeResult r = DecodeBmp(AsBytes(s));
  EXPECT_EQ(r.bitmap, b);
}

TEST(BmpWriter, EmptyBitmapsAreRefused) {
  TempDir dir;
  EXPECT_TRUE(EncodeBmp24(Bitmap()).empty());
  EXPECT_FALSE(WriteBmp24(dir / "x.bmp", Bitmap()).ok);
  EXPECT_FALSE(WriteBmp1(dir / "x.bmp", Bitmap(0, 5), 0).ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.bmp"));
}

TEST(BmpReader, EveryPrefixIsSafeAndShortFilesFail) {
  for (int bits : {1, 24}) {
    Bitmap b = PatternBitmap(11, 5, 3);
    if (bits == 1)
      for (auto& c : b.rgb) c = c > 127 ? 255 : 0;
    const std::string full = bits == 1 ? EncodeBmp1(b, 0) : EncodeBmp24(b);
    // The last row's padding may be missing; nothing shorter is accepted.
    const std::size_t lastRowPadding = bits == 1 ? 2 : 3;
    for (std::size_t n = 0; n <= full.size(); ++n) {
      std::vector<std::uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      const BmpDecodeResult r = DecodeBmp(prefix);
      // Every prefix is decoded. Those of at least full.size() minus the padding must succeed, and
      // all shorter ones must fail.
      EXPECT_EQ(r.status.ok, n + lastRowPadding >= full.size()) << bits << " " << n;
    }
  }
}

TEST(BmpReader, HostileHeadersAreRefused) {
  std::string base = EncodeBmp24(Bitmap(4, 4, 0x808080));
  // Copies the valid 4 x 4 file and overwrites one field, little-endian, at the given offset.
  auto with = [&](std::size_t at, std::uint32_t v, int bytes = 4) {
    std::string s = base;
    for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  // Offsets used: 10 pixel data, 14 header size, 18 width, 22 height, 28 bit count (two bytes), 30
  // compression. "big but short" claims 4000 columns but has data for only four.
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"huge width", with(18, 0x7FFFFFFF)},
      {"huge height", with(22, 0x40000000)},
      {"most negative height", with(22, 0x80000000)},
      {"zero width", with(18, 0)},
      {"pixel offset past the end", with(10, 0xFFFFFFF0)},
      {"header size past the end", with(14, 0xFFFFFF00)},
      {"unknown depth", with(28, 7, 2)},
      {"RLE compression", with(30, 1)},
      {"not a bitmap", "XM" + base.substr(2)},
      {"big but short", with(18, 4000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(DecodeBmp(AsBytes(c.data)).status.ok);
  }
}

TEST(BmpReader, IndexesPastAShortPaletteReadBlack) {
  // An 8-bit picture whose palette has two entries, with an index of 200.
  std::string s(14 + 40 + 8 + 4, '\0');
  s[0] = 'B';
  s[1] = 'M';
  s[10] = 62;
  s[14] = 40;
  s[18] = 2;
  s[22] = 1;
  s[26] = 1;
  s[28] = 8;
  // Colours used is 2, so index 200 lies past the palette.
  s[46] = 2;
  s[54 + 4] = '\xFF';  // entry 1: blue
  s[62] = 1;
  s[63] = static_cast<char>(200);
  const BmpDecodeResult r = DecodeBmp(AsBytes(s));
  ASSERT_TRUE(r.status.ok);
  EXPECT_EQ(r.bitmap.Pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(r.bitmap.Pixel(1, 0), 0u);
}

// ---- RLE, alpha masks and other compressions, on files made here ----

void PutLE(std::string& s, std::size_t at, std::uint32_t v, int bytes = 4) {
  // Stores the low bytes of v first, as each BMP field here is little-endian.
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A bitmap file from its parts: an INFO-family header of headerSize bytes (masks[0..3] stored in
// it from 52 and 56 bytes on), `extra` (the palette, or masks), then the pixel data.
std::string BmpFile(std::uint32_t headerSize, int width, int height, int bits, std::uint32_t compression,
                    const std::string& extra, const std::string& pixels, const std::uint32_t* masks = nullptr) {
  std::string s(14 + headerSize, '\0');
  s[0] = 'B';
  s[1] = 'M';
  // Pixel data follows the headers and extra directly, so both the data offset and the file size
  // at byte 2 come from the part sizes.
  const std::uint32_t dataOffset = static_cast<std::uint32_t>(s.size() + extra.size());
  PutLE(s, 2, static_cast<std::uint32_t>(dataOffset + pixels.size()));
  PutLE(s, 10, dataOffset);
  PutLE(s, 14, headerSize);
  PutLE(s, 18, static_cast<std::uint32_t>(width));
  // A negative height is stored as its two's-complement form, which marks the rows as top-down.
  PutLE(s, 22, static_cast<std::uint32_t>(height));
  PutLE(s, 26, 1, 2);
  PutLE(s, 28, static_cast<std::uint32_t>(bits), 2);
  PutLE(s, 30, compression);
  PutLE(s, 34, static_cast<std::uint32_t>(pixels.size()));
  if (bits <= 8) PutLE(s, 46, static_cast<std::uint32_t>(extra.size() / 4));  // palette entries
  if (masks)
    for (std::uint32_t i = 0; i < 4 && 40 + 4 * (i + 1) <= headerSize; ++i) PutLE(s, 54 + 4 * i, masks[i]);
  return s + extra + pixels;
}

// Palette entry i of the RLE fixtures; entry 0 is not black, so unwritten pixels show.
std::uint32_t PaletteColour(int i) {
  // Entry 1, for example, is 0x255B36, from 37, 91 and 53 + 1.
  return i == 0 ? 0x102030u : ((i * 37u & 0xFF) << 16) | ((i * 91u & 0xFF) << 8) | ((i * 53u + 1) & 0xFF);
}
std::string Palette(int entries) {
  std::string p(static_cast<std::size_t>(entries) * 4, '\0');
  for (int i = 0; i < entries; ++i) PutLE(p, static_cast<std::size_t>(i) * 4, PaletteColour(i));
  return p;
}

using IndexRows = std::vector<std::vector<int>>;  // top row first

// Builds the expected picture from index rows; rows must be non-empty and all the same width.
Bitmap FromIndexes(const IndexRows& rows) {
  Bitmap b(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) b.SetPixel(x, y, PaletteColour(rows[y][x]));
  return b;
}

// A straightforward RLE encoder that uses every kind of command: encoded runs, absolute runs
// (odd lengths included, so the word padding matters), deltas over leading zeros and blank rows,
// end of line for trailing zeros, end of bitmap.
std::string EncodeRle(const IndexRows& rows, bool four) {
  std::string out;
  auto put = [&](int v) { out += static_cast<char>(v); };
  const int width = static_cast<int>(rows[0].size());
  // BMP RLE data starts at the bottom row, so the rows are encoded from last to first.
  for (int r = static_cast<int>(rows.size()) - 1; r >= 0; --r) {
    const std::vector<int>& row = rows[r];
    // Trailing zeros are not written; they rely on the reader leaving unwritten pixels at index 0.
    int end = width;
    while (end > 0 && row[end - 1] == 0) --end;
    // A blank row below the top becomes a delta of zero across and one up. The top row, blank or
    // not, goes on to the end of bitmap.
    if (end == 0 && r > 0) {  // a blank row: one row up
      put(0), put(2), put(0), put(1);
      continue;
    }
    int x = 0;
    while (x < end && row[x] == 0) ++x;
    // Leading zeros are skipped with deltas of at most 255 pixels each.
    for (int skip = x; skip > 0; skip -= std::min(skip, 255)) put(0), put(2), put(std::min(skip, 255)), put(0);
    auto runAt = [&](int at) {
      int n = 1;
      while (at + n < end && row[at + n] == row[at] && n < 255) ++n;
      return n;
    };
    while (x < end) {
      const int run = runAt(x);
      if (run >= 3) {
        // An encoded run is a count and an index. In RLE4 the byte holds two nibbles that
        // alternate, so index 5 is written as 5 * 17 = 0x55.
        put(run), put(four ? row[x] * 17 : row[x]);
        x += run;
        continue;
      }
      // Absolute mode cannot carry fewer than 3 pixels, because counts 0, 1 and 2 after a 0 byte
      // mean end of line, end of bitmap and delta. So the literal stretch grows until a run of 3
      // or more starts.
      int literal = 0;
      while (x + literal < end && literal < 255 && runAt(x + literal) < 3) ++literal;
      // Short stretches go out as runs of one pixel each, in RLE4 with the index in the high
      // nibble.
      if (literal < 3) {
        for (int i = 0; i < literal; ++i) put(1), put(four ? row[x + i] << 4 : row[x + i]);
      } else {
        put(0), put(literal);
        const std::size_t start = out.size();
        // RLE4 packs two pixels per byte, high nibble first, with 0 in the low nibble after an odd
        // last pixel.
        for (int i = 0; i < literal; i += four ? 2 : 1)
          put(four ? (row[x + i] << 4) | (i + 1 < literal ? row[x + i + 1] : 0) : row[x + i]);
        // Absolute data must end on a 16-bit boundary. Five RLE8 pixels take 5 bytes and five RLE4
        // pixels take 3, and each then gets one padding byte.
        if ((out.size() - start) & 1) put(0);
      }
      x += literal;
    }
    // End of line follows every row but the top, which is followed by end of bitmap instead.
    if (r > 0) put(0), put(0);
  }
  put(0), put(1);
  return out;
}

// Rows with runs, noise, blank rows, leading and trailing zeros.
IndexRows RlePattern(int width, int height, int colours) {
  IndexRows rows(static_cast<std::size_t>(height), std::vector<int>(static_cast<std::size_t>(width)));
  // A fixed seed gives the same noise on every run.
  std::uint32_t s = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      s = s * 1664525u + 1013904223u;
      const int noise = static_cast<int>((s >> 16) % static_cast<std::uint32_t>(colours));
      int v = 0;
      // Rows cycle through blank, six zeros then steps 5 pixels wide, noise, and noise in the left
      // half followed by zeros. The top row, y = 0, is blank.
      switch (y % 4) {
        case 0: v = 0; break;
        case 1: v = x < 6 ? 0 : (x / 5) % colours; break;
        case 2: v = noise; break;
        case 3: v = x < width / 2 ? noise : 0; break;
      }
      rows[y][x] = v;
    }
  return rows;
}

TEST(BmpRle, OurEncodingsDecodeToTheirSourcePixels) {
  for (const bool four : {false, true}) {
    // Width 300 is more than the 255 pixels one command can hold. Widths 1 and 2 never reach the 3
    // pixels an absolute run needs.
    for (auto [w, h] : {std::pair{37, 9}, {300, 6}, {1, 5}, {2, 1}}) {
      SCOPED_TRACE(std::string(four ? "RLE4 " : "RLE8 ") + std::to_string(w) + "x" + std::to_string(h));
      const IndexRows rows = RlePattern(w, h, four ? 16 : 200);
      const std::string file =
          BmpFile(40, w, h, four ? 4 : 8, four ? 2 : 1, Palette(four ? 16 : 200), EncodeRle(rows, four));
      const BmpDecodeResult r = DecodeBmp(AsBytes(file));
      ASSERT_TRUE(r.status.ok) << r.status.message;
      EXPECT_EQ(r.bitmap, FromIndexes(rows));
      EXPECT_EQ(r.bitmap.sourceBits, four ? 4 : 8);
    }
  }
}

TEST_F(BmpFixtures, Rle8FromImageMagickMatchesPillowAndTheUncompressedFile) {
  // Flat areas give ImageMagick's encoder long runs.
  Bitmap picture = PatternBitmap(40, 12, 7);
  for (int y = 3; y < 9; ++y)
    for (int x = 2; x < 30; ++x) picture.SetPixel(x, y, 0x3366CC);
  WritePpm(dir_ / "rle.ppm", picture);
  const auto rle = dir_ / "rle.bmp", plain = dir_ / "plain.bmp";
  const std::string in = "'" + (dir_ / "rle.ppm").string() + "' -colors 200 -type palette ";
  ASSERT_TRUE(Convert(in + "-compress RLE BMP3:'" + rle.string() + "'"));
  ASSERT_TRUE(Convert(in + "-compress none BMP3:'" + plain.string() + "'"));
  const std::string bytes = ReadFile(rle);
  ASSERT_EQ(bytes[30], 1) << "ImageMagick did not write RLE8";
  const BmpDecodeResult r = DecodeBmp(AsBytes(bytes));
  ASSERT_TRUE(r.status.ok) << r.status.message;
  EXPECT_EQ(r.bitmap.sourceBits, 8);
  EXPECT_EQ(MaxDifference(r.bitmap, *PillowPixels(rle)), 0);
  EXPECT_EQ(r.bitmap, DecodeFile(plain).bitmap);
}

TEST_F(BmpFixtures, OurRleEncodingsMatchImageMagicksReading) {
  // ImageMagick as a second reader, deltas and RLE4 included. It takes an end of bitmap before
  // the last pixel as damage, so the top row here is full.
  for (const bool four : {false, true}) {
    SCOPED_TRACE(four ? "RLE4" : "RLE8");
    IndexRows rows = RlePattern(37, 9, four ? 16 : 200);
    // Indexes 1 to 7 leave no zero in the top row, so no end of bitmap comes early.
    for (std::size_t x = 0; x < rows[0].size(); ++x) rows[0][x] = 1 + static_cast<int>(x % 7);
    const auto file = dir_ / "ours.bmp", png = dir_ / "ours.png";
    WriteFile(file, BmpFile(40, 37, 9, four ? 4 : 8, four ? 2 : 1, Palette(four ? 16 : 200), EncodeRle(rows, four)));
    ASSERT_TRUE(Convert("'" + file.string() + "' PNG24:'" + png.string() + "'"));
    EXPECT_EQ(MaxDifference(DecodeFile(file).bitmap, *PillowPixels(png)), 0);
  }
}

TEST(BmpRle, RunsAndDeltasStayInsideTheRowAndThePicture) {
  // Tracing the first case: a run of six index-1 pixels on the 4-pixel bottom row is clipped to
  // 1111. Then come end of line, two 2s on the middle row and end of bitmap, so the top row stays
  // at index 0. In "delta moves right and up", the 1 at the bottom left is followed by a delta of
  // 2 across and 1 up, which puts the 7 at column 3 of the middle row.
  const struct {
    const char* what;
    bool four;
    int width, height;
    std::vector<int> data;
    const char* expected;  // rows from the top, '/' between rows; empty: refused
  } cases[] = {
      {"run past the row is clipped", false, 4, 3, {6, 1, 0, 0, 2, 2, 0, 1}, "0000/2200/1111"},
      {"absolute run past the row is clipped, its padding skipped", false, 4, 2,
       {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 1, 6, 0, 1}, "6000/1234"},
      {"delta past the row end drops the rest of the row", false, 4, 2, {0, 2, 9, 0, 1, 3, 0, 0, 1, 4, 0, 1},
       "4000/0000"},
      {"delta up past the picture ends it", false, 4, 2, {1, 1, 0, 2, 0, 9, 1, 5}, "0000/1000"},
      {"delta moves right and up", false, 4, 3, {1, 1, 0, 2, 2, 1, 1, 7, 0, 1}, "0000/0007/1000"},
      {"end of line past the picture", false, 2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 2, 5}, "00/00"},
      {"no end of bitmap after the last end of line", false, 2, 2, {2, 1, 0, 0, 2, 2, 0, 0}, "22/11"},
      {"last row complete without end of line", false, 2, 2, {2, 1, 0, 0, 2, 2}, "22/11"},
      {"end of bitmap early leaves index 0", false, 3, 2, {1, 4, 0, 1, 3, 3}, "000/400"},
      {"RLE4 runs alternate the two nibbles", true, 5, 1, {5, 0x12, 0, 1}, "12121"},
      {"RLE4 run past the row is clipped", true, 3, 2, {9, 0x34, 0, 0, 1, 0x50, 0, 1}, "500/343"},
      {"RLE4 odd absolute run with its padding", true, 5, 2, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 2, 0x66, 0, 1},
       "66000/12345"},
      {"RLE4 absolute run past the row is clipped", true, 2, 2, {0, 3, 0x78, 0x90, 0, 0, 1, 0x10, 0, 1},
       "10/78"},
      {"data ends inside the picture", false, 2, 2, {2, 1, 0, 0}, ""},
      {"absolute run cut short", false, 4, 1, {0, 4, 1, 2}, ""},
      {"delta cut short", false, 4, 1, {0, 2, 1}, ""},
      {"odd byte at the end", false, 4, 1, {4}, ""},
      {"no data", false, 4, 1, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data(c.data.begin(), c.data.end());
    // Every case uses the 16-entry palette, so each digit 0-9 in expected is a valid index.
    const std::string file = BmpFile(40, c.width, c.height, c.four ? 4 : 8, c.four ? 2 : 1, Palette(16), data);
    // The data sits at the very end of the file, so a read past it would show under ASan.
    const std::vector<std::uint8_t> exact(file.begin(), file.end());
    const BmpDecodeResult r = DecodeBmp(exact);
    const std::string expected = c.expected;
    if (expected.empty()) {
      EXPECT_FALSE(r.status.ok);
      EXPECT_TRUE(r.bitmap.empty());
      continue;
    }
    ASSERT_TRUE(r.status.ok) << r.status.message;
    IndexRows rows(1);
    // Each '/' starts a new row and each digit is a palette index.
    for (char ch : expected) {
      if (ch == '/')
        rows.emplace_back();
      else
        rows.back().push_back(ch - '0');
    }
    EXPECT_EQ(r.bitmap, FromIndexes(rows));
  }
}

TEST(BmpRle, HeadersThatDoNotFitTheCompressionAreRefused) {
  // A run of two index-1 pixels then end of bitmap. This is valid for a 2 x 1 RLE8 picture, as the
  // last check shows, so each refusal comes from the header alone.
  const std::string data("\x02\x01\x00\x01", 4);
  const struct {
    const char* what;
    int height, bits;
    std::uint32_t compression;
  } cases[] = {
      {"top-down RLE8", -1, 8, 1},
      {"top-down RLE4", -1, 4, 2},
      {"RLE8 at 4 bits", 1, 4, 1},
      {"RLE4 at 8 bits", 1, 8, 2},
      {"RLE8 at 24 bits", 1, 24, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const BmpDecodeResult r = DecodeBmp(AsBytes(BmpFile(40, 2, c.height, c.bits, c.compression, Palette(16), data)));
    EXPECT_FALSE(r.status.ok);
    EXPECT_TRUE(r.bitmap.empty());
  }
  EXPECT_TRUE(DecodeBmp(AsBytes(BmpFile(40, 2, 1, 8, 1, Palette(16), data))).status.ok);
}

TEST(BmpRle, DamagedStreamsNeverReadOrWriteOutside) {
  // Every prefix and every single-byte change of a stream that uses all the commands; ASan
  // watches the reads, the size check the writes.
  const IndexRows rows = RlePattern(9, 6, 16);
  for (const bool four : {false, true}) {
    // The header carries no pixel data; each check appends its own cut or changed copy of the
    // stream.
    const std::string data = EncodeRle(rows, four);
    const std::string head = BmpFile(40, 9, 6, four ? 4 : 8, four ? 2 : 1, Palette(16), "");
    for (std::size_t n = 0; n <= data.size(); ++n) {
      const std::string cut = head + data.substr(0, n);
      const std::vector<std::uint8_t> exact(cut.begin(), cut.end());
      const BmpDecodeResult r = DecodeBmp(exact);
      // A damaged stream may still be accepted, but then the bitmap must be exactly 9 x 6 pixels.
      if (r.status.ok) {
        EXPECT_EQ(r.bitmap.rgb.size(), 9u * 6 * 3);
      }
    }
    for (std::size_t at = 0; at < data.size(); ++at)
      for (int v : {0, 1, 2, 3, 0x7F, 0xFF}) {
        std::string changed = head + data;
        changed[head.size() + at] = static_cast<char>(v);
        const std::vector<std::uint8_t> exact(changed.begin(), changed.end());
        const BmpDecodeResult r = DecodeBmp(exact);
        if (r.status.ok) {
        EXPECT_EQ(r.bitmap.rgb.size(), 9u * 6 * 3);
      }
      }
  }
}

TEST_F(BmpFixtures, AlphaFromImageMagickIsDrawnOverBlackLikePillow) {
  const auto file = dir_ / "alpha.bmp";
  // The alpha channel is a left-to-right ramp, i/(w-1), from fully transparent at column 0 to
  // opaque at the last column.
  ASSERT_TRUE(Convert("'" + (dir_ / "src.ppm").string() +
                      "' \\( +clone -fx 'i/(w-1)' \\) -alpha off -compose CopyOpacity -composite BMP:'" +
                      file.string() + "'"));
  const std::string bytes = ReadFile(file);
  ASSERT_EQ(bytes[28], 32);
  ASSERT_EQ(bytes[30], 3);  // bit fields, with an alpha mask in the V5 header
  const BmpDecodeResult r = DecodeBmp(AsBytes(bytes));
  ASSERT_TRUE(r.status.ok) << r.status.message;
  EXPECT_EQ(MaxDifference(r.bitmap, *PillowPixels(file)), 0);
  // Drawn over black, the transparent left column becomes black and the opaque right column keeps
  // the source colour.
  for (int y = 0; y < source_.height; ++y) {
    EXPECT_EQ(r.bitmap.Pixel(0, y), 0u);  // fully transparent
    EXPECT_EQ(r.bitmap.Pixel(source_.width - 1, y), source_.Pixel(source_.width - 1, y));  // opaque
  }
}

TEST(BmpAlpha, OnlyMasksFromBitFieldsCount) {
  const std::uint32_t argb[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  const std::uint32_t argb4444[4] = {0x0F00, 0x00F0, 0x000F, 0xF000};
  const std::uint32_t argb1555[4] = {0x7C00, 0x03E0, 0x001F, 0x8000};
  // Writes each pixel as `bytes` little-endian bytes and pads the row to four bytes.
  auto words = [](std::initializer_list<std::uint32_t> px, int bytes) {
    std::string s;
    for (std::uint32_t v : px)
      for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    while (s.size() % 4) s += '\0';
    return s;
  };
  auto maskBytes = [](const std::uint32_t* m, int count) {
    std::string s(static_cast<std::size_t>(count) * 4, '\0');
    for (int i = 0; i < count; ++i) PutLE(s, static_cast<std::size_t>(i) * 4, m[i]);
    return s;
  };
  // The same colour at alpha 0x00, 0x80 and 0xFF. At 128 the channels scale as round(c * 128 /
  // 255), so 0x33 gives 0x1A, 0x66 gives 0x33 and 0x99 gives 0x4D.
  const std::string px32 = words({0x00336699, 0x80336699, 0xFF336699}, 4);
  const std::string zeroAlpha = words({0x00336699, 0x00FFFFFF, 0x00000000}, 4);
  // Compression 0 ignores masks. Compression 3 after a 40-byte header reads only three masks, so
  // there is no alpha, and compression 6 reads four, alpha included. In 4444, alpha 8 of 15 scales
  // red 0xF to round(255 * 8 / 15) = 136 = 0x88.
  const struct {
    const char* what;
    std::string file;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {"32-bit without bit fields keeps its colours", BmpFile(40, 3, 1, 32, 0, "", px32),
       {0x336699, 0x336699, 0x336699}},
      {"32-bit V5 without bit fields ignores the header's alpha mask", BmpFile(124, 3, 1, 32, 0, "", px32, argb),
       {0x336699, 0x336699, 0x336699}},
      {"32-bit V5 bit fields", BmpFile(124, 3, 1, 32, 3, "", px32, argb), {0x000000, 0x1A334D, 0x336699}},
      {"32-bit V4 bit fields", BmpFile(108, 3, 1, 32, 3, "", px32, argb), {0x000000, 0x1A334D, 0x336699}},
      {"32-bit V3 bit fields", BmpFile(56, 3, 1, 32, 3, "", px32, argb), {0x000000, 0x1A334D, 0x336699}},
      {"32-bit alpha bit fields after a 40-byte header", BmpFile(40, 3, 1, 32, 6, maskBytes(argb, 4), px32),
       {0x000000, 0x1A334D, 0x336699}},
      {"32-bit three bit fields after a 40-byte header have no alpha", BmpFile(40, 3, 1, 32, 3, maskBytes(argb, 3), px32),
       {0x336699, 0x336699, 0x336699}},
      {"16-bit 4444", BmpFile(124, 3, 1, 16, 3, "", words({0x0F84, 0x8F84, 0xFF84}, 2), argb4444),
       {0x000000, 0x884924, 0xFF8844}},
      {"16-bit 1555", BmpFile(56, 2, 1, 16, 3, "", words({0x7C00, 0xFC00}, 2), argb1555), {0x000000, 0xFF0000}},
      {"an alpha mask with no alpha anywhere is unused", BmpFile(124, 3, 1, 32, 3, "", zeroAlpha, argb),
       {0x336699, 0xFFFFFF, 0x000000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const BmpDecodeResult r = DecodeBmp(AsBytes(c.file));
    ASSERT_TRUE(r.status.ok) << r.status.message;
    ASSERT_EQ(r.bitmap.width, static_cast<int>(c.expected.size()));
    for (int x = 0; x < r.bitmap.width; ++x) EXPECT_EQ(r.bitmap.Pixel(x, 0), c.expected[x]) << x;
  }
}

TEST(BmpReader, EmbeddedJpegAndPngAreRefusedAsACompression) {
  // Under the 40-byte header, compressions 4 and 5 mean embedded JPEG and PNG, and the message
  // must name which one.
  for (std::uint32_t compression : {4u, 5u})
    for (int bits : {0, 24}) {
      SCOPED_TRACE(compression * 100 + bits);
      const BmpDecodeResult r = DecodeBmp(AsBytes(BmpFile(40, 2, 2, bits, compression, "", std::string(16, '\xFF'))));
      EXPECT_FALSE(r.status.ok);
      EXPECT_NE(r.status.message.find("compression is not supported"), std::string::npos) << r.status.message;
      EXPECT_NE(r.status.message.find(compression == 4 ? "JPEG" : "PNG"), std::string::npos) << r.status.message;
    }
  // In an OS/2 2.x header 4 means RLE24, not JPEG.
  const BmpDecodeResult os2 = DecodeBmp(AsBytes(BmpFile(64, 2, 2, 24, 4, "", std::string(16, '\xFF'))));
  // With a 64-byte header the same value 4 gets only the generic message.
  EXPECT_FALSE(os2.status.ok);
  EXPECT_EQ(os2.status.message, "The bitmap's compression is not supported.");
}

}  // namespace
}  // namespace korvan
