#include "platform/atomic_file.h"

#include "platform/bytes.h"
#include "platform/file_fault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace korvan {
namespace {

std::string ErrnoText(const char* what, const std::filesystem::path& p) {
  return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

FileFaultHook& FaultHook() {
  static FileFaultHook hook;
  return hook;
}

// True, with errno set, when the test seam fails this step.
bool Faulted(FileStep step, const std::filesystem::path& p) {
  const FileFaultHook& hook = FaultHook();
  if (!hook) return false;
  const int error = hook(step, p);
  if (error == 0) return false;
  errno = error;
  return true;
}

int SyncFile(int fd, const std::filesystem::path& p) { return Faulted(FileStep::Sync, p) ? -1 : ::fsync(fd); }

int RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  return Faulted(FileStep::Rename, to) ? -1 : ::rename(from.c_str(), to.c_str());
}

std::string RandomSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  for (int i = 0; i < 8; ++i) s += kDigits[rng() % 36];
  return s;
}

}  // namespace

FileFaultHook SetFileFaultHook(FileFaultHook hook) {
  FileFaultHook previous = std::move(FaultHook());
  FaultHook() = std::move(hook);
  return previous;
}

FileFaultHook FailNthFileStep(FileStep step, int nth, int error, bool* fired) {
  return [step, nth, error, fired, seen = 0](FileStep s, const std::filesystem::path&) mutable {
    if (s != step || ++seen != nth) return 0;
    if (fired != nullptr) *fired = true;
    return error;
  };
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

namespace {

std::filesystem::path TempNameBeside(const std::filesystem::path& dir, const std::filesystem::path& target,
                                     const char* ending = ".tmp") {
  return dir / ("." + target.filename().string() + "." + RandomSuffix() + ending);
}

// Gives the unnamed file `fd` the name `name`.
bool LinkUnnamed(int fd, const std::filesystem::path& name) {
  if (Faulted(FileStep::Link, name)) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  // No /proc: the direct form, which needs the right to open files by descriptor.
  return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Links a chain may have before the write gives up, as the kernel does.
constexpr int kMaxLinks = 40;

// Where a write to `target` goes: the end of its chain of symbolic links, each relative link
// taken from its own folder. `exists` tells whether something is there; `st` is what it is.
Status FollowLinks(const std::filesystem::path& target, std::filesystem::path& end, struct stat& st, bool& exists) {
  std::filesystem::path p = target;
  for (int links = 0;; ++links) {
    if (::lstat(p.c_str(), &st) != 0) {
      // Missing (a new file, or the one a dangling link names); other errors show at the open.
      exists = false;
      end = p;
      return Status::Ok();
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      end = p;
      return Status::Ok();
    }
    if (links == kMaxLinks) {
      errno = ELOOP;
      return Status::Fail(ErrnoText("Cannot write", target));
    }
    std::error_code ec;
    const std::filesystem::path to = std::filesystem::read_symlink(p, ec);
    if (ec) return Status::Fail("Cannot write " + target.string() + ": " + ec.message());
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
}

// Whether the caller may write the existing regular file: root holds every right, so for root a
// file without any write permission is one it may not write either.
bool MayWrite(const std::filesystem::path& file, const struct stat& st) {
  if (::geteuid() == 0) return (st.st_mode & 0222) != 0;
  return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
}

}  // namespace

Status AtomicFileWriter::Open(const std::filesystem::path& target, const AtomicWriteOptions& options) {
  Abandon();
  target_ = target;
  file_ = target;
  failed_ = false;
  error_.clear();
  // A replaced file keeps its permissions; a new one gets what the user's umask allows, as
  // any file the user creates does. So does one that takes the place of something that is not a
  // regular file (a link to a device, a pipe): its permissions are not a file's to keep, and the
  // link itself is replaced.
  bool replacing = false;
  mode_t mode = 0;
  struct stat st {};
  bool exists = false;
  std::filesystem::path end;
  if (Status s = FollowLinks(target, end, st, exists); !s) return s;
  if (exists && S_ISDIR(st.st_mode)) return Status::Fail(target.string() + " is a folder");
  if (!exists) {
    file_ = end;
  } else if (S_ISREG(st.st_mode)) {
    // A file made read-only is kept so: the rename would replace it all the same.
    if (!MayWrite(end, st)) {
      errno = EACCES;
      return Status::Fail(ErrnoText("Cannot write", target));
    }
    file_ = end;
    replacing = true;
    mode = st.st_mode & 07777;
  }
  dir_ = file_.parent_path();
  if (dir_.empty()) dir_ = ".";
  const mode_t createMode = replacing ? 0600 : static_cast<mode_t>(options.newFileMode & 07777);
  if (!options.namedTemporary) {
    fd_ = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
    // Only a file system without unnamed files falls back; any other error is the folder's.
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return Status::Fail(ErrnoText("Cannot create a file in", dir_));
  }
  for (int attempt = 0; fd_ < 0 && attempt < 16; ++attempt) {
    temp_ = TempNameBeside(dir_, file_);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd_ < 0) {
      temp_.clear();
      if (errno != EEXIST) return Status::Fail(ErrnoText("Cannot create a file in", dir_));
    }
  }
  if (fd_ < 0) return Status::Fail(ErrnoText("Cannot create a file in", dir_));
  if (replacing && ::fchmod(fd_, mode) != 0) {
    Status s = Status::Fail(ErrnoText("Cannot set the permissions of", target_));
    Abandon();
    return s;
  }
  return Status::Ok();
}

Status AtomicFileWriter::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return Status::Fail("The file is not open for writing");
  if (failed_) return Status::Fail(error_);
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      error_ = ErrnoText("Cannot write", target_);
      return Status::Fail(error_);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

Status AtomicFileWriter::Write(std::string_view bytes) {
  return Write(AsBytes(bytes));
}

Status AtomicFileWriter::Commit() {
  if (Status s = Prepare(); !s) return s;
  return Replace();
}

Status AtomicFileWriter::Prepare() {
  if (prepared_) return Status::Ok();
  if (fd_ < 0) return Status::Fail("The file is not open for writing");
  if (failed_) {
    Status s = Status::Fail(error_);
    Abandon();
    return s;
  }
  if (SyncFile(fd_, file_) != 0) {
    Status s = Status::Fail(ErrnoText("Cannot write", target_));
    Abandon();
    return s;
  }
  if (temp_.empty()) {
    // The complete file gets a name beside the target first, then replaces it.
    for (int attempt = 0; attempt < 16 && temp_.empty(); ++attempt) {
      const std::filesystem::path name = TempNameBeside(dir_, file_);
      if (LinkUnnamed(fd_, name)) {
        temp_ = name;
      } else if (errno != EEXIST) {
        break;
      }
    }
    if (temp_.empty()) {
      Status s = Status::Fail(ErrnoText("Cannot write", target_));
      Abandon();
      return s;
    }
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    Status s = Status::Fail(ErrnoText("Cannot write", target_));
    Abandon();
    return s;
  }
  prepared_ = true;
  return Status::Ok();
}

Status AtomicFileWriter::Replace() {
  if (!prepared_) return Status::Fail("The file is not ready to be put in place");
  prepared_ = false;
  if (RenameFile(temp_, file_) != 0) {
    Status s = Status::Fail(ErrnoText("Cannot replace", target_));
    ::unlink(temp_.c_str());
    temp_.clear();
    return s;
  }
  temp_.clear();
  return Status::Ok();
}

void AtomicFileWriter::Abandon() {
  prepared_ = false;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

namespace {

// A message with the sentence `more` after it.
std::string ThenSentence(std::string message, const std::string& more) {
  if (!message.empty() && message.back() != '.') message += '.';
  return message + " " + more;
}

// A copy of `file` beside it under a new name, for a file system without hard links.
Status CopyBeside(const std::filesystem::path& file, const struct stat& st, std::filesystem::path& copy) {
  const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Status::Fail(ErrnoText("Cannot keep a copy of", file));
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  int out = -1;
  std::filesystem::path name;
  for (int attempt = 0; out < 0 && attempt < 16; ++attempt) {
    name = TempNameBeside(dir, file, ".old");
    out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST) break;
  }
  bool ok = out >= 0;
  static constexpr std::size_t kChunk = 1 << 16;
  std::vector<char> buffer(ok ? kChunk : 0);
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
  }
  ok = ok && ::fchmod(out, st.st_mode & 07777) == 0 && SyncFile(out, name) == 0;
  Status s = ok ? Status::Ok() : Status::Fail(ErrnoText("Cannot keep a copy of", file));
  ::close(in);
  if (out >= 0 && ::close(out) != 0 && ok) s = Status::Fail(ErrnoText("Cannot keep a copy of", file));
  if (s) {
    copy = name;
  } else if (out >= 0) {
    ::unlink(name.c_str());
  }
  return s;
}

// Keeps the old contents of `file` under a new name beside it (a second link to them, or a copy
// where the file system has no hard links); nothing to keep when there is no regular file.
Status KeepOldCopy(const std::filesystem::path& file, std::filesystem::path& copy) {
  copy.clear();
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return Status::Ok();
    return Status::Fail(ErrnoText("Cannot keep a copy of", file));
  }
  if (!S_ISREG(st.st_mode)) return Status::Ok();
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path name = TempNameBeside(dir, file, ".old");
    if (!Faulted(FileStep::Link, name) && ::link(file.c_str(), name.c_str()) == 0) {
      copy = name;
      return Status::Ok();
    }
    if (errno != EEXIST) break;
  }
  return CopyBeside(file, st, copy);
}

