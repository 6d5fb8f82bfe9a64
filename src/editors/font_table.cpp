/*
 * Reads and rewrites the bitmap fonts of a firmware image, whose glyphs are stored as columns of
 * 8-row page bytes. A font table line locates each font's list of glyph ranges in the classic or
 * the indexed layout. A range's record gives its codes, height byte and pointers to glyph data
 * and, unless its cells are fixed, to an offset table. WriteGlyphs overwrites glyphs in place
 * where they fit. Otherwise it rebuilds the whole range into moved blocks after undoing an earlier
 * rebuild, and it restores an image snapshot when that fails. Glyph strips carry ranges to and
 * from picture files, one square cell per code.
 */
#include "editors/font_table.h"

#include <algorithm>
#include <cstdio>

#include "core/markup.h"
#include "editors/picture_setup.h"
#include "firmware/moved_blocks.h"
#include "pictures/bmp_file.h"
#include "pictures/picture_files.h"
#include "pictures/picture_limits.h"

namespace korvan {

namespace {

std::uint64_t NumberOr(std::string_view line, std::string_view name, std::uint64_t fallback) {
  const std::uint64_t v = GetTagNumber(line, name);
  // A tag written as 0 counts as absent and also yields the fallback.
  return v == 0 ? fallback : v;
}

std::string Hex4(std::uint32_t v) {
  char buf[8];
  // Only the low 16 bits are printed, as four uppercase hex digits; 0x7F gives "007F".
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

// The slot holds a device pointer. There is no offset when the slot lies outside the used image or
// PointerToOffset rejects the pointer.
std::optional<std::uint64_t> OffsetAt(const FirmwareImage& image, std::uint64_t slot) {
  if (!image.InsideUsed(slot, 4)) return std::nullopt;
  return image.PointerToOffset(*image.ImageReadU32(slot));
}

// Reads outside the used image give 0, an empty page byte, so a glyph running off the end decodes
// as blank columns.
std::uint8_t ByteAt(const FirmwareImage& image, std::uint64_t at) {
  return image.InsideUsed(at, 1) ? *image.ImageReadU8(at) : 0;
}

// This is ceil(height / 8): 12 rows need 2 pages, and 0 rows need none.
int PagesOf(int height) { return (height + 7) / 8; }

// The page bytes of a bitmap: column x of page p holds rows 8p..8p+7, bit n for row 8p+n.
void AppendPages(std::vector<std::uint8_t>& out, const Bitmap& bmp, int width, int pages) {
  for (int p = 0; p < pages; ++p)
    for (int x = 0; x < width; ++x) {
      std::uint8_t b = 0;
      for (int n = 0; n < 8; ++n) {
        const int y = 8 * p + n;
        // Ink is a pixel equal to 0. Rows and columns beyond the bitmap give clear bits, which
        // pads a narrow glyph out to a wider cell.
        if (bmp.contains(x, y) && bmp.Pixel(x, y) == 0) b = static_cast<std::uint8_t>(b | (1u << n));
      }
      out.push_back(b);
    }
}

// The whole used image, to put back when a write cannot be completed.
struct ImageSnapshot {
  std::vector<std::uint8_t> bytes;
  std::uint64_t usedEnd = 0;
  explicit ImageSnapshot(const FirmwareImage& image)
      : bytes(image.usedBytes().begin(), image.usedBytes().end()), usedEnd(image.usedEnd()) {}
  // The snapshot holds the used bytes and used end from construction time. Restore zero-fills
  // everything appended since, shrinks the used end back, and then rewrites the old bytes from
  // offset 0.
  void Restore(FirmwareImage& image) const {
    const std::uint64_t now = image.usedEnd();
    if (now > usedEnd) image.ImageFill(usedEnd, now - usedEnd, 0);
    image.SetUsedEnd(usedEnd);
    image.ImageWriteBytes(0, bytes);
  }
};

// Frees the live block the slot points into (a device-address slot).
bool FreeBlockOfSlot(FirmwareImage& image, std::uint64_t slot) {
  // False when the slot cannot be read or FreeMovedBlock reports no result.
  const auto data = OffsetAt(image, slot);
  return data && FreeMovedBlock(image, *data, SlotKind::DeviceAddress).has_value();
}

// The u32 at `index` of the last 16 bytes of the live block at `data`.
std::optional<std::uint32_t> TrailerWord(const FirmwareImage& image, std::uint64_t data, int index) {
  const auto block = MovedBlockOfData(image, data);
  // Only a live block of at least 16 bytes has a trailer. RebuildRange writes the height, cell
  // width and bytes per glyph there for fixed cells, or the height for an offset table.
  if (!block || block->freed() || block->length < 16) return std::nullopt;
  return image.ImageReadU32(block->dataEnd() - 16 + 4ull * index);
}

void WriteByte(FirmwareImage& image, std::uint64_t at, int value) {
  // Only the low 8 bits of value are written.
  const std::uint8_t b = static_cast<std::uint8_t>(value);
  image.ImageWriteBytes(at, std::span<const std::uint8_t>(&b, 1));
}

// The old glyph's page bytes (pages x width), or nullopt when they are not all inside.
std::optional<std::span<const std::uint8_t>> OldPages(const FirmwareImage& image, std::uint64_t at, int width,
                                                      int pages) {
  const std::uint64_t length = std::uint64_t(width) * std::uint64_t(pages);
  // A zero-size glyph needs no bytes, so this succeeds even where `at` lies outside the image.
  if (length == 0) return std::span<const std::uint8_t>();
  if (!image.InsideUsed(at, length)) return std::nullopt;
  return image.View(at, length);
}

// The result of BuildRange: the range's new glyph bytes, its new offset table entries (none for
// fixed cells), the tallest and widest replacement bitmap, and cellWidth times pages.
struct Rebuilt {
  Status status;
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> table;
  int newHeight = 0;
  int cellWidth = 0;
  int bytesPerGlyph = 0;
};

Rebuilt BuildRange(const FirmwareImage& image, const FontRef& font, const RangeState& range,
                   const std::map<std::uint32_t, const Bitmap*>& glyphs) {
  Rebuilt r;
  const bool classic = font.layout == FontLayout::Classic;
  const int oldPages = PagesOf(range.height);
  int newHeight = 0, cellWidth = 0;
  // Height and cell width come from the replacement bitmaps only; kept glyphs are cut or
  // zero-padded to the new number of pages.
  for (const auto& [code, bmp] : glyphs) {
    newHeight = std::max(newHeight, bmp->height);
    cellWidth = std::max(cellWidth, bmp->width);
  }
  const int pages = PagesOf(newHeight);
  // Each limit is a byte field: the height byte, the classic width byte before each glyph, and the
  // fixed bytes-per-glyph byte. For example, cells 40 wide and 56 rows high need 40 * 7 = 280
  // bytes per glyph and fail.
  if (newHeight > 255 || (classic && cellWidth > 255) || (range.fixedCells && cellWidth * pages > 255)) {
    r.status = Status::Fail("The glyph is too large for this font.");
    return r;
  }
  const std::uint64_t limit = range.fixedCells ? kMaxFixedGlyphData : kMaxOffsetGlyphData;
  r.newHeight = newHeight;
  r.cellWidth = cellWidth;
  r.bytesPerGlyph = cellWidth * pages;
  for (std::uint32_t code = range.first; code <= range.last; ++code) {
    // o is the glyph's offset from the start of the range's data, the value its table entry
    // stores.
    const std::uint64_t o = r.data.size();
    int width = 0;
    if (auto it = glyphs.find(code); it != glyphs.end()) {
      const Bitmap& bmp = *it->second;
      // Fixed cells all take the widest bitmap's width; offset ranges keep each bitmap's own
      // width.
      width = range.fixedCells ? cellWidth : bmp.width;
      if (classic) r.data.push_back(static_cast<std::uint8_t>(width));
      AppendPages(r.data, bmp, width, pages);
    } else {
      const auto at = LocateGlyph(image, font, range, code);
      if (!at) {
        r.status = Status::Fail("A glyph of the range lies outside the image.");
        return r;
      }
      if (range.fixedCells) {
        width = cellWidth;
        // The old cell holds bytesPerGlyph / cellWidth whole pages, capped at the old height's
        // pages. For example, old cells 8 wide with 16 bytes hold 2 pages; copied into cells 10
        // wide with 3 pages, they fill columns 0-7 of pages 0-1 and the rest is zero.
        const int cellPages = range.cellWidth > 0 ? std::min(oldPages, range.bytesPerGlyph / range.cellWidth) : 0;
        const auto old = OldPages(image, at->pages, range.cellWidth, cellPages);
        if (!old) {
          r.status = Status::Fail("A glyph of the range lies outside the image.");
          return r;
        }
        const int copy = std::min(cellWidth, range.cellWidth);
        for (int p = 0; p < pages; ++p)
          for (int x = 0; x < cellWidth; ++x)
            r.data.push_back(p < cellPages && x < copy ? (*old)[static_cast<std::size_t>(p * range.cellWidth + x)] : 0);
      } else {
        width = at->width;
        const auto old = OldPages(image, at->pages, width, oldPages);
        if (!old) {
          r.status = Status::Fail("A glyph of the range lies outside the image.");
          return r;
        }
        if (classic) r.data.push_back(static_cast<std::uint8_t>(width));
        // Rows below the height in the last page are not part of the glyph.
        const int rest = range.height % 8;
        // For example, height 12 leaves 4 rows in the last page, giving mask 0x0F.
        const std::uint8_t lastMask = rest == 0 ? 0xFF : static_cast<std::uint8_t>((1u << rest) - 1);
        for (int p = 0; p < pages; ++p)
          for (int x = 0; x < width; ++x) {
            std::uint8_t b = p < oldPages ? (*old)[static_cast<std::size_t>(p * width + x)] : 0;
            if (p == oldPages - 1) b &= lastMask;
            r.data.push_back(b);
          }
      }
    }
    // Checked after each glyph: the data must stay within the layout's limit, and each glyph start
    // must fit the 16-bit offset of a table entry.
    if (r.data.size() > limit || o > 0xFFFF) {
      r.status = Status::Fail("The rebuilt glyphs do not fit the font's 16-bit offsets.");
      return r;
    }
    if (classic) {
      std::uint8_t entry[2];
      // A classic entry is the 16-bit offset in the image's byte order; the width byte sits in the
      // data, before the glyph's pages.
      image.BufferWriteU16(entry, static_cast<std::uint32_t>(o), 0);
      r.table.insert(r.table.end(), entry, entry + 2);
    } else if (!range.fixedCells) {
      // An indexed entry is 4 bytes: 1, the width, then the offset low byte first, matching
      // LocateGlyph's reads at +1 and +2. Fixed cells need no table, since cell i lies at i *
      // bytesPerGlyph.
      r.table.push_back(1);
      r.table.push_back(static_cast<std::uint8_t>(width));
      r.table.push_back(static_cast<std::uint8_t>(o));
      r.table.push_back(static_cast<std::uint8_t>(o >> 8));
    }
  }
  return r;
}

bool FitsInPlace(const FirmwareImage& image, const FontRef& font, const RangeState& range, std::uint32_t code,
                 const Bitmap& bmp, bool replaceInPlace) {
  // In place only when asked for and while the range's data is still in its original place. The
  // bitmap must also fit the old glyph's width and the range's height, with all the old pages
  // inside the image.
  if (!replaceInPlace || DataInMovedBlock(image, range.glyphData)) return false;
  const auto at = LocateGlyph(image, font, range, code);
  return at && bmp.width <= at->width && bmp.height <= range.height &&
         image.InsideUsed(at->pages, std::uint64_t(at->width) * std::uint64_t(PagesOf(range.height)));
}

// Clears the glyph's ceil(height / 8) pages and sets the ink of the bitmap's common area.
void WriteInPlaceGlyph(FirmwareImage& image, const FontRef& font, const RangeState& range, std::uint32_t code,
                       const Bitmap& bmp) {
  // Only called after FitsInPlace has found the location, so the dereference holds; the glyph
  // keeps its old width.
  const GlyphLocation at = *LocateGlyph(image, font, range, code);
  const int pages = PagesOf(range.height);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(at.width) * static_cast<std::size_t>(pages), 0);
  const int w = std::min(bmp.width, at.width), h = std::min(bmp.height, range.height);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (bmp.Pixel(x, y) == 0) bytes[static_cast<std::size_t>(x + (y / 8) * at.width)] |= static_cast<std::uint8_t>(1u << (y % 8));
  image.ImageWriteBytes(at.pages, bytes);
}

Status RebuildRange(FirmwareImage& image, const FontRef& font, const RangeState& current,
                    const std::map<std::uint32_t, const Bitmap*>& glyphs) {
  // Built before any write, from the glyphs where they sit now, so a failure here leaves the image
  // untouched.
  Rebuilt built = BuildRange(image, font, current, glyphs);
  if (!built.status) return built.status;
  // The blocks record the range as it was before its first rebuild.
  RangeState range = current;
  // An earlier rebuild is undone first and the range reread. The new blocks then replace the
  // original data, and their trailers keep the original values.
  if (RangeInMovedBlock(image, font, range)) {
    if (Status s = RestoreOriginalFont(image, font, range); !s) return s;
    const auto again = ReadGlyphRange(image, font, range.index);
    if (!again) return Status::Fail("The font's range can no longer be read.");
    range = *again;
  }
  std::vector<std::uint8_t> data = std::move(built.data);
  if (range.fixedCells) {
    // Fixed-cell data is padded to 16 bytes and ends with a trailer of the original height, cell
    // width and bytes per glyph, which RestoreOriginalFont reads back.
    data.resize(AlignUp16(data.size()), 0);
    std::uint8_t trailer[16] = {};
    image.BufferWriteU32(trailer, static_cast<std::uint32_t>(range.height), 0);
    image.BufferWriteU32(trailer, static_cast<std::uint32_t>(range.cellWidth), 4);
    image.BufferWriteU32(trailer, static_cast<std::uint32_t>(range.bytesPerGlyph), 8);
    data.insert(data.end(), trailer, trailer + 16);
  }
  const MovedBlockAllocation glyphBlock =
      AllocMovedBlock(image, data, range.glyphSlot, range.glyphData, SlotKind::DeviceAddress);
  if (!glyphBlock) return glyphBlock.status;
  if (range.fixedCells) {
    WriteByte(image, range.record + font.table.offsets.ofsWidth, built.cellWidth);
    WriteByte(image, range.record + font.table.offsets.ofsFixed, built.bytesPerGlyph);
  } else {
    std::vector<std::uint8_t> table = std::move(built.table);
    // The table is padded and given a 16-byte trailer whose first word is the original height,
    // which the restore reads with TrailerWord at index 0.
    table.resize(AlignUp16(table.size()) + 16, 0);
    image.BufferWriteU32(table, static_cast<std::uint32_t>(range.height), table.size() - 16);
    const MovedBlockAllocation tableBlock =
        AllocMovedBlock(image, table, range.tableSlot, range.offsetTable, SlotKind::DeviceAddress);
    if (!tableBlock) return tableBlock.status;
  }
  // The height byte is written last, only after every block has been placed.
  WriteByte(image, range.heightByte, built.newHeight);
  return Status::Ok();
}

}  // namespace

FontTableLine ReadFontTable(std::string_view line) {
  FontTableLine t;
  // reclen is read as a leading decimal number; the other numeric tags go through GetTagNumber.
  t.ofs = GetTagNumber(line, "ofs");
  t.reclen = LeadingDecimal(GetTagAttr(line, "reclen"));
  t.heightOfs = GetTagNumber(line, "heightofs");
  t.charsets = GetTagAttr(line, "charsets");
  IndexedFontOffsets& o = t.offsets;
  // Offsets not given, or given as 0, keep the IndexedFontOffsets defaults.
  const IndexedFontOffsets d;
  o.ofsPtr1 = NumberOr(line, "ofsptr1", d.ofsPtr1);
  o.cnt1 = NumberOr(line, "cnt1", d.cnt1);
  o.ofsWidth = NumberOr(line, "ofswidth", d.ofsWidth);
  o.ofsHeight = NumberOr(line, "ofsheight", d.ofsHeight);
  o.ofsFixed = NumberOr(line, "ofsfixed", d.ofsFixed);
  o.ofsFrom = NumberOr(line, "ofsfrom", d.ofsFrom);
  o.ofsTo = NumberOr(line, "ofsto", d.ofsTo);
  o.ofsNdx = NumberOr(line, "ofsndx", d.ofsNdx);
  o.ofsFont = NumberOr(line, "ofsfont", d.ofsFont);
  return t;
}

FontLayout FontLayoutOf(const FirmwareImage& image) {
  return image.modeC100() ? FontLayout::Indexed : FontLayout::Classic;
}

FontOpenResult OpenFont(const FirmwareImage& image, std::string_view line, std::uint32_t item) {
  FontOpenResult r;
  FontRef& f = r.font;
  f.layout = FontLayoutOf(image);
  f.table = ReadFontTable(line);
  const auto unreachable = [&r] {
    r.status = Status::Fail("The font's range list lies outside the image.");
    return r;
  };
  // item is 1-based, so 0 names no font.
  if (item == 0) return unreachable();
  f.number = item - 1;
  if (f.layout == FontLayout::Classic) {
    // The classic table is a list of pointers, reclen bytes each (4 when unset). Font 0's entry is
    // at ofs; each later font moves one step and then past any zero entries, so entries ofs, 0, P
    // give font 1 the pointer P.
    const std::uint64_t step = f.table.reclen == 0 ? 4 : f.table.reclen;
    std::uint64_t at = f.table.ofs;
    for (std::uint32_t k = 1; k <= f.number; ++k) {
      at += step;
      while (image.InsideUsed(at, 4) && *image.ImageReadU32(at) == 0) at += step;
      if (!image.InsideUsed(at, 4)) return unreachable();
    }
    const auto list = OffsetAt(image, at);
    // The list pointer must land inside the used image.
    if (!list || *list >= image.usedEnd()) return unreachable();
    f.listOffset = *list;
    for (std::uint64_t rec = f.listOffset; f.ranges.size() < kMaxGlyphRanges && image.InsideUsed(rec, 16); rec += 16) {
      // Records are 16 bytes, starting with the first and last codes as u16. A record whose first
      // four bytes are zero ends the list, as do kMaxGlyphRanges records or the image's end.
      if (*image.ImageReadU32(rec) == 0) break;
      f.ranges.push_back({*image.ImageReadU16(rec), *image.ImageReadU16(rec + 2), rec});
    }
  } else {
    const IndexedFontOffsets& o = f.table.offsets;
    // Indexed: the font's record at ofs + reclen * number holds 4-byte charset pointers from
    // ofsPtr1 to the record's end. Each range's record is the charset's address.
    f.listOffset = f.table.ofs + f.table.reclen * f.number + o.ofsPtr1;
    const std::uint64_t room = f.table.reclen >= o.ofsPtr1 ? f.table.reclen - o.ofsPtr1 : 0;
    for (std::uint64_t d = 0; d < room && f.ranges.size() < kMaxGlyphRanges; d += 4) {
      // A zero address is a null pointer, not a record at the image's first byte.
      const std::uint64_t entry = f.listOffset + d;
      if (!image.InsideUsed(entry, 4) || *image.ImageReadU32(entry) == 0) break;
      const auto charset = OffsetAt(image, entry);
      // A charset whose first word is zero, or whose from/to fields lie outside, ends the list.
      if (!charset || !image.InsideUsed(*charset, 4) || *image.ImageReadU32(*charset) == 0) break;
      if (!image.InsideUsed(*charset + o.ofsFrom, 2) || !image.InsideUsed(*charset + o.ofsTo, 2)) break;
      f.ranges.push_back({*image.ImageReadU16(*charset + o.ofsFrom), *image.ImageReadU16(*charset + o.ofsTo), *charset});
    }
  }
  return r;
}

std::vector<std::size_t> ListedRanges(const FontRef& font) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < font.ranges.size(); ++i) {
    const GlyphRange& g = font.ranges[i];
    // Indexed fonts leave out ranges of a single code.
    if (font.layout == FontLayout::Indexed && g.first == g.last) continue;
    out.push_back(i);
  }
  return out;
}

