/*
 * Exercises the string-table editor over a generated language image: filling rows for a node,
 * writing edits in place or as moved blocks, restoring them, mirror rules, search, go-to,
 * bookmarks and the text exchange files. Each test builds a Page, whose constructor fills the
 * editor from the image's lines. The test then calls Apply, Find, Import and the rest on that same
 * image and editor, so each call sees the edits made before it. Byte-for-byte comparisons against
 * a saved copy of the image prove that a failed or unchanged step left nothing behind.
 */
#include "editors/string_table.h"

#include <gtest/gtest.h>

#include "core/markup.h"
#include "firmware/moved_blocks.h"
#include "lang_fixture.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using testing::LangImage;
using testing::MakeLangImage;

// Bundles a generated image with an editor already filled for one node, "Russian" by default. The
// fill is checked with EXPECT, so a failed fill lets the test go on and fail on its own checks.
struct Page {
  LangImage t;
  StringTableEditor editor;
  LanguageState state;
  explicit Page(LangImage image, const char* node = "Russian") : t(std::move(image)) {
    EXPECT_TRUE(editor.FillForNode(t.image, t.lines, t.Data(node), state).ok);
  }
  // Reads the stored string's offset for a row straight from the image through the row's entry.
  // The result is dereferenced unchecked, so call this only on rows whose entry holds an offset.
  std::uint64_t StringOf(std::uint32_t row) const { return *StringOffsetAt(t.image, editor.rows()[row].entry); }
};

TEST(StringTable, FillsTheRowsOfALanguageAndOfAnOperatorList) {
  // Languages(40, 5) gives 40 rows to the language and 5 to the operator list. Column 1 of the
  // generated rows is what the "Russian" node shows.
  Page page(MakeLangImage("C100", testing::Languages(40, 5)));
  ASSERT_EQ(page.editor.RowCount(), 40u);
  EXPECT_EQ(page.editor.RowText(39), page.t.gen.languages.rows[1][39]);
  // A row past the end reads as empty text rather than failing.
  EXPECT_EQ(page.editor.RowText(40), "");
  LanguageState state;
  StringTableEditor list;
  ASSERT_TRUE(list.FillForNode(page.t.image, page.t.lines, page.t.Data("Operators"), state).ok);
  EXPECT_EQ(list.RowCount(), 5u);
  EXPECT_FALSE(state.oldVariant);
  // Filling for the "Languages" node is expected to fail.
  EXPECT_FALSE(list.FillForNode(page.t.image, page.t.lines, page.t.Data("Languages"), state).ok);
}

TEST(StringTable, InPlaceLongerAndRestoreGiveTheOriginalImageBack) {
  Page page(MakeLangImage("", testing::Languages(12)));
  FirmwareImage& image = page.t.image;
  const auto original = page.t.Bytes();
  const std::uint64_t usedEnd = image.usedEnd();
  const std::uint64_t before = page.StringOf(3);

  // "Ключ 4" is 10 bytes in UTF-8, stored in 12: room 11.
  StringApplyResult r = page.editor.Apply(image, 3, "short", true, nullptr);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.write, StringWrite::InPlace);
  // An unchanged offset proves the short text was written over the old bytes.
  EXPECT_EQ(page.StringOf(3), before);
  EXPECT_EQ(page.editor.RowText(3), "short");
  // An in-place write keeps no original to restore.
  EXPECT_FALSE(page.editor.Details(image, 3)->restorable);

  r = page.editor.Apply(image, 3, "a text far longer than the room", true, nullptr);
  ASSERT_TRUE(r.ok);
  // Text longer than the room goes to a new block. The original kept for restore is the row's text
  // just before this write, "short", not the generated text.
  EXPECT_EQ(r.write, StringWrite::MovedBlock);
  const auto details = page.editor.Details(image, 3);
  ASSERT_TRUE(details->restorable);
  EXPECT_EQ(details->originalText, "short");
  EXPECT_EQ(details->status.substr(0, 8), "Offset: ");

  // The in-place text is put back by hand; the moved block by Restore.
  r = page.editor.Apply(image, 5, "moved", false, nullptr);
  EXPECT_EQ(r.write, StringWrite::MovedBlock);
  const std::uint32_t rows[] = {3, 5, 7};
  // Row 7 was never moved, so Restore returns only rows 3 and 5.
  const StringRestoreResult restored = page.editor.Restore(image, rows);
  EXPECT_EQ(restored.restoredRows, (std::vector<std::uint32_t>{3, 5}));
  EXPECT_EQ(page.editor.RowText(5), page.t.gen.languages.rows[1][5]);
  // Row 3's in-place text is put back by applying the generated text again. After that, the used
  // end and every byte match the start, so restoring the moved blocks gave their space back.
  ASSERT_TRUE(page.editor.Apply(image, 3, page.t.gen.languages.rows[1][3], true, nullptr).ok);
  EXPECT_EQ(image.usedEnd(), usedEnd);
  EXPECT_EQ(page.t.Bytes(), original);
}

