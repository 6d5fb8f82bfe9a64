#include "firmware/resource_discovery.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/markup.h"
#include "firmware/byte_search.h"
#include "firmware/description_lines.h"
#include "platform/cp1251.h"

namespace korvan {

namespace {

// A byte pattern written as a string literal; its embedded zero bytes count.
template <std::size_t N>
constexpr std::string_view Bytes(const char (&text)[N]) {
  return {text, N - 1};
}

// ---- what the finders look for -----------------------------------------------------------------

// SMAF headers of the ring tones whose table entries hold plain offsets (M1, M2) or device
// addresses of a firmware based at 16 MiB (M3).
constexpr std::string_view kMelodyM1 = Bytes(
    "MMMD\x00\x00\x04\x95"
    "CNTI\x00\x00\x00\x05\x00\x32\x01\xFD\x00"
    "OPDA\x00\x00\x00\x21"
    "Dch\xFF\x00\x00\x00\x19"
    "ES\x00\x01\xFD"
    "A0\x00\x06"
    "Y3161AA2\x00\x06"
    "Y3169DMT");
constexpr std::string_view kMelodyM2 = Bytes(
    "MMMD\x00\x00\x04\xE5"
    "CNTI\x00\x00\x00\x1E");
constexpr std::string_view kMelodyM3 = Bytes(
    "MMMD\x00\x00\x3C\x2A"
    "CNTI\x00\x00\x00\x05\x00\x32\x01\xFD\x00"
    "OPDA\x00\x00\x00\x21"
    "Dch\xFF\x00\x00\x00\x19"
    "ES\x00\x01\xF8"
    "A0\x00\x06"
    "Y31635A2\x00\x06"
    "Y3167FMT");
constexpr std::uint32_t kMelodyM3Base = 0x1000000;
constexpr std::string_view kSmafHeader = Bytes("MMMD\x00");
constexpr std::string_view kMidiHeader = Bytes("MThd\x00");
static_assert(kMelodyM1.size() == 64 && kMelodyM2.size() == 16 && kMelodyM3.size() == 64);
// A table found by a scan of the headers needs this many entries.
constexpr std::uint64_t kMinScannedMelodies = 15;

constexpr std::string_view kFontRange = Bytes("\x00\x20\x00\x7F");
constexpr std::string_view kFontNextRange = Bytes("\x00\xA0\x00\xFF\x00");
constexpr std::uint64_t kFontNextRangeAt = 16;
constexpr std::uint64_t kFontTableBefore = 16;    // the table starts this far before the entry found
constexpr std::uint64_t kHeightsPointerAt = 40;   // in the record that points at the table
constexpr std::string_view kD500FontRange = Bytes("\x20\x00\x7F\x00");
constexpr std::string_view kFontHeights = Bytes("\x08\x0C\x0C\x0C\x0E");
constexpr std::string_view kSmallFontName = Bytes("SmallFont\x00");
constexpr std::string_view kFontMark = "FONT";
constexpr std::uint64_t kFontMarkAt = 64;  // "FONT" there: the SmallFont record is not a font table
constexpr std::uint64_t kSmallFontRecord = 52;
constexpr std::string_view kFontRecordName = "FONT_";
// A "FONT_" name confirmed by another one this many bytes on; the first that matches is the record length.
constexpr std::array<std::uint64_t, 3> kFontRecordLengths = {72, 64, 52};

// Menu records: 16 bytes, the first one the record kind.
constexpr std::string_view kMenuMain = Bytes(
    "\xC8\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
    "\x61\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
    "\x60\x17");
constexpr std::string_view kMenuSecond = Bytes("\x61\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0" "\x1D\x05");
constexpr std::string_view kMenuThird = Bytes("\xC8\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0" "\x60\x09");
constexpr std::string_view kMenuFourth = Bytes("\xC8\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0" "\x1D\x0F");
constexpr std::string_view kMenuFifth = Bytes("\x1D\x0A");
constexpr std::string_view kMenuKeys = Bytes("\xC8\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0" "\xA9\x16");
static_assert(kMenuMain.size() == 34 && kMenuSecond.size() == 18 && kMenuThird.size() == 18 &&
              kMenuFourth.size() == 18 && kMenuKeys.size() == 18);

// Bytes that must stand at a distance from a record for it to count.
struct Follows {
  std::uint64_t at;
  std::string_view bytes;
};
constexpr std::array<Follows, 1> kMenuThirdFollows = {{{32, Bytes("\x60\x09")}}};
constexpr std::array<Follows, 1> kMenuFourthFollows = {{{32, Bytes("\x1D\x0F")}}};
constexpr std::array<Follows, 2> kMenuFifthFollows = {{{16, Bytes("\x1D\x0A")}, {32, Bytes("\x1F\x00")}}};

// The submenus of the main menu as the phones of these families number them.
constexpr std::string_view kMainMenuValues =
    ":1=Call records,2=Network services,3=Sound settings,4=Messages,5=Funbox,6=Organiser,7=Camera,"
    "8=Phone settings,9=Address book";

// The menu slots named after the slot that points at the fourth menu, and after the pointer to
// the titled key block: each name with its distance from that slot.
struct KeySlot {
  std::string_view name;
  std::int64_t delta;
};
constexpr std::array<KeySlot, 3> kKeysBesideFourthMenu = {{{"Shortcut 1", 4}, {"Shortcut 2", 8}, {"i", 0}}};
constexpr std::array<KeySlot, 3> kKeysBesideKeyBlock = {{{"Shortcut 3", -4}, {"Shortcut 4", 0}, {"Shortcut 5", -8}}};

// ---- small helpers -----------------------------------------------------------------------------

// Adds the element as AddOrUpdateElement does; the box names what was found, then the hint.
DiscoveryReport WriteElement(const DiscoveryContext& ctx, const ElementRequest& request, const std::string& found) {
  DiscoveryReport r;
  r.message = found + "\n\n" + std::string(kDiscoveryHint);
  if (!AddOrUpdateElement(*ctx.library, ctx.image->firmwareId, request, &r.inserted)) return NoBinEndReport();
  ctx.library->MarkModified();
  r.wrote = true;
  return r;
}

// The u32 at o in the image byte order, only when it lies inside the used bytes.
std::optional<std::uint32_t> UsedWord(const FirmwareImage& image, std::uint64_t o) {
  if (!image.InsideUsed(o, 4)) return std::nullopt;
  return image.ImageReadU32(o);
}

bool IsZeroAt(const FirmwareImage& image, std::uint64_t o) { return UsedWord(image, o).value_or(1) == 0; }

// The bytes stand at o, all of them inside the used bytes (the buffer may hold more).
bool MatchUsed(const FirmwareImage& image, std::uint64_t o, std::string_view bytes) {
  return image.InsideUsed(o, bytes.size()) && image.ImageMatchAt(o, bytes);
}

// The first match of `pattern` from `start` inside the used bytes.
std::optional<std::uint64_t> Find(const DiscoveryContext& ctx, std::uint64_t start, std::string_view pattern) {
  const std::uint64_t hit = FindBytes(*ctx.image, start, pattern, ctx.progress);
  if (hit >= ctx.image->usedEnd()) return std::nullopt;
  return hit;
}

// The first 4-aligned word at or after `from` that holds the device address of `target`.
std::optional<std::uint64_t> PointerFrom(const DiscoveryContext& ctx, std::uint64_t from, std::uint64_t target,
                                         bool bigEndian) {
  const FirmwareImage& image = *ctx.image;
  const std::uint64_t address = std::uint64_t{image.baseAddress} + target;
  if (target >= image.usedEnd() || address > 0xFFFFFFFFull) return std::nullopt;
  const std::string packed = PackU32(static_cast<std::uint32_t>(address), bigEndian);
  for (std::optional<std::uint64_t> p = Find(ctx, from, packed); p; p = Find(ctx, *p + 1, packed))
    if (*p % 4 == 0) return p;
  return std::nullopt;
}

// The first occurrence of a value's four bytes (no base added), searched from 0.
std::optional<std::uint64_t> FindPacked(const DiscoveryContext& ctx, std::uint64_t value, bool bigEndian) {
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return Find(ctx, 0, PackU32(static_cast<std::uint32_t>(value), bigEndian));
}

// The first match of `pattern` that the `follows` bytes confirm; each retry one byte on.
template <std::size_t N>
std::optional<std::uint64_t> FindConfirmed(const DiscoveryContext& ctx, std::string_view pattern,
                                           const std::array<Follows, N>& follows) {
  for (std::optional<std::uint64_t> hit = Find(ctx, 0, pattern); hit; hit = Find(ctx, *hit + 1, pattern)) {
    if (std::all_of(follows.begin(), follows.end(),
                    [&](const Follows& f) { return MatchUsed(*ctx.image, *hit + f.at, f.bytes); }))
      return hit;
  }
  return std::nullopt;
}

// ---- melodies ----------------------------------------------------------------------------------

struct MelodyTableFind {
  std::uint64_t entry = 0;
  std::uint64_t step = 4;
  bool records = false;  // little-endian records: the pointer, then the size
};

// Back to the table's first entry: the entry before holds a pointer (for 4-byte entries, or the
// one two back does: a single zero entry is passed over) and neither it nor the word after it
// lies beyond the image.
// Walks a scan has made: per entry length and entry offset modulo it, disjoint spans (by their
// last entry) whose entries all walk back to the span's first one. Where a walk comes from
// depends only on where it starts, so a walk that reaches a known span ends there.
using MelodyWalks = std::map<std::pair<std::uint64_t, std::uint64_t>, std::map<std::uint64_t, std::uint64_t>>;

std::uint64_t MelodyWalkBack(const FirmwareImage& image, std::uint64_t b, std::uint64_t step,
                             MelodyWalks* walks = nullptr) {
  const std::uint64_t base = image.baseAddress;
  const std::uint64_t limit = image.usedEnd() + base;
  auto pointerLike = [&](std::uint64_t o) { return UsedWord(image, o).value_or(0) > base + 255; };
  std::map<std::uint64_t, std::uint64_t>* spans = walks && step != 0 ? &(*walks)[{step, b % step}] : nullptr;
  auto known = [&](std::uint64_t o) -> std::optional<std::uint64_t> {
    if (!spans) return std::nullopt;
    const auto it = spans->lower_bound(o);
    if (it == spans->end() || it->second > o) return std::nullopt;
    return it->second;
  };
  const std::uint64_t from = b;
  if (const std::optional<std::uint64_t> k = known(b)) return *k;
  while (b >= step) {
    const std::optional<std::uint32_t> before = UsedWord(image, b - step), after = UsedWord(image, b - step + 4);
    if (!before || !after || *before > limit || *after > limit) break;
    if (!pointerLike(b - step) && !(step == 4 && b >= 2 * step && pointerLike(b - 2 * step))) break;
    b -= step;
    if (const std::optional<std::uint64_t> k = known(b)) {
      b = *k;
      break;
    }
  }
  if (spans) {
    spans->erase(spans->lower_bound(b), spans->lower_bound(from));
    (*spans)[from] = b;
  }
  return b;
}

struct MelodyEntries {
  std::vector<std::uint64_t> melodies;  // the numbers of the non-zero entries
  std::uint64_t count = 0;              // entries up to the last melody; zero entries after it are not the table's
};

// Entries from b on: zero entries and pointers into the used bytes belong to the table; anything
// else, or the used end, ends it. A table holds no more entries than the resource tree shows
// items; a longer run of valid-looking words is cut there rather than written line by line.
MelodyEntries CountMelodyEntries(const FirmwareImage& image, std::uint64_t b, std::uint64_t step) {
  MelodyEntries out;
  const std::uint64_t base = image.baseAddress;
  for (std::uint64_t i = 0; i < kMaxTableItems; ++i) {
    const std::optional<std::uint32_t> v = UsedWord(image, b + i * step);
    if (!v) break;
    if (*v == 0) continue;
    if (*v < base || *v - base >= image.usedEnd()) break;
    out.melodies.push_back(i);
  }
  out.count = out.melodies.empty() ? 0 : out.melodies.back() + 1;
  return out;
}

// Record tables of "C100" images: the u16 after pointer and size tells the record length.
std::uint64_t C100MelodyStep(const FirmwareImage& image, std::uint64_t b) {
  const std::optional<std::uint16_t> kind = image.InsideUsed(b + 8, 2) ? image.ImageReadU16(b + 8) : std::nullopt;
  if (kind == 0xFFFF) return 20;
  if (kind == 0) return 52;
  return 8;
}

bool PlausibleMelodyEntry(const FirmwareImage& image, std::uint64_t b, std::uint64_t step, bool c100) {
  const std::uint64_t limit = image.usedEnd() + image.baseAddress;
  const std::optional<std::uint32_t> second = UsedWord(image, b + 4);
  if (!second || *second > limit || !image.InsideUsed(b + 8, 2)) return false;
  const std::uint16_t kind = *image.ImageReadU16(b + 8);
  if (kind != 0 && kind != 0xFFFF && UsedWord(image, b + 8).value_or(0xFFFFFFFF) > limit) return false;
  if (c100) {
    const std::optional<std::uint32_t> nextSize = UsedWord(image, b + step + 4);
    if (!nextSize || *nextSize == 0 || *nextSize > 0xFFFF) return false;
  }
  return true;
}

// Every header of one kind, each pointed at by a table entry that starts a long enough table.
std::optional<MelodyTableFind> ScanMelodyHeaders(const DiscoveryContext& ctx, std::string_view header) {
  const FirmwareImage& image = *ctx.image;
  const bool c100 = image.modeC100();
  std::vector<std::uint64_t> headers;
  for (std::optional<std::uint64_t> q = Find(ctx, 0, header); q; q = Find(ctx, *q + 4, header)) headers.push_back(*q);
  // The pointers to all headers in one pass, and each table start counted once: an image full of
  // headers and pointers costs no pass per header.
  MelodyWalks walks;
  std::set<std::pair<std::uint64_t, std::uint64_t>> tooShort;  // table starts and entry lengths
  for (const std::optional<std::uint64_t>& b : FindPointersTo(image, headers, !image.littleEndian(), ctx.progress)) {
    if (!b) continue;
    const std::uint64_t step = c100 ? C100MelodyStep(image, *b) : 4;
    if (!PlausibleMelodyEntry(image, *b, step, c100)) continue;
    const std::uint64_t start = MelodyWalkBack(image, *b, step, &walks);
    if (tooShort.contains({start, step})) continue;
    if (CountMelodyEntries(image, start, step).count < kMinScannedMelodies) {
      tooShort.insert({start, step});
      continue;
    }
    return MelodyTableFind{*b, step, c100};
  }
  return std::nullopt;
}

// A known header's offset (plus `add`) packed as the table holds it.
std::optional<std::uint64_t> EntryOfHeader(const DiscoveryContext& ctx, std::string_view header, std::uint64_t add,
                                           bool bigEndian) {
  const std::optional<std::uint64_t> h = Find(ctx, 0, header);
  if (!h) return std::nullopt;
  return FindPacked(ctx, *h + add, bigEndian);
}

std::optional<MelodyTableFind> FindMelodyTable(const DiscoveryContext& ctx) {
  const FirmwareImage& image = *ctx.image;
  if (auto e = EntryOfHeader(ctx, kMelodyM1, 0, true)) return MelodyTableFind{*e, 4, false};
  if (!image.modeC100())
    if (auto e = EntryOfHeader(ctx, kMelodyM2, 0, true)) return MelodyTableFind{*e, 4, false};
  if (auto e = EntryOfHeader(ctx, kMelodyM3, kMelodyM3Base, false)) return MelodyTableFind{*e, 8, true};
  if (auto t = ScanMelodyHeaders(ctx, kSmafHeader)) return t;
  return ScanMelodyHeaders(ctx, kMidiHeader);
}

constexpr std::string_view kNoMelodies = "melody table was";
constexpr std::string_view kMelodiesSought = "the melody table";

}  // namespace

DiscoveryReport DiscoverMelodyTable(const DiscoveryContext& ctx, std::string_view matchId) {
  const FirmwareImage& image = *ctx.image;
  const std::optional<MelodyTableFind> found = FindMelodyTable(ctx);
  if (Stopped(ctx)) return StoppedReport(kMelodiesSought);
  if (!found || !PassesGate(ctx)) return NotFoundReport(kNoMelodies);
  const std::uint64_t step = found->step;
  std::uint64_t b = MelodyWalkBack(image, found->entry, step);
  while (IsZeroAt(image, b)) b += step;
  const MelodyEntries entries = CountMelodyEntries(image, b, step);
  if (entries.melodies.empty()) return NotFoundReport(kNoMelodies);

  ElementRequest request;
  request.matchId = std::string(matchId);
  request.name = "mmftable";
  request.title = "Melodies";
  request.attributes = {{"ofs", HexText(b)}, {"reclen", std::to_string(step)}};
  if (found->records) {
    request.attributes.emplace_back("ofsptr", "0");
    request.attributes.emplace_back("ofssize", "4");
  }
  request.children.reserve(entries.melodies.size());
  for (const std::uint64_t i : entries.melodies)
    request.children.push_back("  <mmf" + TagAttrText("index", std::to_string(i)) + TagAttrText("title", "") + ">");

  return WriteElement(ctx, request,
                      "Melody table found at " + HexText(b) + ": " + std::to_string(entries.melodies.size()) + " melodies in " +
                          std::to_string(entries.count) + " entries of " + std::to_string(step) + " bytes.");
}

namespace {

// ---- fonts -------------------------------------------------------------------------------------

enum class FontTableLayout { PointerList, D500, SmallFont, FontRecords };

struct FontTableFind {
  FontTableLayout layout = FontTableLayout::PointerList;
  std::uint64_t ofs = 0;
  std::optional<std::uint64_t> heights;
  std::uint64_t reclen = 4;
  std::uint64_t count = 0;
};

bool PointsIntoImage(const FirmwareImage& image, std::uint32_t v) {
  return v >= image.baseAddress && v - image.baseAddress < image.usedEnd();
}

// A table of range-list pointers whose fifth list starts with the ranges 0020-007F and 00A0-00FF.
std::optional<FontTableFind> FindFontPointerList(const DiscoveryContext& ctx, std::uint64_t s) {
  const FirmwareImage& image = *ctx.image;
  std::optional<std::uint64_t> a = Find(ctx, s + kFontNextRangeAt, kFontRange);
  while (a && !MatchUsed(image, *a + kFontNextRangeAt, kFontNextRange)) a = Find(ctx, *a + kFontNextRangeAt, kFontRange);
  if (!a) return std::nullopt;
  const std::optional<std::uint64_t> entry = PointerFrom(ctx, s, *a, !image.littleEndian());
  if (!entry || *entry < kFontTableBefore) return std::nullopt;
  FontTableFind t;
  t.ofs = *entry - kFontTableBefore;
  const auto fontEntry = [&](std::uint64_t o) {
    const std::optional<std::uint32_t> v = UsedWord(image, o);
    return v && PointsIntoImage(image, *v) && *v > 0x100;
  };
  const std::uint64_t n = fontEntry(t.ofs) ? (WalkWhile(ctx, t.ofs, 4, false, fontEntry) - t.ofs) / 4 + 1 : 0;
  t.count = n > 0 ? n - 1 : 0;
  // The heights: from the record that points at the table, else the heights the fonts usually have.
  if (const std::optional<std::uint64_t> h = FindPacked(ctx, t.ofs, true)) {
    const std::optional<std::uint32_t> v = UsedWord(image, *h + kHeightsPointerAt);
    if (v && *v < image.usedEnd()) t.heights = *v;
  }
  if (!t.heights) t.heights = Find(ctx, 0, kFontHeights);
  if (!t.heights) return std::nullopt;
  return t;
}

// "D500" images: a little-endian pointer list whose entries may stand in 16-byte records.
std::optional<FontTableFind> FindD500Fonts(const DiscoveryContext& ctx, std::uint64_t s) {
  const FirmwareImage& image = *ctx.image;
  const std::optional<std::uint64_t> range = Find(ctx, s, kD500FontRange);
  if (!range) return std::nullopt;
  const std::optional<std::uint64_t> entry = PointerFrom(ctx, s, *range, false);
  if (!entry) return std::nullopt;
  std::uint64_t a = WalkWhile(ctx, *entry, 4, true, [&](std::uint64_t o) { return !IsZeroAt(image, o); });
  auto valid = [&](std::optional<std::uint32_t> v) {
    return v && *v > image.baseAddress && *v < std::uint64_t{image.baseAddress} + image.usedEnd();
  };
  while (a >= 16 && valid(UsedWord(image, a - 16)) && IsZeroAt(image, a - 4)) a -= 16;
  FontTableFind t;
  t.layout = FontTableLayout::D500;
  t.ofs = a;
  // Zero entries belong to the table; the fonts are its other entries.
  std::uint64_t n = 0;
  const auto tableEntry = [&](std::uint64_t o) {
    const std::optional<std::uint32_t> v = UsedWord(image, o);
    if (!v || (*v != 0 && !valid(v))) return false;
    if (*v != 0) ++n;
    return true;
  };
  if (tableEntry(a)) WalkWhile(ctx, a, 4, false, tableEntry);
  t.count = n > 0 ? n - 1 : 0;
  t.heights = Find(ctx, s, kFontHeights);
  if (!t.heights) return std::nullopt;
  return t;
}

// Font records of 52 bytes that start with the name "SmallFont".
std::optional<FontTableFind> FindSmallFontRecords(const DiscoveryContext& ctx) {
  const FirmwareImage& image = *ctx.image;
  const std::optional<std::uint64_t> a = Find(ctx, 0, kSmallFontName);
  if (!a || MatchUsed(image, *a + kFontMarkAt, kFontMark)) return std::nullopt;
  FontTableFind t;
  t.layout = FontTableLayout::SmallFont;
  t.ofs = *a;
  t.reclen = kSmallFontRecord;
  // A record without a name is not a font: a zero tail ends the table.
  for (std::uint64_t r = *a; IsZeroAt(image, r + 16) && image.ImageReadU8(r).value_or(0) != 0; r += kSmallFontRecord)
    ++t.count;
  return t;
}

// Font records named "FONT_...", confirmed by the next record's name.
std::optional<FontTableFind> FindNamedFontRecords(const DiscoveryContext& ctx) {
  const FirmwareImage& image = *ctx.image;
  for (std::optional<std::uint64_t> hit = Find(ctx, 4, kFontRecordName); hit; hit = Find(ctx, *hit + 4, kFontRecordName)) {
    const auto next = std::find_if(kFontRecordLengths.begin(), kFontRecordLengths.end(),
                                   [&](std::uint64_t d) { return MatchUsed(image, *hit + d, kFontRecordName); });
    if (next == kFontRecordLengths.end()) continue;
    FontTableFind t;
    t.layout = FontTableLayout::FontRecords;
    t.ofs = *hit;
    t.reclen = *next;
    for (std::uint64_t r = *hit; image.InsideUsed(r, 4); r += t.reclen, ++t.count) {
      if (IsZeroAt(image, r) || image.ImageReadU8(r + 3).value_or(0) == 0) break;
      if (AsciiLowerCopy(ReadCString(image, r, t.reclen)).find("font") == std::string::npos) break;
    }
    return t;
  }
  return std::nullopt;
}

std::optional<FontTableFind> FindFontTable(const DiscoveryContext& ctx) {
  const FirmwareImage& image = *ctx.image;
  // The little-endian range lists of "D500" images are what their font table holds; the other
  // layouts are read as big-endian or "C100" tables and do not describe them.
  if (image.modeD500()) return FindD500Fonts(ctx, 0);
  const std::uint64_t s = image.firmwareId.rfind("S50", 0) == 0 ? 0 : 0x400000;
  if (auto t = FindFontPointerList(ctx, s)) return t;
  if (auto t = FindSmallFontRecords(ctx)) return t;
  return FindNamedFontRecords(ctx);
}

constexpr std::string_view kNoFonts = "font table was";
constexpr std::string_view kFontsSought = "the font table";

}  // namespace

DiscoveryReport DiscoverFontTable(const DiscoveryContext& ctx, std::string_view matchId) {
  const std::optional<FontTableFind> t = FindFontTable(ctx);
  if (Stopped(ctx)) return StoppedReport(kFontsSought);
  if (!t || !PassesGate(ctx)) return NotFoundReport(kNoFonts);
  const bool pointerList = t->layout == FontTableLayout::PointerList || t->layout == FontTableLayout::D500;

  ElementRequest request;
  request.matchId = std::string(matchId);
  request.name = "fonttable";
  request.title = "Fonts";
  request.noClose = true;
  request.attributes.emplace_back("ofs", HexText(t->ofs));
  if (pointerList) request.attributes.emplace_back("heightofs", HexText(*t->heights));
  request.attributes.emplace_back("reclen", std::to_string(t->reclen));
  request.attributes.emplace_back("count", std::to_string(t->count));

  std::string message = "Font table found at " + HexText(t->ofs);
  if (pointerList) message += ", font heights at " + HexText(*t->heights, 8);
  return WriteElement(ctx, request, message + ": " + std::to_string(t->count) + " fonts, records of " + std::to_string(t->reclen) + " bytes.");
}

namespace {

// ---- menus -------------------------------------------------------------------------------------

// "name=0x......" pairs for slots at `anchor` + delta; slots before offset 0 are left out.
template <std::size_t N>
void AppendKeys(std::string& keys, std::uint64_t anchor, const std::array<KeySlot, N>& slots) {
  for (const KeySlot& k : slots) {
    if (k.delta < 0 && anchor < static_cast<std::uint64_t>(-k.delta)) continue;
    keys += ",";
    keys += k.name;
    keys += "=" + HexText(anchor + static_cast<std::uint64_t>(k.delta));
  }
}

// The `keys` of the current description's last `keybind` line, empty without one.
std::string KeybindKeys(const DescriptionLibrary& library, std::size_t binEnd) {
  std::string keys;
  const DescriptionLines& lines = library.currentLines;
  for (std::size_t i = static_cast<std::size_t>(std::max(library.binLine(), 0)); i < binEnd && i < lines.size(); ++i)
    if (IsDataLine(lines[i]) && HasTag(lines[i], "<keybind ")) keys = GetTagAttr(lines[i], "keys");
  return keys;
}

std::string OffsetText(const std::optional<std::uint64_t>& o) { return HexText(o.value_or(0)); }

std::string MenuItemLine(std::string_view indent, std::string_view title, const std::optional<std::uint64_t>& ofs,
                         std::string_view values = {}) {
  std::string line = std::string(indent) + "<menuitem" + TagAttrText("title", title) + TagAttrText("ofs", OffsetText(ofs));
  if (!values.empty()) line += TagAttrText("values", values);
  return line + ">";
}

constexpr std::string_view kNoMenus = "main menu records were";
constexpr std::string_view kMenusSought = "the main menu records";

}  // namespace

DiscoveryReport DiscoverMenus(const DiscoveryContext& ctx) {
  const FirmwareImage& image = *ctx.image;
  // Menu slots hold their pointers as the image holds every word.
  const bool be = !image.littleEndian();
  const std::optional<std::uint64_t> main = Find(ctx, 0, kMenuMain);
  const std::optional<std::uint64_t> second = Find(ctx, 0, kMenuSecond);
  const std::optional<std::uint64_t> third = FindConfirmed(ctx, kMenuThird, kMenuThirdFollows);
  const std::optional<std::uint64_t> fourth = FindConfirmed(ctx, kMenuFourth, kMenuFourthFollows);
  const std::optional<std::uint64_t> fifth = FindConfirmed(ctx, kMenuFifth, kMenuFifthFollows);
  if (Stopped(ctx)) return StoppedReport(kMenusSought);
  if (!main && !second && !third) return NotFoundReport(kNoMenus);

  // The main language table's string count lies 12 bytes before the first copy of its offset.
  std::optional<ResourceTreeAnchors> fromLines;
  const std::uint32_t langTable = FinderAnchors(ctx, fromLines).langPointerTable;
  std::uint64_t langCount = 0;
  if (langTable != 0)
    if (const std::optional<std::uint64_t> hit = FindPacked(ctx, langTable, true); hit && *hit >= 12) langCount = *hit - 12;

  std::string keyText;
  if (fourth)
    if (const std::optional<std::uint64_t> g = FindPacked(ctx, *fourth, be)) AppendKeys(keyText, *g, kKeysBesideFourthMenu);
  if (const std::optional<std::uint64_t> block = Find(ctx, 0, kMenuKeys))
    if (const std::optional<std::uint64_t> h = FindPacked(ctx, *block, be)) AppendKeys(keyText, *h, kKeysBesideKeyBlock);
  if (!keyText.empty()) keyText.erase(0, 1);

  if (Stopped(ctx)) return StoppedReport(kMenusSought);
  if (!PassesGate(ctx)) return NotFoundReport(kNoMenus);
  const std::optional<std::size_t> binEnd = FindBinEnd(*ctx.library);
  if (!binEnd) return NoBinEndReport();

  DiscoveryReport r;
  r.message = "Menu records found: main menu at " + OffsetText(main) + ", second menu at " + OffsetText(second) +
              ", third menu at " + OffsetText(third) + ", fourth menu at " + OffsetText(fourth) +
              ", fifth menu at " + OffsetText(fifth) + ";\nstring count at " + HexText(langCount) +
              ";\nmenu slots: " + (keyText.empty() ? std::string("none found") : keyText) +
              ".\n\nOffsets shown as 0x000000 were not found. " + std::string(kDiscoveryHint);

  std::string keys = KeybindKeys(*ctx.library, *binEnd);
  if (keys.empty()) keys = keyText;
  const std::string line = " <menus" + TagAttrText("title", "Phone menus") + TagAttrText("langofs", HexText(langTable)) +
                           TagAttrText("langcnt", HexText(langCount)) + TagAttrText("keys", keys) + ">";
  std::vector<std::string> children = {MenuItemLine("  ", "Main menu", main, kMainMenuValues),
                                       MenuItemLine("  ", "Main menu list", second, kMainMenuValues),
                                       MenuItemLine("  ", "Menu 3", third)};
  if (fourth || fifth) {
    children.push_back("  <menu" + TagAttrText("title", "Key menus") + ">");
    if (fourth) children.push_back(MenuItemLine("   ", "Menu 4", fourth));
    if (fifth) children.push_back(MenuItemLine("   ", "Menu 5", fifth));
    children.push_back("  </menu>");
  }
  if (!InsertElement(*ctx.library, line, children, false, &r.inserted)) return NoBinEndReport();
  ctx.library->MarkModified();
  r.wrote = true;
  return r;
}

}  // namespace korvan
