#include "simphone/sim_phone.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace korvan::sim {
namespace {

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// "AT+FSCD=..." -> "AT+FSCD"; "ATZ" -> "ATZ".
std::string CommandWord(const std::string& line) {
  std::size_t end = line.find_first_of("=?");
  std::string word = line.substr(0, end);
  for (char& c : word) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return word;
}

std::string Arguments(const std::string& line) {
  std::size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::string Line(std::string_view text) { return std::string(text) + "\r\n"; }

const Fault* Find(const std::vector<Fault>& faults, FaultKind kind) {
  for (const auto& f : faults)
    if (f.kind == kind) return &f;
  return nullptr;
}

}  // namespace

std::uint32_t Crc32(std::string_view data) {
  uLong c = crc32(0L, Z_NULL, 0);
  c = crc32(c, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  return static_cast<std::uint32_t>(c);
}

std::string WithCrc32(std::string prefix, std::uint32_t target) {
  // The CRC of prefix + x is affine in the 32 bits of x: solve M x = target ^ f(0) over GF(2).
  auto f = [&](std::uint32_t x) {
    std::string s = prefix;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((x >> (8 * i)) & 0xFF));
    return Crc32(s);
  };
  const std::uint32_t base = f(0);
  std::uint32_t column[32];
  for (int i = 0; i < 32; ++i) column[i] = f(1u << i) ^ base;
  // Row r: which input bits flip output bit r, and the wanted value of that bit.
  std::uint64_t rows[32];
  const std::uint32_t want = target ^ base;
  for (int r = 0; r < 32; ++r) {
    std::uint64_t row = 0;
    for (int i = 0; i < 32; ++i)
      if ((column[i] >> r) & 1u) row |= 1ULL << i;
    rows[r] = row | (static_cast<std::uint64_t>((want >> r) & 1u) << 32);
  }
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
  std::uint32_t x = 0;
  for (int r = 0; r < 32; ++r) {
    const std::uint64_t coeff = rows[r] & 0xFFFFFFFFULL;
    if (coeff == 0) continue;
    int c = __builtin_ctzll(coeff);
    if ((rows[r] >> 32) & 1u) x |= 1u << c;
  }
  for (int i = 0; i < 4; ++i) prefix.push_back(static_cast<char>((x >> (8 * i)) & 0xFF));
  return prefix;
}

std::string QuotedArgument(std::string_view args) {
  std::size_t open = args.find('"');
  if (open == std::string_view::npos) return {};
  std::size_t close = args.find('"', open + 1);
  if (close == std::string_view::npos) return {};
  return std::string(args.substr(open + 1, close - open - 1));
}

SimPhone::SimPhone(PhoneConfig config) : config_(std::move(config)) {
  folders_.insert("/");
  InstallCommands();
}

void SimPhone::Configure(const std::function<void(PhoneConfig&)>& change) {
  std::lock_guard lock(mutex_);
  change(config_);
}

PhoneConfig SimPhone::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

void SimPhone::MakeFolder(const std::string& path) {
  std::lock_guard lock(mutex_);
  std::string p = path.empty() ? "/" : path;
  // Parents too, so "/a/b" makes "/a".
  for (std::size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1))
    folders_.insert(p.substr(0, slash));
  folders_.insert(p);
}

void SimPhone::PutFile(const std::string& path, std::string data) {
  std::size_t slash = path.rfind('/');
  MakeFolder(slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash));
  std::lock_guard lock(mutex_);
  files_[path] = std::move(data);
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

std::vector<std::string> SimPhone::commandLog() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::string SimPhone::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<Fault> SimPhone::TakeFaults(const std::string& word) {
  std::vector<Fault> taken;
  for (auto it = faults_.begin(); it != faults_.end();) {
    if (it->command.empty() || it->command == word) {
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

std::string SimPhone::Resolve(const std::string& name) const {
  if (StartsWith(name, "/")) return name;
  return current_ == "/" ? "/" + name : current_ + "/" + name;
}

std::string SimPhone::Receive(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  received_.append(bytes);
  std::string out;
  for (char c : bytes) {
    if (c == '\n') continue;  // the line ends at CR
    if (c != '\r') {
      lineBuffer_.push_back(c);
      continue;
    }
    std::string line;
    line.swap(lineBuffer_);
    if (line.empty()) continue;
    HandleLine(line, out);
  }
  return out;
}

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
  const std::vector<Fault> faults = TakeFaults(word);
  if (Find(faults, FaultKind::Silence)) return;
  if (config_.echo)
    out += line + (!config_.echoEnd.empty() ? config_.echoEnd : config_.echoCrCrLf ? "\r\r\n" : "\r\n");
  if (Find(faults, FaultKind::EchoOnly)) return;
  if (const Fault* junk = Find(faults, FaultKind::JunkLines)) {
    std::size_t start = 0;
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

void SimPhone::InstallCommands() {
  auto ok = [](std::string& out) { out += Line("OK"); };
  commands_["AT"] = [ok](const std::string&, const std::vector<Fault>&, std::string& out) { ok(out); };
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
  commands_["AT+SOS"] = [this, ok](const std::string&, const std::vector<Fault>&, std::string& out) {
    std::string folder = config_.screenshotFolder.empty() ? "/" : config_.screenshotFolder;
    folders_.insert(folder);
    files_[(folder == "/" ? "" : folder) + "/screenshot.raw"] = config_.screenFrame;
    ok(out);
  };
  commands_["AT+FSIF"] = [this, ok](const std::string&, const std::vector<Fault>&, std::string& out) {
    pims_ = true;
    ok(out);
  };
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
    auto it = files_.find(Resolve(QuotedArgument(args)));
    if (it == files_.end()) {
      out += Line("+CME ERROR: 11");
      return;
    }
    files_.erase(it);
    ok(out);
  };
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
  const std::size_t length = std::min(config_.blockSize == 0 ? std::size_t(512) : config_.blockSize,
                                      t.data.size() - t.offset);
  std::string_view chunk(t.data.data() + t.offset, length);
  long long announced = static_cast<long long>(length);
  for (const auto& f : t.faults)
    if (f.kind == FaultKind::BlockLength && f.at == t.block) announced = f.value;
  char header[32];
  std::snprintf(header, sizeof header, "+FSFR: %5lld,%5zu,", announced, t.block % 100000);
  out += header;
  if (config_.framing == Framing::D500) {
    std::string crcText = std::to_string(Crc32(std::string_view(t.original).substr(t.offset, length)));
    for (const auto& f : t.faults)
      if (f.kind == FaultKind::BlockCrc && f.at == t.block) crcText = f.text;
    out += crcText + ",";
  }
  if (const Fault* hang = Find(t.faults, FaultKind::HangUpAfterBlocks);
      hang != nullptr && static_cast<long long>(t.block) >= hang->value) {
    out.append(chunk.substr(0, chunk.size() / 2));
    hungUp_ = true;
    t = Transfer{};
    return;
  }
  out.append(chunk);
  out += "#OK#\r\n";
  t.offset += length;
  ++t.block;
}

}  // namespace korvan::sim
