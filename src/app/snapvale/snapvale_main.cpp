// Snapvale: the phone screen capture program.
#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "app/snapvale/snapvale_program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Snapvale");
  try {
    auto window = snapvale::MakeSnapvale(snapvale::ProgramServices());
    window->show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Snapvale", QString::fromLocal8Bit(e.what()));
    return 1;
  }
}
