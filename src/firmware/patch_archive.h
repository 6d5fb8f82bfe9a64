// The three pack file kinds as texts in memory: ".smp" as it stands, the "*.smp" entries of a
// ".smpz" ZIP archive, the one bzip2 stream of a ".smpbz" file. Archive entries are read into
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

// One bzip2 stream held in memory, decompressed into `out`; fails beyond `cap` bytes of output,
// on damaged data and on a stream that does not end.
Status DecompressBzip2(const std::string& compressed, std::uint64_t cap, std::string& out);

}  // namespace korvan
