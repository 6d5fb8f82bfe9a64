// Language tables in the image: per language a table of pointers to zero-terminated strings
// (`langtable` with its `lang` children), single string lists (`langlist`), the main table that
// titles and captions come from, and reading and replacing one string. Every pointer, count and
// length comes from the image or the description and is checked against the used bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prompter.h"
#include "editors/phone_charset.h"
#include "firmware/firmware_image.h"
#include "firmware/resource_tree.h"

namespace korvan {

// A `langtable` line. Record lengths, pointer offsets and the item counts are decimal.
struct LanguageTable {
  std::string title;
  std::string type;                 // "main", "msgs", "keys" or "browser"
  std::uint32_t ofs = 0;            // image offset of language record 0
  std::uint32_t count = 0;          // languages; the second listing pass starts at record `count`
  std::uint32_t recordLength = 4;   // reclen1 (0 or absent: 4)
  std::uint32_t entryLength = 4;    // reclen2 (0 or absent: 4)
  std::uint32_t tablePointerOfs = 0;   // ofsptr1
  std::uint32_t stringPointerOfs = 0;  // ofsptr2
  std::uint32_t countOfs = 0;          // ofscnt1 (little-endian "C100" images only)
  std::optional<std::uint32_t> items1;
  std::optional<std::uint32_t> items2;
  bool forceUtf = false;    // forceutf non-zero
  bool oldVariant = false;  // xlat="old"
  std::string aka;          // mirror rules of the string page
  std::string bookmark;
  bool main = false;        // type "main", or no reclen1
};
LanguageTable ReadLanguageTable(std::string_view line);

// A `langlist` line: entry i at ofs + i * reclen, the string's device address at ofsptr (all
// numbers as ParseNumber reads them).
struct LangList {
  std::string title;
  std::uint32_t ofs = 0;
  std::uint32_t recordLength = 4;  // reclen (0 or absent: 4)
  std::uint32_t pointerOfs = 0;
  std::uint32_t count = 0;
  std::string bookmark;
};
LangList ReadLangList(std::string_view line);

// The main language table as the tree build recorded it (the last main `langtable` met).
struct MainLanguageTable {
  std::uint32_t pointerTable = 0;   // 0: the image has no main table
  std::uint32_t recordLength = 4;
  std::uint32_t entryLength = 4;
  bool forceUtf = false;
  bool present() const { return pointerTable != 0; }
};
MainLanguageTable MainTableOf(const ResourceTreeAnchors& anchors);

// One string of a listing: its text in the Windows code page and the image offset of the u32 that
// holds its device address.
struct StringEntry {
  std::string text;
  std::uint64_t entry = 0;
};

// What GetLangString and SetLangString need besides the image.
struct LangStringContext {
  MainLanguageTable main;
  PhoneTextMode mode;
};

// The offset of string `index` of language `language` in the main table's pointer entries
// (entry index on little-endian images, index + 1 on big-endian ones), or nullopt when the table,
// the language record or the string cannot be reached.
std::optional<std::uint64_t> LangStringEntry(const FirmwareImage& image, const MainLanguageTable& main,
                                             std::int64_t language, std::int64_t index);
// The string, converted; empty when it cannot be reached.
std::string GetLangString(const FirmwareImage& image, const LangStringContext& ctx, std::int64_t language,
                          std::int64_t index, bool forceUtf8);

// The stored form: the bytes, then zeros up to the next multiple of 4; 4 zeros when the length is
// a multiple of 4 already (0 included).
std::vector<std::uint8_t> StoredStringForm(std::string_view bytes);

// How a write of one string ended.
enum class StringWrite {
  InPlace,      // over the old string (a moved block that held it is freed)
  MovedBlock,   // a new moved block; the entry points at it
  NoRoom,       // the free area is full: nothing changed (the error box went to the prompter)
  Unreachable,  // the entry or its string lies outside the used bytes: nothing changed
};
inline bool Written(StringWrite w) { return w == StringWrite::InPlace || w == StringWrite::MovedBlock; }

// Writes the image text `bytes` for the pointer entry at `entry`: in place when `inPlace` and the
// room at the current string holds it, else as a moved block of the stored form.
StringWrite WriteStringAt(FirmwareImage& image, std::uint64_t entry, std::string_view bytes, bool inPlace,
                          Prompter* prompter);
// The string at a pointer entry, raw bytes up to the zero byte (bounded by the used end), and
// its image offset; nullopt when the entry or the string is outside.
std::optional<std::uint64_t> StringOffsetAt(const FirmwareImage& image, std::uint64_t entry);
std::string StoredBytesAt(const FirmwareImage& image, std::uint64_t entry);

// Replaces string `index` of language `language` of the main table with `text` (Windows code
// page, blanks at both ends trimmed). In place only when `replaceInPlace` and `allowInPlace`.
// False with nothing changed when the string cannot be reached or the free area is full.
bool SetLangString(FirmwareImage& image, const LangStringContext& ctx, std::int64_t language, std::int64_t index,
                   std::string_view text, bool forceUtf8, bool allowInPlace, bool replaceInPlace,
                   Prompter* prompter);

// The strings of one language of a table, as the string page lists them.
struct StringListing {
  bool reachable = true;  // false: the language's string table lies outside the used bytes
  std::vector<StringEntry> rows;
};
// `mode` already carries the listed table's choices (its forceutf, and its xlat for a `lang`).
StringListing ListLanguageStrings(const FirmwareImage& image, const LanguageTable& table, std::int64_t language,
                                  const PhoneTextMode& mode);
StringListing ListLangList(const FirmwareImage& image, const LangList& list, const PhoneTextMode& mode);

}  // namespace korvan
