#include "platform/file_read.h"

#include "platform/address_sanitizer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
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

namespace {

constexpr std::size_t kHugePage = 2u << 20;

// The address sanitizer checks the bounds of heap blocks only, so its builds keep them.
constexpr bool kOwnMappings = !kAddressSanitizer;

// A fresh private mapping of `length` bytes (a multiple of kHugePage) that starts on a 2 MiB
// boundary: a little more is mapped, and the ends beyond the aligned part are given back.
std::uint8_t* MapAligned(std::size_t length) {
  if (length > SIZE_MAX - kHugePage) return nullptr;
  void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto begin = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (begin + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  if (aligned != begin) ::munmap(raw, aligned - begin);
  const std::uintptr_t tail = aligned + length;
  if (begin + length + kHugePage != tail) ::munmap(reinterpret_cast<void*>(tail), begin + length + kHugePage - tail);
#if defined(MADV_HUGEPAGE)
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<std::uint8_t*>(aligned);
}

}  // namespace

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

LargeBuffer LargeBuffer::Allocate(std::size_t size) {
  LargeBuffer b;
  const std::size_t n = std::max<std::size_t>(size, 1);
  // Below one huge page the heap serves as well; a fresh mapping reads as zeros.
  if (kOwnMappings && n >= kHugePage && n <= SIZE_MAX - kHugePage) {
    const std::size_t length = (n + kHugePage - 1) & ~(kHugePage - 1);
    b.data_ = MapAligned(length);
    if (b.data_ != nullptr) b.mapped_ = length;
  }
  if (b.data_ == nullptr) b.data_ = static_cast<std::uint8_t*>(std::calloc(n, 1));
  if (b.data_ != nullptr) b.size_ = size;
  return b;
}

void LargeBuffer::reset() {
  if (data_ != nullptr) {
    if (mapped_ != 0) {
      ::munmap(data_, mapped_);
    } else {
      std::free(data_);
    }
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

void FileBytes::clear() {
  data_.reset();
  size_ = 0;
}

class FileBytesAccess {
 public:
  // Grows the buffer to `n` bytes, keeping the first `keep`; nullptr when there is no memory.
  static char* Grow(FileBytes& b, std::size_t n, std::size_t keep) {
    if (!b.data_.empty() && n <= b.data_.size()) return reinterpret_cast<char*>(b.data_.data());
    LargeBuffer grown = LargeBuffer::Allocate(n);
    if (grown.empty()) return nullptr;
    if (keep != 0) std::memcpy(grown.data(), b.data_.data(), keep);
    b.data_ = std::move(grown);
    return reinterpret_cast<char*>(b.data_.data());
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

}  // namespace korvan
