// Every file the programs write goes through here: the bytes go to a temporary file in the
// target's folder, are flushed, and only a complete file is renamed over the target. A failed
// write leaves the old file untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace korvan {

class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // an uncommitted writer removes its temporary file
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file beside `target`. The target keeps its permissions when it exists;
  // a new one gets 0666 less the umask.
  Status Open(const std::filesystem::path& target);
  Status Write(std::span<const std::uint8_t> bytes);
  Status Write(std::string_view bytes);
  // Flushes, syncs and renames into place. After a failure the target is as it was.
  Status Commit();
  // Drops the temporary file; the target is untouched.
  void Abandon();

  bool isOpen() const { return fd_ >= 0; }
  const std::filesystem::path& target() const { return target_; }

 private:
  int fd_ = -1;
  bool failed_ = false;
  std::string error_;
  std::filesystem::path target_;
  std::filesystem::path temp_;
};

Status WriteFileAtomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
Status WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes);

// Reads a whole file; a missing or unreadable file gives !ok.
Status ReadWholeFile(const std::filesystem::path& path, std::string& out);

}  // namespace korvan
