/*
 * Builds made-up firmware images and the description text that goes with them. Generate keeps one
 * running offset, aligned to 16, and lays out, in order, the pictures, a picture table, languages,
 * settings, icon tables, fonts and a menu block. The helpers return their bytes as (offset, bytes)
 * blobs and record where each block went. Generate then sizes the image, fills the area below
 * dataStart with seeded noise and writes the id and version text. Next it copies every block in
 * and emits the description lines that name those offsets. WriteFirmwareFiles, WriteDemoFolder and
 * the TFS functions write the results through WriteFileAtomic.
 */
#include "firmgen/firmgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "pictures/bmp_file.h"
#include "platform/atomic_file.h"
#include "firmgen/description_text.h"

namespace korvan::firmgen {

namespace {

// Rounds x up to a multiple of `to`, e.g. Align(0x123, 16) = 0x130, while an aligned x comes back
// unchanged; `to` must not be zero.
std::uint32_t Align(std::uint32_t x, std::uint32_t to) { return (x + to - 1) / to * to; }

// Narrows an 8-bit channel to `bits` bits, rounded to nearest.
std::uint32_t Narrow(std::uint32_t x, int bits) {
  const std::uint32_t max = (1u << bits) - 1;
  // This is x * max / 255 rounded half up, in integers. For bits = 5 (max 31), x = 128 gives (7936
  // + 255) / 510 = 16, and x = 255 gives exactly 31, so full scale maps to full scale.
  return (x * max * 2 + 255) / 510;
}

// The three 8-bit channels of a 0xRRGGBB colour, as DrawPattern produces it.
struct Channels {
  std::uint32_t r, g, b;
};
// Red comes from bits 16-23 and blue from the low byte, e.g. 0x4080C0 splits into r 0x40, g 0x80,
// b 0xC0.
Channels Split(std::uint32_t rgb) { return {(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF}; }

// Writes the low `width` bytes of value at offset, least significant first when `little`, so
// 0x1234 with width 2 becomes 34 12, or 12 34 otherwise. It does no bounds check, so offset +
// width must lie inside the vector.
void Put(std::vector<std::uint8_t>& image, std::uint32_t offset, std::uint32_t value, int width, bool little) {
  for (int i = 0; i < width; ++i) {
    const int shift = little ? 8 * i : 8 * (width - 1 - i);
    image[offset + i] = static_cast<std::uint8_t>(value >> shift);
  }
}

// With idAsData the id is written as "data:" and two uppercase hex digits per byte, so "AB"
// becomes "data:4142". Each char is read as unsigned char so that bytes above 0x7F print as two
// digits, and buf holds two digits and the terminator.
std::string IdAttribute(const FirmwareSpec& spec) {
  if (!spec.idAsData) return spec.id;
  std::string out = "data:";
  char buf[4];
  for (unsigned char c : spec.id) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

// One <img> element of the "Raw pictures" group, with the offset as six hex digits. The swap
// attribute appears only for byte-swapped 16 bpp pictures.
std::string ImgLine(const PlacedPicture& p, const char* indent) {
  std::string line = std::string(indent) + "<img" + Attr("title", p.spec.title) + Attr("ofs", Hex(p.offset, 6)) +
                     Attr("width", std::to_string(p.spec.width)) + Attr("height", std::to_string(p.spec.height)) +
                     Attr("bpp", std::to_string(p.spec.bpp));
  if (p.spec.swap) line += Attr("swap", "1");
  return line + ">";
}

using Blobs = std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>;

// The depth byte stored at offset 10 of each icon record. It matches the "8=1,16=2,18=3,24=4" bpp
// attribute on the iconstable line, and any other depth gives 0.
std::uint8_t DepthCode(int bpp) {
  switch (bpp) {
    case 8: return 1;
    case 16: return 2;
    case 18: return 3;
    case 24: return 4;
    default: return 0;
  }
}

// Declared here so Generate can call them; both are defined in the second anonymous namespace at
// the end of the file.
void PlaceIconTables(const FirmwareSpec& spec, bool little, std::uint32_t& pos, GeneratedFirmware& g, Blobs& blobs);
void PlaceFonts(const std::vector<FontSpec>& fonts, const std::string& mode, std::uint32_t base, std::uint32_t& pos,
                PlacedFonts& out, Blobs& blobs);

// "S/W Version" and its zero padding end where the id starts; the two pointers and the text follow
// the id in the filler. Left out when the filler has no room for them.
void PlaceSoftwareVersion(const FirmwareSpec& spec, GeneratedFirmware& g) {
  constexpr std::string_view kMarker = "S/W Version";
  // The 11-character marker and its terminator round up to 16 bytes, so the marker starts 16 bytes
  // before the id.
  const std::uint32_t markerRoom = Align(static_cast<std::uint32_t>(kMarker.size()) + 1, 16);
  // There is nothing to place without version text. The marker also needs idOffset of at least 16,
  // or its start would fall below the image.
  if (spec.softwareVersion.empty() || spec.idOffset < markerRoom) return;
  const std::uint32_t marker = spec.idOffset - markerRoom;
  // For idOffset 0x100 and the 7-character id "DMOA100", the id and its zero end at 0x107. The
  // marker pointer then goes at 0x108, the slot at 0x10C and the text at 0x110.
  const std::uint32_t slot = Align(spec.idOffset + static_cast<std::uint32_t>(spec.id.size()) + 1, 4) + 4;
  const std::uint32_t text = slot + 4;
  // The text and its zero must end below both dataStart and the image end, so that the pictures
  // never overwrite it.
  if (text + spec.softwareVersion.size() + 1 > std::min<std::size_t>(spec.dataStart, g.image.size())) return;
  // Clears the 16 noise bytes before the id so the marker is followed only by zeros up to the id.
  std::fill(g.image.begin() + marker, g.image.begin() + spec.idOffset, 0);
  std::copy(kMarker.begin(), kMarker.end(), g.image.begin() + marker);
  // Zeroes the gap between the id's end and the marker pointer, which is only the id's terminator
  // when the id length is 3 mod 4.
  std::fill(g.image.begin() + spec.idOffset + spec.id.size(), g.image.begin() + slot - 4, 0);
  // The pointer to the marker is big-endian on every family but "D500"; the one to the text
  // follows the image's byte order.
  Put(g.image, slot - 4, marker + spec.baseAddress, 4, spec.mode == "D500");
  Put(g.image, slot, text + spec.baseAddress, 4, spec.mode == "C100" || spec.mode == "D500");
  std::copy(spec.softwareVersion.begin(), spec.softwareVersion.end(), g.image.begin() + text);
  g.image[text + spec.softwareVersion.size()] = 0;
  // The three offsets are kept so callers can find the marker, the text pointer and the text.
  g.softwareVersion = {marker, slot, text};
}

}  // namespace

// 1 bpp stores 8-pixel column pages, width * ceil(height / 8) bytes, so 32x20 takes 96. 18 bpp
// takes 3 bytes a pixel, so 40x32 takes 3840. Otherwise a row is width * bpp / 8 truncated, so a
// 5-pixel row at 12 bpp takes 7 bytes.
std::uint32_t RawSize(int width, int height, int bpp) {
  if (bpp == 1) return static_cast<std::uint32_t>(width * ((height + 7) / 8));
  const int bits = bpp == 18 ? 24 : bpp;
  return static_cast<std::uint32_t>(height * (width * bits / 8));
}

// Returns width * height 0xRRGGBB pixels, row by row. `dark` marks the half of each pattern that
// becomes black when mono, so 1 bpp pictures keep the pattern's shape in two colours.
std::vector<std::uint32_t> DrawPattern(Pattern pattern, int width, int height, bool mono) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(width) * height);
  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
  // For the demo's 40x32 disc the radius is 32 / 2.5 = 12.8 pixels around the centre (19.5, 15.5).
  const double radius = std::min(width, height) / 2.5;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t r = 0, g = 0, b = 0;
      bool dark = false;
      switch (pattern) {
        case Pattern::HorizontalGradient:
          // A one-pixel-wide picture would divide by zero here, so it gets r = 0 throughout.
          r = width > 1 ? static_cast<std::uint32_t>(x * 255 / (width - 1)) : 0;
          g = 128;
          b = 255 - r;
          dark = x < width / 2;
          break;
        case Pattern::VerticalGradient:
          g = height > 1 ? static_cast<std::uint32_t>(y * 255 / (height - 1)) : 0;
          r = 64;
          b = 200;
          dark = y < height / 2;
          break;
        case Pattern::Checkerboard:
          // 4x4 cells alternate, and the cell holding (0, 0) is dark.
          dark = ((x / 4) + (y / 4)) % 2 == 0;
          r = dark ? 200 : 20;
          g = 40;
          b = dark ? 30 : 220;
          break;
        case Pattern::Disc: {
          const double dx = x - cx, dy = y - cy;
          dark = dx * dx + dy * dy <= radius * radius;
          r = dark ? 250 : 10;
          g = dark ? 200 : 90;
          b = dark ? 0 : 160;
          break;
        }
        case Pattern::Stripes: {
          // Diagonal bands 3 pixels wide cycle red, green and blue; only the red band counts as
          // dark.
          const int band = ((x + y) / 3) % 3;
          dark = band == 0;
          r = band == 0 ? 255 : 0;
          g = band == 1 ? 255 : 0;
          b = band == 2 ? 255 : 0;
          break;
        }
      }
      std::uint32_t c = (r << 16) | (g << 8) | b;
      if (mono) c = dark ? 0x000000 : 0xFFFFFF;
      px[static_cast<std::size_t>(y) * width + x] = c;
    }
  }
  return px;
}

