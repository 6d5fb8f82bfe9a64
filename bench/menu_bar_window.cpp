// A reading point of bench_startup: a Qt 6 main window with nothing but a menu bar of two menus in
// the window, as Korvan has its menu. Any text costs a window what the bare one never pays: the
// font configuration read, a font loaded, the titles shaped and the accessibility bridge asked for.
// Any arguments are ignored, so it can be started exactly as Korvan is.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  QApplication app(argc, argv);
  QMainWindow window;
  window.menuBar()->addMenu(QStringLiteral("&File"));
  window.menuBar()->addMenu(QStringLiteral("&Help"));
  window.resize(800, 600);
  window.show();
  return app.exec();
}
