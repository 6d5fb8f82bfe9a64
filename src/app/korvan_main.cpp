// Korvan: the firmware resource editor and phone tool.
#include <string>
#include <vector>

#include "core/settings_service.h"
#include "core/ui/korvan_app.h"
#include "firmware/description_service.h"
#include "firmware/ui/firmware_commands.h"
#include "platform/program_folder.h"

int main(int argc, char** argv) {
  korvan::KorvanApplication application(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return korvan::RunProtected(
      [&] {
        // The services live as long as the application; the controller loads and writes
        // ProgramFolder()/"Korvan.ini" and the descriptions below ProgramFolder().
        korvan::SettingsFileService settings;
        korvan::DescriptionLibraryService descriptions;
        // The image and its commands; they reach the window once it exists (Attach below).
        korvan::FirmwareCommands firmware(descriptions.Library(), &settings);
        korvan::AppServices services;
        services.settings = &settings;
        services.descriptions = &descriptions;
        services.firmware = &firmware;

        korvan::KorvanApp app(args, services);
        app.Create();
        app.AttachSettings(settings);
        descriptions.SetPrompter(&app.Messages());
        app.SetAboutFamilyPrefixes(korvan::DiscoveryGatePrefixes());
        firmware.Attach(*app.Main(), korvan::SeamsOf(app), korvan::ProgramFolder());
        return app.Run();
      },
      korvan::ShowFatalError);
}
