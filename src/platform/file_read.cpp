#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace korvan {
namespace {


std::string MiB(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

RegularFile::~RegularFile() { Close(); }

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), owner_(other.owner_), mode_(other.mode_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    owner_ = other.owner_;
    mode_ = other.mode_;
  }
  return *this;
}

void RegularFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status RegularFile::Open(const std::filesystem::path& path, bool noFollow, int folderFd) {
  Close();
  openError_ = 0;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below in any case.
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (noFollow) flags |= O_NOFOLLOW;
  const int fd = ::openat(folderFd >= 0 ? folderFd : AT_FDCWD, path.c_str(), flags);
  if (fd < 0) {
    const int err = errno;
    openError_ = err;
    if (noFollow && err == ELOOP) return Status::Fail("it is a symbolic link");
    return Status::Fail(std::strerror(err));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    openError_ = err;
    ::close(fd);
    return Status::Fail(std::strerror(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return Status::Fail("it is a folder");
    return Status::Fail("it is not a regular file but a device, a pipe or a socket");
  }
  // Reads of a regular file never block; plain blocking reads keep the read loop simple.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  fd_ = fd;
  size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  owner_ = st.st_uid;
  mode_ = static_cast<unsigned>(st.st_mode & 07777);
  return Status::Ok();
}

Status RegularFile::Read(void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return Status::Fail("The file is not open for reading");
  auto* p = static_cast<char*>(buffer);
  while (got < n) {
    const ssize_t r = ::read(fd_, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Status::Fail(std::strerror(errno));
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return Status::Ok();
}

Status RegularFile::ReadAt(void* buffer, std::size_t n, std::uint64_t offset, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return Status::Fail("The file is not open for reading");
  auto* p = static_cast<char*>(buffer);
  while (got < n) {
    const ssize_t r = ::pread(fd_, p + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return Status::Fail(std::strerror(errno));
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return Status::Ok();
}

Status ReadWholeFile(const std::filesystem::path& path, std::string& out, std::uint64_t limit) {
  out.clear();
  auto fail = [&](const std::string& why) {
    out.clear();
    return Status::Fail("Cannot read " + path.string() + ": " + why);
  };
  RegularFile file;
  if (Status s = file.Open(path); !s) return fail(s.message);
  auto tooLarge = [&] { return fail("it is larger than " + MiB(limit)); };
  if (file.size() > limit) return tooLarge();
  out.reserve(static_cast<std::size_t>(file.size()));
  char buf[1 << 16];
  for (;;) {
    std::size_t got = 0;
    if (Status s = file.Read(buf, sizeof buf, got); !s) return fail(s.message);
    if (got == 0) break;
    // The file may grow while it is read.
    if (out.size() + got > limit) return tooLarge();
    out.append(buf, got);
    if (got < sizeof buf) break;
  }
  return Status::Ok();
}

}  // namespace korvan