bool Exists(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

// "a", "a nor b" or "a, b, c" of the quoted names.
std::string NameList(std::span<const CommittedFile> files, const char* lastJoin) {
  std::string text;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i != 0) text += i + 1 == files.size() ? lastJoin : ", ";
    text += QuotedPath(files[i].target.filename());
  }
  return text;
}

}  // namespace

std::string DescribeCommittedFiles(std::span<const CommittedFile> files) {
  using State = CommittedFile::State;
  const auto unchanged = [](const CommittedFile& f) { return f.state == State::Unchanged; };
  const bool allOld = std::all_of(files.begin(), files.end(), unchanged);
  if (allOld) {
    const bool allThere = std::all_of(files.begin(), files.end(), [](const CommittedFile& f) { return Exists(f.target); });
    const bool noneThere = std::none_of(files.begin(), files.end(), [](const CommittedFile& f) { return Exists(f.target); });
    if (allThere || noneThere) {
      const char* verb = allThere ? "changed." : "written.";
      if (files.size() == 1) return NameList(files, "") + " was not " + verb;
      if (files.size() == 2) return "Neither " + NameList(files, " nor ") + " was " + verb;
      return "None of " + NameList(files, ", ") + " was " + verb;
    }
  }
  std::string text;
  for (const CommittedFile& f : files) {
    if (!text.empty()) text += "; ";
    const std::string name = QuotedPath(f.target.filename());
    switch (f.state) {
      case State::Unchanged:
        text += name + (Exists(f.target) ? " was not changed" : " was not written");
        break;
      case State::Replaced:
        text += name + " holds the new contents";
        break;
      case State::ReplacedOldKept:
        text += name + " holds the new contents and its old contents are kept in " + QuotedPath(f.oldCopy);
        break;
    }
  }
  text += ".";
  if (!allOld && !std::none_of(files.begin(), files.end(), unchanged)) text += " The files do not match.";
  return text;
}

