#include "capture/capture_session.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <zlib.h>

#include "capture/capture_texts.h"
#include "capture/model_list.h"
#include "platform/prompter.h"
#include "platform/cp1251.h"

namespace snapvale {
namespace {

using korvan::mb::IconError;
using korvan::mb::IconInformation;

constexpr std::size_t kShortLine = 512;
constexpr std::size_t kLongLine = 4096;
constexpr std::size_t kBlockHeaderLine = 19;
constexpr std::size_t kTrailerLine = 16;
constexpr int kFileWaitMs = 5000;

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string Quoted(const std::string& cp1251) { return "\"" + korvan::Cp1251ToUtf8(cp1251) + "\""; }

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most UINT_MAX bytes per call; a file here is far smaller.
  crc = crc32(crc, data, static_cast<uInt>(size));
  return static_cast<std::uint32_t>(crc);
}

bool IsFinalStatus(std::string_view line) {
  return line == "OK" || line == "ERROR" || StartsWith(line, "+CME ERROR:");
}

// Blanks and control characters around a field, and one pair of quotes.
std::string_view TrimField(std::string_view f) {
  auto junk = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!f.empty() && junk(f.front())) f.remove_prefix(1);
  while (!f.empty() && junk(f.back())) f.remove_suffix(1);
  if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
  return f;
}

// Field text behind the n-th comma of `s` (up to the next comma).
bool FieldAfterComma(std::string_view s, int n, std::string_view& field) {
  std::size_t at = 0;
  for (int k = 0; k < n; ++k) {
    at = s.find(',', at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  std::size_t end = s.find(',', at);
  field = TrimField(s.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
  return true;
}

// Leading blanks, an optional sign and decimal digits; false without digits.
bool ParseSigned64(std::string_view s, long long& value) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::size_t start = i;
  unsigned long long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (v < (1ULL << 62)) v = v * 10 + static_cast<unsigned>(s[i] - '0');
    ++i;
  }
  if (i == start) return false;
  value = negative ? -static_cast<long long>(std::min<unsigned long long>(v, 1ULL << 62))
                   : static_cast<long long>(std::min<unsigned long long>(v, 1ULL << 62));
  return true;
}

}  // namespace

bool ParseUnsigned32(std::string_view s, std::uint32_t& value) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::size_t start = i;
  std::uint32_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10u + static_cast<std::uint32_t>(s[i++] - '0');
  if (i == start) return false;
  value = negative ? 0u - v : v;
  return true;
}

long long CmeCode(std::string_view line) {
  std::size_t colon = line.find(':');
  long long code = 0;
  if (colon != std::string_view::npos) (void)ParseSigned64(line.substr(colon + 1), code);
  return code;
}

FsfrHeader ParseFsfrHeader(std::string_view line) {
  FsfrHeader h;
  std::string_view rest = line.substr(std::min<std::size_t>(7, line.size()));
  std::size_t open = rest.find('"');
  if (open == std::string_view::npos) return h;
  std::size_t close = rest.find('"', open + 1);
  if (close == std::string_view::npos) return h;
  h.quotesOk = true;
  h.name = std::string(rest.substr(open + 1, close - open - 1));
  std::string_view tail = rest.substr(close + 1);
  std::string_view field;
  if (FieldAfterComma(tail, 4, field)) h.hasSize = ParseSigned64(field, h.size);
  if (FieldAfterComma(tail, 9, field)) h.hasCrc = ParseUnsigned32(field, h.crc);
  return h;
}

ScreenCapture::ScreenCapture(CaptureUi& ui, Clock& clock, PortOpener opener, std::filesystem::path modelListPath)
    : ui_(ui), clock_(clock), opener_(std::move(opener)), modelListPath_(std::move(modelListPath)), link_(clock) {}

void ScreenCapture::AttachChannel(std::unique_ptr<ByteChannel> channel) {
  channel_ = std::move(channel);
  link_.Attach(channel_.get());
}

void ScreenCapture::ResetLink() {
  link_.Attach(nullptr);
  channel_.reset();
  ui_.SetBusy(false);
  ui_.SetModel(text::kIdleModel);
}

