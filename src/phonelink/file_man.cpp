/*
 * Drives the phone's file manager over AT commands. It connects and identifies the phone, loads
 * the model's profile, lists folders, changes folder, and reads, writes and erases files. Every
 * exchange goes through Exchange, which pumps window events while it waits and feeds received
 * bytes to a parser or reply collector that decides when the reply is complete. Because events run
 * during a wait, the public calls return Busy or nothing while waiting_ is set, and a threaded
 * port release asked for meanwhile is carried out when the wait ends. Folder listings are cached
 * per folder in the state; reads, writes and erases use and update that cache, and a refused
 * listing leaves no cached contents.
 */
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


// Each receive waits at most this long, so progress pumping and the close check run between reads.
constexpr int kWaitSliceMs = 50;
// In listings read with uafam marks, an entry whose third field has these low 16 bits is taken for
// a folder.
constexpr std::uint16_t kUafamFolderMark = 0xA5A5;
// 64 MiB; larger local files are refused before anything is sent.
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

// Listing names arrive in UTF-8 and are kept in CP1251, which the Cp1251ToUtf8 calls elsewhere
// turn back for display.
std::string FromPhone(std::string_view utf8) { return Utf8ToCp1251(utf8).text; }

// A name from a listing must stay a plain name: no separators, no "..", no control characters.
bool IsPlainName(std::string_view name) {
  // Empty names, "." and ".." are refused, so a listed entry can never climb out of its folder
  // when it is joined to a path.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// Entries may carry extra text after a '|'; lookups compare only the part before it.
std::string NamePart(const std::string& entry) { return entry.substr(0, entry.find('|')); }

// A size field is a plain decimal number, blanks around it aside; anything else ("-5", "abc", an
// empty field) leaves the size unknown, never 0.
std::int64_t ListedFileSize(std::string_view field) {
  const std::string_view digits = Trim(field, TrimSet::Whitespace);
  std::int64_t size = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  // from_chars accepts a leading '-' for a signed type, hence the explicit test, and an
  // overflowing value gives an error and so an unknown size. E.g. " 1234 " gives 1234, while "12a"
  // gives unknown.
  if (digits.empty() || digits.front() == '-' || error != std::errc() || end != digits.data() + digits.size())
    return kUnknownSize;
  return size;
}

// The copy that stands for a file about to be erased holds what the phone announced for it: the
// read's header (whose count the bytes received matched) and a listed size above 0. A listed 0
// is no contradiction, since listings give 0 for sub-folders and for sizes they get wrong.
PhoneResult CheckKeptCopy(const std::filesystem::path& copy, std::uint64_t announced,
                          std::optional<std::int64_t> listed) {
  std::error_code ec;
  const std::uintmax_t held = std::filesystem::file_size(copy, ec);
  if (ec) return PhoneResult::Failed("its copy on the PC cannot be checked (" + ec.message() + ")");
  // A shorter copy means the writer stored fewer bytes than the phone's header promised.
  if (held != announced)
    return PhoneResult::Failed("its copy on the PC holds " + std::to_string(held) + " of the " +
                               std::to_string(announced) + " bytes the phone announced");
  if (listed && *listed > 0 && static_cast<std::uint64_t>(*listed) != announced)
    return PhoneResult::Failed("the phone lists " + std::to_string(*listed) + " bytes for it but sent " +
                               std::to_string(announced));
  return PhoneResult::Ok();
}

}  // namespace

// "/a/b" gives "/a", while "/a" and a name without any slash both give "/".
std::string ParentPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string PhoneChildPath(std::string_view dir, std::string_view name) {
  // Joining with the root never doubles the slash: ("/", "x") gives "/x" and ("/a", "x") gives
  // "/a/x".
  return dir.empty() || dir == "/" ? "/" + std::string(name) : std::string(dir) + "/" + std::string(name);
}

