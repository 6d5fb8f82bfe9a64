// The string page's work without its window: the rows of one language of a `langtable` (or of a
// `langlist`), rewriting a row in place or in a moved block with its mirror rows, restoring,
// searching, going to a number, bookmarks kept in the description, and the text exchange files.
// Texts in rows are Windows-1251; texts meant for the user (messages, status) are UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prompter.h"
#include "editors/language_table.h"
#include "editors/resource_text.h"
#include "editors/tree_labels.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "firmware/resource_tree.h"
#include "platform/status.h"

namespace korvan {

// One rule of a `langtable`'s `aka`: rows left.first..left.second mirror right.first..right.second.
struct StringMirrorRule {
  std::uint32_t leftFrom = 0, leftTo = 0, rightFrom = 0, rightTo = 0;
};
// "a-b=c-d;n=m" (rows counted from 0; a single number n is n..n). Malformed pieces are left out.
std::vector<StringMirrorRule> ParseMirrorRules(std::string_view aka);
// The row a write of `row` is mirrored to by one rule (the right side wins when both hold).
std::optional<std::uint32_t> MirrorTarget(const StringMirrorRule& rule, std::uint32_t row);

struct StringBookmark {
  std::string name;
  std::uint32_t row = 0;
};
// "name=row,name=row" (row by ParseNumber); a piece without a name is left out.
std::vector<StringBookmark> ParseBookmarks(std::string_view text);
std::string FormatBookmarks(std::span<const StringBookmark> bookmarks);

// The two text forms of the exchange files.
enum class StringFileForm {
  Text,  // ".txt": the rows as shown (Windows code page)
  Utf,   // ".utf": the stored bytes of each string
};
// The export and import dialogs' filter: "*.txt", "*.utf" and "*.*".
inline constexpr std::string_view kStringFileFilter =
    "Strings as shown (*.txt);;Strings as stored (*.utf);;All files (*)";
// The export's default file name for the selected node's caption (Windows-1251).
std::string StringExportDefaultName(std::string_view caption);

// ".utf" (any case) is the stored form; every other extension the shown form.
StringFileForm StringFileFormOf(const std::filesystem::path& path);

// A line feed inside a string is "#10" in the files; lines end with CR LF.
std::string EscapeLineFeeds(std::string_view text);
std::string UnescapeLineFeeds(std::string_view line);
// The file's lines: split at LF with one CR before it dropped; a final line end adds no line.
std::vector<std::string> SplitExchangeLines(std::string_view content);

struct StringApplyResult {
  bool ok = false;
  StringWrite write = StringWrite::Unreachable;
  std::vector<std::uint32_t> changedRows;  // the row and its mirror rows that were written
};

struct StringRestoreResult {
  std::vector<std::uint32_t> restoredRows;
};

struct StringFindResult {
  std::optional<std::uint32_t> row;  // the hit
  std::string message;               // without a hit (UTF-8), for an information box
};

struct StringImportResult {
  Status status;                       // a failed read or a full free area
  std::uint32_t written = 0;           // strings placed
  std::uint32_t processed = 0;         // lines looked at
  std::vector<std::uint32_t> changedRows;
  std::optional<std::uint32_t> stoppedAtRow;  // the row that found no room; the import ended there
  std::optional<std::uint32_t> selectRow;     // the row to select afterwards
};

struct StringRowDetails {
  std::string editText;          // the row's text
  bool restorable = false;       // the string lies in a moved block
  std::string originalText;      // the string before it was replaced, else the row's text
  std::uint64_t stringOffset = 0;
  std::string status;            // the status bar's second part (UTF-8)
};

class StringTableEditor {
 public:
  // Fills the rows of a `lang` node (`node` is its value: its line and the enclosing
  // `langtable` line) or of a `langlist` node, and sets the conversion flags in `state`.
  // A failure (the table lies outside the used bytes) leaves no rows and says why.
  Status FillForNode(const FirmwareImage& image, const DescriptionLines& lines, const ResourceNodeData& node,
                     LanguageState& state);
  void Clear();

  bool filled() const { return filled_; }
  std::size_t RowCount() const { return rows_.size(); }
  // The list model's data: the row's text, or an empty text beyond the last row.
  const std::string& RowText(std::size_t row) const;
  const std::vector<StringEntry>& rows() const { return rows_; }
  const std::vector<StringMirrorRule>& mirrorRules() const { return mirrors_; }
  const std::vector<StringBookmark>& bookmarks() const { return bookmarks_; }
  const PhoneTextMode& mode() const { return mode_; }

  // What the page shows for the selected row.
  std::optional<StringRowDetails> Details(const FirmwareImage& image, std::uint32_t row) const;

  // Writes `text` (Windows code page, not trimmed) for `row` and its mirror rows.
  StringApplyResult Apply(FirmwareImage& image, std::uint32_t row, std::string_view text, bool replaceInPlace,
                          Prompter* prompter);
  // Frees the moved blocks of the given rows (after the page asked); rows not in a block stay.
  StringRestoreResult Restore(FirmwareImage& image, std::span<const std::uint32_t> rows);

  // The next row matching `text` as "*text*" (case-insensitive, "*" and "?" wildcards).
  std::optional<StringFindResult> Find(std::string_view text);
  // The go-to prompt's text for the current row, and the row an answer selects.
  static std::string GoToPrefill(std::uint32_t currentRow);
  std::optional<std::uint32_t> GoToRow(std::string_view answer) const;

  // Bookmarks: add (name not empty) and delete; then StoreBookmarks writes the attribute into
  // the line that owns them and tells whether the description changed.
  bool AddBookmark(std::string_view name, std::uint32_t row);
  // The row a bookmark selects; nullopt when it lies beyond the rows.
  std::optional<std::uint32_t> BookmarkRow(std::size_t index) const;
  bool DeleteBookmark(std::size_t index);
  bool StoreBookmarks(DescriptionLines& lines) const;

  // Exchange files. `rows` empty: every row. The export writes the file atomically.
  std::string ExportText(const FirmwareImage& image, std::span<const std::uint32_t> rows, StringFileForm form) const;
  Status Export(const FirmwareImage& image, std::span<const std::uint32_t> rows, const std::filesystem::path& path) const;
  // Line k goes to row start + k; only strings that differ are written, each as a moved block.
  StringImportResult ImportText(FirmwareImage& image, std::uint32_t startRow, std::string_view content,
                                StringFileForm form, bool fromSelected, Prompter* prompter);
  StringImportResult Import(FirmwareImage& image, std::uint32_t startRow, const std::filesystem::path& path,
                            bool fromSelected, Prompter* prompter);

 private:
  // Writes the image bytes for the row; the row then shows `shown`, or the bytes read back.
  StringWrite WriteRow(FirmwareImage& image, std::uint32_t row, std::string_view bytes, bool inPlace,
                       Prompter* prompter, const std::string* shown = nullptr);

  std::vector<StringEntry> rows_;
  std::vector<StringMirrorRule> mirrors_;
  std::vector<StringBookmark> bookmarks_;
  std::uint32_t ownerLine_ = 0;  // the line that holds `bookmark`
  PhoneTextMode mode_;
  bool filled_ = false;
  std::string lastPattern_;
  std::uint32_t nextFindRow_ = 0;
  bool foundSincePattern_ = false;
};

}  // namespace korvan