bool ScreenCapture::Fail(std::string_view box, unsigned icon) {
  ui_.ShowMessage(box, icon);
  ui_.SetStatus("");
  ResetLink();
  return false;
}

void ScreenCapture::ReadUntilOk(int limitMs, std::size_t maxLength) {
  std::string line;
  while (link_.ReadLine(line, limitMs, maxLength))
    if (line == "OK") return;
}

CaptureOutcome ScreenCapture::Run(const std::string& port, const std::string& baudText) {
  CaptureOutcome out;
  ui_.SetBusy(true);
  int speed = 115200;
  {
    int v = 0;
    auto [p, ec] = std::from_chars(baudText.data(), baudText.data() + baudText.size(), v);
    if (ec == std::errc() && p == baudText.data() + baudText.size() && !baudText.empty()) speed = v;
  }
  channel_ = opener_ ? opener_(port, speed) : nullptr;
  if (!channel_) {
    ResetLink();
    return out;
  }
  link_.Attach(channel_.get());
  std::string line;

  ui_.SetStatus(text::kInitPhone);
  ui_.Pump();
  link_.SendCommand("ATZ");
  ReadUntilOk(1000, kShortLine);

  ui_.SetStatus(text::kGettingModel);
  ui_.Pump();
  link_.SendCommand("AT+CGMI");
  if (!link_.ReadLine(line, 1000, kShortLine)) {
    ui_.SetStatus(text::kNoAnswer);
    ResetLink();
    return out;
  }
  if (StartsWith(line, "AT+CGMI")) {
    if (link_.ReadLine(line, 3000, kShortLine) && line != "SAMSUNG") {
      Fail(text::kNotSamsung, IconInformation);
      return out;
    }
  }
  ReadUntilOk(3000, kShortLine);

  std::string model;
  values_ = korvan::ScreenshotModel{};
  values_.path = "/";
  link_.SendCommand("AT+CGMM");
  if (!link_.ReadLine(line, 1000, kShortLine)) {
    ResetLink();
    return out;
  }
  if (StartsWith(line, "AT+CGMM")) {
    if (link_.ReadLine(line, 3000, kShortLine)) {
      model = line;
      ui_.SetModel(korvan::Cp1251ToUtf8(model));
    }
  }
  ReadUntilOk(3000, kShortLine);
  if (model.empty()) {
    Fail(text::kNoModel, IconError);
    return out;
  }
  out.model = model;

  std::vector<std::string> lines;
  if (ReadModelFile(modelListPath_, lines)) LookupModel(lines, model, values_);
  out.values = values_;

  ui_.SetStatus(text::kSavingScreen);
  link_.SendCommand("AT+SOS");
  if (!link_.ReadLine(line, 3000, kShortLine)) {
    ui_.SetStatus(text::kNoAnswer);
    ResetLink();
    return out;
  }
  ReadUntilOk(1000, kLongLine);

  if (values_.pims) {
    ui_.SetStatus(text::kInitPims);
    link_.SendCommand("AT+FSIF");
    if (!link_.ReadLine(line, 3000, kShortLine)) {
      ui_.SetStatus(text::kNoAnswer);
      ResetLink();
      return out;
    }
    ReadUntilOk(1000, kLongLine);
  }

  std::vector<std::uint8_t> data;
  if (PhoneChangeDir(values_.path) && PhoneReadFile("screenshot.raw", data)) {
    out.frame = data;
    (void)PhoneDeleteFile("screenshot.raw");
    ui_.ShowFrame(out.frame, values_.width, values_.height, values_.bpp);
    out.drawn = true;
    ui_.SetStatus(text::kDone);
  }
  ui_.HideProgress();
  ResetLink();
  return out;
}

bool ScreenCapture::PhoneChangeDir(const std::string& path) {
  if (path.empty()) return false;
  ui_.SetStatus(std::string(text::kChangingDir) + korvan::Cp1251ToUtf8(path));
  ui_.Pump();
  link_.SendCommand("AT+FSCD=" + Quoted(path));
  std::string line;
  if (!link_.ReadLine(line, 1000, kShortLine)) {
    ui_.SetStatus(text::kNoAnswer);
    ResetLink();
    return false;
  }
  if (!StartsWith(line, "AT+FSCD")) {
    ui_.SetStatus(text::kBadReplyStatus);
    return false;
  }
  while (link_.ReadLine(line, 1000, kShortLine)) {
    if (line == "OK") {
      ui_.SetStatus(text::kDone);
      return true;
    }
    if (line == "ERROR") ui_.SetStatus(text::kNotSupported);
  }
  return false;
}

