// What every resource finder shares: the context it works in, the report it hands back, the
// pointer and table walkers over the image, and the two ways of adding element lines to the
// current description just before its "</bin>". Finders never show anything themselves: the
// command that runs one plays the search sound, shows the report's text and reopens the image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "firmware/byte_search.h"
#include "firmware/description_library.h"
#include "firmware/firmware_image.h"
#include "firmware/identification.h"
#include "firmware/resource_tree.h"
#include "platform/file_chooser.h"
#include "platform/progress_sink.h"
#include "platform/prompter.h"

namespace korvan {

// What a finder's report ends with when it added elements to the tree.
inline constexpr std::string_view kDiscoveryHint =
    "Check the new elements in the resource tree and save the descriptions to keep them.";

struct DiscoveryContext {
  const FirmwareImage* image = nullptr;    // required; read only through its bounded accessors
  DescriptionLibrary* library = nullptr;   // required; its current description is the one edited
  ProgressSink* progress = nullptr;        // may be null
  // The family prefixes a finder's find must match (first three characters of the id).
  std::span<const std::string_view> gate = DiscoveryGate;
  Prompter* prompter = nullptr;            // may be null: nothing is asked
  FileChooser* chooser = nullptr;          // may be null: no file can be chosen
  // The second status-bar panel (UTF-8); may be unset.
  std::function<void(const std::string&)> status;
  // What the open image's tree found (the language table, the current language); may be null.
  const ResourceTreeAnchors* anchors = nullptr;
  // Puts text on the clipboard; may be unset.
  std::function<void(const std::string&)> copyText;
};

// The anchors a finder reads (the main language table, the current language): the open tree's,
// or, while a new description's finders run before it has a tree, the ones its lines give, as
// the tree will take them (kept in `fromLines`).
const ResourceTreeAnchors& FinderAnchors(const DiscoveryContext& ctx, std::optional<ResourceTreeAnchors>& fromLines);

struct DiscoveryReport {
  bool wrote = false;                 // the description was changed (the finder's true)
  std::string message;                // the box, UTF-8; empty: nothing to show
  unsigned icon = mb::IconInformation;  // the box's icon (an error for a file that cannot be read)
  std::vector<std::string> inserted;  // the lines inserted before "</bin>", in order
};

// The box of a finder that found nothing: "No " + what + " found in the image."
DiscoveryReport NotFoundReport(std::string_view what);
// The warning when the current description has no "</bin>" to add elements before.
DiscoveryReport NoBinEndReport();

// The user stopped the finder's scans (Escape): what it found so far is not added.
bool Stopped(const DiscoveryContext& ctx);
// The box of a stopped finder: "The search for " + what + " was stopped; ...".
DiscoveryReport StoppedReport(std::string_view what);

// Steps from `offset` by `step` bytes, towards 0 when `back` is set, while `more(next)` holds for
// the next offset (forward only below the used end); the bar moves every 0x40000 bytes walked, so
// a walk over a long run of fill is seen and can be stopped where it stands. The offset reached.
template <typename More>
std::uint64_t WalkWhile(const DiscoveryContext& ctx, std::uint64_t offset, std::uint64_t step, bool back, More&& more) {
  const std::uint64_t end = ctx.image->usedEnd();
  if (step == 0) return offset;
  ScanBar bar(ctx.progress, 0, back ? offset : (end > offset ? end - offset : 0));
  const std::uint64_t from = offset;
  for (;;) {
    if (back ? offset < step : offset >= end || end - offset <= step) break;
    const std::uint64_t next = back ? offset - step : offset + step;
    if (!more(next)) break;
    offset = next;
    if (!bar.Reach(back ? from - offset : offset - from)) break;
  }
  return offset;
}

// Name/value pairs in the order they are written.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// The first three characters of the image's firmware id, as they stand, are one of the gate's.
bool PassesGate(const DiscoveryContext& ctx);

// "0x" + at least `digits` upper-case hex digits.
std::string HexText(std::uint64_t value, int digits = 6);

// Text taken from the firmware for a line: cut at its first control byte (the line's escaping
// is SetTagAttr's).
std::string FirmwareText(std::string_view text);

// The first 4-aligned offset from 4 on that holds the device address of `offset` (base + offset,
// in 64 bits) packed as PackU32 does; nullopt when the offset lies outside the used bytes, the
// address does not fit 32 bits, or no aligned word holds it.
std::optional<std::uint64_t> FindPointerTo(const FirmwareImage& image, std::uint64_t offset, bool bigEndian,
                                           ProgressSink* progress = nullptr);
// FindPointerTo for each of `offsets`, answered together in one pass over the image.
std::vector<std::optional<std::uint64_t>> FindPointersTo(const FirmwareImage& image,
                                                         std::span<const std::uint64_t> offsets, bool bigEndian,
                                                         ProgressSink* progress = nullptr);

// The first and the last entry of the pointer table that holds the entry at `offset`: entries
// `step` bytes apart whose values are device addresses inside the used bytes (above 0xFFFF) and
// differ from their neighbour by less than `maxDiff` (0x8000 forward). An offset outside the used
// bytes comes back unchanged; reads never pass usedEnd.
std::uint64_t WalkTableBack(const FirmwareImage& image, std::uint64_t offset, std::uint64_t step,
                            std::uint64_t maxDiff);
std::uint64_t WalkTableForward(const FirmwareImage& image, std::uint64_t offset, std::uint64_t step);

// The index of the current description's "</bin>" at or after its `bin` line; nullopt when
// there is none (nothing may then be inserted).
std::optional<std::size_t> FindBinEnd(const DescriptionLibrary& library);

// Blank-separated name=value pairs; one pair of double quotes around a value is removed and its
// entities decoded. Values with blanks are not supported.
Attributes SplitAttributes(std::string_view text);

// Inserts `line`, its children and (unless noClose) its closing line before "</bin>"; binEndLine
// grows by one per line. The inserted lines are appended to `inserted`. False (nothing inserted)
// without a "</bin>".
bool InsertElement(DescriptionLibrary& library, const std::string& line, const std::vector<std::string>& children,
                   bool noClose, std::vector<std::string>* inserted = nullptr);

struct ElementRequest {
  std::string matchId;     // the description to copy from; empty: any whose id shares five characters
  std::string name;        // element name ("pictable")
  Attributes keys;         // attributes a matching line must carry with these values
  Attributes attributes;   // set on the line, in order
  bool alwaysNew = false;  // never copy an existing element
  std::string title;       // the title of a new line
  std::vector<std::string> children;
  bool noClose = false;
};

// Inserts the element before "</bin>": a copy of the first matching element of any description
// (its title and other attributes kept, its children taken along, the new attributes set on it),
// else a new line. `firmwareId` is the open image's id. False without a "</bin>".
bool AddOrUpdateElement(DescriptionLibrary& library, std::string_view firmwareId, const ElementRequest& request,
                        std::vector<std::string>* inserted = nullptr);

}  // namespace korvan
