// The strings page and the language menu through the main window's controls, assembled as the
// program joins them: the resource view fills the page for `lang` and `langlist` nodes, the page
// writes, restores, finds, bookmarks, exports and imports, and the language menu switches the
// captions. Images of both byte orders (and the phone's own character set) come from firmgen.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ui/main_window.h"
#include "editors/language_table.h"
#include "editors/string_table.h"
#include "editors/tree_labels.h"
#include "editors/ui/editor_contexts.h"
#include "editors/ui/image_page.h"
#include "editors/ui/language_menu.h"
#include "editors/ui/resource_view.h"
#include "editors/ui/strings_page.h"
#include "editors/ui/strings_page_model.h"
#include "firmgen/firmgen.h"
#include "firmware/description_library.h"
#include "firmware/patch_service.h"
#include "firmware/ui/firmware_commands.h"
#include "firmware/ui/firmware_window.h"
#include "platform/cp1251.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/pack_text.h"
#include "support/tree_paths.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

// The caption of the demo's second language as UTF-8 bytes, used both as a tree path below
// Languages and as the language menu's second entry.
const QString kRussian = QString::fromUtf8("\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9");  // the demo's second

// An empty mode leaves the demo's id as it is; the two other modes also set the id that matches
// them.
firmgen::FirmwareSpec Spec(const std::string& mode) {
  firmgen::FirmwareSpec s = firmgen::DemoSpec();
  s.mode = mode;
  if (mode == "D500") s.id = "DMOB500";
  if (mode == "C100") s.id = "DMOC100";
  return s;
}

// The main window with the firmware commands, the resource view, the strings page and the
// language menu, over a description library of its own holding the one image.
struct StringsWindow {
  // The temporary folder holds the generated image, its description and every file the tests
  // export or import.
  testing::TempDir dir;
  firmgen::GeneratedFirmware gen;
  testing::ScriptedPrompter prompter;
  testing::FakeFileChooser chooser;
  DescriptionLibrary library;
  // The firmware commands own the session; Image and Tree reach the open image and the resource
  // tree through them.
  std::unique_ptr<FirmwareCommands> firmware;
  std::unique_ptr<MainWindow> window;
  ImagePageController* imagePage = nullptr;
  ResourceViewController* resources = nullptr;
  StringsPageController* page = nullptr;
  LanguageMenuController* menu = nullptr;
  // This flag is read through a lambda on every write, so a test can turn it off after the window
  // is built, as the replace-in-place test does.
  bool replaceInPlace = true;

  // Extra description lines go in before the generated description's last line, so added tables
  // become part of the description that is loaded.
  explicit StringsWindow(const firmgen::FirmwareSpec& spec, const std::vector<std::string>& extraLines = {}) {
    gen = firmgen::Generate(spec);
    auto& lines = gen.descriptionLines;
    lines.insert(lines.end() - 1, extraLines.begin(), extraLines.end());
    std::vector<firmgen::GeneratedFirmware> all = {gen};
    // The files are written into the temporary folder and the library loads its descriptions from
    // there, so this library holds only the one image.
    EXPECT_TRUE(firmgen::WriteFirmwareFiles(all, dir.path(), "demo.rxt", false).ok);
    library.Load(dir.path());
    firmware = std::make_unique<FirmwareCommands>(library);
    window = std::make_unique<MainWindow>();
    window->resize(1000, 650);
    Seams seams;
    seams.prompter = &prompter;
    seams.chooser = &chooser;
    // The commands are attached to the window before any page controller is built, because each
    // controller's context is made from them.
    firmware->Attach(*window, seams, dir.path());
    JoinTreeLabels(firmware->Session().Events());
    imagePage = new ImagePageController(*window, ImagePageContextOf(*firmware, seams));
    // The image page controller is passed to the resource view, which uses it for picture nodes;
    // the strings page is added as another page just below.
    resources = new ResourceViewController(*window, Tree(), ResourceViewContextOf(*firmware, library, seams), *imagePage);
    page = new StringsPageController(*window,
                                     StringsPageContextOf(*firmware, library, seams, [this] { return replaceInPlace; }));
    resources->AddPage(*page);
    // The menu reads the strings page's language state and is given a callback that shows the
    // selected resource again, which the language test depends on once the language switches.
    menu = new LanguageMenuController(
        *window,
        LanguageMenuContextOf(*firmware, library, [this] { return page->languageState(); },
                              [this] { resources->ShowSelectedResource(); }));
    JoinLanguageMenu(*firmware, *menu);
    window->show();
    // Every window starts with the image already open.
    Open();
  }
  ~StringsWindow() { window.reset(); }

