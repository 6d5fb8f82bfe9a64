#include "firmgen/finder_image.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

#include "core/bitmap.h"
#include "core/smaf_tones.h"
#include "firmgen/image_bytes.h"
#include "pictures/picture_codecs.h"
#include "firmgen/description_text.h"

namespace korvan::firmgen {

namespace {

using namespace std::string_view_literals;

// Where each part lies. The fonts come first, so that their range and height patterns are the
// first ones in the image. The language finder looks for "D500" tables above 5 MiB and for the
// names above 4 MiB, the icon finder from 7 MiB on.
constexpr std::uint32_t kFonts = 0x1000;
constexpr std::uint32_t kPictureTable = 0x20000;
constexpr std::uint32_t kPorted = 0x30000;
constexpr std::uint32_t kHeaders = 0x40000;
constexpr std::uint32_t kMelodies = 0x50000;
constexpr std::uint32_t kMenus = 0x60000;
constexpr std::uint32_t kOperators = 0x70000;
constexpr std::uint32_t kNames = 0x400000;
constexpr std::uint32_t kStringCount = 0x4F0000;
constexpr std::uint32_t kMainTable = 0x500100;
constexpr std::uint32_t kIcons = 0x700000;

std::string_view Chars(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Bitmap Drawn(Pattern pattern, int width, int height) {
  const std::vector<std::uint32_t> rgb = DrawPattern(pattern, width, height, false);
  Bitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.SetPixel(x, y, rgb[static_cast<std::size_t>(y) * width + x]);
  return b;
}

std::vector<std::uint8_t> RawPicture(Pattern pattern, int width, int height, int bpp) {
  return EncodeRaw(DrawPattern(pattern, width, height, false), width, height, bpp, false);
}

// ---- strings ------------------------------------------------------------------------------------

// The first-pass strings of both languages (the first one is each language's own). The captions
// finder looks among them for the main menu's captions, "Call Records" to "WAP Browser", and the
// caller group "Friends"; the menus name their items with the later ones.
constexpr std::string_view kStrings[] = {
    "",  // the held call: "(Held Call)" in English, which the finder anchors on
    "Call Records",  "Network Services", "Sound Settings", "Messages",     "Fun Box",
    "Missed Calls",  "Received Calls",   "Dialled Calls",  "Delete All",   "Call Time",    "Call Costs",
    "Call Diverting", "Ring Tone",       "Text Messages",  "WAP Browser",
    "Family",        "Friends",          "Colleague",      "VIP",          "School",       "Others",
    "Inbox",         "Outbox",           "Phonebook",      "Camera",       "Alarm",        "Calendar",
    "Voice Mail",    "Call Waiting",     "Display",        "Security",
};
constexpr std::uint32_t kSpareStrings = 10;  // after the count: room for new menu titles
constexpr std::uint32_t kStringTotal = std::size(kStrings) + kSpareStrings;

// Language l's first-pass string t.
std::string StringText(std::uint32_t language, std::uint32_t t) {
  if (t == 0) return language == 1 ? "(Held Call)" : "(Call held)";
  if (t < std::size(kStrings)) return std::string(kStrings[t]);
  return "Spare " + std::to_string(t - std::size(kStrings) + 1);
}

// What the string finders and the menu walk call a string: on little-endian images string i is
// entry i of its table, and entry 0 is no string, so text t is string t + 1.
std::uint32_t StringIndex(std::string_view text) {
  const auto at = std::find(std::begin(kStrings) + 1, std::end(kStrings), text);
  return static_cast<std::uint32_t>(at - std::begin(kStrings)) + 1;
}
// Menu records name their strings by ids that count from 1.
std::uint16_t StringId(std::string_view text) { return static_cast<std::uint16_t>(StringIndex(text) + 1); }

// ---- the parts ----------------------------------------------------------------------------------

void PutFonts(ImageBytes& b, FinderImage& out) {
  // Regular, bold and italic 12-pixel fonts follow each other as the phones number them; the
  // table's last entry is not one of the fonts it describes.
  const std::vector<FontSpec> fonts = {
      {"Small", 8, {{0x20, 0x7F, 0}}},         {"Medium", 12, {{0x20, 0x7F, 0}}},
      {"Medium bold", 12, {{0x20, 0x7F, 0}}},  {"Medium italic", 12, {{0x20, 0x7F, 0}}},
      {"Large", 14, {{0x20, 0x7F, 0}, {0xA0, 0xFF, 0}}}, {"Huge", 16, {{0x20, 0x7F, 0}}},
  };
  const LaidOutFonts laid = LayOutFonts(fonts, kFonts, b.base, out.mode);
  for (const auto& [at, bytes] : laid.blobs) b.Put(at, Chars(bytes));
  out.fonts = {laid.placed.tableOffset, laid.placed.heightOffset, static_cast<std::uint32_t>(fonts.size()) - 1};
}

// Records of 8 bytes (width, height, the pictures' device address) of "09" pictures; two 16 x 14
// records in a row mark the table.
void PutPictureTable(ImageBytes& b, FinderImage& out) {
  struct Entry {
    int width, height;
    Pattern pattern;
  };
  const Entry entries[] = {{16, 14, Pattern::Disc},    {16, 14, Pattern::Checkerboard},     {16, 14, Pattern::Stripes},
                           {22, 20, Pattern::Disc},    {22, 20, Pattern::HorizontalGradient}, {30, 24, Pattern::Stripes}};
  std::uint32_t data = kPictureTable + 0x100;
  std::uint32_t record = kPictureTable;
  for (const Entry& e : entries) {
    const PictureEncodeResult encoded = EncodePal09(Drawn(e.pattern, e.width, e.height), e.width, e.height);
    b.U16(record, static_cast<std::uint16_t>(e.width));
    b.U16(record + 2, static_cast<std::uint16_t>(e.height));
    b.Ptr(record + 4, data);
    b.Put(data, Chars(encoded.bytes));
    data = Align16(data + encoded.bytes.size());
    record += 8;
  }
  out.pictureTable = {kPictureTable, static_cast<std::uint32_t>(std::size(entries))};
}

// The other firmware's raw pictures, byte for byte.
void PutPortedPictures(ImageBytes& b, FinderImage& out, const GeneratedFirmware& from) {
  std::uint32_t at = kPorted;
  for (const PlacedPicture& p : from.pictures) {
    b.Put(at, std::string_view(reinterpret_cast<const char*>(from.image.data()) + p.offset, p.size));
    out.ported.push_back({p.spec.title, p.offset, at});
    at = Align16(at + p.size) + 16;
  }
}

// 24-byte picture headers: x, y, width, height, the size, the format code in the kind word's high
// byte, the pixels' device address.
void PutPictureHeaders(ImageBytes& b, FinderImage& out) {
  struct Header {
    int x, y, width, height, bpp;
    Pattern pattern;
  };
  const Header headers[] = {{4, 20, 40, 30, 16, Pattern::VerticalGradient},
                            {44, 60, 32, 32, 8, Pattern::Checkerboard},
                            {0, 100, 48, 36, 18, Pattern::Disc}};
  std::uint32_t data = kHeaders + 0x100;
  std::uint32_t at = kHeaders;
  for (const Header& h : headers) {
    const std::vector<std::uint8_t> pixels = RawPicture(h.pattern, h.width, h.height, h.bpp);
    const std::uint16_t code = h.bpp == 16 ? 6 : h.bpp == 8 ? 10 : 11;
    b.U16(at, static_cast<std::uint16_t>(h.x));
    b.U16(at + 2, static_cast<std::uint16_t>(h.y));
    b.U16(at + 4, static_cast<std::uint16_t>(h.width));
    b.U16(at + 6, static_cast<std::uint16_t>(h.height));
    b.U32(at + 8, static_cast<std::uint32_t>(pixels.size()));
    b.U16(at + 12, static_cast<std::uint16_t>(code << 8));
    b.Ptr(at + 16, data);
    b.Put(data, Chars(pixels));
    out.headers.push_back({data, h.width, h.height, h.bpp});
    data = Align16(data + pixels.size());
    at += 24;
  }
}

// A table of sixteen device addresses of SMAF and MIDI files, zero words before it; the finder
// takes a table found by its headers when it holds fifteen entries or more.
void PutMelodies(ImageBytes& b, FinderImage& out) {
  constexpr std::uint32_t kCount = 16;
  std::uint32_t data = kMelodies + 0x100;
  for (std::uint32_t k = 0; k < kCount; ++k) {
    const std::uint8_t key = static_cast<std::uint8_t>(60 + (k * 5) % 24);
    std::vector<std::uint8_t> file;
    if (k % 4 == 3) {
      file = MakeMidiTune({key, static_cast<std::uint8_t>(key + 4), static_cast<std::uint8_t>(key + 7)}, 48);
    } else {
      const SmafNote notes[] = {{key, 20}, {static_cast<std::uint8_t>(key + 3), 20}, {static_cast<std::uint8_t>(key + 7), 40}};
      file = MakeSmafTone(notes, static_cast<std::uint8_t>(k));
    }
    b.Ptr(kMelodies + 4 * k, data);
    b.Put(data, Chars(file));
    data = Align16(data + file.size());
  }
  out.melodies = {kMelodies, kCount};
}

// The main menu's records (16 bytes, the kind first) in the patterns the menu finder knows, each
// followed by two items and an end record; the items lead to commands that end at once. Slots
// (image offsets) point at the menus beside the slot of the fourth menu and the key block's.
void PutMenus(ImageBytes& b, FinderImage& out) {
  auto record = [&](std::uint64_t at, std::string_view head) {
    b.Put(at, std::string(16, '\0'));
    b.Put(at, head);
  };
  std::uint32_t command = kMenus + 0x800;
  // Two items and the end, from `at` on.
  auto items = [&](std::uint64_t at, std::string_view first, std::string_view second) {
    record(at, "\x51"sv);
    b.U32(at + 8, command);
    b.U16(at + 12, StringId(first));
    record(at + 16, "\x53"sv);
    b.U32(at + 24, command + 16);
    b.U16(at + 28, StringId(second));
    record(at + 32, "\x05"sv);
    record(command, "\x05"sv);
    record(command + 16, "\x05"sv);
    command += 32;
  };
  // The main, second, third, fourth and fifth menu, then the titled key block: the records the
  // finder knows each by, then its items' strings.
  struct Chain {
    std::uint32_t offset;
    std::vector<std::string_view> heads;
    std::string_view first, second;
  };
  const Chain chains[] = {
      {kMenus, {"\xC8"sv, "\x61"sv, "\x60\x17"sv}, "Messages", "Phonebook"},
      {kMenus + 0x100, {"\x61"sv, "\x1D\x05"sv}, "Inbox", "Outbox"},
      {kMenus + 0x200, {"\xC8"sv, "\x60\x09"sv, "\x60\x09"sv}, "Camera", "Display"},
      {kMenus + 0x300, {"\xC8"sv, "\x1D\x0F"sv, "\x1D\x0F"sv}, "Alarm", "Calendar"},
      {kMenus + 0x400, {"\x1D\x0A"sv, "\x1D\x0A"sv, "\x1F\x00"sv}, "Voice Mail", "Call Waiting"},
      {kMenus + 0x500, {"\xC8"sv, "\xA9\x16"sv}, "Security", "Ring Tone"},
  };
  for (const Chain& c : chains) {
    for (std::size_t k = 0; k < c.heads.size(); ++k) record(c.offset + 16 * k, c.heads[k]);
    items(c.offset + 16 * c.heads.size(), c.first, c.second);
  }
  auto& m = out.menus;
  m.main = chains[0].offset;
  m.second = chains[1].offset;
  m.third = chains[2].offset;
  m.fourth = chains[3].offset;
  m.fifth = chains[4].offset;
  const std::uint32_t keyBlock = chains[5].offset;

  // The slot of the fourth menu, with two shortcuts after it; the key block's, with two before.
  const std::uint32_t g = kMenus + 0x604, h = kMenus + 0x648;
  b.U32(g, m.fourth);
  b.U32(g + 4, m.second);
  b.U32(g + 8, m.third);
  b.U32(h, keyBlock);
  b.U32(h - 4, m.fifth);
  b.U32(h - 8, m.main);
  m.keys = "Shortcut 1=" + Hex(g + 4) + ",Shortcut 2=" + Hex(g + 8) + ",i=" + Hex(g) + ",Shortcut 3=" + Hex(h - 4) +
           ",Shortcut 4=" + Hex(h) + ",Shortcut 5=" + Hex(h - 8);
}

// Records of 16 bytes whose first word points at the name; the first three names are the ones
// every operator list holds side by side.
void PutOperators(ImageBytes& b, FinderImage& out) {
  const std::string_view names[] = {"A1", "T-Mobile A", "ONE", "Demo Mobile", "Example Net", "Sample GSM"};
  std::uint32_t text = kOperators + 0x100;
  std::uint32_t record = kOperators;
  for (std::string_view name : names) {
    b.Ptr(record, text);
    b.Put(text, std::string(name) + '\0');
    text += static_cast<std::uint32_t>(name.size()) + 1;
    record += 16;
  }
  out.operators = {kOperators, static_cast<std::uint32_t>(std::size(names))};
}

// "D500" language tables: the main table's entries point at each language's string table (then at
// the second set of tables), the index bytes before it name each language's name record, and
// English, whose table holds "(Held Call)" as its first string, is the second language.
void PutLanguages(ImageBytes& b, FinderImage& out) {
  const std::string_view records[] = {"Deutsch", "English", "Francais", "Italiano", "Automatic"};
  for (std::size_t k = 0; k < std::size(records); ++k) b.NameRecord(kNames + 40 * k, records[k]);
  const std::uint8_t index[] = {4, 1};  // Automatic, English
  b.Put(kMainTable - std::size(index), std::string_view(reinterpret_cast<const char*>(index), std::size(index)));

  LanguageTablesSpec spec;
  spec.languages = {std::string(records[index[0]]), std::string(records[index[1]])};
  spec.strings = kStringTotal;
  spec.secondPass = true;
  spec.text = StringText;
  const PlacedLanguages placed = LayOutLanguages(spec, kMainTable, b.base, out.mode);
  b.Put(placed.recordTable, Chars(placed.bytes));

  // The string count, twelve bytes before the main table's offset written most significant byte
  // first; the strings after the count are spare.
  b.U32(kStringCount, kStringTotal - kSpareStrings);
  b.Put(kStringCount + 12, PackU32(kMainTable, true));

  auto& l = out.languages;
  l.main = kMainTable;
  l.second = kMainTable + 4 * static_cast<std::uint32_t>(std::size(index));
  l.names = spec.languages;
  l.strings = kStringTotal;
  l.stringCount = kStringCount;

  // The captions finder's rules for the icon tables, in the first language: each group of big
  // icons after the menu caption that prefixes it, the group icons from the string before the
  // caller group. It keeps the last index of each string, and the first language's entries run on
  // into the English table after them: its rules name English's copies.
  const std::uint32_t span = (placed.entries[1][0] - placed.entries[0][0]) / 4;
  auto last = [span](std::string_view text) { return span + StringIndex(text); };
  const std::uint32_t menu = last("Call Records");
  const std::string_view firsts[] = {"Missed Calls", "Call Diverting", "Ring Tone", "Text Messages", "WAP Browser"};
  const char* const ranges[] = {"1-37", "38-52", "53-61", "62-70", "71-81"};
  out.captions.bigIcons = "0";
  for (std::size_t k = 0; k < std::size(firsts); ++k)
    out.captions.bigIcons +=
        std::string(";") + ranges[k] + "=" + std::to_string(menu + k) + "," + std::to_string(last(firsts[k]));
  out.captions.groupIcons = "0;1-6=0," + std::to_string(last("Friends") - 1);
}

// Main menu icons in records of 20 bytes (left, top, width, height, size, the depth code at 15,
// the pixels' image offset at 16). A 30 x 30 record before the tables shares its pixels with the
// first big icon; the fourth word that holds them starts the small icons' table.
void PutIcons(ImageBytes& b, FinderImage& out) {
  constexpr int kIconsCount = 6;
  const Pattern patterns[] = {Pattern::Disc, Pattern::Checkerboard, Pattern::Stripes, Pattern::HorizontalGradient,
                              Pattern::VerticalGradient, Pattern::Disc};
  std::uint32_t pixels = kIcons + 0x1000;
  std::array<std::uint32_t, kIconsCount> small{};
  for (int k = 0; k < kIconsCount; ++k) {
    small[k] = pixels;
    const std::vector<std::uint8_t> icon = RawPicture(patterns[k], 30, 30, 8);
    b.Put(pixels, Chars(icon));
    pixels = Align16(pixels + icon.size());
  }
  auto iconRecord = [&](std::uint64_t at, int left, int top, int width, int height, int size, std::uint8_t code,
                        std::uint32_t data) {
    b.Put(at, std::string(20, '\0'));
    b.U16(at + 4, static_cast<std::uint16_t>(left));
    b.U16(at + 6, static_cast<std::uint16_t>(top));
    b.U16(at + 8, static_cast<std::uint16_t>(width));
    b.U16(at + 10, static_cast<std::uint16_t>(height));
    b.U16(at + 12, static_cast<std::uint16_t>(size));
    b.Put(at + 14, std::string(2, static_cast<char>(code)));
    b.U32(at + 16, data);
  };
  constexpr std::uint8_t kDepth8 = 0x0A, kDepth16 = 0x06;
  auto& ic = out.icons;
  ic.big = kIcons + 0x100;
  ic.small = kIcons + 0x300;
  ic.group = kIcons + 0x400;
  ic.count = kIconsCount;
  ic.groupCount = 6;
  iconRecord(kIcons, 49, 30, 30, 30, 900, kDepth8, small[0]);  // the cursor over the first icon
  for (int k = 0; k < kIconsCount; ++k)
    iconRecord(ic.big + 20 * k, 7 + 42 * (k % 3), 30 + 50 * (k / 3), 30, 30, 900, kDepth8, small[k]);
  iconRecord(kIcons + 0x200, 7, 30, 30, 30, 900, kDepth8, small[0]);  // the highlighted icon
  for (int k = 0; k < kIconsCount; ++k) b.U32(ic.small + 4 * k, small[k]);
  for (std::uint32_t k = 0; k < ic.groupCount; ++k) {
    const std::vector<std::uint8_t> icon = RawPicture(patterns[(k + 2) % kIconsCount], 60, 33, 16);
    iconRecord(ic.group + 20 * k, 34, 40, 60, 33, static_cast<int>(icon.size()), kDepth16, pixels);
    b.Put(pixels, Chars(icon));
    pixels = Align16(pixels + icon.size());
  }
}

}  // namespace

FinderImage GenerateFinderImage(const GeneratedFirmware& portFrom) {
  FinderImage out;
  ImageBytes b(kIcons, out.baseAddress, false);
  b.Put(out.idOffset, out.id + '\0');
  PutFonts(b, out);
  PutPictureTable(b, out);
  PutPortedPictures(b, out, portFrom);
  PutPictureHeaders(b, out);
  PutMelodies(b, out);
  PutMenus(b, out);
  PutOperators(b, out);
  PutLanguages(b, out);
  PutIcons(b, out);
  b.bytes.resize((b.bytes.size() + 0xFF) / 0x100 * 0x100, '\0');
  out.image.assign(b.bytes.begin(), b.bytes.end());
  return out;
}

}  // namespace korvan::firmgen