std::vector<std::uint8_t> EncodeRaw(std::span<const std::uint32_t> rgb, int width, int height, int bpp,
                                    bool swap, int monoPolarity) {
  // The buffer starts zeroed, so bits and bytes that no case writes stay 0.
  std::vector<std::uint8_t> out(RawSize(width, height, bpp), 0);
  auto at = [&](int x, int y) { return rgb[static_cast<std::size_t>(y) * width + x]; };
  if (bpp == 1) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // monoPolarity picks which pixels set their bit: with 1, black (exactly 0) pixels set it,
        // and with 0, every non-black pixel does.
        const int bit = at(x, y) == 0 ? monoPolarity : 1 - monoPolarity;
        // Same page layout as RawSize: pixel (3, 10) in a 32-wide picture goes to byte 3 + 1 * 32
        // = 35, bit 2.
        if (bit) out[static_cast<std::size_t>(x + (y / 8) * width)] |= static_cast<std::uint8_t>(1u << (y % 8));
      }
    }
    return out;
  }
  const int bits = bpp == 18 ? 24 : bpp;
  const std::size_t rowLength = static_cast<std::size_t>(width * bits / 8);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = out.data() + y * rowLength;
    for (int x = 0; x < width; ++x) {
      const Channels c = Split(at(x, y));
      switch (bpp) {
        case 24:
          // 24 bpp bytes are stored red, green, blue.
          row[3 * x] = static_cast<std::uint8_t>(c.r);
          row[3 * x + 1] = static_cast<std::uint8_t>(c.g);
          row[3 * x + 2] = static_cast<std::uint8_t>(c.b);
          break;
        case 18: {
          // The three 6-bit channels fill bits 23-6 of a 24-bit value, written most significant
          // byte first. The low 6 bits of the third byte are therefore always zero, e.g. white
          // gives FF FF C0.
          const std::uint32_t v = (Narrow(c.r, 6) << 18) | (Narrow(c.g, 6) << 12) | (Narrow(c.b, 6) << 6);
          row[3 * x] = static_cast<std::uint8_t>(v >> 16);
          row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          row[3 * x + 2] = static_cast<std::uint8_t>(v);
          break;
        }
        case 16: {
          // Blue sits in bits 0-4, green (narrowed to 5 bits) in bits 6-10 and red in bits 11-15;
          // bit 5 stays 0, so white is 0xFFDF.
          const std::uint32_t v = Narrow(c.b, 5) | (Narrow(c.g, 5) << 6) | (Narrow(c.r, 5) << 11);
          // The low byte comes first unless swap, which reverses the two bytes.
          row[2 * x + (swap ? 1 : 0)] = static_cast<std::uint8_t>(v);
          row[2 * x + (swap ? 0 : 1)] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        case 12: {
          // For width 5 the row is 7 bytes, and pixel 4 would need bytes 6-8, so the last pixel of
          // an odd row is dropped.
          if (static_cast<std::size_t>(3 * (x / 2) + 3) > rowLength) break;  // odd width: not stored
          const std::uint32_t v = Narrow(c.b, 4) | (Narrow(c.g, 4) << 4) | (Narrow(c.r, 4) << 8);
          std::uint8_t* pair = row + 3 * (x / 2);
          std::uint32_t both = (std::uint32_t{pair[0]} << 16) | (std::uint32_t{pair[1]} << 8) | pair[2];
          // Two pixels share three bytes: the even one takes the upper 12 bits and the odd one the
          // lower. The partner already written is kept by masking.
          both = x % 2 == 0 ? (both & 0x000FFF) | (v << 12) : (both & 0xFFF000) | v;
          pair[0] = static_cast<std::uint8_t>(both >> 16);
          pair[1] = static_cast<std::uint8_t>(both >> 8);
          pair[2] = static_cast<std::uint8_t>(both);
          break;
        }
        case 8:
          // 8 bpp is 3 bits red, 3 bits green and 2 bits blue, high to low.
          row[x] = static_cast<std::uint8_t>((Narrow(c.r, 3) << 5) | (Narrow(c.g, 3) << 2) | Narrow(c.b, 2));
          break;
        // Any other depth is left as zeros.
        default:
          break;
      }
    }
  }
  return out;
}