std::string UnchangedFilesText(std::span<const std::filesystem::path> targets) {
  std::vector<CommittedFile> files;
  for (const std::filesystem::path& t : targets) files.push_back({t, CommittedFile::State::Unchanged, {}});
  return DescribeCommittedFiles(files);
}

Status UnchangedFilesFailure(std::string why, std::span<const std::filesystem::path> targets) {
  return Status::Fail(ThenSentence(std::move(why), UnchangedFilesText(targets)));
}

Status CommitTogether(std::span<AtomicFileWriter* const> writers, std::vector<CommittedFile>* files) {
  using State = CommittedFile::State;
  std::vector<CommittedFile> left;
  for (const AtomicFileWriter* w : writers) left.push_back({w->target(), State::Unchanged, {}});
  std::vector<std::filesystem::path> old(writers.size());
  const auto finish = [&](Status s) {
    for (AtomicFileWriter* w : writers) w->Abandon();
    for (const std::filesystem::path& p : old) {
      if (!p.empty()) ::unlink(p.c_str());
    }
    if (!s) s.message = ThenSentence(std::move(s.message), DescribeCommittedFiles(left));
    if (files != nullptr) *files = left;
    return s;
  };
  // Everything is on the disk before the first target changes, so the renames follow each other.
  for (AtomicFileWriter* w : writers) {
    if (Status s = w->Prepare(); !s) return finish(s);
  }
  // The last target needs no old copy: when its rename fails it is as it was.
  for (std::size_t i = 0; i + 1 < writers.size(); ++i) {
    if (Status s = KeepOldCopy(writers[i]->file(), old[i]); !s) return finish(s);
  }
  for (std::size_t i = 0; i < writers.size(); ++i) {
    Status s = writers[i]->Replace();
    if (s) {
      left[i].state = State::Replaced;
      continue;
    }
    // Put the ones before back: the old contents, or no file where there was none.
    for (std::size_t j = i; j-- > 0;) {
      const std::filesystem::path& file = writers[j]->file();
      if (old[j].empty()) {
        if (::unlink(file.c_str()) == 0) left[j].state = State::Unchanged;
      } else if (RenameFile(old[j], file) == 0) {
        left[j].state = State::Unchanged;
        old[j].clear();
      } else {
        left[j].state = State::ReplacedOldKept;
        left[j].oldCopy = old[j];
        old[j].clear();  // the only copy of what the file held
      }
    }
    return finish(s);
  }
  return finish(Status::Ok());
}

Status WriteFileAtomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                       const AtomicWriteOptions& options) {
  AtomicFileWriter w;
  if (Status s = w.Open(target, options); !s) return s;
  if (Status s = w.Write(bytes); !s) return s;
  return w.Commit();
}

Status WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes, const AtomicWriteOptions& options) {
  return WriteFileAtomic(target, AsBytes(bytes), options);
}

}  // namespace korvan
