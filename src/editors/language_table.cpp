/*
 * Parses `langtable` and `langlist` description lines and walks the image's pointer chains to
 * list, read and replace language strings. ReadLanguageTable, ReadLangList and MainTableOf turn
 * description or tree data into structs whose offsets and lengths drive every lookup.
 * LangStringEntry maps a language and index in the main table to the u32 entry holding a string's
 * device address; GetLangString reads through that entry and SetLangString rewrites it via
 * WriteStringAt. Every read goes through TableU32 and UsedOffset, so an entry or pointer outside
 * the used bytes ends a walk or yields nullopt instead of reading past the used end.
 */
#include "editors/language_table.h"

#include <algorithm>

#include "core/markup.h"
#include "firmware/byte_search.h"
#include "firmware/moved_blocks.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace korvan {

namespace {

// Upper bound for language and string indices; larger ones are rejected before they are multiplied
// by record lengths.
constexpr std::uint64_t kMaxIndex = 0xFFFFFFFFull;

std::uint32_t Number(std::string_view text) { return static_cast<std::uint32_t>(ParseNumber(text)); }
// A record length read as decimal: "8" gives 8, while an absent, empty or zero value gives 4.
std::uint32_t LengthOr4(std::string_view text) {
  const std::uint32_t v = LeadingDecimal32(text);
  return v == 0 ? 4 : v;
}
// Keeps an absent attribute apart from an explicit "0", which stays a present 0.
std::optional<std::uint32_t> OptionalDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return LeadingDecimal32(text);
}

// The offset a device address stands for when it lies inside the used bytes.
std::optional<std::uint64_t> UsedOffset(const FirmwareImage& image, std::uint32_t pointer) {
  auto offset = image.PointerToOffset(pointer);
  if (!offset || *offset >= image.usedEnd()) return std::nullopt;
  return offset;
}

// A u32 wholly inside the used bytes.
std::optional<std::uint32_t> TableU32(const FirmwareImage& image, std::uint64_t offset) {
  if (!image.InsideUsed(offset, 4)) return std::nullopt;
  return image.ImageReadU32(offset);
}

// (b - a) div d, never below 0: reversed records must not make a count run away.
std::uint64_t Span(std::optional<std::uint32_t> a, std::optional<std::uint32_t> b, std::uint32_t d) {
  // Example: a = 0x1000, b = 0x1040, d = 4 gives 16.
  if (!a || !b || *b <= *a || d == 0) return 0;
  return (std::uint64_t{*b} - *a) / d;
}

// Entries j = 1 .. max(n, 1) of one pass, each at table + j * entryLength + pointerOfs.
void ListPass(const FirmwareImage& image, std::uint64_t table, std::uint64_t n, std::uint32_t entryLength,
              std::uint32_t pointerOfs, const PhoneTextMode& mode, std::vector<StringEntry>& rows) {
  if (table >= image.usedEnd()) return;
  // A count of 0 still lists one entry. Entries start at j = 1, so the slot at `table` itself is
  // never listed.
  n = std::max<std::uint64_t>(n, 1);
  // No more entries can lie inside the used bytes than this, whatever the count says.
  const std::uint64_t fit = (image.usedEnd() - table) / entryLength + 1;
  n = std::min(n, fit);
  // The reservation is capped at 65536 so that a large count in a damaged image does not allocate
  // up front.
  rows.reserve(rows.size() + static_cast<std::size_t>(std::min<std::uint64_t>(n, 1u << 16)));
  for (std::uint64_t j = 1; j <= n; ++j) {
    const std::uint64_t e = table + j * entryLength + pointerOfs;
    const auto pointer = TableU32(image, e);
    if (!pointer) break;
    const auto s = UsedOffset(image, *pointer);
    if (!s) break;
    // With a non-zero pointer offset, a u16 of 0xFFFE four bytes before the pointer ends the pass
    // before this entry's string is added.
    if (pointerOfs > 0 && e >= 4 && image.ImageReadU16(e - 4) == 0xFFFE) break;
    rows.push_back({PhoneTextToAnsi(mode, ReadCString(image, *s), false), e});
  }
}

}  // namespace

// `ofs`, `count` and `ofscnt1` go through ParseNumber, the lengths and pointer offsets through
// LeadingDecimal32.
LanguageTable ReadLanguageTable(std::string_view line) {
  LanguageTable t;
  t.title = GetTagAttr(line, "title");
  t.type = GetTagAttr(line, "type");
  t.ofs = Number(GetTagAttr(line, "ofs"));
  t.count = Number(GetTagAttr(line, "count"));
  const std::string reclen1 = GetTagAttr(line, "reclen1");
  t.recordLength = LengthOr4(reclen1);
  t.entryLength = LengthOr4(GetTagAttr(line, "reclen2"));
  t.tablePointerOfs = LeadingDecimal32(GetTagAttr(line, "ofsptr1"));
  t.stringPointerOfs = LeadingDecimal32(GetTagAttr(line, "ofsptr2"));
  t.countOfs = Number(GetTagAttr(line, "ofscnt1"));
  t.items1 = OptionalDecimal(GetTagAttr(line, "items1"));
  t.items2 = OptionalDecimal(GetTagAttr(line, "items2"));
  t.forceUtf = ParseNumber(GetTagAttr(line, "forceutf")) != 0;
  t.oldVariant = GetTagAttr(line, "xlat") == "old";
  t.aka = GetTagAttr(line, "aka");
  t.bookmark = GetTagAttr(line, "bookmark");
  // reclen1 is tested as raw text, so reclen1="0" does not make a table main, although it yields
  // the same recordLength of 4 as an absent reclen1.
  t.main = t.type == "main" || reclen1.empty();
  return t;
}

