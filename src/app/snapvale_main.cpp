// Snapvale: the phone screen capture program.
#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "capture/ui/main_form.h"
#include "platform/display_check.h"
#include "platform/program_folder.h"

int main(int argc, char** argv) {
  // Returns before the QApplication exists when no display is reported.
  if (korvan::ReportMissingDisplay("Snapvale")) return korvan::kNoDisplayExitCode;
  QApplication app(argc, argv);
  QApplication::setApplicationName("Snapvale");
  try {
    snapvale::TMainServices services;
    services.programFolder = korvan::ProgramFolder();
    services.exeStem = korvan::ExecutablePath().stem().string();
    if (services.exeStem.empty()) services.exeStem = "Snapvale";
    // The window lives inside the try block, so it is destroyed once exec returns, and any
    // std::exception from its construction or from the event loop gives the error box and exit
    // code 1.
    snapvale::TMain window(std::move(services));
    window.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Snapvale", QString::fromLocal8Bit(e.what()));
    return 1;
  }
}
