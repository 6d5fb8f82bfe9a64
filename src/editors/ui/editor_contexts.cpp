/*
 * Builds the contexts handed to the editor pages. Each getter is a lambda over the firmware
 * commands or the library, so a value is read when the page asks for it, not copied at build time.
 * The lambdas capture references, so those objects must outlive the pages.
 */
#include "editors/ui/editor_contexts.h"

#include "firmware/description_library.h"
#include "firmware/ui/firmware_commands.h"

namespace korvan {

// A snapshot: later changes to the settings are not seen through it.
ImagePageFlags ImagePageFlagsOf(const GlobalSettings& global) {
  ImagePageFlags flags;
  flags.autoApply = global.autoApply;
  flags.dontShowApplied = global.dontShowApplied;
  flags.replaceInPlace = global.replaceInPlace;
  return flags;
}

ImagePageContext ImagePageContextOf(FirmwareCommands& firmware, const Seams& seams,
                                    std::function<ImagePageFlags()> flags) {
  ImagePageContext page;
  page.image = OpenBinaryImageOf(firmware);
  page.seams = firmware.DialogSeams(seams);
  page.flags = std::move(flags);
  // Gives 0 when the anchors found no phone screen.
  page.screenWidth = [&firmware] {
    const PhoneScreen& screen = firmware.Session().anchors().screen;
    return screen.present ? screen.width : 0;
  };
  page.freeSpaceChanged = [&firmware] { firmware.ShowFreeSpace(); };
  return page;
}

MenuPageContext MenuPageContextOf(FirmwareCommands& firmware, DescriptionLibrary& library, const Seams& seams) {
  MenuPageContext page;
  page.image = OpenBinaryImageOf(firmware);
  // The pointer is taken anew at each call, so it always reaches the library's current lines.
  page.lines = [&library] { return &library.currentLines; };
  page.anchors = [&firmware] { return &firmware.Session().anchors(); };
  page.seams = firmware.DialogSeams(seams);
  page.freeSpaceChanged = [&firmware] { firmware.ShowFreeSpace(); };
  return page;
}

ResourceViewContext ResourceViewContextOf(FirmwareCommands& firmware, DescriptionLibrary& library, const Seams& seams) {
  ResourceViewContext view;
  view.image = OpenBinaryImageOf(firmware);
  view.lines = [&library] { return &library.currentLines; };
  view.tree = OpenTreeOf(firmware);
  // Forwards the rename to the library and returns its result unchanged.
  view.renameTreeItem = [&library](int lineIndex, std::string_view captionUtf8) {
    return library.RenameTreeItem(lineIndex, captionUtf8);
  };
  view.setCaption = TreeCaptionSetterOf(firmware);
  view.seams = firmware.DialogSeams(seams);
  return view;
}

}  // namespace korvan
