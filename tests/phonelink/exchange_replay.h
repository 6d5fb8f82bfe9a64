// Recorded exchanges with the phone, written out by hand as text, and a transport that replays
// one against FileMan in place of the serial port.
//
// An exchange file holds, line by line:
//   # ...            a comment (also blank lines)
//   key: value       what the exchange is run with and what it must come to (read by the test);
//                    "key:" alone gives an empty value
//   > bytes          bytes the PC sends
//   < bytes          bytes the phone sends, as one piece (consecutive "<" lines are separate pieces)
//   hang-up          the phone's line drops: the PC's next read or send fails
// Bytes are the text after "> " or "< " with the escapes \r \n \t \\ and \xHH; nothing else of
// the line (no line end, no trailing blank) belongs to them. Consecutive ">" lines are one run
// of bytes however the PC splits it into writes. When the script has nothing more for the PC to
// read, the phone is silent.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "phonelink/phone_link.h"

namespace korvan::testing {

struct ExchangeStep {
  enum Kind { kPc, kPhone, kHangUp } kind = kPc;
  std::string bytes;
  int line = 0;  // in the file, for the failure message
};

struct Exchange {
  std::string name;                           // the file name without its extension
  std::multimap<std::string, std::string> values;  // the "key: value" lines, in order per key
  std::vector<ExchangeStep> steps;
  std::string error;  // why the file could not be read; empty when it was

  // The first value of `key`, or `fallback`.
  std::string Value(const std::string& key, const std::string& fallback = {}) const;
};

Exchange ParseExchange(std::string_view text, std::string name);
Exchange ReadExchangeFile(const std::filesystem::path& path);
// Every ".txt" file of `folder`, sorted by name.
std::vector<std::filesystem::path> ExchangeFiles(const std::filesystem::path& folder);

// Bytes with the escapes of the file format: \r \n \t \\ and \xHH for other control bytes and
// bytes above 0x7E; the rest as it is.
std::string EscapeBytes(std::string_view bytes);

// The transport: opens any path, answers with the phone's pieces in turn once the PC has sent
// every byte before them, and fails on the first byte the PC sends that the file does not
// expect there (the send then fails, which the client takes for a lost line). At a hang-up the
// link closes and the read or send then due fails, which is no fault of the PC's.
class ReplayLink : public PhoneLink {
 public:
  explicit ReplayLink(const Exchange& exchange) : steps_(exchange.steps) {}

  Status Open(const std::string& path, int baud) override;
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  bool Send(std::string_view bytes) override;
  long Receive(std::string& out, int waitMs) override;

  // The first way the PC left the script, or what it left unused; empty when it kept to it.
  std::string Failure() const;

 private:
  void Fail(const std::string& why);

  std::vector<ExchangeStep> steps_;
  std::size_t at_ = 0;      // the step now due
  std::size_t offset_ = 0;  // bytes of a PC step already sent
  bool open_ = false;
  std::string failure_;
};

}  // namespace korvan::testing
