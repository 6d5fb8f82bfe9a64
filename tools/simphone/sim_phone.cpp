/*
 * Simulates the phone side of an AT file-system dialogue as a byte-in, byte-out engine. Receive
 * splits incoming bytes into CR-ended command lines or, while a write is under way, hands them to
 * TakeUpload. HandleLine logs each line, draws matching faults from faults_, echoes the line and
 * dispatches its command word through the handler map that InstallCommands fills. AT+FSFW starts
 * an Upload that TakeUpload and UploadBlockDone carry block by block into files_. AT+FSFR starts a
 * Transfer that SendNextBlock sends one block per "##>" line. Public methods take mutex_; the
 * private helpers run with the caller already holding it.
 */
#include "simphone/sim_phone.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/cp1251.h"

namespace korvan::sim {
namespace {

// "AT+FSCD=..." -> "AT+FSCD"; "ATZ" -> "ATZ".
std::string CommandWord(const std::string& line) {
  // The word ends at the first '=' or '?'; with neither, npos makes substr take the whole line.
  // Upper-casing lets "at+fscd" find the same handler as "AT+FSCD".
  std::size_t end = line.find_first_of("=?");
  std::string word = line.substr(0, end);
  std::transform(word.begin(), word.end(), word.begin(), AsciiUpper);
  return word;
}

// Everything after the first '='. A query such as "AT+CCLK?" or a bare "ATZ" yields an empty
// string, which AT+CCLK uses to tell a read from a set.
std::string Arguments(const std::string& line) {
  std::size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// Ends a reply line with CR LF, the terminator of every status and information line the phone
// sends.
std::string Line(std::string_view text) { return std::string(text) + "\r\n"; }

// Returns the first fault of that kind, so when there are duplicates only the earliest added one's
// value and text count.
const Fault* Find(const std::vector<Fault>& faults, FaultKind kind) {
  for (const auto& f : faults)
    if (f.kind == kind) return &f;
  return nullptr;
}

// Maps the name's extension, compared case-insensitively, to the kind code an Easy2 write must
// declare. Without a dot, rfind gives npos and min clamps it to the size, so ext is empty and 407
// is returned. Example: "Pic.JPEG" gives ".jpeg" and 106.
int KindCode(const std::string& name) {
  std::string ext = name.substr(std::min(name.rfind('.'), name.size()));
  std::transform(ext.begin(), ext.end(), ext.begin(), AsciiLower);
  const std::pair<const char*, int> kinds[] = {{".mmf", 311}, {".mid", 306}, {".mp3", 304}, {".3gp", 410},
                                               {".mp4", 400}, {".gif", 120}, {".jpg", 106}, {".jpeg", 106}};
  for (const auto& [e, code] : kinds)
    if (ext == e) return code;
  return 407;
}

// Checks a quoted stamp character by character against the shape, where 'd' stands for any decimal
// digit. f[i + 1] skips the opening quote, and the size check of 21 (19 plus two quotes) keeps
// every index in range.
bool IsStamp(const std::string& f) {
  // "yyyy:MM:dd HH:mm:ss" in quotes
  if (f.size() != 21 || f.front() != '"' || f.back() != '"') return false;
  const std::string_view shape = "dddd:dd:dd dd:dd:dd";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = f[i + 1];
    if (shape[i] == 'd' ? (c < '0' || c > '9') : c != shape[i]) return false;
  }
  return true;
}

// An Easy2 write needs exactly eight fields: the kind code matching the extension, a quoted single
// space, the size (not checked here), three stamps and two zeros. atoi gives 0 for a non-number,
// and no code KindCode returns is 0.
bool Easy2FieldsValid(const std::string& name, const std::vector<std::string>& f) {
  return f.size() == 8 && std::atoi(f[0].c_str()) == KindCode(name) && f[1] == "\" \"" && IsStamp(f[3]) &&
         IsStamp(f[4]) && IsStamp(f[5]) && f[6] == "0" && f[7] == "0";
}

}  // namespace

// zlib's crc32, started from crc32(0, Z_NULL, 0). The size is cast to uInt, so one call covers the
// whole buffer only while its length fits that type.
std::uint32_t Crc32(std::string_view data) {
  uLong c = crc32(0L, Z_NULL, 0);
  c = crc32(c, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  return static_cast<std::uint32_t>(c);
}

// Returns prefix plus four bytes, low byte first. The cost is 33 full CRCs of the prefix plus
// elimination over 32 equations, so time grows with the prefix length.
std::string WithCrc32(std::string prefix, std::uint32_t target) {
  // The CRC of prefix + x is affine in the 32 bits of x: solve M x = target ^ f(0) over GF(2).
  auto f = [&](std::uint32_t x) {
    std::string s = prefix;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((x >> (8 * i)) & 0xFF));
    return Crc32(s);
  };
  // f(0) is the affine offset. Each column is the output change from setting input bit i alone,
  // e.g. column[3] = f(8) ^ f(0).
  const std::uint32_t base = f(0);
  std::uint32_t column[32];
  for (int i = 0; i < 32; ++i) column[i] = f(1u << i) ^ base;
  // Row r: which input bits flip output bit r, and the wanted value of that bit.
  std::uint64_t rows[32];
  const std::uint32_t want = target ^ base;
  // Each row packs its 32 coefficients in bits 0..31 and the wanted output bit in bit 32 of one
  // 64-bit word, so a single XOR updates coefficients and right-hand side together.
  for (int r = 0; r < 32; ++r) {
    std::uint64_t row = 0;
    for (int i = 0; i < 32; ++i)
      if ((column[i] >> r) & 1u) row |= 1ULL << i;
    rows[r] = row | (static_cast<std::uint64_t>((want >> r) & 1u) << 32);
  }
  // Gauss-Jordan elimination. For each column it finds a row at or below r with a 1, swaps that
  // row up, and clears the column from every other row, above and below. A column with no pivot is
  // skipped, and that input bit stays free.
  for (int c = 0, r = 0; c < 32 && r < 32; ++c) {
    int pivot = -1;
    for (int k = r; k < 32; ++k)
      if ((rows[k] >> c) & 1u) {
        pivot = k;
        break;
      }
    if (pivot < 0) continue;
    std::swap(rows[r], rows[pivot]);
    for (int k = 0; k < 32; ++k)
      if (k != r && ((rows[k] >> c) & 1u)) rows[k] ^= rows[r];
    ++r;
  }
  // After reduction, each nonzero row's lowest set coefficient bit is its pivot column, and its
  // bit 32 gives that bit of x directly. Free bits stay 0.
  std::uint32_t x = 0;
  for (int r = 0; r < 32; ++r) {
    const std::uint64_t coeff = rows[r] & 0xFFFFFFFFULL;
    if (coeff == 0) continue;
    int c = __builtin_ctzll(coeff);
    if ((rows[r] >> 32) & 1u) x |= 1u << c;
  }
  // The bytes are appended low byte first, the same order f used when building the matrix, so the
  // solved x yields the target CRC.
  for (int i = 0; i < 4; ++i) prefix.push_back(static_cast<char>((x >> (8 * i)) & 0xFF));
  return prefix;
}

// Returns the text between the first two double quotes. With no opening or no closing quote it
// returns empty, so `-1,"abc` and an argument list without quotes both give an empty name.
std::string QuotedArgument(std::string_view args) {
  std::size_t open = args.find('"');
  if (open == std::string_view::npos) return {};
  std::size_t close = args.find('"', open + 1);
  if (close == std::string_view::npos) return {};
  return std::string(args.substr(open + 1, close - open - 1));
}

// The root folder exists from construction on, so Resolve, AT+FSCD and listings have a base even
// when the file system is empty.
SimPhone::SimPhone(PhoneConfig config) : config_(std::move(config)) {
  folders_.insert("/");
  InstallCommands();
}

// Runs the caller's change under the lock, so Receive never sees a half-edited config. A change
// takes effect from the next command handled.
void SimPhone::Configure(const std::function<void(PhoneConfig&)>& change) {
  std::lock_guard lock(mutex_);
  change(config_);
}

PhoneConfig SimPhone::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

// Cuts at every '/' after the first character, e.g. "/a/b/c" inserts "/a", "/a/b" and then
// "/a/b/c". An empty path stands for the root.
void SimPhone::MakeFolder(const std::string& path) {
  std::lock_guard lock(mutex_);
  std::string p = path.empty() ? "/" : path;
  // Parents too, so "/a/b" makes "/a".
  for (std::size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1))
    folders_.insert(p.substr(0, slash));
  folders_.insert(p);
}

