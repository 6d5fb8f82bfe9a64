// The synthetic firmware generator: small made-up images with raw pictures, a picture table, an
// id and a free area, and the matching description lines. Nothing in them comes from a phone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "firmgen/lang_tables.h"
#include "firmgen/setting_tables.h"
#include "platform/status.h"

namespace korvan::firmgen {

// The family prefix of every generated id (the first three characters).
inline constexpr const char* kFamilyPrefix = "DMO";

enum class Pattern { HorizontalGradient, VerticalGradient, Checkerboard, Disc, Stripes };

struct PictureSpec {
  std::string title;
  std::uint16_t width = 16;
  std::uint16_t height = 16;
  int bpp = 16;  // 1, 8, 12, 16, 18 or 24
  Pattern pattern = Pattern::HorizontalGradient;
  bool swap = false;  // 16 bpp only: big-endian pixels (swap="1")
};

struct FirmwareSpec {
  std::string id = "DMOA100";
  bool idAsData = false;          // write the id as "data:" + hex pairs
  std::uint32_t idOffset = 0x100;
  std::string mode;               // "", "C100" or "D500"
  std::uint32_t baseAddress = 0;
  std::string fileName = "demo.bin";  // the bin element's name attribute
  std::uint32_t dataStart = 0x1000;   // pictures start here; below it lies filler and the id
  std::uint32_t freeSize = 0x10000;   // bytes of free area
  // 0: the file ends where the free area begins. Otherwise the file is padded with zeros to this
  // size (the free area then lies inside the file, as in a whole-flash dump).
  std::uint32_t fileSize = 0;
  std::vector<PictureSpec> pictures;       // img lines in a group
  std::vector<PictureSpec> tablePictures;  // entries of one pictable (all of one depth)
  LanguageTablesSpec languages;            // language tables and an operator list after the pictures
  SettingTablesSpec settings;              // melodies, key bindings and colour themes after those
  int defaultLanguage = -1;                // the bin line's deflang; -1: none
  std::uint32_t seed = 1;
};

struct PlacedPicture {
  PictureSpec spec;
  std::uint32_t offset = 0;  // image offset of the pixels
  std::uint32_t size = 0;    // bytes
  std::vector<std::uint32_t> rgb;  // the drawn 0xRRGGBB pixels, rows from the top
};

// Records of `recordLength` bytes: u16 width at ofsWidth, u16 height at ofsHeight and the u32
// device address of the pixels at ofsPtr, in the image byte order.
struct PictureTable {
  std::uint32_t offset = 0;
  std::uint32_t recordLength = 8;
  std::uint32_t ofsWidth = 0;
  std::uint32_t ofsHeight = 2;
  std::uint32_t ofsPtr = 4;
  int bpp = 16;
  std::vector<PlacedPicture> entries;
};

struct GeneratedFirmware {
  FirmwareSpec spec;
  std::vector<std::uint8_t> image;  // the file's bytes
  std::uint32_t freeStart = 0;
  std::uint32_t freeEnd = 0;
  std::uint32_t defaultEnd = 0;
  std::vector<PlacedPicture> pictures;
  PictureTable table;
  PlacedLanguages languages;
  PlacedSettings settings;
  std::vector<std::string> descriptionLines;  // one bin element, no line ends
};

// The standard set: one picture of each raw depth, a table of four 16-bit pictures, three
// languages of strings with an operator list after them, a melody table, key bindings and colour
// themes.
FirmwareSpec DemoSpec();
GeneratedFirmware Generate(const FirmwareSpec& spec);

// A description file: a comment line and the bin elements, CR LF line ends.
std::string DescriptionText(std::span<const GeneratedFirmware> firmwares);
// S-record form: "S00600004844521B", S3 records of 16 data bytes at base + offset, checksums,
// "S705A002000058"; CR LF line ends.
std::string SRecordText(std::span<const std::uint8_t> image, std::uint32_t baseAddress);

// 0xRRGGBB pixels of a pattern (black and white only when `mono`).
std::vector<std::uint32_t> DrawPattern(Pattern pattern, int width, int height, bool mono);
// Raw pixels as the phone keeps them (mono pages for 1 bpp, black written as `monoPolarity`).
std::vector<std::uint8_t> EncodeRaw(std::span<const std::uint32_t> rgb, int width, int height, int bpp,
                                    bool swap, int monoPolarity = 1);
std::uint32_t RawSize(int width, int height, int bpp);

// Writes `<folder>/<image name>` (the spec's fileName), optionally the S-record twin (same stem,
// ".s3") and `<folder>/<descriptionName>` holding every firmware's bin element.
Status WriteFirmwareFiles(std::span<const GeneratedFirmware> firmwares, const std::filesystem::path& folder,
                          const std::string& descriptionName, bool alsoSRecord);

// The demo program folder: Firmwares/demo.bin, demo.s3 (the same image as S-records),
// demo_le.bin (a little-endian D500 variant) and Firmwares/DEMO_DMOA100.rxt describing them.
Status WriteDemoFolder(const std::filesystem::path& folder);

// A TFS pair: the ".tfs" bytes (the files back to back), its ".cfg" listing and a `tfs`
// description section for it.
struct TfsFileSpec {
  std::string name;  // full path, UTF-8
  std::vector<std::uint8_t> bytes;
  std::string descLine;  // the `file` element's attributes after name="..." ("" for no line)
};

struct TfsSpec {
  std::string fileName = "demo.tfs";
  std::string version = "TFS4.0 DEMO";
  std::string phones = "DEMO";
  std::uint32_t maxFiles = 100;
  std::uint64_t maxSize = 0;  // 0: no maxsize attribute
  std::vector<std::string> folders;     // DIR_NAME values as written
  std::vector<std::string> dirLines;    // `dir` elements inside the section
  std::vector<TfsFileSpec> files;
  std::vector<std::string> comments;    // "#" lines
};

struct GeneratedTfs {
  TfsSpec spec;
  std::vector<std::uint8_t> image;            // the ".tfs" bytes
  std::string listing;                        // the ".cfg" bytes, CR LF
  std::vector<std::string> descriptionLines;  // `tfs` ... `</tfs>`, no line ends
};

// Folders for Java, melodies (a "melody$$" folder of 4), pictures with a raw picture, and a few
// files, one of them named like a keyword ("END_DIR.txt").
TfsSpec DemoTfsSpec();
GeneratedTfs GenerateTfs(const TfsSpec& spec);
// Writes `<folder>/<fileName>`, the ".cfg" beside it and `<folder>/<descriptionName>`.
Status WriteTfsFiles(const GeneratedTfs& tfs, const std::filesystem::path& folder, const std::string& descriptionName);

}  // namespace korvan::firmgen