TEST(StringTable, AStringThatFindsNoRoomChangesNothing) {
  // The image built with 0x20 as its third argument has no room for 64 bytes, so the write fails
  // without touching the image.
  Page page(MakeLangImage("C100", testing::Languages(6), 0x20));
  const auto original = page.t.Bytes();
  testing::ScriptedPrompter prompter;
  const StringApplyResult r = page.editor.Apply(page.t.image, 1, std::string(64, 'q'), true, &prompter);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.write, StringWrite::NoRoom);
  EXPECT_EQ(page.editor.RowText(1), page.t.gen.languages.rows[1][1]);
  EXPECT_EQ(page.t.Bytes(), original);
  EXPECT_FALSE(page.t.image.imageModified());
  // The failure is reported through the prompter exactly once.
  EXPECT_EQ(prompter.boxes.size(), 1u);
}

TEST(StringTable, MirrorRulesWriteTheOtherRangeToo) {
  struct Case {
    const char* aka;
    std::uint32_t row;
    std::vector<std::uint32_t> written;
  };
  // Each rule maps a row in either range to the row at the same offset in the other range. Row 12
  // is 2 past 10, so row 112 is written too, and row 115 maps back to 15. Rules are split at ';',
  // and changedRows lists the edited row first.
  const Case cases[] = {
      {"10-19=110-119", 12, {12, 112}},
      {"10-19=110-119", 115, {115, 15}},
      {"10-19=110-119", 20, {20}},
      {"5=7", 5, {5, 7}},
      {"5=7", 7, {7, 5}},
      {"5=7;10-19=110-119", 118, {118, 18}},
      {"0-9=200-209", 3, {3}},  // the target lies outside the list
  };
  for (const Case& c : cases) {
    auto spec = testing::Languages(130);
    spec.aka = c.aka;
    Page page(MakeLangImage("", spec));
    const StringApplyResult r = page.editor.Apply(page.t.image, c.row, "mirrored", false, nullptr);
    EXPECT_EQ(r.changedRows, c.written) << c.aka << " row " << c.row;
    for (std::uint32_t row : c.written) EXPECT_EQ(page.editor.RowText(row), "mirrored") << c.aka;
  }
}

TEST(StringTable, SearchContinuesAfterAHitAndStartsOverAfterTheLast) {
  Page page(MakeLangImage("", testing::Languages(20)));
  // The results are not checked; these edits only plant the text the searches look for.
  page.editor.Apply(page.t.image, 3, "xxABCyy", false, nullptr);
  page.editor.Apply(page.t.image, 8, "abc", false, nullptr);
  // Matching ignores case, so "abc" hits "xxABCyy" at row 3 first; the next call continues after
  // that hit.
  EXPECT_EQ(page.editor.Find("abc")->row, 3u);
  EXPECT_EQ(page.editor.Find("abc")->row, 8u);
  const auto none = page.editor.Find("abc");
  // After the last hit the result still exists but has no row and a "No further" message. The next
  // search starts again from the top.
  EXPECT_FALSE(none->row);
  EXPECT_EQ(none->message, "No further string matches \"*abc*\"");
  EXPECT_EQ(page.editor.Find("abc")->row, 3u);
  EXPECT_EQ(page.editor.Find("zz?z")->message, "No string matches \"*zz?z*\"");
  // An empty pattern gives no result at all, not a message.
  EXPECT_FALSE(page.editor.Find("").has_value());
  EXPECT_EQ(page.editor.Find("\xCA\xEB\xFE\xF7 2?")->row, 19u);  // "ключ 2?" in lower case matches "Ключ 20"
}

TEST(StringTable, GoToTakesNumbersFromOne) {
  Page page(MakeLangImage("", testing::Languages(20)));
  // Rows are shown one-based, as four-digit hex: row 0 is "0x0001".
  EXPECT_EQ(StringTableEditor::GoToPrefill(0), "0x0001");
  // GoToRow takes hex with 0x or decimal, counted from one. For example, "0x14" is 20, which is
  // row 19; 0 and count+1 are out of range.
  EXPECT_EQ(page.editor.GoToRow("0x1"), 0u);
  const auto count = static_cast<std::uint32_t>(page.editor.RowCount());
  EXPECT_EQ(page.editor.GoToRow(std::to_string(count)), count - 1);
  EXPECT_EQ(page.editor.GoToRow("0x14"), 19u);
  EXPECT_FALSE(page.editor.GoToRow("0"));
  EXPECT_FALSE(page.editor.GoToRow(std::to_string(count + 1)));
}