bool ScreenCapture::PhoneDeleteFile(const std::string& name) {
  if (name.empty()) return false;
  ui_.SetStatus(std::string(text::kDeleting) + korvan::Cp1251ToUtf8(name));
  ui_.Pump();
  const std::string command = "AT+FSFE=-1," + Quoted(name);
  link_.SendCommand(command);
  std::string line;
  if (!link_.ReadLine(line, 1000, kShortLine)) {
    ui_.SetStatus(text::kNoAnswer);
    ResetLink();
    return false;
  }
  if (!StartsWith(line, command)) return Fail(text::kBadReply, IconError);
  while (link_.ReadLine(line, 1000, kShortLine)) {
    if (line == "OK") {
      ui_.SetStatus(text::kDone);
      return true;
    }
    if (StartsWith(line, "+CME ERROR:")) {
      const long long code = CmeCode(line);
      ui_.ShowMessage(std::string(text::kError) + (code == 11 ? std::string(text::kFileNotFound) : std::to_string(code)),
                      IconError);
      ui_.SetStatus("");
      return false;
    }
  }
  return false;
}

bool ScreenCapture::ReadPlainBlock(std::vector<std::uint8_t>& data, std::uint64_t offset, std::uint64_t length) {
  std::string trailer;
  return link_.ReadBytes(data.data() + offset, static_cast<std::size_t>(length), kFileWaitMs) &&
         link_.ReadLine(trailer, kFileWaitMs, kTrailerLine);
}

bool ScreenCapture::ReadD500Block(std::vector<std::uint8_t>& data, std::uint64_t offset, std::uint64_t length,
                                  bool& crcError) {
  // The caller made sure length + 2 fits the block buffer.
  std::vector<std::uint8_t> block(static_cast<std::size_t>(length) + 2);
  if (!link_.ReadBytes(block.data(), block.size(), kFileWaitMs)) return false;
  std::size_t commaAt = static_cast<std::size_t>(std::find(block.begin(), block.end(), ',') - block.begin());
  bool found = commaAt < block.size();
  while (!found) {
    // Each byte more is one more CRC digit; the block buffer bounds how many.
    if (block.size() >= kD500BlockBuffer) return false;
    std::uint8_t b;
    if (!link_.ReadBytes(&b, 1, kFileWaitMs)) return false;
    block.push_back(b);
    if (b == ',') {
      commaAt = block.size() - 1;
      found = true;
    }
  }
  if (commaAt == 0) return false;  // no CRC before the comma
  std::uint32_t blockCrc = 0;
  const bool crcOk = ParseUnsigned32(std::string_view(reinterpret_cast<const char*>(block.data()), commaAt), blockCrc);
  const std::size_t present = block.size() - commaAt - 1;  // at most length (commaAt >= 1)
  const std::size_t missing = static_cast<std::size_t>(length) - present;
  std::memcpy(data.data() + offset, block.data() + commaAt + 1, present);
  std::string trailer;
  if (!link_.ReadBytes(data.data() + offset + present, missing, kFileWaitMs) ||
      !link_.ReadLine(trailer, kFileWaitMs, kTrailerLine))
    return false;
  if (!crcOk || Crc32(data.data() + offset, static_cast<std::size_t>(length)) != blockCrc) crcError = true;
  return true;
}

