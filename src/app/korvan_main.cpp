// Korvan: the firmware resource editor and phone tool.
#include <string>
#include <vector>

#include "core/ui/korvan_app.h"

int main(int argc, char** argv) {
  korvan::KorvanApplication application(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return korvan::RunProtected(
      [&] {
        korvan::KorvanApp app(args);
        app.Create();
        return app.Run();
      },
      korvan::ShowFatalError);
}