DrawnGlyph DrawGlyph(std::uint32_t code, int height, int cellWidth) {
  DrawnGlyph g;
  // Without a cell width, glyphs are 3 to 7 pixels wide, chosen by code % 5, so code 0x41 (65) is
  // 3 wide.
  g.width = cellWidth > 0 ? cellWidth : 3 + static_cast<int>(code % 5);
  g.height = height;
  // max(height, 0) keeps a negative height from producing a huge size.
  g.ink.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(std::max(height, 0)), false);
  // The xorshift state is seeded from the code alone, so the same code and size always draw the
  // same glyph.
  std::uint32_t state = code * 2654435761u + 7;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < g.width; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      // A blank top row (as fonts have, and strips need), then a frame on the left and the
      // bottom and noise inside: every row and column tells.
      const bool edge = x == 0 || y == height - 1;
      // Row 0 is never inked. Inner pixels are inked when the top four bits of the state are 0, 3,
      // 6, 9, 12 or 15, which is 6 of 16 values.
      g.ink[static_cast<std::size_t>(y) * g.width + x] = y > 0 && (edge || (state >> 28) % 3 == 0);
    }
  return g;
}

// Returns the bytes of a 24-bit BMP: a 2-pixel grey frame around a bluish fill whose green rises
// from 120 at the top towards 220 at the bottom.
std::string SkinBitmapFile(int width, int height) {
  korvan::Bitmap skin(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool frame = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
      // max(height, 1) avoids dividing by zero for an empty skin.
      const std::uint32_t g = static_cast<std::uint32_t>(120 + y * 100 / std::max(height, 1));
      skin.SetPixel(x, y, frame ? 0x303030 : (0x40u << 16) | (g << 8) | 0xC0u);
    }
  return korvan::EncodeBmp24(skin);
}

FirmwareSpec DemoSpec() {
  FirmwareSpec s;
  s.id = "DMOA100";
  s.baseAddress = 0x10000000;
  s.fileName = "demo.bin";
  // One picture per depth EncodeRaw handles, plus a second 16 bpp picture stored byte-swapped.
  s.pictures = {
      {"Wallpaper 24 bpp", 48, 40, 24, Pattern::HorizontalGradient, false},
      {"Sunrise 18 bpp", 40, 32, 18, Pattern::Disc, false},
      {"Gradient 16 bpp", 32, 24, 16, Pattern::VerticalGradient, false},
      {"Swapped 16 bpp", 24, 16, 16, Pattern::Stripes, true},
      {"Tiles 12 bpp", 32, 16, 12, Pattern::Checkerboard, false},
      {"Stripes 8 bpp", 32, 20, 8, Pattern::Stripes, false},
      {"Disc 1 bpp", 32, 20, 1, Pattern::Disc, false},
  };
  // All four share 16 bpp because Generate gives the picture table the depth of its first entry.
  s.tablePictures = {
      {"Icon 1", 16, 16, 16, Pattern::Disc, false},
      {"Icon 2", 16, 16, 16, Pattern::Checkerboard, false},
      {"Icon 3", 20, 12, 16, Pattern::HorizontalGradient, false},
      {"Icon 4", 12, 20, 16, Pattern::Stripes, false},
  };
  s.settings = DemoSettings();
  s.languages.languages = {"English", "\xD0\xF3\xF1\xF1\xEA\xE8\xE9", "Third"};  // the second: "Русский"
  s.languages.strings = 60;
  s.languages.listEntries = 8;
  s.languages.bookmark = "First=0,Tenth=9";
  s.defaultLanguage = 0;
  s.softwareVersion = "A100 V1.0 demo";
  return s;
}

// The demo folder's firmware: DemoSpec plus one icon table, two fonts, a screen with its skin file
// and the menu block.
FirmwareSpec DemoFolderSpec() {
  FirmwareSpec s = DemoSpec();
  IconTableSpec icons;
  icons.title = "Main menu icons";
  // Written verbatim as the iconstable line's back attribute.
  icons.back = "Raw pictures\\Sunrise 18 bpp;1;44,120";
  // The icons span depths 8, 16, 18 and 24, so each DepthCode value appears in a record.
  icons.icons = {
      {"Messages", 10, 20, 24, 24, 16, Pattern::Disc},
      {"Phonebook", 52, 20, 24, 24, 16, Pattern::Checkerboard},
      {"Camera", 94, 20, 24, 24, 18, Pattern::Stripes},
      {"Games", 10, 70, 24, 24, 24, Pattern::HorizontalGradient},
      {"Settings", 52, 70, 24, 24, 8, Pattern::VerticalGradient},
  };
  s.iconTables = {icons};
  s.fonts = {{"Small", 8, {{0x20, 0x7F, 0}}}, {"Large", 12, {{0x20, 0x7F, 0}, {0x410, 0x44F, 0}}}};
  // WriteDemoFolder writes this skin file next to the Firmwares folder, sized from these
  // dimensions.
  s.screen = {128, 160, "demo_skin.bmp"};
  s.menus = true;
  return s;
}