std::string RangeLabel(const FontRef& font, const GlyphRange& range) {
  // Classic fonts look the label up in the comma-separated charsets tag. With
  // "0020-007F=Latin,0400-04FF=Cyrillic", range 0x20-0x7F becomes "0020-007F (Latin)"; keys must
  // use uppercase hex to match.
  std::string label = Hex4(range.first) + "-" + Hex4(range.last);
  if (font.layout != FontLayout::Classic) return label;
  std::string_view charsets = font.table.charsets;
  const std::string key = label + "=";
  std::size_t at = 0;
  while (at < charsets.size()) {
    const std::size_t end = std::min(charsets.find(',', at), charsets.size());
    const std::string_view entry = charsets.substr(at, end - at);
    if (entry.substr(0, key.size()) == key) return label + " (" + std::string(entry.substr(key.size())) + ")";
    at = end + 1;
  }
  return label;
}

std::optional<RangeState> ReadGlyphRange(const FirmwareImage& image, const FontRef& font, std::size_t index) {
  if (index >= font.ranges.size()) return std::nullopt;
  RangeState s;
  s.index = index;
  s.record = font.ranges[index].record;
  if (font.layout == FontLayout::Classic) {
    // A classic record holds the first and last u16, then the glyph data pointer at +4 and the
    // offset table pointer at +8. The height is one byte per font, at heightofs + font number.
    if (!image.InsideUsed(s.record, 12)) return std::nullopt;
    s.first = *image.ImageReadU16(s.record);
    s.last = *image.ImageReadU16(s.record + 2);
    s.glyphSlot = s.record + 4;
    s.tableSlot = s.record + 8;
    const auto data = OffsetAt(image, s.glyphSlot);
    const auto table = OffsetAt(image, s.tableSlot);
    if (!data || !table) return std::nullopt;
    s.glyphData = *data;
    s.offsetTable = *table;
    s.heightByte = font.table.heightOfs + font.number;
    if (!image.InsideUsed(s.heightByte, 1)) return std::nullopt;
  } else {
    const IndexedFontOffsets& o = font.table.offsets;
    const std::uint64_t c = s.record;
    if (!image.InsideUsed(c + o.ofsFrom, 2) || !image.InsideUsed(c + o.ofsTo, 2) || !image.InsideUsed(c + o.ofsHeight, 1) ||
        !image.InsideUsed(c + o.ofsWidth, 1) || !image.InsideUsed(c + o.ofsFixed, 1) || !image.InsideUsed(c + o.ofsNdx, 4))
      return std::nullopt;
    s.first = *image.ImageReadU16(c + o.ofsFrom);
    s.last = *image.ImageReadU16(c + o.ofsTo);
    s.glyphSlot = c + o.ofsFont;
    s.tableSlot = c + o.ofsNdx;
    const auto data = OffsetAt(image, s.glyphSlot);
    if (!data) return std::nullopt;
    s.glyphData = *data;
    // A zero index pointer means the range has no offset table; only a non-zero one must convert
    // to an offset.
    if (const std::uint32_t ndx = *image.ImageReadU32(s.tableSlot); ndx != 0) {
      const auto table = image.PointerToOffset(ndx);
      if (!table) return std::nullopt;
      s.offsetTable = *table;
    }
    s.heightByte = c + o.ofsHeight;
    s.cellWidth = *image.ImageReadU8(c + o.ofsWidth);
    s.bytesPerGlyph = *image.ImageReadU8(c + o.ofsFixed);
    // A non-zero bytes-per-glyph byte marks fixed cells of cellWidth columns each.
    s.fixedCells = s.bytesPerGlyph > 0;
  }
  if (s.last < s.first) return std::nullopt;
  s.height = *image.ImageReadU8(s.heightByte);
  return s;
}

