#include "phonelink/file_man.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "core/crc32.h"
#include "phonelink/blocking_port.h"
#include "phonelink/phone_connection.h"
#include "phonelink/serial_port.h"
#include "phoneproto/block_parser.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "platform/text.h"

namespace korvan {
namespace {


constexpr int kWaitSliceMs = 50;
constexpr std::uint16_t kUafamFolderMark = 0xA5A5;
constexpr std::uint64_t kMaxUpload = 64ull << 20;

// ReceiveState back to idle on every way out.
class StateScope {
 public:
  StateScope(FileManState& s, int state) : s_(s) { s_.ReceiveState = state; }
  ~StateScope() { s_.ReceiveState = kIdle; }
  StateScope(const StateScope&) = delete;
  StateScope& operator=(const StateScope&) = delete;

 private:
  FileManState& s_;
};

std::string FromPhone(std::string_view utf8) { return Utf8ToCp1251(utf8).text; }

// A name from a listing must stay a plain name: no separators, no "..", no control characters.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

std::string NamePart(const std::string& entry) { return entry.substr(0, entry.find('|')); }

// A size field is a plain decimal number, blanks around it aside; anything else ("-5", "abc", an
// empty field) leaves the size unknown, never 0.
std::int64_t ListedFileSize(std::string_view field) {
  const std::string_view digits = Trim(field, TrimSet::Whitespace);
  std::int64_t size = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  if (digits.empty() || digits.front() == '-' || error != std::errc() || end != digits.data() + digits.size())
    return kUnknownSize;
  return size;
}

// The copy that stands for a file about to be erased holds what the phone announced for it: the
// read's header (whose count the bytes received matched) and a listed size above 0. A listed 0
// is no contradiction, since listings give 0 for sub-folders and for sizes they get wrong.
std::string CheckKeptCopy(const std::filesystem::path& copy, std::uint64_t announced,
                          std::optional<std::int64_t> listed) {
  std::error_code ec;
  const std::uintmax_t held = std::filesystem::file_size(copy, ec);
  if (ec) return "ERROR: its copy on the PC cannot be checked (" + ec.message() + ")";
  if (held != announced)
    return "ERROR: its copy on the PC holds " + std::to_string(held) + " of the " + std::to_string(announced) +
           " bytes the phone announced";
  if (listed && *listed > 0 && static_cast<std::uint64_t>(*listed) != announced)
    return "ERROR: the phone lists " + std::to_string(*listed) + " bytes for it but sent " + std::to_string(announced);
  return "OK";
}

}  // namespace

std::string ParentPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

void AddListingEntries(const std::vector<std::string>& lines, std::string_view tag, bool files, bool uafamMarks,
                       PhoneListing& listing) {
  for (const std::string& line : lines) {
    const std::size_t at = line.find(tag);
    if (at == std::string::npos) continue;
    const std::vector<std::string> fields = at::SplitFields(std::string_view(line).substr(at + tag.size()));
    if (fields.size() < 2) continue;
    const std::string name = FromPhone(fields[1]);
    if (!IsPlainName(name)) continue;
    std::int64_t size = -1;
    if (files) {
      size = fields.size() > 6 ? ListedFileSize(fields[6]) : kUnknownSize;
      if (uafamMarks && fields.size() > 2 &&
          (static_cast<std::uint64_t>(at::LeadingNumber(fields[2])) & 0xFFFF) == kUafamFolderMark)
        size = -1;
    }
    listing.push_back({name, size});
  }
}

std::string FileNamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FmTagAttribute(std::string_view line, std::string_view name) {
  const std::string folded = Cp1251Lower(line);
  const std::string pattern = Cp1251Lower(name) + "=";
  const std::size_t at = folded.find(pattern);
  if (at == std::string::npos) return {};
  std::string_view rest = line.substr(at + pattern.size());
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find('"')));
  }
  return std::string(rest.substr(0, rest.find_first_of(" >")));
}

std::string FmDescribeCmeError(std::string_view reply) {
  const std::size_t at = reply.find("CME ERROR");
  if (at == std::string_view::npos) return std::string(reply);
  const std::string code(Trim(reply.substr(std::min(reply.size(), at + 10)), TrimSet::Controls));
  if (code == "7" || code == "2007") return code + "\nThe phone refused the operation (the file or folder is protected).";
  if (code == "2000") return code + "\nThe phone has no such file.";
  return code;
}

