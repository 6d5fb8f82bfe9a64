// The menu commands that write or apply an image's changes: File > write difference files,
// File > export changed S-records and Firmware > apply a difference file, over the firmware
// commands' open image, its seams and the pending phone files a difference file takes along.
#pragma once

#include "firmware/dif_file.h"

namespace korvan {

class FirmwareCommands;

// The change commands' context for the open image (the commands refuse without one).
ChangeExportContext ChangeExportContextOf(FirmwareCommands& firmware);

// The command of `tag` (kTagCreateDifFiles, kTagExportSRecordPatch, kTagApplyDifFile); other
// tags and a busy program do nothing (Refused). An applied file shows the free space anew.
ChangeExportResult RunChangeCommand(FirmwareCommands& firmware, int tag);

}  // namespace korvan
