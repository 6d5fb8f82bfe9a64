#include "firmware/srecord.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/atomic_file.h"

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

// Pass one: base, end and every problem, one record at a time.
class Scanner {
 public:
  void Line(std::string_view text, bool overlong) {
    ++stats.lines;
    if (overlong) {
      Bad();
      return;
    }
    const SRecordLine r = ParseSRecordLine(text);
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
    if (r.address < stats.base || r.address - stats.base >= kSRecordOffsetLimit) {
      if (stats.skippedRecords++ == 0 && stats.firstSkippedLine == 0) stats.firstSkippedLine = stats.lines;
      return;
    }
    stats.end = std::max<std::uint64_t>(stats.end, std::uint64_t{r.address - stats.base} + r.dataLength);
  }

  SRecordStats stats;

 private:
  void Bad() {
    if (stats.malformedLines++ == 0) stats.firstMalformedLine = stats.lines;
  }
};

// Pass two: the data of the records pass one kept.
class Storer {
 public:
  Storer(const SRecordStats& scan, std::span<std::uint8_t> buffer, SRecordStats& out)
      : scan_(scan), buffer_(buffer), out_(out) {
    out_ = scan;
    out_.storedRecords = 0;
  }

  void Line(std::string_view text, bool overlong) {
    ++line_;
    if (overlong) return;
    // Cheap test first: most files are nothing but S3 records.
    if (text.size() < 2 || text[0] != 'S' || text[1] != '3') return;
    const SRecordLine r = ParseSRecordLine(text);
    if (r.kind != SRecordLineKind::Data || !scan_.hasBase) return;
    if (r.address < scan_.base) return;
    const std::uint64_t offset = r.address - scan_.base;
    if (offset >= kSRecordOffsetLimit) return;  // counted by pass one
    if (offset > buffer_.size() || r.dataLength > buffer_.size() - offset) {
      if (out_.skippedRecords++ == 0 && out_.firstSkippedLine == 0) out_.firstSkippedLine = line_;
      return;
    }
    if (r.dataLength != 0) std::memcpy(buffer_.data() + offset, r.data.data(), r.dataLength);
    ++out_.storedRecords;
  }

 private:
  const SRecordStats& scan_;
  std::span<std::uint8_t> buffer_;
  SRecordStats& out_;
  std::uint64_t line_ = 0;
};

// Calls sink.Line(text, overlong) for every line of `text`.
template <class Sink>
void ForEachTextLine(std::string_view text, Sink& sink) {
  std::size_t at = 0;
  while (at < text.size()) {
    const void* lf = std::memchr(text.data() + at, '\n', text.size() - at);
    const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    const std::size_t length = end - at;
    sink.Line(text.substr(at, std::min(length, kMaxLineLength)), length > kMaxLineLength);
    at = end + 1;
  }
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string ReadError(const fs::path& path, int err) {
  return "The file \"" + path.string() + "\" could not be read: " + std::generic_category().message(err) + ".";
}

// Reads the file in chunks and hands its lines to the sink; the progress bar moves from
// `progressBase` by the bytes read.
template <class Sink>
Status ForEachFileLine(const fs::path& path, Sink& sink, ProgressSink* progress, long long progressBase) {
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return Status::Fail(ReadError(path, errno ? errno : EIO));
  std::setvbuf(file.get(), nullptr, _IONBF, 0);

  std::vector<char> buffer(kSRecordProgressStep + kMaxLineLength + 1);
  std::size_t carry = 0;        // bytes of an unfinished line at the buffer's start
  bool discarding = false;      // inside an overlong line that was already reported
  long long read = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer.data() + carry, 1, kSRecordProgressStep, file.get());
    if (got == 0) {
      if (std::ferror(file.get())) return Status::Fail(ReadError(path, errno ? errno : EIO));
      break;
    }
    read += static_cast<long long>(got);
    const std::size_t filled = carry + got;
    std::size_t at = 0;
    for (;;) {
      const void* lf = std::memchr(buffer.data() + at, '\n', filled - at);
      if (!lf) break;
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer.data());
      if (discarding) {
        discarding = false;
      } else {
        sink.Line(std::string_view(buffer.data() + at, end - at), false);
      }
      at = end + 1;
    }
    carry = filled - at;
    if (discarding) {
      carry = 0;
    } else if (carry > kMaxLineLength) {
      sink.Line(std::string_view(buffer.data() + at, kMaxLineLength), true);
      discarding = true;
      carry = 0;
    } else if (carry != 0 && at != 0) {
      std::memmove(buffer.data(), buffer.data() + at, carry);
    }
    if (progress) {
      progress->Set(progressBase + read);
      progress->Pump();
    }
  }
  if (carry != 0 && !discarding) sink.Line(std::string_view(buffer.data(), carry), false);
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
  if (s.clean()) return {};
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
  text += ".\nSaving the image writes only the data that was loaded.";
  return text;
}

SRecordStats ScanSRecordText(std::string_view text) {
  Scanner scanner;
  ForEachTextLine(text, scanner);
  return scanner.stats;
}

void StoreSRecordText(std::string_view text, const SRecordStats& scan, std::span<std::uint8_t> buffer,
                      SRecordStats& stats) {
  Storer storer(scan, buffer, stats);
  ForEachTextLine(text, storer);
}

Status ScanSRecordFile(const fs::path& path, SRecordStats& stats, ProgressSink* progress) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (progress) progress->Show(0, ec ? 0 : static_cast<long long>(size) * 2);
  Scanner scanner;
  Status s = ForEachFileLine(path, scanner, progress, 0);
  stats = scanner.stats;
  return s;
}

Status StoreSRecordFile(const fs::path& path, const SRecordStats& scan, std::span<std::uint8_t> buffer,
                        SRecordStats& stats, ProgressSink* progress) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  Storer storer(scan, buffer, stats);
  return ForEachFileLine(path, storer, progress, ec ? 0 : static_cast<long long>(size));
}

std::string FormatSRecordLine(std::uint32_t address, std::span<const std::uint8_t> data) {
  const std::size_t n = std::min<std::size_t>(data.size(), 250);
  const auto count = static_cast<std::uint8_t>(n + 5);
  std::string out;
  out.reserve(4 + 2 * (n + 5));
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

// Appends the records for bytes [from, to) to `out`.
void AppendRecords(std::string& out, std::span<const std::uint8_t> bytes, std::uint32_t baseAddress,
                   std::size_t from, std::size_t to) {
  for (std::size_t at = from; at < to; at += kSRecordDataPerLine) {
    const std::size_t n = std::min(kSRecordDataPerLine, to - at);
    out += FormatSRecordLine(baseAddress + static_cast<std::uint32_t>(at), bytes.subspan(at, n));
    out += "\r\n";
  }
}

}  // namespace

Status FormatSRecordText(std::span<const std::uint8_t> bytes, std::uint32_t baseAddress, std::string& out) {
  out.clear();
  if (Status s = CheckAddressRange(bytes, baseAddress); !s) return s;
  out.reserve(bytes.size() / kSRecordDataPerLine * 46 + 64);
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
  text.reserve(kSRecordProgressStep / kSRecordDataPerLine * 46 + 64);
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
