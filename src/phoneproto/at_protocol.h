// The phone's AT file-system protocol as text and bytes: command lines, the reply grammar, the
// write framings of the three profiles. No I/O here; the block parsers are in block_parser.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::at {

// The block framing a phone speaks.
enum class Profile { Plain, D500, Easy2 };

inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kHandshake = "##>";
inline constexpr std::string_view kBlockEnd = "#OK#";
// Data bytes a write block carries at most.
inline constexpr std::size_t kPlainChunk = 512;
inline constexpr std::size_t kEasy2Chunk = 4096;
inline constexpr std::size_t kD500MaxData = 501;
std::size_t WriteChunkSize(Profile profile);

// `text` followed by CR LF.
std::string CommandLine(std::string_view text);
// A Windows-1251 name or path in double quotes, UTF-8 encoded. A double quote or a line break
// inside would end the argument or the command early, so they are replaced by "_".
std::string QuotedName(std::string_view cp1251);

std::string FsfrCommand(std::string_view cp1251Name);
std::string FsfeCommand(std::string_view cp1251Name);
std::string PathCommand(std::string_view word, std::string_view cp1251Path);  // AT+FSCD= ...

// Local time for the easy2 time stamps.
struct StampTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
StampTime LocalNow();
// The kind code of an easy2 upload, from the name's extension in lower case.
int Easy2KindCode(std::string_view name);
// AT+FSFW for plain and D500 (407, size, CRC) or easy2 (kind code, size, three time stamps).
std::string FsfwCommand(Profile profile, std::string_view cp1251Name, std::uint64_t size, std::uint32_t crc,
                        const StampTime& stamp);

// One write block as it goes on the wire: plain the data alone, D500 "<crc>," and the data,
// easy2 the 18-byte header, the data and "#OK#" CR LF. `blockNumber` counts from 0.
std::string FrameWriteBlock(Profile profile, std::span<const std::uint8_t> data, std::uint32_t blockNumber);

// Reply fields after the tag of a "+FSDL:", "+FSDI:" or "+FSFR:" line (or any text): split at
// commas, a field beginning with a double quote runs to the next one; each field trimmed of
// blanks and control characters and one pair of quotes.
std::vector<std::string> SplitFields(std::string_view text);
// Field `n` of the text after `line`'s first ":" (the whole line when it has none); "" when absent.
std::string ResponseField(std::string_view line, std::size_t n);
// The leading decimal number (blanks and a sign first); `ok` false without digits. Saturates.
std::int64_t LeadingNumber(std::string_view text, bool* ok = nullptr);
// A CRC written as a decimal (an optional sign first), read modulo 2^32.
bool ParseCrc(std::string_view text, std::uint32_t& crc);

// Final status lines.
bool IsOkLine(std::string_view line);
bool IsCmeErrorLine(std::string_view line);
bool HasError(std::string_view line);
// The code after "+CME ERROR:"; -1 when there is none.
long long CmeErrorCode(std::string_view line);

struct CmeError {
  long long code = -1;
  static CmeError From(std::string_view line) { return {CmeErrorCode(line)}; }
};

// The answer to one command: the status line ("OK", "ERROR", a "+CME ERROR:" line, "TIMEOUT",
// "DISCONNECT") and the body lines before it, echo removed.
struct AtReply {
  std::string status;
  std::string body;  // lines joined by CR LF, trimmed
  std::vector<std::string> lines;
  bool ok() const { return status == "OK"; }
};

}  // namespace korvan::at
