// A phone that speaks the AT file-system protocol, as a pure engine: bytes in, bytes out. It
// keeps an in-memory file system, a log of what it was sent, and faults to inject. The command
// table is one map from command word to handler, so further commands slot in beside these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvan::sim {

enum class Framing {
  Plain,  // 19-character block header, the data, "#OK#" CR LF
  D500,   // 19-character block header, the block's CRC-32 in decimal and ",", the data, "#OK#" CR LF
  Easy2,  // "+FSFR:", 12 binary bytes (length, block number, CRC-32, little-endian), the data, "#OK#" CR LF
};

enum class FaultKind {
  Silence,       // no reply at all, not even the echo
  CmeError,      // "+CME ERROR: <value>" instead of the reply
  BareError,     // "ERROR" instead of the reply
  JunkLines,     // the lines of `text` (split at '\n') before the reply
  EarlyOk,       // AT+FSFR: "OK" right after the echo, no header
  AnnounceSize,  // AT+FSFR: the header announces <value> bytes
  HeaderCrc,     // AT+FSFR: the header carries <value> as the file's CRC
  FlipByte,      // AT+FSFR: the file byte at <at> goes out inverted
  BlockLength,   // AT+FSFR: block number <at> announces <value> bytes (the real data follows)
  BlockCrc,      // AT+FSFR, D500: block number <at> carries `text` as its CRC
  StopAfterBlocks,  // AT+FSFR: falls silent after <value> blocks
  EchoOnly,         // the echo, then nothing: no reply, no status
  HangUpAfterBlocks,  // AT+FSFR: after <value> whole blocks, hangs up halfway through the next one
  ErrorAfterBlocks,   // AT+FSFR / AT+FSFW: a bare "ERROR" after <value> blocks instead of the next
  WriteCrc,           // AT+FSFW: the stored file is refused as if its checksum were wrong
  OtherLine,          // AT+FSFW: the line `text` before the first prompt
  HangUp,             // hangs up as the command arrives, before it acts
  EarlyWriteOk,       // AT+FSFW: "OK" after <value> blocks, before every byte came; the part is kept
  WriteHangUpAfterBlocks,  // AT+FSFW: hangs up after <value> blocks; nothing is stored
  BlockHeader,        // AT+FSFR: block number <at> goes out with `text` as its header
};

struct Fault {
  Fault() = default;
  Fault(std::string command_, FaultKind kind_, long long value_ = 0, std::size_t at_ = 0, std::string text_ = {},
        int times_ = 1)
      : command(std::move(command_)), kind(kind_), value(value_), at(at_), text(std::move(text_)), times(times_) {}

  std::string command;  // command word it applies to ("AT+FSFR"); empty for any
  FaultKind kind = FaultKind::Silence;
  long long value = 0;
  std::size_t at = 0;
  std::string text;
  int times = 1;  // commands it applies to; -1 for all
  int after = 0;  // matching commands let through before it applies
};

struct PhoneConfig {
  std::string maker = "SAMSUNG";
  std::string model = "SGH-X100";
  bool echo = true;
  bool echoCrCrLf = false;       // echo ends CR CR LF instead of CR LF
  std::string echoEnd;           // when set, ends the echo instead (a bare "\r" or "\n")
  Framing framing = Framing::Plain;
  std::size_t blockSize = 512;   // data bytes per block when reading
  std::string screenshotFolder = "/";
  std::string screenFrame;       // what AT+SOS writes into "screenshot.raw"
  std::string writePrompt = "##>";  // the prompt of a file write ("##>", ">", "> ")
  // Block headers of a read as a line of their own ("+FSFR: L" CR LF; D500 "crc," follows),
  // instead of the 19 characters "+FSFR: LLLLL,NNNNN,".
  bool lineBlockHeader = false;
  std::string blockTrailer = "#OK#\r\n";  // what follows a read block's data
  bool uafamMarks = false;       // AT+FSDL lists sub-folders too, marked 42405 in field 2
  std::size_t capacity = 64u << 20;  // bytes the file system holds
  std::string revision = "X100XXKA1";
  std::string serial = "354000000000001";
  std::string subscriber = "250990000000001";
};

