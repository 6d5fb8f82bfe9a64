// Language tables for the synthetic firmware: a main table with per-language string tables (and,
// on big-endian images, the second set of tables the string page lists after the first), an
// operator list, and their description lines. Strings are made-up texts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::firmgen {

struct LanguageTablesSpec {
  std::vector<std::string> languages;  // `lang` titles; none: no language table
  std::uint32_t strings = 0;           // strings per language
  std::uint32_t extraStrings = 3;      // strings of each second-pass table
  // Little-endian images: a second set of tables after the first, as big-endian images always
  // have ("D500" firmware keeps its second table there).
  bool secondPass = false;
  std::uint32_t listEntries = 0;       // entries of a `langlist`; 0: none
  std::string aka;                     // mirror rules written on the `langtable` line
  std::string bookmark;
  bool forceUtf = false;
  // Windows-1251 text to the bytes the image stores. Unset: as the program stores text (the
  // phone table on "C100" images without forceUtf, UTF-8 otherwise).
  std::function<std::string(std::string_view)> encode;
  // The Windows-1251 text of string i of language l (first pass). Unset: LanguageText.
  std::function<std::string(std::uint32_t language, std::uint32_t index)> text;
};

// The made-up Windows-1251 text of string i of language l, of second-pass string i, and of
// operator-list entry i.
std::string LanguageText(std::uint32_t language, std::uint32_t index);
std::string ExtraText(std::uint32_t language, std::uint32_t index);
std::string ListText(std::uint32_t index);

struct PlacedLanguages {
  std::uint32_t recordTable = 0;  // image offset of language record 0 (the `ofs`)
  std::uint32_t listOffset = 0;   // image offset of the `langlist`
  std::uint32_t stringsEnd = 0;   // first byte after the strings
  // Windows-1251 texts as the page lists them: per language the first pass then the second.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> listRows;
  std::vector<std::vector<std::uint32_t>> entries;  // pointer entry offsets of `rows`
  std::vector<std::uint8_t> bytes;                  // the blob placed at `recordTable`
  std::vector<std::string> descriptionLines;
};

// Lays the tables out from image offset `at` (a multiple of 16) for an image based at
// `baseAddress`, in the byte order of `mode`.
PlacedLanguages LayOutLanguages(const LanguageTablesSpec& spec, std::uint32_t at, std::uint32_t baseAddress,
                                const std::string& mode);

}  // namespace korvan::firmgen
