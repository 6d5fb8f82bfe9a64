// What a phone operation came to: a kind that callers test, and the text the user and the
// phone's logs know it by ("OK", "TIMEOUT", "DISCONNECT", "BUSY", "EXISTS", the phone's own
// error line, or "ERROR: " and why).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvan {

enum class PhoneOutcome {
  Ok,          // "OK"
  Timeout,     // "TIMEOUT": the phone stopped answering; the link is given up
  Disconnect,  // "DISCONNECT": the link was closed before or during the operation
  PhoneError,  // the phone's error line ("ERROR", "+CME ERROR: n", a line holding "ERROR")
  Busy,        // "BUSY": another command waits for the phone; nothing was sent
  Exists,      // "EXISTS": a file of that name is on the phone and no overwrite was given
  Failed,      // "ERROR: " and why (UTF-8): the PC's side failed or the answer could not be taken
};

struct PhoneResult {
  PhoneOutcome kind = PhoneOutcome::Failed;
  std::string text;  // the phone's line in Windows-1251; our own "ERROR: " texts in UTF-8

  static PhoneResult Ok() { return {PhoneOutcome::Ok, "OK"}; }
  static PhoneResult Timeout() { return {PhoneOutcome::Timeout, "TIMEOUT"}; }
  static PhoneResult Disconnect() { return {PhoneOutcome::Disconnect, "DISCONNECT"}; }
  static PhoneResult Busy() { return {PhoneOutcome::Busy, "BUSY"}; }
  static PhoneResult Exists() { return {PhoneOutcome::Exists, "EXISTS"}; }
  static PhoneResult PhoneError(std::string line) { return {PhoneOutcome::PhoneError, std::move(line)}; }
  static PhoneResult Failed(std::string_view why) { return {PhoneOutcome::Failed, "ERROR: " + std::string(why)}; }

  bool ok() const { return kind == PhoneOutcome::Ok; }
  // No answer came: the link is to be given up.
  bool unanswered() const { return kind == PhoneOutcome::Timeout || kind == PhoneOutcome::Disconnect; }
  // A "+CME ERROR:" refusal, also when a failure's text quotes the phone's line; its code is
  // explained by FmDescribeCmeError.
  bool cmeError() const { return text.find("CME ERROR") != std::string::npos; }
  // For the user (UTF-8).
  std::string shown() const;
  // Why no copy that can stand for a file was kept, for the user (UTF-8): the reason of our own
  // failure, else what the phone answered.
  std::string keepFailure() const;
};

// One command's answer: what it came to, the status line as its text ("OK", "ERROR", a
// "+CME ERROR:" line, or the outcome's own text), and the body lines before it, echo removed.
struct PhoneReply : PhoneResult {
  std::string body;  // lines joined by CR LF, trimmed
  std::vector<std::string> lines;
};

}  // namespace korvan
