// make-demo FOLDER: writes the demo program folder: Firmwares/demo.bin with its description, and
// a screenshot.rxt whose first entry matches the simulated phone's default frame, and phones.rxt
// with the file manager's profiles of the simulated phone.
#include <cstdio>
#include <filesystem>

#include "firmgen/firmgen.h"
#include "platform/atomic_file.h"

namespace {

constexpr const char kScreenshotList[] =
    "<screenshot>\r\n"
    " <phone model=\"SGH-X100\" path=\"/\" width=\"128\" height=\"160\" bpp=\"16\">\r\n"
    " <phone model=\"SGH-E700,SGH-X600\" path=\"/\" width=\"128\" height=\"160\" bpp=\"16\">\r\n"
    " <phone model=\"SGH-D500\" path=\"/\" width=\"176\" height=\"220\" bpp=\"18\" gen=\"D500\">\r\n"
    "</screenshot>\r\n";

// The file manager's profiles of the simulated phone's models.
constexpr const char kPhoneProfiles[] =
    "; File manager profiles\r\n"
    "<filemanager model=\"SGH-X100,SGH-E700\" type=\"plain\" size=\"4194304\" cluster=\"512\">\r\n"
    "<dir name=\"/\" alias=\"/\" desc=\"Phone\">\r\n"
    "<dir name=\"/Sounds\" alias=\"/Sounds\" ext=\"mel\" header=\"32\" maxfiles=\"10\" mask=\"melody$$\" desc=\"Melodies\">\r\n"
    "<dir name=\"/Pictures\" alias=\"/Pictures\" ext=\"ani\" width=\"128\" height=\"0\" bpp=\"16\" desc=\"Wallpapers\">\r\n"
    "<dir name=\"/Ems\" alias=\"/Ems\" ext=\"emsani\" mask=\"image$$\" desc=\"EMS pictures\">\r\n"
    "<dir name=\"/Java\" alias=\"/Java\" compile=\"suites.idx\" desc=\"Games\">\r\n"
    "<dir name=\"/Other\" alias=\"/Other\" desc=\"Other files\">\r\n"
    "</filemanager>\r\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-demo FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  korvan::Status s = korvan::firmgen::WriteDemoFolder(folder);
  if (s) s = korvan::WriteFileAtomic(folder / "screenshot.rxt", std::string_view(kScreenshotList));
  if (s) s = korvan::WriteFileAtomic(folder / "phones.rxt", std::string_view(kPhoneProfiles));
  if (!s) {
    std::fprintf(stderr, "make-demo: %s\n", s.message.c_str());
    return 1;
  }
  std::printf("%s\n", (folder / "Firmwares" / "demo.bin").string().c_str());
  return 0;
}
