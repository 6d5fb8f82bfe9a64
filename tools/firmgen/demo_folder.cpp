/*
 * Builds the demo program folder from generated pieces and writes it without disturbing a running
 * program. Every file is first written into a fresh staging folder under the system temp folder.
 * Each staged file is then compared with its namesake in the target: identical ones are skipped,
 * and the rest are written atomically and listed in the report. The folder's FolderUse lock is
 * held for the whole copy. The patch packs read their from bytes out of the generated image, so
 * each pack matches demo.bin. The idle-screen description section and the layout file are both
 * derived from kIdleItems, which keeps their offsets in step.
 */
#include "firmgen/demo_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

#include "firmgen/finder_image.h"
#include "firmgen/firmgen.h"
#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/folder_use.h"

namespace korvan::firmgen {

namespace {

// One phone element per model group with the screen width, height and depth of its screenshots, in
// CRLF lines as the program's other lists.
constexpr const char kScreenshotList[] =
    "<screenshot>\r\n"
    " <phone model=\"SGH-X100\" path=\"/\" width=\"128\" height=\"160\" bpp=\"16\">\r\n"
    " <phone model=\"SGH-E700,SGH-X600\" path=\"/\" width=\"128\" height=\"160\" bpp=\"16\">\r\n"
    " <phone model=\"SGH-D500\" path=\"/\" width=\"176\" height=\"220\" bpp=\"18\" gen=\"D500\">\r\n"
    "</screenshot>\r\n";

// The hex pairs of the demo image's bytes at [offset, offset + n), as a pack's `from` gives them.
std::string HexAt(const std::vector<std::uint8_t>& image, std::size_t offset, std::size_t n) {
  // Produces upper-case pairs separated by one blank, so the bytes 0x12 and 0xAB give "12 AB". The
  // loop stops at the image's end, so a range running past it yields fewer pairs.
  std::string out;
  // Room for a blank, two hex digits and the terminating NUL.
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
std::string DemoPacks(const GeneratedFirmware& demo) {
  const std::vector<std::uint8_t>& image = demo.image;
  // The clock's resource map shows the description's first picture under the pack.
  std::string picture;
  // Takes the first line containing "<img "; when no line has one, picture stays empty and the
  // resmap holds a blank line.
  for (const std::string& line : demo.descriptionLines)
    if (picture.empty() && line.find("<img ") != std::string::npos) picture = line;
  const auto from = [&](std::size_t offset, std::size_t n) { return HexAt(image, offset, n); };
  // Every from value is read from the image that was just generated. An example is "As it was":
  // bytes 0x34 and 0x12 at 0x412 and 0x413 give "0x3412", the byte at 0x412 first. The older 1.9
  // pack's from covers only the first two of the four bytes the 2.1 pack changes at 0x400.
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


// The program's change list, which Help > What's new shows.
constexpr const char kWhatsNew[] =
    "Korvanta Workbox 5.4 (21.04.2006)\n"
    "\n"
    "- New descriptions for unknown firmware: the finders look for icon tables, pictures (a\n"
    "  picture table, picture headers, or the pictures of a firmware already described),\n"
    "  melodies, fonts, language tables, operator names, captions and menus.\n"
    "- The software version of a firmware is edited in place of the old one and comes back\n"
    "  when the old text is entered again.\n"
    "- The idle-screen layout editor draws its preview in the phone's own font.\n"
    "- TFS images: melodies play from the file list, raw pictures are edited in the preview.\n"
    "- Patch packs with options and sub-packs; packs from the patch server.\n"
    "- The file manager converts pictures and melodies for the phone's folders.\n";

// Offsets of the layout's items in the layout file, and their fields' offsets in the items.
struct IdleItem {
  const char* title;
  const char* type;
  int ofs;
  const char* rest;  // the item's other attributes
};
// Each item takes eight bytes of the layout file, starting at ofs. The numbers in rest, and
// vis="0", are byte positions inside the item, the ones DemoIdleLayoutFile fills.
constexpr IdleItem kIdleItems[] = {
    {"Clock", "time", 0, " x=\"1\" y=\"2\" font=\"3\" format=\"4;24 hours=0,12 hours=1\""},
    {"Date", "date", 8, " x=\"1\" y=\"2\" font=\"3\" format=\"4;31/12/2006=0,31.12.2006=1,Sun 31 Dec 06=2,"
                        "Sun 31 Dec 2006=3,Sun 31/12=4,31 Dec 2006=5\""},
    {"Operator", "", 16, " x=\"1\" y=\"2\" font=\"3\" text=\"Demo Mobile\""},
    {"Greeting", "", 24, " x=\"1\" y=\"2\" font=\"3\" view=\"4;Plain=0,Framed=1\" text=\"Hello!\""},
    {"Soft keys", "softkeys", 32, " rect=\"0,0x203C8C\""},
};
// Items start at 0, 8, 16, 24 and 32, so the last item's bytes lie well inside the 64-byte file.
constexpr int kIdleFileSize = 64;

}  // namespace

// The Clock item, for example, gives ` <param title="Clock" type="time" ofs="0" vis="0" x="1"
// y="2" font="3" format="4;24 hours=0,12 hours=1">`. An empty type leaves the type attribute out,
// as for Operator and Greeting.
std::vector<std::string> DemoIdleLayoutSection() {
  std::vector<std::string> lines;
  lines.push_back("<extradesktop filename=\"/Other/idledisplay.cfg\" size=\"" + std::to_string(kIdleFileSize) + "\">");
  for (const IdleItem& item : kIdleItems) {
    std::string line = std::string(" <param title=\"") + item.title + "\"";
    if (*item.type != '\0') line += std::string(" type=\"") + item.type + "\"";
    line += " ofs=\"" + std::to_string(item.ofs) + "\" vis=\"0\"" + item.rest + ">";
    lines.push_back(std::move(line));
  }
  lines.push_back("</extradesktop>");
  return lines;
}

std::string DemoIdleLayoutFile() {
  // Zero bytes mean a hidden item, and also fill the space the items do not use.
  std::string file(kIdleFileSize, '\0');
  // Visible, x (128 centres, above it the right margin is 255 - x), y, font (0: 8 pixels, 1: 12),
  // then the item's option byte.
  auto item = [&](int ofs, int x, int y, int font, int option) {
    // Byte 0 of an item is the visibility flag that vis="0" names.
    file[ofs] = 1;
    file[ofs + 1] = static_cast<char>(x);
    file[ofs + 2] = static_cast<char>(y);
    file[ofs + 3] = static_cast<char>(font);
    file[ofs + 4] = static_cast<char>(option);
  };
  item(0, 128, 20, 1, 0);   // the clock, centred, 24 hours
  item(8, 128, 38, 0, 1);   // the date, centred, 31.12.2006
  item(16, 4, 60, 0, 0);    // the operator at the left
  // x = 251 stays below 255, so the right margin is 255 - 251 = 4 pixels.
  item(24, 251, 80, 1, 0);  // the greeting four pixels from the right
  // For the soft keys only the visibility flag is set; the rect its rest attribute gives is not
  // written into the file.
  file[32] = 1;             // the soft keys
  return file;
}

namespace {

// Every file of the demo folder, written into `folder`.
Status WriteDemoFiles(const std::filesystem::path& folder) {
  // The description, with the idle-screen section, is written first; the image from Generate then
  // feeds the finder image and the packs. Each step returns the first failing Status, and the
  // files after it are not written.
  const FirmwareSpec spec = DemoFolderSpec();
  if (Status s = WriteDemoFolder(folder, spec, DemoIdleLayoutSection()); !s) return s;
  const GeneratedFirmware demo = Generate(spec);
  const std::filesystem::path firmwares = folder / "Firmwares";
  const FinderImage unknown = GenerateFinderImage(demo);
  if (Status s = WriteFileAtomic(firmwares / unknown.fileName, unknown.image); !s) return s;
  if (Status s = WriteTfsFiles(GenerateTfs(DemoTfsSpec()), firmwares, "DEMO_TFS.rxt"); !s) return s;
  std::error_code ec;
  std::filesystem::create_directories(folder / "Patches", ec);
  if (ec) return Status::Fail("Cannot create the folder " + (folder / "Patches").string() + ": " + ec.message());
  if (Status s = WriteFileAtomic(folder / "Patches" / "demo.smp", std::string_view(DemoPacks(demo))); !s) return s;
  if (Status s = WriteFileAtomic(folder / "screenshot.rxt", std::string_view(kScreenshotList)); !s) return s;
  if (Status s = WriteFileAtomic(folder / "phones.rxt", std::string_view(kPhoneProfiles)); !s) return s;
  if (Status s = WriteFileAtomic(folder / "idledisplay.cfg", std::string_view(DemoIdleLayoutFile())); !s) return s;
  return WriteFileAtomic(folder / "whatsnew.txt", std::string_view(kWhatsNew));
}

// A fresh folder under the system temp folder, removed with the object.
class StagingFolder {
 public:
  // Falls back to /tmp when the system temp folder cannot be found. mkdtemp replaces the XXXXXX
  // with unique characters and creates the folder; when it fails path_ stays empty, which callers
  // test.
  StagingFolder() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "make-demo-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  // Removes the whole tree and ignores errors, so destruction never throws.
  ~StagingFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // Not copyable, so only one object ever removes the folder.
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// True when `target` is a regular file holding exactly `bytes`.
bool HoldsBytes(const std::filesystem::path& target, const std::string& bytes) {
  std::error_code ec;
  // The size check comes first, so a file of another length is never read. The trailing ec catches
  // a failed file_size.
  if (!std::filesystem::is_regular_file(target, ec) || std::filesystem::file_size(target, ec) != bytes.size() || ec)
    return false;
  std::string now;
  return ReadWholeFile(target, now, bytes.size()).ok && now == bytes;
}

}  // namespace

Status WriteDemoProgramFolder(const std::filesystem::path& folder, DemoFolderWrite* report) {
  DemoFolderWrite local;
  // A null report is replaced by a local record. The record is reset, so a reused report carries
  // no names from an earlier call.
  DemoFolderWrite& done = report != nullptr ? *report : local;
  done = {};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Status::Fail("Cannot create the folder " + QuotedPath(folder) + ": " + ec.message());
  // Held until every file is in place: a program that starts meanwhile waits for it.
  const std::optional<FolderUse> alone = FolderUse::Alone(folder);
  // Nothing has been written at this point, and inUse tells the caller why the call failed.
  if (!alone) {
    done.inUse = true;
    return Status::Fail(QuotedPath(folder) + " is in use by a program running from it; its files were left as they are.");
  }
  // All files are generated before the target is touched, so a generation failure leaves the
  // target folder as it was.
  const StagingFolder staging;
  if (staging.path().empty()) return Status::Fail("Cannot create a temporary folder for the demo files.");
  if (Status s = WriteDemoFiles(staging.path()); !s) return s;
  std::vector<std::filesystem::path> files;
  // The listing stops at the first error, which is reported below. The names are kept relative to
  // the staging folder so they map onto the target.
  for (auto it = std::filesystem::recursive_directory_iterator(staging.path(), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(std::filesystem::relative(it->path(), staging.path(), ec));
  if (ec) return Status::Fail("Cannot list the demo files: " + ec.message());
  // Sorting fixes the order of the writes and of done.written.
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& name : files) {
    std::string bytes;
    if (Status s = ReadWholeFile(staging.path() / name, bytes); !s) return s;
    const std::filesystem::path target = folder / name;
    // A file that already holds these bytes is left untouched, so it is neither rewritten nor
    // listed.
    if (HoldsBytes(target, bytes)) continue;
    // Creates subfolders such as Firmwares and Patches that the target may still lack.
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return Status::Fail("Cannot create the folder " + QuotedPath(target.parent_path()) + ": " + ec.message());
    // A failure here returns at once. Files written before it stay in place and are already listed
    // in done.written.
    if (Status s = WriteFileAtomic(target, std::string_view(bytes)); !s) return s;
    done.written.push_back(name);
  }
  return Status::Ok();
}

}  // namespace korvan::firmgen