  fs::path ImagePath() const { return dir.path() / gen.spec.fileName; }
  void Open() {
    const OpenResult r = firmware->OpenFirmwareCommand(ImagePath());
    ASSERT_TRUE(r.opened()) << r.message;
  }
  // The save dialog is answered with the image's own path, so the save overwrites the file that
  // Open reads back.
  void Save() {
    chooser.paths.push_back(ImagePath());
    firmware->SaveFirmwareDialog();
    // A save that went through clears the modified flag; otherwise the boxes' texts explain why.
    ASSERT_FALSE(Image().imageModified()) << BoxTexts();
    // The box that names the saved file is dropped, so tests can still expect no boxes after a
    // save.
    prompter.boxes.clear();  // the box that names the saved file
  }
  FirmwareImage& Image() { return firmware->Session().image(); }
  QTreeWidget& Tree() { return *firmware->View().Tree().resourceTree; }
  const StringsPageControls& ui() const { return page->controls(); }

  // Clicks the node at the caption path below the root, as the user picks it.
  bool Select(const QString& path) { return ClickItemAtPath(Tree(), path); }
  // The page counts as shown only when the editor pages are visible and the strings page is the
  // current one.
  bool PageShown() const {
    return window->EditorPages()->isVisible() && window->EditorPages()->currentIndex() == kStringsPage;
  }
  // The list's texts (line feeds as the page shows them), back in the code page.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    const StringListModel& m = page->model();
    for (int r = 0; r < m.rowCount(); ++r) {
      out.push_back(Utf8ToCp1251(m.data(m.index(r, StringListModel::kTextColumn)).toString().toStdString()).text);
    }
    return out;
  }
  std::string Row(int r) const { return Rows().at(static_cast<std::size_t>(r)); }
  // Clicks row `r` of the list.
  void ClickRow(int r) {
    QTableView* list = ui().stringList;
    const QModelIndex index = page->model().index(r, StringListModel::kTextColumn);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
  }
  std::string EditText() const { return Utf8ToCp1251(ui().stringEdit->text().toStdString()).text; }
  // The text is given in code page 1251 and converted to UTF-8 for the edit, the reverse of Rows
  // and EditText.
  void Type(QLineEdit* edit, const std::string& cp1251) { edit->setText(QString::fromStdString(Cp1251ToUtf8(cp1251))); }
  std::vector<std::uint8_t> Bytes() {
    const auto used = Image().usedBytes();
    return {used.begin(), used.end()};
  }
  std::string BoxTexts() const { return prompter.BoxTexts(); }
  // A string whose offset cannot be read counts as offset 0.
  std::uint64_t StringOffset(std::uint64_t entry) { return StringOffsetAt(Image(), entry).value_or(0); }
};

class StringsPageModes : public ::testing::TestWithParam<const char*> {};
// An empty mode keeps the demo's own byte order; the other two modes run every test of this suite
// again.
INSTANTIATE_TEST_SUITE_P(ByteOrders, StringsPageModes, ::testing::Values("", "D500", "C100"));

TEST_P(StringsPageModes, ALanguageNodeAndTheOperatorListFillTheList) {
  StringsWindow w(Spec(GetParam()));
  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\") + kRussian));
  EXPECT_TRUE(w.PageShown());
  EXPECT_TRUE(w.page->shown());
  // The list holds the rows of language index 1, the node that was clicked.
  EXPECT_EQ(w.Rows(), w.gen.languages.rows[1]);
  // Row 0 is selected and shown; nothing was replaced, so the original is the same text.
  EXPECT_EQ(w.page->CurrentRow(), 0u);
  EXPECT_EQ(w.EditText(), w.gen.languages.rows[1][0]);
  EXPECT_EQ(w.ui().stringOriginalLabel->text(), w.ui().stringEdit->text());
  EXPECT_TRUE(w.ui().stringRestoreButton->isHidden());
  // The second status section carries the selected string's offset in upper-case hex.
  const QString offset = QString::number(w.StringOffset(w.gen.languages.entries[1][0]), 16).toUpper();
  EXPECT_TRUE(w.window->StatusText(1).contains(offset)) << w.window->StatusText(1).toStdString();
  // The section ends with the string's number, which counts from 1, so row 0 shows as 0001.
  EXPECT_TRUE(w.window->StatusText(1).endsWith(QStringLiteral("0001"))) << w.window->StatusText(1).toStdString();
  // The numbers users see count from 1.
  EXPECT_EQ(w.page->model().data(w.page->model().index(59, StringListModel::kNumberColumn)).toString(),
            QStringLiteral("003C"));
  // The table's bookmarks, with the combo's text empty.
  ASSERT_EQ(w.ui().bookmarkCombo->count(), 2);
  EXPECT_EQ(w.ui().bookmarkCombo->itemText(1), QStringLiteral("Tenth"));
  EXPECT_TRUE(w.ui().bookmarkCombo->currentText().isEmpty());
  // Asking the resource view for its editor page again must land back on the strings page.
  w.resources->SelectEditorPage();
  EXPECT_EQ(w.window->EditorPages()->currentIndex(), kStringsPage);

  ASSERT_TRUE(w.Select(QStringLiteral("Operators")));
  EXPECT_TRUE(w.PageShown());
  // The operator list node fills the same list with its own rows.
  EXPECT_EQ(w.Rows(), w.gen.languages.listRows);
  // The operator list has no bookmarks, so the combo is empty.
  EXPECT_EQ(w.ui().bookmarkCombo->count(), 0);
  // A picture takes page 0 again and the strings page is no longer the selected one.
  ASSERT_TRUE(w.Select(QStringLiteral("Raw pictures\\Gradient 16 bpp")));
  EXPECT_FALSE(w.page->shown());
  EXPECT_EQ(w.window->EditorPages()->currentIndex(), kImagePage);
  // Nothing in this walk through the tree may show a box.
  EXPECT_TRUE(w.prompter.boxes.empty()) << w.BoxTexts();
}

