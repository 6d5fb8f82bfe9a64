// The firmware menu's discovery commands and the finders a new description runs: each plays the
// search sound, runs its finder over the open image and the current description, shows the
// finder's box and, when the description changed, reopens the image so that the tree shows the
// new elements. The open of an unknown image goes through the firmware dialogs from here.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/seams.h"
#include "core/ui/window_commands.h"
#include "editors/discovery_finders.h"
#include "firmware/description_library.h"
#include "firmware/ui/firmware_dialogs.h"

namespace korvan {

class FirmwareCommands;
class MainWindow;

class DiscoveryCommands {
 public:
  // Registers the window's discovery commands and becomes the open's answer for unknown images.
  // `firmware` must be attached.
  DiscoveryCommands(MainWindow& window, FirmwareCommands& firmware, DescriptionLibrary& library, const Seams& seams,
                    std::filesystem::path programFolder);
  ~DiscoveryCommands();
  DiscoveryCommands(const DiscoveryCommands&) = delete;
  DiscoveryCommands& operator=(const DiscoveryCommands&) = delete;

  FirmwareDialogs& Dialogs() { return dialogs_; }

  // One finder from the menu: true when it changed the description (the image is then reopened).
  bool RunMenuFinder(DiscoveryFinder finder);

  bool DiscoverIconTablesMenuClick() { return RunMenuFinder(DiscoveryFinder::IconTables); }
  bool DiscoverPictureTableMenuClick() { return RunMenuFinder(DiscoveryFinder::PictureTable); }
  bool ScanPictureHeadersMenuClick() { return RunMenuFinder(DiscoveryFinder::ScanPictureHeaders); }
  bool PortPicturesMenuClick() { return RunMenuFinder(DiscoveryFinder::PortPictures); }
  bool DiscoverMelodyTableMenuClick() { return RunMenuFinder(DiscoveryFinder::MelodyTable); }
  bool DiscoverFontTableMenuClick() { return RunMenuFinder(DiscoveryFinder::FontTable); }
  bool DiscoverLangTablesMenuClick() { return RunMenuFinder(DiscoveryFinder::LangTables); }
  bool DiscoverLangListMenuClick() { return RunMenuFinder(DiscoveryFinder::LangList); }
  bool DiscoverCaptionsMenuClick() { return RunMenuFinder(DiscoveryFinder::Captions); }
  bool DiscoverMenusMenuClick() { return RunMenuFinder(DiscoveryFinder::Menus); }

  // The ticked finders of a new description, in their order, each with the template's id.
  void RunNewDescriptionFinders(const NewDescriptionInput& input);

 private:
  DiscoveryContext Context();
  // Sound, finder, box.
  DiscoveryReport Run(DiscoveryFinder finder, const FinderCall& call);

  FirmwareCommands& firmware_;
  DescriptionLibrary& library_;
  Seams seams_;
  FirmwareDialogs dialogs_;
  WindowCommands commands_;
};

}  // namespace korvan
