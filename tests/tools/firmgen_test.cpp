/*
 * Checks the firmware generator against what it writes: encoded pixel bytes, description
 * attributes parsed back with a regex, picture tables read through FirmwareImage, and S-records
 * checked by hand and, when the tools are installed, by srec_cat and objcopy. Load copies the
 * generated bytes into a FirmwareImage so the image's own readers do the checking. The folder
 * tests compare whole trees through FilesBelow, and they tell an untouched file from a rewritten
 * one by the inode and modification time from Stamps. The tool tests run the built programs from
 * the build folder through the shell.
 */
#include "firmgen/firmgen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <regex>
#include <string>
#include <vector>

#include "firmgen/demo_folder.h"
#include "firmgen/finder_image.h"
#include "firmware/byte_search.h"
#include "firmware/firmware_image.h"
#include "firmware/software_version.h"
#include "platform/folder_use.h"
#include "support/fixtures.h"

namespace korvan::firmgen {
namespace {

using korvan::testing::HaveProgram;
using korvan::testing::ReadFile;
using korvan::testing::RunCommand;
using korvan::testing::TempDir;

// name="value" pairs of one description line (the generator never writes entities).
std::map<std::string, std::string> Attributes(const std::string& line) {
  std::map<std::string, std::string> out;
  // A match needs a space before a lowercase name and a double-quoted value; for a repeated name
  // the last value wins.
  static const std::regex kAttr(R"( ([a-z]+)="([^"]*)\")");
  for (std::sregex_iterator it(line.begin(), line.end(), kAttr), end; it != end; ++it) out[(*it)[1]] = (*it)[2];
  return out;
}

// Base 0 lets stoul read 0x-prefixed hex as well as decimal, and a leading 0 as octal; text that
// is not a number throws.
std::uint32_t Number(const std::string& text) { return static_cast<std::uint32_t>(std::stoul(text, nullptr, 0)); }

// Returns the first description line that contains the tag, or null when none does.
const std::string* LineWith(const GeneratedFirmware& g, const std::string& tag) {
  for (const auto& l : g.descriptionLines) {
    if (l.find(tag) != std::string::npos) return &l;
  }
  return nullptr;
}

FirmwareImage Load(const GeneratedFirmware& g) {
  FirmwareImage image;
  // Allocates a 16 MiB buffer, copies the generated bytes in at offset 0, and SetUsedEnd then
  // marks how much of the buffer is image.
  EXPECT_TRUE(image.Allocate(16u << 20).ok);
  image.ImageWriteBytes(0, g.image);
  image.SetUsedEnd(g.image.size());
  // Copies the mode and base address so that reads and PointerToOffset see the image as the
  // generator laid it out.
  image.mode = g.spec.mode;
  image.baseAddress = g.spec.baseAddress;
  return image;
}

TEST(Firmgen, RawPixelLayouts) {
  // 16 bpp white keeps bit 5 clear, so it never reads as the transparent 0xFFFF.
  const std::vector<std::uint32_t> white{0xFFFFFF};
  // White packs to 0xDFFF; with false the high byte comes first, and with true the two bytes are
  // swapped.
  EXPECT_EQ(EncodeRaw(white, 1, 1, 16, false), (std::vector<std::uint8_t>{0xDF, 0xFF}));
  EXPECT_EQ(EncodeRaw(white, 1, 1, 16, true), (std::vector<std::uint8_t>{0xFF, 0xDF}));
  const std::vector<std::uint32_t> rgb{0x123456, 0xFF0000};
  // At 24 bpp each pixel is written as its red, green and blue bytes, in that order.
  EXPECT_EQ(EncodeRaw(rgb, 2, 1, 24, false), (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0xFF, 0x00, 0x00}));
  // 18 bpp: red in bits 18-23 of a big-endian 24-bit value.
  EXPECT_EQ(EncodeRaw(std::vector<std::uint32_t>{0xFF0000}, 1, 1, 18, false),
            (std::vector<std::uint8_t>{0xFC, 0x00, 0x00}));
  // 12 bpp: the first pixel in the high 12 bits of the pair.
  EXPECT_EQ(EncodeRaw(std::vector<std::uint32_t>{0xFF0000, 0x0000FF}, 2, 1, 12, false),
            (std::vector<std::uint8_t>{0xF0, 0x00, 0x0F}));
  // At 8 bpp, red's top three bits land in bits 5-7 (0xE0) and green's in bits 2-4 (0x1C).
  EXPECT_EQ(EncodeRaw(std::vector<std::uint32_t>{0xFF0000, 0x00FF00}, 2, 1, 8, false),
            (std::vector<std::uint8_t>{0xE0, 0x1C}));
  // 1 bpp, 8 wide and 10 high: 16 bytes; rows 8 and 9 are bits 0 and 1 of bytes 8..15.
  std::vector<std::uint32_t> mono(80, 0xFFFFFF);
  mono[8 * 8 + 3] = 0;  // (3, 8) black
  mono[9 * 8 + 3] = 0;  // (3, 9) black
  // Pages hold eight rows each: byte page*8 + x is column x, and bit b is row page*8 + b. So (3,
  // 8) and (3, 9) are bits 0 and 1 of byte 11, which gives 0x03 when black is written as 1.
  const auto pages = EncodeRaw(mono, 8, 10, 1, false);
  ASSERT_EQ(pages.size(), 16u);
  EXPECT_EQ(pages[8 + 3], 0x03);
  // Column 3 of rows 0-7 is all white, so its byte is 0.
  EXPECT_EQ(pages[3], 0x00);
  // Polarity 0 writes black as 0; the bits below the picture stay 0 either way.
  EXPECT_EQ(EncodeRaw(mono, 8, 10, 1, false, 0)[8 + 3], 0x00);
  EXPECT_EQ(EncodeRaw(mono, 8, 10, 1, false, 0)[8 + 2], 0x03);
  // With the default polarity, the white column 2 in page 1 writes 0.
  EXPECT_EQ(pages[8 + 2], 0x00);
  // 20 rows take three pages of 32 bytes each, and 18 bpp takes three bytes per pixel.
  EXPECT_EQ(RawSize(32, 20, 1), 96u);
  EXPECT_EQ(RawSize(40, 32, 18), 40u * 32 * 3);
}

TEST(Firmgen, ImagesMatchTheirDescriptions) {
  for (const char* mode : {"", "C100", "D500"}) {
    FirmwareSpec spec = DemoSpec();
    spec.mode = mode;
    const GeneratedFirmware g = Generate(spec);
    const FirmwareImage image = Load(g);

    const auto bin = Attributes(*LineWith(g, "<bin "));
    EXPECT_EQ(bin.at("id"), "DMOA100");
    EXPECT_EQ(bin.at("id").substr(0, 3), kFamilyPrefix);
    EXPECT_TRUE(image.ImageMatchAt(Number(bin.at("idofs")), "DMOA100"));
    EXPECT_EQ(Number(bin.at("base")), 0x10000000u);
    // The mode attribute appears only when a mode was set.
    EXPECT_EQ(bin.count("mode"), std::string(mode).empty() ? 0u : 1u);
    // For an unpadded image, defaultend equals the image size.
    EXPECT_EQ(Number(bin.at("defaultend")), g.image.size());

    const auto cfg = Attributes(*LineWith(g, "<cfg "));
    EXPECT_EQ(Number(cfg.at("freestart")), g.freeStart);
    EXPECT_EQ(Number(cfg.at("freeend")), g.freeEnd);
    // The free area starts on a 16-byte boundary and is exactly the requested size.
    EXPECT_EQ(g.freeStart % 16, 0u);
    EXPECT_EQ(g.freeEnd - g.freeStart, spec.freeSize);

    // Every loose picture lies inside the image, in order, without overlap.
    std::set<int> depths;
    std::uint32_t lastEnd = 0;
    for (const auto& line : g.descriptionLines) {
      // Lines with index= are table entries, which are checked below; only loose pictures are
      // walked here.
      if (line.find("<img ") == std::string::npos || line.find("index=") != std::string::npos) continue;
      const auto a = Attributes(line);
      const std::uint32_t ofs = Number(a.at("ofs"));
      const int bpp = std::stoi(a.at("bpp"));
      depths.insert(bpp);
      EXPECT_GE(ofs, lastEnd);
      // A picture ends at its offset plus RawSize, and the next picture may not start before that;
      // a 40×32 picture at 18 bpp placed at 0x100 ends at 0x100 + 3840.
      lastEnd = ofs + RawSize(std::stoi(a.at("width")), std::stoi(a.at("height")), bpp);
      EXPECT_LE(lastEnd, g.freeStart);
    }
    // The loose pictures use exactly these six depths.
    EXPECT_EQ(depths, (std::set<int>{1, 8, 12, 16, 18, 24}));

    // Table records in the image byte order point at the entries' pixels (device addresses).
    const auto table = Attributes(*LineWith(g, "<pictable "));
    const std::uint32_t ofs = Number(table.at("ofs"));
    const std::uint32_t reclen = std::stoul(table.at("reclen"));
    ASSERT_EQ(std::stoul(table.at("count")), g.table.entries.size());
    for (std::size_t i = 0; i < g.table.entries.size(); ++i) {
      const auto& e = g.table.entries[i];
      // Record i starts reclen bytes after record i-1; the width, height and pointer sit at the
      // offsets named on the pictable line.
      const std::uint64_t record = ofs + i * reclen;
      EXPECT_EQ(image.ImageReadU16(record + std::stoul(table.at("ofswidth"))), e.spec.width);
      EXPECT_EQ(image.ImageReadU16(record + std::stoul(table.at("ofsheight"))), e.spec.height);
      auto pointer = image.ImageReadU32(record + std::stoul(table.at("ofsptr")));
      ASSERT_TRUE(pointer);
      // The stored value is a device address, and PointerToOffset maps it back to the offset where
      // the entry was placed.
      EXPECT_EQ(image.PointerToOffset(*pointer), e.offset);
      // The entry's pixels are re-encoded with false for every mode and must appear at its offset.
      const auto pixels = EncodeRaw(e.rgb, e.spec.width, e.spec.height, e.spec.bpp, false);
      EXPECT_TRUE(image.ImageMatchAt(e.offset, std::string(pixels.begin(), pixels.end())));
    }
    // The free area is empty and no stray block marker exists anywhere.
    EXPECT_EQ(FindBytes(image, 0, "MBLK"), NotFound);
  }
}

TEST(Firmgen, ByteOrderVariantsDifferOnlyInTheTableFields) {
  FirmwareSpec spec = DemoSpec();
  // Language tables of the two orders differ in size, which would move everything after them.
  spec.languages = {};
  const GeneratedFirmware be = Generate(spec);
  spec.mode = "D500";
  const GeneratedFirmware le = Generate(spec);
  ASSERT_EQ(be.image.size(), le.image.size());
  // The table spans recordLength bytes per entry from its offset.
  const std::uint32_t tableEnd = be.table.offset + be.table.recordLength * be.table.entries.size();
  for (std::size_t i = 0; i < be.image.size(); ++i) {
    if (i >= be.table.offset && i < tableEnd) continue;
    if (i >= be.settings.at && i < be.settings.End()) continue;  // melodies, keys and themes: their own order
    if (i >= be.languages.recordTable && i < be.languages.stringsEnd) continue;  // pointers to the strings
    // Skips from four bytes before the version slot to three bytes after it; with slot 100, that
    // is bytes 96 to 103.
    if (i + 4 >= be.softwareVersion.slot && i < be.softwareVersion.slot + 4) continue;  // the version's pointers
    ASSERT_EQ(be.image[i], le.image[i]) << i;
  }
  // The table bytes must really differ, so the loop above cannot pass only because it skips them.
  EXPECT_NE(std::vector<std::uint8_t>(be.image.begin() + be.table.offset, be.image.begin() + tableEnd),
            std::vector<std::uint8_t>(le.image.begin() + le.table.offset, le.image.begin() + tableEnd));
}

TEST(Firmgen, IdsAsDataAndPaddedFiles) {
  FirmwareSpec spec = DemoSpec();
  spec.idAsData = true;
  spec.id = "DMOC1";
  spec.idOffset = 0x40;
  // A file size larger than the content pads the image out to 14 MiB.
  spec.fileSize = 14u << 20;
  const GeneratedFirmware g = Generate(spec);
  EXPECT_EQ(Attributes(*LineWith(g, "<bin ")).at("id"), "data:444D4F4331");
  EXPECT_EQ(g.image.size(), 14u << 20);
  EXPECT_LT(g.freeEnd, g.image.size());  // the free area lies inside the file
  // When the image is padded, the default end stops at the free start rather than at the file end.
  EXPECT_EQ(g.defaultEnd, g.freeStart);
  EXPECT_EQ(std::string(g.image.begin() + 0x40, g.image.begin() + 0x45), "DMOC1");
}

TEST(Firmgen, SRecordsMatchIndependentReaders) {
  FirmwareSpec spec = DemoSpec();
  spec.pictures.resize(2);
  const GeneratedFirmware g = Generate(spec);
  const std::string text = SRecordText(g.image, g.spec.baseAddress);
  // rfind at position 0 checks that the text starts with this header record.
  ASSERT_EQ(text.rfind("S00600004844521B\r\n", 0), 0u);
  ASSERT_GE(text.size(), 18u);
  EXPECT_EQ(text.substr(text.size() - 16), "S705A002000058\r\n");
  // Every data record: S3, at most 16 data bytes, checksum over count, address and data.
  std::size_t records = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t eol = text.find("\r\n", at);
    ASSERT_NE(eol, std::string::npos);
    const std::string line = text.substr(at, eol - at);
    at = eol + 2;
    // Only S3 data records are checked; the header and end records are skipped.
    if (line.rfind("S3", 0) != 0) continue;
    ++records;
    // The count covers four address bytes, the data and the checksum, each as two hex digits, so a
    // line is 4 + 2*count characters long; 0x15 means 21 bytes, 16 of them data.
    const unsigned count = std::stoul(line.substr(2, 2), nullptr, 16);
    ASSERT_EQ(line.size(), 4 + 2 * count);
    // count - 5 is the data length; because it is unsigned, a count below 5 wraps to a large value
    // and fails too.
    ASSERT_LE(count - 5, 16u);
    unsigned sum = 0;
    // Sums the count byte, the address and the data; adding the checksum must make the low byte
    // 0xFF.
    for (unsigned i = 0; i < count; ++i) sum += std::stoul(line.substr(2 + 2 * i, 2), nullptr, 16);
    ASSERT_EQ((sum + std::stoul(line.substr(2 + 2 * count, 2), nullptr, 16)) & 0xFF, 0xFFu);
  }
  // One record per started 16 bytes, so a 33-byte image would give 3.
  EXPECT_EQ(records, (g.image.size() + 15) / 16);
  // Right after the 18-character header: count 0x15 and address 0x10000000.
  EXPECT_EQ(text.substr(18, 12), "S31510000000");  // the first record at the base

  TempDir dir;
  korvan::testing::WriteFile(dir / "img.s3", text);
  const std::string image(g.image.begin(), g.image.end());
  if (HaveProgram("srec_cat")) {
    // The negative offset moves the records down by the base, so srec_cat's binary starts at
    // offset 0 like the generated image.
    ASSERT_EQ(RunCommand("srec_cat '" + (dir / "img.s3").string() + "' -motorola -offset -0x10000000 -o '" +
                         (dir / "srec.bin").string() + "' -binary"),
              0);
    EXPECT_TRUE(ReadFile(dir / "srec.bin") == image);
  }
  // objcopy's binary output begins at the lowest address, so it needs no offset.
  if (HaveProgram("objcopy")) {
    ASSERT_EQ(RunCommand("objcopy -I srec -O binary '" + (dir / "img.s3").string() + "' '" +
                         (dir / "objcopy.bin").string() + "'"),
              0);
    EXPECT_TRUE(ReadFile(dir / "objcopy.bin") == image);
  }
}

// Every file below `folder`, by its path relative to it.
std::map<std::string, std::string> FilesBelow(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  // Keys are paths relative to the folder, so trees in different places compare equal when their
  // contents match.
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out[std::filesystem::relative(e.path(), folder).string()] = ReadFile(e.path());
  return out;
}

TEST(Firmgen, DemoFolderInProcessAndFromTheProgram) {
  TempDir dir;
  ASSERT_TRUE(WriteDemoProgramFolder(dir.path()).ok);
  const auto firmwares = dir / "Firmwares";
  const std::string bin = ReadFile(firmwares / "demo.bin");
  const std::string rxt = ReadFile(firmwares / "DEMO_DMOA100.rxt");
  ASSERT_FALSE(bin.empty());
  EXPECT_NE(rxt.find("<bin name=\"demo.bin\""), std::string::npos);
  EXPECT_NE(rxt.find("<bin name=\"demo_le.bin\""), std::string::npos);
  EXPECT_NE(rxt.find("mode=\"D500\""), std::string::npos);
  // The first LF comes right after the first CR, so lines end with CR LF.
  EXPECT_EQ(rxt.find('\n'), rxt.find("\r\n") + 1);  // CR LF
  // The idle-screen layout follows the bin elements.
  std::string section;
  for (const std::string& line : DemoIdleLayoutSection()) section += line + "\r\n";
  ASSERT_GE(rxt.size(), section.size());
  EXPECT_EQ(rxt.substr(rxt.size() - section.size()), section);
  // extradesktop comes after the last closing bin element.
  EXPECT_GT(rxt.find("<extradesktop "), rxt.rfind("</bin>"));
  EXPECT_FALSE(ReadFile(firmwares / "demo_le.bin").empty());
  EXPECT_EQ(ReadFile(firmwares / "demo.s3"), SRecordText(Generate(DemoFolderSpec()).image, 0x10000000));
  const GeneratedFirmware demo = Generate(DemoFolderSpec());
  EXPECT_EQ(bin, std::string(demo.image.begin(), demo.image.end()));
  // The finder image is built from the demo image and must match dmon500.bin.
  const FinderImage unknown = GenerateFinderImage(demo);
  EXPECT_EQ(ReadFile(firmwares / "dmon500.bin"), std::string(unknown.image.begin(), unknown.image.end()));
  EXPECT_EQ(ReadFile(dir / "idledisplay.cfg"), DemoIdleLayoutFile());
  EXPECT_NE(ReadFile(dir / "whatsnew.txt").find("5.4"), std::string::npos);
  // No description names the image the finders are for.
  for (const auto& [name, text] : FilesBelow(dir.path())) {
    // Checks every description file below the folder for the finder image's id.
    if (name.ends_with(".rxt")) {
      EXPECT_EQ(text.find(unknown.id), std::string::npos) << name;
    }
  }

  const std::filesystem::path program = std::filesystem::path(KORVAN_BINARY_DIR) / "tools" / "make-demo";
  ASSERT_TRUE(std::filesystem::exists(program));
  TempDir other;
  // make-demo creates the named folder and must fill it with the same tree as the in-process
  // writer.
  ASSERT_EQ(RunCommand("'" + program.string() + "' '" + (other / "demo").string() + "'"), 0);
  EXPECT_EQ(FilesBelow(other / "demo"), FilesBelow(dir.path()));
  EXPECT_TRUE(std::filesystem::exists(other / "demo" / "Firmwares" / "demo.cfg"));
  // Without a folder argument, make-demo exits nonzero.
  EXPECT_NE(RunCommand("'" + program.string() + "' 2>/dev/null"), 0);
}

// Each file's inode and modification time, by its path below `folder`.
std::map<std::string, std::pair<ino_t, std::filesystem::file_time_type>> Stamps(const std::filesystem::path& folder) {
  std::map<std::string, std::pair<ino_t, std::filesystem::file_time_type>> out;
  // Inode and write time together tell a file left alone from one that was rewritten or replaced.
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    struct stat st {};
    EXPECT_EQ(::stat(e.path().c_str(), &st), 0);
    out[std::filesystem::relative(e.path(), folder).string()] = {st.st_ino, e.last_write_time()};
  }
  return out;
}

std::vector<std::string> Names(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.string());
  return out;
}

