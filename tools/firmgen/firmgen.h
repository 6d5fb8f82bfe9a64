// The synthetic firmware generator: small made-up images with raw pictures, a picture table, an
// id and a free area, and the matching description lines. Nothing in them comes from a phone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "firmgen/lang_tables.h"
#include "firmgen/setting_tables.h"
#include "platform/status.h"

namespace korvan::firmgen {

// The family prefix of every generated id (the first three characters).
inline constexpr const char* kFamilyPrefix = "DMO";

enum class Pattern { HorizontalGradient, VerticalGradient, Checkerboard, Disc, Stripes };

struct PictureSpec {
  std::string title;
  std::uint16_t width = 16;
  std::uint16_t height = 16;
  int bpp = 16;  // 1, 8, 12, 16, 18 or 24
  Pattern pattern = Pattern::HorizontalGradient;
  bool swap = false;  // 16 bpp only: big-endian pixels (swap="1")
};

// An `iconstable`: records of 16 bytes (u16 left 0, top 2, width 4, height 6, size 8, the depth
// code byte at 10, the u32 image offset of the pixels at 12) and the icons' pixels after them.
// Depth codes: 8 bits 1, 16 bits 2, 18 bits 3, 24 bits 4.
struct IconSpec {
  std::string title;
  std::uint16_t left = 0, top = 0, width = 16, height = 16;
  int bpp = 16;
  Pattern pattern = Pattern::Disc;
};
struct IconTableSpec {
  std::string title = "Icons";
  std::string type = "bigicons";
  std::string back;  // a preview part "tree path;frame;x,y", "" for none
  std::string lang;  // the title rule, "" for none
  std::vector<IconSpec> icons;
};

// Bitmap fonts: on "C100" images the indexed layout (font records of 48 bytes with the name at 0
// and the charset address list at 32; charset records of 20 bytes), otherwise the classic one (a
// table of u32 range-list addresses, a height byte per font, range records of 16 bytes).
struct FontRangeSpec {
  std::uint16_t first = 0x20;
  std::uint16_t last = 0x7F;
  int cellWidth = 0;  // indexed layout: > 0 gives fixed cells of this width
};
struct FontSpec {
  std::string name = "Font";
  int height = 10;
  std::vector<FontRangeSpec> ranges;
};

// The phone screen: a `screen` element and, written beside the firmware folder, its skin.
struct ScreenSpec {
  int width = 0;  // 0: no screen element
  int height = 0;
  std::string skinFile;  // in the program folder
};

struct FirmwareSpec {
  std::string id = "DMOA100";
  bool idAsData = false;          // write the id as "data:" + hex pairs
  std::uint32_t idOffset = 0x100;
  std::string mode;               // "", "C100" or "D500"
  std::uint32_t baseAddress = 0;
  std::string fileName = "demo.bin";  // the bin element's name attribute
  std::uint32_t dataStart = 0x1000;   // pictures start here; below it lies filler and the id
  std::uint32_t freeSize = 0x10000;   // bytes of free area
  // 0: the file ends where the free area begins. Otherwise the file is padded with zeros to this
  // size (the free area then lies inside the file, as in a whole-flash dump).
  std::uint32_t fileSize = 0;
  std::vector<PictureSpec> pictures;       // img lines in a group
  std::vector<PictureSpec> tablePictures;  // entries of one pictable (all of one depth)
  LanguageTablesSpec languages;            // language tables and an operator list after the pictures
  SettingTablesSpec settings;              // melodies, key bindings and colour themes after those
  int defaultLanguage = -1;                // the bin line's deflang; -1: none
  std::vector<IconTableSpec> iconTables;   // after the languages
  std::vector<FontSpec> fonts;             // one `fonttable` after the icons
  ScreenSpec screen;
  // A `menus` element: two slots, a menu item whose record chain names two commands (strings 5
  // and 6 of the main table), and a string count that leaves the table's last ten entries free.
  bool menus = false;
  // The phone's software-version text (UTF-8); "" for none. "S/W Version" stands right before
  // the id, followed after the id by a pointer to it (big-endian unless "D500") and, in the image
  // byte order, a pointer to this text.
  std::string softwareVersion;
  std::uint32_t seed = 1;
};

struct PlacedPicture {
  PictureSpec spec;
  std::uint32_t offset = 0;  // image offset of the pixels
  std::uint32_t size = 0;    // bytes
  std::vector<std::uint32_t> rgb;  // the drawn 0xRRGGBB pixels, rows from the top
};

// Records of `recordLength` bytes: u16 width at ofsWidth, u16 height at ofsHeight and the u32
// device address of the pixels at ofsPtr, in the image byte order.
struct PictureTable {
  std::uint32_t offset = 0;
  std::uint32_t recordLength = 8;
  std::uint32_t ofsWidth = 0;
  std::uint32_t ofsHeight = 2;
  std::uint32_t ofsPtr = 4;
  int bpp = 16;
  std::vector<PlacedPicture> entries;
};

struct PlacedIcon {
  IconSpec spec;
  std::uint32_t record = 0;
  std::uint32_t offset = 0;  // of the pixels
  std::uint32_t size = 0;
  std::uint8_t depthCode = 0;
  std::vector<std::uint32_t> rgb;
};
struct PlacedIconTable {
  std::uint32_t offset = 0;
  std::vector<PlacedIcon> icons;
};

// A glyph as drawn: width x height, true = ink, rows from the top.
struct DrawnGlyph {
  int width = 0;
  int height = 0;
  std::vector<bool> ink;
  bool Ink(int x, int y) const { return ink[static_cast<std::size_t>(y) * width + x]; }
};
struct PlacedFontRange {
  FontRangeSpec spec;
  std::uint32_t record = 0;     // range record or charset record
  std::uint32_t glyphData = 0;
  std::uint32_t offsetTable = 0;  // 0 for fixed cells
  std::vector<DrawnGlyph> glyphs;  // one per code
};
struct PlacedFont {
  FontSpec spec;
  std::vector<PlacedFontRange> ranges;
};
struct PlacedFonts {
  std::uint32_t tableOffset = 0;
  std::uint32_t heightOffset = 0;  // classic layout
  std::vector<PlacedFont> fonts;
};

// Fonts laid out from image offset `at` (a multiple of 16) in the layout of `mode` for an image
// based at `baseAddress`: where they lie, and the bytes to place there.
struct LaidOutFonts {
  PlacedFonts placed;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> blobs;  // image offset, bytes
  std::uint32_t end = 0;  // the first offset after them (a multiple of 16)
};
LaidOutFonts LayOutFonts(const std::vector<FontSpec>& fonts, std::uint32_t at, std::uint32_t baseAddress,
                         const std::string& mode);

// The glyph firmgen draws for a code of a font height; `cellWidth` > 0 fixes the width.
DrawnGlyph DrawGlyph(std::uint32_t code, int height, int cellWidth);
// A 24-bit BMP of the screen skin (a frame and a gradient).
std::string SkinBitmapFile(int width, int height);

struct GeneratedFirmware {
  FirmwareSpec spec;
  std::vector<std::uint8_t> image;  // the file's bytes
  std::uint32_t freeStart = 0;
  std::uint32_t freeEnd = 0;
  std::uint32_t defaultEnd = 0;
  std::vector<PlacedPicture> pictures;
  PictureTable table;
  PlacedLanguages languages;
  PlacedSettings settings;
  std::vector<PlacedIconTable> iconTables;
  PlacedFonts fonts;
  struct PlacedMenus {
    std::uint32_t count = 0;  // offset of the u32 string count
    std::uint32_t slotPair = 0;  // two u32 slots
    std::uint32_t chain = 0;  // the menu item's first record
    std::uint32_t first = 0, second = 0;  // the two commands' targets
  } menus;
  struct PlacedSoftwareVersion {
    std::uint32_t marker = 0;  // "S/W Version"
    std::uint32_t slot = 0;    // the pointer to the text
    std::uint32_t text = 0;
  } softwareVersion;  // all 0 without one
  std::vector<std::string> descriptionLines;  // one bin element, no line ends
};

// The standard set: one picture of each raw depth, a table of four 16-bit pictures, three
// languages of strings with an operator list after them, a melody table, key bindings, colour
// themes and a software version.
FirmwareSpec DemoSpec();
// The demo folder's images: the standard set, then an icon table of five depths, two classic
// fonts and a 128 x 160 phone screen with its skin.
FirmwareSpec DemoFolderSpec();
GeneratedFirmware Generate(const FirmwareSpec& spec);

// A description file: a comment line, the bin elements and then `sections` (lines of the
// description's other sections), CR LF line ends.
std::string DescriptionText(std::span<const GeneratedFirmware> firmwares, std::span<const std::string> sections = {});
// S-record form: "S00600004844521B", S3 records of 16 data bytes at base + offset, checksums,
// "S705A002000058"; CR LF line ends.
std::string SRecordText(std::span<const std::uint8_t> image, std::uint32_t baseAddress);

// 0xRRGGBB pixels of a pattern (black and white only when `mono`).
std::vector<std::uint32_t> DrawPattern(Pattern pattern, int width, int height, bool mono);
// Raw pixels as the phone keeps them (mono pages for 1 bpp, black written as `monoPolarity`).
std::vector<std::uint8_t> EncodeRaw(std::span<const std::uint32_t> rgb, int width, int height, int bpp,
                                    bool swap, int monoPolarity = 1);
std::uint32_t RawSize(int width, int height, int bpp);

// Writes `<folder>/<image name>` (the spec's fileName), optionally the S-record twin (same stem,
// ".s3") and `<folder>/<descriptionName>` holding every firmware's bin element, then `sections`.
Status WriteFirmwareFiles(std::span<const GeneratedFirmware> firmwares, const std::filesystem::path& folder,
                          const std::string& descriptionName, bool alsoSRecord,
                          std::span<const std::string> sections = {});

// The demo's images: Firmwares/demo.bin, demo.s3 (the same image as S-records), demo_le.bin (a
// little-endian D500 variant) and Firmwares/DEMO_DMOA100.rxt describing them (followed by
// `sections`), all made from `spec`, and the phone screen's skin when the spec has one.
Status WriteDemoFolder(const std::filesystem::path& folder, const FirmwareSpec& spec = DemoSpec(),
                       std::span<const std::string> sections = {});

// A TFS pair: the ".tfs" bytes (the files back to back), its ".cfg" listing and a `tfs`
// description section for it.
struct TfsFileSpec {
  std::string name;  // full path, UTF-8
  std::vector<std::uint8_t> bytes;
  std::string descLine;  // the `file` element's attributes after name="..." ("" for no line)
};

struct TfsSpec {
  std::string fileName = "demo.tfs";
  std::string version = "TFS4.0 DEMO";
  std::string phones = "DEMO";
  std::uint32_t maxFiles = 100;
  std::uint64_t maxSize = 0;  // 0: no maxsize attribute
  std::vector<std::string> folders;     // DIR_NAME values as written
  std::vector<std::string> dirLines;    // `dir` elements inside the section
  std::vector<TfsFileSpec> files;
  std::vector<std::string> comments;    // "#" lines
};

struct GeneratedTfs {
  TfsSpec spec;
  std::vector<std::uint8_t> image;            // the ".tfs" bytes
  std::string listing;                        // the ".cfg" bytes, CR LF
  std::vector<std::string> descriptionLines;  // `tfs` ... `</tfs>`, no line ends
};

// Folders for Java, melodies (a "melody$$" folder of 4), pictures with a raw picture, and a few
// files, one of them named like a keyword ("END_DIR.txt").
TfsSpec DemoTfsSpec();
GeneratedTfs GenerateTfs(const TfsSpec& spec);
// Writes `<folder>/<fileName>`, the ".cfg" beside it and `<folder>/<descriptionName>`.
Status WriteTfsFiles(const GeneratedTfs& tfs, const std::filesystem::path& folder, const std::string& descriptionName);

}  // namespace korvan::firmgen
