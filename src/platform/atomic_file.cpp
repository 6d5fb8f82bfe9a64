#include "platform/atomic_file.h"

#include "platform/bytes.h"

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

std::string RandomSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  for (int i = 0; i < 8; ++i) s += kDigits[rng() % 36];
  return s;
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

Status AtomicFileWriter::Open(const std::filesystem::path& target) {
  Abandon();
  target_ = target;
  failed_ = false;
  error_.clear();
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // A replaced file keeps its permissions; a new one gets what the user's umask allows, as
  // any file the user creates does.
  bool replacing = false;
  mode_t mode = 0;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Status::Fail(target.string() + " is a folder");
    replacing = true;
    mode = st.st_mode & 07777;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp_ = dir / ("." + target.filename().string() + "." + RandomSuffix() + ".tmp");
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
    if (fd_ >= 0) break;
    if (errno != EEXIST) return Status::Fail(ErrnoText("Cannot create a file in", dir));
  }
  if (fd_ < 0) return Status::Fail(ErrnoText("Cannot create a file in", dir));
  if (replacing) ::fchmod(fd_, mode);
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
  if (::fsync(fd_) != 0) {
    Status s = Status::Fail(ErrnoText("Cannot write", target_));
    Abandon();
    return s;
  }
  if (::close(fd_) != 0) {
    fd_ = -1;
    Status s = Status::Fail(ErrnoText("Cannot write", target_));
    Abandon();
    return s;
  }
  fd_ = -1;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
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

Status WriteFileAtomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  AtomicFileWriter w;
  if (Status s = w.Open(target); !s) return s;
  if (Status s = w.Write(bytes); !s) return s;
  return w.Commit();
}

Status WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes) {
  return WriteFileAtomic(target, AsBytes(bytes));
}

Status ReadWholeFile(const std::filesystem::path& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::Fail(ErrnoText("Cannot open", path));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Status::Fail(path.string() + " is a folder");
  }
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      Status s = Status::Fail(ErrnoText("Cannot read", path));
      ::close(fd);
      out.clear();
      return s;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return Status::Ok();
}

}  // namespace korvan