class SimPhone {
 public:
  explicit SimPhone(PhoneConfig config = {});

  // The configuration may change between commands.
  void Configure(const std::function<void(PhoneConfig&)>& change);
  PhoneConfig config() const;

  // In-memory file system; paths are absolute ("/", "/Pictures/a.raw"), names UTF-8.
  void MakeFolder(const std::string& path);
  void PutFile(const std::string& path, std::string data);
  std::optional<std::string> GetFile(const std::string& path) const;
  bool HasFile(const std::string& path) const { return GetFile(path).has_value(); }
  // The folder listing shows `field` as the size of the file at `path` ("-5", "abc", "0"), or no
  // size field at all for nullopt, while the file keeps its real bytes. A write or erase of the
  // file through the phone ends it, unless `afterWrites`.
  void ListSizeAs(const std::string& path, std::optional<std::string> field, bool afterWrites = false);
  std::string currentFolder() const;
  bool pimsMode() const;
  // The phone dropped the line (a hang-up fault); what it sent before still goes out.
  bool hungUp() const;

  void AddFault(Fault fault);
  void ClearFaults();
  // A phone that hung up answers again (its pseudo-terminal must be started anew).
  void PickUp();

  // Takes bytes from the PC; returns what the phone sends back.
  std::string Receive(std::string_view bytes);

  // Every command line as received (without its CR), and every byte received.
  std::vector<std::string> commandLog() const;
  std::string received() const;

 private:
  struct Upload {
    bool active = false;
    std::string path;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool hasCrc = false;
    std::string data;
    std::string pending;      // framing bytes of the block being received
    std::size_t blocks = 0;
    bool blockBad = false;
    std::vector<Fault> faults;
  };
  struct Transfer {
    bool active = false;
    std::string data;           // as it goes out (faults applied)
    std::string original;       // as stored, for the block CRCs
    std::size_t offset = 0;
    std::size_t block = 0;
    std::vector<Fault> faults;  // the faults of the AT+FSFR that started it
  };
  using Handler = std::function<void(const std::string& args, const std::vector<Fault>& faults, std::string& out)>;

  void HandleLine(const std::string& line, std::string& out);
  void SendNextBlock(std::string& out);
  // Takes upload bytes from `bytes` at `i`; returns the index after what it took.
  std::size_t TakeUpload(std::string_view bytes, std::size_t i, std::string& out);
  void UploadBlockDone(std::string& out);
  std::size_t UsedBytes() const;
  std::string Listing(const std::string& folder, bool folders, bool files, const std::string& tag) const;
  std::vector<Fault> TakeFaults(const std::string& word);
  std::string Resolve(const std::string& name) const;
  void InstallCommands();

  mutable std::mutex mutex_;
  PhoneConfig config_;
  std::map<std::string, Handler> commands_;
  std::map<std::string, std::string> files_;
  std::set<std::string> folders_;
  struct ListedSize {
    std::optional<std::string> field;
    bool afterWrites = false;
  };
  std::map<std::string, ListedSize> listedSizes_;  // path -> the size field its listing shows
  // A write or erase of `path` through the phone: its false listed size ends unless it lasts.
  void Rewritten(const std::string& path);
  std::string current_ = "/";
  bool pims_ = false;
  bool hungUp_ = false;
  std::vector<Fault> faults_;
  std::vector<std::string> log_;
  std::string received_;
  std::string lineBuffer_;
  bool afterCr_ = false;  // a command line just ended at its CR; its LF may follow
  Transfer transfer_;
  Upload upload_;
};

// The reflected CRC-32 (zlib's).
std::uint32_t Crc32(std::string_view data);
// `prefix` followed by four bytes chosen so that the whole has the CRC-32 `target`.
std::string WithCrc32(std::string prefix, std::uint32_t target);
// The first quoted text of an argument list (`-1,"name"` gives name).
std::string QuotedArgument(std::string_view args);

}  // namespace korvan::sim
