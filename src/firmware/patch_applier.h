// Applying and removing patch packs, their resource sub-packs and the old-style patches of a
// description in the open image. Applied state is never stored: it is read from the image bytes.
// Every change of a pack is checked before the first byte is written, so a pack is written whole
// or not at all. Phone files of applied packs go to the pending list that closing the image or a
// difference file writes out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prompter.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "firmware/image_save.h"
#include "firmware/patch_pack.h"

namespace korvan {

// Replaces every occurrence of `what` in one left-to-right pass (a replacement that contains
// `what` is not searched again). An empty `what` leaves the text as it is.
std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view by);

// The data of the pack's embedded block `id`; nullopt when the pack holds none.
std::optional<std::string> FindEmbeddedBlock(const PatchPack& pack, std::int32_t id);
// "embedded:" + id gives that block's data (nullopt when there is none); any other text is
// itself.
std::optional<std::string> ResolvePatchValue(const PatchPack& pack, std::string_view text);

// The sub-packs of a pack: their `respack` opening lines in order.
std::vector<std::string> SubPackLines(const PatchPack& pack);

struct PackResult {
  enum class Outcome {
    Checked,          // check only; `applied` tells the state
    Written,          // the changes went into the image
    AlreadyApplied,   // applying a pack that is applied: nothing written
    Declined,         // the user said No to a pack whose bytes differ from the expected ones
    Impossible,       // a removal without the earlier bytes: nothing written
    Refused,          // a change outside the image, a damaged line, an unknown pack
    RequirementsUnmet,
  };
  Outcome outcome = Outcome::Refused;
  bool applied = false;    // check only: every required change is present
  std::uint64_t bytes = 0;  // written
  std::string text;         // the result line, UTF-8
};

// What a command of the patch page did: one result line per pack, sub-pack or patch.
struct PatchSummary {
  std::vector<std::string> lines;  // UTF-8
  std::uint64_t totalBytes = 0;
  bool cancelled = false;  // the user ended the command; no summary was shown
  // The text of the information box: the lines and the total.
  std::string Text() const;
};

struct PatchApplyContext {
  PatchLibrary* library = nullptr;  // required
  FirmwareImage* image = nullptr;   // required
  Prompter* prompter = nullptr;     // required
  PendingPhoneFiles* pending = nullptr;  // unset: the library's own list
  bool developer = false;  // name every change whose bytes differ from the expected ones
};

class PatchApplier {
 public:
  explicit PatchApplier(PatchApplyContext context);

  // Checks (checkOnly), applies or removes pack `pack` (`subPack` -1) or its sub-pack `subPack`.
  // Check only changes nothing and shows nothing; its result text is "yes" or "no".
  PackResult ApplyPatchPack(int pack, int subPack, bool apply, bool checkOnly = false);
  // Check only: every required change of the pack or sub-pack is in the image.
  bool PackApplied(int pack, int subPack = -1);

  // The patch page's buttons in pack mode. Each shows its summary in one information box when
  // there is any line and returns it.
  // Ticked list rows: each pack, then (unless its requirements failed) its default sub-packs.
  PatchSummary ApplyCheckedPacks(const std::vector<int>& packs);
  // Ticked list rows: each pack, then every sub-pack of it that is applied.
  PatchSummary RemoveCheckedPacks(const std::vector<int>& packs);
  // The information panel: the current pack, then (unless its requirements failed) the ticked
  // sub-packs.
  PatchSummary ApplyPackClick(int pack, const std::vector<int>& tickedSubPacks);
  PatchSummary RemovePackClick(int pack, const std::vector<int>& tickedSubPacks);

  // Old-style patches of a description: the ticked `patch` lines of `lines` (up to `binEndLine`,
  // 0 for the end of the lines).
  PatchSummary ApplyOldStylePatches(const DescriptionLines& lines, int binEndLine, const std::vector<int>& tickedLines,
                                    bool apply);

 private:
  struct Change {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
  };
  int Box(const std::string& text, unsigned flags);
  std::optional<PackResult> CheckRequirements(const PatchPack& pack);
  void ShowSummary(const PatchSummary& summary);
  // Refuses (a warning naming the change) when any change does not lie inside the buffer.
  bool ChangesFit(const std::vector<Change>& changes, const std::string& name);
  std::uint64_t WriteChanges(const std::vector<Change>& changes);
  PendingPhoneFiles& Pending();

  PatchApplyContext ctx_;
};

// One row of the old-style view: a `patch` line of the description.
struct OldStylePatchRow {
  int lineIndex = 0;
  std::string title;
  bool applied = false;  // every `change` of it holds its `to` bytes
};
// The `patch` lines from `patchesLine` to `binEndLine` (0: the end of the lines).
std::vector<OldStylePatchRow> OldStylePatchRows(const DescriptionLines& lines, int patchesLine, int binEndLine,
                                                const FirmwareImage& image);

}  // namespace korvan
