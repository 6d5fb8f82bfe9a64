#include "phoneproto/block_parser.h"

#include <algorithm>

#include "core/crc32.h"
#include "platform/text.h"

namespace korvan::at {
namespace {

constexpr std::string_view kTag = "+FSFR:";
constexpr std::size_t kEasy2BinaryHeader = 12;
constexpr std::size_t kMaxTrailerLine = 16;
// Blanks, a sign and the digits of one number of a block header; a longer one is no number.
constexpr std::size_t kMaxNumberText = 24;

std::string WithoutAll(std::string_view text, std::string_view pattern) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    std::size_t hit = text.find(pattern, at);
    out.append(text.substr(at, hit == std::string_view::npos ? std::string_view::npos : hit - at));
    if (hit == std::string_view::npos) return out;
    at = hit + pattern.size();
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks, an optional sign, digits, blanks: nothing else.
bool IsNumberText(std::string_view f) {
  std::size_t i = 0;
  while (i < f.size() && IsBlank(f[i])) ++i;
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < f.size() && IsDigit(f[i])) ++i;
  if (i == digits) return false;
  while (i < f.size() && IsBlank(f[i])) ++i;
  return i == f.size();
}

// Where a block header in the making stands, from the text after its tag.
struct BlockHeaderScan {
  enum class Verdict { More, Bad, Done };
  Verdict verdict = Verdict::More;
  std::int64_t length = 0;
  bool hasCrc = false;
  std::uint32_t crc = 0;
};
using Verdict = BlockHeaderScan::Verdict;

// The number that starts at `at` and ends at the first of `ends`: Done leaves `at` past that
// end, `number` the text before it and `end` the character that ended it.
Verdict NextNumber(std::string_view text, std::size_t& at, std::string_view ends, std::string_view& number, char& end) {
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (ends.find(c) != std::string_view::npos) {
      number = text.substr(at, i - at);
      end = c;
      at = i + 1;
      return IsNumberText(number) ? Verdict::Done : Verdict::Bad;
    }
    if (i - at >= kMaxNumberText || !(IsDigit(c) || IsBlank(c) || c == '+' || c == '-')) return Verdict::Bad;
  }
  return Verdict::More;
}

// A block header is its length L, then either "," and the block number with its "," (the
// fixed-width header "+FSFR: LLLLL,NNNNN,") or a line end (the line "+FSFR: L"); D500 phones
// put the block's CRC-32 and "," after either. The verdict is Done at the header's last byte,
// so the data that follows is never taken for header text.
BlockHeaderScan ScanBlockHeader(std::string_view text, bool withCrc) {
  BlockHeaderScan scan;
  std::size_t at = 0;
  std::string_view number;
  char end = 0;
  if ((scan.verdict = NextNumber(text, at, ",\r\n", number, end)) != Verdict::Done) return scan;
  scan.length = LeadingNumber(number);
  if (end == ',') {
    if ((scan.verdict = NextNumber(text, at, ",", number, end)) != Verdict::Done) return scan;
  } else if (end == '\r') {
    // The line ends CR LF (or LF alone).
    if (at == text.size() || text[at] != '\n') {
      scan.verdict = at == text.size() ? Verdict::More : Verdict::Bad;
      return scan;
    }
    ++at;
  }
  if (!withCrc) return scan;
  if ((scan.verdict = NextNumber(text, at, ",", number, end)) != Verdict::Done) return scan;
  scan.hasCrc = ParseCrc(number, scan.crc);
  return scan;
}

}  // namespace

std::size_t LineSplitter::Feed(std::string_view bytes,
                               const std::function<bool(std::string_view, bool)>& line) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t lf = bytes.find('\n', i);
    const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    const std::size_t room = maxLength_ + 1 > partial_.size() ? maxLength_ + 1 - partial_.size() : 0;
    if (end - i > room) {
      // No end within the limit: what there is goes out as one overlong line.
      partial_.append(bytes.substr(i, room));
      i += room;
      std::string taken;
      taken.swap(partial_);
      if (!line(taken, true)) return i;
      continue;
    }
    partial_.append(bytes.substr(i, end - i));
    if (lf == std::string_view::npos) return bytes.size();
    i = lf + 1;
    std::string taken;
    taken.swap(partial_);
    while (!taken.empty() && taken.back() == '\r') taken.pop_back();
    if (!line(taken, false)) return i;
  }
  return i;
}

ReplyCollector::ReplyCollector(std::string command, std::size_t maxBytes)
    : command_(std::move(command)), maxBytes_(maxBytes) {}

