/*
 * Reads the hand-written exchange scripts into steps and key values, and replays one as a
 * PhoneLink. Send matches the PC's bytes one at a time against the PC steps, Receive hands out a
 * phone piece whole once every PC byte before it has matched, and a hang-up step closes the link.
 * The cursor at_, with offset_ inside a PC step, is the only state Send and Receive share, so the
 * client's calls must follow the script's order. Fail keeps the first mismatch only, and Failure
 * later reports it or the first step left unused.
 */
#include "phonelink/exchange_replay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "core/markup.h"

namespace korvan::testing {
namespace {

// The bytes a line's text stands for; false on an escape the format lacks.
bool Unescape(std::string_view text, std::string& out) {
  // Copies plain characters and turns each backslash escape into one byte. For example, "a\x0D\n"
  // gives 'a', byte 13 and a newline.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    // A backslash at the very end of the text has nothing to escape, so the line fails.
    if (++i == text.size()) return false;
    switch (text[i]) {
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case '\\': out.push_back('\\'); break;
      case 'x': {
        // Counts the characters left after the 'x'; fewer than two hex digits fails.
        if (text.size() - i - 1 < 2) return false;
        // An empty result from HexDigitsValue fails the line.
        const std::optional<std::uint32_t> byte = HexDigitsValue(text.substr(i + 1, 2));
        if (!byte) return false;
        out.push_back(static_cast<char>(*byte));
        // Steps over both digits; the loop's ++i then moves past the second one.
        i += 2;
        break;
      }
      // Any other escaped character fails.
      default: return false;
    }
  }
  return true;
}

// Strips trailing CR, space and tab so that CRLF files and trailing blanks add no bytes; leading
// blanks are kept.
std::string_view TrimmedEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string Exchange::Value(const std::string& key, const std::string& fallback) const {
  const auto it = values.find(key);
  return it == values.end() ? fallback : it->second;
}

Exchange ParseExchange(std::string_view text, std::string name) {
  Exchange e;
  e.name = std::move(name);
  int number = 0;
  // Parsing stops at the first error, and the steps read so far stay in `e`.
  while (!text.empty() && e.error.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    // A last line without a newline takes the rest of the text.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank and comment lines are counted too, so `number` and `where` name the file's own line.
    ++number;
    const std::string_view line = TrimmedEnd(raw);
    const std::string where = e.name + ":" + std::to_string(number) + ": ";
    // A line is a comment only when '#' is its first character, since leading blanks are not
    // trimmed.
    if (line.empty() || line.front() == '#') continue;
    if (line == "hang-up") {
      e.steps.push_back({ExchangeStep::kHangUp, {}, number});
      continue;
    }
    if (line.starts_with("> ") || line.starts_with("< ")) {
      // A merged PC run keeps the line number of its first line for messages.
      ExchangeStep step{line.front() == '>' ? ExchangeStep::kPc : ExchangeStep::kPhone, {}, number};
      if (!Unescape(line.substr(2), step.bytes)) {
        e.error = where + "an escape the format does not have";
        break;
      }
      // The PC's bytes are one run; the phone's pieces stay apart.
      if (step.kind == ExchangeStep::kPc && !e.steps.empty() && e.steps.back().kind == ExchangeStep::kPc)
        e.steps.back().bytes += step.bytes;
      else
        e.steps.push_back(std::move(step));
      continue;
    }
    // "key: value", or "key:" for an empty value.
    const std::size_t colon = line.ends_with(':') ? line.size() - 1 : line.find(": ");
    // A line with neither ": " nor a final ':' fails, and so does an empty key. For example,
    // "baud: 9600" gives key "baud" and value "9600".
    if (colon == std::string_view::npos || colon == 0) {
      e.error = where + "neither bytes, a value nor a comment: " + std::string(line);
      break;
    }
    // For "key:" the colon is the last character, so min(colon + 2, size) is the size and the
    // value is empty. A multimap keeps repeated keys in file order.
    e.values.emplace(std::string(line.substr(0, colon)), std::string(line.substr(std::min(colon + 2, line.size()))));
  }
  return e;
}

Exchange ReadExchangeFile(const std::filesystem::path& path) {
  // Binary mode keeps CR bytes, which TrimmedEnd then strips at line ends.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  Exchange e = ParseExchange(text.str(), path.stem().string());
  // A file that could not be opened replaces whatever parse error the empty text gave.
  if (!in) e.error = path.string() + ": cannot be read";
  return e;
}

std::vector<std::filesystem::path> ExchangeFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // Errors go to `ec` and end the loop, so a missing folder gives an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
  // Sorted so the exchanges always run in the same order.
  std::sort(files.begin(), files.end());
  return files;
}