FileMan::FileMan(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}
FileMan::~FileMan() { FmDisconnect(); }

std::string FileMan::PortPath() const {
  if (!state.PortName.empty()) return state.PortName;
  return "/dev/ttyS" + std::to_string(std::max(state.PortNumber, 1) - 1);
}

PhoneLink* FileMan::link() { return active_ && active_->IsOpen() && state.LinkOpen ? active_ : nullptr; }

void FileMan::Status(const std::string& text) {
  if (hooks_.status) hooks_.status(text);
}

void FileMan::Progress(std::uint64_t done, std::uint64_t total) {
  const double exact = total == 0 ? 100.0 : static_cast<double>(done) * 100.0 / static_cast<double>(total);
  state.ProgressPercent = static_cast<int>(std::nearbyint(exact));  // halves to the even neighbour
  if (hooks_.progress) hooks_.progress->Set(state.ProgressPercent);
}

void FileMan::LinkLost() {
  state.LinkError = kLinkLost;
  if (active_) active_->Close();
  state.LinkOpen = false;
}

FileMan::Wait FileMan::Exchange(const std::function<bool(std::string_view, std::string&)>& feed) {
  // Events run while we wait; one of them must not start a second exchange on the same line,
  // and the port object must outlive the wait.
  struct Waiting {
    FileMan& fm;
    explicit Waiting(FileMan& f) : fm(f) { fm.waiting_ = true; }
    ~Waiting() {
      fm.waiting_ = false;
      if (fm.releasePending_) fm.ReleaseThreadedPort();
    }
  } waiting{*this};
  std::string chunk, toSend;
  std::int64_t last = NowMs();
  bool closeNoted = false;
  for (;;) {
    if (hooks_.progress) hooks_.progress->Pump();
    if (!closeNoted && CloseRequested()) {
      // The close waits for the phone; say so, or the window looks as if it ignored the user.
      closeNoted = true;
      Status("Korvan closes when the phone has finished this step...");
    }
    // Anything the pump ran may have closed the link: ask again each time, and again after the
    // receive, which pumps too.
    if (!link() || !state.PhoneMode) return Wait::Lost;
    chunk.clear();
    const std::int64_t left = last + state.TimeoutMs - NowMs();
    if (left <= 0) return Wait::Timeout;
    const long n = link()->Receive(chunk, static_cast<int>(std::min<std::int64_t>(left, kWaitSliceMs)));
    if (n < 0) return Wait::Lost;
    if (n == 0) continue;
    last = NowMs();
    toSend.clear();
    const bool done = feed(chunk, toSend);
    if (!toSend.empty()) {
      PhoneLink* l = link();
      if (!l || !state.PhoneMode || !l->Send(toSend)) return Wait::Lost;
    }
    if (done) return Wait::Done;
  }
}

// After a transfer broke off, what the phone still sends must not be taken for the next reply.
void FileMan::DrainInput() {
  const std::int64_t end = NowMs() + 2 * state.TimeoutMs;
  std::string junk;
  while (PhoneLink* l = link()) {
    junk.clear();
    if (l->Receive(junk, 100) <= 0 || NowMs() > end) return;
  }
}

std::string FileMan::EndResult(Wait wait, std::string result) {
  if (wait == Wait::Timeout) result = "TIMEOUT";
  if (wait == Wait::Lost) result = "DISCONNECT";
  if (wait != Wait::Done) LinkLost();
  else state.LinkError = 0;
  return result;
}