// Written again, the demo folder keeps every file that already holds what it should (same inode,
// same time), puts back one that is missing or differs, and leaves the user's own files alone.
TEST(Firmgen, DemoFolderWritesOnlyFilesThatAreMissingOrDiffer) {
  TempDir dir;
  DemoFolderWrite first;
  // A first write into an empty folder reports every file, in the same sorted order as
  // FilesBelow's keys.
  ASSERT_TRUE(WriteDemoProgramFolder(dir.path(), &first).ok);
  const std::map<std::string, std::string> files = FilesBelow(dir.path());
  std::vector<std::string> all;
  for (const auto& [name, bytes] : files) all.push_back(name);
  EXPECT_EQ(Names(first.written), all);
  // An hour back, so that a rewrite within the file system's time step shows too.
  for (const auto& [name, bytes] : files)
    std::filesystem::last_write_time(dir / name, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  const std::string bin = ReadFile(dir / "Firmwares" / "demo.bin");
  std::string changed = bin;
  // Flips bits in one byte in the middle, so demo.bin differs while keeping its size.
  changed[changed.size() / 2] ^= 0x5A;
  korvan::testing::WriteFile(dir / "Firmwares" / "demo.bin", changed);
  std::filesystem::remove(dir / "screenshot.rxt");
  // A file the demo never writes, standing for the user's own settings.
  korvan::testing::WriteFile(dir / "Korvan.ini", "[General]\n");
  const auto before = Stamps(dir.path());

  DemoFolderWrite second;
  ASSERT_TRUE(WriteDemoProgramFolder(dir.path(), &second).ok);
  // Only the changed file and the missing file are written again, in this order.
  EXPECT_EQ(Names(second.written), (std::vector<std::string>{"Firmwares/demo.bin", "screenshot.rxt"}));
  EXPECT_FALSE(second.inUse);
  std::map<std::string, std::string> now = FilesBelow(dir.path());
  EXPECT_EQ(now["Korvan.ini"], "[General]\n");
  now.erase("Korvan.ini");
  // With the user's file set aside, the folder again matches the first write byte for byte.
  EXPECT_EQ(now, files);
  const auto after = Stamps(dir.path());
  for (const auto& [name, stamp] : before) {
    // demo.bin was rewritten; screenshot.rxt is absent from before, so it is not checked here.
    if (name == "Firmwares/demo.bin") continue;
    ASSERT_TRUE(after.contains(name)) << name;
    EXPECT_EQ(after.at(name).first, stamp.first) << name;
    EXPECT_TRUE(after.at(name).second == stamp.second) << name;
  }

  DemoFolderWrite third;
  ASSERT_TRUE(WriteDemoProgramFolder(dir.path(), &third).ok);
  EXPECT_TRUE(third.written.empty());
  // A third write finds everything in place, so no stamp changes.
  EXPECT_EQ(Stamps(dir.path()), after);
}

// While a program runs from the folder, neither the writer nor make-demo touches a file in it;
// once the program is gone they do.
TEST(Firmgen, DemoFolderInUseIsLeftAsItIs) {
  TempDir dir;
  ASSERT_TRUE(WriteDemoProgramFolder(dir.path()).ok);
  const std::string bin = ReadFile(dir / "Firmwares" / "demo.bin");
  korvan::testing::WriteFile(dir / "Firmwares" / "demo.bin", "edited");
  std::filesystem::remove(dir / "whatsnew.txt");
  const auto before = Stamps(dir.path());
  const std::filesystem::path program = std::filesystem::path(KORVAN_BINARY_DIR) / "tools" / "make-demo";
  const std::string run = "'" + program.string() + "' '" + dir.path().string() + "'";
  {
    // Two shared holds on the folder stand for programs running from it.
    const FolderUse korvan = FolderUse::Shared(dir.path());
    const FolderUse snapvale = FolderUse::Shared(dir.path());
    DemoFolderWrite done;
    const Status s = WriteDemoProgramFolder(dir.path(), &done);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(done.inUse);
    EXPECT_TRUE(done.written.empty());
    EXPECT_NE(s.message.find("in use"), std::string::npos) << s.message;
    std::string out;
    // make-demo exits with 3 and names the folder in its output.
    EXPECT_EQ(RunCommand(run + " 2>&1", &out), 3);
    EXPECT_NE(out.find("make-demo: \"" + dir.path().string() + "\" is in use by a program running from it"),
              std::string::npos)
        << out;
    EXPECT_EQ(Stamps(dir.path()), before);
    // The edited demo.bin survives both refused runs.
    EXPECT_EQ(ReadFile(dir / "Firmwares" / "demo.bin"), "edited");
  }
  // Both holds are released at the end of the block, so make-demo now restores demo.bin and the
  // removed whatsnew.txt.
  EXPECT_EQ(RunCommand(run + " >/dev/null"), 0);
  EXPECT_EQ(ReadFile(dir / "Firmwares" / "demo.bin"), bin);
  EXPECT_TRUE(std::filesystem::exists(dir / "whatsnew.txt"));
}

// The tools answer --help with their usage on standard output and refuse options they do not
// know, before they write anything or open a terminal.
TEST(Tools, HelpAndUnknownOptions) {
  const std::filesystem::path bin(KORVAN_BINARY_DIR);
  struct Case {
    std::filesystem::path program;
    const char* args;
    int exit;
    const char* usage;  // on standard output; "" for none
  };
  // --help wins even after a folder argument, while an unknown option or a second folder gives
  // exit code 2 and no standard output.
  const Case cases[] = {
      {bin / "tools" / "make-demo", "--help", 0, "usage: make-demo FOLDER"},
      {bin / "tools" / "make-demo", "-h", 0, "usage: make-demo FOLDER"},
      {bin / "tools" / "make-demo", "--bogus", 2, ""},
      {bin / "tools" / "make-demo", "demo --help", 0, "usage: make-demo FOLDER"},
      {bin / "tools" / "make-demo", "one two", 2, ""},
      {bin / "tools" / "firmgen" / "firmgen", "--help", 0, "usage: firmgen --out DIR"},
      {bin / "tools" / "firmgen" / "firmgen", "--out demo --bogus", 2, ""},
      {bin / "tools" / "simphone" / "simphone", "--help", 0, "usage: simphone"},
      {bin / "tools" / "simphone" / "simphone", "--bogus", 2, ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(std::filesystem::exists(c.program)) << c.program;
    // A fresh, empty working folder for each case, so any stray write shows.
    TempDir cwd;
    std::string out;
    // Standard error is discarded; only standard output is captured.
    EXPECT_EQ(RunCommand("cd '" + cwd.path().string() + "' && '" + c.program.string() + "' " + c.args + " 2>/dev/null", &out),
              c.exit)
        << c.program.filename() << " " << c.args;
    if (*c.usage != '\0') {
      // rfind at 0 checks that the output starts with the usage line.
      EXPECT_EQ(out.rfind(c.usage, 0), 0u) << c.args << ": " << out;
    } else {
      EXPECT_EQ(out, "") << c.args;
    }
    // Nothing was written: no folder named after an option, no demo.
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path())) << c.program.filename() << " " << c.args;
  }
}

