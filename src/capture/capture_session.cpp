/*
 * Drives one phone screen capture over an AT command line. Run opens the port through the opener,
 * checks the maker, reads the model and looks up its screen geometry and folder in the model list.
 * It then has the phone save its screen, optionally starts PIMS, changes folder, reads
 * screenshot.raw through a FileReadParser, deletes it and shows the frame. Every message, status
 * and progress step goes to the CaptureUi, and every return from Run passes through ResetLink,
 * which detaches the link before dropping the channel.
 */
#include "capture/capture_session.h"

#include <algorithm>
#include <charconv>

#include "capture/capture_texts.h"
#include "capture/frame.h"
#include "capture/model_list.h"
#include "core/crc32.h"
#include "platform/prompter.h"
#include "platform/cp1251.h"
#include "platform/text.h"

namespace snapvale {
namespace {

using korvan::mb::IconError;
using korvan::mb::IconInformation;

// Line length limits: the short one for echoes and status replies, the long one for file replies
// and for the SOS and FSIF output.
constexpr std::size_t kShortLine = 512;
constexpr std::size_t kLongLine = 4096;
// How long each raw piece of a file read may take before the read is given up.
constexpr int kFileWaitMs = 5000;
constexpr std::string_view kHandshake = "##>";

std::string Quoted(const std::string& cp1251) { return "\"" + korvan::Cp1251ToUtf8(cp1251) + "\""; }

bool IsCmeError(std::string_view line) { return line.starts_with("+CME ERROR:"); }

bool IsFinalStatus(std::string_view line) { return line == "OK" || line == "ERROR" || IsCmeError(line); }

const char* PortReason(SerialOpenError why) {
  switch (why) {
    case SerialOpenError::NotFound: return text::kPortNotFound;
    case SerialOpenError::NoPermission: return text::kPortNoPermission;
    case SerialOpenError::Busy: return text::kPortBusy;
    case SerialOpenError::NotATerminal: return text::kPortNotTerminal;
    case SerialOpenError::UnsupportedSpeed: return text::kPortBadSpeed;
    case SerialOpenError::None:
    case SerialOpenError::Other: break;
  }
  return text::kPortOther;
}

// Blanks and control characters around a field, and one pair of quotes.
std::string_view TrimField(std::string_view f) {
  // For example, a field of quote, abc, quote becomes abc; a lone quote is kept, since a pair
  // needs two characters.
  f = korvan::Trim(f, korvan::TrimSet::Controls);
  if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
  return f;
}

// Field text behind the n-th comma of `s` (up to the next comma).
bool FieldAfterComma(std::string_view s, int n, std::string_view& field) {
  // With s = "a,b,c": n = 0 gives a, n = 1 gives b, n = 2 gives c (to the end, as no comma
  // follows), and n = 3 returns false with `field` untouched.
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

}  // namespace

bool ParseUnsigned32(std::string_view s, std::uint32_t& value) { return korvan::at::ParseCrc(s, value); }

long long CmeCode(std::string_view line) {
  const std::size_t colon = line.find(':');
  // No colon gives 0; otherwise the result is the number LeadingNumber reads from the text after
  // the first colon.
  return colon == std::string_view::npos ? 0 : korvan::at::LeadingNumber(line.substr(colon + 1));
}

FsfrHeader ParseFsfrHeader(std::string_view line) {
  FsfrHeader h;
  // The first seven characters are skipped, or the whole line when it is shorter; without both
  // quotes, quotesOk stays false and every other field keeps its default.
  std::string_view rest = line.substr(std::min<std::size_t>(7, line.size()));
  std::size_t open = rest.find('"');
  if (open == std::string_view::npos) return h;
  std::size_t close = rest.find('"', open + 1);
  if (close == std::string_view::npos) return h;
  h.quotesOk = true;
  h.name = std::string(rest.substr(open + 1, close - open - 1));
  std::string_view tail = rest.substr(close + 1);
  std::string_view field;
  // Fields count from the closing quote: in a tail of ,a,b,c,1234 the fourth comma's field is
  // 1234; a field without digits leaves hasSize false and size -1.
  if (FieldAfterComma(tail, 4, field)) {
    bool digits = false;
    h.size = korvan::at::LeadingNumber(field, &digits);
    h.hasSize = digits;
    if (!digits) h.size = -1;
  }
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
  // The link lets go of the channel before it is freed, so it never holds a freed pointer.
  link_.Attach(nullptr);
  channel_.reset();
  ui_.SetBusy(false);
  ui_.SetModel(text::kIdleModel);
}

// Always false, so a caller can return Fail(...) directly as its own failure.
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

void ScreenCapture::NoAnswer() {
  ui_.SetStatus(text::kNoAnswer);
  ResetLink();
}

std::string ScreenCapture::WithCmeCode(std::string_view message, std::string_view line) {
  std::string box(message);
  if (IsCmeError(line)) box += std::string(text::kErrorCode) + std::to_string(CmeCode(line)) + ".";
  return box;
}

CaptureOutcome ScreenCapture::Run(const std::string& port, const std::string& baudText) {
  CaptureOutcome out;
  ui_.SetBusy(true);
  // The speed stays 115200 unless the whole of baudText parses as an int: 57600 is taken, while
  // 57600x or an empty text keeps 115200.
  int speed = 115200;
  {
    int v = 0;
    auto [p, ec] = std::from_chars(baudText.data(), baudText.data() + baudText.size(), v);
    if (ec == std::errc() && p == baudText.data() + baudText.size() && !baudText.empty()) speed = v;
  }
  SerialOpenError why = SerialOpenError::Other;
  channel_ = opener_ ? opener_(port, speed, why) : nullptr;
  if (!channel_) {
    ui_.SetStatus(text::kPortNotOpened);
    ui_.ShowMessage(std::string(text::kCannotOpenPort) + korvan::Cp1251ToUtf8(port) + ": " + PortReason(why) + ".",
                    IconError);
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
    NoAnswer();
    return out;
  }
  // The maker is checked only when the first line is the command's echo; a maker reply that does
  // not come within 3000 ms lets the run go on unchecked.
  if (line.starts_with("AT+CGMI")) {
    if (link_.ReadLine(line, 3000, kShortLine) && line != "SAMSUNG") {
      Fail(text::kNotSamsung, IconInformation);
      return out;
    }
  }
  ReadUntilOk(3000, kShortLine);

  std::string model;
  // Reset on every run, with the root as the phone folder unless the model list gives another.
  values_ = korvan::ScreenshotModel{};
  values_.path = "/";
  link_.SendCommand("AT+CGMM");
  if (!link_.ReadLine(line, 1000, kShortLine)) {
    NoAnswer();
    return out;
  }
  if (line.starts_with("AT+CGMM")) {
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
  // A model list that cannot be read leaves the defaults set above.
  if (ReadModelFile(modelListPath_, lines)) LookupModel(lines, model, values_);
  out.values = values_;
  // A screen the frame cannot hold would be fetched and erased for nothing.
  if (!FrameGeometryFits(values_.width, values_.height, values_.bpp)) {
    Fail(std::string(text::kScreenTooLarge) + korvan::Cp1251ToUtf8(model) + ", " + std::to_string(values_.width) +
             " x " + std::to_string(values_.height) + ".",
         IconError);
    return out;
  }

  ui_.SetStatus(text::kSavingScreen);
  ui_.Pump();
  link_.SendCommand("AT+SOS");
  if (!link_.ReadLine(line, 3000, kShortLine)) {
    NoAnswer();
    return out;
  }
  // A refused AT+SOS leaves whatever older screenshot.raw lies on the phone: never fetch that.
  while (!IsFinalStatus(line) && link_.ReadLine(line, 1000, kLongLine)) {
  }
  // Only a final reply other than ERROR or a CME error goes on to the fetch; the box carries the
  // CME code when there is one.
  if (line == "ERROR" || IsCmeError(line)) {
    Fail(WithCmeCode(text::kScreenNotSaved, line), IconError);
    return out;
  }

  // AT+FSIF is sent only when the looked-up values ask for PIMS; beyond a first line arriving, its
  // reply is not checked.
  if (values_.pims) {
    ui_.SetStatus(text::kInitPims);
    ui_.Pump();
    link_.SendCommand("AT+FSIF");
    if (!link_.ReadLine(line, 3000, kShortLine)) {
      NoAnswer();
      return out;
    }
    ReadUntilOk(1000, kLongLine);
  }

  std::vector<std::uint8_t> data;
  // The file is read only after the folder change succeeds; the delete's result is ignored, and
  // the frame is shown and drawn set only when the read succeeded.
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
    NoAnswer();
    return false;
  }
  if (!line.starts_with("AT+FSCD")) {
    ui_.SetStatus(text::kBadReplyStatus);
    return false;
  }
  bool refused = false;
  // An OK anywhere in the reply wins, even after an ERROR; a CME error ends at once with its code
  // in a box.
  while (link_.ReadLine(line, 1000, kShortLine)) {
    if (line == "OK") {
      ui_.SetStatus(text::kDone);
      return true;
    }
    if (line == "ERROR") {
      // The phone may still say OK; wait out the limit as before giving up.
      ui_.SetStatus(text::kNotSupported);
      refused = true;
    }
    if (IsCmeError(line)) {
      ui_.ShowMessage(WithCmeCode(std::string(text::kDirFailed) + korvan::Cp1251ToUtf8(path) + ".", line), IconError);
      ui_.SetStatus("");
      return false;
    }
  }
  if (refused)
    ui_.ShowMessage(std::string(text::kDirFailed) + korvan::Cp1251ToUtf8(path) + ".", IconError);
  else
    ui_.SetStatus(text::kNoAnswer);
  return false;
}

bool ScreenCapture::PhoneDeleteFile(const std::string& name) {
  if (name.empty()) return false;
  ui_.SetStatus(std::string(text::kDeleting) + korvan::Cp1251ToUtf8(name));
  ui_.Pump();
  // For a name abc the command is AT+FSFE=-1,"abc", and the first reply line must begin with that
  // whole echo.
  const std::string command = "AT+FSFE=-1," + Quoted(name);
  link_.SendCommand(command);
  std::string line;
  if (!link_.ReadLine(line, 1000, kShortLine)) {
    ui_.SetStatus(text::kNoAnswer);
    ResetLink();
    return false;
  }
  if (!line.starts_with(command)) return Fail(text::kBadReply, IconError);
  while (link_.ReadLine(line, 1000, kShortLine)) {
    if (line == "OK") {
      ui_.SetStatus(text::kDone);
      return true;
    }
    if (line.starts_with("+CME ERROR:")) {
      const long long code = CmeCode(line);
      // CME code 11 shows the file-not-found text; any other code is shown as its number.
      ui_.ShowMessage(std::string(text::kError) + (code == 11 ? std::string(text::kFileNotFound) : std::to_string(code)),
                      IconError);
      ui_.SetStatus("");
      return false;
    }
  }
  // A reply that runs out without OK or a CME error returns false and leaves the deleting status
  // shown.
  return false;
}

bool ScreenCapture::FinishRead(const korvan::at::FileReadParser& parser) {
  using korvan::at::ReadOutcome;
  // Ok resets the progress; phone errors and checksum faults leave the link open, and every other
  // outcome goes through Fail, which resets it.
  switch (parser.outcome()) {
    case ReadOutcome::Ok:
      ui_.SetStatus(text::kDone);
      ui_.ResetProgress();
      return true;
    case ReadOutcome::PhoneError: {
      const std::string& line = parser.result();
      if (IsCmeError(line)) {
        const long long code = CmeCode(line);
        ui_.ShowMessage(
            std::string(text::kError) + (code == 2000 ? std::string(text::kFileNotFound) : std::to_string(code)),
            IconError);
        ui_.SetStatus("");
        return false;
      }
      // A bare "ERROR": the phone refused the read.
      ui_.SetStatus(text::kNotSupported);
      return false;
    }
    case ReadOutcome::SizeMismatch:  // "OK" before every announced byte, or without a header
    case ReadOutcome::CrcMismatch:
      ui_.ShowMessage(text::kChecksum, IconError);
      ui_.SetStatus("");
      return false;
    case ReadOutcome::Running:
    case ReadOutcome::BadReply:
    case ReadOutcome::TooLarge:
    case ReadOutcome::SinkFailed: break;
  }
  return Fail(text::kBadReply, IconError);
}

bool ScreenCapture::PhoneReadFile(const std::string& name, std::vector<std::uint8_t>& data) {
  data.clear();
  // Wraps each result: a false one resets and hides the progress and clears any bytes already
  // gathered, while true passes through.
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
  std::string& line = line_;
  if (!link_.ReadLine(line, 1000, kLongLine)) {
    NoAnswer();
    return failed(false);
  }
  if (!line.starts_with(command)) return failed(Fail(text::kBadReply, IconError));

  namespace at = korvan::at;
  at::ReadLimits limits;
  // The size decides the memory taken: what cannot be a frame is refused before any block.
  limits.maxFileSize = kMaxCaptureFile;
  // With the D500 profile a block may hold two bytes less than kD500BlockBuffer; otherwise one
  // block may be as large as the whole file limit.
  limits.maxBlock = values_.genD500 ? kD500BlockBuffer - 2 : kMaxCaptureFile;
  limits.maxLine = kLongLine;
  at::FileReadParser parser(values_.genD500 ? at::Profile::D500 : at::Profile::Plain, at::ReadVariant::Snapvale,
                            [&](std::span<const std::uint8_t> bytes) {
                              data.insert(data.end(), bytes.begin(), bytes.end());
                              return true;
                            },
                            limits);
  bool headerChecked = false;
  std::uint64_t shown = 0;
  while (!parser.done()) {
    // A phone that falls silent or hangs up anywhere in the read is reported.
    const std::size_t n = link_.ReadSome(piece_.data(), piece_.size(), kFileWaitMs);
    // No bytes within kFileWaitMs ends the read with the no-answer box and a reset link.
    if (n == 0) return failed(Fail(text::kNoAnswerBox, IconError));
    handshakes_.clear();
    parser.Feed(std::span<const std::uint8_t>(piece_.data(), n), handshakes_);
    // Checked once, when the header first appears: its name, turned back into cp1251, must be the
    // one asked for, and its size then sets the reservation and the progress range.
    if (parser.headerSeen() && !headerChecked) {
      headerChecked = true;
      const korvan::Cp1251Conversion asked = korvan::Utf8ToCp1251(parser.headerName());
      if (!asked.ok() || asked.text != name) return failed(Fail(text::kBadName, IconError));
      data.reserve(static_cast<std::size_t>(parser.size()));
      ui_.ShowProgress(static_cast<long long>(parser.size()));
    }
    // Progress moves by the new bytes only: received counts of 1000 then 2500 step it by 1000 and
    // then 1500.
    if (parser.received() > shown) {
      ui_.StepProgress(static_cast<long long>(parser.received() - shown));
      shown = parser.received();
    }
    // One handshake per whole five bytes from this feed: 10 bytes send two and 7 send one, and the
    // rest are dropped, since the list is cleared before each feed.
    for (std::size_t k = 0; k < handshakes_.size() / 5; ++k) link_.SendCommand(kHandshake);
  }
  return failed(FinishRead(parser));
}

}  // namespace snapvale
