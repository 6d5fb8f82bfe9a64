/*
 * Supplies shared do-nothing services for any that a caller leaves unset, and derives the menu
 * flags from the open firmware image.
 */
#include "core/app_services.h"

namespace korvan {

namespace {
// One do-nothing instance of each; they hold no state that a caller could change.
DescriptionService gNoDescriptions;
SettingsService gNoSettings;
PlayerService gNoPlayer;
FirmwareService gNoFirmware;
PatchLibraryService gNoPatches;
PhoneService gNoPhone;
FrameService gNoFrame;
}  // namespace

// imageOpen covers binary and TFS images only; an S-record image alone sets just sRecordImage.
MenuFlags CurrentMenuFlags(const FirmwareService& firmware, bool phoneMode) {
  MenuFlags flags;
  flags.imageOpen = firmware.BinaryImageOpen() || firmware.TfsImageOpen();
  flags.tfsImage = firmware.TfsImageOpen();
  flags.sRecordImage = firmware.SRecordImageOpen();
  flags.phoneMode = phoneMode;
  return flags;
}

// Takes the set by value and returns it with only the null pointers replaced, so every unset
// service, across all callers, shares the same instance.
AppServices WithDoNothingDefaults(AppServices services) {
  if (!services.descriptions) services.descriptions = &gNoDescriptions;
  if (!services.settings) services.settings = &gNoSettings;
  if (!services.player) services.player = &gNoPlayer;
  if (!services.firmware) services.firmware = &gNoFirmware;
  if (!services.patches) services.patches = &gNoPatches;
  if (!services.phone) services.phone = &gNoPhone;
  if (!services.frame) services.frame = &gNoFrame;
  return services;
}

}  // namespace korvan