TEST_P(StringsPageModes, AShorterStringIsWrittenInPlaceAndReadsBackAfterASaveAndAnOpen) {
  StringsWindow w(Spec(GetParam()));
  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English")));
  // Row index 4 holds "String 5", because the demo's strings are numbered from 1.
  w.ClickRow(4);
  EXPECT_EQ(w.EditText(), "String 5");
  const std::uint64_t entry = w.gen.languages.entries[0][4];
  const std::uint64_t at = w.StringOffset(entry);
  const std::uint64_t usedBefore = w.Image().usedEnd();
  w.Type(w.ui().stringEdit, "Hi \xC0\xE1");  // "Hi Аб"
  QTest::keyClick(w.ui().stringEdit, Qt::Key_Return);
  EXPECT_TRUE(w.Image().imageModified());
  // The entry still points at the same offset and the used end has not moved, so the shorter
  // string was written over the old one.
  EXPECT_EQ(w.StringOffset(entry), at);
  EXPECT_EQ(w.Image().usedEnd(), usedBefore);
  EXPECT_EQ(w.Row(4), "Hi \xC0\xE1");
  EXPECT_EQ(w.page->CurrentRow(), 4u);
  // Restore stays hidden after a write in place, unlike after the moved block in the next test.
  EXPECT_TRUE(w.ui().stringRestoreButton->isHidden());
  // An empty edit: Enter writes nothing.
  w.ui().stringEdit->clear();
  QTest::keyClick(w.ui().stringEdit, Qt::Key_Return);
  // Enter on an empty edit leaves the row as it was.
  EXPECT_EQ(w.Row(4), "Hi \xC0\xE1");

  // Save and Open read the string back from the file on disk rather than from memory.
  w.Save();
  w.Open();
  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English")));
  EXPECT_EQ(w.Row(4), "Hi \xC0\xE1");
  // Neighbouring rows keep their own strings.
  EXPECT_EQ(w.Row(3), "String 4");
  EXPECT_EQ(w.Row(5), "String 6");
  EXPECT_TRUE(w.prompter.boxes.empty()) << w.BoxTexts();
}

TEST_P(StringsPageModes, ALongerStringGoesIntoAMovedBlockAndRestoreGivesTheOriginalBytesBack) {
  StringsWindow w(Spec(GetParam()));
  // The bytes are taken before the change, so the restore at the end can be compared with them.
  const std::vector<std::uint8_t> original = w.Bytes();
  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English")));
  w.ClickRow(2);
  const std::uint64_t entry = w.gen.languages.entries[0][2];
  const std::uint64_t at = w.StringOffset(entry);
  // The free-space label's text is taken before the change, to show that the moved block uses up
  // free space and that restore gives it back.
  const QString freeBefore = w.firmware->View().Tree().freeSpaceLabel->text();
  const std::string longer = "A string much longer than the one before";
  w.Type(w.ui().stringEdit, longer);
  w.ui().stringApplyButton->click();
  // The longer string does not fit, so the entry now points past the start of the demo's free
  // area.
  EXPECT_NE(w.StringOffset(entry), at);
  EXPECT_GT(w.StringOffset(entry), w.gen.freeStart);
  EXPECT_EQ(StoredBytesAt(w.Image(), entry), longer);
  EXPECT_EQ(w.Row(2), longer);
  EXPECT_FALSE(w.ui().stringRestoreButton->isHidden());
  // The original label still shows the text the entry held before it was replaced.
  EXPECT_EQ(w.ui().stringOriginalLabel->text(), QStringLiteral("String 3"));
  EXPECT_NE(w.firmware->View().Tree().freeSpaceLabel->text(), freeBefore);

  w.Save();
  w.Open();
  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English")));
  w.ClickRow(2);
  EXPECT_EQ(w.Row(2), longer);
  // After the reopen, restore is offered again because the replacement is found in the image
  // itself.
  ASSERT_FALSE(w.ui().stringRestoreButton->isHidden());
  // No: nothing changes. Yes: the entry points at the old string again, the block is freed.
  w.prompter.answers = {id::No, id::Yes};
  w.ui().stringRestoreButton->click();
  EXPECT_EQ(w.Row(2), longer);
  w.ui().stringRestoreButton->click();
  EXPECT_EQ(w.Row(2), "String 3");
  EXPECT_EQ(w.EditText(), "String 3");
  EXPECT_TRUE(w.ui().stringRestoreButton->isHidden());
  EXPECT_TRUE(w.Image().imageModified());
  // The image equals the bytes taken at the start, so restore both points the entry back and frees
  // the moved block.
  EXPECT_EQ(w.Bytes(), original);
  // The free-space label shows the same text as before, because the block's space was given back.
  EXPECT_EQ(w.firmware->View().Tree().freeSpaceLabel->text(), freeBefore);
}

