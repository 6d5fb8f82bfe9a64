// Korvan assembled: the one place where its services, windows, commands, pages and panes are
// made and joined. main() runs it; the end-to-end tests build the very same program with scripted
// seams in place of the dialogs. A page or pane that lands adds its controller here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/seams.h"
#include "core/settings_service.h"
#include "core/ui/korvan_app.h"
#include "editors/melody_player_service.h"
#include "editors/ui/image_page.h"
#include "editors/ui/resource_view.h"
#include "firmware/description_service.h"
#include "firmware/patch_service.h"
#include "firmware/ui/firmware_commands.h"
#include "phonelink/phone_service.h"
#include "phonelink/ui/file_manager_controller.h"
#include "platform/dispatcher.h"

namespace korvan {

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
  FileManPhoneService& Phone() { return phone_; }
  FileManagerController& FileManager() { return *fileManager_; }
  // The seams every component was given.
  const Seams& SharedSeams() const { return seams_; }

 private:
  // Declared in the order they are needed; the application (and with it the windows and the
  // controllers they own) goes before the services.
  SettingsFileService settings_;
  DescriptionLibraryService descriptions_;
  FirmwareCommands firmware_;
  PatchLibraryStore patches_;
  // Its library's end notices come back to the window thread as queued calls.
  MelodyPlayerService player_;
  // The phone link; its threaded port's notices come back as queued calls.
  FunctionDispatcher phoneDispatcher_;
  FileManPhoneService phone_;
  std::unique_ptr<KorvanApp> app_;
  Seams seams_;
  // The pages and panes, children of the main window.
  ImagePageController* imagePage_ = nullptr;
  ResourceViewController* resources_ = nullptr;
  FileManagerController* fileManager_ = nullptr;
};

}  // namespace korvan