int FileMan::FmConnect() {
  state.PhoneMode = true;
  state.CurrentDir = "/";
  state.ProgressPercent = 0;
  state.ListingCache.clear();
  currentListingDir_.clear();
  state.LinkError = 0;
  if (hooks_.progress) hooks_.progress->Pump();
  std::unique_ptr<PhoneLink>& slot = state.BlockingTransport ? blocking_ : threaded_;
  if (!slot) {
    if (state.BlockingTransport) slot = std::make_unique<BlockingLink>();
    else slot = std::make_unique<ThreadedLink>(dispatcher_);
  }
  active_ = slot.get();
  const std::string path = PortPath();
  korvan::Status opened = active_->Open(path, state.BaudRate > 0 ? state.BaudRate : 115200);
  if (!opened) {
    state.LastOpenError = opened.message;
    FmDisconnect();
    if (state.ShowErrors && hooks_.error) hooks_.error("Cannot open the port. " + opened.message);
    return kPortNotOpened;
  }
  state.LinkOpen = true;
  if (hooks_.info) hooks_.info("CONNECT \\");
  Status("Connecting to the phone...");
  {
    PhoneBusyScope busy(*this);
    const at::AtReply atz = FmSendCommand("ATZ");
    if (!atz.status.ends_with("OK")) {
      FmDisconnect();
      if (state.ShowErrors && hooks_.error) hooks_.error("The phone does not answer on " + path + ".");
      return kNoAtzAnswer;
    }
    Status("Asking the phone model...");
    const at::AtReply model = FmSendCommand("AT+CGMM");
    state.PhoneModel = model.body;
    Status("Phone model: " + state.PhoneModel);
  }
  if (state.PhoneModel.empty() || !FmLoadProfile()) {
    const std::string model = state.PhoneModel;
    FmDisconnect();
    if (state.ShowErrors && hooks_.error)
      hooks_.error("The phone model " + Cp1251ToUtf8(model) + " is named in no file manager profile.");
    return kNoProfile;
  }
  if (state.PimsMode) {
    PhoneBusyScope busy(*this);
    Status("Entering the PIMS file mode...");
    (void)FmSendCommand("AT+FSIF");
  }
  return kConnected;
}

void FileMan::ReleaseThreadedPort() {
  if (active_ == threaded_.get() && active_) FmDisconnect();
  if (waiting_) {
    releasePending_ = true;
    return;
  }
  releasePending_ = false;
  if (active_ == threaded_.get()) active_ = nullptr;
  threaded_.reset();
}

void FileMan::FmDisconnect() {
  if (active_) active_->Close();
  state.LinkOpen = false;
  state.ListingCache.clear();
  currentListingDir_.clear();
  state.ProfileDirs.clear();
  state.PhoneMode = false;
}

bool FileMan::FmLoadProfile() {
  lines_ = hooks_.profileLines ? hooks_.profileLines() : nullptr;
  state.TypeEasy2 = state.TypeD500 = state.JavaX640 = false;
  state.ChunkSize = 512;
  if (!lines_) return false;
  const std::optional<std::pair<int, int>> section = FindFileManagerSection(*lines_, state.PhoneModel);
  if (!section) return false;
  const auto [start, end] = *section;
  state.ProfileFirstLine = start;
  state.ProfileLastLine = end;
  const std::string& head = (*lines_)[static_cast<std::size_t>(start)];
  state.JavaX640 = Cp1251Lower(FmTagAttribute(head, "java")) == "x640";
  const std::string type = FmTagAttribute(head, "type");
  state.TypeEasy2 = type == "easy2";
  if (state.TypeEasy2) state.ChunkSize = 4096;
  state.TypeD500 = type == "D500";
  state.ProfileRoot = FmTagAttribute(head, "root");
  while (!state.ProfileRoot.empty() && state.ProfileRoot.back() == '/') state.ProfileRoot.pop_back();
  state.ProfileDirs.clear();
  for (int i = start + 1; i < end; ++i) {
    const std::string& line = (*lines_)[static_cast<std::size_t>(i)];
    if (!IsDataLine(line) || !HasTag(line, "<dir ")) continue;
    if (state.PimsMode) continue;
    if (FmTagAttribute(line, "mode") == "PIMS") continue;
    state.ProfileDirs.emplace_back(FmTagAttribute(line, "name"), i);
  }
  return true;
}

bool FileMan::FmSend(std::string_view bytes) {
  PhoneLink* l = link();
  if (!l) return false;
  if (!l->Send(bytes)) {
    LinkLost();
    return false;
  }
  return true;
}

