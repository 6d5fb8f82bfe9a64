/*
 * Applies and removes patch packs and old-style patches on the firmware image, asking and warning
 * through the context's prompter. ApplyPatchPack is the core: it reads a pack's or sub-pack's
 * lines, gathers its `nord` byte changes and `tfsf` phone files, decides whether the pack is
 * already applied, then bounds-checks all changes with ChangesFit before WriteChanges writes any,
 * and updates the pending phone files. The batch and click entry points call it for the main pack
 * and then for sub-packs, collecting each result line into a PatchSummary that is shown once at
 * the end. The library's requirementsFailed flag carries state between calls: each main-pack apply
 * resets it, unmet requirements set it, and the callers read it to skip sub-packs. Old-style
 * patches are read directly from description lines between `patch` and "</patch>".
 */
#include "firmware/patch_applier.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/markup.h"
#include "firmware/patch_hex.h"
#include "platform/cp1251.h"
#include "platform/text.h"

namespace korvan {
namespace {

// A value beginning with this prefix names an embedded block by number instead of holding hex
// itself.
constexpr std::string_view kEmbeddedPrefix = "embedded:";

std::string Hex6(std::uint64_t offset) {
  char text[32];
  // At least six hex digits, zero-padded: 0x1234 gives "0x001234". Longer offsets print in full.
  std::snprintf(text, sizeof text, "0x%06llX", static_cast<unsigned long long>(offset));
  return text;
}

// Pack texts are Windows-1251 and message boxes take UTF-8, so names are converted here.
std::string Quoted(std::string_view cp1251) { return "\"" + Cp1251ToUtf8(cp1251) + "\""; }

// "<word> <name> - <result>", the form of every result line.
std::string ResultLine(std::string_view word, std::string_view name, std::string_view result) {
  return std::string(word) + " " + Cp1251ToUtf8(name) + " - " + std::string(result);
}

// The lines of pack `pack` (-1) or of its sub-pack `subPack`, and its name; nullopt for a
// sub-pack that does not exist.
struct PackLines {
  std::vector<std::string_view> lines;
  std::string name;
};
// For a sub-pack, `respack` opening lines are counted from 0 without regard to case; the lines
// strictly between the chosen opening and the next "</respack" are returned, and its `title` is
// the name. An opening with no closing line takes the lines to the end.
std::optional<PackLines> LinesOf(const PatchPack& pack, int subPack) {
  PackLines out;
  if (subPack < 0) {
    out.name = pack.title;
    for (const std::string& l : pack.changes) out.lines.emplace_back(l);
    return out;
  }
  int seen = -1;
  bool inside = false;
  for (const std::string& l : pack.respacks) {
    const std::string lower = Cp1251Lower(l);
    if (!inside) {
      // The counter only moves on opening lines, because ++seen is reached only when Contains is
      // true; this keeps the count in step with SubPackLines.
      if (Contains(lower, "<respack") && ++seen == subPack) {
        inside = true;
        out.name = GetTagAttr(l, "title");
      }
      continue;
    }
    if (Contains(lower, "</respack")) return out;
    out.lines.emplace_back(l);
  }
  if (inside) return out;
  return std::nullopt;
}

// nullopt when the text names an embedded block the pack lacks or when the resolved text is not
// hex.
std::optional<std::vector<std::uint8_t>> ResolvedBytes(const PatchPack& pack, std::string_view text) {
  const std::optional<std::string> value = ResolvePatchValue(pack, text);
  if (!value) return std::nullopt;
  return DecodeHexText(*value);
}

bool PhoneFileNamed(const std::vector<PendingPhoneFile>& files, std::string_view name) {
  return std::any_of(files.begin(), files.end(), [&](const PendingPhoneFile& f) { return f.name == name; });
}

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view by) {
  // An empty pattern would match at the same place forever, so the text is returned as it is.
  if (what.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  // Matches are replaced left to right without overlap: ReplaceAll("aaa", "aa", "b") gives "ba".
  for (std::size_t hit; (hit = text.find(what, at)) != std::string_view::npos; at = hit + what.size()) {
    out.append(text.substr(at, hit - at));
    out.append(by);
  }
  out.append(text.substr(at));
  return out;
}

// The first block with the id wins; a pack with no embedded list gives nullopt.
std::optional<std::string> FindEmbeddedBlock(const PatchPack& pack, std::int32_t id) {
  if (!pack.embedded) return std::nullopt;
  for (const EmbeddedBlock& b : *pack.embedded)
    if (b.id == id) return b.data;
  return std::nullopt;
}

std::optional<std::string> ResolvePatchValue(const PatchPack& pack, std::string_view text) {
  // The prefix check is case-sensitive. "embedded: 12" trims the blanks, parses 12 and returns
  // block 12's data, or nullopt if that block is absent.
  if (text.substr(0, kEmbeddedPrefix.size()) != kEmbeddedPrefix) return std::string(text);
  return FindEmbeddedBlock(pack, ParseNumber(Trim(text.substr(kEmbeddedPrefix.size()), TrimSet::BlanksAndTabs)));
}

std::vector<std::string> SubPackLines(const PatchPack& pack) {
  std::vector<std::string> out;
  // The same lower-cased test as LinesOf, so index r here is sub-pack r there.
  for (const std::string& l : pack.respacks)
    if (Contains(Cp1251Lower(l), "<respack")) out.push_back(l);
  return out;
}

std::string PatchSummary::Text() const {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  text += "\nBytes written in all: " + std::to_string(totalBytes);
  return text;
}

PatchApplier::PatchApplier(PatchApplyContext context) : ctx_(context) {}

int PatchApplier::Box(const std::string& text, unsigned flags) { return ctx_.prompter->MessageBox(text, "", flags); }

// A pending list in the context takes precedence over the library's own list.
PendingPhoneFiles& PatchApplier::Pending() { return ctx_.pending ? *ctx_.pending : ctx_.library->pending; }

// `require` is a comma list of "id" or "id:minimum", e.g. "AB12:1.2, CD". Empty items are skipped.
// An id is met when the first pack for this firmware that is not superseded and has that id is at
// the minimum version or later and a check-only run finds it applied. nullopt means every id is
// met.
std::optional<PackResult> PatchApplier::CheckRequirements(const PatchPack& pack) {
  std::vector<std::string> unmet;
  std::string_view rest = pack.require;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = Trim(rest.substr(0, comma), TrimSet::BlanksAndTabs);
    if (!item.empty()) {
      const std::size_t colon = item.find(':');
      const std::string_view id = Trim(item.substr(0, colon), TrimSet::BlanksAndTabs);
      const std::string_view minimum = colon == std::string_view::npos ? std::string_view{} : Trim(item.substr(colon + 1), TrimSet::BlanksAndTabs);
      int found = -1;
      for (std::size_t i = 0; i < ctx_.library->packs.size(); ++i) {
        const PatchPack& k = ctx_.library->packs[i];
        if (k.forFirmware && !k.superseded && SamePackId(k.id, id)) {
          found = static_cast<int>(i);
          break;
        }
      }
      bool met = false;
      if (found >= 0) {
        const PatchPack& k = ctx_.library->packs[static_cast<std::size_t>(found)];
        met = (minimum.empty() || ComparePatchVersions(k.version, minimum) >= 0) && PackApplied(found);
      }
      if (!met) {
        std::string text = found >= 0 ? Cp1251ToUtf8(ctx_.library->packs[static_cast<std::size_t>(found)].title)
                                      : "ID:" + Cp1251ToUtf8(id);
        if (!minimum.empty()) text += " version " + Cp1251ToUtf8(minimum) + " or later";
        unmet.push_back(std::move(text));
      }
    }
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  if (unmet.empty()) return std::nullopt;
  std::string list;
  for (const std::string& u : unmet) list += u + "\r\n";
  Box("The pack " + Quoted(pack.title) + " needs these packs applied first:\n" + ReplaceAll(list, "\r\n", "\n"),
      mb::Ok | mb::IconWarning);
  // Set so that the callers skip this pack's sub-packs.
  ctx_.library->requirementsFailed = true;
  PackResult r;
  r.outcome = PackResult::Outcome::RequirementsUnmet;
  std::string joined = ReplaceAll(list, "\r\n", ", ");
  // The list ends in "\r\n", so the join ends in ", ": "A\r\nB\r\n" gives "A, B, ", cut to "A, B".
  if (joined.size() >= 2) joined.resize(joined.size() - 2);
  r.text = ResultLine("Pack", pack.title, "requires " + joined);
  return r;
}

// All changes are checked before any is written, so a pack is written whole or not at all. The
// first change outside the image stops the check with one warning.
bool PatchApplier::ChangesFit(const std::vector<Change>& changes, const std::string& name) {
  for (const Change& c : changes) {
    if (!ctx_.image->Inside(c.offset, c.bytes.size())) {
      Box(Quoted(name) + " was not changed: its change at " + Hex6(c.offset) + " (" + std::to_string(c.bytes.size()) +
              " bytes) lies outside the image. Nothing of it was written.",
          mb::Ok | mb::IconWarning);
      return false;
    }
  }
  return true;
}

std::uint64_t PatchApplier::WriteChanges(const std::vector<Change>& changes) {
  FirmwareImage& image = *ctx_.image;
  std::uint64_t count = 0;
  for (const Change& c : changes) {
    if (!image.ImageWriteBytes(c.offset, c.bytes)) continue;  // checked before; never half a change
    count += c.bytes.size();
    // The used end grows to the end of each written change, rounded up to 16 and capped at the
    // capacity, and never shrinks: 5 bytes at 0x1000 give 0x1010.
    const std::uint64_t end = std::min(AlignUp16(c.offset + c.bytes.size()), image.capacity());
    if (end > image.usedEnd()) image.SetUsedEnd(end);
  }
  // The image is marked modified when the queue has changes, even if no write succeeded.
  if (!changes.empty()) image.MarkModified();
  return count;
}

bool PatchApplier::PackApplied(int pack, int subPack) {
  // A check-only apply: it opens no message box, checks no requirements and writes nothing.
  return ApplyPatchPack(pack, subPack, true, true).applied;
}

// apply writes each change's `to` bytes; removal swaps `from` and `to` and writes the earlier
// bytes; checkOnly only reports "yes" or "no". After the lines are read, the gates run in a fixed
// order: damage, already applied, the question about differing bytes, a removal that cannot be
// done, then the bounds check, and only then the write.
PackResult PatchApplier::ApplyPatchPack(int packIndex, int subPack, bool apply, bool checkOnly) {
  PackResult result;
  PatchPack* pack = ctx_.library->Pack(packIndex);
  if (!pack || !pack->forFirmware) {
    result.text = checkOnly ? "no" : "There is no such pack for this firmware.";
    return result;
  }
  // Only a real apply of a main pack resets the flag and checks requirements; sub-packs, removals
  // and checks do neither.
  if (subPack < 0 && apply && !checkOnly) {
    ctx_.library->requirementsFailed = false;
    if (!pack->require.empty()) {
      if (std::optional<PackResult> unmet = CheckRequirements(*pack)) return *unmet;
    }
  }
  const std::string_view word = subPack < 0 ? "Pack" : "Sub-pack";
  const std::optional<PackLines> lines = LinesOf(*pack, subPack);
  if (!lines) {
    result.text = checkOnly ? "no" : ResultLine(word, pack->title, "no such sub-pack");
    return result;
  }
  const std::string& name = lines->name;
  const FirmwareImage& image = *ctx_.image;

  std::vector<Change> queue;
  std::vector<PendingPhoneFile> files;
  // fullyApplied: every required change's target bytes are already in the image. differing: some
  // expected earlier bytes are absent.
  bool fullyApplied = true, differing = false, anyChange = false;
  std::string impossible;  // why a removal cannot restore the earlier bytes
  std::string damaged;     // why the pack cannot be used at all
  for (const std::string_view line : lines->lines) {
    if (!IsDataLine(line)) continue;
    const std::string lower = Cp1251Lower(line);
    if (Contains(lower, "<nord ")) {
      anyChange = true;
      // The offset is cut to 32 bits before use.
      const auto offset = static_cast<std::uint32_t>(ParseNumber(GetTagAttr(line, "offset")));
      std::optional<std::vector<std::uint8_t>> fromText = ResolvedBytes(*pack, GetTagAttr(line, "from"));
      std::optional<std::vector<std::uint8_t>> toText = ResolvedBytes(*pack, GetTagAttr(line, "to"));
      // One bad change stops the reading, and the whole pack is refused below.
      if (!fromText || !toText || toText->empty()) {
        damaged = "its change at " + Hex6(offset) +
                  (!fromText || !toText ? " refers to an embedded block the pack does not hold or is not hex"
                                        : " has no bytes to write");
        break;
      }
      std::vector<std::uint8_t> from = std::move(*fromText), to = std::move(*toText);
      // Changes marked req="no" do not count towards "already applied".
      const bool required = GetTagAttr(line, "req") != "no";
      // A removal needs the earlier bytes and the same length for each change; only the first
      // problem is kept for the message.
      if (!apply) {
        if (from.empty()) {
          if (impossible.empty()) impossible = "its change at " + Hex6(offset) + " does not say which bytes were there before";
        } else if (from.size() != to.size()) {
          if (impossible.empty()) {
            impossible = "its change at " + Hex6(offset) + " wrote " + std::to_string(to.size()) +
                         " bytes where " + std::to_string(from.size()) + " stood before";
          }
        }
        std::swap(from, to);
      }
      // After the swap, `to` is always what would be written, so one test serves both directions.
      if (required && !ImageHolds(image, offset, to)) fullyApplied = false;
      if (apply && !from.empty() && !ImageHolds(image, offset, from)) {
        differing = true;
        if (ctx_.developer && !checkOnly) {
          Box("The bytes of " + Quoted(name) + " at " + Hex6(offset) + " differ from those the pack expects.", mb::Ok);
        }
      }
      queue.push_back({offset, std::move(to)});
    } else if (Contains(lower, "<tfsf ")) {
      std::optional<std::vector<std::uint8_t>> data = ResolvedBytes(*pack, GetTagAttr(line, "data"));
      std::string fileName(Trim(GetTagAttr(line, "filename"), TrimSet::BlanksAndTabs));
      if (!data) {
        damaged = "its phone file " + Quoted(fileName) + " refers to an embedded block the pack does not hold or is not hex";
        break;
      }
      // Phone files are only collected here and are acted on after the byte changes are written.
      files.push_back({std::move(fileName), std::move(*data)});
    }
  }
  if (!damaged.empty()) {
    if (checkOnly) {
      result.text = "no";
      return result;
    }
    Box(Quoted(name) + " cannot be used: " + damaged + ". Nothing was written.", mb::Ok | mb::IconWarning);
    result.text = ResultLine(word, name, "damaged, nothing written");
    return result;
  }
  // Without byte changes (phone files only, or an empty sub-pack) nothing can be applied yet.
  if (!anyChange) fullyApplied = !apply;

  if (checkOnly) {
    result.outcome = PackResult::Outcome::Checked;
    result.applied = fullyApplied;
    result.text = fullyApplied ? "yes" : "no";
    return result;
  }
  // Only an apply is refused as already applied; a removal is written even when the earlier bytes
  // are already there.
  if (apply && fullyApplied) {
    Box(Quoted(name) + " is already applied.", mb::Ok | mb::IconWarning);
    result.outcome = PackResult::Outcome::AlreadyApplied;
    result.text = ResultLine(word, name, "already applied");
    return result;
  }
  if (apply && differing) {
    const int answer = Box("The image does not hold the bytes " + Quoted(name) +
                               " expects before its changes; this firmware may differ from the one the pack was "
                               "made for.\nApply it anyway?",
                           mb::YesNo | mb::IconQuestion);
    // Any answer but Yes declines, and nothing is written.
    if (answer != id::Yes) {
      result.outcome = PackResult::Outcome::Declined;
      result.text = ResultLine(word, name, "not applied");
      return result;
    }
  }
  if (!apply && !impossible.empty()) {
    Box(Quoted(name) + " cannot be removed: " + impossible + ". Nothing was written.", mb::Ok | mb::IconWarning);
    result.outcome = PackResult::Outcome::Impossible;
    result.text = ResultLine(word, name, "cannot be removed");
    return result;
  }
  // The bounds check comes after the questions, so a refusal can follow a Yes.
  if (!ChangesFit(queue, name)) {
    result.text = ResultLine(word, name, "refused, a change lies outside the image");
    return result;
  }

  const std::uint64_t count = WriteChanges(queue);
  // Set even when no bytes were written.
  pack->written = true;
  std::vector<PendingPhoneFile>& pending = Pending().pendingPhoneFiles;
  if (apply) {
    for (PendingPhoneFile& f : files) {
      // A file of the same name is replaced, so it is written once.
      std::erase_if(pending, [&](const PendingPhoneFile& p) { return p.name == f.name; });
      pending.push_back(std::move(f));
    }
    // Queueing any file sets the pending files' in-dif flag to false.
    if (!files.empty()) Pending().pendingFilesInDif = false;
  } else {
    // A removal drops every pending file whose name the pack lists, by exact name.
    std::erase_if(pending, [&](const PendingPhoneFile& p) { return PhoneFileNamed(files, p.name); });
  }
  result.outcome = PackResult::Outcome::Written;
  result.bytes = count;
  result.text = ResultLine(word, name, std::string(apply ? "applied" : "removed") + ", " + std::to_string(count) +
                                           " bytes written");
  return result;
}

void PatchApplier::ShowSummary(const PatchSummary& summary) {
  // Nothing is shown for an empty summary or after a cancel.
  if (summary.lines.empty() || summary.cancelled) return;
  Box(summary.Text(), mb::Ok | mb::IconInformation);
}

namespace {
void Add(PatchSummary& summary, const PackResult& r) {
  summary.lines.push_back(r.text);
  summary.totalBytes += r.bytes;
}
// Only an exact "yes" marks a default sub-pack.
bool IsDefaultSubPack(std::string_view openingLine) { return GetTagAttr(openingLine, "default") == "yes"; }
}  // namespace

// Each pack is applied, then its default sub-packs in order, unless that call left
// requirementsFailed set. One summary box covers all packs.
PatchSummary PatchApplier::ApplyCheckedPacks(const std::vector<int>& packs) {
  PatchSummary summary;
  for (const int p : packs) {
    Add(summary, ApplyPatchPack(p, -1, true));
    if (ctx_.library->requirementsFailed) continue;
    const PatchPack* pack = ctx_.library->Pack(p);
    if (!pack) continue;
    const std::vector<std::string> subs = SubPackLines(*pack);
    for (std::size_t r = 0; r < subs.size(); ++r)
      if (IsDefaultSubPack(subs[r])) Add(summary, ApplyPatchPack(p, static_cast<int>(r), true));
  }
  ShowSummary(summary);
  return summary;
}

// Removal checks no requirements. After the main pack, a sub-pack is removed only when a
// check-only run finds it applied.
PatchSummary PatchApplier::RemoveCheckedPacks(const std::vector<int>& packs) {
  PatchSummary summary;
  for (const int p : packs) {
    Add(summary, ApplyPatchPack(p, -1, false));
    const PatchPack* pack = ctx_.library->Pack(p);
    if (!pack) continue;
    const std::size_t subs = SubPackLines(*pack).size();
    for (std::size_t r = 0; r < subs; ++r)
      if (PackApplied(p, static_cast<int>(r))) Add(summary, ApplyPatchPack(p, static_cast<int>(r), false));
  }
  ShowSummary(summary);
  return summary;
}

// The ticked indices go straight to ApplyPatchPack; an index with no sub-pack gives a "no such
// sub-pack" line.
PatchSummary PatchApplier::ApplyPackClick(int pack, const std::vector<int>& tickedSubPacks) {
  PatchSummary summary;
  Add(summary, ApplyPatchPack(pack, -1, true));
  if (!ctx_.library->requirementsFailed) {
    for (const int r : tickedSubPacks) Add(summary, ApplyPatchPack(pack, r, true));
  }
  ShowSummary(summary);
  return summary;
}

PatchSummary PatchApplier::RemovePackClick(int pack, const std::vector<int>& tickedSubPacks) {
  PatchSummary summary;
  Add(summary, ApplyPatchPack(pack, -1, false));
  // Ticked sub-packs are removed without first checking whether they are applied.
  for (const int r : tickedSubPacks) Add(summary, ApplyPatchPack(pack, r, false));
  ShowSummary(summary);
  return summary;
}

// --- old-style patches ---

namespace {

struct OldChange {
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> from, to;
};

// A positive binEndLine stops the scan before that line, capped at the list's size; zero or less
// scans to the end.
std::size_t EndOf(const DescriptionLines& lines, int binEndLine) {
  return binEndLine > 0 ? std::min(lines.size(), static_cast<std::size_t>(binEndLine)) : lines.size();
}

// The `change` lines of the patch at `patchLine`; nullopt when one of them is not hex.
std::optional<std::vector<OldChange>> OldChanges(const DescriptionLines& lines, int patchLine, std::size_t end) {
  std::vector<OldChange> out;
  for (std::size_t i = static_cast<std::size_t>(patchLine) + 1; i < end; ++i) {
    const std::string& line = lines[i];
    if (!IsDataLine(line)) continue;
    if (HasTag(line, "</patch>")) break;
    if (!HasTag(line, "<change ")) continue;
    std::optional<std::vector<std::uint8_t>> from = DecodeHexText(GetTagAttr(line, "from"));
    std::optional<std::vector<std::uint8_t>> to = DecodeHexText(GetTagAttr(line, "to"));
    if (!from || !to) return std::nullopt;
    out.push_back({static_cast<std::uint32_t>(ParseNumber(GetTagAttr(line, "ofs"))), std::move(*from), std::move(*to)});
  }
  return out;
}

bool OldStyleApplied(const std::vector<OldChange>& changes, const FirmwareImage& image) {
  // A patch without changes never counts as applied, nor does any change with no new bytes.
  if (changes.empty()) return false;
  return std::all_of(changes.begin(), changes.end(),
                     [&](const OldChange& c) { return !c.to.empty() && ImageHolds(image, c.offset, c.to); });
}

}  // namespace

std::vector<OldStylePatchRow> OldStylePatchRows(const DescriptionLines& lines, int patchesLine, int binEndLine,
                                                const FirmwareImage& image) {
  std::vector<OldStylePatchRow> rows;
  const std::size_t end = EndOf(lines, binEndLine);
  // Rows come in line order from max(patchesLine, 0); a patch whose changes are not hex gets a row
  // marked not applied.
  for (std::size_t i = static_cast<std::size_t>(std::max(patchesLine, 0)); i < end; ++i) {
    const std::string& line = lines[i];
    if (!IsDataLine(line) || !HasTag(line, "<patch ")) continue;
    const std::optional<std::vector<OldChange>> changes = OldChanges(lines, static_cast<int>(i), end);
    rows.push_back({static_cast<int>(i), GetTagAttr(line, "title"), changes && OldStyleApplied(*changes, image)});
  }
  return rows;
}

// Each ticked line is handled on its own: indices outside the range are skipped silently, a patch
// that is not hex or already applied is skipped with a warning, and a No skips only that patch.
// Cancel returns at once without the summary box; patches written before it stay written.
PatchSummary PatchApplier::ApplyOldStylePatches(const DescriptionLines& lines, int binEndLine,
                                                const std::vector<int>& tickedLines, bool apply) {
  PatchSummary summary;
  if (tickedLines.empty()) {
    Box("No patch is ticked.", mb::Ok | mb::IconWarning);
    return summary;
  }
  FirmwareImage& image = *ctx_.image;
  const std::size_t end = EndOf(lines, binEndLine);
  for (const int lineIndex : tickedLines) {
    if (lineIndex < 0 || static_cast<std::size_t>(lineIndex) >= end) continue;
    const std::string title = GetTagAttr(lines[static_cast<std::size_t>(lineIndex)], "title");
    const std::optional<std::vector<OldChange>> changes = OldChanges(lines, lineIndex, end);
    if (!changes) {
      Box("The patch " + Quoted(title) + " has a change that is not hex; it was skipped.", mb::Ok | mb::IconWarning);
      continue;
    }
    if (apply && OldStyleApplied(*changes, image)) {
      Box("The patch " + Quoted(title) + " is already applied.", mb::Ok | mb::IconWarning);
      continue;
    }
    std::vector<Change> queue;
    bool missingFrom = false, ask = false;
    for (const OldChange& c : *changes) {
      if (apply) {
        // Neither the earlier nor the new bytes: this may be another firmware.
        if (!c.from.empty() && !ImageHolds(image, c.offset, c.from) && !ImageHolds(image, c.offset, c.to)) ask = true;
        queue.push_back({c.offset, c.to});
      } else if (c.from.empty()) {
        missingFrom = true;
      } else {
        queue.push_back({c.offset, c.from});
      }
    }
    if (missingFrom) {
      // This warning comes before the bounds check, so it can appear for a patch that is then
      // refused.
      Box("The patch " + Quoted(title) + " does not say which bytes some of its changes replaced; those are not "
          "restored.",
          mb::Ok | mb::IconWarning);
    }
    if (!ChangesFit(queue, title)) continue;
    if (ask) {
      const int answer = Box("The image holds neither the earlier nor the new bytes of the patch " + Quoted(title) +
                                 ".\nApply it anyway?",
                             mb::YesNoCancel | mb::IconQuestion);
      if (answer == id::Cancel) {
        summary.cancelled = true;
        return summary;
      }
      if (answer != id::Yes) continue;
    }
    const std::uint64_t count = WriteChanges(queue);
    summary.lines.push_back(Cp1251ToUtf8(title) + " - " + std::to_string(count) + " bytes");
    summary.totalBytes += count;
  }
  ShowSummary(summary);
  return summary;
}

}  // namespace korvan