// "S/W Version" stands right before the id; the pointer to it is big-endian but on "D500" images,
// the pointer after it follows the image's byte order and leads to the text.
TEST(Firmgen, TheSoftwareVersionIsFoundAsThePhoneKeepsIt) {
  for (const char* mode : {"", "C100", "D500"}) {
    FirmwareSpec spec = DemoSpec();
    spec.mode = mode;
    const GeneratedFirmware g = Generate(spec);
    FirmwareImage image = Load(g);
    // FindSoftwareVersion is handed an image that carries the spec's id.
    image.firmwareId = spec.id;
    const SoftwareVersion v = FindSoftwareVersion(image);
    ASSERT_TRUE(v.found) << mode;
    EXPECT_EQ(v.slot, g.softwareVersion.slot) << mode;
    EXPECT_EQ(v.text, g.softwareVersion.text) << mode;
    EXPECT_EQ(v.current, "A100 V1.0 demo") << mode;
    EXPECT_TRUE(v.earlier.empty());
    // The marker lies 16 bytes before the id.
    EXPECT_EQ(g.softwareVersion.marker + 16, spec.idOffset);
    // The four bytes before the slot hold the marker's device address, big-endian unless the mode
    // is D500.
    EXPECT_TRUE(image.ImageMatchAt(g.softwareVersion.slot - 4, PackU32(spec.baseAddress + g.softwareVersion.marker,
                                                                         std::string(mode) != "D500")));
  }
  // No room before the id: no version.
  FirmwareSpec spec = DemoSpec();
  // An id at offset 8 leaves no room for the marker before it.
  spec.idOffset = 8;
  const GeneratedFirmware g = Generate(spec);
  // A slot of 0 means no version was written.
  EXPECT_EQ(g.softwareVersion.slot, 0u);
  EXPECT_EQ(FindBytes(Load(g), 0, "S/W Version"), NotFound);
}

