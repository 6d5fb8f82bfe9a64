// Korvan: the firmware resource editor and phone tool.
#include <string>
#include <thread>
#include <vector>

#include "app/korvan/korvan_program.h"
#include "core/ui/extension_icon_style.h"
#include "core/ui/korvan_app.h"
#include "platform/display_check.h"
#include "platform/folder_use.h"
#include "platform/program_folder.h"

// Returns before any application object or thread exists when no display is reported.
int main(int argc, char** argv) {
  if (korvan::ReportMissingDisplay("Korvan")) return korvan::kNoDisplayExitCode;
  // While Korvan runs, make-demo leaves its program folder alone.
  const korvan::FolderUse folderUse = korvan::FolderUse::Shared(korvan::ProgramFolder());
  // std::jthread joins in its destructor, and locals go in reverse order, so this thread is joined
  // only after the application is destroyed; main cannot return before it ends.
  const std::jthread fontConfiguration(korvan::ReadFontConfiguration);
  korvan::KorvanApplication application(argc, argv);
  korvan::UseExtensionIconStyle(application);
  // Started after the application and its icon style exist, and joined before the application is
  // destroyed.
  const std::jthread fontDatabase(korvan::FillFontDatabase);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return korvan::RunProtected(
      [&] {
        korvan::KorvanProgram program(args);
        return program.Run();
      },
      korvan::ShowFatalError);
}
