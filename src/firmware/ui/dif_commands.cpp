/*
 * Wires the three change menu commands to the open image. ChangeExportContextOf gathers the image,
 * the seams and the pending files from FirmwareCommands. RunChangeRoutine refuses when that
 * context lacks an image or a prompter, or when the busy state is set; otherwise it holds a
 * BusyGuard for as long as the routine runs. Apply also redraws the free-space display after a
 * write.
 */
#include "firmware/ui/dif_commands.h"

#include <functional>

#include "firmware/srecord_patch.h"
#include "firmware/ui/firmware_commands.h"

namespace korvan {

ChangeExportContext ChangeExportContextOf(FirmwareCommands& firmware) {
  ChangeExportContext ctx;
  // Before Attach the context keeps a null image and a null prompter, and RunChangeRoutine treats
  // that as Refused.
  if (!firmware.attached()) return ctx;
  ctx.image = &firmware.Session().image();
  ctx.prompter = firmware.SharedSeams().prompter;
  // Also a progress bar for the S-record export.
  ctx.progress = firmware.SharedSeams().progress;
  ctx.chooser = firmware.SharedSeams().chooser;
  ctx.pending = &firmware.Pending();
  // Both lambdas capture firmware by reference and look the hook and the session up at each call,
  // so the context must not outlive firmware.
  ctx.phoneMode = [&firmware] { return firmware.Hooks().phoneMode && firmware.Hooks().phoneMode(); };
  ctx.isOwnFile = [&firmware](const std::filesystem::path& p) { return firmware.Session().IsOwnFile(p); };
  return ctx;
}

namespace {

// Runs `routine` over the open image, holding the busy state.
ChangeExportResult RunChangeRoutine(FirmwareCommands& firmware,
                                    const std::function<ChangeExportResult(const ChangeExportContext&)>& routine) {
  const ChangeExportResult refused{ChangeExportOutcome::Refused, {}, {}, 0};
  const ChangeExportContext ctx = ChangeExportContextOf(firmware);
  if (ctx.image == nullptr || ctx.prompter == nullptr) return refused;
  BusyState* busy = firmware.SharedSeams().busy;
  if (busy != nullptr && busy->IsBusy()) return refused;
  // The guard sets the busy state only when a busy seam exists and releases it as this function
  // returns, after the routine.
  std::optional<BusyGuard> guard;
  if (busy != nullptr) guard.emplace(*busy);
  return routine(ctx);
}

}  // namespace

ChangeExportResult CreateDifFilesCommand(FirmwareCommands& firmware) { return RunChangeRoutine(firmware, CreateDifFiles); }

ChangeExportResult ExportSRecordPatchCommand(FirmwareCommands& firmware) {
  return RunChangeRoutine(firmware, ExportSRecordPatch);
}

ChangeExportResult ApplyDifFileCommand(FirmwareCommands& firmware) {
  return RunChangeRoutine(firmware, [&firmware](const ChangeExportContext& ctx) {
    ChangeExportResult result = ApplyDifFileMenuClick(ctx);
    // The used end may have grown; the tree is not rebuilt.
    if (result.outcome == ChangeExportOutcome::Written) firmware.ShowFreeSpace();
    return result;
  });
}

}  // namespace korvan
