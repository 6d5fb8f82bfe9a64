#include "firmware/srecord.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_read.h"

namespace korvan {
namespace fs = std::filesystem;

namespace {

// 0..15 for a hex digit of either case, 0xFF for anything else.
struct HexTable {
  std::uint8_t value[256];
  constexpr HexTable() : value{} {
    for (int i = 0; i < 256; ++i) value[i] = 0xFF;
    for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 6; ++i) {
      value['A' + i] = static_cast<std::uint8_t>(10 + i);
      value['a' + i] = static_cast<std::uint8_t>(10 + i);
    }
  }
};
constexpr HexTable kHex;

// The two upper-case digits of every byte value.
struct PairTable {
  char text[512];
  constexpr PairTable() : text{} {
    constexpr char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; ++i) {
      text[2 * i] = digits[i >> 4];
      text[2 * i + 1] = digits[i & 15];
    }
  }
};
constexpr PairTable kPairs;

// A hex pair at p, or -1.
inline int HexByte(const unsigned char* p) {
  const std::uint8_t hi = kHex.value[p[0]];
  const std::uint8_t lo = kHex.value[p[1]];
  if ((hi | lo) & 0xF0) return -1;
  return (hi << 4) | lo;
}

inline void AppendHexByte(std::string& out, std::uint8_t b) { out.append(kPairs.text + 2 * b, 2); }

// Address width in bytes by record type, 0 for a type that does not exist.
int AddressBytes(char type) {
  switch (type) {
    case '0': case '1': case '5': case '9': return 2;
    case '2': case '6': case '8': return 3;
    case '3': case '7': return 4;
    default: return 0;
  }
}

// Longest line the file reader assembles; a valid record is at most 4 + 2 * 255 characters.
constexpr std::size_t kMaxLineLength = 4096;

SRecordLine Malformed() {
  SRecordLine r;
  r.kind = SRecordLineKind::Malformed;
  return r;
}

// The one pass: base, end, every problem, and the data of every record that can be stored.
class Reader {
 public:
  Reader(std::span<std::uint8_t> buffer, const SRecordGrow& grow) : buffer_(buffer), grow_(grow) {}

  void Line(std::string_view text, bool overlong) {
    ++stats.lines;
    if (overlong) {
      Bad();
      return;
    }
    const SRecordLine r = ParseSRecordLine(text);
    if (r.kind != SRecordLineKind::Blank && r.kind != SRecordLineKind::Malformed) {
      stats.endRecordLast = r.type >= '5';  // S5 to S9: a record count or an end record
    }
    switch (r.kind) {
      case SRecordLineKind::Blank:
      case SRecordLineKind::NoData:
        return;
      case SRecordLineKind::Malformed:
        Bad();
        return;
      case SRecordLineKind::OtherData:
        if (stats.otherDataRecords++ == 0 && stats.firstSkippedLine == 0) stats.firstSkippedLine = stats.lines;
        return;
      case SRecordLineKind::Data:
        break;
    }
    ++stats.dataRecords;
    if (!r.checksumOk && stats.checksumErrors++ == 0) stats.firstChecksumLine = stats.lines;
    if (!stats.hasBase) {
      stats.hasBase = true;
      stats.base = r.address & kSRecordBaseMask;
    }
    if (r.address < stats.base) {
      Skip();
      return;
    }
    const std::uint64_t offset = r.address - stats.base;
    const std::uint64_t end = offset + r.dataLength;
    if (end > buffer_.size()) {
      std::span<std::uint8_t> grown;
      if (grow_) grown = grow_(end, stats.end);
      if (grown.size() < end) {
        Skip();
        return;
      }
      buffer_ = grown;
    }
    if (r.dataLength != 0) std::memcpy(buffer_.data() + offset, r.data.data(), r.dataLength);
    ++stats.storedRecords;
    stats.end = std::max(stats.end, end);
  }

  SRecordStats stats;

 private:
  void Bad() {
    if (stats.malformedLines++ == 0) stats.firstMalformedLine = stats.lines;
  }
  void Skip() {
    if (stats.skippedRecords++ == 0) {
      stats.firstOutsideLine = stats.lines;
      if (stats.firstSkippedLine == 0) stats.firstSkippedLine = stats.lines;
    }
  }

  std::span<std::uint8_t> buffer_;
  const SRecordGrow& grow_;
};

