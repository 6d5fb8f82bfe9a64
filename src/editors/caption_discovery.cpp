#include "editors/caption_discovery.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "core/markup.h"
#include "editors/language_table.h"
#include "firmware/byte_search.h"
#include "firmware/resource_tree.h"

namespace korvan {

namespace {

constexpr std::string_view kListHint =
    "Check the operator names in the resource tree and save the descriptions to keep them.";

// ---- operator-name list -------------------------------------------------------------------------

// Operator names that stand side by side in every list: unpadded, and padded to four bytes.
constexpr std::string_view kOperatorRun{"A1\0T-Mobile A\0ONE\0", 18};
constexpr std::string_view kPaddedOperatorRun{"A1\0\0T-Mobile A\0\0ONE\0", 20};
constexpr std::string_view kAutoLangMatch = "AutoLangMatch()";
constexpr std::string_view kTestNetwork = "GSM Test Net 001";
// Lists below this offset are not the operator list.
constexpr std::uint64_t kListFloor = 0x10000;
// A name pointer at or below base + this ends the list.
constexpr std::uint64_t kNamePointerFloor = 20480;

// The u32 at `offset` in the image byte order, when it lies inside the used bytes.
std::optional<std::uint32_t> UsedU32(const FirmwareImage& image, std::uint64_t offset) {
  if (!image.InsideUsed(offset, 4)) return std::nullopt;
  return image.ImageReadU32(offset);
}

// The offset a device address at `offset` points to; NotFound when it cannot be read or lies
// below the base address.
std::uint64_t PointedOffset(const FirmwareImage& image, std::uint64_t offset) {
  const std::optional<std::uint32_t> v = UsedU32(image, offset);
  if (!v || *v < image.baseAddress) return NotFound;
  return std::uint64_t{*v} - image.baseAddress;
}

// The first offset from 4 on that is a multiple of 4 and holds `word`.
std::uint64_t FirstAlignedWord(const DiscoveryContext& ctx, std::string_view word) {
  const std::uint64_t end = ctx.image->usedEnd();
  std::uint64_t hit = FindBytes(*ctx.image, 4, word, ctx.progress);
  while (hit < end && hit % 4 != 0) hit = FindBytes(*ctx.image, hit + 1, word, ctx.progress);
  return hit;
}

// The test network's record: a pointer to its name followed, a record further, by another
// value below the used end's address.
std::uint64_t TestNetworkRecord(const DiscoveryContext& ctx) {
  const FirmwareImage& image = *ctx.image;
  const std::uint64_t end = image.usedEnd();
  const std::uint64_t name = FindBytes(image, 0, kTestNetwork, ctx.progress);
  if (name >= end) return NotFound;
  const std::optional<std::uint32_t> address = image.OffsetToPointer(name);
  if (!address) return NotFound;
  const std::uint64_t d = UsedU32(image, name + 8).value_or(0xFFFFFFFF) < 255 ? 16 : 12;
  const std::string pointer = PackU32(*address, !image.littleEndian());
  for (std::uint64_t h = FindBytes(image, 0, pointer, ctx.progress); h < end;
       h = FindBytes(image, h + 1, pointer, ctx.progress)) {
    const std::optional<std::uint32_t> next = UsedU32(image, h + d);
    if (next && *next < std::uint64_t{image.baseAddress} + end) return h;
  }
  return NotFound;
}

// ---- captions -----------------------------------------------------------------------------------

struct FoundStrings {
  std::array<std::int64_t, kCaptionStringCount> fixed{};  // last index of each; 0: not found
  std::int64_t bell1 = 0, bell2 = 0;
  std::int64_t arabesque1 = 0, arabesque2 = 0;
};

// The first such index, then the last later one.
void NoteFirstAndLast(std::int64_t i, std::int64_t& first, std::int64_t& last) {
  if (first == 0) first = i;
  else last = i;
}

FoundStrings ScanStrings(const FirmwareImage& image, const ResourceTreeAnchors& anchors) {
  const LangStringContext strings{MainTableOf(anchors), PhoneTextMode{image.modeC100(), false, false}};
  FoundStrings f;
  for (std::int64_t i = 0; i <= kCaptionStringLimit; ++i) {
    const std::string s = GetLangString(image, strings, anchors.currentLanguage, i, strings.main.forceUtf);
    if (s.empty()) continue;
    for (std::size_t k = 0; k < kCaptionStringCount; ++k)
      if (s == kCaptionStrings[k]) f.fixed[k] = i;
    if (s.starts_with("Bell 2")) NoteFirstAndLast(i, f.bell1, f.bell2);
    if (s.starts_with("Arabesque")) NoteFirstAndLast(i, f.arabesque1, f.arabesque2);
  }
  return f;
}

// The captions of the big icons by the record length of their table: per group the item range,
// the string that prefixes the group and the group's first string.
std::string BigIconsRule(std::int64_t language, const FoundStrings& f, std::uint64_t reclen) {
  struct Group {
    int from, to, prefix;   // prefix: offset from the menu caption's index
    std::size_t first;      // which fixed string starts the group
    int firstOffset;
  };
  static constexpr Group kShort[] = {{1, 37, 0, kFirstMenuEntry, 0},  {38, 52, 1, kSecondMenuEntry, 0},
                                     {53, 61, 2, kThirdMenuEntry, 0}, {62, 70, 3, kFourthMenuEntry, 0},
                                     {71, 81, 4, kFifthMenuEntry, 0}};
  static constexpr Group kLong[] = {{1, 37, 0, kFirstMenuEntry, 0},   {38, 41, 1, kSecondMenuEntry, 0},
                                    {42, 44, 1, kSecondMenuEntry, 5}, {45, 49, 1, kSecondMenuEntry, 10},
                                    {50, 58, 2, kThirdMenuEntry, 0},  {59, 67, 3, kFourthMenuEntry, 0},
                                    {68, 78, 4, kFifthMenuEntry, 0}};
  std::span<const Group> groups;
  if (reclen == 20) groups = kShort;
  else if (reclen == 24) groups = kLong;
  else return {};
  std::string rule = std::to_string(language);
  for (const Group& g : groups)
    rule += ";" + std::to_string(g.from) + "-" + std::to_string(g.to) + "=" + std::to_string(f.fixed[kMenuCaption] + g.prefix) + "," +
            std::to_string(f.fixed[g.first] + g.firstOffset);
  return rule;
}

struct LineRange {
  std::size_t begin = 0, end = 0;
};

// The open image's lines: from its `bin` line up to its "</bin>" (the end without one).
LineRange BinLines(const DescriptionLibrary& library) {
  const std::size_t begin = static_cast<std::size_t>(std::max(library.binLine(), 0));
  return {begin, std::min(FindBinEnd(library).value_or(library.currentLines.size()), library.currentLines.size())};
}

template <typename Match>
std::optional<std::size_t> FirstLine(const DescriptionLines& lines, LineRange range, Match match) {
  for (std::size_t i = range.begin; i < range.end; ++i)
    if (match(lines[i])) return i;
  return std::nullopt;
}

std::optional<std::size_t> FindIconsTableLine(const DescriptionLines& lines, LineRange range, std::string_view type) {
  return FirstLine(lines, range, [&](const std::string& l) {
    return HasTag(l, "<iconstable") && GetTagAttr(l, "type") == type;
  });
}

std::optional<std::size_t> MelodyLine(const DescriptionLines& lines, LineRange range, std::string_view title) {
  return FirstLine(lines, range,
                   [&](const std::string& l) { return HasTag(l, "<mmf ") && GetTagAttr(l, "title") == title; });
}

// Sets the attribute; true when the line changed.
bool SetAttribute(std::string& line, std::string_view name, const std::string& value) {
  const std::string before = line;
  SetTagAttr(line, name, value);
  return line != before;
}

// A line that may take an attribute: an element's opening line. A closing tag, a comment or an
// empty line would be broken by one.
bool IsElementLine(std::string_view line) {
  const std::size_t at = line.find_first_not_of(' ');
  return IsDataLine(line) && at != std::string_view::npos && line[at] == '<' && at + 1 < line.size() &&
         line[at + 1] != '/';
}

// A melody run: line first + k takes the rule made for k, k = 0 ... last, up to "</bin>"; lines
// that cannot take it are passed over without shifting the rules of the others.
template <typename Rule>
bool LabelMelodyRun(DescriptionLines& lines, LineRange range, std::size_t first, std::int64_t last, Rule rule) {
  bool changed = false;
  for (std::int64_t k = 0; k <= last && first + static_cast<std::size_t>(k) < range.end; ++k) {
    std::string& line = lines[first + static_cast<std::size_t>(k)];
    if (IsElementLine(line)) changed |= SetAttribute(line, "lang", rule(k));
  }
  return changed;
}

}  // namespace

DiscoveryReport DiscoverLangList(const DiscoveryContext& ctx) {
  const FirmwareImage& image = *ctx.image;
  const std::uint64_t end = image.usedEnd();
  const bool bigEndian = !image.littleEndian();
  const auto usable = [&](std::uint64_t b) { return b < end && b >= kListFloor; };

  std::uint64_t b = FindBytes(image, 0, kAutoLangMatch, ctx.progress);
  if (b < end) b = PointedOffset(image, b + 17);
  if (!usable(b)) {
    b = FindBytes(image, 0, kOperatorRun, ctx.progress);
    if (b < end) b = FindPointerTo(image, b, bigEndian, ctx.progress).value_or(NotFound);
  }
  bool testNetwork = false;
  if (!usable(b)) {
    b = TestNetworkRecord(ctx);
    testNetwork = b < end;
  }
  if (!usable(b)) {
    testNetwork = false;
    b = FindBytes(image, 0, kPaddedOperatorRun, ctx.progress);
    if (b < end) b = FirstAlignedWord(ctx, PackU32(static_cast<std::uint32_t>(b), true));
  }
  if (Stopped(ctx)) return StoppedReport("the operator-name list");
  if (b >= end || !PassesGate(ctx)) return NotFoundReport("operator-name list");
  if (b <= kListFloor) return {};

  const std::uint64_t reclen = testNetwork || UsedU32(image, b + 8).value_or(0xFFFFFFFF) < 255 ? 16 : 12;
  const std::uint64_t base = image.baseAddress;
  std::uint64_t count = 0;
  for (std::optional<std::uint32_t> p = UsedU32(image, b); p && *p > base + kNamePointerFloor && *p - base < end;
       p = UsedU32(image, b + ++count * reclen)) {
  }

  std::string line = " <langlist";
  SetTagAttr(line, "title", "Operator names");
  SetTagAttr(line, "ofs", HexText(b));
  SetTagAttr(line, "reclen", std::to_string(reclen));
  SetTagAttr(line, "ofsptr", "0");
  SetTagAttr(line, "count", std::to_string(count));
  line += ">";

  DiscoveryReport r;
  if (!InsertElement(*ctx.library, line, {}, true, &r.inserted)) {
    r.message = "The current description has no \"</bin>\" line to add the operator-name list before; nothing was added.";
    r.icon = mb::IconWarning;
    return r;
  }
  ctx.library->MarkModified();
  r.wrote = true;
  r.message = "Operator-name list found at " + HexText(b) + ": " + std::to_string(count) + " names in records of " + std::to_string(reclen) +
              " bytes.\n\n" + std::string(kListHint);
  return r;
}

DiscoveryReport DiscoverCaptions(const DiscoveryContext& ctx) {
  const FirmwareImage& image = *ctx.image;
  DiscoveryReport r;
  // A new description's finders run before its tree is built: the main table and the language
  // then come from its lines, as the tree will take them.
  std::optional<ResourceTreeAnchors> fromLines;
  const ResourceTreeAnchors& anchors = FinderAnchors(ctx, fromLines);
  if (!MainTableOf(anchors).present()) {
    r.message = "The open description has no main language table: captions are taken from its strings.";
    r.icon = mb::IconError;
    return r;
  }
  const FoundStrings f = ScanStrings(image, anchors);
  const bool menu = std::all_of(f.fixed.begin(), f.fixed.begin() + kCallerGroup, [](std::int64_t i) { return i != 0; });
  const bool c100 = image.modeC100();
  const bool menuOn = menu && !c100;
  const bool bells = f.bell1 != 0 && f.bell2 != 0 && !c100;
  const bool arabesque = f.arabesque1 != 0 && f.arabesque2 != 0 && !c100;
  const bool group = f.fixed[kCallerGroup] != 0;
  const std::int64_t language = anchors.currentLanguage;
  const std::string lang = std::to_string(language);

  DescriptionLines& lines = ctx.library->currentLines;
  const LineRange range = BinLines(*ctx.library);
  bool changed = false;
  std::string summary;
  const auto note = [&](std::string_view label, const std::string& labels, bool missing, std::string_view what) {
    summary += std::string(label) + ": " + labels;
    if (missing) summary += " (the description has no " + std::string(what) + ")";
    summary += "\n";
  };

  if (menuOn) {
    const std::optional<std::size_t> at = FindIconsTableLine(lines, range, "bigicons");
    std::string labels;
    if (at) {
      const std::uint64_t reclen = LeadingDecimal(GetTagAttr(lines[*at], "reclen"));
      labels = BigIconsRule(language, f, reclen == 0 ? 20 : reclen);
      changed |= SetAttribute(lines[*at], "lang", labels);
    }
    note("Main menu icons", labels, !at, "big icons table");
  }
  if (group) {
    const std::optional<std::size_t> at = FindIconsTableLine(lines, range, "groupicons");
    const std::uint64_t count = at ? LeadingDecimal(GetTagAttr(lines[*at], "count")) : 0;
    const std::string labels = lang + ";1-" + std::to_string(count) + "=0," + std::to_string(f.fixed[kCallerGroup] - 1);
    if (at) changed |= SetAttribute(lines[*at], "lang", labels);
    note("Group icons", labels, !at, "group icons table");
  }
  if (bells) {
    const auto rule = [&](std::int64_t k) { return lang + "," + std::to_string(f.bell1 + k) + "," + std::to_string(f.bell2 + k); };
    const std::optional<std::size_t> at = MelodyLine(lines, range, "Bell 2");
    if (at) changed |= LabelMelodyRun(lines, range, *at, 13, rule);
    note("Bell melodies", rule(0), !at, "melody titled \"Bell 2\"");
  }
  if (arabesque) {
    const std::string aka = std::to_string(f.arabesque1) + "-" + std::to_string(f.arabesque1 + 29) + "=" + std::to_string(f.arabesque2) + "-" +
                            std::to_string(f.arabesque2 + 29);
    const std::optional<std::size_t> at =
        FirstLine(lines, range, [](const std::string& l) { return HasTag(l, "<langtable "); });
    if (at) changed |= SetAttribute(lines[*at], "aka", aka);
    note("Mirrored melody names", aka, !at, "language table");
  }
  if (c100 && f.arabesque1 != 0) {
    const auto rule = [&](std::int64_t k) { return lang + "," + std::to_string(f.arabesque1 + k); };
    const std::optional<std::size_t> at = MelodyLine(lines, range, "Arabesque");
    if (at) changed |= LabelMelodyRun(lines, range, *at, 37, rule);
    note("Melodies", rule(0), !at, "melody titled \"Arabesque\"");
  }
  if (changed) ctx.library->MarkModified();

  while (!summary.empty() && (summary.back() == '\n' || summary.back() == ' ')) summary.pop_back();
  if (summary.empty()) {
    r.message = "No captions found in the strings of the current language.";
    return r;
  }
  if (ctx.copyText) ctx.copyText(summary);
  r.message = "Captions found in the firmware's strings:\n" + summary +
              "\n\nThe captions were written into the current description; save the descriptions to keep them."
              "\nThe list above is on the clipboard.";
  r.wrote = menuOn || group || arabesque;
  return r;
}

}  // namespace korvan