void AddListingEntries(const std::vector<std::string>& lines, std::string_view tag, bool files, bool uafamMarks,
                       PhoneListing& listing) {
  for (const std::string& line : lines) {
    const std::size_t at = line.find(tag);
    if (at == std::string::npos) continue;
    // Fields are taken after the tag: field 1 is the name, and for files field 6 is the size.
    const std::vector<std::string> fields = at::SplitFields(std::string_view(line).substr(at + tag.size()));
    if (fields.size() < 2) continue;
    const std::string name = FromPhone(fields[1]);
    if (!IsPlainName(name)) continue;
    std::int64_t size = -1;
    if (files) {
      // Folder entries always get size -1; files lacking a seventh field get the unknown size.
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
  // The search runs on a lower-cased copy and its position is used in the original line, so names
  // match case-insensitively while the value keeps its case. E.g. `<dir NAME="Sounds" alias=/a/b>`
  // gives "Sounds" for "name" and "/a/b" for "alias".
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
  // Skips the nine letters of "CME ERROR" and the character after them, then trims the code.
  const std::string code(Trim(reply.substr(std::min(reply.size(), at + 10)), TrimSet::Controls));
  if (code == "7" || code == "2007") return code + "\nThe phone refused the operation (the file or folder is protected).";
  if (code == "2000") return code + "\nThe phone has no such file.";
  return code;
}

std::string FmDescribeResult(const PhoneResult& result) {
  return result.cmeError() ? Cp1251ToUtf8(FmDescribeCmeError(result.text)) : result.shown();
}

FileMan::FileMan(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}
FileMan::~FileMan() { FmDisconnect(); }


std::string PortPathOf(const LinkSettings& link) {
  // PortNumber counts from 1: 1 gives "/dev/ttyS0", 3 gives "/dev/ttyS2", and 0 or less is taken
  // as 1.
  if (!link.PortName.empty()) return link.PortName;
  return "/dev/ttyS" + std::to_string(std::max(link.PortNumber, 1) - 1);
}

// Null when no link was made, the device is closed, or the state marks the link closed, so callers
// test one thing.
PhoneLink* FileMan::link() { return active_ && active_->IsOpen() && state_.LinkOpen ? active_ : nullptr; }

void FileMan::Status(const std::string& text) {
  if (hooks_.status) hooks_.status(text);
}

void FileMan::Progress(std::uint64_t done, std::uint64_t total) {
  // A zero total counts as finished. E.g. 1 of 8 bytes is 12.5 and shows as 12, while 3 of 8 is
  // 37.5 and shows as 38.
  const double exact = total == 0 ? 100.0 : static_cast<double>(done) * 100.0 / static_cast<double>(total);
  state_.ProgressPercent = static_cast<int>(std::nearbyint(exact));  // halves to the even neighbour
  if (hooks_.progress) hooks_.progress->Set(state_.ProgressPercent);
}

void FileMan::GiveUpLink() {
  // Closes the link and marks it lost; the cached listings and the profile stay until
  // FmDisconnect.
  state_.LinkError = kLinkLost;
  if (active_) active_->Close();
  state_.LinkOpen = false;
}

FileMan::Wait FileMan::Exchange(const std::function<bool(std::string_view, std::string&)>& feed) {
  // Events run while we wait; one of them must not start a second exchange on the same line,
  // and the port object must outlive the wait.
  struct Waiting {
    FileMan& fm;
    explicit Waiting(FileMan& f) : fm(f) { fm.waiting_ = true; }
    ~Waiting() {
      fm.waiting_ = false;
      // A release asked for during the wait was put off, and it runs here once the port is no
      // longer in use.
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
    if (!link() || !state_.PhoneMode) return Wait::Lost;
    chunk.clear();
    // The limit runs from the last byte received, not from the start, so a long transfer that
    // keeps delivering never times out. Each receive then waits for the time left or 50 ms,
    // whichever is shorter.
    const std::int64_t left = last + state_.TimeoutMs - NowMs();
    if (left <= 0) return Wait::Timeout;
    const long n = link()->Receive(chunk, static_cast<int>(std::min<std::int64_t>(left, kWaitSliceMs)));
    if (n < 0) return Wait::Lost;
    // Nothing arrived within the slice: loop back to pump events and check the limit again.
    if (n == 0) continue;
    last = NowMs();
    toSend.clear();
    // The feed returns true when the reply is complete, and it may put bytes in toSend, such as
    // the next write block.
    const bool done = feed(chunk, toSend);
    if (!toSend.empty()) {
      PhoneLink* l = link();
      // A link closed by the feed or a failed send ends the exchange as Lost.
      if (!l || !state_.PhoneMode || !l->Send(toSend)) return Wait::Lost;
    }
    if (done) return Wait::Done;
  }
}

// After a transfer broke off, what the phone still sends must not be taken for the next reply.
void FileMan::DrainInput() {
  // Reads until the line stays silent for 100 ms or twice the timeout has passed. E.g. with a 5000
  // ms timeout it stops after at most about 10 s, even if the phone keeps sending.
  const std::int64_t end = NowMs() + 2 * state_.TimeoutMs;
  std::string junk;
  while (PhoneLink* l = link()) {
    junk.clear();
    if (l->Receive(junk, 100) <= 0 || NowMs() > end) return;
  }
}

PhoneResult FileMan::EndResult(Wait wait, PhoneResult result) {
  // A timeout or lost link overrides the given result and closes the link; only a completed
  // exchange clears the link error.
  if (wait == Wait::Timeout) result = PhoneResult::Timeout();
  if (wait == Wait::Lost) result = PhoneResult::Disconnect();
  if (wait != Wait::Done) GiveUpLink();
  else state_.LinkError = 0;
  return result;
}

int FileMan::FmConnect() {
  // Mode, folder, caches and link error are reset before the port is touched, so a failed connect
  // starts from a clean state.
  state_.PhoneMode = true;
  state_.CurrentDir = "/";
  state_.ProgressPercent = 0;
  state_.ListingCache.clear();
  currentListingDir_.clear();
  state_.LinkError = 0;
  if (hooks_.progress) hooks_.progress->Pump();
  // One link object per transport kind is kept and reused across connects. makeLink_, when set,
  // makes it instead of the built-in classes.
  std::unique_ptr<PhoneLink>& slot = state_.BlockingTransport ? blocking_ : threaded_;
  if (!slot) {
    if (makeLink_) slot = makeLink_(state_.BlockingTransport);
    else if (state_.BlockingTransport) slot = std::make_unique<BlockingLink>();
    else slot = std::make_unique<ThreadedLink>(dispatcher_);
  }
  active_ = slot.get();
  const std::string path = PortPath();
  // A baud rate of 0 or less means 115200.
  korvan::Status opened = active_->Open(path, state_.BaudRate > 0 ? state_.BaudRate : 115200);
  if (!opened) {
    state_.LastOpenError = opened.message;
    FmDisconnect();
    if (state_.ShowErrors && hooks_.error) hooks_.error("Cannot open the port. " + opened.message);
    return kPortNotOpened;
  }
  state_.LinkOpen = true;
  if (hooks_.info) hooks_.info("CONNECT \\");
  Status("Connecting to the phone...");
  {
    PhoneBusyScope busy(*this);
    const PhoneReply atz = FmSendCommand("ATZ");
    // The reply text must end in "OK"; anything else, a timeout included, ends the connect with
    // the link closed.
    if (!atz.text.ends_with("OK")) {
      FmDisconnect();
      if (state_.ShowErrors && hooks_.error) hooks_.error("The phone does not answer on " + path + ".");
      return kNoAtzAnswer;
    }
    Status("Asking the phone model...");
    const PhoneReply model = FmSendCommand("AT+CGMM");
    state_.PhoneModel = model.body;
    Status("Phone model: " + state_.PhoneModel);
  }
  // The model name picks the profile section; without a model or a matching section the connect is
  // undone.
  if (state_.PhoneModel.empty() || !FmLoadProfile()) {
    const std::string model = state_.PhoneModel;
    FmDisconnect();
    if (state_.ShowErrors && hooks_.error)
      hooks_.error("The phone model " + Cp1251ToUtf8(model) + " is named in no file manager profile.");
    return kNoProfile;
  }
  // In PIMS mode AT+FSIF is sent and its reply ignored, so the connect counts as made either way.
  if (state_.PimsMode) {
    PhoneBusyScope busy(*this);
    Status("Entering the PIMS file mode...");
    (void)FmSendCommand("AT+FSIF");
  }
  return kConnected;
}

void FileMan::ReleaseThreadedPort() {
  // The threaded link is closed at once even while a wait runs; only destroying the object is put
  // off until the wait has ended.
  if (active_ == threaded_.get() && active_) FmDisconnect();
  if (waiting_) {
    releasePending_ = true;
    return;
  }
  releasePending_ = false;
  // active_ must not point at the object about to be destroyed.
  if (active_ == threaded_.get()) active_ = nullptr;
  threaded_.reset();
}

void FileMan::FmDisconnect() {
  // Cached listings and profile folders are cleared too, so a later connect to another model
  // starts clean.
  if (active_) active_->Close();
  state_.LinkOpen = false;
  state_.ListingCache.clear();
  currentListingDir_.clear();
  state_.ProfileDirs.clear();
  state_.PhoneMode = false;
}

bool FileMan::FmLoadProfile() {
  lines_ = hooks_.profileLines ? hooks_.profileLines() : nullptr;
  // Reset first, so a failed load leaves the plain variant and no java flag.
  state_.Variant = at::Profile::Plain;
  state_.JavaX640 = false;
  if (!lines_) return false;
  const std::optional<std::pair<int, int>> section = FindFileManagerSection(*lines_, state_.PhoneModel);
  if (!section) return false;
  const auto [start, end] = *section;
  state_.ProfileFirstLine = start;
  state_.ProfileLastLine = end;
  const std::string& head = (*lines_)[static_cast<std::size_t>(start)];
  // A head line with java="X640" sets the flag, because the value is compared lower-cased; the
  // type values below are compared exactly.
  state_.JavaX640 = Cp1251Lower(FmTagAttribute(head, "java")) == "x640";
  const std::string type = FmTagAttribute(head, "type");
  if (type == "easy2") state_.Variant = at::Profile::Easy2;
  if (type == "D500") state_.Variant = at::Profile::D500;
  // Trailing slashes are dropped from the root, so "/card//" becomes "/card" and root + folder
  // joins with one slash.
  state_.ProfileRoot = FmTagAttribute(head, "root");
  while (!state_.ProfileRoot.empty() && state_.ProfileRoot.back() == '/') state_.ProfileRoot.pop_back();
  state_.ProfileDirs.clear();
  // In PIMS mode no profile folders are kept. Otherwise dir lines marked mode=PIMS are skipped,
  // and each kept folder remembers its line index for later alias lookups.
  for (int i = start + 1; i < end; ++i) {
    const std::string& line = (*lines_)[static_cast<std::size_t>(i)];
    if (!IsDataLine(line) || !HasTag(line, "<dir ")) continue;
    if (state_.PimsMode) continue;
    if (FmTagAttribute(line, "mode") == "PIMS") continue;
    state_.ProfileDirs.emplace_back(FmTagAttribute(line, "name"), i);
  }
  return true;
}

bool FileMan::FmSend(std::string_view bytes) {
  PhoneLink* l = link();
  if (!l) return false;
  // A failed send gives up the link, so every later call sees it closed.
  if (!l->Send(bytes)) {
    GiveUpLink();
    return false;
  }
  return true;
}

PhoneReply FileMan::FmSendCommand(const std::string& command) {
  // Refused during another exchange, because the events a wait runs must not start a second
  // exchange on the same line.
  if (waiting_) return {PhoneResult::Busy(), {}, {}};
  PhoneBusyScope busy(*this);
  // Commands starting with AT+FSDL are listings, and their progress counts the reply lines
  // received.
  StateScope receive(state_, command.starts_with("AT+FSDL") ? kListing : kSingleCommand);
  const bool listing = state_.ReceiveState == kListing;
  at::ReplyCollector collector(command);
  Wait wait = Wait::Lost;
  if (link() && FmSend(at::CommandLine(command))) {
    std::size_t lines = 0;
    wait = Exchange([&](std::string_view bytes, std::string& toSend) {
      collector.Feed(bytes, toSend);
      if (listing)
        for (; lines < collector.lineCount(); ++lines) {
          // The bar cycles from 0 to 100 once per reply line, wrapping from 100 to 0, because the
          // number of lines is not known in advance.
          state_.ProgressPercent = (state_.ProgressPercent + 1) % 101;
          if (hooks_.progress) hooks_.progress->Set(state_.ProgressPercent);
        }
      return collector.done();
    });
  }
  // A reply is built even when the command never went out. The wait then stays Lost, so EndResult
  // reports a disconnect.
  at::AtReply answer = collector.Finish("TIMEOUT");
  PhoneReply reply;
  static_cast<PhoneResult&>(reply) =
      EndResult(wait, answer.ok() ? PhoneResult::Ok() : PhoneResult::PhoneError(std::move(answer.status)));
  reply.body = std::move(answer.body);
  reply.lines = std::move(answer.lines);
  return reply;
}

// Returns a pointer into the cache vector; it stays valid only until the cache gains or loses
// entries.
std::optional<PhoneListing>* FileMan::CachedListing(const std::string& dir) {
  for (auto& [name, listing] : state_.ListingCache)
    if (name == dir) return &listing;
  return nullptr;
}

int FileMan::FmFindCachedDir() const {
  for (std::size_t i = 0; i < state_.ListingCache.size(); ++i)
    if (state_.ListingCache[i].first == state_.CurrentDir) return static_cast<int>(i);
  return -1;
}

const PhoneListing* FileMan::CurrentListing() const {
  // Only a filled listing counts; a folder whose listing was refused yields null.
  for (const auto& [name, listing] : state_.ListingCache)
    if (name == currentListingDir_ && listing) return &*listing;
  return nullptr;
}

std::string FileMan::FmResolvePhonePath(const std::string& folder) {
  if (!link()) return {};
  if (state_.PimsMode) {
    state_.CurrentDirLine.clear();
    return folder;  // names go out in UTF-8 when the command is made
  }
  // With uafam paths the phone path is the profile root followed by the folder, e.g. "/card" +
  // "/Sounds".
  if (state_.UafamPaths) {
    state_.CurrentDirLine.clear();
    return state_.ProfileRoot + folder;
  }
  // A folder the profile does not name has no phone path: taking the first folder's instead
  // would send the following command (an erase) to the wrong folder.
  std::string line;
  for (const auto& [name, index] : state_.ProfileDirs)
    if (name == folder) line = (*lines_)[static_cast<std::size_t>(index)];
  if (line.empty() && state_.ProfileDirs.empty() && lines_ && !lines_->empty()) line = lines_->front();
  state_.CurrentDirLine = line;
  // An empty alias makes FmChangeDirectory refuse the folder.
  return FmTagAttribute(line, "alias");
}

std::string FileMan::ListingDirLine(const std::string& folder) const {
  std::size_t index = 0;
  // Without a match, the first profile folder's line is used; with no profile folders, the first
  // profile line.
  for (std::size_t i = 0; i < state_.ProfileDirs.size(); ++i)
    if (state_.ProfileDirs[i].first == folder) index = i;
  if (!state_.ProfileDirs.empty()) return (*lines_)[static_cast<std::size_t>(state_.ProfileDirs[index].second)];
  if (lines_ && !lines_->empty()) return lines_->front();
  return {};
}

const PhoneListing* FileMan::FmListDirectory(const std::string& argument) {
  if (waiting_) return nullptr;
  PhoneBusyScope busy(*this);
  // The folder's dir line and phone path.
  const std::string dirLine = ListingDirLine(state_.CurrentDir);
  std::string path = FmTagAttribute(dirLine, "alias");
  state_.DirFlash = FmTagAttribute(dirLine, "flash");
  // PIMS and uafam modes replace the alias with their own forms of the path.
  if (state_.PimsMode) path = state_.CurrentDir;
  if (state_.UafamPaths) path = state_.ProfileRoot + state_.CurrentDir;
  state_.CurrentPhonePath = path;
  state_.CurrentDirLine = dirLine;

  std::optional<PhoneListing>* cached = CachedListing(state_.CurrentDir);
  // A cached listing is reused unless the caller passes the current folder itself, which forces a
  // fresh read.
  if (cached && *cached && argument != state_.CurrentDir) {
    currentListingDir_ = state_.CurrentDir;
    return &**cached;
  }
  if (!link()) return nullptr;
  listingError_.clear();
  PhoneListing listing;
  state_.ProgressPercent = 0;
  if (hooks_.progress) hooks_.progress->Set(0);
  Status("Reading the folder: " + Cp1251ToUtf8(state_.CurrentDir));
  // A refused listing is not an empty folder: nothing is cached, so that no later copy takes a
  // file the phone holds for one it does not.
  auto refused = [&](const PhoneReply& reply) {
    if (reply.ok() || !link()) return false;
    listingError_ = "The phone did not list the folder " + Cp1251ToUtf8(state_.CurrentDir) + ": " +
                    FmDescribeResult(reply);
    // The cache entry is kept but emptied, so later lookups find no contents for this folder.
    if (cached) cached->reset();
    return true;
  };
  if (state_.PimsMode) {
    // Easy2 phones in PIMS mode get AT+FSCI first, and its reply is ignored.
    if (state_.Variant == at::Profile::Easy2) (void)FmSendCommand(at::PathCommand("AT+FSCI", path));
    if (!link()) return nullptr;
    const PhoneReply dirs = FmSendCommand(at::PathCommand("AT+FSDI", path));
    if (!link() || refused(dirs)) return nullptr;
    AddListingEntries(dirs.lines, "+FSDI:", false, false, listing);
  }
  // In PIMS mode the root is listed by AT+FSDI alone; elsewhere AT+FSDL adds the files.
  if (!(state_.PimsMode && path == "/")) {
    const PhoneReply files = FmSendCommand(at::PathCommand("AT+FSDL", path));
    if (!link() || refused(files)) return nullptr;
    AddListingEntries(files.lines, "+FSDL:", true, state_.UafamPaths, listing);
  }
  if (state_.Variant == at::Profile::D500) {
    // D500 sub-folders come from the profile, one level below the current folder, and are listed
    // with size 0. E.g. in "/Media", "/Media/Sounds" adds "Sounds", while "/Media/Sounds/Old" adds
    // nothing.
    const std::string prefix = state_.CurrentDir == "/" ? "/" : state_.CurrentDir + "/";
    for (const auto& [name, line] : state_.ProfileDirs)
      if (name.starts_with(prefix) && name.size() > prefix.size() &&
          name.find('/', prefix.size()) == std::string::npos)
        listing.push_back({name.substr(prefix.size()), 0});
  }
  // A folder seen for the first time gets a new entry; an existing entry, even an emptied one, is
  // filled in place.
  if (!cached) {
    state_.ListingCache.emplace_back(state_.CurrentDir, std::nullopt);
    cached = &state_.ListingCache.back().second;
  }
  *cached = std::move(listing);
  state_.ProgressPercent = 100;
  currentListingDir_ = state_.CurrentDir;
  return &**cached;
}

const PhoneListing* FileMan::FmListFolder(const std::string& folder, bool fresh) {
  if (waiting_) return nullptr;
  PhoneBusyScope busy(*this);
  struct Restore {
    FileManState& s;
    // The four fields are saved on entry and put back on every return, so listing another folder
    // leaves the current folder as it was.
    std::string dir = s.CurrentDir, path = s.CurrentPhonePath, line = s.CurrentDirLine, flash = s.DirFlash;
    ~Restore() {
      s.CurrentDir = dir;
      s.CurrentPhonePath = path;
      s.CurrentDirLine = line;
      s.DirFlash = flash;
    }
  } restore{state_};
  state_.CurrentDir = folder.empty() ? "/" : folder;
  // fresh passes the folder itself, which makes FmListDirectory skip the cache.
  return FmListDirectory(fresh ? state_.CurrentDir : std::string());
}

PhoneResult FileMan::FmChangeDirectory(const std::string& folder) {
  if (waiting_) return PhoneResult::Busy();
  PhoneBusyScope busy(*this);
  Status("Changing to the folder " + Cp1251ToUtf8(folder));
  const std::string path = FmResolvePhonePath(folder);
  if (!link()) return PhoneResult::Disconnect();
  if (path.empty()) return PhoneResult::Failed("the profile has no folder " + Cp1251ToUtf8(folder));
  // Easy2 phones in PIMS mode get an AT+FSDI on the path before AT+FSCD, and its reply is ignored.
  if (state_.Variant == at::Profile::Easy2 && state_.PimsMode) (void)FmSendCommand(at::PathCommand("AT+FSDI", path));
  const PhoneReply reply = FmSendCommand(at::PathCommand("AT+FSCD", path));
  if (reply.kind == PhoneOutcome::Timeout && state_.ShowErrors && hooks_.error)
    hooks_.error("The phone does not answer; the link is closed.");
  return reply;
}

std::pair<std::string, std::string> FileMan::SplitPhonePath(const std::string& path) const {
  // A bare name belongs to the current folder; a path is split at its last slash.
  if (path.find('/') == std::string::npos) return {state_.CurrentDir, path};
  return {ParentPath(path), FileNamePart(path)};
}

std::optional<PhoneListing>* FileMan::ListingOfPath(const std::string& path, std::string& name) {
  const auto [folder, bare] = SplitPhonePath(path);
  name = bare;
  // The folder the path names, never another one's listing in its place.
  if (!FmListFolder(folder, false)) return nullptr;
  // FmListFolder restores the current folder, so the listing is taken from the cache by folder
  // name and made the current listing here.
  std::optional<PhoneListing>* c = CachedListing(folder);
  if (!c || !*c) return nullptr;
  currentListingDir_ = folder;
  return c;
}

std::optional<std::int64_t> FileMan::ListedSize(const std::string& fullName) {
  std::string name;
  std::optional<PhoneListing>* listing = ListingOfPath(fullName, name);
  // A missing listing and a missing name both give nullopt. A found entry gives its stored size,
  // which is -1 for folders.
  if (!listing) return std::nullopt;
  for (const PhoneListingEntry& e : **listing)
    if (NamePart(e.name) == name) return e.size;
  return std::nullopt;
}

// An unlisted file counts as 0 bytes; FmFileExists tells the two cases apart.
std::int64_t FileMan::FmFileSize(const std::string& fullName) { return ListedSize(fullName).value_or(0); }

bool FileMan::FmFileExists(const std::string& fullName) { return ListedSize(fullName).has_value(); }

void FileMan::FmSetListedSize(const std::string& fullName, std::int64_t size) {
  const auto [folder, name] = SplitPhonePath(fullName);
  std::optional<PhoneListing>* listing = CachedListing(folder);
  // Without a cached listing nothing changes. Otherwise the entry's size is set, or a new entry is
  // added for the name.
  if (!listing || !*listing) return;
  for (PhoneListingEntry& e : **listing)
    if (NamePart(e.name) == name) {
      e.size = size;
      return;
    }
  (*listing)->push_back({name, size});
}

std::optional<PhoneResult> FileMan::EnterFolderOf(const std::string& phoneName, bool changeDir) {
  if (changeDir) {
    // The parent of a bare name is "/", so changeDir is meant for full paths.
    PhoneResult cd = FmChangeDirectory(ParentPath(phoneName));
    if (!cd.ok()) return cd;
  }
  if (!link()) return PhoneResult::Disconnect();
  // nullopt means the caller may go on.
  return std::nullopt;
}

PhoneResult FileMan::FmReadFile(const std::string& phoneName, const std::filesystem::path& localPath,
                                bool changeDir) {
  return ReadFile(phoneName, localPath, changeDir, false);
}

PhoneResult FileMan::FmReadFileToKeep(const std::string& phoneName, const std::filesystem::path& localPath,
                                      bool changeDir) {
  return ReadFile(phoneName, localPath, changeDir, true);
}

PhoneResult FileMan::ReadFile(const std::string& phoneName, const std::filesystem::path& localPath, bool changeDir,
                              bool toKeep) {
  if (waiting_) return PhoneResult::Busy();
  PhoneBusyScope busy(*this);
  if (std::optional<PhoneResult> refused = EnterFolderOf(phoneName, changeDir)) return *refused;
  StateScope receive(state_, kReading);
  state_.BytesDone = state_.BytesTotal = 0;
  Status("Reading " + Cp1251ToUtf8(phoneName));
  state_.ProgressPercent = 0;
  if (hooks_.progress) hooks_.progress->Show(0, 100);
  struct EndProgress {
    FileMan& f;
    ~EndProgress() {
      f.state_.ProgressPercent = 100;
      if (f.hooks_.progress) f.hooks_.progress->Hide();
    }
  } endProgress{*this};
  const std::string name = FileNamePart(phoneName);
  AtomicFileWriter out;
  // The writer is opened before the listing check, so even a skipped download ends in a committed,
  // empty file.
  if (korvan::Status s = out.Open(localPath); !s) return PhoneResult::Failed(s.message);
  // A file listed as empty is not asked for; one the listing lacks, or lists without a size, is,
  // so that a stale, other folder's or false listing never turns a real file into an empty
  // download. A copy kept before an erase always asks: a listed 0 may hide bytes.
  const std::optional<std::int64_t> listed = ListedSize(phoneName);
  // listed == 0 is false for nullopt, so a file the listing lacks is always asked for.
  if (!toKeep && listed == 0) {
    if (korvan::Status s = out.Commit(); !s) return PhoneResult::Failed(s.message);
    return PhoneResult::Ok();
  }
  if (!link()) return PhoneResult::Disconnect();
  korvan::Status stored;
  // The parser passes each decoded block to the writer. A failed write stops it and keeps the
  // writer's message for the result.
  at::FileReadParser parser(state_.Variant, at::ReadVariant::Korvan, [&](std::span<const std::uint8_t> data) {
    stored = out.Write(data);
    return stored.ok;
  });
  Wait wait = Wait::Lost;
  if (FmSend(at::CommandLine(at::FsfrCommand(name)))) {
    wait = Exchange([&](std::string_view bytes, std::string& toSend) {
      parser.Feed(bytes, toSend);
      state_.BytesTotal = parser.size();
      state_.BytesDone = parser.received();
      // Progress starts only once the parser knows the announced size.
      if (state_.BytesTotal > 0) Progress(state_.BytesDone, state_.BytesTotal);
      return parser.done();
    });
  }
  PhoneResult result;
  switch (parser.outcome()) {
    case at::ReadOutcome::Ok: {
      korvan::Status s = out.Commit();
      result = s ? PhoneResult::Ok() : PhoneResult::Failed(s.message);
      // A kept copy must also match the announced size and any positive listed size; a mismatch
      // fails the read although the file was committed.
      if (s && toKeep) result = CheckKeptCopy(localPath, parser.size(), listed);
      break;
    }
    case at::ReadOutcome::PhoneError: result = PhoneResult::PhoneError(parser.result()); break;
    case at::ReadOutcome::SinkFailed: result = PhoneResult::Failed(stored.message); break;
    // A parser still running leaves the result as it is, and EndResult then replaces it for a
    // timeout or lost link.
    case at::ReadOutcome::Running: break;
    default: result = PhoneResult::Failed(parser.result()); break;
  }
  // Any outcome but Ok discards the partial file.
  if (parser.outcome() != at::ReadOutcome::Ok) out.Abandon();
  result = EndResult(wait, result);
  // After a completed exchange that the parser rejected, the phone may still be sending data; a
  // phone error reply is already complete, so it needs no drain.
  if (wait == Wait::Done && parser.outcome() != at::ReadOutcome::Ok && parser.outcome() != at::ReadOutcome::PhoneError)
    DrainInput();
  return result;
}

PhoneResult FileMan::FmWriteFile(const std::filesystem::path& localPath, const std::string& phoneName,
                                 bool changeDir) {
  if (waiting_) return PhoneResult::Busy();
  PhoneBusyScope busy(*this);
  if (std::optional<PhoneResult> refused = EnterFolderOf(phoneName, changeDir)) return *refused;
  std::string data;
  if (korvan::Status s = ReadWholeFile(localPath, data); !s) return PhoneResult::Failed(s.message);
  if (data.size() > kMaxUpload) return PhoneResult::Failed("the file is too large for the phone");
  StateScope receive(state_, kWriting);
  state_.BytesDone = 0;
  state_.BytesTotal = data.size();
  // The size and CRC go in the write command line, and the data follows in blocks, one per prompt.
  const std::uint32_t crc = Crc32Of(data.data(), data.size());
  const std::string name = FileNamePart(phoneName);
  Status("Writing " + Cp1251ToUtf8(phoneName));
  if (hooks_.progress) hooks_.progress->Show(0, 100);
  struct EndProgress {
    FileMan& f;
    ~EndProgress() {
      f.state_.ProgressPercent = 100;
      f.state_.BytesTotal = 0;
      if (f.hooks_.progress) f.hooks_.progress->Hide();
    }
  } endProgress{*this};
  const at::Profile profile = state_.Variant;
  const std::size_t chunk = at::WriteChunkSize(profile);
  std::uint32_t block = 0;
  PhoneResult result;
  at::LineSplitter lines;
  Wait wait = Wait::Lost;
  const at::StampTime stamp = hooks_.stampTime ? hooks_.stampTime() : at::LocalNow();
  if (FmSend(at::CommandLine(at::FsfwCommand(profile, name, data.size(), crc, stamp)))) {
    wait = Exchange([&](std::string_view bytes, std::string& toSend) {
      bool done = false;
      // Returning false stops the splitter after the final OK or error line.
      lines.Feed(bytes, [&](std::string_view line, bool) {
        switch (at::ClassifyWriteLine(line)) {
          case at::WriteLine::Ignore: return true;
          case at::WriteLine::Prompt: {
            // Each prompt sends the next block of up to chunk bytes with a running block number.
            // E.g. with 1024-byte chunks, a 2500-byte file goes as 1024, 1024 and 452 bytes over
            // three prompts.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, data.size() - state_.BytesDone));
            toSend += at::FrameWriteBlock(
                profile, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()) + state_.BytesDone, n),
                block++);
            state_.BytesDone += n;
            Progress(state_.BytesDone, state_.BytesTotal);
            return true;
          }
          case at::WriteLine::Ok:
            // An "OK" before the last byte went out: the phone keeps part of the file.
            result = state_.BytesDone < state_.BytesTotal
                         ? PhoneResult::Failed("the phone ended the write after " + std::to_string(state_.BytesDone) +
                                               " of " + std::to_string(state_.BytesTotal) + " bytes")
                         : PhoneResult::Ok();
            break;
          case at::WriteLine::Error:
            result = PhoneResult::PhoneError(std::string(Trim(line, TrimSet::Controls)));
            break;
          case at::WriteLine::Other:
            // Other lines are shown to the user and the exchange goes on.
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
  // A successful write records the new size in the cached listing, so a later read does not skip
  // the file as empty.
  if (result.ok()) FmSetListedSize(phoneName, static_cast<std::int64_t>(data.size()));
  return result;
}

PhoneResult FileMan::FmDeleteFile(const std::string& phoneName, bool changeDir) {
  if (waiting_) return PhoneResult::Busy();
  PhoneBusyScope busy(*this);
  if (std::optional<PhoneResult> refused = EnterFolderOf(phoneName, changeDir)) return *refused;
  Status("Erasing " + Cp1251ToUtf8(phoneName));
  const std::string name = FileNamePart(phoneName);
  const PhoneReply reply = FmSendCommand(at::FsfeCommand(name));
  // On success, the first entry with this name leaves the parent's cached listing; without a
  // cached listing nothing changes.
  if (reply.ok())
    if (std::optional<PhoneListing>* listing = CachedListing(SplitPhonePath(phoneName).first); listing && *listing) {
      auto it = std::find_if((*listing)->begin(), (*listing)->end(),
                             [&](const PhoneListingEntry& e) { return NamePart(e.name) == name; });
      if (it != (*listing)->end()) (*listing)->erase(it);
    }
  return reply;
}

}  // namespace korvan
