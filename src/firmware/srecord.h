// Motorola S-record files as the program reads and writes them. Only S3 records (32-bit
// addresses) carry image data. Every record is checked before its bytes are used: its count
// against the line's length, its hex digits, and its checksum (a wrong checksum is reported but
// the record still loads). Reading is one pass that decodes each record once; the buffer grows
// for a record that lies past it, so records far from the first one are kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/progress_sink.h"
#include "platform/status.h"

namespace korvan {

// The fixed first and last lines of every S-record file the program writes.
inline constexpr std::string_view kSRecordHeaderLine = "S00600004844521B";
inline constexpr std::string_view kSRecordEndLine = "S705A002000058";
// Data bytes per written record.
inline constexpr std::size_t kSRecordDataPerLine = 16;
// The base is the first record's address with the low 20 bits cleared.
inline constexpr std::uint32_t kSRecordBaseMask = 0xFFF00000u;
// The progress bar moves once per this many bytes (of the file read, of the image written).
inline constexpr std::uint64_t kSRecordProgressStep = 0x40000;

enum class SRecordLineKind {
  Blank,      // empty or only blanks
  Data,       // a well-formed S3 record
  NoData,     // a well-formed header, count or end record (S0, S5..S9): nothing to load
  OtherData,  // an S1 or S2 data record: its bytes are not loaded
  Malformed,  // not a record, wrong count for its length, a bad hex digit, ...
};

struct SRecordLine {
  SRecordLineKind kind = SRecordLineKind::Blank;
  char type = 0;                  // the digit after "S" of a well-formed record
  std::uint32_t address = 0;      // Data only
  std::uint8_t count = 0;         // the count byte (address, data and checksum bytes)
  std::size_t dataLength = 0;     // count - 5 for S3
  bool checksumOk = true;
  std::array<std::uint8_t, 255> data{};  // the first dataLength bytes are the record's data
};

// Parses one line without its line end (a trailing CR and trailing blanks are allowed). Hex
// digits may be upper or lower case.
SRecordLine ParseSRecordLine(std::string_view line);

// What a read met. Line numbers are 1-based; 0 when there was no such line.
struct SRecordStats {
  std::uint64_t lines = 0;
  std::uint64_t dataRecords = 0;      // well-formed S3 records
  std::uint64_t storedRecords = 0;    // S3 records whose bytes were loaded
  std::uint64_t skippedRecords = 0;   // S3 records below the base or past what the buffer can hold
  std::uint64_t otherDataRecords = 0; // S1/S2 records, not loaded
  std::uint64_t malformedLines = 0;
  std::uint64_t checksumErrors = 0;   // loaded all the same
  std::uint64_t firstSkippedLine = 0;
  std::uint64_t firstOutsideLine = 0; // the first S3 record counted in skippedRecords
  std::uint64_t firstMalformedLine = 0;
  std::uint64_t firstChecksumLine = 0;
  bool hasBase = false;
  std::uint32_t base = 0;             // 0 when the file has no data record
  std::uint64_t end = 0;              // highest offset + length of the records kept
  // The last well-formed record is one that only a whole file has after its data: an end
  // record (S7, S8 or S9) or a record count (S5, S6), which some writers end with. Bad lines
  // after it do not count: they are reported as such.
  bool endRecordLast = false;
  // A file's size when it was opened and the bytes the read got of it; 0 for text in memory.
  std::uint64_t fileSize = 0;
  std::uint64_t bytesRead = 0;
  // No line was bad or left out, and every checksum was right.
  bool clean() const {
    return skippedRecords == 0 && otherDataRecords == 0 && malformedLines == 0 && checksumErrors == 0;
  }
  // The file ends where its writer ended it, and it did not shrink while it was read.
  bool complete() const { return endRecordLast && bytesRead >= fileSize; }
};

// One warning text (UTF-8) naming every kind of problem met, with counts and the first line of
// each, and a missing end; empty when the read was clean and complete.
std::string SRecordWarningText(const SRecordStats& stats);

// Called for a record whose bytes do not fit the buffer: the bytes [0, neededEnd) must become
// writable while the first `keepEnd` bytes keep their values. Returns the whole new buffer, or an
// empty span when it cannot grow that far (the record is then skipped and counted).
using SRecordGrow = std::function<std::span<std::uint8_t>(std::uint64_t neededEnd, std::uint64_t keepEnd)>;

// One pass over S-record text held in memory: finds the base, stores the data of every record at
// its offset into `buffer` (growing it through `grow` when given) and counts what it met. A line
// ends at LF, CR LF or a lone CR.
SRecordStats ReadSRecordText(std::string_view text, std::span<std::uint8_t> buffer, const SRecordGrow& grow = {});

// The same pass over a file, read in chunks of kSRecordProgressStep bytes; only a regular file is
// read, and `stats` gets its size at the open and the bytes read. The progress bar (when given)
// runs from 0 to the file size and is not hidden here.
Status ReadSRecordFile(const std::filesystem::path& path, std::span<std::uint8_t> buffer, SRecordStats& stats,
                       ProgressSink* progress = nullptr, const SRecordGrow& grow = {});

// One S3 record line (upper-case hex, no line end) for at most 255 - 5 data bytes.
std::string FormatSRecordLine(std::uint32_t address, std::span<const std::uint8_t> data);
// The same line appended to `out`.
void AppendSRecordLine(std::string& out, std::uint32_t address, std::span<const std::uint8_t> data);

// The whole file: the header line, S3 records of 16 data bytes (the last one shorter) for
// `bytes` at baseAddress + offset, the end line; CR LF line ends. Refused when the last address
// would not fit 32 bits.
Status FormatSRecordText(std::span<const std::uint8_t> bytes, std::uint32_t baseAddress, std::string& out);

// Writes that file through an atomic writer, with the progress bar from 0 to bytes.size() moved
// and pumped whenever the next record's offset is a multiple of 0x40000. The bar is shown and
// hidden here. A failure leaves an existing target as it was.
Status WriteSRecordFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                        std::uint32_t baseAddress, ProgressSink* progress = nullptr);

}  // namespace korvan