bool RangeInMovedBlock(const FirmwareImage& image, const FontRef& font, const RangeState& range) {
  if (DataInMovedBlock(image, range.glyphData)) return true;
  // Indexed ranges count as moved by their glyph data alone.
  return font.layout == FontLayout::Classic && range.offsetTable != 0 && DataInMovedBlock(image, range.offsetTable);
}

std::optional<GlyphLocation> LocateGlyph(const FirmwareImage& image, const FontRef& font, const RangeState& range,
                                         std::uint32_t code) {
  if (!range.Contains(code)) return std::nullopt;
  // i is the glyph's index in the range. Code 0x41 in a range from 0x20 is index 33, whose classic
  // entry lies at offsetTable + 66.
  const std::uint64_t i = code - range.first;
  GlyphLocation g;
  if (font.layout == FontLayout::Classic) {
    const std::uint64_t entry = range.offsetTable + 2 * i;
    if (range.offsetTable == 0 || !image.InsideUsed(entry, 2)) return std::nullopt;
    const std::uint64_t glyph = range.glyphData + *image.ImageReadU16(entry);
    if (!image.InsideUsed(glyph, 1)) return std::nullopt;
    g.width = *image.ImageReadU8(glyph);
    // A classic glyph starts with its width byte, and its pages follow.
    g.pages = glyph + 1;
  } else if (range.fixedCells) {
    g.width = range.cellWidth;
    g.pages = range.glyphData + std::uint64_t(range.bytesPerGlyph) * i;
  } else {
    const std::uint64_t entry = range.offsetTable + 4 * i;
    if (range.offsetTable == 0 || !image.InsideUsed(entry, 4)) return std::nullopt;
    g.width = *image.ImageReadU8(entry + 1);
    g.pages = range.glyphData + *image.ImageReadU16(entry + 2);
  }
  return g;
}

