/*
 * Builds the command lines and write-block bytes of the phone's AT file-system protocol, and reads
 * fields, numbers and status lines out of its replies. Every name or path argument goes through
 * QuotedName. FsfwCommand draws on Easy2KindCode and a StampTime (from LocalNow) only for the
 * easy2 profile. On the reply side, ResponseField is built on SplitFields, and CmeErrorCode on
 * LeadingNumber. The functions keep no state between calls.
 */
#include "phoneproto/at_protocol.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/crc32.h"
#include "platform/cp1251.h"
#include "platform/text.h"

namespace korvan::at {

// An enum value matching no case falls through to the plain chunk of 512 bytes.
std::size_t WriteChunkSize(Profile profile) {
  switch (profile) {
    case Profile::Easy2: return kEasy2Chunk;
    case Profile::D500: return kD500MaxData;
    case Profile::Plain: break;
  }
  return kPlainChunk;
}

std::string CommandLine(std::string_view text) {
  std::string line(text);
  line += kCrLf;
  return line;
}

std::string QuotedName(std::string_view cp1251) {
  std::string utf8 = Cp1251ToUtf8(cp1251);
  // The bytes are replaced after conversion to UTF-8, which is sound because these ASCII bytes
  // never occur inside a UTF-8 multibyte sequence.
  for (char& c : utf8)
    if (c == '"' || c == '\r' || c == '\n') c = '_';
  return "\"" + utf8 + "\"";
}

std::string FsfrCommand(std::string_view name) { return "AT+FSFR=-1," + QuotedName(name); }
std::string FsfeCommand(std::string_view name) { return "AT+FSFE=-1," + QuotedName(name); }
std::string PathCommand(std::string_view word, std::string_view path) {
  return std::string(word) + "=" + QuotedName(path);
}

StampTime LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

int Easy2KindCode(std::string_view name) {
  // rfind takes the last dot, so "a.b.MP3" yields ".mp3" and code 304; a name without a dot gets
  // an empty extension and falls to 407.
  const std::size_t dot = name.rfind('.');
  const std::string ext = dot == std::string_view::npos ? std::string() : AsciiLowerCopy(name.substr(dot));
  struct Kind {
    std::string_view ext;
    int code;
  };
  static constexpr Kind kKinds[] = {{".mmf", 311}, {".mid", 306}, {".mp3", 304}, {".3gp", 410}, {".mp4", 400},
                                    {".gif", 120}, {".jpg", 106}, {".jpeg", 106}};
  for (const Kind& k : kKinds)
    if (ext == k.ext) return k.code;
  return 407;
}

std::string FsfwCommand(Profile profile, std::string_view name, std::uint64_t size, std::uint32_t crc,
                        const StampTime& s) {
  std::string cmd = "AT+FSFW=-1," + QuotedName(name) + ",";
  // Plain and D500 always send kind 407 and end with the CRC; the easy2 form carries no CRC.
  if (profile != Profile::Easy2)
    return cmd + "407,\" \"," + std::to_string(size) + "," + std::to_string(crc);
  char stamp[40];
  // The modulo caps each field's digit count, so the 21-character quoted stamp stays well inside
  // the buffer.
  std::snprintf(stamp, sizeof stamp, "\"%04d:%02d:%02d %02d:%02d:%02d\"", s.year % 10000, s.month % 100,
                s.day % 100, s.hour % 100, s.minute % 100, s.second % 100);
  cmd += std::to_string(Easy2KindCode(name)) + ",\" \"," + std::to_string(size);
  // The same stamp is sent three times.
  for (int i = 0; i < 3; ++i) cmd += std::string(",") + stamp;
  return cmd + ",0,0";
}

namespace {
// Least significant byte first: 0x01020304 goes out as 04 03 02 01.
void PutLe32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

std::string FrameWriteBlock(Profile profile, std::span<const std::uint8_t> data, std::uint32_t blockNumber) {
  const std::uint32_t crc = Crc32Of(data.data(), data.size());
  std::string out;
  switch (profile) {
    case Profile::Plain: break;
    // D500 puts the decimal CRC-32 of this block's data and a comma before the data.
    case Profile::D500: out = std::to_string(crc) + ","; break;
    case Profile::Easy2:
      // 18 is the 6-byte tag plus three 4-byte numbers; 6 is "#OK#" plus CR LF.
      out.reserve(18 + data.size() + 6);
      out = "+FSFW:";
      PutLe32(out, static_cast<std::uint32_t>(data.size()));
      PutLe32(out, blockNumber);
      PutLe32(out, crc);
      break;
  }
  out.append(reinterpret_cast<const char*>(data.data()), data.size());
  if (profile == Profile::Easy2) {
    out += kBlockEnd;
    out += kCrLf;
  }
  return out;
}

std::vector<std::string> SplitFields(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  for (;;) {
    // The field starts at i, so its leading blanks are kept until Trim removes them.
    std::size_t start = i;
    // Blanks before an opening quote still make a quoted field.
    std::size_t j = i;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    std::size_t end;
    if (j < text.size() && text[j] == '"') {
      std::size_t close = text.find('"', j + 1);
      // A quoted field ends at the first comma after its closing quote, so `"a,b", 3` yields a,b
      // and 3. Without a closing quote, the field runs to the end of the text.
      end = close == std::string_view::npos ? text.size() : text.find(',', close);
    } else {
      end = text.find(',', i);
    }
    if (end == std::string_view::npos) end = text.size();
    std::string_view f = Trim(text.substr(start, end - start), TrimSet::Controls);
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
    else if (!f.empty() && f.front() == '"') f.remove_prefix(1);  // unclosed quote
    fields.emplace_back(f);
    // Empty text yields one empty field, and a trailing comma adds a final empty field.
    if (end >= text.size()) break;
    i = end + 1;
  }
  return fields;
}

std::string ResponseField(std::string_view line, std::size_t n) {
  const std::size_t colon = line.find(':');
  const std::vector<std::string> fields =
      SplitFields(colon == std::string_view::npos ? line : line.substr(colon + 1));
  // n counts from 0 after the colon: in `+FSFR: 1,"x"`, field 1 is x.
  return n < fields.size() ? fields[n] : std::string();
}

std::int64_t LeadingNumber(std::string_view s, bool* ok) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  const std::size_t start = i;
  std::uint64_t v = 0;
  constexpr std::uint64_t kCap = 1ULL << 62;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // Capped before the multiplication: a long run of digits must not wrap round to a small number.
    const unsigned digit = static_cast<unsigned>(s[i] - '0');
    // The test is the same as v*10+digit > kCap. Once saturated, v stays at kCap for any further
    // digits, so a negative result is at most -2^62.
    v = v > (kCap - digit) / 10 ? kCap : v * 10 + digit;
    ++i;
  }
  // A sign with no digits gives ok false and returns 0.
  if (ok) *ok = i > start;
  return negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
}

bool ParseCrc(std::string_view s, std::uint32_t& crc) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  const std::size_t start = i;
  std::uint32_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10u + static_cast<std::uint32_t>(s[i++] - '0');
  if (i == start) return false;
  crc = negative ? 0u - v : v;
  return true;
}

bool IsOkLine(std::string_view line) { return Trim(line, TrimSet::Controls) == "OK"; }
bool IsCmeErrorLine(std::string_view line) { return Trim(line, TrimSet::Controls).starts_with("+CME ERROR:"); }
// "ERROR" may be anywhere in the line, so "+CME ERROR:" lines also count.
bool HasError(std::string_view line) { return line.find("ERROR") != std::string_view::npos; }

long long CmeErrorCode(std::string_view line) {
  line = Trim(line, TrimSet::Controls);
  if (!line.starts_with("+CME ERROR:")) return -1;
  bool ok = false;
  // 11 is the length of "+CME ERROR:".
  const std::int64_t code = LeadingNumber(line.substr(11), &ok);
  return ok ? code : -1;
}

}  // namespace korvan::at