std::string EscapeBytes(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else if (b < 0x20 || b > 0x7E) {
      // Five chars hold a backslash, 'x', two digits and the terminator.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Any path and baud rate open the link; neither is used.
Status ReplayLink::Open(const std::string&, int) {
  open_ = true;
  return Status::Ok();
}

void ReplayLink::Fail(const std::string& why) {
  // Only the first failure is kept; later calls leave it alone.
  if (failure_.empty()) failure_ = why;
}

bool ReplayLink::Send(std::string_view bytes) {
  if (!open_) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The line drops while the PC sends: the send fails as on a real port, and that is the script.
    if (at_ < steps_.size() && steps_[at_].kind == ExchangeStep::kHangUp) {
      ++at_;
      open_ = false;
      return false;
    }
    // Either the script is done or the phone speaks next, so the PC is out of turn. The message
    // quotes everything the PC still tried to send.
    if (at_ == steps_.size() || steps_[at_].kind != ExchangeStep::kPc) {
      const std::string rest(bytes.substr(i));
      if (at_ == steps_.size())
        Fail("after the end of the exchange the PC sent \"" + EscapeBytes(rest) + "\"");
      else
        Fail("line " + std::to_string(steps_[at_].line) + ": the PC sent \"" + EscapeBytes(rest) +
             "\" before the phone's \"" + EscapeBytes(steps_[at_].bytes) + "\"");
      open_ = false;
      return false;
    }
    const ExchangeStep& step = steps_[at_];
    // Each byte is compared to the next unsent byte of the current PC step, so one step may be
    // matched across several Send calls.
    if (bytes[i] != step.bytes[offset_]) {
      Fail("line " + std::to_string(step.line) + ": after \"" + EscapeBytes(step.bytes.substr(0, offset_)) +
           "\" the PC sent \"" + EscapeBytes(bytes.substr(i)) + "\" where the exchange has \"" +
           EscapeBytes(step.bytes.substr(offset_)) + "\"");
      open_ = false;
      return false;
    }
    // A finished step moves the cursor on and resets the offset, so the next byte starts the next
    // step.
    if (++offset_ == step.bytes.size()) {
      ++at_;
      offset_ = 0;
    }
  }
  return true;
}

// Each call returns at most one phone piece, whole, with its length; -1 means a closed or dropped
// link.
long ReplayLink::Receive(std::string& out, int waitMs) {
  if (!open_) return -1;
  // The piece is handed out only when the cursor has reached it, that is, after every PC byte
  // before it has matched.
  if (at_ < steps_.size() && steps_[at_].kind == ExchangeStep::kPhone) {
    out += steps_[at_].bytes;
    return static_cast<long>(steps_[at_++].bytes.size());
  }
  if (at_ < steps_.size() && steps_[at_].kind == ExchangeStep::kHangUp) {
    ++at_;
    open_ = false;
    return -1;
  }
  // The phone is silent: waiting for the PC, or done.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(waitMs, 0, 5)));
  return 0;
}

std::string ReplayLink::Failure() const {
  if (!failure_.empty()) return failure_;
  // No recorded failure and every step used means the PC kept to the script.
  if (at_ == steps_.size()) return {};
  const ExchangeStep& step = steps_[at_];
  // A partly sent PC step reports only the bytes still unsent.
  if (step.kind == ExchangeStep::kPc)
    return "line " + std::to_string(step.line) + ": the PC never sent \"" + EscapeBytes(step.bytes.substr(offset_)) +
           "\"";
  if (step.kind == ExchangeStep::kHangUp) return "line " + std::to_string(step.line) + ": the hang-up never came";
  return "line " + std::to_string(step.line) + ": the PC never read the phone's \"" + EscapeBytes(step.bytes) + "\"";
}

}  // namespace korvan::testing