Bitmap DecodeGlyph(const FirmwareImage& image, const FontRef& font, const RangeState& range, std::uint32_t code) {
  const auto at = LocateGlyph(image, font, range, code);
  // Returns a blank bitmap for a missing, zero-width or zero-height glyph.
  if (!at || at->width <= 0 || range.height <= 0) return Bitmap();
  // White background; set bits become black (0) pixels, the same ink AppendPages reads.
  Bitmap bmp(at->width, range.height, 0xFFFFFF);
  for (int y = 0; y < range.height; ++y)
    for (int x = 0; x < at->width; ++x) {
      const std::uint8_t b = ByteAt(image, at->pages + std::uint64_t(x) + std::uint64_t(y / 8) * std::uint64_t(at->width));
      if (b & (1u << (y % 8))) bmp.SetPixel(x, y, 0);
    }
  return bmp;
}

GlyphWriteResult WriteGlyphs(FirmwareImage& image, const FontRef& font, const RangeState& range,
                             const std::map<std::uint32_t, Bitmap>& glyphs, bool replaceInPlace) {
  GlyphWriteResult r;
  // Glyphs outside the range or empty are skipped; the rest are split into in-place writes and
  // ones needing a rebuild.
  std::map<std::uint32_t, const Bitmap*> rest;
  for (const auto& [code, bmp] : glyphs) {
    if (!range.Contains(code) || bmp.empty()) continue;
    if (!FitsInPlace(image, font, range, code, bmp, replaceInPlace)) rest.emplace(code, &bmp);
  }
  // The snapshot is taken before any write, so a failed rebuild also undoes the in-place glyphs,
  // and inPlace goes back to 0.
  const ImageSnapshot before(image);
  for (const auto& [code, bmp] : glyphs) {
    if (!range.Contains(code) || bmp.empty() || rest.count(code)) continue;
    WriteInPlaceGlyph(image, font, range, code, bmp);
    ++r.inPlace;
  }
  if (!rest.empty()) {
    if (Status s = RebuildRange(image, font, range, rest); !s) {
      before.Restore(image);
      r.inPlace = 0;
      r.status = s;
      return r;
    }
    r.rebuilt = true;
  }
  return r;
}

