// What the file manager does to files on their way between the PC and the phone, as pure
// functions: the folder's profile attributes, melody headers and slots, Java names and the
// descriptor made from a jar's manifest, TFS pack listings, sizes and their formatting, the
// order of the phone pane, and the names that may be created on the PC.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace korvan {

// The attributes of a phone folder's `dir` line the file manager acts on; numbers from their
// leading decimal digits (missing: 0), the picture geometry as numbers are read elsewhere.
struct PhoneDirProfile {
  std::string ext;      // "mel", "ani", "emsani" or other
  std::string mask;     // "melody$$", "image$$"
  std::string compile;  // the suite index file; present: the folder holds Java suites
  std::string desc;
  int header = 0;
  int maxfiles = 0;
  int width = 0, height = 0, bpp = 0;
  std::uint32_t cluster = 0;
};
PhoneDirProfile ReadDirProfile(std::string_view dirLine);

// The decimal value with "0" in front until it has `width` characters.
std::string PadNumber(long long value, int width);
// Below 1024 bytes the number (and " bytes" with the unit); up to 100 MiB kilobytes, above that
// megabytes, both rounded half to even.
std::string FormatSize(std::uint64_t bytes, bool withUnit);
std::string FormatSizeKb(std::uint64_t bytes);
// `size` rounded up to a whole number of clusters; a folder entry (size 0 or below) costs
// nothing, a cluster of 0 counts as 1.
std::uint64_t RoundUpToCluster(std::int64_t size, std::uint64_t cluster);

// The melody header: `name` cut to `length` bytes or padded with zero bytes to it.
std::string MelodyHeader(std::string_view name, std::size_t length);
// The first free slot prefix + two digits + ".mel", n from 1 to maxfiles; none: nullopt.
std::optional<std::string> FreeMelodySlot(std::string_view prefix, int maxfiles,
                                          const std::function<bool(const std::string&)>& exists);
// prefix + two digits + ".ani" for the first unused n from 0 upward.
std::string FreeImageSlot(std::string_view prefix, const std::function<bool(const std::string&)>& exists);

// A Java file's phone name: the base gets "_suite" unless it ends in it.
std::string JavaPhoneName(std::string_view base, std::string_view lowerExtension);
// Larger manifests are refused rather than read.
inline constexpr std::uint64_t kManifestLimit = 1u << 20;
struct JarManifest {
  Status status;
  std::vector<std::string> lines;  // continuation lines joined, blank lines dropped
};
// Reads "META-INF/MANIFEST.MF" from the jar in memory; nothing is extracted to disk.
JarManifest ReadJarManifest(const std::filesystem::path& jar);
JarManifest ParseManifest(std::string_view text);
// The descriptor the phone needs for a jar without one: the manifest's "MIDlet-" lines (and its
// last line, whatever it holds), then the jar's URL and size. CR LF line ends.
std::string MakeJadText(const std::vector<std::string>& manifest, std::string_view jarPhoneName,
                        std::uint64_t jarSize);

// One file of a TFS pack: its phone path and where its bytes lie in the ".tfs" file.
struct TfsPackEntry {
  std::string phonePath;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};
struct TfsPackListing {
  Status status;
  std::vector<TfsPackEntry> files;
};
// "FILE_NAME : path" lines, each followed by "FILE_SIZE : n". Sizes that run past `dataSize`
// bytes of data are refused.
TfsPackListing ParseTfsPackListing(std::string_view cfgText, std::uint64_t dataSize);

// A phone name made safe for the PC folder: separators, control characters and NUL become "_",
// and "." / ".." / an empty name are refused.
std::optional<std::string> SafeLocalName(std::string_view name);
// A name the user typed for a PC rename or a new folder: no separator, not "." or "..".
bool IsPlainLocalName(std::string_view name);

// Row kinds of both panes.
enum PaneRowKind : int { kRowFolder = 3, kRowUp = 4, kRowFile = 5 };
struct PhonePaneRow {
  int kind = kRowFile;
  std::string name;  // without extension
  std::string ext;   // without the dot
  std::int64_t size = 0;
};
// True when a sorts before b: the up row first, folders before files, folders by name, files by
// the column (0 name, 1 extension then name, 2 size then name, other columns: equal).
bool ComparePhoneItems(const PhonePaneRow& a, const PhonePaneRow& b, int column);
// The name split at its last dot ("a.b.mid" -> "a.b", "mid"); a leading dot is part of the name.
std::pair<std::string, std::string> SplitExtension(std::string_view name);

}  // namespace korvan

namespace korvan {

// Where the idle-screen layout lives on the phone: the first complete `extradesktop` section of
// the descriptions, its `filename` split at the last "/".
struct IdleLayoutPlace {
  std::string folder;    // "/" when the file name has no folder
  std::string fileName;
  std::uint64_t size = 0;
};
std::optional<IdleLayoutPlace> FindIdleLayoutPlace(const std::vector<const std::vector<std::string>*>& descriptions);

}  // namespace korvan
