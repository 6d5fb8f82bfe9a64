// make-demo FOLDER: writes the demo program folder: Firmwares/demo.bin with its description, the
// TFS pair Firmwares/demo.tfs and demo.cfg with theirs, a screenshot.rxt whose first entry
// matches the simulated phone's default frame, a few patch packs for demo.bin in Patches/, and
// phones.rxt with the simulated phones' file manager profiles.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "firmgen/firmgen.h"
#include "platform/atomic_file.h"

namespace {

constexpr const char kScreenshotList[] =
    "<screenshot>\r\n"
    " <phone model=\"SGH-X100\" path=\"/\" width=\"128\" height=\"160\" bpp=\"16\">\r\n"
    " <phone model=\"SGH-E700,SGH-X600\" path=\"/\" width=\"128\" height=\"160\" bpp=\"16\">\r\n"
    " <phone model=\"SGH-D500\" path=\"/\" width=\"176\" height=\"220\" bpp=\"18\" gen=\"D500\">\r\n"
    "</screenshot>\r\n";

// The hex pairs of the demo image's bytes at [offset, offset + n), as a pack's `from` gives them.
std::string HexAt(const std::vector<std::uint8_t>& image, std::size_t offset, std::size_t n) {
  std::string out;
  char pair[4];
  for (std::size_t i = offset; i < offset + n && i < image.size(); ++i) {
    std::snprintf(pair, sizeof pair, "%s%02X", out.empty() ? "" : " ", image[i]);
    out += pair;
  }
  return out;
}

// Patch packs for demo.bin: a clock pack with two resource sub-packs and options, the older clock
// it supersedes, and a sound pack carrying a phone file. Their changes lie in the filler below the
// pictures.
std::string DemoPacks() {
  const korvan::firmgen::GeneratedFirmware demo = korvan::firmgen::Generate(korvan::firmgen::DemoSpec());
  const std::vector<std::uint8_t>& image = demo.image;
  // The clock's resource map shows the description's first picture under the pack.
  std::string picture;
  for (const std::string& line : demo.descriptionLines)
    if (picture.empty() && line.find("<img ") != std::string::npos) picture = line;
  const auto from = [&](std::size_t offset, std::size_t n) { return HexAt(image, offset, n); };
  return "<patch version=\"0.4\">\r\n"
         "<info title=\"Big clock\" id=\"demo.clock\" version=\"2.1\" group=\"Looks\\Standby\">\r\n"
         " <author nickname=\"ann\" fullname=\"Ann Example\" email=\"ann@example.org\">\r\n"
         " <author nickname=\"bob\" www=\"example.org/bob\">\r\n"
         " <description short=\"A larger clock on the standby screen.\">\r\n"
         " <![CDATA[The standby clock is drawn twice as large.\r\n"
         " Pick a digit colour below; the options page switches the seconds on.]]>\r\n"
         " </description>\r\n"
         "</info>\r\n"
         "<patchdata firmware=\"DMOA100\">\r\n"
         " <changes>\r\n"
         "  <nord offset=\"0x400\" from=\"" + from(0x400, 4) + "\" to=\"C1 0C 4B 21\">\r\n"
         " </changes>\r\n"
         " <respack title=\"Red digits\" default=\"yes\">\r\n"
         "  <nord offset=\"0x404\" from=\"" + from(0x404, 3) + "\" to=\"FF 00 00\">\r\n"
         " </respack>\r\n"
         " <respack title=\"Blue digits\">\r\n"
         "  <nord offset=\"0x404\" from=\"" + from(0x404, 3) + "\" to=\"00 00 FF\">\r\n"
         " </respack>\r\n"
         " <options>\r\n"
         "  <check title=\"Show seconds\" type=\"byte\" offset=\"0x410\" on=\"1\" off=\"0x" + from(0x410, 1) + "\">\r\n"
         "  <list title=\"Clock size\" type=\"int16\" offset=\"0x412\" "
         "values=\"Small=1;Medium=2;Large=3;As it was=0x" + HexAt(image, 0x412, 1) + HexAt(image, 0x413, 1) + "\">\r\n"
         " </options>\r\n"
         " <resmap>\r\n"
         "  " + picture + "\r\n"
         " </resmap>\r\n"
         "</patchdata>\r\n"
         "<info title=\"Big clock\" id=\"demo.clock\" version=\"1.9\" group=\"Looks\\Standby\">\r\n"
         " <description short=\"The first version of the larger clock.\" />\r\n"
         "</info>\r\n"
         "<patchdata firmware=\"DMOA100\">\r\n"
         " <changes>\r\n"
         "  <nord offset=\"0x400\" from=\"" + from(0x400, 2) + "\" to=\"C1 0C\">\r\n"
         " </changes>\r\n"
         "</patchdata>\r\n"
         "<info title=\"Quiet keys\" id=\"demo.keys\" version=\"1\" group=\"Sounds\">\r\n"
         " <author nickname=\"cat\">\r\n"
         " <description short=\"Softer key tones; the tone file goes to the phone.\" />\r\n"
         "</info>\r\n"
         "<patchdata firmware=\"DMOA100\">\r\n"
         " <changes>\r\n"
         "  <nord offset=\"0x420\" from=\"" + from(0x420, 2) + "\" to=\"00 10\">\r\n"
         "  <tfsf filename=\"/Sounds/keys.mmf\" data=\"4D4D4D44000000\">\r\n"
         " </changes>\r\n"
         "</patchdata>\r\n";
}
// The file manager's profiles of the simulated phone's models, so that the demo connects to simphone.
constexpr const char kPhoneProfiles[] =
    "; File manager profiles\r\n"
    "<filemanager model=\"SGH-X100,SGH-E700\" type=\"plain\" size=\"4194304\" cluster=\"512\">\r\n"
    "<dir name=\"/\" alias=\"/\" desc=\"Phone\">\r\n"
    "<dir name=\"/Sounds\" alias=\"/Sounds\" ext=\"mel\" header=\"32\" maxfiles=\"10\" mask=\"melody$$\" desc=\"Melodies\">\r\n"
    "<dir name=\"/Pictures\" alias=\"/Pictures\" ext=\"ani\" width=\"128\" height=\"0\" bpp=\"16\" desc=\"Wallpapers\">\r\n"
    "<dir name=\"/Ems\" alias=\"/Ems\" ext=\"emsani\" mask=\"image$$\" desc=\"EMS pictures\">\r\n"
    "<dir name=\"/Java\" alias=\"/Java\" compile=\"suites.idx\" desc=\"Games\">\r\n"
    "<dir name=\"/Other\" alias=\"/Other\" desc=\"Other files\">\r\n"
    "</filemanager>\r\n"
    "<filemanager model=\"SGH-D500\" type=\"D500\">\r\n"
    "<dir name=\"/\" alias=\"/\">\r\n"
    "</filemanager>\r\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-demo FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  korvan::Status s = korvan::firmgen::WriteDemoFolder(folder, korvan::firmgen::DemoFolderSpec());
  if (s) s = korvan::WriteFileAtomic(folder / "screenshot.rxt", std::string_view(kScreenshotList));
  std::error_code ec;
  std::filesystem::create_directories(folder / "Patches", ec);
  if (s) s = korvan::WriteFileAtomic(folder / "Patches" / "demo.smp", std::string_view(DemoPacks()));
  // A TFS pair beside the firmware, for the TFS browser.
  if (s) {
    s = korvan::firmgen::WriteTfsFiles(korvan::firmgen::GenerateTfs(korvan::firmgen::DemoTfsSpec()), folder / "Firmwares",
                                      "DEMO_TFS.rxt");
  }
  if (s) s = korvan::WriteFileAtomic(folder / "phones.rxt", std::string_view(kPhoneProfiles));
  if (!s) {
    std::fprintf(stderr, "make-demo: %s\n", s.message.c_str());
    return 1;
  }
  std::printf("%s\n", (folder / "Firmwares" / "demo.bin").string().c_str());
  return 0;
}