Status RestoreOriginalFont(FirmwareImage& image, const FontRef& font, const RangeState& range) {
  // Only a range whose glyph data sits in a moved block can be restored; each failure below puts
  // the snapshot back.
  if (!DataInMovedBlock(image, range.glyphData)) return Status::Fail("The font has not been changed.");
  const ImageSnapshot before(image);
  auto fail = [&](const char* why) {
    before.Restore(image);
    return Status::Fail(why);
  };
  std::optional<std::uint32_t> height;
  const bool tableMoved = range.offsetTable != 0 && DataInMovedBlock(image, range.offsetTable);
  // There are four cases. Fixed cells take their height, cell width and bytes per glyph from the
  // glyph block's trailer and write the two record bytes back. A moved table gives the height from
  // its trailer, and both blocks are freed. A classic glyph block alone holds the old table
  // pointer and height. Otherwise the current height stays.
  if (font.layout == FontLayout::Indexed && range.fixedCells) {
    height = TrailerWord(image, range.glyphData, 0);
    const auto cell = TrailerWord(image, range.glyphData, 1);
    const auto bytes = TrailerWord(image, range.glyphData, 2);
    if (!height || !cell || !bytes || !FreeBlockOfSlot(image, range.glyphSlot))
      return fail("The font's moved block cannot be freed.");
    WriteByte(image, range.record + font.table.offsets.ofsWidth, static_cast<int>(*cell));
    WriteByte(image, range.record + font.table.offsets.ofsFixed, static_cast<int>(*bytes));
  } else if (tableMoved) {
    height = TrailerWord(image, range.offsetTable, 0);
    if (!height || !FreeBlockOfSlot(image, range.tableSlot) || !FreeBlockOfSlot(image, range.glyphSlot))
      return fail("The font's moved blocks cannot be freed.");
  } else if (font.layout == FontLayout::Classic) {
    const auto table = TrailerWord(image, range.glyphData, 0);
    height = TrailerWord(image, range.glyphData, 1);
    if (!table || !height || !FreeBlockOfSlot(image, range.glyphSlot))
      return fail("The font's moved block cannot be freed.");
    image.ImageWriteU32(range.tableSlot, *table);
  } else {
    height = static_cast<std::uint32_t>(range.height);
    if (!FreeBlockOfSlot(image, range.glyphSlot)) return fail("The font's moved block cannot be freed.");
  }
  // Only the height's low byte is written.
  WriteByte(image, range.heightByte, static_cast<int>(*height & 0xFF));
  return Status::Ok();
}