at::AtReply FileMan::FmSendCommand(const std::string& command) {
  if (waiting_) return {std::string(kBusyResult), {}, {}};
  PhoneBusyScope busy(*this);
  StateScope receive(state, command.starts_with("AT+FSDL") ? kListing : kSingleCommand);
  const bool listing = state.ReceiveState == kListing;
  at::ReplyCollector collector(command);
  Wait wait = Wait::Lost;
  if (link() && FmSend(at::CommandLine(command))) {
    std::size_t lines = 0;
    wait = Exchange([&](std::string_view bytes, std::string& toSend) {
      collector.Feed(bytes, toSend);
      if (listing)
        for (; lines < collector.lineCount(); ++lines) {
          state.ProgressPercent = (state.ProgressPercent + 1) % 101;
          if (hooks_.progress) hooks_.progress->Set(state.ProgressPercent);
        }
      return collector.done();
    });
  }
  at::AtReply reply = collector.Finish("TIMEOUT");
  reply.status = EndResult(wait, reply.status);
  state.ReplyBuffer = reply.body;
  return reply;
}

std::optional<PhoneListing>* FileMan::CachedListing(const std::string& dir) {
  for (auto& [name, listing] : state.ListingCache)
    if (name == dir) return &listing;
  return nullptr;
}

int FileMan::FmFindCachedDir() const {
  for (std::size_t i = 0; i < state.ListingCache.size(); ++i)
    if (state.ListingCache[i].first == state.CurrentDir) return static_cast<int>(i);
  return -1;
}

const PhoneListing* FileMan::CurrentListing() const {
  for (const auto& [name, listing] : state.ListingCache)
    if (name == currentListingDir_ && listing) return &*listing;
  return nullptr;
}

std::string FileMan::FmResolvePhonePath(const std::string& folder) {
  if (!link()) return {};
  if (state.PimsMode) {
    state.CurrentDirLine.clear();
    return folder;  // names go out in UTF-8 when the command is made
  }
  if (state.UafamPaths) {
    state.CurrentDirLine.clear();
    return state.ProfileRoot + folder;
  }
  // A folder the profile does not name has no phone path: taking the first folder's instead
  // would send the following command (an erase) to the wrong folder.
  std::string line;
  for (const auto& [name, index] : state.ProfileDirs)
    if (name == folder) line = (*lines_)[static_cast<std::size_t>(index)];
  if (line.empty() && state.ProfileDirs.empty() && lines_ && !lines_->empty()) line = lines_->front();
  state.CurrentDirLine = line;
  return FmTagAttribute(line, "alias");
}

const PhoneListing* FileMan::FmListDirectory(const std::string& argument) {
  if (waiting_) return nullptr;
  PhoneBusyScope busy(*this);
  // The folder's dir line and phone path.
  std::size_t index = 0;
  for (std::size_t i = 0; i < state.ProfileDirs.size(); ++i)
    if (state.ProfileDirs[i].first == state.CurrentDir) index = i;
  std::string dirLine;
  if (!state.ProfileDirs.empty()) dirLine = (*lines_)[static_cast<std::size_t>(state.ProfileDirs[index].second)];
  else if (lines_ && !lines_->empty()) dirLine = lines_->front();
  std::string path = FmTagAttribute(dirLine, "alias");
  state.DirFlash = FmTagAttribute(dirLine, "flash");
  if (state.PimsMode) path = state.CurrentDir;
  if (state.UafamPaths) path = state.ProfileRoot + state.CurrentDir;
  state.CurrentPhonePath = path;
  state.CurrentDirLine = dirLine;

  std::optional<PhoneListing>* cached = CachedListing(state.CurrentDir);
  if (cached && *cached && argument != state.CurrentDir) {
    currentListingDir_ = state.CurrentDir;
    return &**cached;
  }
  if (!link()) return nullptr;
  listingError_.clear();
  PhoneListing listing;
  state.ProgressPercent = 0;
  if (hooks_.progress) hooks_.progress->Set(0);
  Status("Reading the folder: " + Cp1251ToUtf8(state.CurrentDir));
  // A refused listing is not an empty folder: nothing is cached, so that no later copy takes a
  // file the phone holds for one it does not.
  auto refused = [&](const at::AtReply& reply) {
    if (reply.ok() || !link()) return false;
    listingError_ = "The phone did not list the folder " + Cp1251ToUtf8(state.CurrentDir) + ": " +
                    Cp1251ToUtf8(at::IsCmeErrorLine(reply.status) ? FmDescribeCmeError(reply.status) : reply.status);
    if (cached) cached->reset();
    return true;
  };
  if (state.PimsMode) {
    if (state.TypeEasy2) (void)FmSendCommand(at::PathCommand("AT+FSCI", path));
    if (!link()) return nullptr;
    const at::AtReply dirs = FmSendCommand(at::PathCommand("AT+FSDI", path));
    if (!link() || refused(dirs)) return nullptr;
    AddListingEntries(dirs.lines, "+FSDI:", false, false, listing);
  }
  if (!(state.PimsMode && path == "/")) {
    const at::AtReply files = FmSendCommand(at::PathCommand("AT+FSDL", path));
    if (!link() || refused(files)) return nullptr;
    AddListingEntries(files.lines, "+FSDL:", true, state.UafamPaths, listing);
  }
  if (state.TypeD500) {
    const std::string prefix = state.CurrentDir == "/" ? "/" : state.CurrentDir + "/";
    for (const auto& [name, line] : state.ProfileDirs)
      if (name.starts_with(prefix) && name.size() > prefix.size() &&
          name.find('/', prefix.size()) == std::string::npos)
        listing.push_back({name.substr(prefix.size()), 0});
  }
  if (!cached) {
    state.ListingCache.emplace_back(state.CurrentDir, std::nullopt);
    cached = &state.ListingCache.back().second;
  }
  *cached = std::move(listing);
  state.ProgressPercent = 100;
  state.ReplyBuffer.clear();
  currentListingDir_ = state.CurrentDir;
  return &**cached;
}

