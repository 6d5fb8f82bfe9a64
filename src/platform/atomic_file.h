// Every file the programs write goes through here: the bytes go to a temporary file in the
// target's folder, are flushed, and only a complete file is renamed over the target. A failed
// write leaves the old file untouched. Where the file system allows it the temporary file has no
// name until it is complete (O_TMPFILE), so a process that dies while writing leaves nothing
// behind; elsewhere it is a hidden named file beside the target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_read.h"  // the whole-file reads that go with these writes
#include "platform/status.h"

namespace korvan {

struct AtomicWriteOptions {
  // The permissions of a new file, less the umask. A replaced regular file keeps its own.
  unsigned newFileMode = 0666;
  // A named temporary file even where an unnamed one could be made.
  bool namedTemporary = false;
};

class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // an uncommitted writer removes its temporary file
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file beside `target`. The target keeps its permissions when it exists;
  // a new one gets options.newFileMode less the umask.
  Status Open(const std::filesystem::path& target, const AtomicWriteOptions& options = {});
  Status Write(std::span<const std::uint8_t> bytes);
  Status Write(std::string_view bytes);
  // Flushes, syncs and renames into place. After a failure the target is as it was.
  Status Commit();
  // Drops the temporary file; the target is untouched.
  void Abandon();

  bool isOpen() const { return fd_ >= 0; }
  // The temporary file has no name (it vanishes with the process).
  bool unnamedTemporary() const { return fd_ >= 0 && temp_.empty(); }
  const std::filesystem::path& target() const { return target_; }

 private:
  int fd_ = -1;
  bool failed_ = false;
  std::string error_;
  std::filesystem::path target_;
  std::filesystem::path dir_;
  std::filesystem::path temp_;  // empty while the temporary file has no name
};

Status WriteFileAtomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                       const AtomicWriteOptions& options = {});
Status WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                       const AtomicWriteOptions& options = {});

}  // namespace korvan
