// Incremental readers of what the phone sends, fed with bytes as they arrive in any split: the
// line splitter, the single-command reply, the file read with its block framings, and the
// lines of a file write. They produce the same result whether fed byte by byte or all at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "phoneproto/at_protocol.h"

namespace korvan::at {

// Lines end at LF; CRs before it are dropped (so CR LF and CR CR LF end a line alike). A line
// longer than `maxLength` without an end is handed out as `overlong`.
class LineSplitter {
 public:
  explicit LineSplitter(std::size_t maxLength = 4096) : maxLength_(maxLength) {}
  // Calls `line` for every complete line in `bytes`; a false return stops and keeps the rest
  // unread, returned as the count of bytes taken.
  std::size_t Feed(std::string_view bytes, const std::function<bool(std::string_view line, bool overlong)>& line);
  const std::string& partial() const { return partial_; }
  void Clear() { partial_.clear(); }

 private:
  std::size_t maxLength_;
  std::string partial_;
};

// One command's reply: the echo is dropped in both its forms, a line ending in "#OK#" is
// answered with the handshake and loses the "#OK#", and the reply ends at "OK", "ERROR" or a
// "+CME ERROR:" line.
class ReplyCollector {
 public:
  explicit ReplyCollector(std::string command, std::size_t maxBytes = 1 << 20);
  // `toSend` receives the handshakes to send.
  void Feed(std::string_view bytes, std::string& toSend);
  bool done() const { return done_; }
  std::size_t lineCount() const { return lineCount_; }
  // The reply so far; `unfinished` is the status when no final line came ("TIMEOUT" ...).
  AtReply Finish(std::string_view unfinished) const;

 private:
  std::string command_;
  std::size_t maxBytes_;
  std::size_t bytes_ = 0;
  LineSplitter lines_;
  std::vector<std::string> body_;
  std::string status_;
  std::size_t lineCount_ = 0;
  bool done_ = false;
};

// Which program's reading of a file read applies.
enum class ReadVariant {
  Korvan,    // header line must end in "#OK#", every block ends "#OK#" CR LF
  Snapvale,  // header begins "+FSFR: ", a block ends with one non-empty trailer line
};

struct ReadLimits {
  std::uint64_t maxFileSize = 64ull << 20;
  std::uint64_t maxBlock = 1u << 20;
  std::size_t maxLine = 4096;
};

enum class ReadOutcome {
  Running,
  Ok,
  PhoneError,    // the phone's error line ends the read
  BadReply,      // framing the reader cannot take (bad length, missing trailer, overlong line)
  SizeMismatch,  // "OK" before every announced byte came (or without a header)
  CrcMismatch,
  TooLarge,      // announced size above the limit
  SinkFailed,    // the data could not be stored
};

// Both programs' readers take a block header in either form the phones send: the fixed-width
// "+FSFR: LLLLL,NNNNN," and the line "+FSFR: L" CR LF (on D500 phones the block's CRC-32 and ","
// follow either). Every number of the header is checked before any byte is taken as data.
class FileReadParser {
 public:
  // `sink` stores data as it arrives; false stops the read (SinkFailed).
  using DataSink = std::function<bool(std::span<const std::uint8_t>)>;
  FileReadParser(Profile profile, ReadVariant variant, DataSink sink, ReadLimits limits = {});

  // `toSend` receives the handshakes to send, in order.
  void Feed(std::span<const std::uint8_t> bytes, std::string& toSend);
  void Feed(std::string_view bytes, std::string& toSend);

  bool done() const { return outcome_ != ReadOutcome::Running; }
  ReadOutcome outcome() const { return outcome_; }
  // "OK", the phone's error line, or a short description of what was wrong.
  const std::string& result() const { return result_; }
  bool headerSeen() const { return headerSeen_; }
  std::uint64_t size() const { return size_; }
  std::uint64_t received() const { return received_; }
  // The quoted name of the header (UTF-8), for a reader that checks it.
  const std::string& headerName() const { return headerName_; }
  std::size_t blocks() const { return blocks_; }

 private:
  enum class State { Header, Between, BlockHeader, Data, Trailer };
  void Finish(ReadOutcome outcome, std::string result);
  void TakeLine(std::string_view line, std::string& toSend);
  bool ParseBlockHeader();  // from pending_; false when more bytes are needed
  void FinishOk();

  Profile profile_;
  ReadVariant variant_;
  DataSink sink_;
  ReadLimits limits_;
  State state_ = State::Header;
  ReadOutcome outcome_ = ReadOutcome::Running;
  std::string result_;
  std::string pending_;  // a line or block header in the making
  bool headerSeen_ = false;
  bool headerHasCrc_ = false;
  std::uint32_t headerCrc_ = 0;
  std::string headerName_;
  std::uint64_t size_ = 0, received_ = 0;
  std::uint64_t blockLeft_ = 0;
  std::uint32_t blockCrc_ = 0, blockState_ = 0, fileState_ = 0;
  bool blockHasCrc_ = false;
  bool crcMismatch_ = false;
  std::size_t blocks_ = 0;
};

// A line the phone sends during a file write.
enum class WriteLine { Ignore, Prompt, Ok, Error, Other };
WriteLine ClassifyWriteLine(std::string_view line);

}  // namespace korvan::at