LangList ReadLangList(std::string_view line) {
  LangList l;
  l.title = GetTagAttr(line, "title");
  l.ofs = Number(GetTagAttr(line, "ofs"));
  l.recordLength = Number(GetTagAttr(line, "reclen"));
  // A zero length becomes 4 because ListLangList divides by it.
  if (l.recordLength == 0) l.recordLength = 4;
  l.pointerOfs = Number(GetTagAttr(line, "ofsptr"));
  l.count = Number(GetTagAttr(line, "count"));
  l.bookmark = GetTagAttr(line, "bookmark");
  return l;
}

MainLanguageTable MainTableOf(const ResourceTreeAnchors& anchors) {
  MainLanguageTable m;
  m.pointerTable = anchors.langPointerTable;
  // A zero length from the anchors falls back to 4, the same default the description lines use.
  m.recordLength = anchors.languageRecordLength == 0 ? 4 : anchors.languageRecordLength;
  m.entryLength = anchors.stringRecordLength == 0 ? 4 : anchors.stringRecordLength;
  m.forceUtf = anchors.forceUtf;
  return m;
}

std::optional<std::uint64_t> LangStringEntry(const FirmwareImage& image, const MainLanguageTable& main,
                                             std::int64_t language, std::int64_t index) {
  if (!main.present() || main.pointerTable >= image.usedEnd()) return std::nullopt;
  if (language < 0 || index < 0 || static_cast<std::uint64_t>(language) > kMaxIndex ||
      static_cast<std::uint64_t>(index) > kMaxIndex) {
    return std::nullopt;
  }
  const auto table = TableU32(image, main.pointerTable + static_cast<std::uint64_t>(language) * main.recordLength);
  // A language record holding exactly the base address counts as having no table.
  if (!table || *table == image.baseAddress) return std::nullopt;
  const auto first = UsedOffset(image, *table);
  if (!first) return std::nullopt;
  // On big-endian images the first slot is skipped. With entryLength 4, index 2 lands at first +
  // 12 there and at first + 8 on little-endian images.
  const std::uint64_t slot = static_cast<std::uint64_t>(index) + (image.littleEndian() ? 0 : 1);
  const std::uint64_t entry = *first + slot * main.entryLength;
  const auto pointer = TableU32(image, entry);
  if (!pointer) return std::nullopt;
  const auto s = UsedOffset(image, *pointer);
  // A string that resolves to image offset 0 is refused as well.
  if (!s || *s == 0) return std::nullopt;
  return entry;
}

std::optional<std::uint64_t> StringOffsetAt(const FirmwareImage& image, std::uint64_t entry) {
  const auto pointer = TableU32(image, entry);
  if (!pointer) return std::nullopt;
  return UsedOffset(image, *pointer);
}

std::string StoredBytesAt(const FirmwareImage& image, std::uint64_t entry) {
  const auto s = StringOffsetAt(image, entry);
  return s ? ReadCString(image, *s) : std::string();
}

std::string GetLangString(const FirmwareImage& image, const LangStringContext& ctx, std::int64_t language,
                          std::int64_t index, bool forceUtf8) {
  const auto entry = LangStringEntry(image, ctx.main, language, index);
  if (!entry) return {};
  const std::string bytes = StoredBytesAt(image, *entry);
  // Empty bytes are returned without conversion.
  return bytes.empty() ? bytes : PhoneTextToAnsi(ctx.mode, bytes, forceUtf8);
}

std::vector<std::uint8_t> StoredStringForm(std::string_view bytes) {
  // Rounding up always leaves at least one zero byte: 5 bytes become 8, and 4 bytes also become 8.
  const std::size_t n = (bytes.size() / 4 + 1) * 4;
  std::vector<std::uint8_t> form(n, 0);
  std::copy(bytes.begin(), bytes.end(), form.begin());
  return form;
}

StringWrite WriteStringAt(FirmwareImage& image, std::uint64_t entry, std::string_view bytes, bool inPlace,
                          Prompter* prompter) {
  const auto s = StringOffsetAt(image, entry);
  if (!s) return StringWrite::Unreachable;
  const std::span<const std::uint8_t> text = AsBytes(bytes);
  // An in-place write needs enough room at the current string. If WriteInPlace fails, the write
  // falls through to a moved block.
  if (inPlace && StringRoomAt(image, *s) >= bytes.size() && WriteInPlace(image, *s, text)) {
    return StringWrite::InPlace;
  }
  const std::vector<std::uint8_t> form = StoredStringForm(bytes);
  const MovedBlockAllocation placed = AllocMovedBlock(image, form, entry, *s, SlotKind::DeviceAddress);
  if (!placed) {
    // Without a prompter, the failure is reported only through the NoRoom result.
    if (prompter) prompter->MessageBox(placed.status.message, "", mb::Ok | mb::IconError);
    return StringWrite::NoRoom;
  }
  return StringWrite::MovedBlock;
}