bool ScreenCapture::FinishRead(const std::string& line, bool headerSeen, std::uint64_t offset, std::uint64_t size,
                               std::uint32_t crc, bool blockCrcError, const std::vector<std::uint8_t>& data) {
  if (line == "OK") {
    // A good file: a header came, every announced byte arrived and the checksums agree.
    bool good = headerSeen && offset == size;
    if (good) good = values_.genD500 ? !blockCrcError : Crc32(data.data(), data.size()) == crc;
    if (good) {
      ui_.SetStatus(text::kDone);
      ui_.ResetProgress();
      return true;
    }
    ui_.ShowMessage(text::kChecksum, IconError);
    ui_.SetStatus("");
    return false;
  }
  if (StartsWith(line, "+CME ERROR:")) {
    const long long code = CmeCode(line);
    ui_.ShowMessage(std::string(text::kError) + (code == 2000 ? std::string(text::kFileNotFound) : std::to_string(code)),
                    IconError);
    ui_.SetStatus("");
    return false;
  }
  // A bare "ERROR": the phone refused the read.
  ui_.SetStatus(text::kNotSupported);
  return false;
}

bool ScreenCapture::PhoneReadFile(const std::string& name, std::vector<std::uint8_t>& data) {
  data.clear();
  auto failed = [&](bool result) {
    if (!result) {
      ui_.ResetProgress();
      ui_.HideProgress();
      data.clear();
    }
    return result;
  };
  if (name.empty()) return false;
  ui_.SetStatus(std::string(text::kReading) + korvan::Cp1251ToUtf8(name));
  ui_.Pump();
  const std::string command = "AT+FSFR=-1," + Quoted(name);
  link_.SendCommand(command);
  std::string line;
  if (!link_.ReadLine(line, 1000, kLongLine)) {
    ui_.SetStatus(text::kNoAnswer);
    ResetLink();
    return failed(false);
  }
  if (!StartsWith(line, command)) return failed(Fail(text::kBadReply, IconError));

  bool headerSeen = false;
  std::uint64_t size = 0, offset = 0;
  std::uint32_t crc = 0;
  bool blockCrcError = false;
  for (;;) {
    // The header wait.
    if (!link_.ReadLine(line, kFileWaitMs, kLongLine)) return failed(false);
    if (IsFinalStatus(line)) return failed(FinishRead(line, headerSeen, offset, size, crc, blockCrcError, data));
    if (!StartsWith(line, "+FSFR: ")) continue;
    const FsfrHeader header = ParseFsfrHeader(line);
    if (!header.quotesOk) return failed(Fail(text::kBadReply, IconError));
    const korvan::Cp1251Conversion asked = korvan::Utf8ToCp1251(header.name);
    if (!asked.ok() || asked.text != name) return failed(Fail(text::kBadName, IconError));
    // The size decides the allocation: refuse what cannot be a frame before taking memory.
    if (!header.hasSize || header.size < 0 || static_cast<std::uint64_t>(header.size) > kMaxCaptureFile)
      return failed(Fail(text::kBadReply, IconError));
    size = static_cast<std::uint64_t>(header.size);
    crc = header.crc;
    offset = 0;
    blockCrcError = false;
    headerSeen = true;
    data.assign(static_cast<std::size_t>(size), 0);
    ui_.ShowProgress(static_cast<long long>(size));
    link_.SendCommand("##>");

    for (;;) {
      if (!link_.ReadLine(line, kFileWaitMs, kBlockHeaderLine)) return failed(false);
      if (IsFinalStatus(line)) return failed(FinishRead(line, headerSeen, offset, size, crc, blockCrcError, data));
      long long length = -1;
      if (line.size() <= 7 || !ParseSigned64(std::string_view(line).substr(7), length) || length < 0 ||
          static_cast<std::uint64_t>(length) > size - offset ||
          (values_.genD500 && static_cast<std::uint64_t>(length) + 2 > kD500BlockBuffer))
        return failed(Fail(text::kBadReply, IconError));
      const std::uint64_t l = static_cast<std::uint64_t>(length);
      const bool ok = values_.genD500 ? ReadD500Block(data, offset, l, blockCrcError) : ReadPlainBlock(data, offset, l);
      if (!ok) return failed(Fail(text::kNoAnswerBox, IconError));
      ui_.StepProgress(length);
      link_.SendCommand("##>");
      offset += l;
      if (offset == size) {
        if (!link_.ReadLine(line, kFileWaitMs, kLongLine)) return failed(false);
        if (IsFinalStatus(line)) return failed(FinishRead(line, headerSeen, offset, size, crc, blockCrcError, data));
        break;  // anything else: back to the header wait
      }
    }
  }
}

}  // namespace snapvale
