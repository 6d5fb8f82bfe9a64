// What the editor pages are given where the program is assembled: their contexts over the firmware
// commands' session, the current description's lines, the shared seams and the settings flags,
// all read at each use.
#pragma once

#include <functional>

#include "core/seams.h"
#include "core/settings.h"
#include "editors/ui/image_page.h"
#include "editors/ui/menu_page.h"
#include "editors/ui/resource_view.h"

namespace korvan {

class DescriptionLibrary;
class FirmwareCommands;

// The page flags as the settings hold them now.
ImagePageFlags ImagePageFlagsOf(const GlobalSettings& global);

// Only an open binary image is edited; closed, the pages see none. `firmware` must outlive the
// controllers given these contexts. `flags` unset: all clear. The pages' file dialogs go through
// the firmware commands' chooser (FirmwareCommands::DialogSeams): each kind of file starts in the
// folder last chosen for it, the open image's folder at first, and no export replaces the
// image's own files.
ImagePageContext ImagePageContextOf(FirmwareCommands& firmware, const Seams& seams,
                                    std::function<ImagePageFlags()> flags = {});
MenuPageContext MenuPageContextOf(FirmwareCommands& firmware, DescriptionLibrary& library, const Seams& seams);
ResourceViewContext ResourceViewContextOf(FirmwareCommands& firmware, DescriptionLibrary& library, const Seams& seams);

}  // namespace korvan