void ReplyCollector::Feed(std::string_view bytes, std::string& toSend) {
  if (done_) return;
  lines_.Feed(bytes, [&](std::string_view raw, bool overlong) {
    bytes_ += raw.size() + 2;
    ++lineCount_;
    std::string line(raw);
    if (!overlong && line.ends_with(kBlockEnd)) {
      toSend += CommandLine(kHandshake);
      line = WithoutAll(line, kBlockEnd);
    }
    if (line == command_) return true;  // the echo
    const std::string_view t = Trim(line, TrimSet::Controls);
    if (t == "OK" || t == "ERROR" || IsCmeErrorLine(t)) {
      status_ = std::string(t);
      done_ = true;
      return false;
    }
    if (bytes_ > maxBytes_) {
      status_ = "ERROR";  // a reply no command has: the phone is not speaking the protocol
      done_ = true;
      return false;
    }
    body_.push_back(std::move(line));
    return true;
  });
}

AtReply ReplyCollector::Finish(std::string_view unfinished) const {
  AtReply reply;
  reply.status = done_ ? status_ : std::string(unfinished);
  std::string body;
  for (const auto& l : body_) {
    if (l == std::string(kHandshake)) continue;
    body += l;
    body += kCrLf;
    reply.lines.push_back(l);
  }
  reply.body = std::string(Trim(body, TrimSet::Controls));
  return reply;
}

FileReadParser::FileReadParser(Profile profile, ReadVariant variant, DataSink sink, ReadLimits limits)
    : profile_(profile), variant_(variant), sink_(std::move(sink)), limits_(limits) {
  Crc32Init(fileState_);
}

void FileReadParser::Feed(std::string_view bytes, std::string& toSend) {
  Feed(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), toSend);
}

void FileReadParser::Finish(ReadOutcome outcome, std::string result) {
  outcome_ = outcome;
  result_ = std::move(result);
}

void FileReadParser::FinishOk() {
  if (!headerSeen_) return Finish(ReadOutcome::SizeMismatch, "no file header");
  if (received_ != size_)
    return Finish(ReadOutcome::SizeMismatch,
                  "got " + std::to_string(received_) + " of " + std::to_string(size_) + " bytes");
  if (crcMismatch_) return Finish(ReadOutcome::CrcMismatch, "block checksum mismatch");
  std::uint32_t whole = fileState_;
  whole = ~whole;
  if (headerHasCrc_ && whole != headerCrc_) return Finish(ReadOutcome::CrcMismatch, "file checksum mismatch");
  Finish(ReadOutcome::Ok, "OK");
}

// A whole line while no block is open: the file header, a final status, or anything else
// (the echo, junk), which is skipped.
void FileReadParser::TakeLine(std::string_view line, std::string& toSend) {
  const std::string_view t = Trim(line, TrimSet::Controls);
  if (t == "OK") return FinishOk();
  if (t.starts_with("AT")) return;  // the echo, whatever the name holds
  const bool korvan = variant_ == ReadVariant::Korvan;
  const bool header = state_ == State::Header && t.starts_with(korvan ? kTag : std::string_view("+FSFR: "));
  if (!header) {
    if (HasError(t)) Finish(ReadOutcome::PhoneError, std::string(t));
    return;
  }
  std::string_view text = t.substr(kTag.size());
  if (text.ends_with(kBlockEnd)) text.remove_suffix(kBlockEnd.size());
  else if (korvan) return;
  const std::vector<std::string> fields = SplitFields(text);
  bool ok = false;
  const std::int64_t size = fields.size() > 5 ? LeadingNumber(fields[5], &ok) : -1;
  if (!ok || size < 0) return Finish(ReadOutcome::BadReply, "bad file size");
  if (static_cast<std::uint64_t>(size) > limits_.maxFileSize) return Finish(ReadOutcome::TooLarge, "file too large");
  size_ = static_cast<std::uint64_t>(size);
  headerName_ = fields.size() > 1 ? fields[1] : std::string();
  // D500 phones check per block instead.
  headerHasCrc_ = profile_ != Profile::D500 && fields.size() > 10 && ParseCrc(fields[10], headerCrc_);
  headerSeen_ = true;
  state_ = State::Between;
  toSend += CommandLine(kHandshake);
}

