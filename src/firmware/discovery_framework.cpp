/*
 * Gives the resource finders their shared helpers: a family gate on the firmware id, report and
 * text builders, a one-pass search for 32-bit words holding device addresses, and walkers that
 * find the ends of pointer tables. The rest edits the current description's lines: FindBinEnd
 * locates its "</bin>", InsertElement puts a block of lines before it and moves the stored end
 * index, and AddOrUpdateElement first looks through every description for a matching element to
 * copy before falling back to a new line. Each insert needs a "</bin>" at or after the bin line,
 * or nothing is changed.
 */
#include "firmware/discovery_framework.h"

#include <algorithm>
#include <cstdio>

#include "core/markup.h"
#include "firmware/byte_search.h"
#include "platform/text.h"

namespace korvan {

// Ids shorter than three characters never pass; the prefix is compared exactly, so case matters.
bool PassesGate(const DiscoveryContext& ctx) {
  if (ctx.image == nullptr || ctx.image->firmwareId.size() < 3) return false;
  const std::string_view prefix = std::string_view(ctx.image->firmwareId).substr(0, 3);
  return std::find(ctx.gate.begin(), ctx.gate.end(), prefix) != ctx.gate.end();
}

// A zero language table counts as no tree, so the anchors are rebuilt from the current lines into
// `fromLines`; the returned reference then lives only as long as the caller's `fromLines`.
const ResourceTreeAnchors& FinderAnchors(const DiscoveryContext& ctx, std::optional<ResourceTreeAnchors>& fromLines) {
  if (ctx.anchors != nullptr && ctx.anchors->langPointerTable != 0) return *ctx.anchors;
  fromLines = BuildResourceTree(ctx.library->currentLines, ctx.library->binLine(), ctx.image->firmwareId, *ctx.image).anchors;
  return *fromLines;
}

DiscoveryReport NotFoundReport(std::string_view what) {
  DiscoveryReport r;
  r.message = "No " + std::string(what) + " found in the image.";
  return r;
}

DiscoveryReport NoBinEndReport() {
  DiscoveryReport r;
  r.message = "The current description has no \"</bin>\" line to add the found elements before; nothing was added.";
  r.icon = mb::IconWarning;
  return r;
}

bool Stopped(const DiscoveryContext& ctx) { return ctx.progress != nullptr && ctx.progress->Cancelled(); }

DiscoveryReport StoppedReport(std::string_view what) {
  DiscoveryReport r;
  r.message = "The search for " + std::string(what) + " was stopped; nothing was added to the description.";
  return r;
}

// `digits` is a minimum width: HexText(0x1234) gives "0x001234", while a seven-digit value keeps
// all seven.
std::string HexText(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// Only bytes below 0x20 cut the text; bytes from 0x80 up pass because of the unsigned cast, so
// "Menu" followed by a zero byte gives "Menu".
std::string FirmwareText(std::string_view text) {
  const auto control = std::find_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  return std::string(text.begin(), control);
}

std::vector<std::optional<std::uint64_t>> FindPointersTo(const FirmwareImage& image,
                                                         std::span<const std::uint64_t> offsets, bool bigEndian,
                                                         ProgressSink* progress) {
  // One slot per requested offset, in the caller's order; unanswered slots stay nullopt.
  std::vector<std::optional<std::uint64_t>> found(offsets.size());
  const std::uint64_t end = image.usedEnd();
  if (!image.hasBuffer()) return found;
  // The addresses looked for, sorted, each with the offset it stands for: one pass over the
  // words answers them all, however many there are.
  std::vector<std::pair<std::uint32_t, std::size_t>> wanted;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::uint64_t address = std::uint64_t{image.baseAddress} + offsets[i];
    // Offsets at or past the used end, or whose address needs more than 32 bits, are never
    // searched for.
    if (offsets[i] < end && address <= 0xFFFFFFFFull) wanted.emplace_back(static_cast<std::uint32_t>(address), i);
  }
  if (wanted.empty()) return found;
  std::sort(wanted.begin(), wanted.end());
  // Counts the offsets still unanswered; the step callback returns whether all have been found.
  std::size_t left = wanted.size();
  const std::uint32_t lowest = wanted.front().first, highest = wanted.back().first;
  const std::uint8_t* data = image.bytes().data();
  ScanBar bar(progress, 4, end - 1);
  // The pieces end on multiples of the bar's step, so the words stay aligned.
  ScanInSteps(bar, 4, end, [&](std::uint64_t from, std::uint64_t to) {
    // `p + 4 <= end` keeps a word from reading past the used end when the end is not a multiple of
    // 4.
    for (std::uint64_t p = from; p < to && p + 4 <= end; p += 4) {
      const std::uint8_t* w = data + p;
      // Bytes 12 34 56 78 read as 0x12345678 big-endian and 0x78563412 little-endian.
      const std::uint32_t v = bigEndian ? std::uint32_t{w[0]} << 24 | std::uint32_t{w[1]} << 16 | std::uint32_t{w[2]} << 8 | w[3]
                                        : std::uint32_t{w[3]} << 24 | std::uint32_t{w[2]} << 16 | std::uint32_t{w[1]} << 8 | w[0];
      if (v < lowest || v > highest) continue;  // most words: no lookup
      // Equal addresses sort next to each other and lower_bound with index 0 lands on the first of
      // them, so an offset requested twice gets both slots answered from one word.
      for (auto it = std::lower_bound(wanted.begin(), wanted.end(), std::pair<std::uint32_t, std::size_t>{v, 0});
           it != wanted.end() && it->first == v; ++it) {
        // Words are scanned upward, so the lowest matching position is kept and later hits are
        // ignored.
        if (found[it->second]) continue;
        found[it->second] = p;
        --left;
      }
    }
    return left == 0;
  });
  return found;
}

std::optional<std::uint64_t> FindPointerTo(const FirmwareImage& image, std::uint64_t offset, bool bigEndian,
                                           ProgressSink* progress) {
  // A one-element span over the parameter; front() is always present because the result has one
  // slot per offset.
  return FindPointersTo(image, std::span<const std::uint64_t>(&offset, 1), bigEndian, progress).front();
}

namespace {

// The value at o, or nullopt when it does not lie inside the used bytes.
std::optional<std::uint64_t> UsedU32(const FirmwareImage& image, std::uint64_t o) {
  if (!image.InsideUsed(o, 4)) return std::nullopt;
  return image.ImageReadU32(o);
}

// A neighbour w of v continues the table.
bool Continues(const FirmwareImage& image, std::uint64_t v, std::uint64_t w, std::uint64_t maxDiff) {
  // Example: v = 0x10001000 and w = 0x10001200 differ by 0x200, under a limit of 0x8000, so w
  // continues the table; values up to 0xFFFF or at or past the used end's device address never do.
  if (w <= 0xFFFF || w >= image.usedEnd() + image.baseAddress) return false;
  const std::uint64_t diff = v > w ? v - w : w - v;
  return diff < maxDiff;
}

}  // namespace

std::uint64_t WalkTableBack(const FirmwareImage& image, std::uint64_t offset, std::uint64_t step,
                            std::uint64_t maxDiff) {
  std::optional<std::uint64_t> v = UsedU32(image, offset);
  // A zero step would loop on the same entry forever, so it returns at once, as does an unreadable
  // starting entry.
  if (!v || step == 0) return offset;
  // `offset >= step` stops the walk before the unsigned offset would wrap below zero.
  while (offset >= step) {
    const std::optional<std::uint64_t> w = UsedU32(image, offset - step);
    if (!w || !Continues(image, *v, *w, maxDiff)) break;
    offset -= step;
    v = w;
  }
  return offset;
}

std::uint64_t WalkTableForward(const FirmwareImage& image, std::uint64_t offset, std::uint64_t step) {
  std::optional<std::uint64_t> v = UsedU32(image, offset);
  if (!v || step == 0) return offset;
  for (;;) {
    const std::optional<std::uint64_t> w = UsedU32(image, offset + step);
    // The forward walk always uses 0x8000 and ends where the next word no longer lies inside the
    // used bytes.
    if (!w || !Continues(image, *v, *w, 0x8000)) break;
    offset += step;
    v = w;
  }
  return offset;
}

std::optional<std::size_t> FindBinEnd(const DescriptionLibrary& library) {
  const DescriptionLines& lines = library.currentLines;
  // A negative bin line is clamped to 0, so the search then starts at the top.
  for (std::size_t i = static_cast<std::size_t>(std::max(library.binLine(), 0)); i < lines.size(); ++i)
    if (HasTag(lines[i], "</bin>")) return i;
  return std::nullopt;
}

Attributes SplitAttributes(std::string_view text) {
  Attributes out;
  std::size_t pos = 0;
  // Example: `a="1"  b` gives ("a", "1") and ("b", ""); the doubled blank makes an empty piece
  // that is skipped.
  while (pos < text.size()) {
    std::size_t blank = text.find(' ', pos);
    if (blank == std::string_view::npos) blank = text.size();
    const std::string_view piece = text.substr(pos, blank - pos);
    pos = blank + 1;
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    std::string_view name = piece.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    if (!value.empty() && value.front() == '"') value.remove_prefix(1);
    if (!value.empty() && value.back() == '"') value.remove_suffix(1);
    // Read back through the markup reader so that entities come out as the characters they stand for.
    out.emplace_back(std::string(name), GetTagAttr(" v=\"" + std::string(value) + "\">", "v"));
  }
  return out;
}

namespace {

std::string Indentation(std::string_view line) {
  // A line of only blanks is returned whole.
  const std::size_t first = line.find_first_not_of(' ');
  return std::string(line.substr(0, first == std::string_view::npos ? line.size() : first));
}

// " <pictable title=..." gives "pictable"; "<bin>" gives "bin".
std::string ElementName(std::string_view line) {
  std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::string_view rest = line.substr(first);
  rest = rest.substr(0, rest.find(' '));
  if (!rest.empty() && rest.front() == '<') rest.remove_prefix(1);
  if (!rest.empty() && rest.back() == '>') rest.remove_suffix(1);
  return std::string(rest);
}

// The attributes as SetTagAttr writes them, each after one blank.
std::string AttributesText(const Attributes& attributes) {
  std::string text;
  for (const auto& [name, value] : attributes) SetTagAttr(text, name, value);
  return text;
}

}  // namespace

bool InsertElement(DescriptionLibrary& library, const std::string& line, const std::vector<std::string>& children,
                   bool noClose, std::vector<std::string>* inserted) {
  const std::optional<std::size_t> end = FindBinEnd(library);
  if (!end) return false;
  std::vector<std::string> block;
  block.reserve(children.size() + 2);
  block.push_back(line);
  block.insert(block.end(), children.begin(), children.end());
  // The closing line copies the opening line's indentation.
  if (!noClose) block.push_back(Indentation(line) + "</" + ElementName(line) + ">");
  DescriptionLines& lines = library.currentLines;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*end), block.begin(), block.end());
  // The second value is where "</bin>" now stands, moved down past the inserted block.
  library.SetOpenBin(library.binLine(), static_cast<int>(*end + block.size()));
  if (inserted) inserted->insert(inserted->end(), block.begin(), block.end());
  return true;
}