// The parent is made first through MakeFolder, which takes the lock itself, so this method locks
// only after that call returns. The new data replace any earlier content; a path like "/a.raw"
// (slash at 0) needs only the root.
void SimPhone::PutFile(const std::string& path, std::string data) {
  std::size_t slash = path.rfind('/');
  MakeFolder(slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash));
  std::lock_guard lock(mutex_);
  files_[path] = std::move(data);
}

// Records or replaces the listing override for the path. Listing consults it for each file, and
// Rewritten drops it on the next phone-side write or erase unless afterWrites is set.
void SimPhone::ListSizeAs(const std::string& path, std::optional<std::string> field, bool afterWrites) {
  std::lock_guard lock(mutex_);
  listedSizes_[path] = {std::move(field), afterWrites};
}

// Runs with mutex_ already held. Only overrides whose afterWrites is false are erased; a lasting
// override survives every rewrite.
void SimPhone::Rewritten(const std::string& path) {
  if (auto it = listedSizes_.find(path); it != listedSizes_.end() && !it->second.afterWrites) listedSizes_.erase(it);
}

std::optional<std::string> SimPhone::GetFile(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::string SimPhone::currentFolder() const {
  std::lock_guard lock(mutex_);
  return current_;
}

bool SimPhone::pimsMode() const {
  std::lock_guard lock(mutex_);
  return pims_;
}

bool SimPhone::hungUp() const {
  std::lock_guard lock(mutex_);
  return hungUp_;
}

void SimPhone::AddFault(Fault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(fault));
}