bool FileReadParser::ParseBlockHeader() {
  // pending_ begins with the tag.
  if (profile_ == Profile::Easy2) {
    if (pending_.size() < kTag.size() + kEasy2BinaryHeader) return false;
    const auto* b = reinterpret_cast<const std::uint8_t*>(pending_.data() + kTag.size());
    blockLeft_ = std::uint64_t(b[0]) | std::uint64_t(b[1]) << 8 | std::uint64_t(b[2]) << 16 | std::uint64_t(b[3]) << 24;
    blockHasCrc_ = false;
  } else {
    const BlockHeaderScan scan = ScanBlockHeader(std::string_view(pending_).substr(kTag.size()), profile_ == Profile::D500);
    if (scan.verdict == BlockHeaderScan::Verdict::More) return false;
    if (scan.verdict == BlockHeaderScan::Verdict::Bad) {
      Finish(ReadOutcome::BadReply, "bad block header");
      return false;
    }
    if (scan.length < 0) {
      Finish(ReadOutcome::BadReply, "bad block length");
      return false;
    }
    blockLeft_ = static_cast<std::uint64_t>(scan.length);
    blockHasCrc_ = scan.hasCrc;
    blockCrc_ = scan.crc;
  }
  if (blockLeft_ > size_ - received_ || blockLeft_ > limits_.maxBlock) {
    Finish(ReadOutcome::BadReply, "bad block length");
    return false;
  }
  pending_.clear();
  Crc32Init(blockState_);
  state_ = State::Data;
  return true;
}

void FileReadParser::Feed(std::span<const std::uint8_t> bytes, std::string& toSend) {
  std::size_t i = 0;
  const char* chars = reinterpret_cast<const char*>(bytes.data());
  while (i < bytes.size() && !done()) {
    switch (state_) {
      case State::Header:
      case State::Between: {
        const char c = chars[i];
        if (state_ == State::Between && pending_.empty() && (c == '\r' || c == '\n')) {
          ++i;
          break;
        }
        pending_.push_back(c);
        ++i;
        if (state_ == State::Between && pending_.size() <= kTag.size() && pending_ == kTag.substr(0, pending_.size())) {
          if (pending_.size() == kTag.size()) state_ = State::BlockHeader;
          break;
        }
        if (c == '\n') {
          std::string line;
          line.swap(pending_);
          line.pop_back();
          TakeLine(line, toSend);
        } else if (pending_.size() > limits_.maxLine) {
          Finish(ReadOutcome::BadReply, "overlong line");
        }
        break;
      }
      case State::BlockHeader:
        pending_.push_back(chars[i++]);
        (void)ParseBlockHeader();
        break;
      case State::Data: {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(blockLeft_, bytes.size() - i));
        if (n > 0) {
          const std::span<const std::uint8_t> piece = bytes.subspan(i, n);
          Crc32Update(blockState_, piece.data(), n);
          Crc32Update(fileState_, piece.data(), n);
          if (!sink_(piece)) {
            Finish(ReadOutcome::SinkFailed, "the data could not be stored");
            break;
          }
          received_ += n;
          blockLeft_ -= n;
          i += n;
        }
        if (blockLeft_ == 0) state_ = State::Trailer;
        break;
      }
      case State::Trailer: {
        const char c = chars[i++];
        pending_.push_back(c);
        bool complete = false;
        if (variant_ == ReadVariant::Korvan) {
          const std::string want = std::string(kBlockEnd) + std::string(kCrLf);
          if (pending_ != std::string_view(want).substr(0, pending_.size())) {
            Finish(ReadOutcome::BadReply, "block without its end mark");
            break;
          }
          complete = pending_.size() == want.size();
        } else {
          // Its line reader ends a line at CR or LF, so the block is answered at the trailer's CR.
          if (c == '\n' || c == '\r') {
            if (Trim(pending_, TrimSet::Controls).empty()) pending_.clear();  // an empty line is not the trailer
            else complete = true;
          } else if (pending_.size() > kMaxTrailerLine) {
            Finish(ReadOutcome::BadReply, "block without its end mark");
            break;
          }
        }
        if (!complete) break;
        pending_.clear();
        std::uint32_t got = blockState_;
        got = ~got;
        if (blockHasCrc_ && got != blockCrc_) crcMismatch_ = true;
        ++blocks_;
        state_ = State::Between;
        toSend += CommandLine(kHandshake);
        break;
      }
    }
  }
}

WriteLine ClassifyWriteLine(std::string_view line) {
  const std::string_view t = Trim(line, TrimSet::Controls);
  if (t.empty() || t.starts_with("AT")) return WriteLine::Ignore;
  if (t == kHandshake || t == ">") return WriteLine::Prompt;
  if (t == "OK") return WriteLine::Ok;
  if (HasError(t)) return WriteLine::Error;
  return WriteLine::Other;
}

}  // namespace korvan::at
