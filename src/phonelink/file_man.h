// FileMan: Korvan's client of the phone's file system. It opens the link over the chosen
// transport, picks the phone's profile from the current description, runs single commands,
// lists and caches folders, and reads, writes and erases files. Everything runs on the window
// thread; waits keep the window responsive through the progress sink's pump, and the busy
// depth keeps a second phone command out meanwhile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/busy_guard.h"
#include "firmware/description_lines.h"
#include "platform/progress_sink.h"
#include "phoneproto/at_protocol.h"
#include "platform/dispatcher.h"
#include "phonelink/phone_link.h"
#include "phonelink/phone_result.h"

namespace korvan {

// The size of a listed file whose size field was missing or no plain number: unknown, never 0.
inline constexpr std::int64_t kUnknownSize = -2;

// Names are Windows-1251; the text up to an optional "|" is the name.
struct PhoneListingEntry {
  std::string name;
  std::int64_t size = 0;  // bytes; -1 a folder, 0 a profile sub-folder (or an empty file), kUnknownSize
};
using PhoneListing = std::vector<PhoneListingEntry>;

// FmConnect's results.
enum ConnectResult { kConnected = 0, kPortNotOpened = 1, kNoAtzAnswer = 2, kNoProfile = 4 };

// ReceiveState values while an operation waits.
enum ReceiveStates { kIdle = 0, kListing = 3, kReading = 5, kWriting = 6, kSingleCommand = 10 };

inline constexpr std::uint8_t kLinkLost = 5;

class FileMan;

// Phone mode: FmConnect turns it on and FmDisconnect off; no one else switches it.
class PhoneModeFlag {
 public:
  operator bool() const { return on_; }

 private:
  friend class FileMan;
  PhoneModeFlag& operator=(bool on) {
    on_ = on;
    return *this;
  }
  bool on_ = false;
};

// What a connect is made with: the settings file's and the connection dialog's values.
struct LinkSettings {
  int PortNumber = 0;         // COMPort, kept for the settings file
  std::string PortName;       // device path; empty: derived from PortNumber
  int BaudRate = 115200;
  bool AskSettings = false;
  bool PimsMode = false;
  bool BlockingTransport = true;
  bool AddHiddenMidlets = true;
  bool UafamPaths = false;
};

// The device path a connect with these values opens.
std::string PortPathOf(const LinkSettings& link);

// The phone session's record. FileMan alone writes it; everyone else reads it through
// FileMan::state().
struct FileManState : LinkSettings {
  PhoneModeFlag PhoneMode;
  int ProfileFirstLine = -1;
  int ProfileLastLine = -1;
  std::string CurrentDir = "/";
  std::string CurrentPhonePath;
  std::vector<std::pair<std::string, int>> ProfileDirs;  // name, line index
  std::string PhoneModel;
  std::vector<std::pair<std::string, std::optional<PhoneListing>>> ListingCache;
  std::uint64_t BytesDone = 0;
  std::uint64_t BytesTotal = 0;
  int PhoneBusy = 0;          // depth: non-zero while a phone operation runs
  std::string CurrentDirLine;
  int ProgressPercent = 0;
  bool ShowErrors = true;
  int ReceiveState = kIdle;
  int TimeoutMs = 5000;       // inactivity limit of every wait, steady clock
  bool LinkOpen = false;
  std::uint8_t LinkError = 0; // kLinkLost after "TIMEOUT" or "DISCONNECT"
  std::string DirFlash;
  // The profile's block framing (its `type`), picked once when the profile is loaded.
  at::Profile Variant = at::Profile::Plain;
  bool JavaX640 = false;
  std::string ProfileRoot;
  std::string LastOpenError;  // the message of the last failed port open
};

struct FileManHooks {
  std::function<void(const std::string&)> status;  // status bar text
  std::function<void(const std::string&)> info;
  std::function<void(const std::string&)> error;   // an error box
  // Run first by FmLoadProfile: the lines of the description that holds the phone's profile.
  std::function<const DescriptionLines*()> profileLines;
  ProgressSink* progress = nullptr;
  // The time an easy2 upload is stamped with (unset: the local time now).
  std::function<at::StampTime()> stampTime;
};

class FileMan {
 public:
  explicit FileMan(Dispatcher& dispatcher);
  ~FileMan();

