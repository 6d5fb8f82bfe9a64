// Reading files that the user or the settings name. Only regular files are read: a folder, a
// FIFO or a device such as /dev/zero is refused, and opening never waits for a FIFO's writer.
// Whole-file reads have a size cap, so no file can exhaust memory.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace korvan {

// The cap of a whole-file read unless the caller names another (pictures, sounds).
inline constexpr std::uint64_t kReadFileLimit = 256ull << 20;
// The cap for the text files the programs read whole: settings, descriptions, model lists.
inline constexpr std::uint64_t kTextFileLimit = 32ull << 20;

// A regular file open for reading; closed with the object.
class RegularFile {
 public:
  RegularFile() = default;
  ~RegularFile();
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // Opens `path` when it is a regular file; a failure's message is the reason alone (the caller
  // names the file). With `noFollow` a symbolic link as the last part of
  // the path is refused. `folderFd` other than -1 opens `path` relative to that folder.
  Status Open(const std::filesystem::path& path, bool noFollow = false, int folderFd = -1);
  // Reads up to `n` bytes, fewer only at the end of the file; `got` is what was read.
  Status Read(void* buffer, std::size_t n, std::size_t& got);
  // The same from `offset` on, leaving the file position alone.
  Status ReadAt(void* buffer, std::size_t n, std::uint64_t offset, std::size_t& got);
  void Close();

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }
  uid_t owner() const { return owner_; }
  unsigned mode() const { return mode_; }  // permission bits
  // The errno of a failed Open, 0 when it failed for another reason or did not fail.
  int openError() const { return openError_; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  uid_t owner_ = 0;
  unsigned mode_ = 0;
  int openError_ = 0;
};

// A zero-filled block of memory for a whole image or file, freed with the object. A large one
// is mapped on its own, aligned to 2 MiB and asked for huge pages over all of it: filling a fresh
// buffer then takes a page fault per 2 MiB, where the parts of a heap block that start or end
// inside a 2 MiB page would take one per 4 KiB, the dearer part of a read on a virtual machine.
class LargeBuffer {
 public:
  LargeBuffer() = default;
  ~LargeBuffer() { reset(); }
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  // `size` zero bytes (at least one is allocated); empty when there is no memory for them.
  static LargeBuffer Allocate(std::size_t size);

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return data_ == nullptr; }
  void reset();

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // the length of its own mapping; 0 for a heap block
};

// A whole file's bytes in one buffer of its size that the read fills directly: no copy through a
// smaller buffer, for the large files read only to be compared or parsed.
class FileBytes {
 public:
  std::span<const std::uint8_t> bytes() const { return {data_.data(), size_}; }
  std::string_view text() const { return {reinterpret_cast<const char*>(data_.data()), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear();

 private:
  friend class FileBytesAccess;
  LargeBuffer data_;
  std::size_t size_ = 0;
};

// Reads the whole of a regular file of at most `limit` bytes. A missing, unreadable, irregular or
// larger file gives !ok with a message naming it, and `out` empty.
Status ReadWholeFile(const std::filesystem::path& path, std::string& out, std::uint64_t limit = kReadFileLimit);
Status ReadWholeFile(const std::filesystem::path& path, FileBytes& out, std::uint64_t limit = kReadFileLimit);

}  // namespace korvan
