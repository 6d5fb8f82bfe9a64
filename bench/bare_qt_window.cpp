// The reference side of bench_startup: a Qt 6 program that shows one bare window and does nothing
// else. Any arguments are ignored, so it can be started exactly as Korvan is.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(800, 600);
  window.show();
  return app.exec();
}
