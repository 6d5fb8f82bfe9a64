// Bitmap fonts reached from a `fonttable` line: the font opened, its ranges and glyphs read and
// drawn as a strip, then one glyph written by a rebuild and the font restored. Input: see
// described_input.h; the choice byte picks the font (1 + low 3 bits) and the range, the first
// `fonttable` line is the table.
// Nothing past the used end gets into what is read (the image is read twice, with two different
// fills of the free area); a glyph is width x height of pure black and white; a strip is as wide
// as its cells, and none is drawn beyond the picture limits; a write that fails changes no byte; a rebuilt glyph reads back as written; a
// restore after a rebuild gives back the image as it was (when the font's fields do not overlap
// and the image holds no moved block of its own).
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "described_input.h"
#include "editors/font_table.h"
#include "fuzz_support.h"
#include "pictures/picture_limits.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

// Glyphs and strips as large as a font allows draw for seconds; a few of them are enough here.
constexpr std::uint32_t kCodesRead = 16;
constexpr std::uint64_t kPixelBudget = 1u << 16;
constexpr std::uint64_t kStripPixels = 1u << 18;

struct Reading {
  bool opened = false;
  std::uint64_t listOffset = 0;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> ranges;  // first << 16 | last, record
  std::vector<std::pair<std::uint64_t, int>> states;           // glyph data, height per range
  std::vector<Bitmap> glyphs;
  bool operator==(const Reading&) const = default;
};

void CheckGlyph(const Bitmap& g, const RangeState& range) {
  FUZZ_CHECK(Consistent(g));
  if (g.empty()) return;
  FUZZ_CHECK(g.height == range.height);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) FUZZ_CHECK(g.Pixel(x, y) == 0 || g.Pixel(x, y) == 0xFFFFFF);
}

Reading Read(const FirmwareImage& image, const std::string& line, std::uint32_t item) {
  Reading r;
  const FontOpenResult open = OpenFont(image, line, item);
  r.opened = open.status.ok;
  if (!r.opened) return r;
  const FontRef& font = open.font;
  FUZZ_CHECK(font.ranges.size() <= kMaxGlyphRanges);
  r.listOffset = font.listOffset;
  std::uint64_t pixels = 0;
  for (std::size_t i = 0; i < font.ranges.size(); ++i) {
    const GlyphRange& g = font.ranges[i];
    r.ranges.push_back({std::uint32_t{g.first} << 16 | g.last, g.record});
    (void)RangeLabel(font, g);
    const auto range = ReadGlyphRange(image, font, i);
    if (!range) continue;
    FUZZ_CHECK(range->first <= range->last && range->height >= 0 && range->height <= 255);
    r.states.push_back({range->glyphData, range->height});
    const std::uint32_t last = std::min<std::uint32_t>(range->last, range->first + kCodesRead - 1);
    for (std::uint32_t code = range->first; code <= last && pixels < kPixelBudget; ++code) {
      r.glyphs.push_back(DecodeGlyph(image, font, *range, code));
      CheckGlyph(r.glyphs.back(), *range);
      pixels += static_cast<std::uint64_t>(r.glyphs.back().width) * static_cast<std::uint64_t>(r.glyphs.back().height);
    }
  }
  return r;
}

// The bytes a range's own fields take.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Fields(const FontRef& font, const RangeState& range) {
  if (font.layout == FontLayout::Classic) return {{range.record, 12}, {range.heightByte, 1}};
  const IndexedFontOffsets& o = font.table.offsets;
  const std::uint64_t c = range.record;
  return {{c + o.ofsFrom, 2}, {c + o.ofsTo, 2},    {c + o.ofsHeight, 1}, {c + o.ofsWidth, 1},
          {c + o.ofsFixed, 1}, {c + o.ofsNdx, 4}, {c + o.ofsFont, 4}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const DescribedInput d = DescribedInput::Read(in);
  const std::string line = d.Line("<fonttable");
  const std::uint32_t item = 1 + (d.choice & 7);

  FirmwareImage image, other;
  d.Build(image, 0);
  d.Build(other, 0xA5);
  const Reading reading = Read(image, line, item);
  FUZZ_CHECK(Read(other, line, item) == reading);
  if (!reading.opened) return 0;

  const FontRef font = OpenFont(image, line, item).font;
  if (font.ranges.empty()) return 0;
  const std::size_t index = (d.choice >> 3) % font.ranges.size();
  const auto range = ReadGlyphRange(image, font, index);
  if (!range) return 0;

  const std::uint64_t cells = std::uint64_t(range->last) - range->first + 1;
  const int side = StripCellSide(*range);
  const std::uint64_t stripPixels = cells * static_cast<std::uint64_t>(side) * static_cast<std::uint64_t>(side);
  // A strip beyond the picture limits is refused before anything is drawn.
  const Bitmap strip =
      stripPixels <= kStripPixels || stripPixels > static_cast<std::uint64_t>(kMaxPicturePixels) ? DrawGlyphStrip(image, font, *range) : Bitmap();
  FUZZ_CHECK(Consistent(strip));
  if (stripPixels > static_cast<std::uint64_t>(kMaxPicturePixels)) FUZZ_CHECK(strip.empty());
  if (!strip.empty()) {
    FUZZ_CHECK(strip.height == side && static_cast<std::uint64_t>(strip.width) == cells * static_cast<std::uint64_t>(side));
    // The strip's glyphs taken back never lie outside the range.
    for (const auto& [code, glyph] : GlyphsFromStrip(strip, *range))
      FUZZ_CHECK(range->Contains(code) && glyph.height == side && glyph.width <= side);
  }

  // One glyph written by a rebuild, then the font restored.
  const std::vector<std::uint8_t> before = UsedCopy(image);
  const int width = range->fixedCells ? std::max(1, range->cellWidth) : 1 + (d.choice >> 5);
  const int height = std::max(1, range->height);
  Bitmap glyph(width, height, 0xFFFFFF);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((x + 2 * y) % 3 == 0) glyph.SetPixel(x, y, 0);
  const std::uint32_t code = range->first + static_cast<std::uint32_t>(d.choice % cells);
  const GlyphWriteResult w = WriteGlyphs(image, font, *range, {{code, glyph}}, false);
  if (!w.status.ok) {
    FUZZ_CHECK(UsedCopy(image) == before && image.usedEnd() == before.size());
    return 0;
  }
  FUZZ_CHECK(w.rebuilt && w.inPlace == 0);
  if (!SpansApart(Fields(font, *range)) || HoldsMovedBlockMagic(other) || RangeInMovedBlock(other, font, *range)) return 0;
  const auto after = ReadGlyphRange(image, font, index);
  FUZZ_CHECK(after && after->first == range->first && after->last == range->last);
  FUZZ_CHECK(RangeInMovedBlock(image, font, *after));
  FUZZ_CHECK(DecodeGlyph(image, font, *after, code) == glyph);
  FUZZ_CHECK(RestoreOriginalFont(image, font, *after).ok);
  FUZZ_CHECK(image.usedEnd() == before.size() && UsedCopy(image) == before);
  return 0;
}