GeneratedFirmware Generate(const FirmwareSpec& spec) {
  GeneratedFirmware g;
  g.spec = spec;
  // "C100" and "D500" images store words least significant byte first; every other mode stores
  // them most significant byte first.
  const bool little = spec.mode == "C100" || spec.mode == "D500";

  // Lay out the pictures first to know the size.
  std::uint32_t pos = Align(std::max<std::uint32_t>(spec.dataStart, spec.idOffset + spec.id.size() + 1), 16);
  for (const PictureSpec& p : spec.pictures) {
    PlacedPicture placed{p, pos, RawSize(p.width, p.height, p.bpp), DrawPattern(p.pattern, p.width, p.height, p.bpp == 1)};
    pos = Align(pos + placed.size, 16);
    g.pictures.push_back(std::move(placed));
  }
  g.table.offset = pos;
  // An empty table still reports 16 bpp in its description.
  g.table.bpp = spec.tablePictures.empty() ? 16 : spec.tablePictures.front().bpp;
  // The table's records are reserved before the entries' pixels, which follow them aligned to 16.
  pos = Align(pos + g.table.recordLength * static_cast<std::uint32_t>(spec.tablePictures.size()), 16);
  for (const PictureSpec& p : spec.tablePictures) {
    PlacedPicture placed{p, pos, RawSize(p.width, p.height, p.bpp), DrawPattern(p.pattern, p.width, p.height, p.bpp == 1)};
    pos = Align(pos + placed.size, 16);
    g.table.entries.push_back(std::move(placed));
  }
  // When the layout yields no bytes, pos stays where the pictures ended.
  g.languages = LayOutLanguages(spec.languages, Align(pos, 16), spec.baseAddress, spec.mode);
  if (!g.languages.bytes.empty()) pos = g.languages.stringsEnd;
  g.settings = LayOutSettings(spec.settings, Align(pos, 16), spec.baseAddress, spec.mode);
  if (!g.settings.bytes.empty()) pos = g.settings.End();
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> blobs;  // placed after the languages
  pos = Align(pos, 16);
  // The icon tables and then the fonts each advance pos past what they place.
  PlaceIconTables(spec, little, pos, g, blobs);
  PlaceFonts(spec.fonts, spec.mode, spec.baseAddress, pos, g.fonts, blobs);
  if (spec.menus) {
    auto& m = g.menus;
    pos = Align(pos, 16);
    // The 112-byte block holds a count word at +0, the slot pair at +16, two one-byte chains at
    // +32 and +48, and the chain at +64. The stored pointers are image offsets with no base
    // address added.
    m.count = pos;
    m.slotPair = pos + 16;
    m.first = pos + 32;
    m.second = pos + 48;
    m.chain = pos + 64;
    std::vector<std::uint8_t> bytes(112, 0);
    auto put = [&](std::uint32_t at, std::uint32_t value, int n) {
      for (int i = 0; i < n; ++i)
        bytes[at - pos + static_cast<std::uint32_t>(i)] =
            static_cast<std::uint8_t>(value >> (little ? 8 * i : 8 * (n - 1 - i)));
    };
    const std::uint32_t strings = spec.languages.strings;
    // With the demo's 60 strings the word holds 50; with 10 or fewer it holds the string count
    // itself.
    put(m.count, strings > 10 ? strings - 10 : strings, 4);
    put(m.slotPair, m.chain, 4);
    put(m.slotPair + 4, m.second, 4);
    bytes[m.first - pos] = 0x05;  // each command's own chain ends at once
    bytes[m.second - pos] = 0x05;
    // The chain holds a 0x51 entry that points to `first` with 5, then a 0x52 entry that points to
    // `second` with 6, and ends with a 0x05 byte at +32.
    bytes[m.chain - pos] = 0x51;
    put(m.chain + 8, m.first, 4);
    put(m.chain + 12, 5, 2);
    bytes[m.chain + 16 - pos] = 0x52;
    put(m.chain + 24, m.second, 4);
    put(m.chain + 28, 6, 2);
    bytes[m.chain + 32 - pos] = 0x05;
    blobs.emplace_back(pos, std::move(bytes));
    pos += 112;
  }
  // The free area starts at the next 256-byte boundary after all laid-out data. The default end is
  // the same point, so an unchanged image ends there.
  g.freeStart = Align(pos, 0x100);
  g.freeEnd = g.freeStart + spec.freeSize;
  g.defaultEnd = g.freeStart;
  // A fileSize given in the spec is raised to freeStart when smaller, so every block fits.
  const std::uint32_t fileSize = spec.fileSize != 0 ? std::max(spec.fileSize, g.freeStart) : g.freeStart;
  g.image.assign(fileSize, 0);

  // Filler below the pictures: deterministic noise, so searches have something to skip.
  std::uint32_t state = spec.seed * 2654435761u + 1;
  for (std::uint32_t i = 0; i < spec.dataStart && i < fileSize; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    g.image[i] = static_cast<std::uint8_t>(state >> 24);
  }
  // The id is written after the noise so the noise cannot overwrite it. PlaceSoftwareVersion must
  // follow, because it writes around the id.
  for (std::size_t i = 0; i < spec.id.size(); ++i) g.image[spec.idOffset + i] = static_cast<std::uint8_t>(spec.id[i]);
  g.image[spec.idOffset + spec.id.size()] = 0;
  PlaceSoftwareVersion(spec, g);

  // Encodes with EncodeRaw's default monoPolarity.
  auto place = [&](const PlacedPicture& p) {
    const auto bytes = EncodeRaw(p.rgb, p.spec.width, p.spec.height, p.spec.bpp, p.spec.swap);
    std::copy(bytes.begin(), bytes.end(), g.image.begin() + p.offset);
  };
  for (const PlacedPicture& p : g.pictures) place(p);
  std::copy(g.languages.bytes.begin(), g.languages.bytes.end(), g.image.begin() + g.languages.recordTable);
  std::copy(g.settings.bytes.begin(), g.settings.bytes.end(), g.image.begin() + g.settings.at);
  // The blobs carry the icon tables, the fonts and the menu block, each at the offset recorded
  // when it was laid out.
  for (const auto& [at, bytes] : blobs) std::copy(bytes.begin(), bytes.end(), g.image.begin() + at);
  // Each record gets width and height as 2-byte words and the pixels' device address (offset +
  // base) as a 4-byte word, all in the image's byte order.
  for (std::size_t i = 0; i < g.table.entries.size(); ++i) {
    const PlacedPicture& p = g.table.entries[i];
    place(p);
    const std::uint32_t record = g.table.offset + static_cast<std::uint32_t>(i) * g.table.recordLength;
    Put(g.image, record + g.table.ofsWidth, p.spec.width, 2, little);
    Put(g.image, record + g.table.ofsHeight, p.spec.height, 2, little);
    Put(g.image, record + g.table.ofsPtr, p.offset + spec.baseAddress, 4, little);
  }

  // The description.
  auto& lines = g.descriptionLines;
  std::string bin = "<bin" + Attr("name", spec.fileName) + Attr("id", IdAttribute(spec)) +
                    Attr("idofs", Hex(spec.idOffset, 6));
  if (spec.baseAddress != 0) bin += Attr("base", Hex(spec.baseAddress, 8));
  if (!spec.mode.empty()) bin += Attr("mode", spec.mode);
  bin += Attr("defaultend", Hex(g.defaultEnd, 6)) + Attr("author", "firmgen") + Attr("version", "1");
  // A negative default language leaves deflang out.
  if (spec.defaultLanguage >= 0) bin += Attr("deflang", std::to_string(spec.defaultLanguage));
  bin += ">";
  lines.push_back(bin);
  lines.push_back(" <cfg" + Attr("freestart", Hex(g.freeStart, 6)) + Attr("freeend", Hex(g.freeEnd, 6)) + ">");
  if (!g.pictures.empty()) {
    lines.push_back(" <group" + Attr("title", "Raw pictures") + ">");
    for (const PlacedPicture& p : g.pictures) lines.push_back(ImgLine(p, "  "));
    lines.push_back(" </group>");
  }
  if (!g.table.entries.empty()) {
    const PictureTable& t = g.table;
    lines.push_back(" <pictable" + Attr("title", "Picture table") + Attr("ofs", Hex(t.offset, 6)) +
                    Attr("count", std::to_string(t.entries.size())) + Attr("reclen", std::to_string(t.recordLength)) +
                    Attr("ofswidth", std::to_string(t.ofsWidth)) + Attr("ofsheight", std::to_string(t.ofsHeight)) +
                    Attr("ofsptr", std::to_string(t.ofsPtr)) + Attr("bpp", std::to_string(t.bpp)) + ">");
    for (std::size_t i = 0; i < t.entries.size(); ++i) {
      lines.push_back("  <img" + Attr("index", std::to_string(i)) + Attr("title", t.entries[i].spec.title) + ">");
    }
    lines.push_back(" </pictable>");
  }
  lines.insert(lines.end(), g.languages.descriptionLines.begin(), g.languages.descriptionLines.end());
  lines.insert(lines.end(), g.settings.descriptionLines.begin(), g.settings.descriptionLines.end());
  for (std::size_t t = 0; t < spec.iconTables.size(); ++t) {
    const IconTableSpec& it = spec.iconTables[t];
    // The fixed attributes mirror the 16-byte record PlaceIconTables writes: left 0, top 2, width
    // 4, height 6, size 8, depth code 10 and pointer 12.
    lines.push_back(" <iconstable" + Attr("title", it.title) + Attr("type", it.type) +
                    Attr("ofs", Hex(g.iconTables[t].offset, 6)) + Attr("count", std::to_string(it.icons.size())) +
                    Attr("reclen", "16") + Attr("ofsleft", "0") + Attr("ofstop", "2") + Attr("ofswidth", "4") +
                    Attr("ofsheight", "6") + Attr("ofssize", "8") + Attr("ofsbpp", "10") + Attr("ofsptr", "12") +
                    Attr("bpp", "8=1,16=2,18=3,24=4") + Attr("item", "Icon") +
                    (it.back.empty() ? std::string() : Attr("back", it.back)) +
                    (it.lang.empty() ? std::string() : Attr("lang", it.lang)) + ">");
  }
  if (!spec.fonts.empty()) {
    // Indexed fonts have 48-byte records and carry neither a height table nor charsets; classic
    // fonts have 4-byte pointer records and both attributes.
    const bool indexed = spec.mode == "C100";
    std::string font = " <fonttable" + Attr("title", "Fonts") + Attr("ofs", Hex(g.fonts.tableOffset, 6)) +
                       Attr("count", std::to_string(spec.fonts.size())) + Attr("reclen", indexed ? "48" : "4");
    if (!indexed) font += Attr("heightofs", Hex(g.fonts.heightOffset, 6)) + Attr("charsets", "0020-007F=Latin");
    lines.push_back(font + ">");
  }
  if (spec.menus) {
    const auto& m = g.menus;
    // langcnt names the count word, and the two keys name the two words of the slot pair. The one
    // menu item points at the chain.
    lines.push_back(" <menus" + Attr("title", "Phone menus") + Attr("langcnt", Hex(m.count, 6)) +
                    Attr("keys", "Main menu=" + Hex(m.slotPair, 6) + ",Left soft key=" + Hex(m.slotPair + 4, 6)) + ">");
    lines.push_back("  <menu title=\"Main\" ofs=\"0\">");
    lines.push_back("   <menuitem" + Attr("title", "Messages") + Attr("ofs", Hex(m.chain, 6)) + ">");
    lines.push_back("  </menu>");
  }
  // The screen line appears only when a width is set.
  if (spec.screen.width > 0) {
    lines.push_back(" <screen" + Attr("width", std::to_string(spec.screen.width)) +
                    Attr("height", std::to_string(spec.screen.height)) + Attr("filename", spec.screen.skinFile) + ">");
  }
  lines.push_back("</bin>");
  return g;
}