bool AddOrUpdateElement(DescriptionLibrary& library, std::string_view firmwareId, const ElementRequest& request,
                        std::vector<std::string>* inserted) {
  // Checked first so that a description without "</bin>" is refused before any searching.
  if (!FindBinEnd(library)) return false;
  const std::string newLine =
      " <" + request.name + " title=\"" + request.title + "\" " + std::string(Trim(AttributesText(request.attributes), TrimSet::Blanks)) + ">";
  if (request.alwaysNew) return InsertElement(library, newLine, request.children, false, inserted);

  const std::string tag = "<" + request.name + " ";
  const std::string closing = "</" + request.name + ">";
  for (std::size_t f = 0; f < library.files.size(); ++f) {
    // The current description is read from its edited lines, not from its stored file.
    const DescriptionLines& lines =
        static_cast<int>(f) == library.currentIndex ? library.currentLines : library.files[f].lines;
    std::string binId;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      // `binId` follows the latest "<bin " line, so each element is matched against the bin it
      // sits under.
      if (HasTag(line, "<bin ")) binId = DecodeDataAttr(GetTagAttr(line, "id"));
      if (!HasTag(line, tag)) continue;
      // With no `matchId`, the first five characters of both ids must agree; ids shorter than five
      // never match.
      const bool idMatches = request.matchId.empty()
                                 ? binId.size() >= 5 && firmwareId.size() >= 5 && binId.compare(0, 5, firmwareId.substr(0, 5)) == 0
                                 : binId == request.matchId;
      if (!idMatches) continue;
      if (!std::all_of(request.keys.begin(), request.keys.end(),
                       [&](const auto& key) { return GetTagAttr(line, key.first) == key.second; }))
        continue;
      // The copy keeps the found line's title and other attributes; the request's attributes
      // replace or add values.
      std::string copy = line;
      for (const auto& [name, value] : request.attributes) SetTagAttr(copy, name, value);
      std::vector<std::string> children;
      bool noClose = request.noClose;
      if (!noClose) {
        // The element's own children up to its closing line; without one it is copied alone.
        std::size_t j = i + 1;
        while (j < lines.size() && !HasTag(lines[j], closing) && !HasTag(lines[j], "</bin>")) ++j;
        // Stopping at "</bin>" keeps lines of the next bin out; with no closing line the copy has
        // no children, yet InsertElement still adds a closing line.
        if (j < lines.size() && HasTag(lines[j], closing)) children.assign(lines.begin() + static_cast<std::ptrdiff_t>(i + 1), lines.begin() + static_cast<std::ptrdiff_t>(j));
      }
      // The first match in library order wins, and the search goes no further.
      return InsertElement(library, copy, children, noClose, inserted);
    }
  }
  // Nothing matched in any description, so a new line is built from the request.
  return InsertElement(library, newLine, request.children, request.noClose, inserted);
}

}  // namespace korvan