// The list is a view over the table: twenty thousand strings fill it, and the last one is reached
// by number and rewritten like any other.
TEST(StringsPageGui, ATableOfTwentyThousandStringsFillsTheList) {
  firmgen::FirmwareSpec spec = Spec("");
  // The table grows to twenty thousand strings; the list holds three more rows than that, as the
  // 63 rows of the default table with its sixty strings also show.
  spec.languages.strings = 20000;
  StringsWindow w(spec);
  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English"))) << w.BoxTexts();
  ASSERT_EQ(w.page->model().rowCount(), 20003);
  // The queued input answers the go-to prompt; 20000 counts from 1 and so selects row index 19999.
  w.prompter.inputs.push_back(std::string("20000"));
  w.ui().stringGotoButton->click();
  EXPECT_EQ(w.EditText(), "String 20000");
  // Going to a row also scrolls the list so that the row lies inside the viewport.
  EXPECT_TRUE(w.ui().stringList->viewport()->rect().contains(
      w.ui().stringList->visualRect(w.page->model().index(19999, StringListModel::kTextColumn))));
  w.Type(w.ui().stringEdit, "Last but three");
  w.ui().stringApplyButton->click();
  EXPECT_EQ(w.Row(19999), "Last but three");
  EXPECT_EQ(StoredBytesAt(w.Image(), w.gen.languages.entries[0][19999]), "Last but three");
}

TEST(StringsPageGui, ReplaceInPlaceOffStillMovesAShorterString) {
  StringsWindow w(Spec(""));
  // With replace-in-place off, even a one-character string goes into a moved block.
  w.replaceInPlace = false;
  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English")));
  const std::uint64_t entry = w.gen.languages.entries[0][0];
  const std::uint64_t at = w.StringOffset(entry);
  w.Type(w.ui().stringEdit, "S");
  w.ui().stringApplyButton->click();
  EXPECT_NE(w.StringOffset(entry), at);
  EXPECT_EQ(w.Row(0), "S");
}

TEST(StringsPageGui, AMirrorRuleWritesTheOtherRangeToo) {
  firmgen::FirmwareSpec spec = Spec("");
  // Under this rule, as the asserts below show, a write to row 2 also writes row 12, and a write
  // to row 22 also writes row 20.
  spec.languages.aka = "0-4=10-14;20=22";
  StringsWindow w(spec);
  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English")));
  w.ClickRow(2);
  w.Type(w.ui().stringEdit, "Mirrored");
  w.ui().stringApplyButton->click();
  EXPECT_EQ(w.Row(2), "Mirrored");
  EXPECT_EQ(w.Row(12), "Mirrored");
  EXPECT_EQ(StoredBytesAt(w.Image(), w.gen.languages.entries[0][12]), "Mirrored");
  // Only the counterpart of the edited row changes; row 13 keeps its own string.
  EXPECT_EQ(w.Row(13), "String 14");
  w.ClickRow(22);
  w.Type(w.ui().stringEdit, "Back");
  w.ui().stringApplyButton->click();
  EXPECT_EQ(w.Row(20), "Back");
  // Row 21 lies between the two rows the rule joins and is left alone.
  EXPECT_EQ(w.Row(21), "String 22");
}

