/*
 * Checks two things: that UpdateMenuState turns a set of MenuFlags into an enabled flag for every
 * menu tag, and that AllMenuTags lists each menu item once under its fixed number. The first test
 * builds each case's disabled set from two groups, the tags that need an open image and the tags
 * that need a phone link, then asserts that every tag outside that set is enabled. The second test
 * pairs each tag constant with its menu number and compares the whole tag list against those
 * pairs.
 */
#include "core/menu_state.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace korvan {
namespace {

// One flag combination and the tags it must disable; `what` labels failures through SCOPED_TRACE.
struct MenuCase {
  const char* what;
  MenuFlags flags;
  std::set<int> disabled;  // every other tag is enabled
};

// Tags that the cases expect to be disabled when no image is open; a raw image still keeps
// kTagExportSRecordPatch off.
const std::set<int> kNeedImage = {
    kTagSaveFirmware,        kTagSaveFirmwareAs,     kTagCreateDifFiles,      kTagCloseFirmware,
    kTagExportSRecordPatch,  kTagThemeExport,        kTagThemeImport,         kTagApplyDifFile,
    kTagDiscoverIconTables,  kTagDiscoverMelodyTable, kTagDiscoverFontTable,  kTagDiscoverLangTables,
    kTagDiscoverLangList,    kTagDiscoverCaptions,   kTagDiscoverMenus,       kTagPortPictures,
    kTagDiscoverPictureTable, kTagEditSoftwareVersion, kTagRecomputeDataEnd,  kTagScanPictureHeaders};
// Tags that the cases expect to be disabled whenever phoneMode is false.
const std::set<int> kNeedPhone = {kTagClosePhoneLink, kTagReorderJavaSuites, kTagSetPhoneClock, kTagScreenshot,
                                  kTagPhoneIdentity};

// Takes `a` by value, so the caller's set is copied and left unchanged; for example,
// Union({kTagExportSRecordPatch}, kNeedPhone) gives those six tags.
std::set<int> Union(std::set<int> a, const std::set<int>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST(MenuStateTable, EnabledTagsFollowTheFlags) {
  MenuFlags none;
  // Designated initializers leave every flag not named at its default, so each variable sets only
  // the flags it lists.
  MenuFlags raw{.imageOpen = true};
  MenuFlags srec{.imageOpen = true, .sRecordImage = true};
  MenuFlags tfs{.imageOpen = true, .tfsImage = true};
  MenuFlags tfsAlone{.tfsImage = true};
  MenuFlags phone{.phoneMode = true};
  MenuFlags rawPhone{.imageOpen = true, .phoneMode = true};
  MenuFlags srecNoImage{.sRecordImage = true};
  MenuFlags tfsSrec{.imageOpen = true, .tfsImage = true, .sRecordImage = true};

  // A TFS image keeps only save, save-as and close from the image group, and the phone tags stay
  // off because no phone flag is set.
  std::set<int> tfsDisabled = Union(kNeedImage, kNeedPhone);
  for (int tag : {kTagSaveFirmware, kTagSaveFirmwareAs, kTagCloseFirmware}) tfsDisabled.erase(tag);

  // The TFS flag alone disables what a TFS image does, while the S-record flag without imageOpen
  // counts as nothing open; TFS together with S-record still disables the S-record export.
  const MenuCase cases[] = {
      {"nothing open", none, Union(kNeedImage, kNeedPhone)},
      {"raw image", raw, Union({kTagExportSRecordPatch}, kNeedPhone)},
      {"S-record image", srec, kNeedPhone},
      {"TFS image", tfs, tfsDisabled},
      {"TFS flag alone", tfsAlone, tfsDisabled},
      {"phone only", phone, kNeedImage},
      {"raw image and phone", rawPhone, {kTagExportSRecordPatch}},
      {"S-record flag without an image", srecNoImage, Union(kNeedImage, kNeedPhone)},
      {"TFS image never exports S-records", tfsSrec, tfsDisabled},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MenuState state = UpdateMenuState(c.flags);
    // The size check and the per-tag presence check together rule out extra keys, given that the
    // second test proves the tags are unique.
    ASSERT_EQ(state.enabledByTag.size(), AllMenuTags().size());
    for (int tag : AllMenuTags()) {
      ASSERT_TRUE(state.enabledByTag.count(tag)) << tag;
      EXPECT_EQ(state.enabledByTag.at(tag), c.disabled.count(tag) == 0) << "tag " << tag;
    }
  }
}

// The menu's own numbers, which the constants stand for.
TEST(MenuStateTable, TagListHasEveryItemOnceWithItsNumber) {
  const std::pair<int, int> numbers[] = {
      {kTagFileMenu, 10},           {kTagOpenFirmware, 11},        {kTagSaveFirmware, 12},
      {kTagSaveFirmwareAs, 13},     {kTagCreateDifFiles, 14},      {kTagCloseFirmware, 15},
      {kTagOpenTfsFolders, 16},     {kTagRecentFiles, 17},         {kTagExit, 18},
      {kTagExportSRecordPatch, 19}, {kTagFirmwareMenu, 20},        {kTagThemeExport, 21},
      {kTagThemeImport, 22},        {kTagApplyDifFile, 23},        {kTagDiscoverIconTables, 24},
      {kTagDiscoverMelodyTable, 25}, {kTagDiscoverFontTable, 26},  {kTagDiscoverLangTables, 27},
      {kTagDiscoverLangList, 28},   {kTagDiscoverCaptions, 29},    {kTagDiscoverMenus, 30},
      {kTagPortPictures, 31},       {kTagDiscoverPictureTable, 32}, {kTagEditSoftwareVersion, 33},
      {kTagSaveDescriptions, 34},   {kTagPatchServer, 35},         {kTagRecomputeDataEnd, 36},
      {kTagScanPictureHeaders, 37}, {kTagPhoneMenu, 40},           {kTagPhoneMode, 41},
      {kTagConnectionSettings, 42}, {kTagClosePhoneLink, 43},      {kTagReorderJavaSuites, 44},
      {kTagDropDownDriveList, 45},  {kTagSetPhoneClock, 46},       {kTagScreenshot, 47},
      {kTagExtraDesktopEditor, 48}, {kTagPhoneIdentity, 49},       {kTagOptionsMenu, 50},
      {kTagOptionsDialog, 51},      {kTagHelpMenu, 70},            {kTagWhatsNew, 71},
      {kTagCheckForUpdates, 72},    {kTagAbout, 75},               {kTagFirmwareTable, 76},
      {kTagLanguageMenu, 128},
  };
  // Gathers every numbered tag so that the list from AllMenuTags can be compared to it as a set.
  std::set<int> expected;
  for (const auto& [tag, number] : numbers) {
    EXPECT_EQ(tag, number);
    expected.insert(tag);
  }
  const auto& tags = AllMenuTags();
  const std::set<int> unique(tags.begin(), tags.end());
  // If the sizes differ, AllMenuTags holds a duplicate; the set comparison below then catches
  // missing or unexpected tags.
  EXPECT_EQ(unique.size(), tags.size());
  EXPECT_EQ(unique, expected);
}

}  // namespace
}  // namespace korvan
