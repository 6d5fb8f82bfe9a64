// Snapvale: the phone screen capture program.
#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "app/snapvale/snapvale_program.h"
#include "platform/display_check.h"
#include "platform/folder_use.h"
#include "platform/program_folder.h"

int main(int argc, char** argv) {
  // Returns before the QApplication is made when no display is reported.
  if (korvan::ReportMissingDisplay("Snapvale")) return korvan::kNoDisplayExitCode;
  // While Snapvale runs, make-demo leaves its program folder alone.
  const korvan::FolderUse folderUse = korvan::FolderUse::Shared(korvan::ProgramFolder());
  QApplication app(argc, argv);
  QApplication::setApplicationName("Snapvale");
  snapvale::ToolkitTranslation toolkitTexts;
  // Installed only when the translation file loaded; toolkitTexts lives until main returns, so it
  // outlasts the event loop.
  if (toolkitTexts.Load()) QApplication::installTranslator(&toolkitTexts);
  // Any std::exception from building the window or from the event loop ends in an error box and
  // exit code 1.
  try {
    auto window = snapvale::MakeSnapvale(snapvale::ProgramServices());
    window->show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Snapvale", QString::fromLocal8Bit(e.what()));
    return 1;
  }
}
