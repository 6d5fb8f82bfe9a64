// The three pack file kinds as texts in memory: ".smp" as it stands, the "*.smp" entries of a
// ".smpz" ZIP archive, the bzip2 data of a ".smpbz" file. Archive entries are read into
// memory only; no name from an archive ever reaches the file system. Every size is capped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/status.h"

namespace korvan {

// The largest pack text taken from one file or one archive entry, and the most a ZIP archive may
// give in all.
inline constexpr std::uint64_t kMaxPackTextBytes = 32ull << 20;
inline constexpr std::uint64_t kMaxArchiveTextBytes = 128ull << 20;

struct PackFileTexts {
  std::vector<std::string> texts;  // the pack texts of the file, in archive order
  std::vector<std::string> notes;  // UTF-8: entries left out (encrypted, too large, damaged)
};

enum class PackFileKind { None, Smp, Smpz, Smpbz };
// By the lower-cased extension.
PackFileKind PackFileKindOf(const std::filesystem::path& path);

// The texts of one pack file. A file that cannot be read at all fails with the reason; an
// archive of which some entries cannot be read gives the others and names the rest in `notes`.
Status ReadPackFile(const std::filesystem::path& path, PackFileTexts& out);

// bzip2 data held in memory, decompressed into `out`: every stream of it, one after another, as
// one text. Fails beyond `cap` bytes of output, on damaged data, on a stream that does not end
// and on bytes after a stream that do not start another.
Status DecompressBzip2(const std::string& compressed, std::uint64_t cap, std::string& out);

}  // namespace korvan