// Hands every complete line of data[0, size) to sink.Line(text, overlong): a line ends at LF,
// CR LF or a lone CR, and a line longer than kMaxLineLength comes cut with `overlong` set.
// Returns where the unfinished last line starts; with `final` there is none: the rest is a line.
template <class Sink>
std::size_t SplitLines(const char* data, std::size_t size, bool final, Sink& sink) {
  const char* const end = data + size;
  auto next = [end](char c, const char* from) {
    if (from >= end) return end;  // an empty text may have no bytes to point at
    const void* p = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return p != nullptr ? static_cast<const char*>(p) : end;
  };
  auto emit = [&sink](const char* from, const char* to) {
    const auto length = static_cast<std::size_t>(to - from);
    sink.Line(std::string_view(from, std::min(length, kMaxLineLength)), length > kMaxLineLength);
  };
  // The next LF and CR at or after the current line's start; each is searched for again only
  // once the lines have passed it, so a file without one of them costs one search per chunk.
  const char* lf = next('\n', data);
  const char* cr = next('\r', data);
  const char* at = data;
  while (at < end) {
    if (lf < at) lf = next('\n', at);
    if (cr < at) cr = next('\r', at);
    const char* stop = std::min(lf, cr);
    if (stop == end) {
      if (!final) break;
      emit(at, end);
      at = end;
      break;
    }
    const char* after = stop + 1;
    if (*stop == '\r') {
      if (after == end && !final) break;  // its LF may start the next chunk
      if (after < end && *after == '\n') ++after;
    }
    emit(at, stop);
    at = after;
  }
  return static_cast<std::size_t>(at - data);
}

std::string ReadError(const fs::path& path, const std::string& why) {
  return "The file " + QuotedPath(path) + " could not be read: " + why + ".";
}

// Reads the file in chunks and hands its lines to the sink; the progress bar moves by the bytes
// read. `size` is the file's size at the open, `read` what the reads got.
template <class Sink>
Status ForEachFileLine(const fs::path& path, Sink& sink, ProgressSink* progress, std::uint64_t& size,
                       std::uint64_t& read) {
  RegularFile file;
  if (Status s = file.Open(path); !s) return Status::Fail(ReadError(path, s.message));
  size = file.size();
  read = 0;
  if (progress) progress->Show(0, static_cast<long long>(file.size()));

  // Drops the rest of a line that was already handed on cut.
  struct Tail {
    Sink& sink;
    bool discarding = false;
    void Line(std::string_view text, bool overlong) {
      if (discarding) {
        discarding = false;
        return;
      }
      sink.Line(text, overlong);
    }
  } tail{sink};

  std::vector<char> buffer(kSRecordProgressStep + kMaxLineLength + 1);
  std::size_t carry = 0;  // bytes of an unfinished line at the buffer's start
  bool skipLf = false;    // a cut line ended in CR at the end of the last chunk
  for (;;) {
    std::size_t got = 0;
    if (Status s = file.Read(buffer.data() + carry, kSRecordProgressStep, got); !s) {
      return Status::Fail(ReadError(path, s.message));
    }
    if (got == 0) break;
    read += got;
    const std::size_t filled = carry + got;
    const std::size_t from = skipLf && buffer[0] == '\n' ? 1 : 0;
    skipLf = false;
    const std::size_t at = from + SplitLines(buffer.data() + from, filled - from, false, tail);
    carry = filled - at;
    if (carry > kMaxLineLength) {
      if (!tail.discarding) sink.Line(std::string_view(buffer.data() + at, kMaxLineLength), true);
      // A CR at the very end closes the line (the chunk ends before its LF, if any).
      tail.discarding = buffer[filled - 1] != '\r';
      skipLf = !tail.discarding;
      carry = 0;
    } else if (carry != 0 && at != 0) {
      std::memmove(buffer.data(), buffer.data() + at, carry);
    }
    if (progress) {
      progress->Set(static_cast<long long>(read));
      progress->Pump();
    }
  }
  if (carry != 0) SplitLines(buffer.data(), carry, true, tail);
  return Status::Ok();
}

