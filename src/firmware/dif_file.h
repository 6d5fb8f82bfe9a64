// Difference files: the changed byte runs of an image with their device addresses, an undo file
// with the bytes they replace, and the phone files patches left pending. Files are written as
// "SPFD"; "SPFD" and zlib-compressed "SPFZ" files are read. Applying checks every block before
// it changes a byte, so a file applies whole or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_chooser.h"
#include "platform/file_read.h"
#include "platform/progress_sink.h"
#include "platform/prompter.h"
#include "firmware/firmware_image.h"
#include "firmware/image_save.h"
#include "platform/status.h"

namespace korvan {

inline constexpr std::string_view kDifPlain = "SPFD";
inline constexpr std::string_view kDifCompressed = "SPFZ";
inline constexpr std::string_view kDifPlatform = "SGHA";
inline constexpr std::string_view kDifSignature = "Korvanta Workbox";
inline constexpr std::string_view kNordTag = "FBLKNORD";
inline constexpr std::string_view kTfsfTag = "FBLKTFSF";
inline constexpr std::size_t kDifHeaderSize = 32;
inline constexpr std::size_t kDifBlockHeaderSize = 12;
// An "SPFZ" body may inflate to at most this many bytes, and never to more than a file for the
// image can hold (DifBodyLimit).
inline constexpr std::uint64_t kDifInflateLimit = 512ull << 20;
// A block's bytes besides its data: the tag, the length and the address or name length.
inline constexpr std::uint64_t kDifBlockRoom = kDifBlockHeaderSize + 4;
// The most the blocks of a difference file for an image of `capacity` bytes can take, whatever
// count the file claims.
std::uint64_t DifBodyLimit(std::uint64_t capacity);

// The 32-byte header with `count` blocks.
std::string DifHeader(std::uint32_t count);
// Sets the block count at offset 28 of a file that starts with the header.
void SetDifCount(std::string& file, std::uint32_t count);
// Appends one "FBLKNORD" block: `length` bytes of `source` from `offset` (or zeros) at the device
// address offset + base. Refused when the bytes do not lie in `source` or the address or the
// length does not fit 32 bits.
Status WriteNordBlock(std::string& file, std::span<const std::uint8_t> source, std::uint64_t offset, bool zeros,
                      std::uint64_t length, std::uint32_t baseAddress);
// Appends one "FBLKTFSF" block: the name's length, the name and the data.
Status WriteTfsfBlock(std::string& file, std::string_view name, std::span<const std::uint8_t> data);

// "name_cancel.ext" beside "name.ext".
std::filesystem::path CancelPathFor(const std::filesystem::path& path);

struct DifRun {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  friend bool operator==(const DifRun&, const DifRun&) = default;
};
// The runs where `image` and `disk` differ over the bytes both hold.
std::vector<DifRun> ChangedRuns(std::span<const std::uint8_t> image, std::span<const std::uint8_t> disk);

struct DifFiles {
  std::string dif;
  std::string undo;
  std::uint32_t count = 0;      // blocks of the difference file
  std::uint32_t undoCount = 0;  // blocks of the undo file (no phone files)
  std::vector<DifRun> runs;     // the image blocks, the growth block last
};
// Both files for the image buffer `image` (its used end `usedEnd`) against the file's bytes
// `disk`: one block per changed run, one for growth past the file [disk size, usedEnd) whose undo
// is zeros, and one "FBLKTFSF" block per pending phone file in the difference file only.
Status BuildDifFiles(std::span<const std::uint8_t> image, std::uint64_t usedEnd, std::span<const std::uint8_t> disk,
                     std::uint32_t baseAddress, const std::vector<PendingPhoneFile>& pending, DifFiles& out);
// Takes the next bytes of both files; `dif` and `undo` are emptied after each call.
using DifFlush = std::function<Status(std::string& dif, std::string& undo)>;
// The same files handed to `flush` piece by piece as the runs are found (`out` keeps the counts,
// not the runs); the bytes are those BuildDifFiles makes. An empty `flush` builds them whole.
Status StreamDifFiles(std::span<const std::uint8_t> image, std::uint64_t usedEnd, std::span<const std::uint8_t> disk,
                      std::uint32_t baseAddress, const std::vector<PendingPhoneFile>& pending, DifFiles& out,
                      const DifFlush& flush);

struct DifApplyReport {
  std::uint64_t appliedBytes = 0;
  std::uint32_t imageBlocks = 0;
  std::uint32_t skippedBlocks = 0;  // phone files and unknown tags
  std::uint64_t inflatedBytes = 0;  // what a compressed body unpacked to, over both readings; also when refused
};
// Applies a difference file's bytes to the image: all blocks are read and checked first (a
// block below the base address or outside the buffer refuses the file), then written. The used
// end grows to AlignUp16(offset + length) of every block. A compressed body is unpacked as it is
// read, at most DifBodyLimit of the image (and `inflateLimit`) bytes, and refused as soon as its
// count or a block needs more; phone files are passed over unkept.
Status ApplyDifBytes(FirmwareImage& image, std::string_view file, DifApplyReport& report,
                     std::uint64_t inflateLimit = kDifInflateLimit);
// The same for a file on disk; a binary image only.
Status ApplyDifFile(FirmwareImage& image, const std::filesystem::path& path, DifApplyReport& report);

// Inflates a zlib stream (RFC 1950) to at most `limit` bytes; a stream that is cut off, damaged
// or larger is refused.
Status InflateZlib(std::span<const std::uint8_t> stream, std::uint64_t limit, std::string& out);

// What the change-export commands need. The image and the prompter are required.
struct ChangeExportContext {
  FirmwareImage* image = nullptr;
  Prompter* prompter = nullptr;
  FileChooser* chooser = nullptr;          // without one every dialog counts as cancelled
  ProgressSink* progress = nullptr;        // the S-record export's bar
  PendingPhoneFiles* pending = nullptr;    // the phone files a difference file takes along
  std::function<bool()> phoneMode;         // a phone is connected: the commands do nothing
  // The open image's own files, which no change file or undo file may replace; unset: the file
  // the image was read from.
  std::function<bool(const std::filesystem::path&)> isOwnFile;
  // The free space for a target; unset: FileSystemFreeSpace.
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> freeSpace;
};

enum class ChangeExportOutcome { Written, Cancelled, Refused, Failed };
struct ChangeExportResult {
  ChangeExportOutcome outcome = ChangeExportOutcome::Failed;
  std::filesystem::path written;  // the change file (its undo file beside it)
  std::string message;            // the box shown, UTF-8
  std::uint64_t appliedBytes = 0; // ApplyDifFileMenuClick
};

// File > write difference file: asks for the ".dif" name and writes it with its undo file.
ChangeExportResult CreateDifFiles(const ChangeExportContext& ctx);
// Image > apply difference file: asks for a ".dif" and applies it to the open image.
ChangeExportResult ApplyDifFileMenuClick(const ChangeExportContext& ctx);

// Shared by the change exports: the refusal box (phone, no binary image), the save dialog, the
// target checks (not the source, enough room). Empty path: stopped, `result` says why.
std::filesystem::path ChooseChangeTarget(const ChangeExportContext& ctx, std::string_view filter,
                                         const std::filesystem::path& proposed, std::uint64_t bytesNeeded,
                                         ChangeExportResult& result);
// The refusals every change command shares (a phone connected, no binary image, with
// `needSRecords` no S-record image) and, when `source` is given, the read of the image's own
// file. False when the command stops; `result` then says why (the box already shown).
bool StartChangeExport(const ChangeExportContext& ctx, bool needSRecords, FileBytes* source,
                       ChangeExportResult& result);
// Shows the error box of a failed change command and gives its result.
ChangeExportResult ChangeExportFailure(const ChangeExportContext& ctx, const std::string& text);
// Writes the change file and its undo file together: both are replaced or neither is, and a
// failure's message says what is on disk.
Status WriteChangePair(const std::filesystem::path& target, std::string_view change, std::string_view undo);
// The same in pieces: the target's and its undo file's bytes as they come, then both put in place.
class ChangePairWriter {
 public:
  Status Open(const std::filesystem::path& target);
  Status Write(std::string_view change, std::string_view undo);
  Status Commit();

 private:
  // Drops both temporary files; `why` with the sentence that neither file changed.
  Status Failed(std::string why);

  std::filesystem::path target_, undoPath_;
  AtomicFileWriter change_, undo_;
};

}  // namespace korvan
