/*
 * Reads a `colorthemes` line and the `color` lines after it into a set and a list of entries, each
 * entry holding the absolute image address of its value in one chosen theme. Values are read and
 * written in place through the image: two bytes below 24 bpp, four at 24 bpp. They are converted
 * between raw form and 0xRRGGBB for display. Export walks the entries in order and writes raw
 * values as "id=hex" lines; import parses such text back, matching ids exactly and skipping any
 * line it cannot use. Every later routine uses the address stored in the entry, so entries read
 * for one theme act on that theme only.
 */
#include "editors/color_themes.h"

#include <algorithm>
#include <cstdio>

#include "core/markup.h"
#include "editors/resource_text.h"
#include "pictures/picture_codecs.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/file_read.h"

namespace korvan {

namespace {

// Only the id is lower-cased, so `word` must already be lower case, as the "color" and "icon"
// passed here are.
bool ContainsNoCase(std::string_view id, std::string_view word) {
  return Cp1251Lower(id).find(word) != std::string::npos;
}

// Bytes per stored value, used by every bounds check before a read or write.
std::uint64_t ValueWidth(const ColorThemeSet& set) { return set.wide() ? 4 : 2; }

// The match is exact and case-sensitive. With duplicate ids the first in list order wins, both for
// import and for lookup by name.
const ColorThemeEntry* FindEntry(std::span<const ColorThemeEntry> entries, std::string_view id) {
  const auto e = std::find_if(entries.begin(), entries.end(), [&](const ColorThemeEntry& x) { return x.id == id; });
  return e == entries.end() ? nullptr : &*e;
}

}  // namespace

ColorThemeSet ReadColorThemeSet(std::string_view line) {
  ColorThemeSet s;
  s.title = GetTagAttr(line, "title");
  s.count = LeadingDecimal32(GetTagAttr(line, "count"));
  s.reclen = LeadingDecimal32(GetTagAttr(line, "reclen"));
  s.ofs = static_cast<std::uint32_t>(ParseNumber(GetTagAttr(line, "ofs")));
  // Any other depth, a missing attribute included, is taken as 16.
  s.bpp = LeadingDecimal32(GetTagAttr(line, "bpp")) == 24 ? 24 : 16;
  s.patchOfs = static_cast<std::uint32_t>(ParseNumber(GetTagAttr(line, "patchofs")));
  s.patchData = HexToBytes(GetTagAttr(line, "patchdata"));
  return s;
}

std::vector<ColorThemeEntry> ReadColorThemeEntries(const FirmwareImage& image, const DescriptionLines& lines,
                                                   std::size_t setLine, const ColorThemeSet& set,
                                                   std::uint32_t theme) {
  std::vector<ColorThemeEntry> out;
  for (std::size_t i = setLine + 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (IsCommentLine(line)) continue;
    // The scan stops at the end of the `bin` element, so colour lines of later elements are not
    // taken.
    if (HasTag(line, "</bin>")) break;
    if (!HasTag(line, "<color ")) continue;
    ColorThemeEntry e;
    e.id = GetTagAttr(line, "id");
    e.caption = GetTagAttr(line, "title");
    if (e.caption.empty()) e.caption = e.id;
    // A `static` line's offset is relative to the theme's record: ofs 0x10, theme 3, reclen 0x200
    // and set ofs 0x1000 give 0x10 + 2*0x200 + 0x1000 = 0x1410. Theme 0 is treated as theme 1.
    // Other lines use `ofs` as one absolute address shared by all themes.
    const std::uint64_t ofs = static_cast<std::uint32_t>(ParseNumber(GetTagAttr(line, "ofs")));
    // 64-bit arithmetic: a large theme number or record length cannot wrap into the image.
    e.address = GetTagAttr(line, "type") == "static"
                    ? ofs + std::uint64_t{theme > 0 ? theme - 1 : 0} * set.reclen + set.ofs
                    : ofs;
    e.color = ContainsNoCase(e.id, "color");
    e.icon = ContainsNoCase(e.id, "icon");
    // `valid` only records the state at read time; ReadThemeValue and WriteThemeValue check the
    // bounds again themselves.
    e.valid = image.InsideUsed(e.address, ValueWidth(set));
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<std::uint32_t> ReadThemeValue(const FirmwareImage& image, const ColorThemeSet& set,
                                            const ColorThemeEntry& entry) {
  if (!image.InsideUsed(entry.address, ValueWidth(set))) return std::nullopt;
  // At 24 bpp all four bytes come back, the top one included; ThemeRawToRgb and RgbValueText mask
  // it off for display.
  if (set.wide()) return image.ImageReadU32(entry.address);
  if (auto v = image.ImageReadU16(entry.address)) return *v;
  return std::nullopt;
}

ThemeWrite WriteThemeValue(FirmwareImage& image, const ColorThemeSet& set, const ColorThemeEntry& entry,
                           std::uint32_t raw) {
  ThemeWrite w;
  if (!image.InsideUsed(entry.address, ValueWidth(set))) {
    w.status = Status::Fail("The colour \"" + Cp1251ToUtf8(entry.caption) + "\" lies outside the image.");
    return w;
  }
  // A 24-bit set stores all 32 bits of `raw` unmasked; only 16-bit sets narrow it. For example,
  // 0x12345 writes 0x2345 and sets `masked`.
  if (set.wide()) {
    image.ImageWriteU32(entry.address, raw);
    w.written = raw;
  } else {
    w.masked = raw > 0xFFFF;
    w.written = raw & 0xFFFF;
    image.ImageWriteU16(entry.address, w.written);
  }
  return w;
}

std::uint32_t ThemeRawToRgb(const ColorThemeSet& set, std::uint32_t raw) {
  // For 16-bit sets any bits above the low half are dropped before widening.
  return set.wide() ? raw & 0xFFFFFF : Color16To24(raw & 0xFFFF);
}

std::uint32_t ThemeRgbToRaw(const ColorThemeSet& set, std::uint32_t rgb) {
  return set.wide() ? rgb & 0xFFFFFF : Color24To16(rgb & 0xFFFFFF);
}

std::string RawValueText(std::uint32_t raw) {
  char buf[16];
  // "%04X" pads to four digits but never truncates: 0x1F gives "001F" and 0x123456 gives "123456".
  std::snprintf(buf, sizeof buf, "%04X", raw);
  return buf;
}

std::string RgbValueText(std::uint32_t rgb) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", rgb & 0xFFFFFF);
  return buf;
}

std::string ThemeValueText(const ColorThemeSet& set, const ColorThemeEntry& entry, std::uint32_t raw) {
  return entry.color ? RgbValueText(ThemeRawToRgb(set, raw)) : RawValueText(raw);
}

// The trailing trim includes CR, so values from a CR LF file parse; a leading CR is not trimmed.
std::optional<std::uint32_t> ParseHexValue(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  // "0x" is stripped only when something follows it, so a bare "0x" reaches HexDigitsValue as it
  // stands.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  else if (!text.empty() && text.front() == '$') text.remove_prefix(1);
  return HexDigitsValue(text);
}

std::string ColorThemeFileText(const FirmwareImage& image, const ColorThemeSet& set,
                               std::span<const ColorThemeEntry> entries) {
  std::string out;
  for (const ColorThemeEntry& e : entries) {
    const auto v = ReadThemeValue(image, set, e);
    // Entries outside the image are left out silently, so the file can hold fewer lines than the
    // list.
    if (!v) continue;
    // The raw stored value is written, not RGB, so importing the file puts the same value back.
    out += e.id + "=" + RawValueText(*v) + "\r\n";
  }
  return out;
}

ColorThemeImport ImportColorThemeText(FirmwareImage& image, const ColorThemeSet& set,
                                      std::span<const ColorThemeEntry> entries, std::string_view text) {
  ColorThemeImport r;
  while (!text.empty()) {
    // Lines are split on LF only; a trailing CR stays in the value, where ParseHexValue trims it.
    // The id is not trimmed, so "id = value" never matches.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without LF is still handled; the text then becomes empty and the loop ends.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, eq);
    const auto value = ParseHexValue(line.substr(eq + 1));
    if (!value) continue;
    const ColorThemeEntry* e = FindEntry(entries, id);
    if (e == nullptr) continue;
    const ThemeWrite w = WriteThemeValue(image, set, *e, *value);
    // A write that fails its bounds check is neither counted nor reported. An id repeated in the
    // text is written and counted each time, and the last value stays.
    if (!w.status) continue;
    ++r.written;
    if (w.masked) r.masked.push_back(e->id);
  }
  return r;
}

bool ThemePatchMissing(const FirmwareImage& image, const ColorThemeSet& set) {
  // An undeclared patch never counts as missing.
  if (set.patchOfs == 0 || set.patchData.empty()) return false;
  const auto at = image.View(set.patchOfs, set.patchData.size());
  // A range the image cannot provide counts as a missing patch too.
  return !at || !std::equal(at->begin(), at->end(), set.patchData.begin());
}

std::string ThemePatchWarning(const ColorThemeSet& set) {
  char offset[16];
  std::snprintf(offset, sizeof offset, "%06X", set.patchOfs);
  return "The colours of \"" + Cp1251ToUtf8(set.title) + "\" take effect only with the patch at " + offset +
         ", which this image does not have.";
}

Status ExportColorThemeFile(const FirmwareImage& image, const ColorThemeSet& set,
                            std::span<const ColorThemeEntry> entries, const std::filesystem::path& file) {
  return WriteFileAtomic(file, ColorThemeFileText(image, set, entries));
}

ColorThemeFileImport ImportColorThemeFile(FirmwareImage& image, const ColorThemeSet& set,
                                          std::span<const ColorThemeEntry> entries, const std::filesystem::path& file) {
  ColorThemeFileImport out;
  std::string text;
  // A theme file is a few lines per colour.
  out.status = ReadWholeFile(file, text, 1u << 20);
  // The import runs only after a successful read, so a failed read leaves the image untouched.
  if (out.status) out.imported = ImportColorThemeText(image, set, entries, text);
  return out;
}

std::optional<std::uint32_t> ThemeColorByName(const FirmwareImage& image, const ColorThemeSet& set,
                                              std::span<const ColorThemeEntry> entries, std::string_view id) {
  const ColorThemeEntry* e = FindEntry(entries, id);
  if (e == nullptr) return std::nullopt;
  const auto raw = ReadThemeValue(image, set, *e);
  if (!raw) return std::nullopt;
  return ThemeRawToRgb(set, *raw);
}

namespace {

// The table the previews paint, with the list rows spelled out.
std::vector<ThemePreviewRect> MakePreviewRects() {
  // The order is the paint order, since later rectangles cover earlier ones. The full 128x128
  // background comes first, then the title and soft-key bars.
  std::vector<ThemePreviewRect> r = {
      {0, 0, 0, 128, 128, "MainBackgroundColor", 0},
      {0, 0, 0, 128, 19, "TitleColor", 0},
      {0, 0, 110, 128, 18, "SoftColor", 0},
      {1, 0, 19, 128, 1, "TitleBottomLineColor", 0},
  };
  // A list of `rows` rows from `top`, row `active` highlighted, then the line under each row.
  auto list = [&r](int box, int rows, int top, int active) {
    // Rows are 17 pixels high on an 18-pixel pitch, and the separator fills the gap. From top 20,
    // rows start at 20, 38, 56, 74 and 92, with separators at 37, 55, 73, 91 and 109.
    for (int i = 0; i < rows; ++i)
      r.push_back({box, 0, top + 18 * i, 122, 17, i == active ? "ListActiveColor" : "ListNormalColor", 0});
    for (int i = 0; i < rows; ++i) r.push_back({box, 0, top + 17 + 18 * i, 122, 1, "ListOneLineColor", 0});
  };
  // First box: five rows, the third (y 56) highlighted.
  list(1, 5, 20, 2);
  const ThemePreviewRect box1[] = {
      {1, 122, 20, 6, 90, "ScrollBackBoxColor", 0},  {1, 123, 21, 4, 88, "ScrollBackShadowColor", 0},
      {1, 124, 22, 3, 87, "ScrollBackMainColor", 0}, {1, 122, 40, 6, 50, "ScrollBarBoxColor", 0},
      {1, 123, 41, 4, 48, "ScrollBarShadowColor", 0}, {1, 124, 42, 3, 47, "ScrollBarMainColor", 0},
      {1, 53, 73, 68, 18, "ValueShadowColor", 0},    {1, 52, 74, 70, 16, "ValueShadowColor", 0},
      {1, 52, 72, 68, 18, "ValueLineColor", 0},      {1, 51, 73, 70, 16, "ValueLineColor", 0},
      {1, 53, 73, 66, 16, "ValueMainColor", 0},      {1, 52, 74, 68, 14, "ValueMainColor", 0},
      {2, 0, 19, 128, 16, "PB_NumDispColor", 0},     {2, 0, 35, 128, 1, nullptr, 0x000000},
  };
  r.insert(r.end(), std::begin(box1), std::end(box1));
  // Second box: three rows from y 36 under the number bar, the first highlighted.
  list(2, 3, 36, 0);
  const ThemePreviewRect box2[] = {
      {2, 122, 36, 6, 54, "ScrollBackBoxColor", 0},  {2, 123, 37, 4, 52, "ScrollBackShadowColor", 0},
      {2, 124, 38, 3, 51, "ScrollBackMainColor", 0}, {2, 122, 36, 6, 30, "ScrollBarBoxColor", 0},
      {2, 123, 37, 4, 28, "ScrollBarShadowColor", 0}, {2, 124, 38, 3, 27, "ScrollBarMainColor", 0},
      {2, 0, 89, 128, 21, nullptr, 0x319CDE},        {2, 1, 90, 125, 18, nullptr, 0x000000},
      {2, 2, 91, 125, 18, nullptr, 0x7BC5E6},        {2, 2, 91, 124, 17, "SmsInboxMainColor", 0},
  };
  r.insert(r.end(), std::begin(box2), std::end(box2));
  return r;
}

}  // namespace

std::span<const ThemePreviewRect> ColorThemePreviewRects() {
  // The table is built on the first call as a function-local static, so the returned span stays
  // valid for the rest of the program.
  static const std::vector<ThemePreviewRect> rects = MakePreviewRects();
  return rects;
}

}  // namespace korvan