// Lines end in CRLF: all firmwares' descriptions in order come first, then the extra sections as
// given.
std::string DescriptionText(std::span<const GeneratedFirmware> firmwares, std::span<const std::string> sections) {
  std::string out = "; Made-up firmware written by firmgen for tests and the demo; no phone's data.\r\n";
  for (const GeneratedFirmware& g : firmwares) {
    for (const std::string& line : g.descriptionLines) out += line + "\r\n";
  }
  for (const std::string& line : sections) out += line + "\r\n";
  return out;
}

// Writes fixed header and end records around one S3 record per 16 bytes, each with a 4-byte
// address. The last record may be shorter.
std::string SRecordText(std::span<const std::uint8_t> image, std::uint32_t baseAddress) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "S00600004844521B\r\n";
  // Each full record is 48 characters: "S3", count 2, address 8, data 32, checksum 2 and CRLF 2.
  out.reserve(out.size() + image.size() / 16 * 48 + 64);
  auto hexByte = [&](std::uint32_t b) {
    out += kDigits[(b >> 4) & 0xF];
    out += kDigits[b & 0xF];
  };
  for (std::size_t at = 0; at < image.size(); at += 16) {
    const std::size_t n = std::min<std::size_t>(16, image.size() - at);
    const std::uint32_t address = baseAddress + static_cast<std::uint32_t>(at);
    // The count covers the 4 address bytes, the data and the checksum byte, so an 8-byte tail
    // record has count 13, written "0D".
    const std::uint32_t count = static_cast<std::uint32_t>(n) + 5;
    std::uint32_t sum = count;
    out += "S3";
    hexByte(count);
    for (int shift = 24; shift >= 0; shift -= 8) {
      const std::uint32_t b = (address >> shift) & 0xFF;
      sum += b;
      hexByte(b);
    }
    for (std::size_t i = 0; i < n; ++i) {
      sum += image[at + i];
      hexByte(image[at + i]);
    }
    // The checksum is the ones' complement of the low byte of the sum of the count, address and
    // data bytes.
    hexByte(0xFF - (sum & 0xFF));
    out += "\r\n";
  }
  out += "S705A002000058\r\n";
  return out;
}

