#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

namespace {

// Reads the open file to its end straight into the caller's buffer: `grow(n)` makes it hold at
// least n bytes (keeping those read) and gives its start, or nullptr when it cannot. The buffer is
// sized to the file at first; a file that grows while it is read is followed up to `limit`.
template <typename Grow>
Status ReadToEnd(RegularFile& file, std::uint64_t limit, std::size_t& size, Grow grow, std::string& why) {
  size = 0;
  std::size_t capacity = static_cast<std::size_t>(file.size());
  char* data = grow(capacity);
  if (data == nullptr && capacity != 0) {
    why = "there is not enough memory for it";
    return Status::Fail(why);
  }
  for (;;) {
    if (size == capacity) {
      // Whether the file has more than it had at the open: one byte tells.
      char probe = 0;
      std::size_t got = 0;
      if (Status s = file.Read(&probe, 1, got); !s) {
        why = s.message;
        return s;
      }
      if (got == 0) return Status::Ok();
      if (size + 1 > limit) {
        why = "it is larger than " + MiB(limit);
        return Status::Fail(why);
      }
      capacity = static_cast<std::size_t>(std::min<std::uint64_t>(limit, std::max<std::size_t>(2 * capacity, 1 << 16)));
      data = grow(capacity);
      if (data == nullptr) {
        why = "there is not enough memory for it";
        return Status::Fail(why);
      }
      data[size++] = probe;
      continue;
    }
    std::size_t got = 0;
    if (Status s = file.Read(data + size, capacity - size, got); !s) {
      why = s.message;
      return s;
    }
    size += got;
    if (size < capacity) return Status::Ok();  // Read stops short only at the end
  }
}

// Opens the file and reads it whole through `grow` (as ReadToEnd); a failure names the file.
template <typename Grow>
Status ReadFileThrough(const std::filesystem::path& path, std::uint64_t limit, std::size_t& size, Grow grow) {
  size = 0;
  auto fail = [&](const std::string& why) { return Status::Fail("Cannot read " + path.string() + ": " + why); };
  RegularFile file;
  if (Status s = file.Open(path); !s) return fail(s.message);
  if (file.size() > limit) return fail("it is larger than " + MiB(limit));
  std::string why;
  if (Status s = ReadToEnd(file, limit, size, grow, why); !s) return fail(why);
  return Status::Ok();
}

}  // namespace

Status ReadWholeFile(const std::filesystem::path& path, std::string& out, std::uint64_t limit) {
  out.clear();
  std::size_t size = 0;
  const Status s = ReadFileThrough(path, limit, size, [&](std::size_t n) {
    out.resize(n);
    return out.data();
  });
  if (!s) {
    out.clear();
    out.shrink_to_fit();
    return s;
  }
  out.resize(size);
  return Status::Ok();
}

void FileBytes::Free::operator()(std::uint8_t* p) const { std::free(p); }

void FileBytes::clear() {
  data_.reset();
  size_ = 0;
  capacity_ = 0;
}

class FileBytesAccess {
 public:
  // Grows the buffer to `n` bytes, keeping the first `keep`; nullptr when there is no memory.
  static char* Grow(FileBytes& b, std::size_t n, std::size_t keep) {
    if (n <= b.capacity_ && b.data_) return reinterpret_cast<char*>(b.data_.get());
    // malloc, not new[]: a large block comes fresh from the system, so no page is touched before
    // the read fills it.
    auto* p = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(n, 1)));
    if (p == nullptr) return nullptr;
    AdviseLargePages(p, n);
    if (keep != 0) std::memcpy(p, b.data_.get(), keep);
    b.data_.reset(p);
    b.capacity_ = n;
    return reinterpret_cast<char*>(p);
  }
  static void SetSize(FileBytes& b, std::size_t n) { b.size_ = n; }
};

Status ReadWholeFile(const std::filesystem::path& path, FileBytes& out, std::uint64_t limit) {
  out.clear();
  std::size_t size = 0;
  const Status s = ReadFileThrough(path, limit, size, [&](std::size_t n) { return FileBytesAccess::Grow(out, n, size); });
  if (!s) {
    out.clear();
    return s;
  }
  FileBytesAccess::SetSize(out, size);
  return Status::Ok();
}

void AdviseLargePages(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kLarge = 2 * 1024 * 1024;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t end = begin + size;
  const std::uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1);
  const std::uintptr_t last = end & ~(kLarge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace korvan