TEST(Firmgen, TheDemoFoldersTablesComeAfterTheStandardContent) {
  const GeneratedFirmware plain = Generate(DemoSpec());
  const GeneratedFirmware demo = Generate(DemoFolderSpec());
  ASSERT_EQ(demo.pictures.size(), plain.pictures.size());
  // The extra demo folder content leaves every picture where the plain spec puts it.
  for (std::size_t i = 0; i < plain.pictures.size(); ++i) EXPECT_EQ(demo.pictures[i].offset, plain.pictures[i].offset);
  EXPECT_EQ(demo.table.offset, plain.table.offset);
  // The bytes up to the last table entry's pixels are identical.
  EXPECT_TRUE(std::equal(plain.image.begin(), plain.image.begin() + plain.table.entries.back().offset, demo.image.begin()));
  ASSERT_EQ(demo.iconTables.size(), 1u);
  // The icon table is placed at or after those pixels.
  EXPECT_GE(demo.iconTables[0].offset, plain.table.entries.back().offset);
  EXPECT_EQ(demo.fonts.fonts.size(), 2u);
  TempDir dir;
  ASSERT_TRUE(WriteDemoFolder(dir.path(), DemoFolderSpec()).ok);
  const std::string skin = ReadFile(dir / "demo_skin.bmp");
  // The file must be larger than BMP's 54-byte header and start with the BM signature.
  ASSERT_GT(skin.size(), 54u);
  EXPECT_EQ(skin.substr(0, 2), "BM");
}