std::string Plural(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

SRecordLine ParseSRecordLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  SRecordLine r;
  if (line.empty()) return r;
  if (line.size() < 4 || line[0] != 'S') return Malformed();
  const int addressBytes = AddressBytes(line[1]);
  if (addressBytes == 0) return Malformed();
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const int count = HexByte(p + 2);
  if (count < 0) return Malformed();
  // The count names the bytes that follow it; each takes two characters.
  if (line.size() != 4 + 2 * static_cast<std::size_t>(count)) return Malformed();
  if (count < addressBytes + 1) return Malformed();

  unsigned sum = static_cast<unsigned>(count);
  std::uint32_t address = 0;
  const unsigned char* q = p + 4;
  for (int i = 0; i < addressBytes; ++i, q += 2) {
    const int b = HexByte(q);
    if (b < 0) return Malformed();
    sum += static_cast<unsigned>(b);
    address = (address << 8) | static_cast<std::uint32_t>(b);
  }
  const std::size_t dataLength = static_cast<std::size_t>(count - addressBytes - 1);
  for (std::size_t i = 0; i < dataLength; ++i, q += 2) {
    const int b = HexByte(q);
    if (b < 0) return Malformed();
    sum += static_cast<unsigned>(b);
    r.data[i] = static_cast<std::uint8_t>(b);
  }
  const int checksum = HexByte(q);
  if (checksum < 0) return Malformed();

  r.count = static_cast<std::uint8_t>(count);
  r.type = line[1];
  r.checksumOk = static_cast<unsigned>(checksum) == (0xFFu - (sum & 0xFFu));
  switch (line[1]) {
    case '3':
      r.kind = SRecordLineKind::Data;
      r.address = address;
      r.dataLength = dataLength;
      break;
    case '1':
    case '2':
      r.kind = SRecordLineKind::OtherData;
      break;
    default:
      r.kind = SRecordLineKind::NoData;
      break;
  }
  return r;
}

std::string SRecordWarningText(const SRecordStats& s) {
  if (s.clean() && s.complete()) return {};
  std::string text = "The S-record file was read with problems:";
  if (s.malformedLines != 0) {
    text += "\n- " + Plural(s.malformedLines, "line is", "lines are") +
            " not a valid record and " + (s.malformedLines == 1 ? "was" : "were") +
            " left out (first at line " + std::to_string(s.firstMalformedLine) + ")";
  }
  if (s.skippedRecords != 0) {
    text += "\n- " + Plural(s.skippedRecords, "data record lies", "data records lie") +
            " outside the image's address range and " + (s.skippedRecords == 1 ? "was" : "were") + " skipped";
  }
  if (s.otherDataRecords != 0) {
    text += "\n- " + Plural(s.otherDataRecords, "record with", "records with") +
            " 16- or 24-bit addresses " + (s.otherDataRecords == 1 ? "was" : "were") + " skipped";
  }
  if (s.firstSkippedLine != 0 && (s.skippedRecords != 0 || s.otherDataRecords != 0)) {
    text += " (first skipped at line " + std::to_string(s.firstSkippedLine) + ")";
  }
  if (s.checksumErrors != 0) {
    text += "\n- " + Plural(s.checksumErrors, "record has", "records have") +
            " a wrong checksum and " + (s.checksumErrors == 1 ? "was" : "were") +
            " loaded as written (first at line " + std::to_string(s.firstChecksumLine) + ")";
  }
  if (!s.endRecordLast) {
    text += "\n- the file does not end with an end record (S7, S8 or S9) or a record count (S5, S6), so it "
            "may have been cut short";
  }
  if (s.bytesRead < s.fileSize) {
    text += "\n- the file became shorter while it was read (" + std::to_string(s.bytesRead) + " of " +
            std::to_string(s.fileSize) + " bytes were read), so its end may be missing";
  }
  text += ".\nSaving the image writes only the data that was loaded.";
  return text;
}

SRecordStats ReadSRecordText(std::string_view text, std::span<std::uint8_t> buffer, const SRecordGrow& grow) {
  Reader reader(buffer, grow);
  SplitLines(text.data(), text.size(), true, reader);
  return reader.stats;
}

Status ReadSRecordFile(const fs::path& path, std::span<std::uint8_t> buffer, SRecordStats& stats, ProgressSink* progress,
                       const SRecordGrow& grow) {
  Reader reader(buffer, grow);
  std::uint64_t size = 0, read = 0;
  Status s = ForEachFileLine(path, reader, progress, size, read);
  stats = reader.stats;
  stats.fileSize = size;
  stats.bytesRead = read;
  return s;
}

