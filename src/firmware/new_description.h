// A new description for an image that no description knows: the `bin` block written from the
// definition dialog's values, its CRC, the file it will be saved as, and the finders to run
// after it, in their order.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/description_library.h"
#include "firmware/firmware_image.h"
#include "platform/progress_sink.h"

namespace korvan {

enum class FirmwareFamily { None, C100, D500 };

// The finders a new description can run, in the order they run.
enum class FinderKind {
  IconTables,
  Pictures,  // the header scan on D500 images, the picture table otherwise
  PortPictures,
  MelodyTable,
  FontTable,
  LangTables,
  LangList,
  Captions,
  Menus,
};
inline constexpr std::size_t kNewDescriptionFinders = 9;

// The definition dialog's values as typed (Windows-1251 bytes).
struct NewDescriptionInput {
  std::string fileName, size, id, idOffset;
  std::string freeStart, freeEnd;
  std::string screenWidth, screenHeight, skinFile;
  std::string baseText;
  FirmwareFamily family = FirmwareFamily::None;
  bool clearTemplate = false;
  std::array<bool, kNewDescriptionFinders> finders{};  // by FinderKind
  std::string author;  // empty: none known
};

// The block for the values and the template's `bin` line (empty without a template): the `bin`
// line with its crc, the cfg line, the screen line when any screen text is given, "</bin>".
std::vector<std::string> NewDescriptionBlock(const NewDescriptionInput& input, std::string_view templateBinLine);

// CRC-32/BZIP2 over the author's bytes and the block's lines between its `bin` line and
// "</bin>" without line ends, as eight upper-case hex digits.
std::string NewDescriptionCrc(std::string_view author, const std::vector<std::string>& innerLines);

// Where the new file goes: "Firmwares" below the program folder when it exists, else the program
// folder; the id made a plain file name; a name no file on disk or in the library has yet.
std::filesystem::path NewDescriptionPath(const std::filesystem::path& programFolder, std::string_view id,
                                         const DescriptionLibrary& library);

struct NewDescriptionResult {
  int binLine = 0;
  int binEndLine = 0;
  std::optional<int> currentLanguage;  // the template's deflang
  std::filesystem::path path;
};

// Adds the file to the library (empty, unsaved, current), writes the block into it and marks it
// modified; sets the image's family, base address, firmware id and template id (the template's
// id unless the clear box is ticked). Nothing is written to disk.
NewDescriptionResult MakeNewDescription(DescriptionLibrary& library, FirmwareImage& image,
                                        const NewDescriptionInput& input, std::string_view templateBinLine,
                                        const std::filesystem::path& programFolder);

// The ticked finders in their running order.
std::vector<FinderKind> NewDescriptionFinders(const NewDescriptionInput& input);

// ---- the definition dialog's values -----------------------------------------------------------

// What the definition dialog shows first: the image's file name, used end and id guess, then
// what the template gives (its family, base, cfg and screen lines, and the finder ticks its family
// calls for). `templateBin` indexes `templateLines`; -1: no template. An S-record image's base
// (`fileBase`) replaces the template's.
NewDescriptionInput DefinitionDefaults(std::string_view imageFileName, std::uint64_t usedEnd,
                                       const DescriptionLines& templateLines, int templateBin,
                                       std::optional<std::uint32_t> fileBase);

// The finder ticks a family radio presets; the others it leaves as they are.
std::array<std::optional<bool>, kNewDescriptionFinders> FamilyFinderPreset(FirmwareFamily family);

// The free area's suggested start: the used end rounded up to 64 KiB.
std::string SuggestFreeStart(std::uint64_t usedEnd);
// The free area's suggested last byte, always above the used end and, but for the fixed ends of
// two families, at or above the suggested start.
std::string SuggestFreeEnd(std::uint64_t usedEnd, std::string_view templateId, std::string_view idText);
// A free-area text read as the description reads it; nullopt when empty.
std::optional<std::uint32_t> FreeAreaValue(std::string_view text);
// Why the definition dialog cannot take the free area as typed (its start beyond its end), or
// empty when it can (an empty text is not compared).
std::string FreeAreaProblem(std::string_view startText, std::string_view endText);

struct IdLocation {
  std::optional<std::uint64_t> offset;  // where the id text lies; nullopt: not in the image
  std::string offsetText;               // "0x" + eight hex digits, or empty
  int screenWidth = 128, screenHeight = 128;  // the usual screen of the id's family
};
IdLocation LocateId(const FirmwareImage& image, std::string_view id, ProgressSink* progress);

}  // namespace korvan