// The first failing write stops the run and its status is returned. The description is written
// last, after every image and S-record file.
Status WriteFirmwareFiles(std::span<const GeneratedFirmware> firmwares, const std::filesystem::path& folder,
                          const std::string& descriptionName, bool alsoSRecord, std::span<const std::string> sections) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Status::Fail("Cannot create the folder " + folder.string() + ": " + ec.message());
  for (const GeneratedFirmware& g : firmwares) {
    const std::filesystem::path image = folder / g.spec.fileName;
    if (Status s = WriteFileAtomic(image, g.image); !s) return s;
    if (alsoSRecord) {
      std::filesystem::path srec = image;
      // The S-record copy shares the image's stem with the extension ".s3".
      srec.replace_extension(".s3");
      if (Status s = WriteFileAtomic(srec, SRecordText(g.image, g.spec.baseAddress)); !s) return s;
    }
  }
  return WriteFileAtomic(folder / descriptionName, DescriptionText(firmwares, sections));
}

// Writes two images of the same spec, the second turned into a little-endian "D500" image with its
// own id, file name and seed. Their shared description is written into "Firmwares", and the skin
// next to it.
Status WriteDemoFolder(const std::filesystem::path& folder, const FirmwareSpec& spec,
                       std::span<const std::string> sections) {
  std::vector<GeneratedFirmware> firmwares;
  firmwares.push_back(Generate(spec));
  FirmwareSpec le = spec;
  le.id = "DMOB500";
  le.mode = "D500";
  le.fileName = "demo_le.bin";
  le.seed = 2;
  firmwares.push_back(Generate(le));
  const std::filesystem::path dir = folder / "Firmwares";
  if (Status s = WriteFirmwareFiles(firmwares, dir, "DEMO_DMOA100.rxt", false, sections); !s) return s;
  const ScreenSpec& screen = firmwares[0].spec.screen;
  if (!screen.skinFile.empty()) {
    if (Status s = WriteFileAtomic(folder / screen.skinFile, SkinBitmapFile(screen.width, screen.height)); !s) return s;
  }
  // The first image once more as S-records; its base is a multiple of 1 MiB, as the reader needs.
  return WriteFileAtomic(dir / "demo.s3", SRecordText(firmwares[0].image, firmwares[0].spec.baseAddress));
}

// A small file system whose entries include awkward cases: a name that looks like a listing
// keyword, a path whose case differs from the folder list, and a name with non-ASCII bytes.
TfsSpec DemoTfsSpec() {
  TfsSpec spec;
  spec.comments = {"# made by firmgen"};
  spec.folders = {"/java", "/melodies/", "/pictures", "/pictures/icons", "/drm/"};
  spec.dirLines = {"<dir name=\"/java\" desc=\"Java\">",
                   "<dir name=\"/melodies\" desc=\"Melodies\" ext=\"mel\" mask=\"melody$$\" maxfiles=\"4\">",
                   "<dir name=\"/pictures\" desc=\"Pictures\">"};
  auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  // 32 bytes of 0xFF with the title at the start, then the 18 bytes below, 50 bytes in all.
  std::vector<std::uint8_t> mel(32, 0xFF);
  const std::string_view title = "Ring";
  std::copy(title.begin(), title.end(), mel.begin());
  const std::vector<std::uint8_t> smaf = {'M', 'M', 'M', 'D', 0, 0, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE};
  mel.insert(mel.end(), smaf.begin(), smaf.end());
  std::vector<std::uint8_t> raw;
  const std::vector<std::uint32_t> rgb = DrawPattern(Pattern::Checkerboard, 8, 4, false);
  // 8x4 pixels at 16 bpp give 64 bytes, which the file's description line announces with height 0.
  raw = EncodeRaw(rgb, 8, 4, 16, false);
  spec.files = {
      {"/java/game_suite.jad", bytes("MIDlet-Name: Demo Game\r\nMIDlet-Jar-URL: game_suite.jar\r\n"), ""},
      {"/java/game_suite.jar", bytes("PK\x03\x04 not really a jar"), ""},
      {"/melodies/melody01.mel", mel, ""},
      {"/pictures/wall.raw", raw, "desc=\"Wallpaper\" type=\"ani\" width=\"8\" height=\"0\" bpp=\"16\""},
      {"/pictures/END_DIR.txt", bytes("a file named like a keyword"), ""},
      {"/Pictures/icons/i\xC3\xA7on.bin", bytes("\x01\x02\x03"), ""},
  };
  return spec;
}

