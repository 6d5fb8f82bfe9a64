/*
 * Reads an idle-screen layout section from description files, reads and writes each item's bytes
 * in a layout block, and draws a preview of the screen. FindExtraDesktopLayout scans the
 * description lines into an ExtraDesktopLayout whose params give field offsets.
 * ReadExtraDesktopValues and WriteExtraDesktopValues use those offsets inside an IdleLayoutBlock.
 * RenderExtraDesktopPreview puts these together: it lays out a backdrop, the soft-key bar and each
 * visible item, and draws text through DrawPreviewText. DrawPreviewText uses a loaded PhoneFont,
 * which walks the firmware's font tables found by FindFontTableFor, or else the caller's system
 * text drawer.
 */
#include "editors/idle_layout.h"

#include <algorithm>
#include <cstdio>

#include "core/markup.h"
#include "firmware/description_lines.h"
#include "firmware/identification.h"
#include "platform/cp1251.h"

namespace korvan {

namespace {

// Attribute values as they stand (no entity decoding), as the phone's own tools read them.
std::string RawAttr(std::string_view line, std::string_view name) {
  // The leading space keeps a short name such as x from matching inside a longer one such as
  // "fix=". Only the first match counts. A value with no closing quote runs to the end of the
  // line.
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = line.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + key.size();
  const std::size_t end = line.find('"', start);
  return std::string(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// An attribute that is absent or empty gives no value, so callers can tell a missing field from a
// field at offset 0.
std::optional<std::uint32_t> OptionalNumber(std::string_view line, std::string_view name) {
  const std::string v = RawAttr(line, name);
  if (v.empty()) return std::nullopt;
  return static_cast<std::uint32_t>(ParseNumber(v));
}

// "offset;name=value,name=value" or "offset".
std::optional<std::uint32_t> OptionField(std::string_view line, std::string_view name, std::vector<ExtraDesktopOption>& options) {
  // For example, view="3;Digital=0,Analog=1" returns 3 and appends {Digital,0} and {Analog,1} to
  // options. Any pair without '=' is skipped, and options are appended to whatever the vector
  // already holds.
  const std::string v = RawAttr(line, name);
  if (v.empty()) return std::nullopt;
  const std::size_t semi = v.find(';');
  if (semi != std::string::npos) {
    std::string_view rest = std::string_view(v).substr(semi + 1);
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string_view pair = rest.substr(0, comma);
      const std::size_t eq = pair.find('=');
      if (eq != std::string_view::npos) options.push_back({std::string(pair.substr(0, eq)), ParseNumber(pair.substr(eq + 1))});
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  // When there is no semicolon, semi is npos and substr takes the whole value.
  return static_cast<std::uint32_t>(ParseNumber(std::string_view(v).substr(0, semi)));
}

// Blank lines and lines whose first non-blank character is ';' are treated as comments.
bool Skipped(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  return first == std::string_view::npos || line[first] == ';';
}

// The offset is widened to 64 bits so that a large ofs plus a field offset cannot wrap around
// before the block's bounds check.
std::uint64_t FieldOffset(const ExtraDesktopParam& p, std::uint32_t field) { return std::uint64_t{p.ofs} + field; }

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;

}  // namespace

// The index is the item's font byte. Style bit 0 means bold and bit 1 means italic, so entry 2,
// {12,1}, reads as "12 bold".
const std::array<PreviewFontSize, 24> kPreviewFontSizes = {{
    {8, 0},  {12, 0}, {12, 1}, {12, 2}, {14, 0}, {14, 1}, {14, 2}, {16, 0}, {16, 1}, {16, 2}, {18, 0}, {18, 1},
    {18, 2}, {20, 0}, {20, 1}, {20, 2}, {24, 0}, {24, 1}, {24, 2}, {28, 0}, {28, 1}, {28, 2}, {32, 0}, {32, 0},
}};

std::string PreviewFontSizeText(int index) {
  const PreviewFontSize f = PreviewFontOf(index);
  std::string t = std::to_string(f.height);
  if (f.style & 1) t += " bold";
  if (f.style & 2) t += " italic";
  return t;
}

PreviewFontSize PreviewFontOf(std::optional<int> font) {
  // An absent font, a negative index or an index of 24 or more falls back to entry 0, the 8-pixel
  // plain face.
  const int i = font.value_or(0);
  return i >= 0 && i < static_cast<int>(kPreviewFontSizes.size()) ? kPreviewFontSizes[static_cast<std::size_t>(i)]
                                                                   : kPreviewFontSizes[0];
}

ExtraDesktopParam ReadExtraDesktopParamLine(std::string_view line) {
  ExtraDesktopParam p;
  p.title = RawAttr(line, "title");
  p.type = RawAttr(line, "type");
  p.text = RawAttr(line, "text");
  // A missing ofs gives a base of 0. The other fields stay empty when absent, and an empty field
  // means the item has no such byte.
  p.ofs = OptionalNumber(line, "ofs").value_or(0);
  p.vis = OptionalNumber(line, "vis");
  p.x = OptionalNumber(line, "x");
  p.y = OptionalNumber(line, "y");
  p.font = OptionalNumber(line, "font");
  p.view = OptionField(line, "view", p.viewOptions);
  p.format = OptionField(line, "format", p.formatOptions);
  const std::string rect = RawAttr(line, "rect");
  // Only the text after the first comma of rect is parsed, and it is masked to 24 bits as
  // 0xRRGGBB. A rect with no comma leaves barColor empty.
  if (const std::size_t comma = rect.find(','); comma != std::string::npos)
    p.barColor = static_cast<std::uint32_t>(ParseNumber(std::string_view(rect).substr(comma + 1))) & 0xFFFFFF;
  return p;
}

ExtraDesktopLayout FindExtraDesktopLayout(const std::vector<DescriptionFile>& files) {
  for (const DescriptionFile& file : files) {
    // The layout is rebuilt for each file, so a section that opens but never closes is dropped and
    // the next file is tried.
    ExtraDesktopLayout layout;
    bool open = false;
    for (const std::string& line : file.lines) {
      if (Skipped(line)) continue;
      if (!open && line.find("<extradesktop") != std::string::npos) {
        open = true;
        const std::string name = RawAttr(line, "filename");
        const std::size_t slash = name.rfind('/');
        // A filename of "/idle.cfg" gives an empty folder, which the next line turns into "/". A
        // name with no slash is treated as living in "/".
        layout.phoneFolder = slash == std::string::npos ? "/" : name.substr(0, slash);
        if (layout.phoneFolder.empty()) layout.phoneFolder = "/";
        layout.fileName = slash == std::string::npos ? name : name.substr(slash + 1);
        // A negative size is raised to 0 and anything above 64 KiB is cut to kIdleBlockSize.
        layout.size = static_cast<std::uint32_t>(std::min<std::int64_t>(std::max(0, ParseNumber(RawAttr(line, "size"))), kIdleBlockSize));
        continue;
      }
      if (!open) continue;
      if (line.find("</extradesktop") != std::string::npos) {
        // found is set only here, when the closing tag is reached. If no file has a complete
        // section, the default layout with found false is returned.
        layout.found = true;
        return layout;
      }
      if (line.find("<param") != std::string::npos) {
        layout.params.push_back(ReadExtraDesktopParamLine(line));
        // If several params have type softkeys, the last one wins.
        if (layout.params.back().type == "softkeys") layout.softkeys = static_cast<int>(layout.params.size()) - 1;
      }
    }
  }
  return {};
}

void IdleLayoutBlock::Load(std::span<const std::uint8_t> file) {
  const std::size_t n = std::min(file.size(), kIdleBlockSize);
  // Bytes past n keep whatever the block already held, and used records how much a save will
  // write.
  std::copy(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n), bytes.begin());
  used = n;
}

ExtraDesktopValues ReadExtraDesktopValues(const IdleLayoutBlock& block, const ExtraDesktopParam& p) {
  ExtraDesktopValues v;
  auto byte = [&](const std::optional<std::uint32_t>& field) -> std::optional<int> {
    if (!field) return std::nullopt;
    const auto b = block.At(FieldOffset(p, *field));
    // The lambda gives no value when the param lacks the field or when its offset falls outside
    // the block.
    return b ? std::optional<int>(*b) : std::nullopt;
  };
  // Nothing hides an item that has no visibility byte.
  v.visible = p.vis ? byte(p.vis).value_or(0) == 1 : true;
  // Coordinates, font, view and format stay empty when unreadable, so callers choose their own
  // defaults.
  v.x = byte(p.x);
  v.y = byte(p.y);
  v.font = byte(p.font);
  v.view = byte(p.view);
  v.format = byte(p.format);
  return v;
}

void WriteExtraDesktopValues(IdleLayoutBlock& block, const ExtraDesktopParam& p, const ExtraDesktopValues& v) {
  // The extent is the visibility byte's offset plus one, rounded up to 16 bytes. For example, ofs
  // 0x100 and vis 5 give 0x106, which rounds to 0x110. Without vis, the item's base offset is
  // used.
  const std::uint64_t end = (FieldOffset(p, p.vis.value_or(0)) + 1 + 15) / 16 * 16;
  // used only grows and never passes the 64 KiB block.
  block.used = static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(block.used, end), kIdleBlockSize));
  if (p.vis) block.Put(FieldOffset(p, *p.vis), v.visible ? 1 : 0);
  const std::pair<const std::optional<std::uint32_t>*, const std::optional<int>*> fields[] = {
      {&p.x, &v.x}, {&p.y, &v.y}, {&p.font, &v.font}, {&p.view, &v.view}, {&p.format, &v.format}};
  // A field is written only when the param defines it and the values hold it. Put keeps the low
  // byte of the int.
  for (const auto& [field, value] : fields)
    if (*field && *value) block.Put(FieldOffset(p, **field), **value);
}

std::string ExtraDesktopTimeText(const std::tm& t, bool date, int format) {
  char buf[64];
  const int day = t.tm_mday, month = t.tm_mon + 1, year = t.tm_year + 1900;
  // Both indices are reduced modulo 7 and 12 and made non-negative, so an out-of-range std::tm
  // field cannot index past the name arrays.
  const char* dayName = kDays[((t.tm_wday % 7) + 7) % 7];
  const char* monthName = kMonths[((t.tm_mon % 12) + 12) % 12];
  if (!date) {
    if (format == 1) {
      // Format 1 is a 12-hour clock: hour 0 shows as 12 AM, and 13:05 shows as "1:05 PM". Any
      // other format gives a zero-padded 24-hour "HH:MM".
      const int h = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
      std::snprintf(buf, sizeof buf, "%d:%02d %s", h, t.tm_min, t.tm_hour < 12 ? "AM" : "PM");
    } else {
      std::snprintf(buf, sizeof buf, "%02d:%02d", t.tm_hour, t.tm_min);
    }
    return buf;
  }
  // Date formats: 1 is day.month.year, 2 is weekday, day, month name and two-digit year, 3 uses
  // the four-digit year instead, 4 is weekday day/month, and 5 is day, month name, year. Any other
  // value gives day/month/year.
  switch (format) {
    case 1: std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", day, month, year); break;
    case 2: std::snprintf(buf, sizeof buf, "%s %02d %s %02d", dayName, day, monthName, year % 100); break;
    case 3: std::snprintf(buf, sizeof buf, "%s %02d %s %04d", dayName, day, monthName, year); break;
    case 4: std::snprintf(buf, sizeof buf, "%s %02d/%02d", dayName, day, month); break;
    case 5: std::snprintf(buf, sizeof buf, "%02d %s %04d", day, monthName, year); break;
    default: std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", day, month, year); break;
  }
  return buf;
}

void PhoneFont::Clear() {
  source_ = nullptr;
  ofs_ = heightOfs_ = count_ = 0;
  // Resetting the cache makes its character -1, so the next draw always looks the glyph up again.
  cache_ = {};
}

bool PhoneFont::Load(const FirmwareImage* source, std::uint32_t ofs, std::uint32_t heightOfs, std::uint32_t count) {
  Clear();
  // Clear runs first, so a rejected load leaves the font unloaded rather than pointing at an
  // earlier source.
  if (!source || ofs == 0 || heightOfs == 0 || count == 0) return false;
  source_ = source;
  ofs_ = ofs;
  heightOfs_ = heightOfs;
  // At most 256 heights are scanned.
  count_ = std::min<std::uint32_t>(count, 256);
  return true;
}

// Callers must have checked source_: DrawPhoneGlyph returns early when it is null.
std::optional<std::uint64_t> PhoneFont::FindGlyph(int styleBits, int height, std::uint8_t ch) {
  const FirmwareImage& img = *source_;
  auto u32 = [&](std::uint64_t at) { return img.InsideUsed(at, 4) ? img.ImageReadU32(at) : std::nullopt; };
  auto u16 = [&](std::uint64_t at) { return img.InsideUsed(at, 2) ? img.ImageReadU16(at) : std::nullopt; };
  std::optional<std::uint32_t> number;
  // The first byte of the height table that equals the requested height gives the font's number.
  for (std::uint32_t i = 0; i < count_; ++i) {
    if (!img.InsideUsed(std::uint64_t{heightOfs_} + i, 1)) break;
    if (img.ImageReadU8(std::uint64_t{heightOfs_} + i) == height) {
      number = i;
      break;
    }
  }
  if (!number) return std::nullopt;
  // Bold adds 1 and italic adds 2 to that number. Any other style value, including 3, adds 0. For
  // example, height 14 found at index 3 and drawn bold wants entry 4.
  const std::uint32_t wanted = *number + (styleBits == 1 ? 1 : styleBits == 2 ? 2 : 0);
  // The wanted non-zero pointer of the table (zero entries do not count).
  std::optional<std::uint32_t> font;
  std::uint32_t seen = 0;
  // Zero pointers are skipped and only non-zero ones are counted, so entry 4 is the fifth non-zero
  // word. The scan is capped at count_*4+16 words and stops at the first unreadable one.
  for (std::uint32_t k = 0; k < count_ * 4 + 16; ++k) {
    const auto p = u32(std::uint64_t{ofs_} + 4ull * k);
    if (!p) break;
    if (*p == 0) continue;
    if (seen++ == wanted) {
      font = *p;
      break;
    }
  }
  if (!font) return std::nullopt;
  char32_t cp = Cp1251ToUnicode(ch);
  // The range records hold 16-bit code points, so anything wider cannot be found.
  if (cp > 0xFFFF) return std::nullopt;
  const auto base = img.PointerToOffset(*font);
  if (!base) return std::nullopt;
  // Each 16-byte range record holds the first and last code point, then at +4 a pointer to glyph
  // data and at +8 a pointer to a table of 16-bit offsets indexed by cp - first.
  for (std::uint64_t r = *base; img.InsideUsed(r, 16); r += 16) {
    const auto first = u16(r), last = u16(r + 2);
    if (!first || !last) return std::nullopt;
    if (cp >= *first && cp <= *last) {
      const auto data = u32(r + 4), table = u32(r + 8);
      if (!data || !table) return std::nullopt;
      const auto dataOff = img.PointerToOffset(*data), tableOff = img.PointerToOffset(*table);
      if (!dataOff || !tableOff) return std::nullopt;
      const auto entry = u16(*tableOff + 2ull * (cp - *first));
      if (!entry) return std::nullopt;
      return *dataOff + *entry;
    }
    // The walk continues only while the 16-bit word four bytes into the next record is readable
    // and non-zero.
    const auto next = u16(r + 16 + 4);
    if (!next || *next == 0) return std::nullopt;
  }
  return std::nullopt;
}

int PhoneFont::DrawPhoneGlyph(Bitmap* target, int x, int y, std::uint32_t color, int styleBits, int height, std::uint8_t ch) {
  if (!source_) return 0;
  // One lookup is cached, keyed by character, height and style, so repeated measuring and outline
  // passes of the same glyph skip the table walk.
  if (cache_.ch != ch || cache_.height != height || cache_.style != styleBits) {
    cache_ = {ch, height, styleBits, FindGlyph(styleBits, height, ch)};
  }
  if (!cache_.glyph) return 0;
  const FirmwareImage& img = *source_;
  const std::uint64_t g = *cache_.glyph;
  const auto width = img.InsideUsed(g, 1) ? img.ImageReadU8(g) : std::nullopt;
  if (!width) return 0;
  const int w = *width;
  // A glyph is one width byte followed by pages of w bytes, each byte covering 8 rows with row%8
  // as the bit. Height 14 gives 2 pages, so a 7-wide glyph needs 14 bytes.
  const int pages = (height + 7) / 8;
  // The whole glyph is bounds-checked once here, and the dereferenced reads in the loop below rely
  // on this check.
  if (!img.InsideUsed(g + 1, static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(pages))) return 0;
  if (target) {
    for (int row = 0; row < height; ++row)
      for (int col = 0; col < w; ++col) {
        const std::uint8_t b = *img.ImageReadU8(g + 1 + static_cast<std::uint64_t>(row / 8) * w + col);
        if (b & (1u << (row % 8))) target->SetPixel(x + col, y + row, color);
      }
  }
  // The width is returned even when target is null, which is how text gets measured. A missing
  // glyph counts as width 0.
  return w;
}

std::optional<FontTablePlace> FindFontTableFor(const DescriptionLibrary& library, const FirmwareImage& image,
                                               std::string_view fileName) {
  const auto used = image.usedBytes();
  ImageIdentityView view{used, std::string(fileName), image.usedEnd()};
  for (const DescriptionFile& file : library.files) {
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
      // Only the first bin line that matches the image is used.
      if (!HasTag(file.lines[i], "<bin") || !BinLineMatches(file.lines[i], view)) continue;
      const std::string base = GetTagAttr(file.lines[i], "base");
      const std::string mode = GetTagAttr(file.lines[i], "mode");
      for (std::size_t j = i + 1; j < file.lines.size() && !HasTag(file.lines[j], "</bin>"); ++j) {
        const std::string& line = file.lines[j];
        if (line.find("<fonttable") == std::string::npos) continue;
        FontTablePlace place;
        place.ofs = static_cast<std::uint32_t>(ParseNumber(GetTagAttr(line, "ofs")));
        place.heightOfs = static_cast<std::uint32_t>(ParseNumber(GetTagAttr(line, "heightofs")));
        place.count = static_cast<std::uint32_t>(LeadingDecimal(GetTagAttr(line, "count"), 256));
        place.baseAddress = static_cast<std::uint32_t>(ParseNumber(base));
        place.mode = mode;
        return place;
      }
      // A matching bin section with no fonttable line ends the search without trying later bin
      // lines.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

ExtraDesktopColumns ExtraDesktopColumnsOf(const ExtraDesktopParam& p, const ExtraDesktopValues& v) {
  ExtraDesktopColumns c;
  auto option = [](const std::vector<ExtraDesktopOption>& options, int value) {
    for (const auto& o : options)
      if (o.value == value) return o.name;
    return std::to_string(value);
  };
  if (p.vis) c.visible = v.visible ? "yes" : "no";
  // An x byte of 128 means centred and is shown as kCentredWord.
  if (v.x) c.x = *v.x == 128 ? std::string(kCentredWord) : std::to_string(*v.x);
  if (v.y) c.y = std::to_string(*v.y);
  // The font column shows the table entry, for example "12 bold", not the raw byte.
  if (v.font) c.font = PreviewFontSizeText(*v.font);
  if (v.view) c.view = option(p.viewOptions, *v.view);
  if (v.format) c.format = option(p.formatOptions, *v.format);
  return c;
}

void DrawPreviewText(Bitmap& target, const IdlePreviewInput& in, int x, int y, std::string_view text, int height,
                     int styleBits, int textStyle) {
  const bool phone = in.font && in.font->loaded();
  auto measure = [&] {
    // Without a phone font the system drawer measures with a null target, or the width is 0 when
    // there is no drawer.
    if (!phone) return in.systemText ? in.systemText(nullptr, 0, 0, text, height, styleBits, 0) : 0;
    int w = 0;
    for (char c : text) w += in.font->DrawPhoneGlyph(nullptr, 0, 0, 0, styleBits, height, static_cast<std::uint8_t>(c));
    return w;
  };
  int left = x;
  if (x >= 128) {
    const int w = measure();
    // An x of 128 centres the text: a width of 40 gives a left edge of 44. A larger x right-aligns
    // it: x 251 with a width of 30 gives 95, so the text ends at column 125.
    left = x == 128 ? (128 - w) / 2 : x - 126 - w;
  }
  // Styles 1, 3 and 4 draw white text, and all others draw black. The outline or shadow uses the
  // opposite colour.
  const bool whiteText = textStyle == 1 || textStyle == 3 || textStyle == 4;
  const std::uint32_t color = whiteText ? kWhite : kBlack;
  if (!phone) {
    if (in.systemText) in.systemText(&target, left, y, text, height, styleBits, color);
    // System-face text gets no outline or shadow.
    return;
  }
  const std::uint32_t other = whiteText ? kBlack : kWhite;
  auto pass = [&](int dx, int dy, std::uint32_t c) {
    int pen = left + dx;
    for (char ch : text) pen += in.font->DrawPhoneGlyph(&target, pen, y + dy, c, styleBits, height, static_cast<std::uint8_t>(ch));
  };
  // Styles 0 and 1 draw the text shifted by one pixel in all eight directions to make an outline.
  // Styles 2 and 3 draw one shadow at (1,1). Other styles draw plain text. The main pass comes
  // last so it lies over the outline.
  if (textStyle == 0 || textStyle == 1) {
    static constexpr int kAround[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& d : kAround) pass(d[0], d[1], other);
  } else if (textStyle == 2 || textStyle == 3) {
    pass(1, 1, other);
  }
  pass(0, 0, color);
}

Bitmap RenderExtraDesktopPreview(const IdlePreviewInput& in) {
  // Any screen height other than 160 is drawn as 128 rows.
  const int width = 128, height = in.screenHeight == 160 ? 160 : 128;
  Bitmap bmp(width, height, 0xFCCE84);
  // The top 14 rows take the status strip where it covers them and are white elsewhere.
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < width; ++x) bmp.SetPixel(x, y, in.statusStrip && in.statusStrip->contains(x, y) ? in.statusStrip->Pixel(x, y) : kWhite);
  if (in.background)
    for (int y = 0; y < in.background->height; ++y)
      for (int x = 0; x < in.background->width; ++x) bmp.SetPixel(x, 14 + y, in.background->Pixel(x, y));
  // Without a layout or block, only the backdrop is returned.
  if (!in.layout || !in.block) return bmp;
  const auto& params = in.layout->params;
  if (in.layout->softkeys >= 0) {
    const ExtraDesktopParam& keys = params[static_cast<std::size_t>(in.layout->softkeys)];
    if (ReadExtraDesktopValues(*in.block, keys).visible) {
      // The soft-key bar is 20 rows tall on a 160-row screen and 18 on a 128-row one, and it is
      // black when the param has no rect colour.
      const int bar = height == 160 ? 20 : 18;
      for (int y = height - bar; y < height; ++y)
        for (int x = 0; x < width; ++x) bmp.SetPixel(x, y, keys.barColor.value_or(0));
      DrawPreviewText(bmp, in, 4, height - bar + 2, "Menu", 14, 0, 4);
      // An x of 251 right-aligns "Names" through DrawPreviewText. Style 4 gives plain white text.
      DrawPreviewText(bmp, in, 251, height - bar + 2, "Names", 14, 0, 4);
    }
  }
  for (const ExtraDesktopParam& p : params) {
    const ExtraDesktopValues v = ReadExtraDesktopValues(*in.block, p);
    std::string text = p.text;
    // Time and date items replace their text with the clock at now, using the item's format byte,
    // or 0 when that byte is absent.
    if (p.type == "time" || p.type == "date") text = ExtraDesktopTimeText(in.now, p.type == "date", v.format.value_or(0));
    if (text.empty() || !v.visible) continue;
    // An item with no font field, or with an unreadable font byte, uses entry 0.
    const PreviewFontSize f = PreviewFontOf(p.font ? v.font : std::optional<int>(0));
    // A missing or unreadable x centres the item (128), and a missing y puts it at row 0.
    DrawPreviewText(bmp, in, p.x ? v.x.value_or(128) : 128, p.y ? v.y.value_or(0) : 0, text, f.height, f.style, in.textStyle);
  }
  return bmp;
}

}  // namespace korvan
