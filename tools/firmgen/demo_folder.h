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

// What a WriteDemoProgramFolder did.
struct DemoFolderWrite {
  bool inUse = false;                          // a program runs from the folder: nothing written
  std::vector<std::filesystem::path> written;  // relative to the folder, the files it wrote
};

// Writes into `folder` (made when missing) each of these files that is missing or differs from
// what it should hold; a file that holds it already is left untouched, as is every other file.
// While a program runs from the folder (FolderUse) it writes nothing and fails, with `inUse` set.
// - Firmwares/demo.bin, demo_le.bin, demo.s3 and DEMO_DMOA100.rxt (WriteDemoFolder with
//   DemoFolderSpec, the idle-screen layout section after the bin elements), demo_skin.bmp;
// - Firmwares/dmon500.bin, the image no description knows (GenerateFinderImage, with demo.bin's
//   pictures to port);
// - Firmwares/demo.tfs, demo.cfg and DEMO_TFS.rxt;
// - Patches/demo.smp, screenshot.rxt, phones.rxt, idledisplay.cfg and whatsnew.txt.
Status WriteDemoProgramFolder(const std::filesystem::path& folder, DemoFolderWrite* report = nullptr);

}  // namespace korvan::firmgen