void SimPhone::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

// Drops any half-done read or write and any partly received line. Files, folders, faults, the log
// and the config are kept.
void SimPhone::PickUp() {
  std::lock_guard lock(mutex_);
  hungUp_ = false;
  transfer_ = Transfer{};
  upload_ = Upload{};
  lineBuffer_.clear();
  afterCr_ = false;
}

std::vector<std::string> SimPhone::commandLog() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::string SimPhone::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

// Consumes the faults that match a command word; an empty command matches every word. A match with
// after > 0 only counts after down and does not apply this time. Otherwise the fault is copied
// into the result and times is decremented, and the fault is erased when times reaches zero; a
// times of zero or less never runs out. Example: after=1, times=2 skips the first match, applies
// to the next two, and is then gone.
std::vector<Fault> SimPhone::TakeFaults(const std::string& word) {
  std::vector<Fault> taken;
  for (auto it = faults_.begin(); it != faults_.end();) {
    if ((it->command.empty() || it->command == word) && it->after > 0) {
      --it->after;
    } else if (it->command.empty() || it->command == word) {
      taken.push_back(*it);
      if (it->times > 0 && --it->times == 0) {
        it = faults_.erase(it);
        continue;
      }
    }
    ++it;
  }
  return taken;
}

// Absolute names pass unchanged; others are joined to the current folder, e.g. "a.raw" in "/Pics"
// gives "/Pics/a.raw" and at the root gives "/a.raw". Dot segments are not interpreted.
std::string SimPhone::Resolve(const std::string& name) const {
  if (name.starts_with("/")) return name;
  return current_ == "/" ? "/" + name : current_ + "/" + name;
}

// Every byte is appended to received_ first, whatever becomes of it. Outside an upload, bytes
// gather in lineBuffer_ until a CR, LFs are dropped, and each finished line goes to HandleLine,
// whose replies collect in out. During an upload the bytes go to TakeUpload, which may stop
// mid-block and resume on a later call because its state lives in upload_.
std::string SimPhone::Receive(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  received_.append(bytes);
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    // If the CR that ended the upload-starting command came at the end of an earlier call,
    // afterCr_ is still set. An LF arriving first in this call is then skipped, not taken as the
    // first upload byte.
    if (upload_.active && afterCr_ && bytes[i] == '\n') {
      afterCr_ = false;
      ++i;
      continue;
    }
    afterCr_ = false;
    // When hungUp_ is set the bytes fall through to line parsing, where HandleLine only logs them.
    if (upload_.active && !hungUp_) {
      i = TakeUpload(bytes, i, out);
      continue;
    }
    const char c = bytes[i++];
    if (c == '\n') {  // the line ended at its CR
      afterCr_ = false;
      continue;
    }
    if (afterCr_) afterCr_ = false;
    if (c != '\r') {
      lineBuffer_.push_back(c);
      continue;
    }
    std::string line;
    line.swap(lineBuffer_);
    // Two CRs in a row, or a lone CR, produce an empty line, which is skipped with no reply and no
    // log entry.
    if (line.empty()) continue;
    HandleLine(line, out);
    // The LF of a command that starts an upload is not upload data.
    if (upload_.active && i < bytes.size() && bytes[i] == '\n') ++i;
    else if (upload_.active) afterCr_ = true;
  }
  return out;
}

// The sum of all stored file sizes; AT+FSFW compares it with config_.capacity.
std::size_t SimPhone::UsedBytes() const {
  std::size_t used = 0;
  for (const auto& [path, data] : files_) used += data.size();
  return used;
}

