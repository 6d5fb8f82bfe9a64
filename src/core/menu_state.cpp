/*
 * Decides which main-menu commands are enabled. One table pairs each menu tag with the condition
 * it needs, and both functions walk that same table: AllMenuTags lists its tags in table order,
 * and UpdateMenuState turns the open-state flags into one enabled entry per row. A TFS image
 * satisfies the AnyImage rows but not the BinaryImage or SRecordImage rows. Tags outside the
 * table, such as the toolbar's, never get an entry.
 */
#include "core/menu_state.h"

namespace korvan {

namespace {

// What a menu item needs to be enabled.
enum class MenuNeeds { Nothing, AnyImage, BinaryImage, SRecordImage, PhoneMode };

// One table row: a menu tag and the condition that decides whether it is enabled.
struct MenuRow {
  int tag;
  MenuNeeds needs;
};

// Every tag of the main menu in menu order (top menus, items and submenus), with its rule.
constexpr MenuRow kMenuRows[] = {
    {kTagFileMenu, MenuNeeds::Nothing},
    {kTagOpenFirmware, MenuNeeds::Nothing},
    {kTagSaveFirmware, MenuNeeds::AnyImage},
    {kTagSaveFirmwareAs, MenuNeeds::AnyImage},
    {kTagCreateDifFiles, MenuNeeds::BinaryImage},
    {kTagExportSRecordPatch, MenuNeeds::SRecordImage},
    {kTagCloseFirmware, MenuNeeds::AnyImage},
    {kTagOpenTfsFolders, MenuNeeds::Nothing},
    {kTagRecentFiles, MenuNeeds::Nothing},
    {kTagExit, MenuNeeds::Nothing},

    {kTagFirmwareMenu, MenuNeeds::Nothing},
    {kTagThemeExport, MenuNeeds::BinaryImage},
    {kTagThemeImport, MenuNeeds::BinaryImage},
    {kTagLanguageMenu, MenuNeeds::Nothing},
    {kTagApplyDifFile, MenuNeeds::BinaryImage},
    {kTagRecomputeDataEnd, MenuNeeds::BinaryImage},
    {kTagDiscoverIconTables, MenuNeeds::BinaryImage},
    {kTagDiscoverPictureTable, MenuNeeds::BinaryImage},
    {kTagDiscoverMelodyTable, MenuNeeds::BinaryImage},
    {kTagDiscoverFontTable, MenuNeeds::BinaryImage},
    {kTagDiscoverLangTables, MenuNeeds::BinaryImage},
    {kTagDiscoverLangList, MenuNeeds::BinaryImage},
    {kTagDiscoverCaptions, MenuNeeds::BinaryImage},
    {kTagDiscoverMenus, MenuNeeds::BinaryImage},
    {kTagPortPictures, MenuNeeds::BinaryImage},
    {kTagScanPictureHeaders, MenuNeeds::BinaryImage},
    {kTagEditSoftwareVersion, MenuNeeds::BinaryImage},
    {kTagSaveDescriptions, MenuNeeds::Nothing},
    {kTagPatchServer, MenuNeeds::Nothing},

    {kTagPhoneMenu, MenuNeeds::Nothing},
    {kTagPhoneMode, MenuNeeds::Nothing},
    {kTagConnectionSettings, MenuNeeds::Nothing},
    {kTagClosePhoneLink, MenuNeeds::PhoneMode},
    {kTagPhoneIdentity, MenuNeeds::PhoneMode},
    {kTagReorderJavaSuites, MenuNeeds::PhoneMode},
    {kTagDropDownDriveList, MenuNeeds::Nothing},
    {kTagSetPhoneClock, MenuNeeds::PhoneMode},
    {kTagScreenshot, MenuNeeds::PhoneMode},
    {kTagExtraDesktopEditor, MenuNeeds::Nothing},

    {kTagOptionsMenu, MenuNeeds::Nothing},
    {kTagOptionsDialog, MenuNeeds::Nothing},

    {kTagHelpMenu, MenuNeeds::Nothing},
    {kTagWhatsNew, MenuNeeds::Nothing},
    {kTagFirmwareTable, MenuNeeds::Nothing},
    {kTagCheckForUpdates, MenuNeeds::Nothing},
    {kTagAbout, MenuNeeds::Nothing},
};

}  // namespace

// Built once, on the first call, by copying the table's tags in order. Later calls return the same
// vector, so callers can hold the reference.
const std::vector<int>& AllMenuTags() {
  static const std::vector<int> tags = [] {
    std::vector<int> all;
    for (const MenuRow& row : kMenuRows) all.push_back(row.tag);
    return all;
  }();
  return tags;
}

MenuState UpdateMenuState(const MenuFlags& flags) {
  const bool tfsOpen = flags.tfsImage;
  // A TFS image also sets imageOpen, so it is excluded here. For example, imageOpen and tfsImage
  // both true gives binaryOpen false and tfsOpen true: Save is enabled but Theme export is not.
  const bool binaryOpen = flags.imageOpen && !flags.tfsImage;
  // The S-record flag counts only with a binary image, so sRecordImage set alongside a TFS image
  // still leaves the S-record export disabled.
  const bool sRecordOpen = binaryOpen && flags.sRecordImage;

  MenuState state;
  for (const MenuRow& row : kMenuRows) {
    bool enabled = true;
    switch (row.needs) {
      case MenuNeeds::Nothing: break;
      case MenuNeeds::AnyImage: enabled = binaryOpen || tfsOpen; break;
      case MenuNeeds::BinaryImage: enabled = binaryOpen; break;
      case MenuNeeds::SRecordImage: enabled = sRecordOpen; break;
      case MenuNeeds::PhoneMode: enabled = flags.phoneMode; break;
    }
    // Every row writes its entry, so the map holds exactly the table's tags and nothing else.
    state.enabledByTag[row.tag] = enabled;
  }
  return state;
}

}  // namespace korvan