int StripCellSide(const RangeState& range) {
  if (range.height > 0) return range.height;
  // Without a height, cells are 8 pixels for the range 0x00-0xFF and 32 for any other range.
  return range.first == 0 && range.last == 0xFF ? 8 : 32;
}

Bitmap DrawGlyphStrip(const FirmwareImage& image, const FontRef& font, const RangeState& range) {
  const int d = StripCellSide(range);
  const int cells = range.last - range.first + 1;
  // The range and the height come from the image: 65536 cells of 255 would need gigabytes.
  if (std::int64_t{cells} * d * d > kMaxPicturePixels) return Bitmap();
  // The strip's background is black. Each cell is d x d, the decoded glyph's white background
  // marks its width for GlyphsFromStrip, and glyphs bigger than d are clipped.
  Bitmap strip(cells * d, d, 0);
  for (int i = 0; i < cells; ++i) {
    const Bitmap glyph = DecodeGlyph(image, font, range, range.first + static_cast<std::uint32_t>(i));
    for (int y = 0; y < std::min(glyph.height, d); ++y)
      for (int x = 0; x < std::min(glyph.width, d); ++x) strip.SetPixel(i * d + x, y, glyph.Pixel(x, y));
  }
  return strip;
}

std::map<std::uint32_t, Bitmap> GlyphsFromStrip(const Bitmap& strip, const RangeState& range) {
  std::map<std::uint32_t, Bitmap> out;
  const int h = strip.height;
  if (h <= 0) return out;
  // Length of the non-black run from x0 along row y, capped at h, which is also the cell width.
  auto run = [&](int x0, int y) {
    int n = 0;
    while (n < h && strip.contains(x0 + n, y) && strip.Pixel(x0 + n, y) != 0) ++n;
    return n;
  };
  for (std::uint32_t code = range.first; code <= range.last; ++code) {
    const std::int64_t x0 = std::int64_t(h) * (code - range.first);
    if (x0 >= strip.width) break;
    const int x = static_cast<int>(x0);
    // An ink pixel in one edge row can end that row's run early, so the longer of the top and
    // bottom runs is used. A glyph 6 wide whose top-left pixel is ink gives runs 0 and 6, so width
    // 6.
    const int width = std::max(run(x, 0), run(x, h - 1));
    // A cell whose first column is black in both edge rows leaves its code out, so that glyph is
    // not written.
    if (width <= 0) continue;
    // Each glyph is as tall as the strip, which becomes the range's height if the range is
    // rebuilt.
    Bitmap glyph(width, h);
    for (int y = 0; y < h; ++y)
      for (int dx = 0; dx < width; ++dx) glyph.SetPixel(dx, y, strip.Pixel(x + dx, y));
    out.emplace(code, std::move(glyph));
  }
  return out;
}