TEST(StringTable, BookmarksAreWrittenIntoTheTableLine) {
  Page page(MakeLangImage("", testing::Languages(20)));
  // The table's own line is the one at the node data's high field, and bookmarks are stored in its
  // bookmark attribute.
  const std::uint32_t owner = page.t.Data("Russian").high;
  EXPECT_TRUE(page.editor.AddBookmark("menu", 7));
  EXPECT_FALSE(page.editor.AddBookmark("", 7));
  ASSERT_TRUE(page.editor.StoreBookmarks(page.t.lines));
  EXPECT_EQ(GetTagAttr(page.t.lines[owner], "bookmark"), "menu=7");
  // StoreBookmarks returns true only when the line changed, so a second store with no edits
  // returns false.
  EXPECT_FALSE(page.editor.StoreBookmarks(page.t.lines));  // unchanged
  ASSERT_TRUE(page.editor.DeleteBookmark(0));
  ASSERT_TRUE(page.editor.StoreBookmarks(page.t.lines));
  EXPECT_NE(page.t.lines[owner].find("bookmark=\"\""), std::string::npos);

  auto spec = testing::Languages(20);
  // Bookmarks are read back on fill: "end=0x13" is row 19, and index 2 is past both bookmarks, so
  // it gives nothing.
  spec.bookmark = "start=0,end=0x13";
  Page marked(MakeLangImage("", spec));
  ASSERT_EQ(marked.editor.bookmarks().size(), 2u);
  EXPECT_EQ(marked.editor.BookmarkRow(1), 19u);
  EXPECT_FALSE(marked.editor.BookmarkRow(2));
}

TEST(StringExchange, LineFeedsAreWrittenAsHash10) {
  EXPECT_EQ(EscapeLineFeeds("a\nb\n"), "a#10b#10");
  // Only a full "#10" turns back into a line feed; the trailing "#1" stays as it is.
  EXPECT_EQ(UnescapeLineFeeds("a#10b#1"), "a\nb#1");
  EXPECT_EQ(SplitExchangeLines("one\r\ntwo\nthree"), (std::vector<std::string>{"one", "two", "three"}));
  // The terminator after the last line adds no empty line, but an empty line between two
  // terminators is kept.
  EXPECT_EQ(SplitExchangeLines("one\r\n\r\n"), (std::vector<std::string>{"one", ""}));
  // The form follows the extension, and an upper-case .UTF still selects Utf.
  EXPECT_EQ(StringFileFormOf("x.UTF"), StringFileForm::Utf);
  EXPECT_EQ(StringFileFormOf("x.txt"), StringFileForm::Text);
  EXPECT_EQ(StringExportDefaultName("Main: menu"), "Main_menu.txt");
}

class ExchangeForms : public ::testing::TestWithParam<const char*> {};

TEST_P(ExchangeForms, ExportAndImportUnchangedPlacesNothingAndEditedLinesAreTheOnlyWrites) {
  Page page(MakeLangImage(GetParam(), testing::Languages(30)));
  FirmwareImage& image = page.t.image;
  ASSERT_TRUE(page.editor.Apply(image, 4, "two\nlines", false, nullptr).ok);
  testing::TempDir dir;
  for (const char* name : {"all.utf", "all.txt"}) {
    ASSERT_TRUE(page.editor.Export(image, {}, dir / name).ok);
    const auto before = page.t.Bytes();
    const StringImportResult r = page.editor.Import(image, 0, dir / name, false, nullptr);
    EXPECT_TRUE(r.status.ok) << name;
    // Importing the file just exported matches every row, so nothing is written and the bytes stay
    // the same in both forms.
    EXPECT_EQ(r.written, 0u) << name;
    EXPECT_EQ(r.processed, page.editor.RowCount()) << name;
    EXPECT_EQ(page.t.Bytes(), before) << name;
  }
  const std::string text = testing::ReadFile(dir / "all.txt");
  EXPECT_NE(text.find("two#10lines\r\n"), std::string::npos);

  // Edit two lines of the shown form, one of them shorter: exactly those two are written.
  std::vector<std::string> lines = SplitExchangeLines(text);
  lines[2] = "edited " + lines[2];
  lines[9] = lines[9].substr(0, 3);
  std::string edited;
  for (const std::string& l : lines) edited += l + "\r\n";
  const StringImportResult r = page.editor.ImportText(image, 0, edited, StringFileForm::Text, false, nullptr);
  EXPECT_EQ(r.changedRows, (std::vector<std::uint32_t>{2, 9}));
  EXPECT_EQ(page.editor.RowText(2), lines[2]);
  // Row 9 is read straight from the image's main table, not from the editor's rows, which shows
  // the shorter text reached the bytes. The argument passed here changes with the image's byte
  // order.
  EXPECT_EQ(GetLangString(image, {MainTableOf(page.t.build.anchors), page.editor.mode()}, 1,
                          image.littleEndian() ? 10 : 9, false),
            lines[9]);
  EXPECT_EQ(r.selectRow, 0u);

  // The stored form compares exactly: a string cut short is written, not skipped.
  const std::string stored = page.editor.ExportText(image, std::vector<std::uint32_t>{11}, StringFileForm::Utf);
  // Only the first two bytes of row 11's stored form are kept, so the import differs from what is
  // stored and must write.
  const std::string cut = stored.substr(0, 2) + "\r\n";
  // Importing from row 11 puts the single line on row 11, which also becomes the row to select.
  const StringImportResult fromSelected = page.editor.ImportText(image, 11, cut, StringFileForm::Utf, true, nullptr);
  EXPECT_EQ(fromSelected.written, 1u);
  EXPECT_EQ(fromSelected.selectRow, 11u);
  EXPECT_EQ(StoredBytesAt(image, page.editor.rows()[11].entry), stored.substr(0, 2));
}