  const FileManState& state() const { return state_; }
  void SetHooks(FileManHooks hooks) { hooks_ = std::move(hooks); }
  // The program's busy state: every phone operation holds it, so a close that comes while the
  // phone is talking waits for it (and asks the running action to stop after its file).
  void SetBusyState(BusyState* busy) { busy_ = busy; }
  BusyState* busyState() const { return busy_; }
  // A close of the program came while an operation ran.
  bool CloseRequested() const { return busy_ && busy_->CloseDeferred(); }
  // The transfers' own progress, as the hooks give it (null: none).
  ProgressSink* progress() const { return hooks_.progress; }
  // The status text of the last step emptied.
  void ClearStatus() { Status({}); }

  // The values the next connect uses (PIMS mode and full paths also apply at once).
  void SetLinkSettings(const LinkSettings& link) { static_cast<LinkSettings&>(state_) = link; }
  // The silence after which a wait gives the phone up.
  void SetTimeoutMs(int ms) { state_.TimeoutMs = ms; }
  // The folder the user is shown, and the profile's `dir` line that describes it.
  void SetCurrentDir(std::string dir) { state_.CurrentDir = std::move(dir); }
  void SetCurrentDirLine(std::string line) { state_.CurrentDirLine = std::move(line); }
  // Where a connect finds its transport (unset: the blocking or the threaded port, made once).
  void SetLinkFactory(std::function<std::unique_ptr<PhoneLink>(bool blocking)> make) { makeLink_ = std::move(make); }

  // The path FmConnect opens.
  std::string PortPath() const { return PortPathOf(state_); }
  int FmConnect();
  void FmDisconnect();
  bool FmLoadProfile();
  // One exchange: "OK", the phone's "ERROR" or "+CME ERROR:" line, "TIMEOUT", "DISCONNECT", or
  // "BUSY" when asked while another command waits for the phone (nothing is sent then).
  PhoneReply FmSendCommand(const std::string& command);
  bool FmSend(std::string_view bytes);
  // The listing of CurrentDir; `argument` equal to CurrentDir forces a fresh read. Null when the
  // link dropped or the phone refused the listing (ListingError() says why; nothing is cached).
  const PhoneListing* FmListDirectory(const std::string& argument);
  // The listing of `folder` (a CurrentDir-style name), CurrentDir and what it selects left as
  // they were; `fresh` reads it from the phone even when the cache holds it.
  const PhoneListing* FmListFolder(const std::string& folder, bool fresh);
  // The `dir` line a listing of `folder` reads its phone path and `flash` from.
  std::string ListingDirLine(const std::string& folder) const;
  // Why the last listing failed (UTF-8); empty after a good one.
  const std::string& ListingError() const { return listingError_; }
  int FmFindCachedDir() const;
  std::string FmResolvePhonePath(const std::string& folder);
  // The answer to AT+FSCD ("OK" on success).
  PhoneResult FmChangeDirectory(const std::string& folder);
  // Results: "OK", the phone's error line, "TIMEOUT", "DISCONNECT", "ERROR: " and why, or "BUSY"
  // when asked while another command waits for the phone (nothing is sent then).
  PhoneResult FmReadFile(const std::string& phoneName, const std::filesystem::path& localPath, bool changeDir);
  // Reads a file that is about to be erased, as the copy that stands for it meanwhile. The phone
  // is asked even for a file listed as empty, and the result is "OK" only when the copy on the PC
  // holds the bytes the transfer's header announced and, when the listing gives the file a size
  // above 0, that many; otherwise a failure as above or "ERROR: " and why (the copy is left to
  // the caller to remove).
  PhoneResult FmReadFileToKeep(const std::string& phoneName, const std::filesystem::path& localPath, bool changeDir);
  PhoneResult FmWriteFile(const std::filesystem::path& localPath, const std::string& phoneName, bool changeDir);
  PhoneResult FmDeleteFile(const std::string& phoneName, bool changeDir);
  bool FmFileExists(const std::string& name);
  // The listed size: 0 when the name is not listed, kUnknownSize when the listing gave none.
  std::int64_t FmFileSize(const std::string& name);
  // `name` may carry its folder ("/Sounds/a.mmf"); a bare name is in CurrentDir.
  void FmSetListedSize(const std::string& name, std::int64_t size);
  const PhoneListing* CurrentListing() const;
  bool IsBusy() const { return state_.PhoneBusy > 0; }
  // The last exchange ended without an answer (a time-out or a lost line).
  bool LinkLost() const { return state_.LinkError == kLinkLost; }
  // Drops the threaded port object (closing it first) so that the next session makes a new one.
  // While a wait is inside the port the object goes only when the wait has left it.
  void ReleaseThreadedPort();

