// The demo program folder that `make run` opens: the demo firmware with its description, the
// image no description knows yet, a TFS pair, patch packs, the simulated phones' screenshot and
// file manager settings, an idle-screen layout and the program's change list.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/status.h"

namespace korvan::firmgen {

// The `extradesktop` section of the demo description: the idle-screen items of the layout file.
std::vector<std::string> DemoIdleLayoutSection();
// A layout file for it with every item shown ("idledisplay.cfg").
std::string DemoIdleLayoutFile();

// Writes into `folder` (files already there are replaced, others left alone):
// - Firmwares/demo.bin, demo_le.bin, demo.s3 and DEMO_DMOA100.rxt (WriteDemoFolder with
//   DemoFolderSpec, the idle-screen layout section after the bin elements), demo_skin.bmp;
// - Firmwares/dmon500.bin, the image no description knows (GenerateFinderImage, with demo.bin's
//   pictures to port);
// - Firmwares/demo.tfs, demo.cfg and DEMO_TFS.rxt;
// - Patches/demo.smp, screenshot.rxt, phones.rxt, idledisplay.cfg and whatsnew.txt.
Status WriteDemoProgramFolder(const std::filesystem::path& folder);

}  // namespace korvan::firmgen