const PhoneListing* FileMan::FmListFolder(const std::string& folder, bool fresh) {
  if (waiting_) return nullptr;
  PhoneBusyScope busy(*this);
  struct Restore {
    FileManState& s;
    std::string dir = s.CurrentDir, path = s.CurrentPhonePath, line = s.CurrentDirLine, flash = s.DirFlash;
    ~Restore() {
      s.CurrentDir = dir;
      s.CurrentPhonePath = path;
      s.CurrentDirLine = line;
      s.DirFlash = flash;
    }
  } restore{state};
  state.CurrentDir = folder.empty() ? "/" : folder;
  return FmListDirectory(fresh ? state.CurrentDir : std::string());
}

std::string FileMan::FmChangeDirectory(const std::string& folder) {
  if (waiting_) return std::string(kBusyResult);
  PhoneBusyScope busy(*this);
  Status("Changing to the folder " + Cp1251ToUtf8(folder));
  const std::string path = FmResolvePhonePath(folder);
  if (!link()) return "DISCONNECT";
  if (path.empty()) return "ERROR: the profile has no folder " + Cp1251ToUtf8(folder);
  if (state.TypeEasy2 && state.PimsMode) (void)FmSendCommand(at::PathCommand("AT+FSDI", path));
  const at::AtReply reply = FmSendCommand(at::PathCommand("AT+FSCD", path));
  state.ReplyBuffer.clear();
  if (reply.status == "TIMEOUT" && state.ShowErrors && hooks_.error)
    hooks_.error("The phone does not answer; the link is closed.");
  return reply.status;
}

std::pair<std::string, std::string> FileMan::SplitPhonePath(const std::string& path) const {
  if (path.find('/') == std::string::npos) return {state.CurrentDir, path};
  return {ParentPath(path), FileNamePart(path)};
}

std::optional<PhoneListing>* FileMan::ListingOfPath(const std::string& path, std::string& name) {
  const auto [folder, bare] = SplitPhonePath(path);
  name = bare;
  // The folder the path names, never another one's listing in its place.
  if (!FmListFolder(folder, false)) return nullptr;
  std::optional<PhoneListing>* c = CachedListing(folder);
  if (!c || !*c) return nullptr;
  currentListingDir_ = folder;
  return c;
}

std::optional<std::int64_t> FileMan::ListedSize(const std::string& fullName) {
  std::string name;
  std::optional<PhoneListing>* listing = ListingOfPath(fullName, name);
  if (!listing) return std::nullopt;
  for (const PhoneListingEntry& e : **listing)
    if (NamePart(e.name) == name) return e.size;
  return std::nullopt;
}

