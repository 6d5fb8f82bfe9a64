// Bitmap fonts of a `fonttable`: the classic layout (a table of range lists, glyphs with a width
// byte and an offset table) and the indexed layout (charset records with an index table or fixed
// cells). Glyphs are read and written as bitmaps (pure black is ink), written in place when they
// fit, otherwise the whole range is rebuilt into moved blocks whose trailers keep the earlier
// height and cell values so that the font can be restored. Everything read from the image is
// checked against its used bytes; a write that cannot be completed changes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bitmap.h"
#include "firmware/firmware_image.h"
#include "platform/status.h"

namespace korvan {

enum class FontLayout { Classic, Indexed };

// The indexed layout's field offsets (0 or absent in the line: these defaults).
struct IndexedFontOffsets {
  std::uint64_t ofsPtr1 = 32;  // in the font record: start of the charset address list
  std::uint64_t cnt1 = 5;
  std::uint64_t ofsWidth = 3;   // byte: cell width of fixed-cell ranges
  std::uint64_t ofsHeight = 4;  // byte: font height
  std::uint64_t ofsFixed = 5;   // byte: bytes per glyph, 0 = index table
  std::uint64_t ofsFrom = 6;    // u16
  std::uint64_t ofsTo = 8;      // u16
  std::uint64_t ofsNdx = 12;    // u32 device address of the index table
  std::uint64_t ofsFont = 16;   // u32 device address of the glyph data
};

struct FontTableLine {
  std::uint64_t ofs = 0;
  std::uint64_t reclen = 0;
  std::uint64_t heightOfs = 0;
  std::string charsets;  // "XXXX-YYYY=name,..."
  IndexedFontOffsets offsets;
};
FontTableLine ReadFontTable(std::string_view line);

// The layout of an image: indexed on "C100" images, classic otherwise.
FontLayout FontLayoutOf(const FirmwareImage& image);

inline constexpr std::size_t kMaxGlyphRanges = 64;
// A rebuilt range's glyph data: offsets are 16-bit; fixed cells have no offsets but one buffer.
inline constexpr std::uint64_t kMaxOffsetGlyphData = 0xFFFF;
inline constexpr std::uint64_t kMaxFixedGlyphData = 0x20000;

struct GlyphRange {
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  std::uint64_t record = 0;  // classic: the range record; indexed: the charset record
};

// One font of the table as the page shows it.
struct FontRef {
  FontLayout layout = FontLayout::Classic;
  FontTableLine table;
  std::uint32_t number = 0;    // 0-based
  std::uint64_t listOffset = 0;
  std::vector<GlyphRange> ranges;
};

struct FontOpenResult {
  Status status;  // !ok: the range list cannot be reached
  FontRef font;
};
// Font `item` (1-based) of the table `line`.
FontOpenResult OpenFont(const FirmwareImage& image, std::string_view line, std::uint32_t item);

// The ranges the list shows (indexes into font.ranges): on the indexed layout a range of one code
// is left out.
std::vector<std::size_t> ListedRanges(const FontRef& font);
// "0020-007F", with " (name)" from the charsets attribute on the classic layout.
std::string RangeLabel(const FontRef& font, const GlyphRange& range);

// One range as it stands in the image.
struct RangeState {
  std::size_t index = 0;
  std::uint16_t first = 0, last = 0;
  std::uint64_t record = 0;
  std::uint64_t glyphData = 0;
  std::uint64_t offsetTable = 0;  // classic offset table or indexed index table; 0 = none
  std::uint64_t heightByte = 0;   // where the height lies
  int height = 0;
  int cellWidth = 0;      // indexed fixed cells
  int bytesPerGlyph = 0;  // indexed: 0 = index table
  std::uint64_t glyphSlot = 0;  // the pointer slots of the glyph data and the offset table
  std::uint64_t tableSlot = 0;
  bool fixedCells = false;
  bool Contains(std::uint32_t code) const { return code >= first && code <= last; }
};
std::optional<RangeState> ReadGlyphRange(const FirmwareImage& image, const FontRef& font, std::size_t index);

// The glyph data (classic: or the offset table) lies in a moved block.
bool RangeInMovedBlock(const FirmwareImage& image, const FontRef& font, const RangeState& range);

struct GlyphLocation {
  int width = 0;
  std::uint64_t pages = 0;  // offset of page 0
};
std::optional<GlyphLocation> LocateGlyph(const FirmwareImage& image, const FontRef& font, const RangeState& range,
                                         std::uint32_t code);
// width x height, white paper and black ink; empty for a zero width or height or an unreachable
// glyph. Bytes outside the used bytes read as paper.
Bitmap DecodeGlyph(const FirmwareImage& image, const FontRef& font, const RangeState& range, std::uint32_t code);

struct GlyphWriteResult {
  Status status;
  int inPlace = 0;       // glyphs written over their old bytes
  bool rebuilt = false;  // the range went into moved blocks
};
// Writes the glyphs (by code) of the range: each one in place when `replaceInPlace` allows it
// and it fits (not wider than the glyph, not taller than the font, data not moved), the rest in
// one rebuild of the whole range. A failure changes no byte.
GlyphWriteResult WriteGlyphs(FirmwareImage& image, const FontRef& font, const RangeState& range,
                             const std::map<std::uint32_t, Bitmap>& glyphs, bool replaceInPlace);

// Frees the range's moved blocks and writes back what their trailers kept. Refused, with nothing
// changed, when the glyph data is not in a moved block.
Status RestoreOriginalFont(FirmwareImage& image, const FontRef& font, const RangeState& range);

// Strip files: cells of side d (the height; for height 0: 8 for 0000-00FF, else 32) side by side;
// empty when the strip would hold more pixels than a picture may.
int StripCellSide(const RangeState& range);
Bitmap DrawGlyphStrip(const FirmwareImage& image, const FontRef& font, const RangeState& range);
// The glyphs a strip holds: each cell's width is the longer run of paper from its left edge on
// the top and on the bottom row; cells of width 0 are left out.
std::map<std::uint32_t, Bitmap> GlyphsFromStrip(const Bitmap& strip, const RangeState& range);
// "<stem>_XXXX-YYYY<ext>" beside the target.
std::filesystem::path StripFileName(const std::filesystem::path& target, const RangeState& range);
// The codes at the end of a strip file's name ("..._0020-007F.bmp"); first is set only when both
// are there.
struct StripNameCodes {
  std::optional<std::uint32_t> first;
  std::optional<std::uint32_t> last;
};
StripNameCodes StripCodesOfName(const std::filesystem::path& file);
// The listed range (an index into the font's ranges) that strip file `k` of an import goes to: the
// one whose codes its name ends with (the last of them), else without codes in its name the k-th
// listed range; nullopt when there is none.
std::optional<std::size_t> StripTargetRange(const FontRef& font, const std::vector<std::size_t>& listed,
                                            const std::filesystem::path& file, std::size_t k);

// The text said of a range whose glyphs cannot be read.
inline constexpr std::string_view kGlyphRangeOutside = "The range's glyphs lie outside the image.";

// The page's strip export: the range's strip as a 1-bit BMP named by StripFileName beside
// `target`.
Status ExportGlyphStrip(const FirmwareImage& image, const FontRef& font, const RangeState& range,
                        const std::filesystem::path& target);
// Every listed range's strip beside `target`, in list order: the ranges written (their codes as
// the font lists them) and, in order, what was said of each one that was not (UTF-8).
struct GlyphStripsExport {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> written;
  std::vector<std::string> failures;
};
GlyphStripsExport ExportGlyphStrips(const FirmwareImage& image, const FontRef& font,
                                    const std::filesystem::path& target);
// The page's strip import: the cells of a picture file written into the range in one rebuild.
struct GlyphStripImport {
  bool read = false;  // the file was a picture; else `status` says why and nothing changed
  Status status;      // the write
};
GlyphStripImport ImportGlyphStrip(FirmwareImage& image, const FontRef& font, const RangeState& range,
                                  const std::filesystem::path& file, bool replaceInPlace);

// A bitmap reduced to pure black ink on white paper (anything not black is paper).
Bitmap InkOnly(const Bitmap& bmp);

}  // namespace korvan