TEST(StringsPageGui, FindContinuesAfterEachHitAndStartsOverAfterTheLast) {
  StringsWindow w(Spec(""));
  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English")));
  // The box text further on shows this pattern lower-cased with a star on each side, so the search
  // ignores case and matches anywhere in a string.
  w.ui().stringFindEdit->setText(QStringLiteral("STRING 1"));
  QTest::keyClick(w.ui().stringFindEdit, Qt::Key_Return);
  // Enter in the find edit finds the first hit, "String 1" in row 0.
  EXPECT_EQ(w.page->CurrentRow(), 0u);
  std::vector<std::uint32_t> hits;
  for (int i = 0; i < 10; ++i) {
    w.ui().stringFindButton->click();
    hits.push_back(w.page->CurrentRow().value_or(999));
  }
  // Each click carries on after the last hit: "String 10" to "String 19" sit in rows 9 to 18.
  EXPECT_EQ(hits, (std::vector<std::uint32_t>{9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
  EXPECT_EQ(w.EditText(), "String 19");
  EXPECT_EQ(w.page->SelectedRows(), (std::vector<std::uint32_t>{18}));
  ASSERT_TRUE(w.prompter.boxes.empty());
  // No hit is left after row 18, so this click shows one information box.
  w.ui().stringFindButton->click();
  ASSERT_EQ(w.prompter.boxes.size(), 1u);
  EXPECT_EQ(w.prompter.boxes[0].flags & mb::IconMask, mb::IconInformation);
  EXPECT_NE(w.prompter.boxes[0].text.find("\"*string 1*\""), std::string::npos) << w.prompter.boxes[0].text;
  // After that box, the next click starts over from the top and finds row 0 again.
  w.ui().stringFindButton->click();
  EXPECT_EQ(w.page->CurrentRow(), 0u);
  // Wildcards, and a pattern that matches nothing.
  w.ui().stringFindEdit->setText(QStringLiteral("g ?5"));
  w.ui().stringFindButton->click();
  EXPECT_EQ(w.EditText(), "String 15");
  w.ui().stringFindEdit->setText(QStringLiteral("nowhere"));
  w.ui().stringFindButton->click();
  // A pattern that matches nothing shows a second box.
  EXPECT_EQ(w.prompter.boxes.size(), 2u);
}

TEST(StringsPageGui, GoToTakesANumberFromOne) {
  StringsWindow w(Spec(""));
  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English")));
  // The go-to cases start from row index 6.
  w.ClickRow(6);
  struct Case {
    const char* answer;
    std::uint32_t row;
  };
  // A big-endian table lists its second pass after the first: 63 rows.
  ASSERT_EQ(w.page->model().rowCount(), 63);
  // The answers are tried in turn: 0x10 is 16 and selects row 15, 0x1 selects row 0 and 63 the
  // last row, 62; after that, 0, 64 and junk are each expected to leave row 62, which the answer
  // 63 selected.
  const Case cases[] = {{"0x10", 15}, {"0x1", 0}, {"63", 62}, {"0", 62}, {"64", 62}, {"junk", 62}};
  for (const Case& c : cases) {
    w.prompter.inputs.push_back(std::string(c.answer));
    w.ui().stringGotoButton->click();
    EXPECT_EQ(w.page->CurrentRow(), c.row) << c.answer;
  }
  // The last row holds the text of the table's second pass.
  EXPECT_EQ(w.EditText(), "Extra 0.3");
  EXPECT_EQ(w.page->SelectedRows(), (std::vector<std::uint32_t>{62}));
  // Cancelled: nothing moves.
  w.ui().stringGotoButton->click();
  EXPECT_EQ(w.page->CurrentRow(), 62u);
  EXPECT_EQ(w.prompter.inputPrompts.size(), 7u);
}

TEST(StringsPageGui, ExportEditAndImportWritesOnlyTheChangedStrings) {
  StringsWindow w(Spec(""));
  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English")));
  const fs::path txt = w.dir / "english.txt";
  // The queued path answers the export dialog.
  w.chooser.paths.push_back(txt);
  w.ui().stringExportButton->click();
  ASSERT_EQ(w.chooser.requests.size(), 1u);
  // The dialog proposes the language's caption with a .txt extension and uses the page's string
  // file filter.
  EXPECT_EQ(w.chooser.requests[0].initialName, "English.txt");
  EXPECT_EQ(w.chooser.requests[0].filter, std::string(kStringFileFilter));
  std::string content = testing::ReadFile(txt);
  std::string want;
  // The export writes every row of the language, each followed by CR LF.
  for (const std::string& s : w.gen.languages.rows[0]) want += s + "\r\n";
  ASSERT_EQ(content, want);

  // The unchanged file places nothing; an edited line is the one string written.
  const std::uint64_t usedBefore = w.Image().usedEnd();
  w.chooser.paths.push_back(txt);
  w.ui().stringImportButton->click();
  EXPECT_EQ(w.Image().usedEnd(), usedBefore);
  EXPECT_FALSE(w.Image().imageModified());
  // The eight characters of "String 3" are replaced in the file; "#10" there stands for a line
  // feed, which is stored as a real "\n".
  content.replace(content.find("String 3\r\n"), 8, "Third#10line");
  testing::WriteFile(txt, content);
  w.prompter.boxes.clear();
  w.chooser.paths.push_back(txt);
  w.ui().stringImportButton->click();
  EXPECT_EQ(StoredBytesAt(w.Image(), w.gen.languages.entries[0][2]), "Third\nline");
  EXPECT_EQ(w.Row(2), "Third#10line");
  for (int r : {0, 1, 3, 62}) EXPECT_EQ(w.Row(r), w.gen.languages.rows[0][static_cast<std::size_t>(r)]);
  EXPECT_EQ(w.page->CurrentRow(), 0u);
  ASSERT_EQ(w.prompter.boxes.size(), 1u);
  // The box reports one string written out of all the language's rows and names the file.
  const std::string counts = "1 of " + std::to_string(w.gen.languages.rows[0].size());
  EXPECT_NE(w.prompter.boxes[0].text.find(counts), std::string::npos) << w.prompter.boxes[0].text;
  EXPECT_NE(w.prompter.boxes[0].text.find("english.txt"), std::string::npos) << w.prompter.boxes[0].text;
  // The line feed shows as "#10" in the edit too and survives an apply of the unchanged text.
  w.ClickRow(2);
  EXPECT_EQ(w.EditText(), "Third#10line");
  // Applying the unchanged edit keeps the stored line feed instead of writing the characters
  // "#10".
  w.ui().stringApplyButton->click();
  EXPECT_EQ(StoredBytesAt(w.Image(), w.gen.languages.entries[0][2]), "Third\nline");

  // The selected rows as stored bytes: the ".utf" filter names the file; imported again from
  // the first selected row, nothing changes.
  QItemSelectionModel* sel = w.ui().stringList->selectionModel();
  w.ClickRow(1);
  sel->select(w.page->model().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  sel->select(w.page->model().index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_EQ(w.page->SelectedRows(), (std::vector<std::uint32_t>{1, 2, 3}));
  // The name has no extension; filter index 1, the second filter, makes the export add ".utf".
  w.chooser.paths.push_back(w.dir / "part");
  w.chooser.filterIndexes.push_back(1);
  w.ui().stringExportSelectedButton->click();
  const fs::path utf = w.dir / "part.utf";
  // Only the three selected rows are exported, with the line feed again shown as "#10".
  EXPECT_EQ(testing::ReadFile(utf), "String 2\r\nThird#10line\r\nString 4\r\n");
  const std::vector<std::uint8_t> before = w.Bytes();
  w.prompter.boxes.clear();
  w.chooser.paths.push_back(utf);
  // Importing from the first selected row writes nothing, because every line matches its row, and
  // the box reports 0 of 3.
  w.ui().stringImportFromSelectedButton->click();
  EXPECT_EQ(w.Bytes(), before);
  EXPECT_EQ(w.page->CurrentRow(), 3u);  // the last processed row
  ASSERT_EQ(w.prompter.boxes.size(), 1u);
  EXPECT_NE(w.prompter.boxes[0].text.find("0 of 3"), std::string::npos) << w.prompter.boxes[0].text;
  // Cancelled dialogs do nothing.
  w.ui().stringExportButton->click();
  w.ui().stringImportButton->click();
  EXPECT_EQ(w.prompter.boxes.size(), 1u);
}

TEST(StringsPageGui, AnImportThatFindsNoRoomStopsAndNamesTheRow) {
  firmgen::FirmwareSpec spec = Spec("");
  spec.freeSize = 0x40;  // room for one moved block of a short string
  StringsWindow w(spec);
  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English")));
  const fs::path txt = w.dir / "strings.txt";
  // The first line matches row 0, the second fits in the free space and the third needs more room
  // than is left.
  testing::WriteFile(txt, "String 1\r\nNew 2\r\nNew 3 and a good deal more text than room\r\nNew 4\r\n");
  w.chooser.paths.push_back(txt);
  w.ui().stringImportButton->click();
  // Row 1 is written, the import stops at row 2, and row 3 is not written even though its line is
  // short.
  EXPECT_EQ(w.Row(1), "New 2");
  EXPECT_EQ(w.Row(2), "String 3");
  EXPECT_EQ(w.Row(3), "String 4");
  ASSERT_FALSE(w.prompter.boxes.empty());
  // The error box names the string that failed by its 1-based number.
  EXPECT_NE(w.prompter.boxes.back().text.find("string 3"), std::string::npos) << w.BoxTexts();
  EXPECT_EQ(w.prompter.boxes.back().flags & mb::IconMask, mb::IconError);
}

TEST(StringsPageGui, BookmarksSelectTheirRowAndAreWrittenIntoTheTableLine) {
  StringsWindow w(Spec(""));
  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English")));
  QComboBox* combo = w.ui().bookmarkCombo;
  combo->setCurrentIndex(1);
  // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice, so the
  // signal is emitted here as a pick would emit it.
  emit combo->activated(1);
  // The bookmark Tenth leads to row index 9.
  EXPECT_EQ(w.page->CurrentRow(), 9u);
  EXPECT_EQ(w.EditText(), "String 10");

  // The node data's high field indexes the library's current description lines, so tableLine reads
  // the table's own line.
  const auto data = NodeDataOf(w.Tree().currentItem());
  ASSERT_TRUE(data);
  auto tableLine = [&] { return w.library.currentLines[data->high]; };
  w.ClickRow(7);
  combo->setEditText(QStringLiteral("menu"));
  QTest::keyClick(combo, Qt::Key_Return);  // the combo has the focus; its edit gets the keys
  // The new bookmark is added with the current row, 7, after the two existing ones.
  EXPECT_NE(tableLine().find("bookmark=\"First=0,Tenth=9,menu=7\""), std::string::npos) << tableLine();
  EXPECT_TRUE(w.library.DescriptionModified());
  ASSERT_EQ(combo->count(), 3);
  // A name that would break the attribute is refused.
  combo->setEditText(QStringLiteral("a,b=c"));
  w.ui().bookmarkAddButton->click();
  EXPECT_EQ(combo->count(), 3);
  ASSERT_EQ(w.prompter.boxes.size(), 1u);
  EXPECT_NE(tableLine().find("menu=7\""), std::string::npos) << tableLine();
  // Deleting every bookmark writes an empty attribute.
  for (int i = 0; i < 3; ++i) {
    combo->setCurrentIndex(0);
    w.ui().bookmarkDeleteButton->click();
  }
  EXPECT_EQ(combo->count(), 0);
  EXPECT_TRUE(combo->currentText().isEmpty());
  EXPECT_NE(tableLine().find("bookmark=\"\""), std::string::npos) << tableLine();
  // Shown again, the page reads the bookmarks from the line.
  ASSERT_TRUE(w.Select(QStringLiteral("Operators")));
  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English")));
  // Selected again, the page reads the now empty attribute back from the line.
  EXPECT_EQ(combo->count(), 0);
}

TEST(StringsPageGui, TextTheCodePageCannotHoldIsRefusedAndNothingIsWritten) {
  StringsWindow w(Spec(""));
  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English")));
  const std::vector<std::uint8_t> before = w.Bytes();
  // The text has characters that code page 1251 cannot hold.
  w.ui().stringEdit->setText(QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97"));
  w.ui().stringApplyButton->click();
  // The refused text leaves every byte of the image as it was and shows one error box.
  EXPECT_EQ(w.Bytes(), before);
  EXPECT_EQ(w.Row(0), "String 1");
  ASSERT_EQ(w.prompter.boxes.size(), 1u);
  EXPECT_EQ(w.prompter.boxes[0].flags & mb::IconMask, mb::IconError);
}

// Tables that point outside the image: an error box, no page, and the page's buttons do nothing.
TEST(StringsPageGui, ATableOutsideTheImageShowsAnErrorAndNoPage) {
  firmgen::FirmwareSpec spec = Spec("");
  const firmgen::GeneratedFirmware plain = firmgen::Generate(spec);
  char pictures[16];
  std::snprintf(pictures, sizeof pictures, "0x%X", plain.table.offset);  // records there hold sizes, not pointers
  // Far points far beyond the image, Below points at the picture table, whose records hold sizes,
  // with one index far past its count, and Far list points beyond the image as well.
  const std::vector<std::string> lines = {
      " <langtable title=\"Far\" type=\"msgs\" ofs=\"0x7FFFFF00\" count=\"1\" reclen1=\"4\" reclen2=\"4\">",
      "  <lang index=\"0\" title=\"Gone\">",
      " </langtable>",
      std::string(" <langtable title=\"Below\" type=\"msgs\" ofs=\"") + pictures + "\" count=\"1\" reclen1=\"4\">",
      "  <lang index=\"0\" title=\"Under\">",
      "  <lang index=\"40000\" title=\"Beyond\">",
      " </langtable>",
      " <langlist title=\"Far list\" ofs=\"0x7FFFFF00\" reclen=\"8\" ofsptr=\"4\" count=\"3\">",
  };
  StringsWindow w(spec, lines);
  for (const char* path : {"Far\\Gone", "Below\\Under", "Below\\Beyond", "Far list"}) {
    SCOPED_TRACE(path);
    w.prompter.boxes.clear();
    // Each case starts from a page that is shown, so hiding it on the bad node can be seen.
    ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English")));
    ASSERT_TRUE(w.PageShown());
    ASSERT_TRUE(w.Select(QString::fromLatin1(path)));
    EXPECT_FALSE(w.window->EditorPages()->isVisible());
    EXPECT_FALSE(w.page->shown());
    EXPECT_EQ(w.page->model().rowCount(), 0);
    ASSERT_EQ(w.prompter.boxes.size(), 1u) << w.BoxTexts();
    EXPECT_EQ(w.prompter.boxes[0].flags & mb::IconMask, mb::IconError);
    const std::vector<std::uint8_t> before = w.Bytes();
    // After the failure, apply, find and import change no byte and show no further box.
    w.ui().stringApplyButton->click();
    w.ui().stringFindButton->click();
    w.ui().stringImportButton->click();
    EXPECT_EQ(w.Bytes(), before);
    EXPECT_EQ(w.prompter.boxes.size(), 1u);
  }
}

// Captions of icons follow the current language: the menu lists the languages of the open image
// with the current one checked, a click relabels the tree and shows the selection again, and a
// close hides the menu.
TEST(LanguageMenuGui, TheMenuSwitchesTheCaptionsAndACloseHidesIt) {
  const std::vector<std::string> icons = {
      " <iconstable title=\"Big icons\" type=\"bigicons\" count=\"3\" lang=\"0;1-3=0,10\">",
      " <imgtable title=\"Small icons\" type=\"smallicons\" count=\"3\">",
  };
  StringsWindow w(Spec(""), icons);
  QMenu* menu = w.window->LanguageMenu();
  // The captions are converted back to code page 1251 so they compare with firmgen's rows; a table
  // that is not found gives an empty list.
  auto captions = [&](const char* table) {
    std::vector<std::string> out;
    QTreeWidgetItem* node = ItemAtPath(w.Tree(), QString::fromLatin1(table));
    for (int i = 0; node != nullptr && i < node->childCount(); ++i)
      out.push_back(Utf8ToCp1251(node->child(i)->text(0).toStdString()).text);
    return out;
  };
  // Each action's data is its language index, so the list holds the indexes of the checked
  // actions.
  auto checked = [&] {
    std::vector<int> out;
    for (QAction* a : menu->actions())
      if (a->isChecked()) out.push_back(a->data().toInt());
    return out;
  };
  ASSERT_TRUE(menu->menuAction()->isVisible());
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_EQ(menu->actions()[1]->text(), kRussian);
  EXPECT_EQ(checked(), std::vector<int>{0});
  EXPECT_EQ(captions("Big icons"), (std::vector<std::string>{"String 11", "String 12", "String 13"}));

  ASSERT_TRUE(w.Select(QStringLiteral("Languages\\English")));
  w.ClickRow(5);
  // Triggering the second action switches the session's current language to index 1.
  menu->actions()[1]->trigger();
  EXPECT_EQ(w.firmware->Session().anchors().currentLanguage, 1);
  const std::string k = w.gen.languages.rows[1][10];
  EXPECT_EQ(captions("Big icons"), (std::vector<std::string>{k, w.gen.languages.rows[1][11], w.gen.languages.rows[1][12]}));
  EXPECT_EQ(captions("Small icons"), captions("Big icons"));
  EXPECT_EQ(checked(), std::vector<int>{1});
  ASSERT_EQ(menu->actions().size(), 3);
  // The selected resource was shown again.
  EXPECT_TRUE(w.PageShown());
  // The strings page is shown again for the selected English node, starting at row 0 with the
  // English rows, not the new language's.
  EXPECT_EQ(w.page->CurrentRow(), 0u);
  EXPECT_EQ(w.Rows(), w.gen.languages.rows[0]);

  // Closing the image hides the menu, empties it and clears the strings page.
  w.firmware->CloseFirmware(false);
  EXPECT_FALSE(menu->menuAction()->isVisible());
  EXPECT_TRUE(menu->actions().isEmpty());
  EXPECT_FALSE(w.page->shown());
  EXPECT_EQ(w.page->model().rowCount(), 0);
  // Opened again, the language is the description's again.
  w.Open();
  EXPECT_TRUE(menu->menuAction()->isVisible());
  EXPECT_EQ(checked(), std::vector<int>{0});
  EXPECT_EQ(captions("Big icons"), (std::vector<std::string>{"String 11", "String 12", "String 13"}));
}

// Packs downloaded for the open image rebuild the patch side of its tree: the image stays open,
// so the menu and the language chosen stay too.
TEST(LanguageMenuGui, ThePatchSideReadAgainLeavesTheMenuAsItWas) {
  const std::vector<std::string> icons = {
      " <iconstable title=\"Big icons\" type=\"bigicons\" count=\"3\" lang=\"0;1-3=0,10\">",
  };
  StringsWindow w(Spec(""), icons);
  QMenu* menu = w.window->LanguageMenu();
  ASSERT_TRUE(menu->menuAction()->isVisible());
  ASSERT_EQ(menu->actions().size(), 3);
  menu->actions()[1]->trigger();
  ASSERT_TRUE(menu->actions()[1]->isChecked());
  // The expected caption is row 10 of language 1 in UTF-8, the first big icon's caption after the
  // switch.
  const QString caption = QString::fromStdString(Cp1251ToUtf8(w.gen.languages.rows[1][10]));
  ASSERT_EQ(ItemAtPath(w.Tree(), QStringLiteral("Big icons"))->child(0)->text(0), caption);

  std::filesystem::create_directories(w.dir / "Patches");
  // One pack file is written into the Patches folder for the reload to find.
  testing::WriteFile(w.dir / "Patches" / "new.smp",
                     testing::PackSection("Clock", "1", "Looks", "<changes>\n<nord offset=\"0x10\" from=\"00\" to=\"01\">\n</changes>\n"));
  PatchLibraryStore store(w.dir.path());
  // Only the patch side of the tree is rebuilt; the image stays open.
  ReloadPatchSide(store, w.firmware->Session(), &w.firmware->View(), &w.prompter, nullptr);
  EXPECT_TRUE(w.prompter.boxes.empty()) << w.prompter.boxes.front().text;
  // The tree now has two top items: the image's side and the patch packs with the one pack.
  ASSERT_EQ(w.Tree().topLevelItemCount(), 2);
  QTreeWidgetItem* packs = w.Tree().topLevelItem(1);
  EXPECT_EQ(packs->text(0), QStringLiteral("Patch packs"));
  ASSERT_EQ(packs->childCount(), 1);
  EXPECT_EQ(packs->child(0)->text(0), QStringLiteral("Looks"));
  EXPECT_TRUE(menu->menuAction()->isVisible());
  ASSERT_EQ(menu->actions().size(), 3);
  // The menu keeps its three actions, language 1 stays checked and the icon's caption is
  // unchanged.
  EXPECT_TRUE(menu->actions()[1]->isChecked());
  EXPECT_EQ(ItemAtPath(w.Tree(), QStringLiteral("Big icons"))->child(0)->text(0), caption);
}

TEST(LanguageMenuGui, AnImageWithoutLanguagesShowsNoMenu) {
  firmgen::FirmwareSpec spec = Spec("");
  // With no languages, the menu is hidden and holds no actions.
  spec.languages = {};
  StringsWindow w(spec);
  EXPECT_FALSE(w.window->LanguageMenu()->menuAction()->isVisible());
  EXPECT_TRUE(w.window->LanguageMenu()->actions().isEmpty());
}

}  // namespace
}  // namespace korvan
