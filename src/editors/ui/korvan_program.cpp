/*
 * Assembles the program. The settings, description and firmware services live as members, the
 * application is created over them, and the editor controllers are built last over the main
 * window. Each dialog seam the caller supplies replaces the application's own, one seam at a time.
 * The destructor releases the editors, then the application, before the services.
 */
#include "editors/ui/korvan_program.h"

#include "platform/program_folder.h"

namespace korvan {

// firmware_ is built from descriptions_ and settings_, which works only because those two members
// are declared before it.
KorvanProgram::KorvanProgram(std::vector<std::string> args, ProgramSeams seams)
    : firmware_(descriptions_.Library(), &settings_) {
  AppServices services;
  services.settings = &settings_;
  services.descriptions = &descriptions_;
  services.firmware = &firmware_;
  app_ = std::make_unique<KorvanApp>(std::move(args), services);
  app_->Create();
  app_->AttachSettings(settings_);
  app_->SetAboutFamilyPrefixes(DiscoveryGatePrefixes());

  FirmwareSeams firmwareSeams = SeamsOf(*app_);
  // Only non-null seams from the caller override the application's seams.
  if (seams.prompter) firmwareSeams.prompter = seams.prompter;
  if (seams.chooser) firmwareSeams.chooser = seams.chooser;
  if (seams.progress) firmwareSeams.progress = seams.progress;
  if (seams.sounds) firmwareSeams.sounds = seams.sounds;
  // The description service reports through the same prompter as the firmware commands.
  descriptions_.SetPrompter(firmwareSeams.prompter);
  firmware_.Attach(*app_->Main(), firmwareSeams, ProgramFolder());

  // The flags are read at each use: a change in the options dialog applies to the next click.
  editors_ = std::make_unique<EditorControllers>(
      *app_->Main(), firmware_, descriptions_.Library(), EditorSeams{firmwareSeams.prompter, firmwareSeams.chooser},
      [this] { return ImagePageFlagsOf(settings_.Record().global); });
}

KorvanProgram::~KorvanProgram() {
  // Both objects are released in the body, so the editors go first, then the application, and both
  // are gone before firmware_, descriptions_ and settings_ are destroyed.
  editors_.reset();
  app_.reset();
}

}  // namespace korvan