// Collects one block in u.pending according to the framing. When the bytes run out it returns
// early with pending kept, so a block split across Receive calls resumes on the next call. A
// complete block is appended to u.data, and UploadBlockDone then issues the next prompt or the
// final status.
std::size_t SimPhone::TakeUpload(std::string_view bytes, std::size_t i, std::string& out) {
  Upload& u = upload_;
  // The count of file bytes still expected. No block takes more than this, so the last block is
  // short.
  const std::size_t left = static_cast<std::size_t>(u.size - u.data.size());
  // need(n) copies only enough bytes to bring pending up to n, and never more than this call
  // holds. Example: pending 10, n 18, 5 bytes left: it takes 5 and returns false.
  auto need = [&](std::size_t n) {  // moves bytes into pending until it holds n; true then
    const std::size_t take = std::min(n - std::min(n, u.pending.size()), bytes.size() - i);
    u.pending.append(bytes.substr(i, take));
    i += take;
    return u.pending.size() >= n;
  };
  switch (config_.framing) {
    case Framing::Plain: {
      // A plain block is raw data only, 512 bytes or the rest of the file, with no header or
      // checksum to verify.
      const std::size_t n = std::min<std::size_t>(512, left);
      if (!need(n)) return i;
      u.data += u.pending;
      break;
    }
    case Framing::D500: {
      // A D500 block starts with a decimal CRC-32 and a comma. More than 12 characters before the
      // comma mark the block bad, but the scan still runs on to the comma.
      std::size_t comma = u.pending.find(',');
      while (comma == std::string::npos && i < bytes.size()) {
        u.pending.push_back(bytes[i++]);
        if (u.pending.back() == ',') comma = u.pending.size() - 1;
        else if (u.pending.size() > 12) u.blockBad = true;
      }
      if (comma == std::string::npos) return i;
      // Up to 501 data bytes follow the comma, and the text before the comma must equal their
      // decimal CRC. On a mismatch the chunk is still appended, and UploadBlockDone reports the
      // failure.
      const std::size_t n = std::min<std::size_t>(501, left);
      if (!need(comma + 1 + n)) return i;
      const std::string chunk = u.pending.substr(comma + 1);
      if (std::to_string(Crc32(chunk)) != u.pending.substr(0, comma)) u.blockBad = true;
      u.data += chunk;
      break;
    }
    case Framing::Easy2: {
      // An Easy2 header is 18 bytes: "+FSFW:" followed by the length, the block number and the
      // CRC-32 as little-endian words at offsets 6, 10 and 14. The data and "#OK#" CR LF follow
      // it.
      if (!need(18)) return i;
      auto le = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(u.pending[at + k]);
        return v;
      };
      const std::uint32_t length = le(6);
      // A wrong tag, or a length over 4096 or over what remains, cannot be framed. Pending is
      // dropped, the block is reported bad, and the rest of this call's bytes are consumed unread.
      if (u.pending.compare(0, 6, "+FSFW:") != 0 || length > 4096 || length > left) {
        u.blockBad = true;
        u.pending.clear();
        UploadBlockDone(out);
        return bytes.size();
      }
      if (!need(18 + length + 6)) return i;
      const std::string chunk = u.pending.substr(18, length);
      // The block number must equal the count of blocks already taken, starting at 0, and the CRC
      // must match the data. A mismatch still appends the chunk but fails the write.
      if (le(10) != u.blocks || le(14) != Crc32(chunk) || u.pending.substr(18 + length) != "#OK#\r\n")
        u.blockBad = true;
      u.data += chunk;
      break;
    }
  }
  u.pending.clear();
  UploadBlockDone(out);
  return i;
}