std::filesystem::path StripFileName(const std::filesystem::path& target, const RangeState& range) {
  std::filesystem::path out = target.parent_path();
  // For example, target out/font.bmp and range 0x20-0x7F give out/font_0020-007F.bmp.
  out /= target.stem().string() + "_" + Hex4(range.first) + "-" + Hex4(range.last) + target.extension().string();
  return out;
}

StripNameCodes StripCodesOfName(const std::filesystem::path& file) {
  StripNameCodes codes;
  std::string name = file.stem().string();
  // Uppercased so that lowercase hex in the name reads the same.
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  auto hexDigits = [&](std::size_t end) {
    std::size_t start = end;
    while (start > 0 && std::isxdigit(static_cast<unsigned char>(name[start - 1])) && end - start < 8) --start;
    return start;
  };
  const std::size_t lastStart = hexDigits(name.size());
  if (lastStart == name.size()) return codes;
  codes.last = static_cast<std::uint32_t>(std::stoul(name.substr(lastStart), nullptr, 16));
  // The first code is read only after a '-'. "FONT_0020-007F" gives 0x20 and 0x7F; "GLYPHS7F"
  // gives only a last code, 0x7F.
  if (lastStart > 0 && name[lastStart - 1] == '-') {
    const std::size_t firstStart = hexDigits(lastStart - 1);
    if (firstStart < lastStart - 1)
      codes.first = static_cast<std::uint32_t>(std::stoul(name.substr(firstStart, lastStart - 1 - firstStart), nullptr, 16));
  }
  return codes;
}