INSTANTIATE_TEST_SUITE_P(Modes, ExchangeForms, ::testing::Values("", "C100"));

TEST(StringExchange, AFullFreeAreaStopsTheImportAndNamesTheRow) {
  Page page(MakeLangImage("", testing::Languages(10), 0x20));
  std::string content;
  // Rows 1, 4 and 6 change; the other rows repeat their current text, so they are skipped.
  for (std::uint32_t r = 0; r < 10; ++r) content += (r == 1 || r == 4 || r == 6 ? "changed row" : page.editor.RowText(r)) + "\r\n";
  const StringImportResult r = page.editor.ImportText(page.t.image, 0, content, StringFileForm::Text, false, nullptr);
  EXPECT_FALSE(r.status.ok);
  // Row 1 is written. Row 4 finds the free area full, so the import stops there and row 6 is never
  // tried.
  EXPECT_EQ(r.written, 1u);
  ASSERT_TRUE(r.stoppedAtRow);
  EXPECT_EQ(*r.stoppedAtRow, 4u);
  // The message counts rows from one, so row 4 is named "string 5".
  EXPECT_NE(r.status.message.find("string 5"), std::string::npos);
  EXPECT_EQ(page.editor.RowText(4), page.t.gen.languages.rows[1][4]);
}

TEST(StringExchange, ATextImportOfLettersThePhoneTableMergesIsNotRepeated) {
  Page page(MakeLangImage("C100", testing::Languages(4)));
  const std::string content = "\xC2\xEE\xF2 \r\n";  // "Вот ": В and о come back as Latin letters
  StringImportResult r = page.editor.ImportText(page.t.image, 0, content, StringFileForm::Text, false, nullptr);
  ASSERT_EQ(r.written, 1u);
  EXPECT_EQ(page.editor.RowText(0), "\xC2\xEE\xF2 ");
  // The stored bytes differ from the imported text, yet the row reads back as imported.
  EXPECT_EQ(StoredBytesAt(page.t.image, page.editor.rows()[0].entry), "Bo\x99");
  const std::uint64_t usedEnd = page.t.image.usedEnd();
  // The same text imported again compares equal, so nothing is written and the used end stays put.
  r = page.editor.ImportText(page.t.image, 0, content, StringFileForm::Text, false, nullptr);
  EXPECT_EQ(r.written, 0u);
  EXPECT_EQ(page.t.image.usedEnd(), usedEnd);
}

TEST(StringExchange, ExportOfSelectedRowsAndAMissingImportFile) {
  Page page(MakeLangImage("", testing::Languages(10)));
  const std::vector<std::uint32_t> rows{2, 7};
  // Selected rows are exported in the order given, each ending in CRLF.
  EXPECT_EQ(page.editor.ExportText(page.t.image, rows, StringFileForm::Text),
            page.editor.RowText(2) + "\r\n" + page.editor.RowText(7) + "\r\n");
  testing::TempDir dir;
  EXPECT_FALSE(page.editor.Import(page.t.image, 0, dir / "missing.txt", false, nullptr).status.ok);
}

}  // namespace
}  // namespace korvan