bool SetLangString(FirmwareImage& image, const LangStringContext& ctx, std::int64_t language, std::int64_t index,
                   std::string_view text, bool forceUtf8, bool allowInPlace, bool replaceInPlace,
                   Prompter* prompter) {
  // The text is trimmed and converted before the entry is resolved. An unreachable entry still
  // returns false without touching the image.
  const std::string bytes = AnsiToPhoneText(ctx.mode, Trim(text, TrimSet::Blanks), forceUtf8);
  const auto entry = LangStringEntry(image, ctx.main, language, index);
  if (!entry) return false;
  return Written(WriteStringAt(image, *entry, bytes, replaceInPlace && allowInPlace, prompter));
}

StringListing ListLanguageStrings(const FirmwareImage& image, const LanguageTable& t, std::int64_t language,
                                  const PhoneTextMode& mode) {
  StringListing out;
  if (t.ofs >= image.usedEnd() || language < 0 || static_cast<std::uint64_t>(language) > kMaxIndex) {
    out.reachable = false;
    return out;
  }
  const std::uint64_t l = static_cast<std::uint64_t>(language);
  // rec(k) is the table pointer stored in record k, or nullopt when that field lies outside the
  // used bytes.
  auto rec = [&](std::uint64_t k) { return TableU32(image, t.ofs + k * t.recordLength + t.tablePointerOfs); };
  const auto own = rec(l);
  const auto table = own ? UsedOffset(image, *own) : std::nullopt;
  if (!table) {
    out.reachable = false;
    return out;
  }
  const bool c100 = image.modeC100();
  std::uint64_t n = 0;
  // On "C100" images, an explicit count field is used when countOfs falls inside the record.
  // Otherwise the count is the gap to the next record's pointer divided by recordLength: 0x2000 to
  // 0x2100 with recordLength 4 gives 64. For languages 0 to 2, a smaller non-zero gap two records
  // ahead replaces it.
  if (c100) {
    if (t.countOfs != 0 && t.countOfs < t.recordLength) {
      n = TableU32(image, t.ofs + l * t.recordLength + t.countOfs).value_or(0);
    } else {
      n = Span(own, rec(l + 1), t.recordLength);
      if (l <= 2) {
        const std::uint64_t lower = Span(rec(l + 2), rec(l + 3), t.recordLength);
        if (lower > 0 && lower < n) n = lower;
      }
    }
  } else {
    // On other images every language uses the gap between records 0 and 1. Below 1000, items1
    // overrides it when items1 is given.
    n = Span(rec(0), rec(1), t.recordLength);
    if (n < 1000 && t.items1) n = *t.items1;
  }
  const bool browser = t.type == "browser";
  // Browser tables take their count from the u32 four bytes into the string table, replacing any
  // count derived above.
  if (browser) n = TableU32(image, *table + 4).value_or(0);
  ListPass(image, *table, n, t.entryLength, t.stringPointerOfs, mode, out.rows);

  // Only big-endian tables without a string pointer offset get a second pass, over record count +
  // l. Its count is derived from records count and count + 1, with a threshold of 100 for items2.
  const bool onePass = t.stringPointerOfs > 0 || image.littleEndian();
  if (onePass) return out;
  const std::uint64_t c = t.count;
  const auto second = rec(c + l);
  const auto table2 = second ? UsedOffset(image, *second) : std::nullopt;
  if (!table2) return out;
  std::uint64_t n2 = Span(rec(c), rec(c + 1), t.recordLength);
  if (n2 < 100 && t.items2) n2 = *t.items2;
  if (browser) n2 = TableU32(image, *table2 + 4).value_or(0);
  ListPass(image, *table2, n2, t.entryLength, t.stringPointerOfs, mode, out.rows);
  return out;
}

StringListing ListLangList(const FirmwareImage& image, const LangList& list, const PhoneTextMode& mode) {
  StringListing out;
  if (list.ofs >= image.usedEnd()) {
    out.reachable = false;
    return out;
  }
  // The count is clipped to the records that can start before the used end, and a count of 0 lists
  // one entry. Unlike ListPass, entries start at i = 0.
  const std::uint64_t fit = (image.usedEnd() - list.ofs) / list.recordLength + 1;
  const std::uint64_t n = std::min<std::uint64_t>(std::max<std::uint32_t>(list.count, 1), fit);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t e = list.ofs + i * list.recordLength + list.pointerOfs;
    const auto pointer = TableU32(image, e);
    if (!pointer) break;
    const auto s = UsedOffset(image, *pointer);
    if (!s) break;
    out.rows.push_back({PhoneTextToAnsi(mode, ReadCString(image, *s), false), e});
  }
  return out;
}

}  // namespace korvan
