// Korvan: the firmware resource editor and phone tool.
#include <string>
#include <vector>

#include "core/settings_service.h"
#include "core/ui/korvan_app.h"
#include "firmware/description_service.h"

int main(int argc, char** argv) {
  korvan::KorvanApplication application(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return korvan::RunProtected(
      [&] {
        // The services live as long as the application; the controller loads and writes
        // ProgramFolder()/"Korvan.ini" and the descriptions below ProgramFolder().
        korvan::SettingsFileService settings;
        korvan::DescriptionLibraryService descriptions;
        korvan::AppServices services;
        services.settings = &settings;
        services.descriptions = &descriptions;

        korvan::KorvanApp app(args, services);
        app.Create();
        app.AttachSettings(settings);
        descriptions.SetPrompter(&app.Messages());
        app.SetAboutFamilyPrefixes(korvan::DiscoveryGatePrefixes());
        return app.Run();
      },
      korvan::ShowFatalError);
}
