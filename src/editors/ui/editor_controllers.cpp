/*
 * Builds the image page and the resource view over one shared image getter, then links the two
 * both ways. The view is given the page when it is made. The page reaches the view through a
 * shared QPointer that is filled only after the view exists.
 */
#include "editors/ui/editor_controllers.h"

#include <QPointer>

#include "firmware/description_library.h"
#include "firmware/ui/firmware_commands.h"
#include "firmware/ui/firmware_window.h"

namespace korvan {

// A snapshot of the settings' flags at the time of the call.
ImagePageFlags ImagePageFlagsOf(const GlobalSettings& global) {
  ImagePageFlags flags;
  flags.autoApply = global.autoApply;
  flags.dontShowApplied = global.dontShowApplied;
  flags.replaceInPlace = global.replaceInPlace;
  return flags;
}

EditorControllers::EditorControllers(MainWindow& window, FirmwareCommands& firmware, DescriptionLibrary& library,
                                     const Seams& seams, std::function<ImagePageFlags()> flags) {
  // Only an open binary image is edited; closed, the pages see none.
  std::function<FirmwareImage*()> image = [&firmware]() -> FirmwareImage* {
    // The session's image is given out only while a binary image is open; otherwise the pages get
    // null.
    return firmware.BinaryImageOpen() ? &firmware.Session().image() : nullptr;
  };
  // The resource view is made after the page it drives; the page reaches it only while it lives.
  auto resources = std::make_shared<QPointer<ResourceViewController>>();

  ImagePageContext page;
  page.image = image;
  page.seams = seams;
  page.flags = std::move(flags);
  page.screenWidth = [&firmware] {
    const PhoneScreen& screen = firmware.Session().anchors().screen;
    return screen.present ? screen.width : 0;
  };
  page.showSelectedResource = [resources] {
    if (*resources) (*resources)->ShowSelectedResource();
  };
  page.freeSpaceChanged = [&firmware] { firmware.ShowFreeSpace(); };
  // Raw new: the window is passed as owner, and the header makes the controllers the window's
  // children.
  imagePage_ = new ImagePageController(window, std::move(page));

  ResourceViewContext view;
  view.image = image;
  view.lines = [&library] { return &library.currentLines; };
  view.seams = seams;
  // The view needs the page, so the page is built first.
  resources_ = new ResourceViewController(window, *firmware.View().Tree().resourceTree, std::move(view), *imagePage_);
  *resources = resources_;
}

}  // namespace korvan