// Runs with the lock held after each block. Faults are checked in a fixed order before the block's
// own validity: error, hang-up, early OK. Then a bad block fails with the CME error, a short file
// asks for more, and a complete file is checked against its announced CRC before it is stored.
// Each path that ends the write resets upload_, which returns Receive to parsing command lines.
void SimPhone::UploadBlockDone(std::string& out) {
  Upload& u = upload_;
  ++u.blocks;
  if (const Fault* f = Find(u.faults, FaultKind::ErrorAfterBlocks);
      f != nullptr && static_cast<long long>(u.blocks) > f->value) {
    out += Line("ERROR");
    u = Upload{};
    return;
  }
  if (const Fault* f = Find(u.faults, FaultKind::WriteHangUpAfterBlocks);
      f != nullptr && static_cast<long long>(u.blocks) >= f->value) {
    hungUp_ = true;
    u = Upload{};
    return;
  }
  // EarlyWriteOk stores the partial data as the file only while bytes are still missing; once the
  // file is complete, the normal checks apply.
  if (const Fault* f = Find(u.faults, FaultKind::EarlyWriteOk);
      f != nullptr && static_cast<long long>(u.blocks) >= f->value && u.data.size() < u.size) {
    Rewritten(u.path);
    files_[u.path] = std::move(u.data);
    u = Upload{};
    out += Line("OK");
    return;
  }
  if (u.blockBad) {
    out += Line("+CME ERROR: 2012");
    u = Upload{};
    return;
  }
  if (u.data.size() < u.size) {
    out += Line(config_.writePrompt);
    return;
  }
  if ((u.hasCrc && Crc32(u.data) != u.crc) || Find(u.faults, FaultKind::WriteCrc)) {
    out += Line("+CME ERROR: 2012");
    u = Upload{};
    return;
  }
  Rewritten(u.path);
  files_[u.path] = std::move(u.data);
  u = Upload{};
  out += Line("OK");
}

// Lists the direct children of folder, folders first and then files, numbered by one running index
// in sorted order. A child is direct when it starts with the folder's prefix and has no further
// '/'. In "/a", "/a/b" is listed as "b" but "/a/b/c" is not. A size override replaces the real
// size, or for nullopt drops the field and its comma.
std::string SimPhone::Listing(const std::string& folder, bool folders, bool files, const std::string& tag) const {
  std::string out;
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  int index = 0;
  auto direct = [&](const std::string& path) {
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
           path.find('/', prefix.size()) == std::string::npos;
  };
  if (folders)
    for (const auto& f : folders_)
      if (direct(f))
        out += Line(tag + " " + std::to_string(index++) + ",\"" + f.substr(prefix.size()) + "\"," +
                    (tag == "+FSDL:" ? "42405,0,0,0,0" : "0"));
  if (files)
    for (const auto& [path, data] : files_)
      if (direct(path)) {
        std::string size = "," + std::to_string(data.size());
        if (auto shown = listedSizes_.find(path); shown != listedSizes_.end())
          size = shown->second.field ? "," + *shown->second.field : std::string();
        out += Line(tag + " " + std::to_string(index++) + ",\"" + path.substr(prefix.size()) + "\",32,0,0,0" + size);
      }
  return out;
}