void AppendSRecordLine(std::string& out, std::uint32_t address, std::span<const std::uint8_t> data) {
  const std::size_t n = std::min<std::size_t>(data.size(), 250);
  const auto count = static_cast<std::uint8_t>(n + 5);
  out += "S3";
  AppendHexByte(out, count);
  unsigned sum = count;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto b = static_cast<std::uint8_t>(address >> shift);
    sum += b;
    AppendHexByte(out, b);
  }
  for (std::size_t i = 0; i < n; ++i) {
    sum += data[i];
    AppendHexByte(out, data[i]);
  }
  AppendHexByte(out, static_cast<std::uint8_t>(0xFF - (sum & 0xFF)));
}

std::string FormatSRecordLine(std::uint32_t address, std::span<const std::uint8_t> data) {
  std::string out;
  out.reserve(4 + 2 * (std::min<std::size_t>(data.size(), 250) + 5));
  AppendSRecordLine(out, address, data);
  return out;
}

namespace {

Status CheckAddressRange(std::span<const std::uint8_t> bytes, std::uint32_t baseAddress) {
  if (!bytes.empty() && std::uint64_t{baseAddress} + bytes.size() - 1 > 0xFFFFFFFFull) {
    return Status::Fail("The image does not fit the 32-bit address range at its base address, so it "
                        "cannot be written as S-records.");
  }
  return Status::Ok();
}

// Characters of a whole record line with its CR LF: "S3", count, address, data, checksum.
constexpr std::size_t kFullRecordChars = 2 + 2 * (1 + 4 + kSRecordDataPerLine + 1) + 2;

// What the records of `n` image bytes take, with the header and end lines.
std::size_t RecordTextSize(std::size_t n) {
  return (n + kSRecordDataPerLine - 1) / kSRecordDataPerLine * kFullRecordChars + kSRecordHeaderLine.size() +
         kSRecordEndLine.size() + 4;
}

// Appends the records for bytes [from, to) to `out`.
void AppendRecords(std::string& out, std::span<const std::uint8_t> bytes, std::uint32_t baseAddress,
                   std::size_t from, std::size_t to) {
  for (std::size_t at = from; at < to; at += kSRecordDataPerLine) {
    const std::size_t n = std::min(kSRecordDataPerLine, to - at);
    AppendSRecordLine(out, baseAddress + static_cast<std::uint32_t>(at), bytes.subspan(at, n));
    out += "\r\n";
  }
}

}  // namespace

Status FormatSRecordText(std::span<const std::uint8_t> bytes, std::uint32_t baseAddress, std::string& out) {
  out.clear();
  if (Status s = CheckAddressRange(bytes, baseAddress); !s) return s;
  out.reserve(RecordTextSize(bytes.size()));
  out += kSRecordHeaderLine;
  out += "\r\n";
  AppendRecords(out, bytes, baseAddress, 0, bytes.size());
  out += kSRecordEndLine;
  out += "\r\n";
  return Status::Ok();
}

Status WriteSRecordFile(const fs::path& target, std::span<const std::uint8_t> bytes, std::uint32_t baseAddress,
                        ProgressSink* progress) {
  if (Status s = CheckAddressRange(bytes, baseAddress); !s) return s;
  AtomicFileWriter writer;
  if (Status s = writer.Open(target); !s) return s;
  if (progress) progress->Show(0, static_cast<long long>(bytes.size()));
  auto fail = [&](Status s) {
    if (progress) progress->Hide();
    writer.Abandon();
    return s;
  };
  std::string text;
  text.reserve(RecordTextSize(kSRecordProgressStep));
  text += kSRecordHeaderLine;
  text += "\r\n";
  // One step of the bar is 0x40000 image bytes, a whole number of records.
  for (std::size_t at = 0; at < bytes.size(); at += kSRecordProgressStep) {
    if (progress) {
      progress->Set(static_cast<long long>(at));
      progress->Pump();
    }
    const std::size_t to = std::min<std::size_t>(bytes.size(), at + kSRecordProgressStep);
    AppendRecords(text, bytes, baseAddress, at, to);
    if (Status s = writer.Write(text); !s) return fail(s);
    text.clear();
  }
  text += kSRecordEndLine;
  text += "\r\n";
  if (Status s = writer.Write(text); !s) return fail(s);
  if (Status s = writer.Commit(); !s) return fail(s);
  if (progress) {
    progress->Set(static_cast<long long>(bytes.size()));
    progress->Hide();
  }
  return Status::Ok();
}

}  // namespace korvan