// Listing lines read "KEY : value" and end in CRLF. File bytes are joined in list order with no
// padding, so each file starts at the sum of the earlier FILE_SIZE values.
GeneratedTfs GenerateTfs(const TfsSpec& spec) {
  GeneratedTfs g;
  g.spec = spec;
  std::string& cfg = g.listing;
  auto line = [&cfg](const std::string& text) { cfg += text + "\r\n"; };
  for (const std::string& c : spec.comments) line(c);
  line("TFSVERSION : " + spec.version);
  line("NUM_DIR : " + std::to_string(spec.folders.size()));
  line("MAXFILES : " + std::to_string(spec.maxFiles));
  line("SET_DIR");
  for (const std::string& d : spec.folders) line("DIR_NAME : " + d);
  line("END_DIR");
  line("SET_FILE");
  for (const TfsFileSpec& f : spec.files) {
    line("FILE_NAME : " + f.name);
    line("FILE_SIZE : " + std::to_string(f.bytes.size()));
    g.image.insert(g.image.end(), f.bytes.begin(), f.bytes.end());
  }
  line("END_FILE");
  line("END_TFS");
  std::string head = "<tfs" + Attr("version", spec.version) + Attr("phones", spec.phones);
  if (spec.maxSize != 0) head += Attr("maxsize", std::to_string(spec.maxSize));
  g.descriptionLines.push_back(head + ">");
  for (const std::string& d : spec.dirLines) g.descriptionLines.push_back(" " + d);
  for (const TfsFileSpec& f : spec.files) {
    if (!f.descLine.empty()) g.descriptionLines.push_back(" <file" + Attr("name", f.name) + " " + f.descLine + ">");
  }
  g.descriptionLines.push_back("</tfs>");
  return g;
}

// A failure of create_directories is not checked here; the first failing write returns its status.
// The listing goes next to the image with the extension ".cfg".
Status WriteTfsFiles(const GeneratedTfs& tfs, const std::filesystem::path& folder, const std::string& descriptionName) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path image = folder / tfs.spec.fileName;
  std::filesystem::path cfg = image;
  cfg.replace_extension(".cfg");
  if (Status s = WriteFileAtomic(image, tfs.image); !s) return s;
  if (Status s = WriteFileAtomic(cfg, tfs.listing); !s) return s;
  std::string rxt = "; made by firmgen\r\n";
  for (const std::string& l : tfs.descriptionLines) rxt += l + "\r\n";
  return WriteFileAtomic(folder / descriptionName, rxt);
}

}  // namespace korvan::firmgen

