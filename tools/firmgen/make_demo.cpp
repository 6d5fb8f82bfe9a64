// make-demo FOLDER: writes the demo program folder that `make run` opens (what it holds:
// firmgen/demo_folder.h) and prints the demo image's path. Exit code 3: a program runs from the
// folder, which is left as it is.
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "firmgen/demo_folder.h"

namespace {

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: make-demo FOLDER\n"
               "  writes the demo program folder into FOLDER (made when missing): the demo firmware and\n"
               "  its description, an image no description knows yet, a TFS pair, patch packs, the\n"
               "  simulated phones' settings, an idle-screen layout and whatsnew.txt; then prints the\n"
               "  path of Firmwares/demo.bin. Only files that are missing or differ are written, and\n"
               "  none while Korvan or Snapvale runs from FOLDER (exit code 3). A FOLDER that begins\n"
               "  with \"-\" is written as ./-name.\n");
}

}  // namespace

int main(int argc, char** argv) {
  const char* folder = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    }
    if (arg.starts_with('-')) {
      std::fprintf(stderr, "make-demo: unknown option %s\n", argv[i]);
      Usage(stderr);
      return 2;
    }
    if (folder != nullptr) {
      Usage(stderr);
      return 2;
    }
    folder = argv[i];
  }
  if (folder == nullptr) {
    Usage(stderr);
    return 2;
  }
  korvan::firmgen::DemoFolderWrite done;
  if (const korvan::Status s = korvan::firmgen::WriteDemoProgramFolder(folder, &done); !s) {
    std::fprintf(stderr, "make-demo: %s\n", s.message.c_str());
    return done.inUse ? 3 : 1;
  }
  std::printf("%s\n", (std::filesystem::path(folder) / "Firmwares" / "demo.bin").string().c_str());
  return 0;
}