std::optional<std::size_t> StripTargetRange(const FontRef& font, const std::vector<std::size_t>& listed,
                                            const std::filesystem::path& file, std::size_t k) {
  const StripNameCodes codes = StripCodesOfName(file);
  // Without both codes, the k-th listed range is used, by file order. With them, the listed range
  // with the same codes is used, the last one if several match, or none.
  if (!codes.first || !codes.last) return k < listed.size() ? std::optional<std::size_t>(listed[k]) : std::nullopt;
  std::optional<std::size_t> target;
  for (std::size_t index : listed)
    if (font.ranges[index].first == *codes.first && font.ranges[index].last == *codes.last) target = index;
  return target;
}

Status ExportGlyphStrip(const FirmwareImage& image, const FontRef& font, const RangeState& range,
                        const std::filesystem::path& target) {
  // The strip goes to a name built from target and the range's codes.
  return WriteBmp1(StripFileName(target, range), DrawGlyphStrip(image, font, range), 0);
}

GlyphStripsExport ExportGlyphStrips(const FirmwareImage& image, const FontRef& font,
                                    const std::filesystem::path& target) {
  GlyphStripsExport out;
  for (std::size_t index : ListedRanges(font)) {
    const auto range = ReadGlyphRange(image, font, index);
    if (!range) {
      // A range that cannot be read, or a strip that cannot be written, is recorded, and the loop
      // goes on with the next range.
      out.failures.emplace_back(kGlyphRangeOutside);
      continue;
    }
    if (Status s = ExportGlyphStrip(image, font, *range, target); !s) {
      out.failures.push_back(s.message);
      continue;
    }
    out.written.emplace_back(font.ranges[index].first, font.ranges[index].last);
  }
  return out;
}

GlyphStripImport ImportGlyphStrip(FirmwareImage& image, const FontRef& font, const RangeState& range,
                                  const std::filesystem::path& file, bool replaceInPlace) {
  GlyphStripImport out;
  Bitmap loaded;
  const PictureLoadResult load = LoadPictureFile(loaded, file);
  if (load.outcome != PictureLoad::Loaded) {
    out.status = Status::Fail(load.status.message.empty() ? "The strip could not be read." : load.status.message);
    return out;
  }
  // read is set once the file has loaded, whatever the write's status.
  out.read = true;
  // One rebuild for the whole strip, not one per glyph.
  out.status = WriteGlyphs(image, font, range, GlyphsFromStrip(InkOnly(loaded), range), replaceInPlace).status;
  // The image is marked modified even when the write failed and the image was put back.
  image.MarkModified();
  return out;
}

Bitmap InkOnly(const Bitmap& bmp) {
  // Only pixels exactly 0 stay black; every other colour becomes white, so grey or coloured pixels
  // count neither as ink nor as cell background.
  Bitmap out(bmp.width, bmp.height, 0xFFFFFF);
  for (int y = 0; y < bmp.height; ++y)
    for (int x = 0; x < bmp.width; ++x)
      if (bmp.Pixel(x, y) == 0) out.SetPixel(x, y, 0);
  return out;
}

}  // namespace korvan