namespace korvan::firmgen {
namespace {

// Each table gets its 16-byte records at pos and then each icon's pixels, aligned to 16. The
// records go into the blobs after the icons, as one block.
void PlaceIconTables(const FirmwareSpec& spec, bool little, std::uint32_t& pos, GeneratedFirmware& g, Blobs& blobs) {
  for (const IconTableSpec& t : spec.iconTables) {
    PlacedIconTable placed;
    placed.offset = pos;
    std::vector<std::uint8_t> records(16 * t.icons.size(), 0);
    pos = Align(pos + static_cast<std::uint32_t>(records.size()), 16);
    for (std::size_t i = 0; i < t.icons.size(); ++i) {
      const IconSpec& s = t.icons[i];
      // Icon i's record sits at the table offset plus 16 * i; its pixels go at the current pos.
      PlacedIcon icon{s, placed.offset + static_cast<std::uint32_t>(16 * i), pos, RawSize(s.width, s.height, s.bpp),
                      DepthCode(s.bpp), DrawPattern(s.pattern, s.width, s.height, false)};
      std::uint8_t* r = records.data() + 16 * i;
      // The record is built in its own vector because Put writes into a vector, then copied into
      // the table block.
      std::vector<std::uint8_t> rec(16, 0);
      Put(rec, 0, s.left, 2, little);
      Put(rec, 2, s.top, 2, little);
      Put(rec, 4, s.width, 2, little);
      Put(rec, 6, s.height, 2, little);
      // The size is a 2-byte word, e.g. 24x24 at 24 bpp gives 1728. The pointer at 12 is the image
      // offset, with no base added.
      Put(rec, 8, icon.size, 2, little);
      rec[10] = icon.depthCode;
      Put(rec, 12, icon.offset, 4, little);
      std::copy(rec.begin(), rec.end(), r);
      blobs.emplace_back(icon.offset, EncodeRaw(icon.rgb, s.width, s.height, s.bpp, false));
      pos = Align(pos + icon.size, 16);
      placed.icons.push_back(std::move(icon));
    }
    blobs.emplace_back(placed.offset, std::move(records));
    g.iconTables.push_back(std::move(placed));
  }
}

// Uses the same page layout as 1 bpp pictures: width * ceil(height / 8) bytes, so a 5x12 glyph
// takes 10.
std::vector<std::uint8_t> GlyphPages(const DrawnGlyph& glyph) {
  const int pages = (glyph.height + 7) / 8;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(glyph.width) * pages, 0);
  for (int y = 0; y < glyph.height; ++y)
    for (int x = 0; x < glyph.width; ++x)
      if (glyph.Ink(x, y)) out[static_cast<std::size_t>(x + (y / 8) * glyph.width)] |= static_cast<std::uint8_t>(1u << (y % 8));
  return out;
}

// Classic fonts get a table of 4-byte pointers to each font's range list and a byte per font
// height. Each list holds 16-byte range records and 16 zero bytes. Indexed ("C100") fonts get
// 48-byte records with the name (up to 31 bytes) and pointers at 32 + 4r to 20-byte charset
// records, which leaves room for four.
void PlaceFonts(const std::vector<FontSpec>& fonts, const std::string& mode, std::uint32_t base, std::uint32_t& pos,
                PlacedFonts& out, Blobs& blobs) {
  if (fonts.empty()) return;
  const bool little = mode == "C100" || mode == "D500";
  const bool indexed = mode == "C100";
  out.tableOffset = pos;
  const std::uint32_t recordLength = indexed ? 48 : 4;
  std::vector<std::uint8_t> table(recordLength * fonts.size(), 0);
  pos = Align(pos + static_cast<std::uint32_t>(table.size()), 16);
  std::vector<std::uint8_t> heights;
  if (!indexed) {
    out.heightOffset = pos;
    for (const FontSpec& f : fonts) heights.push_back(static_cast<std::uint8_t>(f.height));
    pos = Align(pos + static_cast<std::uint32_t>(heights.size()), 16);
  }
  for (std::size_t k = 0; k < fonts.size(); ++k) {
    const FontSpec& f = fonts[k];
    PlacedFont font{f, {}};
    // The range list (classic) or the charset records (indexed).
    const std::uint32_t list = pos;
    const std::uint32_t recordSize = indexed ? 20 : 16;
    // A classic range list has 16 spare zero bytes after its records; indexed lists have none.
    std::vector<std::uint8_t> records(recordSize * f.ranges.size() + (indexed ? 0 : 16), 0);
    pos = Align(pos + static_cast<std::uint32_t>(records.size()), 16);
    for (std::size_t r = 0; r < f.ranges.size(); ++r) {
      const FontRangeSpec& rs = f.ranges[r];
      PlacedFontRange range{rs, list + recordSize * static_cast<std::uint32_t>(r), 0, 0, {}};
      // Only indexed ranges with a cell width are fixed; classic ranges always get an offset
      // table.
      const bool fixed = indexed && rs.cellWidth > 0;
      std::vector<std::uint8_t> data, offsets;
      for (std::uint32_t code = rs.first; code <= rs.last; ++code) {
        DrawnGlyph glyph = DrawGlyph(code, f.height, fixed ? rs.cellWidth : 0);
        const std::uint32_t o = static_cast<std::uint32_t>(data.size());
        // Classic glyph data is a width byte followed by the pages. Each 2-byte offset points at
        // that width byte, relative to the range's glyph data.
        if (!indexed) data.push_back(static_cast<std::uint8_t>(glyph.width));
        const auto pages = GlyphPages(glyph);
        data.insert(data.end(), pages.begin(), pages.end());
        std::vector<std::uint8_t> entry(indexed ? 4 : 2, 0);
        if (indexed) {
          // An indexed entry is 1, the width, then a 2-byte little-endian offset to the glyph's
          // pages.
          entry[0] = 1;
          entry[1] = static_cast<std::uint8_t>(glyph.width);
          Put(entry, 2, o, 2, true);
        } else {
          Put(entry, 0, o, 2, little);
        }
        // Fixed ranges keep no offset table; their record stores the cell width and the bytes per
        // glyph instead.
        if (!fixed) offsets.insert(offsets.end(), entry.begin(), entry.end());
        range.glyphs.push_back(std::move(glyph));
      }
      range.glyphData = pos;
      blobs.emplace_back(pos, data);
      pos = Align(pos + static_cast<std::uint32_t>(data.size()), 16);
      if (!fixed) {
        range.offsetTable = pos;
        blobs.emplace_back(pos, offsets);
        pos = Align(pos + static_cast<std::uint32_t>(offsets.size()), 16);
      }
      std::uint8_t* rec = records.data() + recordSize * r;
      std::vector<std::uint8_t> bytes(recordSize, 0);
      if (indexed) {
        bytes[0] = 1;  // a charset record never starts with a zero word
        bytes[3] = static_cast<std::uint8_t>(fixed ? rs.cellWidth : 0);
        bytes[4] = static_cast<std::uint8_t>(f.height);
        // Bytes per glyph is the cell width times the pages, e.g. cell width 6 and height 12 give
        // 12.
        bytes[5] = static_cast<std::uint8_t>(fixed ? rs.cellWidth * ((f.height + 7) / 8) : 0);
        Put(bytes, 6, rs.first, 2, true);
        Put(bytes, 8, rs.last, 2, true);
        // Indexed records are little-endian whatever the mode, and fixed ranges store 0 for the
        // offset table.
        Put(bytes, 12, fixed ? 0 : range.offsetTable + base, 4, true);
        Put(bytes, 16, range.glyphData + base, 4, true);
      } else {
        Put(bytes, 0, rs.first, 2, little);
        Put(bytes, 2, rs.last, 2, little);
        Put(bytes, 4, range.glyphData + base, 4, little);
        Put(bytes, 8, range.offsetTable + base, 4, little);
      }
      std::copy(bytes.begin(), bytes.end(), rec);
      font.ranges.push_back(std::move(range));
    }
    // The range list's blob sits where the list was reserved, before this font's glyph data.
    blobs.emplace_back(list, std::move(records));
    if (indexed) {
      std::uint8_t* rec = table.data() + recordLength * k;
      std::copy_n(f.name.begin(), std::min<std::size_t>(f.name.size(), 31), rec);
      for (std::size_t r = 0; r < f.ranges.size(); ++r) {
        std::vector<std::uint8_t> ptr(4, 0);
        // Each pointer is a device address (list + 20r + base), the same place as the charset
        // record for range r.
        Put(ptr, 0, list + 20 * static_cast<std::uint32_t>(r) + base, 4, true);
        std::copy(ptr.begin(), ptr.end(), rec + 32 + 4 * r);
      }
    } else {
      std::vector<std::uint8_t> ptr(4, 0);
      Put(ptr, 0, list + base, 4, little);
      std::copy(ptr.begin(), ptr.end(), table.data() + 4 * k);
    }
    out.fonts.push_back(std::move(font));
  }
  blobs.emplace_back(out.tableOffset, std::move(table));
  if (!heights.empty()) blobs.emplace_back(out.heightOffset, std::move(heights));
}

}  // namespace

// Runs PlaceFonts from `at` without an image and returns the end offset, the placed fonts and
// their blobs.
LaidOutFonts LayOutFonts(const std::vector<FontSpec>& fonts, std::uint32_t at, std::uint32_t baseAddress,
                         const std::string& mode) {
  LaidOutFonts out;
  out.end = at;
  PlaceFonts(fonts, mode, baseAddress, out.end, out.placed, out.blobs);
  return out;
}

}  // namespace korvan::firmgen
