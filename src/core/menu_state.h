// Which main-menu commands are enabled, as a pure function of what is open.
#pragma once

#include <map>
#include <vector>

namespace korvan {

// Tags of the main-menu items. Other components find their items by these numbers.
enum MenuTag : int {
  kTagFileMenu = 10,
  kTagOpenFirmware = 11,
  kTagSaveFirmware = 12,
  kTagSaveFirmwareAs = 13,
  kTagCreateDifFiles = 14,
  kTagCloseFirmware = 15,
  kTagOpenTfsFolders = 16,
  kTagRecentFiles = 17,
  kTagExit = 18,
  kTagExportSRecordPatch = 19,
  kTagFirmwareMenu = 20,
  kTagThemeExport = 21,
  kTagThemeImport = 22,
  kTagApplyDifFile = 23,
  kTagDiscoverIconTables = 24,
  kTagDiscoverMelodyTable = 25,
  kTagDiscoverFontTable = 26,
  kTagDiscoverLangTables = 27,
  kTagDiscoverLangList = 28,
  kTagDiscoverCaptions = 29,
  kTagDiscoverMenus = 30,
  kTagPortPictures = 31,
  kTagDiscoverPictureTable = 32,
  kTagEditSoftwareVersion = 33,
  kTagSaveDescriptions = 34,
  kTagPatchServer = 35,
  kTagRecomputeDataEnd = 36,
  kTagScanPictureHeaders = 37,
  kTagPhoneMenu = 40,
  kTagPhoneMode = 41,
  kTagConnectionSettings = 42,
  kTagClosePhoneLink = 43,
  kTagReorderJavaSuites = 44,
  kTagDropDownDriveList = 45,
  kTagSetPhoneClock = 46,
  kTagScreenshot = 47,
  kTagExtraDesktopEditor = 48,
  kTagPhoneIdentity = 49,
  kTagOptionsMenu = 50,
  kTagOptionsDialog = 51,
  kTagHelpMenu = 70,
  kTagWhatsNew = 71,
  kTagCheckForUpdates = 72,
  kTagAbout = 75,
  kTagFirmwareTable = 76,
  kTagLanguageMenu = 128,
};

// Toolbar buttons have commands of their own (not always the menu item's), so they carry tags
// outside the menu's range: 100 plus the button's picture index. UpdateMenuState leaves them alone.
enum ToolbarTag : int {
  kTagToolbarOpen = 100,
  kTagToolbarSave = 101,
  kTagToolbarPhoneMode = 105,
  kTagToolbarPatchServer = 106,
};

// imageOpen: a firmware image (raw, S-record or TFS) is open; tfsImage: the open image is a TFS
// image; sRecordImage: the open binary image was read from S-records; phoneMode: phone mode is on.
struct MenuFlags {
  bool imageOpen = false;
  bool phoneMode = false;
  bool tfsImage = false;
  bool sRecordImage = false;
};

// Which commands (by menu Tag) are enabled: one entry for every tag of the main menu.
struct MenuState {
  std::map<int, bool> enabledByTag;
};

// Every tag of the main menu, in menu order (top menus, items and submenus).
const std::vector<int>& AllMenuTags();

MenuState UpdateMenuState(const MenuFlags& flags);

}  // namespace korvan