  const DescriptionLines* descriptionLines() const { return lines_; }

 private:
  enum class Wait { Done, Timeout, Lost };
  // Feeds received bytes to `feed` until it says done; every wait bounded by TimeoutMs of
  // silence. Handshakes the feed asks for go out at once.
  Wait Exchange(const std::function<bool(std::string_view bytes, std::string& toSend)>& feed);
  void GiveUpLink();
  void DrainInput();
  void Status(const std::string& text);
  void Progress(std::uint64_t done, std::uint64_t total);
  PhoneResult EndResult(Wait wait, PhoneResult result);
  PhoneResult ReadFile(const std::string& phoneName, const std::filesystem::path& localPath, bool changeDir,
                       bool toKeep);
  PhoneLink* link();
  std::optional<std::int64_t> ListedSize(const std::string& fullName);
  // Makes the file's folder current when asked; the failure that stops the operation, if any.
  std::optional<PhoneResult> EnterFolderOf(const std::string& phoneName, bool changeDir);
  std::optional<PhoneListing>* CachedListing(const std::string& dir);
  // The folder a path names (CurrentDir for a bare name) and the name in it.
  std::pair<std::string, std::string> SplitPhonePath(const std::string& path) const;
  std::optional<PhoneListing>* ListingOfPath(const std::string& path, std::string& name);

  FileManState state_;
  Dispatcher& dispatcher_;
  FileManHooks hooks_;
  std::function<std::unique_ptr<PhoneLink>(bool blocking)> makeLink_;
  std::unique_ptr<PhoneLink> blocking_, threaded_;
  PhoneLink* active_ = nullptr;
  const DescriptionLines* lines_ = nullptr;
  std::string currentListingDir_;
  std::string listingError_;
  BusyState* busy_ = nullptr;
  bool waiting_ = false;
  bool releasePending_ = false;

  friend class PhoneBusyScope;
  // Tests set what only a session sets otherwise (tests/phonelink/file_man_seam.h).
  friend struct FileManTestSeam;
};

// Holds the phone busy for one operation (and the program's busy state, so that a close waits),
// released on every way out; nested operations leave it to the outermost.
class PhoneBusyScope {
 public:
  explicit PhoneBusyScope(FileMan& fm) : state_(fm.state_), guard_(fm.busy_) { ++state_.PhoneBusy; }
  ~PhoneBusyScope() { --state_.PhoneBusy; }
  PhoneBusyScope(const PhoneBusyScope&) = delete;
  PhoneBusyScope& operator=(const PhoneBusyScope&) = delete;

 private:
  FileManState& state_;
  BusyGuard guard_;  // released after the depth drops, so the deferred close sees it idle
};

// Holds the program busy, not the phone, for a whole command made of several phone operations
// and the window's updates between them, so that a close waits for the command's last step.
class ProgramBusyHold {
 public:
  explicit ProgramBusyHold(const FileMan& fm) : guard_(fm.busyState()) {}

 private:
  BusyGuard guard_;
};

// Adds the entries of "+FSDI:" / "+FSDL:" reply lines (`tag`): field 1 the name (UTF-8; only
// plain names are taken), for files field 6 the size (kUnknownSize when it is missing or not a
// plain decimal number); with `uafamMarks` a file entry whose field 2 holds 0xA5A5 in its low 16
// bits is a folder (size -1).
void AddListingEntries(const std::vector<std::string>& lines, std::string_view tag, bool files, bool uafamMarks,
                       PhoneListing& listing);

// Text before the last "/" ("/" when that is empty); text after it.
std::string ParentPath(std::string_view path);
// `name` inside the phone folder `dir` ("/" + name at the top, also for an empty `dir`).
std::string PhoneChildPath(std::string_view dir, std::string_view name);
std::string FileNamePart(std::string_view path);
// The attribute value after the first `name=` anywhere in the line (case ignored): a quoted
// value to its closing quote, else up to the next blank or ">" (or the line's end).
std::string FmTagAttribute(std::string_view line, std::string_view name);
// The text after "CME ERROR" and one more character, with an explanation for known codes.
std::string FmDescribeCmeError(std::string_view reply);
// A result for the user (UTF-8), with a "+CME ERROR" code explained.
std::string FmDescribeResult(const PhoneResult& result);

}  // namespace korvan
