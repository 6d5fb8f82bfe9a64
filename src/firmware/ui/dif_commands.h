// The menu commands that write or apply an image's changes: File > write difference files,
// File > export changed S-records and Firmware > apply a difference file, over the firmware
// commands' open image, its seams and the pending phone files a difference file takes along.
#pragma once

#include "firmware/dif_file.h"

namespace korvan {

class FirmwareCommands;

// The change commands' context for the open image (the commands refuse without one).
ChangeExportContext ChangeExportContextOf(FirmwareCommands& firmware);

// The three commands; without an open image or while the program is busy they do nothing
// (Refused). An applied file shows the free space anew.
ChangeExportResult CreateDifFilesCommand(FirmwareCommands& firmware);
ChangeExportResult ExportSRecordPatchCommand(FirmwareCommands& firmware);
ChangeExportResult ApplyDifFileCommand(FirmwareCommands& firmware);

}  // namespace korvan
