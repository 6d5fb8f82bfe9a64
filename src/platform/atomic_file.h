// Every file the programs write goes through here: the bytes go to a temporary file in the
// target's folder, are flushed, and only a complete file is renamed over the target. A failed
// write leaves the old file untouched. Where the file system allows it the temporary file has no
// name until it is complete (O_TMPFILE), so a process that dies while writing leaves nothing
// behind; elsewhere it is a hidden named file beside the target. A target that is a symbolic link
// is written where the link leads, and the link stays; a file the user may not write is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

  // Creates the temporary file beside the file `target` names: a symbolic link is followed (a
  // relative one from its own folder) to the file it leads to, which need not exist yet; a link
  // to something that is no regular file is itself replaced. An existing file the caller may not
  // write is refused. The file keeps its permissions when it exists; a new one gets
  // options.newFileMode less the umask.
  Status Open(const std::filesystem::path& target, const AtomicWriteOptions& options = {});
  Status Write(std::span<const std::uint8_t> bytes);
  Status Write(std::string_view bytes);
  // Flushes, syncs and renames into place. After a failure the target is as it was.
  Status Commit();
  // The commit in two steps, for files that are put in place together (CommitTogether):
  // Prepare flushes, syncs and gives the complete temporary file a name beside the file;
  // Replace renames it over the file. After a failure of either the file is as it was.
  Status Prepare();
  Status Replace();
  // Drops the temporary file; the target is untouched.
  void Abandon();

  bool isOpen() const { return fd_ >= 0; }
  // The temporary file has no name (it vanishes with the process).
  bool unnamedTemporary() const { return fd_ >= 0 && temp_.empty(); }
  const std::filesystem::path& target() const { return target_; }
  // The file that is replaced: the target, or where its link leads.
  const std::filesystem::path& file() const { return file_; }

 private:
  int fd_ = -1;
  bool failed_ = false;
  bool prepared_ = false;
  std::string error_;
  std::filesystem::path target_;
  std::filesystem::path file_;
  std::filesystem::path dir_;
  std::filesystem::path temp_;  // empty while the temporary file has no name
};

// What a commit of files that belong together left of one of them.
struct CommittedFile {
  enum class State {
    Unchanged,        // as it was (or put back as it was)
    Replaced,         // holds the new contents
    ReplacedOldKept,  // holds the new contents and could not be put back; the old ones are in oldCopy
  };
  std::filesystem::path target;
  State state = State::Unchanged;
  std::filesystem::path oldCopy;
};

// Puts the files of several open writers in place as one: every file is written and synced
// before any target is replaced, the old file of each target but the last is kept beside it until
// the last rename has succeeded, and a failed rename puts the files before it back. Short of the
// machine or the process stopping between two renames, afterwards either every target is new or
// every one is as it was. A failure's message ends with what is on disk (DescribeCommittedFiles);
// `files`, when given, gets it per target, in the writers' order. The writers are closed after.
Status CommitTogether(std::span<AtomicFileWriter* const> writers, std::vector<CommittedFile>* files = nullptr);

// One sentence on what is on disk: "Neither "a.tfs" nor "a.cfg" was changed." and the like.
std::string DescribeCommittedFiles(std::span<const CommittedFile> files);
// The same for targets none of which was touched.
std::string UnchangedFilesText(std::span<const std::filesystem::path> targets);
// A failure `why` (a full stop added when it has none) followed by that sentence.
Status UnchangedFilesFailure(std::string why, std::span<const std::filesystem::path> targets);

Status WriteFileAtomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                       const AtomicWriteOptions& options = {});
Status WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                       const AtomicWriteOptions& options = {});

}  // namespace korvan
