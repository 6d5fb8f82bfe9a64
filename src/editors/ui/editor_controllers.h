// The editor side of the main window, joined to the open image: the image page (page 0) and the
// resource view that turns the tree's selection into it. Both read the image of the firmware
// commands' session, the current description's lines and the settings flags at each use.
#pragma once

#include <functional>

#include "core/seams.h"
#include "core/settings.h"
#include "editors/ui/image_page.h"
#include "editors/ui/resource_view.h"

namespace korvan {

class DescriptionLibrary;
class FirmwareCommands;
class MainWindow;

// The page flags as the settings hold them now.
ImagePageFlags ImagePageFlagsOf(const GlobalSettings& global);

class EditorControllers {
 public:
  // After `firmware` is attached to `window` (its session and view exist). The controllers are
  // children of the window; `firmware` and `library` must outlive it. `flags` unset: all clear.
  EditorControllers(MainWindow& window, FirmwareCommands& firmware, DescriptionLibrary& library, const Seams& seams,
                    std::function<ImagePageFlags()> flags = {});

  ImagePageController& ImagePage() const { return *imagePage_; }
  ResourceViewController& Resources() const { return *resources_; }

 private:
  ImagePageController* imagePage_ = nullptr;
  ResourceViewController* resources_ = nullptr;
};

}  // namespace korvan
