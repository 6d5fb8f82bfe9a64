#include "platform/folder_use.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace korvan {
namespace {

// Not inherited by the programs a program starts: the mark ends with the program itself.
int OpenFolderForUse(const std::filesystem::path& folder) {
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// False with errno set when the lock is not taken.
bool TakeFolderLock(int fd, int how) {
  while (::flock(fd, how) != 0)
    if (errno != EINTR) return false;
  return true;
}

int CloseFolderFd(int fd) {
  ::close(fd);
  return -1;
}

}  // namespace

FolderUse::FolderUse(FolderUse&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderUse& FolderUse::operator=(FolderUse&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderUse::~FolderUse() {
  if (fd_ >= 0) ::close(fd_);
}

FolderUse FolderUse::Shared(const std::filesystem::path& folder) {
  const int fd = OpenFolderForUse(folder);
  if (fd < 0) return {};
  return FolderUse(TakeFolderLock(fd, LOCK_SH) ? fd : CloseFolderFd(fd));
}

std::optional<FolderUse> FolderUse::Alone(const std::filesystem::path& folder) {
  const int fd = OpenFolderForUse(folder);
  if (fd < 0) return FolderUse();
  if (TakeFolderLock(fd, LOCK_EX | LOCK_NB)) return FolderUse(fd);
  const bool busy = errno == EWOULDBLOCK;
  CloseFolderFd(fd);
  if (busy) return std::nullopt;
  return FolderUse();
}

}  // namespace korvan
