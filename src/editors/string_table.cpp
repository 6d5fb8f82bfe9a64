/*
 * Edits the rows of one language or language-list string table. FillForNode must run first: it
 * clears the editor, reads the table's rows, the conversion mode, the mirror rules and the
 * bookmarks, and records the owner line where bookmarks are stored. Apply, Restore and ImportText
 * write through WriteRow, which updates a row's shown text only after a successful write, and
 * Apply repeats each write on the rows the mirror rules pair with it. Find keeps its position
 * between calls until the pattern changes. The free helpers parse and format the mirror and
 * bookmark attributes and the line form of export files.
 */
#include "editors/string_table.h"

#include <cstdio>

#include "core/markup.h"
#include "editors/export_names.h"
#include "editors/resource_kind.h"
#include "firmware/byte_search.h"
#include "firmware/moved_blocks.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/text.h"

namespace korvan {

namespace {

// Calls `piece` for each part of `text` between separators (an empty text has no parts).
template <typename F>
void ForEachPiece(std::string_view text, char separator, F&& piece) {
  // Separators at the ends or side by side give empty pieces: "a;;b" calls piece with "a", "" and
  // "b".
  if (text.empty()) return;
  std::size_t pos = 0;
  while (true) {
    const std::size_t end = text.find(separator, pos);
    piece(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) return;
    pos = end + 1;
  }
}

// "a" or "a-b"; false when the side holds no digit.
bool ReadSide(std::string_view side, std::uint32_t& from, std::uint32_t& to) {
  // Example: "3-7" reads 3 to 7 and "5" reads 5 to 5; "7-3" reads but returns false because the
  // range is reversed.
  side = Trim(side, TrimSet::Blanks);
  if (side.empty() || side.front() < '0' || side.front() > '9') return false;
  const std::size_t dash = side.find('-');
  from = LeadingDecimal32(side.substr(0, dash));
  to = dash == std::string_view::npos ? from : LeadingDecimal32(side.substr(dash + 1));
  return from <= to;
}

std::string HexOf(std::uint64_t value, int digits) {
  char text[24];
  // Zero-padded upper-case hex at least `digits` wide; HexOf(0x1A, 4) gives "001A".
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

// Example: "1-3=10-12;5=20" gives two rules. A piece without "=", or with either side unreadable,
// is dropped without a message.
std::vector<StringMirrorRule> ParseMirrorRules(std::string_view aka) {
  std::vector<StringMirrorRule> rules;
  ForEachPiece(aka, ';', [&](std::string_view piece) {
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) return;
    StringMirrorRule r;
    if (ReadSide(piece.substr(0, eq), r.leftFrom, r.leftTo) && ReadSide(piece.substr(eq + 1), r.rightFrom, r.rightTo)) {
      rules.push_back(r);
    }
  });
  return rules;
}

std::optional<std::uint32_t> MirrorTarget(const StringMirrorRule& r, std::uint32_t row) {
  std::optional<std::uint64_t> target;
  // Only the start of the other range is used, so a row is mapped by its distance from its own
  // range's start: with 1-3=10-12, row 2 maps to 11.
  if (r.leftFrom <= row && row <= r.leftTo) target = std::uint64_t{r.rightFrom} + (row - r.leftFrom);
  // Checked second, so a row inside both ranges takes this mapping; with 1-3=10-12, row 12 maps
  // back to 3.
  if (r.rightFrom <= row && row <= r.rightTo) target = std::uint64_t{r.leftFrom} + (row - r.rightFrom);
  // Sums are built in 64 bits so a target past 0xFFFFFFFF is refused instead of wrapping.
  if (!target || *target > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(*target);
}

std::vector<StringBookmark> ParseBookmarks(std::string_view text) {
  std::vector<StringBookmark> out;
  for (const NameValue& nv : ParseNameValueList(text, ",")) {
    // Entries with an empty name or a negative row are dropped; a name without "=" is kept with
    // row 0.
    if (nv.name.empty() || nv.value < 0) continue;
    out.push_back({nv.name, static_cast<std::uint32_t>(nv.value)});
  }
  return out;
}

// Writes the "name=row" list that ParseBookmarks reads back, joined by commas.
std::string FormatBookmarks(std::span<const StringBookmark> bookmarks) {
  std::string out;
  for (const StringBookmark& b : bookmarks) {
    if (!out.empty()) out += ',';
    out += b.name + "=" + std::to_string(b.row);
  }
  return out;
}

std::string StringExportDefaultName(std::string_view caption) { return SafeFileName(caption) + ".txt"; }

StringFileForm StringFileFormOf(const std::filesystem::path& path) {
  // The extension is compared case-insensitively, so ".UTF" also selects the raw stored-byte form;
  // every other extension is text.
  return AsciiLowerCopy(path.extension().string()) == ".utf" ? StringFileForm::Utf : StringFileForm::Text;
}

// Keeps each row on one line of an export file; UnescapeLineFeeds reverses it.
std::string EscapeLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "#10";
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeLineFeeds(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Any "#10" in a line becomes a line feed, including one that was already in the text before
    // export.
    if (line.compare(i, 3, "#10") == 0) {
      out += '\n';
      i += 2;
    } else {
      out += line[i];
    }
  }
  return out;
}

// A carriage return is dropped only when it ends a line that a line feed follows. A final line
// feed adds no empty last line, and empty content gives no lines.
std::vector<std::string> SplitExchangeLines(std::string_view content) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t end = content.find('\n', pos);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(pos, end - pos);
    if (end < content.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    pos = end + 1;
  }
  return lines;
}

Status StringTableEditor::FillForNode(const FirmwareImage& image, const DescriptionLines& lines,
                                      const ResourceNodeData& node, LanguageState& state) {
  // Cleared first, so any failure below leaves the editor empty with filled_ false, and
  // StoreBookmarks then refuses.
  Clear();
  if (node.patchSide || node.lineIndex >= lines.size()) return Status::Fail("The selected node is not a string table.");
  const std::string& line = lines[node.lineIndex];
  const ResourceKind kind = ClassifyResourceLine(line);
  StringListing listing;
  if (kind == ResourceKind::Lang) {
    // For a `lang` line, node.high is the enclosing table's line; 0, an out-of-range index or a
    // line without "<langtable " is refused.
    if (node.high == 0 || node.high >= lines.size() || !HasTag(lines[node.high], "<langtable ")) {
      return Status::Fail("This language lies outside a language table in the description.");
    }
    const LanguageTable table = ReadLanguageTable(lines[node.high]);
    state.shownForceUtf = table.forceUtf;
    state.oldVariant = table.oldVariant;
    // The mode depends on the flags set just above, so they must be stored in state before it is
    // read.
    mode_ = state.Mode(image);
    listing = ListLanguageStrings(image, table, ParseNumber(GetTagAttr(line, "index")), mode_);
    mirrors_ = ParseMirrorRules(table.aka);
    bookmarks_ = ParseBookmarks(table.bookmark);
    // Bookmarks of a language go back to its table line; for a language list they go to the list's
    // own line.
    ownerLine_ = node.high;
  } else if (kind == ResourceKind::LangList) {
    const LangList list = ReadLangList(line);
    state.shownForceUtf = ParseNumber(GetTagAttr(line, "forceutf")) != 0;
    state.oldVariant = false;
    mode_ = state.Mode(image);
    listing = ListLangList(image, list, mode_);
    bookmarks_ = ParseBookmarks(list.bookmark);
    ownerLine_ = node.lineIndex;
  } else {
    return Status::Fail("The selected node is not a string table.");
  }
  // Mirrors and bookmarks were already read, so they are cleared again; rows_ is still empty from
  // Clear.
  if (!listing.reachable) {
    mirrors_.clear();
    bookmarks_.clear();
    return Status::Fail("The string table lies outside the used part of the firmware image.");
  }
  rows_ = std::move(listing.rows);
  filled_ = true;
  return Status::Ok();
}

void StringTableEditor::Clear() {
  rows_.clear();
  mirrors_.clear();
  bookmarks_.clear();
  ownerLine_ = 0;
  filled_ = false;
  lastPattern_.clear();
  nextFindRow_ = 0;
  foundSincePattern_ = false;
}

const std::string& StringTableEditor::RowText(std::size_t row) const {
  // Out-of-range rows get a reference to this static empty string, so callers never see a dangling
  // reference.
  static const std::string kNone;
  return row < rows_.size() ? rows_[row].text : kNone;
}

// The original text equals the edit text unless the string lies in a moved block; in that case it
// is read from the earlier data. Example status for offset 0x1234 and row 0: "Offset: 001234,
// string: 0001".
std::optional<StringRowDetails> StringTableEditor::Details(const FirmwareImage& image, std::uint32_t row) const {
  if (row >= rows_.size()) return std::nullopt;
  StringRowDetails d;
  d.editText = rows_[row].text;
  d.originalText = d.editText;
  if (const auto s = StringOffsetAt(image, rows_[row].entry)) {
    d.stringOffset = *s;
    if (const auto earlier = EarlierDataOffset(image, *s)) {
      d.restorable = true;
      d.originalText = PhoneTextToAnsi(mode_, ReadCString(image, *earlier), false);
    }
  }
  d.status = "Offset: " + HexOf(d.stringOffset, 6) + ", string: " + HexOf(std::uint64_t{row} + 1, 4);
  return d;
}

StringWrite StringTableEditor::WriteRow(FirmwareImage& image, std::uint32_t row, std::string_view bytes, bool inPlace,
                                        Prompter* prompter, const std::string* shown) {
  // There is no bounds check here; each caller passes a row below rows_.size().
  const StringWrite w = WriteStringAt(image, rows_[row].entry, bytes, inPlace, prompter);
  // `shown` lets an import display its line exactly; otherwise the written bytes are converted
  // back to the displayed text.
  if (Written(w)) rows_[row].text = shown != nullptr ? *shown : PhoneTextToAnsi(mode_, bytes, false);
  return w;
}

StringApplyResult StringTableEditor::Apply(FirmwareImage& image, std::uint32_t row, std::string_view text,
                                           bool replaceInPlace, Prompter* prompter) {
  StringApplyResult r;
  if (row >= rows_.size()) return r;
  // Converted once; the same bytes go to the row and to every mirror target.
  const std::string bytes = AnsiToPhoneText(mode_, text, false);
  r.write = WriteRow(image, row, bytes, replaceInPlace, prompter);
  if (!Written(r.write)) return r;
  r.ok = true;
  r.changedRows.push_back(row);
  for (const StringMirrorRule& rule : mirrors_) {
    const auto target = MirrorTarget(rule, row);
    // Targets past the table or equal to the row itself are skipped. A failed mirror write leaves
    // out that row from changedRows but does not clear ok.
    if (!target || *target >= rows_.size() || *target == row) continue;
    if (Written(WriteRow(image, *target, bytes, replaceInPlace, prompter))) r.changedRows.push_back(*target);
  }
  return r;
}

StringRestoreResult StringTableEditor::Restore(FirmwareImage& image, std::span<const std::uint32_t> rows) {
  StringRestoreResult r;
  for (std::uint32_t row : rows) {
    if (row >= rows_.size()) continue;
    const auto s = StringOffsetAt(image, rows_[row].entry);
    // Only strings that have an offset and earlier data in a moved block can be restored; other
    // rows are skipped without a message.
    if (!s || !EarlierDataOffset(image, *s)) continue;
    const auto earlier = FreeMovedBlock(image, *s, SlotKind::DeviceAddress);
    if (!earlier) continue;
    // The row shows the text found at the earlier offset that FreeMovedBlock returns.
    rows_[row].text = PhoneTextToAnsi(mode_, ReadCString(image, *earlier), false);
    r.restoredRows.push_back(row);
  }
  return r;
}

std::optional<StringFindResult> StringTableEditor::Find(std::string_view text) {
  // Lowered and wrapped in '*' so the search matches anywhere in a row: "abc" becomes "*abc*".
  std::string pattern = Cp1251Lower(text);
  if (pattern.empty()) return std::nullopt;
  if (pattern.back() != '*') pattern += '*';
  if (pattern.front() != '*') pattern.insert(pattern.begin(), '*');
  // A new pattern restarts at row 0; repeating the same pattern continues after the last hit.
  if (pattern != lastPattern_) {
    lastPattern_ = pattern;
    nextFindRow_ = 0;
    foundSincePattern_ = false;
  }
  StringFindResult r;
  for (std::size_t row = nextFindRow_; row < rows_.size(); ++row) {
    if (MatchesWildcard(rows_[row].text, pattern)) {
      r.row = static_cast<std::uint32_t>(row);
      nextFindRow_ = static_cast<std::uint32_t>(row + 1);
      foundSincePattern_ = true;
      return r;
    }
  }
  // Once nothing more matches, the position resets so the next call starts again from the top. The
  // message says "further" if this pattern has matched before.
  const std::string shown = "\"" + Cp1251ToUtf8(pattern) + "\"";
  r.message = foundSincePattern_ ? "No further string matches " + shown : "No string matches " + shown;
  nextFindRow_ = 0;
  foundSincePattern_ = false;
  return r;
}

std::string StringTableEditor::GoToPrefill(std::uint32_t currentRow) {
  // Row numbers are shown 1-based in hex: row 9 gives "0x000A".
  return "0x" + HexOf(std::uint64_t{currentRow} + 1, 4);
}

std::optional<std::uint32_t> StringTableEditor::GoToRow(std::string_view answer) const {
  const std::int64_t n = ParseNumber(answer);
  // The answer is 1-based, so only 1 to the row count is accepted, and it is returned as a 0-based
  // row.
  if (n < 1 || static_cast<std::uint64_t>(n) > rows_.size()) return std::nullopt;
  return static_cast<std::uint32_t>(n - 1);
}

bool StringTableEditor::AddBookmark(std::string_view name, std::uint32_t row) {
  if (name.empty() || row >= rows_.size()) return false;
  // Duplicate names and rows are allowed; each call appends a new entry.
  bookmarks_.push_back({std::string(name), row});
  return true;
}

std::optional<std::uint32_t> StringTableEditor::BookmarkRow(std::size_t index) const {
  // Bookmarks read from the description may name rows past the table; they give no row.
  if (index >= bookmarks_.size() || bookmarks_[index].row >= rows_.size()) return std::nullopt;
  return bookmarks_[index].row;
}

bool StringTableEditor::DeleteBookmark(std::size_t index) {
  if (index >= bookmarks_.size()) return false;
  bookmarks_.erase(bookmarks_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool StringTableEditor::StoreBookmarks(DescriptionLines& lines) const {
  if (!filled_ || ownerLine_ >= lines.size()) return false;
  TagLine line = lines[ownerLine_];
  SetTagAttr(line, "bookmark", FormatBookmarks(bookmarks_));
  // Returns true only when the line text actually changed, so an unchanged list does not mark the
  // description as modified.
  if (line == lines[ownerLine_]) return false;
  lines[ownerLine_] = std::move(line);
  return true;
}

std::string StringTableEditor::ExportText(const FirmwareImage& image, std::span<const std::uint32_t> rows,
                                          StringFileForm form) const {
  std::string out;
  auto add = [&](std::size_t row) {
    if (row >= rows_.size()) return;
    // The UTF form exports the bytes stored in the image; the text form exports the converted row
    // text.
    out += EscapeLineFeeds(form == StringFileForm::Utf ? StoredBytesAt(image, rows_[row].entry) : rows_[row].text);
    out += "\r\n";
  };
  // No selected rows means the whole table is exported.
  if (rows.empty()) {
    for (std::size_t row = 0; row < rows_.size(); ++row) add(row);
  } else {
    for (std::uint32_t row : rows) add(row);
  }
  return out;
}

Status StringTableEditor::Export(const FirmwareImage& image, std::span<const std::uint32_t> rows,
                                 const std::filesystem::path& path) const {
  return WriteFileAtomic(path, ExportText(image, rows, StringFileFormOf(path)));
}

StringImportResult StringTableEditor::ImportText(FirmwareImage& image, std::uint32_t startRow, std::string_view content,
                                                 StringFileForm form, bool fromSelected, Prompter* prompter) {
  StringImportResult r;
  const std::vector<std::string> lines = SplitExchangeLines(content);
  std::uint64_t row = startRow;
  // Line k goes to row startRow + k, stopping at the end of the file or of the table. Example:
  // startRow 10, 3 lines and 12 rows process rows 10 and 11 only.
  for (std::size_t k = 0; k < lines.size() && row < rows_.size(); ++k, ++row) {
    const auto at = static_cast<std::uint32_t>(row);
    const std::string line = UnescapeLineFeeds(lines[k]);
    ++r.processed;
    r.selectRow = at;
    std::string bytes;
    if (form == StringFileForm::Utf) {
      // Rows already equal to the line are counted as processed but not written.
      if (StoredBytesAt(image, rows_[at].entry) == line) continue;
      bytes = line;
    } else {
      if (rows_[at].text == line) continue;
      // Blanks are trimmed only from the bytes written, so the shown text keeps the line
      // untrimmed.
      bytes = AnsiToPhoneText(mode_, Trim(line, TrimSet::Blanks), false);
    }
    // A ".txt" row shows its line as it stands, so importing the file again skips it; a ".utf"
    // row shows what the image now holds.
    if (!Written(WriteRow(image, at, bytes, false, prompter, form == StringFileForm::Text ? &line : nullptr))) {
      // The first failed write stops the import; rows before it remain written.
      r.stoppedAtRow = at;
      r.status = Status::Fail("There was no room for string " + std::to_string(row + 1) +
                              "; the import stopped there. " + std::to_string(r.written) + " strings were written before it.");
      break;
    }
    ++r.written;
    r.changedRows.push_back(at);
  }
  // Without fromSelected, the selection goes back to the start row instead of the last processed
  // row.
  if (!fromSelected) r.selectRow = startRow;
  if (r.selectRow && *r.selectRow >= rows_.size()) r.selectRow.reset();
  return r;
}

StringImportResult StringTableEditor::Import(FirmwareImage& image, std::uint32_t startRow,
                                             const std::filesystem::path& path, bool fromSelected, Prompter* prompter) {
  std::string content;
  // A file that cannot be read is reported in status, and nothing is processed.
  if (Status s = ReadWholeFile(path, content); !s) {
    StringImportResult r;
    r.status = s;
    return r;
  }
  return ImportText(image, startRow, content, StringFileFormOf(path), fromSelected, prompter);
}

}  // namespace korvan