// Order matters here. The line is logged even after a hang-up, and an active read consumes only
// "##>". Faults are drawn before the echo, so Silence and HangUp suppress it. Error faults come
// after the echo and the junk lines.
void SimPhone::HandleLine(const std::string& line, std::string& out) {
  log_.push_back(line);
  if (hungUp_) return;
  if (transfer_.active) {
    if (line == "##>") {
      SendNextBlock(out);
      return;
    }
    transfer_ = Transfer{};  // any other command ends a read
  }
  const std::string word = CommandWord(line);
  // TakeFaults runs for every command, even an unknown word, so after and times counters advance
  // for each line handled.
  const std::vector<Fault> faults = TakeFaults(word);
  if (Find(faults, FaultKind::Silence)) return;
  if (Find(faults, FaultKind::HangUp)) {
    hungUp_ = true;
    return;
  }
  // When echoEnd is set it takes precedence over echoCrCrLf; otherwise the echo ends with CR CR LF
  // or CR LF.
  if (config_.echo)
    out += line + (!config_.echoEnd.empty() ? config_.echoEnd : config_.echoCrCrLf ? "\r\r\n" : "\r\n");
  if (Find(faults, FaultKind::EchoOnly)) return;
  if (const Fault* junk = Find(faults, FaultKind::JunkLines)) {
    std::size_t start = 0;
    // Each '\n'-separated piece becomes a CR LF line. A trailing '\n' yields a final empty line,
    // and empty text yields one empty line.
    while (start <= junk->text.size()) {
      std::size_t lf = junk->text.find('\n', start);
      out += Line(junk->text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
      if (lf == std::string::npos) break;
      start = lf + 1;
    }
  }
  if (const Fault* cme = Find(faults, FaultKind::CmeError)) {
    out += Line("+CME ERROR: " + std::to_string(cme->value));
    return;
  }
  if (Find(faults, FaultKind::BareError)) {
    out += Line("ERROR");
    return;
  }
  auto it = commands_.find(word);
  if (it == commands_.end()) {
    out += Line("ERROR");
    return;
  }
  it->second(Arguments(line), faults, out);
}

// Each handler runs inside HandleLine with the lock held, so it reads and changes members
// directly. A word missing from the map is answered with ERROR.
void SimPhone::InstallCommands() {
  auto ok = [](std::string& out) { out += Line("OK"); };
  commands_["AT"] = [ok](const std::string&, const std::vector<Fault>&, std::string& out) { ok(out); };
  // ATZ shares AT's handler through a copy of the std::function.
  commands_["ATZ"] = commands_["AT"];
  commands_["ATE0"] = [this, ok](const std::string&, const std::vector<Fault>&, std::string& out) {
    config_.echo = false;
    ok(out);
  };
  commands_["ATE1"] = [this, ok](const std::string&, const std::vector<Fault>&, std::string& out) {
    config_.echo = true;
    ok(out);
  };
  commands_["AT+CGMI"] = [this, ok](const std::string&, const std::vector<Fault>&, std::string& out) {
    out += Line(config_.maker);
    ok(out);
  };
  commands_["AT+CGMM"] = [this, ok](const std::string&, const std::vector<Fault>&, std::string& out) {
    out += Line(config_.model);
    ok(out);
  };
  // Writes the configured frame to screenshot.raw in the screenshot folder, overwriting any
  // earlier one. Only the folder itself is inserted; its parents are not added as MakeFolder would
  // add them.
  commands_["AT+SOS"] = [this, ok](const std::string&, const std::vector<Fault>&, std::string& out) {
    std::string folder = config_.screenshotFolder.empty() ? "/" : config_.screenshotFolder;
    folders_.insert(folder);
    const std::string path = (folder == "/" ? "" : folder) + "/screenshot.raw";
    Rewritten(path);
    files_[path] = config_.screenFrame;
    ok(out);
  };
  commands_["AT+FSIF"] = [this, ok](const std::string&, const std::vector<Fault>&, std::string& out) {
    pims_ = true;
    ok(out);
  };
  // Trims a trailing '/' (but not from the root itself), and the target folder must already exist
  // before it becomes current.
  commands_["AT+FSCD"] = [this, ok](const std::string& args, const std::vector<Fault>&, std::string& out) {
    std::string path = Resolve(QuotedArgument(args));
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!folders_.count(path)) {
      out += Line("+CME ERROR: 2001");
      return;
    }
    current_ = path;
    ok(out);
  };
  commands_["AT+FSFE"] = [this, ok](const std::string& args, const std::vector<Fault>&, std::string& out) {
    // Erasing a missing file answers with the CME error; an existing file also loses a non-lasting
    // listing override.
    auto it = files_.find(Resolve(QuotedArgument(args)));
    if (it == files_.end()) {
      out += Line("+CME ERROR: 11");
      return;
    }
    Rewritten(it->first);
    files_.erase(it);
    ok(out);
  };
  commands_["AT+CGMR"] = [this, ok](const std::string&, const std::vector<Fault>&, std::string& out) {
    out += Line(config_.revision);
    ok(out);
  };
  commands_["AT+SWVER"] = [this, ok](const std::string&, const std::vector<Fault>&, std::string& out) {
    out += Line("+SWVER: " + config_.revision);
    ok(out);
  };
  commands_["AT+CGSN"] = [this, ok](const std::string&, const std::vector<Fault>&, std::string& out) {
    out += Line(config_.serial);
    ok(out);
  };
  commands_["AT+CIMI"] = [this, ok](const std::string&, const std::vector<Fault>&, std::string& out) {
    out += Line(config_.subscriber);
    ok(out);
  };
  // Only the query form (no '=') answers with a fixed clock line; a set is accepted and ignored.
  commands_["AT+CCLK"] = [ok](const std::string& args, const std::vector<Fault>&, std::string& out) {
    if (args.empty()) out += Line("+CCLK: \"26/12/15,23:59:00+00\"");
    ok(out);
  };
  commands_["AT+FSCI"] = [ok](const std::string&, const std::vector<Fault>&, std::string& out) { ok(out); };
  // Shared by AT+FSDI and AT+FSDL. It resolves and trims the path into `path` and reports whether
  // that folder exists.
  auto folderOf = [this](const std::string& args, std::string& path) {
    path = Resolve(QuotedArgument(args));
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return folders_.count(path) > 0;
  };
  commands_["AT+FSDI"] = [this, ok, folderOf](const std::string& args, const std::vector<Fault>&, std::string& out) {
    std::string path;
    if (!folderOf(args, path)) {
      out += Line("+CME ERROR: 2001");
      return;
    }
    out += Listing(path, true, false, "+FSDI:");
    ok(out);
  };
  commands_["AT+FSDL"] = [this, ok, folderOf](const std::string& args, const std::vector<Fault>&, std::string& out) {
    std::string path;
    if (!folderOf(args, path)) {
      out += Line("+CME ERROR: 2001");
      return;
    }
    // uafamMarks decides whether sub-folders appear next to files in the AT+FSDL listing.
    out += Listing(path, config_.uafamMarks, true, "+FSDL:");
    ok(out);
  };
  // Parses the fields after the quoted name, starts an Upload and sends the first prompt; the data
  // then arrive through Receive and TakeUpload.
  commands_["AT+FSFW"] = [this](const std::string& args, const std::vector<Fault>& faults, std::string& out) {
    const std::string name = QuotedArgument(args);
    // Fields after the name: kind, " ", size, then the CRC (plain, D500) or the time stamps.
    const std::size_t close = args.find('"', args.find('"') + 1);
    std::vector<std::string> fields;
    // Splits at commas after the closing quote of the name. A quoted field runs to the comma after
    // its own closing quote, so a comma inside quotes does not split it. Example: `"a.raw",0,"
    // ",12,345` gives the fields 0, `" "`, 12 and 345.
    for (std::size_t at = close == std::string::npos ? args.size() : close + 1; at < args.size();) {
      std::size_t comma = args.find(',', at + 1);
      if (args[at] == ',') ++at;
      std::size_t end = comma == std::string::npos ? args.size() : comma;
      if (at < args.size() && args[at] == '"') end = args.find(',', args.find('"', at + 1));
      if (end == std::string::npos) end = args.size();
      fields.push_back(args.substr(at, end - at));
      at = end;
    }
    // A name containing '/' is refused, so writes land only in the current folder. Fewer than
    // three fields means there is no size.
    if (name.empty() || fields.size() < 3 || name.find('/') != std::string::npos) {
      out += Line("ERROR");
      return;
    }
    const unsigned long long size = std::strtoull(fields[2].c_str(), nullptr, 10);
    // easy2: the kind code of the name's extension and three "yyyy:MM:dd HH:mm:ss" stamps.
    if (config_.framing == Framing::Easy2 && !Easy2FieldsValid(name, fields)) {
      out += Line("ERROR");
      return;
    }
    const std::string path = Resolve(name);
    const std::size_t old = files_.count(path) ? files_[path].size() : 0;
    // The file being replaced does not count against capacity. Example: capacity 100 and 90 bytes
    // used, 30 of them the old file, with a new size of 40: 90 - 30 + 40 = 100, which is accepted.
    if (UsedBytes() - old + size > config_.capacity) {
      out += Line("+CME ERROR: 20");
      return;
    }
    upload_ = Upload{};
    upload_.active = true;
    upload_.path = path;
    upload_.size = size;
    upload_.faults = faults;
    // Easy2 carries stamps, not a CRC, in field 3, so only Plain and D500 writes check a
    // whole-file CRC.
    if (config_.framing != Framing::Easy2 && fields.size() > 3) {
      upload_.hasCrc = true;
      upload_.crc = static_cast<std::uint32_t>(std::strtoull(fields[3].c_str(), nullptr, 10));
    }
    if (const Fault* other = Find(faults, FaultKind::OtherLine)) out += Line(other->text);
    // EarlyWriteOk with a value of 0 or less ends a non-empty write at once and stores an empty
    // file.
    if (const Fault* early = Find(faults, FaultKind::EarlyWriteOk); early != nullptr && early->value <= 0 && size > 0) {
      Rewritten(path);
      files_[path] = std::string();
      upload_ = Upload{};
      out += Line("OK");
      return;
    }
    out += Line(config_.writePrompt);
    // Nothing to carry: a plain empty block has no bytes at all.
    if (size == 0 && config_.framing == Framing::Plain) UploadBlockDone(out);
  };
  // Sends a header with the whole file's size and CRC, then arms a Transfer; blocks go out only
  // when the PC sends "##>". The header repeats the name as quoted, not as resolved. Header faults
  // override the size and the CRC, while FlipByte changes only the copy that is sent.
  commands_["AT+FSFR"] = [this](const std::string& args, const std::vector<Fault>& faults, std::string& out) {
    const std::string name = QuotedArgument(args);
    auto it = files_.find(Resolve(name));
    if (it == files_.end()) {
      out += Line("+CME ERROR: 2000");
      return;
    }
    if (Find(faults, FaultKind::EarlyOk)) {
      out += Line("OK");
      return;
    }
    const std::string& data = it->second;
    long long size = static_cast<long long>(data.size());
    std::uint32_t crc = Crc32(data);
    if (const Fault* f = Find(faults, FaultKind::AnnounceSize)) size = f->value;
    if (const Fault* f = Find(faults, FaultKind::HeaderCrc)) crc = static_cast<std::uint32_t>(f->value);
    out += "+FSFR: -1,\"" + name + "\",0,0,0," + std::to_string(size) + ",0,0,0,0," + std::to_string(crc) + "#OK#\r\n";
    transfer_ = Transfer{};
    transfer_.active = true;
    transfer_.data = data;
    transfer_.original = data;
    for (const auto& f : faults)
      if (f.kind == FaultKind::FlipByte && f.at < transfer_.data.size())
        transfer_.data[f.at] = static_cast<char>(~transfer_.data[f.at]);
    transfer_.faults = faults;
  };
}