std::int64_t FileMan::FmFileSize(const std::string& fullName) { return ListedSize(fullName).value_or(0); }

bool FileMan::FmFileExists(const std::string& fullName) { return ListedSize(fullName).has_value(); }

void FileMan::FmSetListedSize(const std::string& fullName, std::int64_t size) {
  const auto [folder, name] = SplitPhonePath(fullName);
  std::optional<PhoneListing>* listing = CachedListing(folder);
  if (!listing || !*listing) return;
  for (PhoneListingEntry& e : **listing)
    if (NamePart(e.name) == name) {
      e.size = size;
      return;
    }
  (*listing)->push_back({name, size});
}

std::string FileMan::EnterFolderOf(const std::string& phoneName, bool changeDir) {
  if (changeDir) {
    const std::string cd = FmChangeDirectory(ParentPath(phoneName));
    if (cd != "OK") return cd;
  }
  return link() ? std::string() : "DISCONNECT";
}

std::string FileMan::FmReadFile(const std::string& phoneName, const std::filesystem::path& localPath,
                                bool changeDir) {
  return ReadFile(phoneName, localPath, changeDir, false);
}

std::string FileMan::FmReadFileToKeep(const std::string& phoneName, const std::filesystem::path& localPath,
                                      bool changeDir) {
  return ReadFile(phoneName, localPath, changeDir, true);
}

std::string FileMan::ReadFile(const std::string& phoneName, const std::filesystem::path& localPath, bool changeDir,
                              bool toKeep) {
  if (waiting_) return std::string(kBusyResult);
  PhoneBusyScope busy(*this);
  if (std::string refused = EnterFolderOf(phoneName, changeDir); !refused.empty()) return refused;
  StateScope receive(state, kReading);
  state.BytesDone = state.BytesTotal = 0;
  state.ReplyBuffer.clear();
  Status("Reading " + Cp1251ToUtf8(phoneName));
  state.ProgressPercent = 0;
  if (hooks_.progress) hooks_.progress->Show(0, 100);
  struct EndProgress {
    FileMan& f;
    ~EndProgress() {
      f.state.ProgressPercent = 100;
      if (f.hooks_.progress) f.hooks_.progress->Hide();
      f.state.ProgressText1.clear();
      f.state.ProgressText2.clear();
    }
  } endProgress{*this};
  const std::string name = FileNamePart(phoneName);
  AtomicFileWriter out;
  if (korvan::Status s = out.Open(localPath); !s) return "ERROR: " + s.message;
  // A file listed as empty is not asked for; one the listing lacks, or lists without a size, is,
  // so that a stale, other folder's or false listing never turns a real file into an empty
  // download. A copy kept before an erase always asks: a listed 0 may hide bytes.
  const std::optional<std::int64_t> listed = ListedSize(phoneName);
  if (!toKeep && listed == 0) {
    if (korvan::Status s = out.Commit(); !s) return "ERROR: " + s.message;
    return "OK";
  }
  if (!link()) return "DISCONNECT";
  korvan::Status stored;
  at::FileReadParser parser(state.profile(), at::ReadVariant::Korvan, [&](std::span<const std::uint8_t> data) {
    stored = out.Write(data);
    return stored.ok;
  });
  Wait wait = Wait::Lost;
  if (FmSend(at::CommandLine(at::FsfrCommand(name)))) {
    wait = Exchange([&](std::string_view bytes, std::string& toSend) {
      parser.Feed(bytes, toSend);
      state.BytesTotal = parser.size();
      state.BytesDone = parser.received();
      if (state.BytesTotal > 0) Progress(state.BytesDone, state.BytesTotal);
      return parser.done();
    });
  }
  std::string result;
  switch (parser.outcome()) {
    case at::ReadOutcome::Ok: {
      korvan::Status s = out.Commit();
      result = s ? "OK" : "ERROR: " + s.message;
      if (s && toKeep) result = CheckKeptCopy(localPath, parser.size(), listed);
      break;
    }
    case at::ReadOutcome::PhoneError: result = parser.result(); break;
    case at::ReadOutcome::SinkFailed: result = "ERROR: " + stored.message; break;
    case at::ReadOutcome::Running: break;
    default: result = "ERROR: " + parser.result(); break;
  }
  if (parser.outcome() != at::ReadOutcome::Ok) out.Abandon();
  result = EndResult(wait, result);
  if (wait == Wait::Done && parser.outcome() != at::ReadOutcome::Ok && parser.outcome() != at::ReadOutcome::PhoneError)
    DrainInput();
  return result;
}

