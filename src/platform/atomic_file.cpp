#include "platform/atomic_file.h"

#include "platform/bytes.h"
#include "platform/file_fault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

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

std::filesystem::path TempNameBeside(const std::filesystem::path& dir, const std::filesystem::path& target) {
  return dir / ("." + target.filename().string() + "." + RandomSuffix() + ".tmp");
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

}  // namespace

Status AtomicFileWriter::Open(const std::filesystem::path& target, const AtomicWriteOptions& options) {
  Abandon();
  target_ = target;
  failed_ = false;
  error_.clear();
  dir_ = target.parent_path();
  if (dir_.empty()) dir_ = ".";
  // A replaced file keeps its permissions; a new one gets what the user's umask allows, as
  // any file the user creates does. So does one that takes the place of something that is not a
  // regular file (a link to a device, a pipe): its permissions are not a file's to keep.
  bool replacing = false;
  mode_t mode = 0;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Status::Fail(target.string() + " is a folder");
    replacing = S_ISREG(st.st_mode);
    mode = st.st_mode & 07777;
  }
  const mode_t createMode = replacing ? 0600 : static_cast<mode_t>(options.newFileMode & 07777);
  if (!options.namedTemporary) {
    fd_ = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
    // Only a file system without unnamed files falls back; any other error is the folder's.
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return Status::Fail(ErrnoText("Cannot create a file in", dir_));
  }
  for (int attempt = 0; fd_ < 0 && attempt < 16; ++attempt) {
    temp_ = TempNameBeside(dir_, target);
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
  if (fd_ < 0) return Status::Fail("The file is not open for writing");
  if (failed_) {
    Status s = Status::Fail(error_);
    Abandon();
    return s;
  }
  if (SyncFile(fd_, target_) != 0) {
    Status s = Status::Fail(ErrnoText("Cannot write", target_));
    Abandon();
    return s;
  }
  if (temp_.empty()) {
    // The complete file gets a name beside the target first, then replaces it.
    for (int attempt = 0; attempt < 16 && temp_.empty(); ++attempt) {
      const std::filesystem::path name = TempNameBeside(dir_, target_);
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
  if (::close(fd_) != 0) {
    fd_ = -1;
    Status s = Status::Fail(ErrnoText("Cannot write", target_));
    Abandon();
    return s;
  }
  fd_ = -1;
  if (RenameFile(temp_, target_) != 0) {
    Status s = Status::Fail(ErrnoText("Cannot replace", target_));
    ::unlink(temp_.c_str());
    temp_.clear();
    return s;
  }
  temp_.clear();
  return Status::Ok();
}

void AtomicFileWriter::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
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