// Sends one block for each "##>". StopAfterBlocks sends nothing and keeps the transfer, so every
// later "##>" also goes unanswered. Once all data went out, the next prompt gets OK.
// ErrorAfterBlocks ends the read with ERROR.
void SimPhone::SendNextBlock(std::string& out) {
  Transfer& t = transfer_;
  if (const Fault* stop = Find(t.faults, FaultKind::StopAfterBlocks);
      stop != nullptr && static_cast<long long>(t.block) >= stop->value)
    return;

  if (t.offset >= t.data.size()) {
    out += Line("OK");
    t = Transfer{};
    return;
  }
  if (const Fault* err = Find(t.faults, FaultKind::ErrorAfterBlocks);
      err != nullptr && static_cast<long long>(t.block) >= err->value) {
    out += Line("ERROR");
    t = Transfer{};
    return;
  }
  // A blockSize of 0 falls back to 4096 bytes for Easy2 and 512 otherwise, and the last block
  // carries what remains. Example: 1200 bytes at 512 go out as 512, 512 and 176.
  const std::size_t defaultBlock = config_.framing == Framing::Easy2 ? 4096 : 512;
  const std::size_t length = std::min(config_.blockSize == 0 ? defaultBlock : config_.blockSize,
                                      t.data.size() - t.offset);
  std::string_view chunk(t.data.data() + t.offset, length);
  long long announced = static_cast<long long>(length);
  // BlockLength changes only the announced length. The real chunk still follows, so the header and
  // the data disagree.
  for (const auto& f : t.faults)
    if (f.kind == FaultKind::BlockLength && f.at == t.block) announced = f.value;
  const std::size_t headerAt = out.size();
  if (config_.framing == Framing::Easy2) {
    out += "+FSFR:";
    const std::uint32_t words[3] = {static_cast<std::uint32_t>(announced), static_cast<std::uint32_t>(t.block),
                                    Crc32(std::string_view(t.original).substr(t.offset, length))};
    for (std::uint32_t w : words)
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
  } else if (config_.lineBlockHeader) {
    out += "+FSFR: " + std::to_string(announced) + "\r\n";
  } else {
    char header[32];
    // Fixed-width fields keep the header at 19 characters, and the block number wraps at 100000 to
    // fit five digits. A negative or wider announced value makes the header longer.
    std::snprintf(header, sizeof header, "+FSFR: %5lld,%5zu,", announced, t.block % 100000);
    out += header;
  }
  for (const auto& f : t.faults)
    if (f.kind == FaultKind::BlockHeader && f.at == t.block) {
      // Replaces what was just written as the header (its binary words may hold any bytes).
      out.replace(headerAt, std::string::npos, f.text);
    }
  if (config_.framing == Framing::D500) {
    // The CRC is taken over the original bytes, so a flipped byte makes the sent data and its CRC
    // disagree.
    std::string crcText = std::to_string(Crc32(std::string_view(t.original).substr(t.offset, length)));
    for (const auto& f : t.faults)
      if (f.kind == FaultKind::BlockCrc && f.at == t.block) crcText = f.text;
    out += crcText + ",";
  }
  // Sends half the block and sets hungUp_, so the PC gets a truncated block with no trailer; the
  // transfer is dropped.
  if (const Fault* hang = Find(t.faults, FaultKind::HangUpAfterBlocks);
      hang != nullptr && static_cast<long long>(t.block) >= hang->value) {
    out.append(chunk.substr(0, chunk.size() / 2));
    hungUp_ = true;
    t = Transfer{};
    return;
  }
  out.append(chunk);
  out += config_.blockTrailer;
  // Offset and block number advance only after the whole block is written, and the next call's
  // checks read them.
  t.offset += length;
  ++t.block;
}

}  // namespace korvan::sim
