// Phone file names made from PC names, and the Java suite index of a phone folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

class FileMan;

// Names are Windows-1251. The length limits count the UTF-8 bytes the phone stores.
std::string FmMakePhoneName(std::string_view pcName);
// Blanks become "_" too; 28 bytes for ".mmf", ".mel", ".mid" and "_suite" names, else 43.
std::string FmMakePhoneNameAlt(std::string_view pcName);

// One record of the index; texts UTF-8.
struct SuiteRecord {
  std::string name;
  std::string title;  // x640 layout only
};
inline constexpr std::size_t kSuiteIndexReadLimit = 32768;
// Reads at most the first 32768 bytes; a truncated last record ends the list.
std::vector<SuiteRecord> ParseSuiteIndex(std::string_view bytes, bool x640);
// x640: 384-byte records (256 name, 128 title, blank-padded); otherwise a 2-byte big-endian
// length and the name. Texts too long for their field are cut on whole UTF-8 characters.
std::string WriteSuiteIndex(const std::vector<SuiteRecord>& records, bool x640);

// Descriptor file name -> name in the index: no extension, a "_suite" ending loses "suite".
std::string SuiteNameOf(std::string_view fileName);
// The title an x640 index gives a suite name.
std::string SuiteTitleOf(std::string_view suiteName);

// The callback may reorder and drop entries (names UTF-8).
using SuiteOrderCallback = std::function<void(std::vector<std::string>& names)>;

struct SuiteIndexUpdate {
  bool written = false;  // the phone holds the new index
  // Why it was not, and what became of the old index (UTF-8); empty when nothing went wrong.
  std::string message;
};
// Rebuilds the index of FileMan's current folder. `adds` and `removes` are names each followed
// by "|" (Windows-1251), or "*" for `adds`: every listed descriptor. The work files lie in
// `workFolder`. An index that cannot be read is left alone; the old one stays on the phone until
// the new one is whole, and goes back (or into `keepFolder` on the PC) when it cannot be.
SuiteIndexUpdate FmUpdateSuiteIndex(FileMan& fm, std::string_view adds, std::string_view removes, bool keep,
                                    const SuiteOrderCallback& callback, bool sort,
                                    const std::filesystem::path& workFolder, const std::filesystem::path& keepFolder);

}  // namespace korvan
