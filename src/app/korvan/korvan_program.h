// Korvan assembled: the one place where its services, windows, commands, pages and panes are
// made and joined. main() runs it; the end-to-end tests build the very same program with scripted
// seams in place of the dialogs. Each subsystem's wiring is one function (korvan_*_wiring.cpp);
// every editor page is an EditorPage, and BuildParts registers them all with the resource view in
// one loop. The constructor makes the services and the frame only: the pages, panes and
// subsystem windows are built once the main window is first drawn (or sooner, when a command,
// a close or an accessor below needs them), so the window maps without waiting for them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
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

  // The pages, panes, subsystem windows and the commands' wiring, in the order of the wiring
  // functions below. Once: a second call does nothing. The application runs it right after the
  // window's first paint, before the start-up's own work there.
  void BuildParts();
  bool PartsBuilt() const { return partsBuilt_; }

  // The application and the services; they exist from construction.
  KorvanApp& App() { return *app_; }
  SettingsFileService& Settings() { return settings_; }
  DescriptionLibraryService& Descriptions() { return descriptions_; }
  PatchLibraryStore& Patches() { return patches_; }
  FileManPhoneService& Phone() { return phone_; }
  // The seams every component was given.
  const Seams& SharedSeams() const { return seams_; }

  // The fifteen windows in creation order, each the subsystem's own (the parts built first).
  const std::vector<QWidget*>& Windows();
  QWidget* Window(std::string_view name);

  // Each of these builds the parts first when they are not built yet.
  FirmwareCommands& Firmware() { return Built().firmware_; }
  ImagePageController& ImagePage() { return *Built().imagePage_; }
  ResourceViewController& Resources() { return *Built().resources_; }
  MenuPageController& MenuPage() { return *Built().menuPage_; }
  PatchUpdateWindow& PatchServer() { return *Built().patchWindow_; }
  FirmwareTableWindow& FirmwareTable() { return *Built().firmwareTable_; }
  OptionsDialog& Options() { return *Built().optionsDialog_; }
  HelpContext& Help() { return Built().help_; }
  PatchPageController& PatchPage() { return *Built().patchPage_; }
  PackOptionsController& PackOptions() { return *Built().packOptions_; }
  MelodyPageController& MelodyPage() { return *Built().melodyPage_; }
  KeyBindPageController& KeyBindPage() { return *Built().keyBindPage_; }
  ColorThemePageController& ColorThemePage() { return *Built().colorThemePage_; }
  TfsPanelController& TfsPanel() { return *Built().tfsPanel_; }
  StringsPageController& StringsPage() { return *Built().stringsPage_; }
  LanguageMenuController& LanguageMenu() { return *Built().languageMenu_; }
  DiscoveryCommands& Discovery() { return *Built().discovery_; }
  PicturePageController& PicturePage() { return *Built().picturePage_; }
  FontPageController& FontPage() { return *Built().fontPage_; }
  PhoneConnectionController& PhoneConnection() { return *Built().phoneConnection_; }
  ScreenshotController& Screenshots() { return *Built().screenshots_; }
  PhoneInfoController& PhoneInfo() { return *Built().phoneInfo_; }
  FileManagerController& FileManager() { return *Built().fileManager_; }
  ExtraDesktopEditor& IdleScreenEditor() { return *Built().extraDesktop_; }
  ThemePackageCommands& ThemePackages() { return *Built().themePackages_; }

 private:
  KorvanProgram& Built() {
    BuildParts();
    return *this;
  }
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
  bool partsBuilt_ = false;
};

}  // namespace korvan
