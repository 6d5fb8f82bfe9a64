// Korvan assembled: the one place where its services, windows, commands, pages and panes are
// made and joined. main() runs it; the end-to-end tests build the very same program with scripted
// seams in place of the dialogs. Each subsystem's wiring is one function (korvan_*_wiring.cpp);
// every editor page is an EditorPage, and the constructor registers them all with the resource
// view in one loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/seams.h"
#include "core/settings_service.h"
#include "core/ui/korvan_app.h"
#include "editors/melody_player_service.h"
#include "editors/ui/color_theme_page.h"
#include "editors/ui/discovery_commands.h"
#include "editors/ui/font_page.h"
#include "editors/ui/image_page.h"
#include "editors/ui/keybind_page.h"
#include "editors/ui/language_menu.h"
#include "editors/ui/melody_page.h"
#include "editors/ui/menu_page.h"
#include "editors/ui/picture_page.h"
#include "editors/ui/resource_view.h"
#include "editors/ui/strings_page.h"
#include "firmware/description_service.h"
#include "firmware/patch_service.h"
#include "firmware/ui/firmware_commands.h"
#include "firmware/ui/help_commands.h"
#include "firmware/ui/patch_page_controller.h"
#include "firmware/ui/tfs_panel.h"
#include "phonelink/phone_service.h"
#include "phonelink/ui/connection_settings_controller.h"
#include "phonelink/ui/file_manager_controller.h"
#include "phonelink/ui/phone_info.h"
#include "phonelink/ui/screenshot_window.h"
#include "platform/dispatcher.h"

namespace korvan {

class ExtraDesktopEditor;
class FirmwareTableWindow;
class OptionsDialog;
class PatchUpdateWindow;
class ThemePackageCommands;

class KorvanProgram {
 public:
  // Needs the QApplication. `args`: the command line after the program name. A null seam is the
  // application's own (message boxes, file dialogs, the status bar's progress, the interface
  // sounds, the busy state). The settings and descriptions are read from ProgramFolder() at the
  // main window's first show.
  explicit KorvanProgram(std::vector<std::string> args, Seams seams = {});
  ~KorvanProgram();
  KorvanProgram(const KorvanProgram&) = delete;
  KorvanProgram& operator=(const KorvanProgram&) = delete;

  // Shows the main window and runs until it has closed; the exit code.
  int Run() { return app_->Run(); }

  KorvanApp& App() { return *app_; }
  SettingsFileService& Settings() { return settings_; }
  DescriptionLibraryService& Descriptions() { return descriptions_; }
  FirmwareCommands& Firmware() { return firmware_; }
  PatchLibraryStore& Patches() { return patches_; }
  ImagePageController& ImagePage() { return *imagePage_; }
  ResourceViewController& Resources() { return *resources_; }
  MenuPageController& MenuPage() { return *menuPage_; }
  PatchUpdateWindow& PatchServer() { return *patchWindow_; }
  FirmwareTableWindow& FirmwareTable() { return *firmwareTable_; }
  OptionsDialog& Options() { return *optionsDialog_; }
  HelpContext& Help() { return help_; }
  PatchPageController& PatchPage() { return *patchPage_; }
  PackOptionsController& PackOptions() { return *packOptions_; }
  MelodyPageController& MelodyPage() { return *melodyPage_; }
  KeyBindPageController& KeyBindPage() { return *keyBindPage_; }
  ColorThemePageController& ColorThemePage() { return *colorThemePage_; }
  TfsPanelController& TfsPanel() { return *tfsPanel_; }
  StringsPageController& StringsPage() { return *stringsPage_; }
  LanguageMenuController& LanguageMenu() { return *languageMenu_; }
  DiscoveryCommands& Discovery() { return *discovery_; }
  PicturePageController& PicturePage() { return *picturePage_; }
  FontPageController& FontPage() { return *fontPage_; }
  FileManPhoneService& Phone() { return phone_; }
  PhoneConnectionController& PhoneConnection() { return *phoneConnection_; }
  ScreenshotController& Screenshots() { return *screenshots_; }
  PhoneInfoController& PhoneInfo() { return *phoneInfo_; }
  FileManagerController& FileManager() { return *fileManager_; }
  ExtraDesktopEditor& IdleScreenEditor() { return *extraDesktop_; }
  ThemePackageCommands& ThemePackages() { return *themePackages_; }
  // The seams every component was given.
  const Seams& SharedSeams() const { return seams_; }

 private:
  // The wiring of each subsystem, in this order.
  void JoinFirmware(MainWindow& main);
  void MakeProgramWindows(MainWindow& main);
  void MakeEditorPages(MainWindow& main);
  void MakePatchPages(MainWindow& main);
  void MakePhoneLink(MainWindow& main);
  // Every page the resource view switches to, in the order they register.
  std::vector<EditorPage*> EditorPages() const;
  TfsPanelContext TfsPanelContextOf();
  // The idle-screen editor's upload: the layout file replaces the phone's, through the link.
  Status UploadIdleLayout(const std::filesystem::path& local, const std::string& folder, const std::string& name);

  // Declared in the order they are needed; the application (and with it the windows and the
  // controllers they own) goes before the services.
  SettingsFileService settings_;
  DescriptionLibraryService descriptions_;
  FirmwareCommands firmware_;
  PatchLibraryStore patches_;
  // Its library's end notices come back to the window thread as queued calls.
  MelodyPlayerService player_;
  // The phone link's reader thread hands its data to the window thread as queued calls.
  FunctionDispatcher phoneDispatcher_;
  FileManPhoneService phone_;
  std::unique_ptr<KorvanApp> app_;
  Seams seams_;
  // The pages and panes, children of the main window.
  ImagePageController* imagePage_ = nullptr;
  ResourceViewController* resources_ = nullptr;
  MenuPageController* menuPage_ = nullptr;
  PatchUpdateWindow* patchWindow_ = nullptr;
  FirmwareTableWindow* firmwareTable_ = nullptr;
  OptionsDialog* optionsDialog_ = nullptr;
  HelpContext help_;
  PatchPageController* patchPage_ = nullptr;
  PackOptionsController* packOptions_ = nullptr;
  // The patch side's pages as the resource view takes them.
  std::unique_ptr<EditorPage> oldStylePatches_;
  std::unique_ptr<EditorPage> patchSide_;
  MelodyPageController* melodyPage_ = nullptr;
  KeyBindPageController* keyBindPage_ = nullptr;
  ColorThemePageController* colorThemePage_ = nullptr;
  TfsPanelController* tfsPanel_ = nullptr;
  StringsPageController* stringsPage_ = nullptr;
  LanguageMenuController* languageMenu_ = nullptr;
  // The discovery commands and the unknown-firmware dialogs.
  std::unique_ptr<DiscoveryCommands> discovery_;
  PicturePageController* picturePage_ = nullptr;
  FontPageController* fontPage_ = nullptr;
  ConnectionSettingsDialog* connectionDialog_ = nullptr;
  PhoneConnectionController* phoneConnection_ = nullptr;
  ScreenshotWindow* screenshotWindow_ = nullptr;
  ScreenshotController* screenshots_ = nullptr;
  PhoneInfoDialog* phoneInfoDialog_ = nullptr;
  PhoneInfoController* phoneInfo_ = nullptr;
  FileManagerController* fileManager_ = nullptr;
  ExtraDesktopEditor* extraDesktop_ = nullptr;
  ThemePackageCommands* themePackages_ = nullptr;
};

}  // namespace korvan
