// The melody page's domain: where a firmware melody (`mmf` element) lies, its kind and size,
// saving it, replacing it from a file (in place, into a moved block, or into the fixed slot of
// an ".ogm" image), restoring it, the fixed slot's title and the volume byte. The page gathers
// the controls, calls one of these and shows what comes back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editors/language_table.h"
#include "editors/phone_charset.h"
#include "platform/prompter.h"
#include "firmware/firmware_image.h"
#include "platform/status.h"

namespace korvan {

class LibraryMelodyPlayer;

inline constexpr std::uint64_t kNoMelodyData = 0x7FFFFFFF;
// The fixed slot's title header, and the file size a fixed slot never takes.
inline constexpr std::uint64_t kMelodySlotHeaderSize = 32;
inline constexpr std::uint64_t kMelodySlotFileLimit = 32737;
// The next melody counts as the end of the room only this close.
inline constexpr std::uint64_t kMelodyRoomLimit = 0x3FFFF;

struct MelodyRecord {
  bool shown = false;
  std::string title;              // the node caption
  std::string kind;               // "MMF", "MID" or "" for an unknown format
  std::uint64_t size = 0;         // bytes of the melody (a fixed slot's whole size)
  std::optional<std::uint64_t> slot;       // pointer slot
  std::uint64_t data = kNoMelodyData;      // data offset
  std::uint64_t initialData = kNoMelodyData;  // where the data lay before any moved block
  std::uint64_t room = 0;                  // room in place
  std::optional<std::uint64_t> sizeField;  // table entries with a size column
  std::optional<std::uint64_t> volumeOffset;
  bool midi = false;
  bool fixedSlot = false;
  // Title strings: table number, string indexes; -1 when absent.
  int titleLanguage = -1;
  int titleIndex = -1;
  int titleIndex2 = -1;
};

struct MelodySetUp {
  Status status;            // !ok: the data is unreachable (error box, pages hidden)
  MelodyRecord record;
  bool restoreVisible = false;
  std::optional<int> volumePosition;  // 0..100, none: the volume panel is hidden
  std::string fixedTitle;   // a fixed slot's title bytes (phone text), without the 0xFF padding
  std::string statusText;   // "Offset: 0000A0, Size: 000120"
  std::string sizeText;     // the size label
};

// Reads the `mmf` line (and its `mmftable` line when it is a table entry; empty otherwise).
MelodySetUp SetUpMelody(const FirmwareImage& image, std::string_view mmfLine, std::string_view tableLine,
                        std::string caption);

// The melody's bytes as played and saved (a fixed slot's without its header), cut at the used
// end; empty when nothing is there.
std::span<const std::uint8_t> MelodyBytes(const FirmwareImage& image, const MelodyRecord& record);
// Saves them to `path` (atomically).
Status SaveMelody(const FirmwareImage& image, const MelodyRecord& record, const std::filesystem::path& path);
// "temp.mid" or "temp.mmf".
std::string MelodyTempFileName(const MelodyRecord& record);

enum class MelodyReplaceOutcome {
  InPlace,        // written over the data
  Moved,          // appended as a moved block, the slot redirected
  SlotWritten,    // written into the fixed slot
  EmptyFile,      // refused
  TooLarge,       // refused: larger than the fixed slot
  NoSlot,         // refused: no pointer to redirect and no room in place
  NoSpace,        // the free area is full (AllocMovedBlock showed its box)
  Unreadable,     // the file could not be read; `message` says why
  NotShown,
};
struct MelodyReplaceResult {
  MelodyReplaceOutcome outcome = MelodyReplaceOutcome::NotShown;
  std::string message;
  bool changed() const {
    return outcome == MelodyReplaceOutcome::InPlace || outcome == MelodyReplaceOutcome::Moved ||
           outcome == MelodyReplaceOutcome::SlotWritten;
  }
};
MelodyReplaceResult ReplaceMelody(FirmwareImage& image, const MelodyRecord& record,
                                  std::span<const std::uint8_t> file, bool replaceInPlace,
                                  Prompter* prompter = nullptr);
// Reads `path` (capped) and replaces from it.
MelodyReplaceResult ReplaceMelodyFromFile(FirmwareImage& image, const MelodyRecord& record,
                                          const std::filesystem::path& path, bool replaceInPlace,
                                          Prompter* prompter = nullptr);

// Frees the moved block the data lies in; false when it lies in none.
bool RestoreMelody(FirmwareImage& image, const MelodyRecord& record);

// A fixed slot's title: cut to 32 bytes, padded with 0xFF, written over the header.
bool SetFixedSlotTitle(FirmwareImage& image, const MelodyRecord& record, std::string_view phoneText);

// A fixed slot's title as stored: the text (Windows code page) loses its last character until its
// phone form without forced UTF-8 fits the header, and is then converted (`forceUtf8`: the main
// table's choice); SetFixedSlotTitle cuts whatever still exceeds the header.
std::string FixedSlotTitleBytes(const PhoneTextMode& mode, std::string_view text, bool forceUtf8);

// The title strings (indexes i and j of the record's title language) read from the main table;
// empty where the record has none.
std::string MelodyTitleString(const FirmwareImage& image, const LangStringContext& ctx, const MelodyRecord& record);
// Writes the title strings of the record's title language; false when one could not be written.
bool SetMelodyTitleStrings(FirmwareImage& image, const LangStringContext& ctx, const MelodyRecord& record,
                           std::string_view text, bool replaceInPlace, Prompter* prompter);
// A title typed for the melody (Windows code page): a fixed slot takes it into its header, else
// the title strings take it. `written` says whether it was stored; `caption` is the tree's new
// caption (none for a fixed slot).
struct MelodyTitleApplied {
  bool written = false;
  std::optional<std::string> caption;
};
MelodyTitleApplied ApplyMelodyTitle(FirmwareImage& image, const LangStringContext& ctx, const MelodyRecord& record,
                                    std::string_view text, bool replaceInPlace, Prompter* prompter);
// Frees the moved blocks the title strings lie in (their entries point at the earlier strings
// again); the number freed.
int RestoreMelodyTitleStrings(FirmwareImage& image, const LangStringContext& ctx, const MelodyRecord& record);

// The volume byte as a bar position and back.
int MelodyVolumePosition(std::uint8_t value);
std::uint8_t MelodyVolumeValue(int position);
bool SetMelodyVolume(FirmwareImage& image, const MelodyRecord& record, int position);

// How PlayFile played a file.
enum class PlayFileOutcome { Nothing, Library, External, Failed };
struct PlayFileOptions {
  bool available = false;               // MelodyPlayerAvailable
  bool forceExternal = false;           // ForceExtMMFPlayer
  std::filesystem::path externalPlayer; // MMFPlayer
  std::filesystem::path programFolder;  // the external player's working folder
};
// The library first (unless the external player is forced and exists); `start` runs when it
// plays. Otherwise the external player is started with the file as its one argument, no shell;
// the caller then hides its stop button (External or Failed).
PlayFileOutcome PlayFile(LibraryMelodyPlayer* player, const std::filesystem::path& file,
                         const PlayFileOptions& options, const std::function<void()>& start,
                         std::function<void()> end);

// What the page tells the user after a replace: the information box of a change (none when a
// batch runs or DontShowApplied is on) or the warning of a refusal. Empty text: no box.
struct MelodyMessage {
  unsigned flags = 0;
  std::string text;
};
MelodyMessage MelodyReplaceMessage(const MelodyReplaceResult& result, std::string_view title,
                                   std::string_view fileName, bool quiet);

// The play button: writes the melody to its temporary file in `folder` and plays that.
PlayFileOutcome PlayShownMelody(const FirmwareImage& image, const MelodyRecord& record,
                                const std::filesystem::path& folder, LibraryMelodyPlayer* player,
                                const PlayFileOptions& options, const std::function<void()>& start,
                                std::function<void()> end);

}  // namespace korvan