std::string FileMan::FmWriteFile(const std::filesystem::path& localPath, const std::string& phoneName,
                                 bool changeDir) {
  if (waiting_) return std::string(kBusyResult);
  PhoneBusyScope busy(*this);
  if (std::string refused = EnterFolderOf(phoneName, changeDir); !refused.empty()) return refused;
  std::string data;
  if (korvan::Status s = ReadWholeFile(localPath, data); !s) return "ERROR: " + s.message;
  if (data.size() > kMaxUpload) return "ERROR: the file is too large for the phone";
  StateScope receive(state, kWriting);
  state.BytesDone = 0;
  state.BytesTotal = data.size();
  const std::uint32_t crc = Crc32Of(data.data(), data.size());
  const std::string name = FileNamePart(phoneName);
  Status("Writing " + Cp1251ToUtf8(phoneName));
  if (hooks_.progress) hooks_.progress->Show(0, 100);
  struct EndProgress {
    FileMan& f;
    ~EndProgress() {
      f.state.ProgressPercent = 100;
      f.state.BytesTotal = 0;
      if (f.hooks_.progress) f.hooks_.progress->Hide();
    }
  } endProgress{*this};
  const at::Profile profile = state.profile();
  const std::size_t chunk = std::min(state.ChunkSize, at::WriteChunkSize(profile));
  std::uint32_t block = 0;
  std::string result;
  at::LineSplitter lines;
  Wait wait = Wait::Lost;
  if (FmSend(at::CommandLine(at::FsfwCommand(profile, name, data.size(), crc, at::LocalNow())))) {
    wait = Exchange([&](std::string_view bytes, std::string& toSend) {
      bool done = false;
      lines.Feed(bytes, [&](std::string_view line, bool) {
        switch (at::ClassifyWriteLine(line)) {
          case at::WriteLine::Ignore: return true;
          case at::WriteLine::Prompt: {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, data.size() - state.BytesDone));
            toSend += at::FrameWriteBlock(
                profile, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()) + state.BytesDone, n),
                block++);
            state.BytesDone += n;
            Progress(state.BytesDone, state.BytesTotal);
            return true;
          }
          case at::WriteLine::Ok:
            // An "OK" before the last byte went out: the phone keeps part of the file.
            result = state.BytesDone < state.BytesTotal
                         ? "ERROR: the phone ended the write after " + std::to_string(state.BytesDone) + " of " +
                               std::to_string(state.BytesTotal) + " bytes"
                         : "OK";
            break;
          case at::WriteLine::Error: result = std::string(Trim(line, TrimSet::Controls)); break;
          case at::WriteLine::Other:
            if (hooks_.error) hooks_.error("The phone says: " + Cp1251ToUtf8(FromPhone(line)));
            return true;
        }
        done = true;
        return false;
      });
      return done;
    });
  }
  result = EndResult(wait, result);
  if (result == "OK") FmSetListedSize(phoneName, static_cast<std::int64_t>(data.size()));
  return result;
}

std::string FileMan::FmDeleteFile(const std::string& phoneName, bool changeDir) {
  if (waiting_) return std::string(kBusyResult);
  PhoneBusyScope busy(*this);
  if (std::string refused = EnterFolderOf(phoneName, changeDir); !refused.empty()) return refused;
  Status("Erasing " + Cp1251ToUtf8(phoneName));
  const std::string name = FileNamePart(phoneName);
  const at::AtReply reply = FmSendCommand(at::FsfeCommand(name));
  state.ReplyBuffer.clear();
  if (reply.status == "OK")
    if (std::optional<PhoneListing>* listing = CachedListing(SplitPhonePath(phoneName).first); listing && *listing) {
      auto it = std::find_if((*listing)->begin(), (*listing)->end(),
                             [&](const PhoneListingEntry& e) { return NamePart(e.name) == name; });
      if (it != (*listing)->end()) (*listing)->erase(it);
    }
  return reply.status;
}

}  // namespace korvan