TEST(Firmgen, CommandLineWritesAVariant) {
  const std::filesystem::path program = std::filesystem::path(KORVAN_BINARY_DIR) / "tools" / "firmgen" / "firmgen";
  ASSERT_TRUE(std::filesystem::exists(program));
  TempDir dir;
  // The command-line options mirror the spec fields set below, and --srec adds the S-record file.
  ASSERT_EQ(RunCommand("'" + program.string() + "' --out '" + dir.path().string() +
                       "' --name le.bin --id DMOZ9 --mode C100 --base 0x20000000 --srec >/dev/null"),
            0);
  FirmwareSpec spec = DemoSpec();
  spec.fileName = "le.bin";
  spec.id = "DMOZ9";
  spec.mode = "C100";
  spec.baseAddress = 0x20000000;
  const GeneratedFirmware g = Generate(spec);
  EXPECT_EQ(ReadFile(dir / "le.bin"), std::string(g.image.begin(), g.image.end()));
  EXPECT_EQ(ReadFile(dir / "le.s3"), SRecordText(g.image, 0x20000000));
  // DescriptionText takes a list of images; here the list holds just this one.
  const GeneratedFirmware one[] = {g};
  EXPECT_EQ(ReadFile(dir / "LE.rxt"), DescriptionText(one));
  // A name that leads out of the output folder is refused.
  EXPECT_NE(RunCommand("'" + program.string() + "' --out '" + dir.path().string() + "' --name ../x.bin 2>/dev/null"), 0);
  // An unknown mode is refused even without --out.
  EXPECT_NE(RunCommand("'" + program.string() + "' --mode X100 2>/dev/null"), 0);
}

}  // namespace
}  // namespace korvan::firmgen
