// make-demo FOLDER: writes the demo program folder (Firmwares/demo.bin and its description).
#include <cstdio>
#include <filesystem>

#include "firmgen/firmgen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-demo FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const korvan::Status s = korvan::firmgen::WriteDemoFolder(folder);
  if (!s) {
    std::fprintf(stderr, "make-demo: %s\n", s.message.c_str());
    return 1;
  }
  std::printf("%s\n", (folder / "Firmwares" / "demo.bin").string().c_str());
  return 0;
}
