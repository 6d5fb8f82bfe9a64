// Korvan as its main() builds it: the services, the application with its windows, the firmware
// commands on the main window and the editor controllers over them. Tests build the very same
// program, with scripted seams in place of the dialogs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file_chooser.h"
#include "platform/progress_sink.h"
#include "platform/prompter.h"
#include "core/settings_service.h"
#include "platform/sound_sink.h"
#include "core/ui/korvan_app.h"
#include "editors/ui/editor_controllers.h"
#include "firmware/description_service.h"
#include "firmware/ui/firmware_commands.h"

namespace korvan {

// The seams the commands and pages talk to the user through; a null one is the application's
// own (message boxes, file dialogs, the status bar's progress, the interface sounds).
struct ProgramSeams {
  Prompter* prompter = nullptr;
  FileChooser* chooser = nullptr;
  ProgressSink* progress = nullptr;
  SoundSink* sounds = nullptr;
};

class KorvanProgram {
 public:
  // Needs the QApplication. `args`: the command line after the program name. The settings and
  // descriptions are read from ProgramFolder() at the main window's first show.
  explicit KorvanProgram(std::vector<std::string> args, ProgramSeams seams = {});
  ~KorvanProgram();
  KorvanProgram(const KorvanProgram&) = delete;
  KorvanProgram& operator=(const KorvanProgram&) = delete;

  // Shows the main window and runs until it has closed; the exit code.
  int Run() { return app_->Run(); }

  KorvanApp& App() { return *app_; }
  SettingsFileService& Settings() { return settings_; }
  DescriptionLibraryService& Descriptions() { return descriptions_; }
  FirmwareCommands& Firmware() { return firmware_; }
  EditorControllers& Editors() { return *editors_; }

 private:
  // Declared in the order they are needed; the application (and with it the windows and the
  // controllers they own) goes before the services.
  SettingsFileService settings_;
  DescriptionLibraryService descriptions_;
  FirmwareCommands firmware_;
  std::unique_ptr<KorvanApp> app_;
  std::unique_ptr<EditorControllers> editors_;
};

}  // namespace korvan
