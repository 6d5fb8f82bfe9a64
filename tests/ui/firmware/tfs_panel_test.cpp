// The TFS browser in the real main window over the demo TFS pair that firmgen writes: its
// controls, browsing folders, adding, renaming and deleting files, saving and reopening, the
// picture preview with its raw edit, playback and export of melodies, and the folders-only open.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "firmware/tfs_browser.h"
#include "firmware/ui/resource_tree_pane.h"
#include "firmware/ui/tfs_list_model.h"
#include "firmware/ui/tfs_panel.h"
#include "pictures/bmp_file.h"
#include "pictures/picture_codecs.h"
#include "support/control_table.h"
#include "support/font_dpi.h"
#include "support/tree_paths.h"
#include "ui/firmware/firmware_ui_fixture.h"
#include "support/main_window_probe.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using testing::ControlRow;
using testing::kHidden;

// Expected controls of the TFS browser as object name, Qt class, parent object name and a flag
// column; kHidden is set on the panel itself, the play and stop buttons and the preview panel.
const ControlRow kTfsPanelControls[] = {
    {"TfsPanel", "QFrame", "FirmwarePanel", kHidden},
    {"TfsPathPanel", "QLabel", "TfsPanel", 0},
    {"TfsList", "QTreeView", "TfsPanel", 0},
    {"TfsButtonPanel", "QFrame", "TfsPanel", 0},
    {"TfsExportButton", "QPushButton", "TfsButtonPanel", 0},
    {"TfsRenameButton", "QPushButton", "TfsButtonPanel", 0},
    {"TfsAddButton", "QPushButton", "TfsButtonPanel", 0},
    {"TfsDeleteButton", "QPushButton", "TfsButtonPanel", 0},
    {"TfsPlayButton", "QPushButton", "TfsButtonPanel", kHidden},
    {"TfsStopButton", "QPushButton", "TfsButtonPanel", kHidden},
    {"TfsPreviewPanel", "QFrame", "TfsPanel", kHidden},
    {"TfsPreviewLabel", "QLabel", "TfsPreviewPanel", 0},
    {"TfsPreviewFramePanel", "QFrame", "TfsPreviewPanel", 0},
    {"TfsPreviewImage", "korvan::PictureBox", "TfsPreviewFramePanel", 0},
    {"TfsPreviewButtonPanel", "QFrame", "TfsPreviewPanel", 0},
    {"TfsPreviewCopyButton", "QPushButton", "TfsPreviewButtonPanel", 0},
    {"TfsPreviewPasteButton", "QPushButton", "TfsPreviewButtonPanel", 0},
    {"TfsPreviewExportButton", "QPushButton", "TfsPreviewButtonPanel", 0},
    {"TfsPreviewImportButton", "QPushButton", "TfsPreviewButtonPanel", 0},
    {"TfsPreviewApplyButton", "QPushButton", "TfsPreviewButtonPanel", 0},
};

// A controller built on a bare window and tree with an empty context must place its frame in the
// window's TFS slot and lay out every row of the table; the column loop stops one short of
// kColumnCount, so the last column's width is left unchecked.
TEST(TfsPanelControls, EveryControlHasItsKindParentAndState) {
  MainWindow window;
  QTreeWidget tree;
  TfsPanelController panel(window, tree, {});
  EXPECT_EQ(panel.controls().panel, FrameOf(window).tfsPanel);
  testing::ExpectControls(&window, kTfsPanelControls);
  for (int c = 0; c + 1 < TfsListModel::kColumnCount; ++c)
    EXPECT_EQ(panel.controls().list->columnWidth(c), TfsListModel::kColumnWidths[c]) << c;
}

// A file's name with its bytes from the image; the defaulted operator== compares both, so two
// snapshot vectors match only with the same files in the same order and with the same contents.
struct FileSnapshot {
  std::string name;
  std::string bytes;
  friend bool operator==(const FileSnapshot&, const FileSnapshot&) = default;
};

class TfsPanelTest : public FirmwareUiTest {
 protected:
  // Writes the generated demo pair into the home's Firmwares folder before Create, then hands the
  // controller its seams. flags and playerAvailable are read through lambdas at each call, so a
  // test may change them after set-up; playFile records the file and its bytes, calls start at
  // once and keeps end.
  void SetUp() override {
    generated = firmgen::GenerateTfs(firmgen::DemoTfsSpec());
    ASSERT_TRUE(firmgen::WriteTfsFiles(generated, home.path() / "Firmwares", "DEMO_TFS.rxt").ok);
    Create();
    TfsPanelContext ctx;
    ctx.firmware = firmware.get();
    ctx.library = &descriptions.Library();
    ctx.seams.prompter = &prompter;
    ctx.seams.chooser = &chooser;
    ctx.flags = [this] { return flags; };
    ctx.programFolder = home.path();
    ctx.melodyPlayerAvailable = [this] { return playerAvailable; };
    // The file is read during the call, so playedBytes holds what was on disk when playback began.
    ctx.playFile = [this](const fs::path& file, std::function<void()> start, std::function<void()> end) {
      played.push_back(file);
      playedBytes = testing::ReadFile(file);
      start();
      playEnd = std::move(end);
    };
    ctx.stopMelody = [this] { ++stops; };
    panel = new TfsPanelController(Main(), Tree(), std::move(ctx));
    Show();
  }

  // A failed ASSERT here returns only from this helper; the message carries the last box's text,
  // which tells why the open was refused.
  void OpenTfs(const fs::path& path) {
    OpenWithMenu(path);
    ASSERT_TRUE(firmware->TfsImageOpen()) << (prompter.boxes.empty() ? "" : prompter.boxes.back().text);
  }
  // An empty path selects the root item; other paths are looked up in the tree by ItemAtPath.
  void SelectFolder(const QString& path) {
    QTreeWidgetItem* item = path.isEmpty() ? Tree().topLevelItem(0) : ItemAtPath(Tree(), path);
    ASSERT_NE(item, nullptr) << path.toStdString();
    Tree().setCurrentItem(item);
  }
  std::vector<std::string> RowNames() {
    std::vector<std::string> names;
    for (const TfsRow& r : panel->model().rows()) names.push_back(r.name());
    return names;
  }
  // Returns the row index of a name in the panel's model, or -1 when no row has it.
  int RowOf(const std::string& name) {
    const std::vector<std::string> names = RowNames();
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
  }
  TfsImage& Tfs() { return firmware->Session().tfs(); }
  FirmwareImage& Image() { return firmware->Session().image(); }
  // Reads each listed file's bytes through the image; a file that View cannot serve is recorded as
  // "<outside>", so a comparison still notices it.
  std::vector<FileSnapshot> Snapshot() {
    std::vector<FileSnapshot> out;
    for (const TfsFileEntry& f : Tfs().files()) {
      const auto bytes = Image().View(f.offset, f.size);
      out.push_back({f.name, bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<outside>")});
    }
    return out;
  }
  // isVisibleTo asks whether the panel would show together with the main window.
  bool PanelVisible() { return FrameOf(Main()).tfsPanel->isVisibleTo(&Main()); }
  std::string LastBox() { return prompter.boxes.empty() ? std::string() : prompter.boxes.back().text; }
  // The tree pane's used-space text, compared against UsedSpaceText of usedEnd after edits.
  QString UsedLabel() { return firmware->View().Tree().usedSpaceLabel->text(); }

  firmgen::GeneratedTfs generated;
  TfsPanelController* panel = nullptr;  // the window owns it
  TfsPanelFlags flags;
  bool playerAvailable = false;
  std::vector<fs::path> played;
  std::string playedBytes;
  std::function<void()> playEnd;
  // Counts the panel's calls to stopMelody.
  int stops = 0;
};

// Under the narrow tree of a TFS image the free and used labels stand one above the other, each
// wide enough for its text, inside the pane and above the gauge; a binary image's wide tree has
// them side by side again. At the fonts of 96 and 120 dpi.
class TfsSpaceStripTest : public TfsPanelTest, public ::testing::WithParamInterface<int> {
 protected:
  // Lets pending layout events run, then checks that the gauge and both labels show at full size
  // inside the window, that each label has text and is not cut, and that none of the three
  // overlap; the SCOPED_TRACE names which image is open.
  void ExpectStripShowsBothLabels(const char* when) {
    SCOPED_TRACE(when);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const TreePaneControls& pane = firmware->View().Tree();
    QLabel* labels[] = {pane.freeSpaceLabel, pane.usedSpaceLabel};
    const QRect gauge = testing::VisibleInWindow(*pane.spaceGauge);
    EXPECT_EQ(gauge.size(), pane.spaceGauge->size()) << "the gauge is cut";
    QRect shown[2];
    for (int i = 0; i < 2; ++i) {
      QLabel& label = *labels[i];
      SCOPED_TRACE(label.objectName().toStdString());
      EXPECT_FALSE(label.text().isEmpty());
      EXPECT_EQ(testing::LabelCut(label), "");
      shown[i] = testing::VisibleInWindow(label);
      EXPECT_EQ(shown[i].size(), label.size()) << "the pane cuts the label";
      EXPECT_FALSE(shown[i].intersects(gauge));
    }
    EXPECT_FALSE(shown[0].intersects(shown[1]));
  }
};

// Run at each dpi of kLayoutDpis: under the narrow TFS tree the used label sits below the free
// one, and once a binary image widens the tree both labels share one y.
TEST_P(TfsSpaceStripTest, FreeAndUsedLabelsNeitherOverlapNorAreCut) {
  const testing::ScopedFontDpi dpi(GetParam());
  OpenTfs(Demo("demo.tfs"));
  const TreePaneControls& pane = firmware->View().Tree();
  EXPECT_EQ(FrameOf(Main()).treePanel->width(), kTfsTreePanelWidth);
  ExpectStripShowsBothLabels("TFS image");
  EXPECT_GT(pane.usedSpaceLabel->y(), pane.freeSpaceLabel->y());

  OpenWithMenu(Demo("demo.bin"));
  ASSERT_TRUE(firmware->BinaryImageOpen()) << LastBox();
  EXPECT_EQ(FrameOf(Main()).treePanel->width(), kBinaryTreePanelWidth);
  ExpectStripShowsBothLabels("binary image");
  EXPECT_EQ(pane.usedSpaceLabel->y(), pane.freeSpaceLabel->y());
}

INSTANTIATE_TEST_SUITE_P(Dpi, TfsSpaceStripTest, ::testing::ValuesIn(testing::kLayoutDpis));

// One edit of each kind in /pictures, then Save As and a reopen: the reopened listing and every
// file's bytes must match the snapshot taken before saving.
TEST_F(TfsPanelTest, BrowseAddRenameDeleteSaveAndReopenGiveTheSameListing) {
  OpenTfs(Demo("demo.tfs"));
  EXPECT_TRUE(PanelVisible());
  EXPECT_FALSE(FrameOf(Main()).editorPanel->isVisibleTo(&Main()));
  QTreeWidgetItem* root = Tree().topLevelItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(0).toStdString(), "TFS (demo)");
  std::vector<std::string> folders;
  for (int i = 0; i < root->childCount(); ++i) folders.push_back(root->child(i)->text(0).toStdString());
  EXPECT_EQ(folders, (std::vector<std::string>{"drm", "java", "melodies", "pictures"}));
  // The root lists its folders, no parent row.
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"drm", "java", "melodies", "pictures"}));
  EXPECT_EQ(panel->controls().pathPanel->text().toStdString(), "Folder: /");

  SelectFolder("pictures");
  EXPECT_EQ(panel->listing().state.currentPath, "/pictures/");
  // In this subfolder the parent row " .." comes first, then the subfolder, then the files.
  EXPECT_EQ(RowNames(), (std::vector<std::string>{" ..", "icons", "END_DIR.txt", "wall.raw"}));
  // The parent row carries the folder's own description, "Pictures"; wall.raw's is "Wallpaper".
  EXPECT_EQ(panel->model().rows()[0].desc, "Pictures");
  EXPECT_EQ(panel->model().rows()[3].desc, "Wallpaper");

  // Add a file from the PC.
  const fs::path note = home.path() / "note.txt";
  testing::WriteFile(note, "a note from the PC");
  // fileLists feeds the multi-file add dialog, separate from the single-path queue.
  chooser.fileLists.push_back({note});
  panel->TfsAddClick();
  // No box means the add succeeded; the streamed text only explains a failure.
  EXPECT_TRUE(prompter.boxes.empty()) << prompter.boxes.back().text;
  EXPECT_EQ(RowNames(), (std::vector<std::string>{" ..", "icons", "END_DIR.txt", "note.txt", "wall.raw"}));
  EXPECT_TRUE(Image().imageModified());
  // The used-space label is refreshed from usedEnd after the add.
  EXPECT_EQ(UsedLabel(), UsedSpaceText(Image().usedEnd()));

  // Rename through the list's caption edit: the extension stays.
  const int keyword = RowOf("END_DIR.txt");
  ASSERT_GE(keyword, 0);
  // Typing only the stem renames END_DIR.txt to keyword.txt, both in the TFS and in the same model
  // row.
  EXPECT_TRUE(panel->model().setData(panel->model().index(keyword, 0), "keyword", Qt::EditRole));
  EXPECT_EQ(FindTfsFile(Tfs(), "/pictures/END_DIR.txt"), -1);
  EXPECT_GE(FindTfsFile(Tfs(), "/pictures/keyword.txt"), 0);
  EXPECT_EQ(panel->model().rows()[static_cast<std::size_t>(keyword)].name(), "keyword.txt");

  // Delete the raw picture after a Yes.
  ASSERT_TRUE(panel->FocusRowNamed("wall.raw"));
  // Yes answers the delete confirmation, which must name the file.
  prompter.answers.push_back(id::Yes);
  const std::size_t boxes = prompter.boxes.size();
  panel->TfsDeleteClick();
  ASSERT_EQ(prompter.boxes.size(), boxes + 1);
  EXPECT_NE(prompter.boxes.back().text.find("wall.raw"), std::string::npos);
  EXPECT_EQ(FindTfsFile(Tfs(), "/pictures/wall.raw"), -1);
  EXPECT_EQ(RowNames(), (std::vector<std::string>{" ..", "icons", "keyword.txt", "note.txt"}));

  const std::vector<FileSnapshot> before = Snapshot();
  // One file added and one deleted leave the count equal to the generated spec's.
  ASSERT_EQ(before.size(), generated.spec.files.size());  // one added, one deleted
  const fs::path saved = Demo("saved.tfs");
  chooser.paths.push_back(saved);
  Trigger(kTagSaveFirmwareAs);
  EXPECT_FALSE(Image().imageModified()) << prompter.boxes.back().text;
  // Saving a TFS image also writes its listing file beside it, here saved.cfg.
  EXPECT_TRUE(fs::exists(Demo("saved.cfg")));

  OpenTfs(saved);
  EXPECT_EQ(Snapshot(), before);
  SelectFolder("pictures");
  EXPECT_EQ(RowNames(), (std::vector<std::string>{" ..", "icons", "keyword.txt", "note.txt"}));
  // The original pair is untouched.
  EXPECT_EQ(testing::ReadFile(Demo("demo.tfs")),
            std::string(generated.image.begin(), generated.image.end()));
}

// Navigation between the list and the tree with Backspace, Return, double-click and F2.
TEST_F(TfsPanelTest, FoldersOpenFromTheListAndBackspaceGoesUpExceptAtTheRoot) {
  OpenTfs(Demo("demo.tfs"));
  QTreeView* list = panel->controls().list;
  // At the root Backspace has nowhere to go: the root stays current and its four folder rows, with
  // no parent row, remain.
  QTest::keyClick(list, Qt::Key_Backspace);
  EXPECT_EQ(Tree().currentItem(), Tree().topLevelItem(0));
  EXPECT_EQ(RowNames().size(), 4u);

  ASSERT_TRUE(panel->FocusRowNamed("pictures"));
  // Return on a folder row selects and expands that folder in the tree.
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(Tree().currentItem(), ItemAtPath(Tree(), "pictures"));
  EXPECT_TRUE(Tree().currentItem()->isExpanded());
  EXPECT_EQ(panel->listing().state.currentPath, "/pictures/");

  // The folder whose listing path keeps capitals shows its file.
  ASSERT_TRUE(panel->FocusRowNamed("icons"));
  panel->TfsListDblClick();
  EXPECT_EQ(panel->listing().state.currentPath, "/pictures/icons/");
  EXPECT_EQ(RowNames(), (std::vector<std::string>{" ..", "i\xC3\xA7on.bin"}));

  // Going up puts the focus on the row of the folder just left.
  QTest::keyClick(list, Qt::Key_Backspace);
  EXPECT_EQ(panel->listing().state.currentPath, "/pictures/");
  ASSERT_NE(panel->FocusedRow(), nullptr);
  EXPECT_EQ(panel->FocusedRow()->name(), "icons");

  // The parent row leads up as well.
  ASSERT_TRUE(panel->FocusRowNamed(" .."));
  // Double-clicking the parent row goes from /pictures/ to the root, where the pictures row gets
  // the focus.
  panel->TfsListDblClick();
  EXPECT_EQ(Tree().currentItem(), Tree().topLevelItem(0));
  EXPECT_EQ(panel->FocusedRow()->name(), "pictures");

  // F2 on a file starts the caption edit; on a folder it is refused with a box.
  const std::size_t boxes = prompter.boxes.size();
  // The focus is still on the pictures folder row, so F2 is refused with one box.
  QTest::keyClick(list, Qt::Key_F2);
  EXPECT_EQ(prompter.boxes.size(), boxes + 1);
  SelectFolder("pictures");
  ASSERT_TRUE(panel->FocusRowNamed("END_DIR.txt"));
  QTest::keyClick(list, Qt::Key_F2);
  QLineEdit* editor = list->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // The editor shows the name without its extension, matching the stem-only rename.
  EXPECT_EQ(editor->text().toStdString(), "END_DIR");
}

TEST_F(TfsPanelTest, RenameRefusalsKeepTheNameAndChangeNothing) {
  OpenTfs(Demo("demo.tfs"));
  SelectFolder("pictures");
  const int row = RowOf("END_DIR.txt");
  ASSERT_GE(row, 0);
  // The names tried: the current stem, one with a slash, an empty one, one with a pipe and one
  // with a line break; each adds exactly one box and leaves the row as it was.
  for (const char* typed : {"END_DIR", "a/b", "", "x|y", "two\nlines"}) {
    SCOPED_TRACE(typed);
    const std::size_t boxes = prompter.boxes.size();
    EXPECT_FALSE(panel->model().setData(panel->model().index(row, 0), QString::fromUtf8(typed), Qt::EditRole));
    EXPECT_EQ(prompter.boxes.size(), boxes + 1);
    EXPECT_EQ(panel->model().rows()[static_cast<std::size_t>(row)].name(), "END_DIR.txt");
  }
  EXPECT_GE(FindTfsFile(Tfs(), "/pictures/END_DIR.txt"), 0);
  // None of the refusals marked the image modified.
  EXPECT_FALSE(Image().imageModified());
  // Numbered melodies keep their names.
  SelectFolder("melodies");
  const int mel = RowOf("melody01.mel");
  ASSERT_GE(mel, 0);
  // A numbered melody's rename is refused as well, and its entry keeps its path.
  EXPECT_FALSE(panel->model().setData(panel->model().index(mel, 0), "ring", Qt::EditRole));
  EXPECT_GE(FindTfsFile(Tfs(), "/melodies/melody01.mel"), 0);
}

// The preview decodes wall.raw as 8 pixels wide at 16 bits; an imported picture is scaled to that
// size and stays in the preview until Apply writes it over the file's own bytes.
TEST_F(TfsPanelTest, ARawPictureIsPreviewedAndAnImportedPictureAppliedInPlace) {
  OpenTfs(Demo("demo.tfs"));
  SelectFolder("pictures");
  ASSERT_TRUE(panel->FocusRowNamed("wall.raw"));
  const TfsPreviewState& preview = panel->preview();
  ASSERT_TRUE(preview.shown);
  EXPECT_TRUE(panel->controls().previewPanel->isVisibleTo(&Main()));
  EXPECT_TRUE(panel->controls().previewButtonPanel->isVisibleTo(&Main()));
  // The height comes from the size: 64 bytes of 8 pixels at 16 bits are 4 rows.
  EXPECT_EQ(preview.picture.width, 8);
  EXPECT_EQ(preview.picture.height, 4);
  EXPECT_EQ(panel->controls().previewLabel->text().toStdString(), "Raw picture: 8x4x16 bits");
  const int index = FindTfsFile(Tfs(), "/pictures/wall.raw");
  const TfsFileEntry file = Tfs().files()[static_cast<std::size_t>(index)];
  Bitmap expected(8, 4);
  // The expected bitmap is decoded from the file's bytes with the same width, height and depth
  // that the label reports.
  DecodeRawPixels(*Image().View(file.offset, file.size), 0, expected, 8, 4, 16, false);
  EXPECT_EQ(panel->previewBitmap(), expected);

  // A picture twice the size is imported, brought to 8 x 4 and written over the file's bytes.
  const fs::path bmp = home.path() / "red.bmp";
  ASSERT_TRUE(WriteBmp24(bmp, Bitmap(16, 8, 0xF80000)).ok);
  chooser.paths.push_back(bmp);
  // The bytes from the file's end up to usedEnd, captured to show that Apply changes nothing past
  // the file.
  const std::string after = [&] {
    const auto v = *Image().View(file.offset + file.size, Image().usedEnd() - file.offset - file.size);
    return std::string(v.begin(), v.end());
  }();
  panel->TfsPreviewImportClick();
  // A 16 x 8 red bitmap comes back as 8 x 4 in the same colour, since every pixel is red.
  ASSERT_EQ(panel->previewBitmap().width, 8);
  EXPECT_EQ(panel->previewBitmap().Pixel(0, 0), 0xF80000u) << LastBox();
  EXPECT_EQ(panel->previewBitmap(), Bitmap(8, 4, 0xF80000));
  // Import only changes the preview; the image stays unmodified until Apply.
  EXPECT_FALSE(Image().imageModified());
  panel->TfsPreviewApplyClick();
  ASSERT_FALSE(prompter.boxes.empty());
  // The box after Apply names the file by its description in quotes.
  EXPECT_NE(prompter.boxes.back().text.find("\"Wallpaper\""), std::string::npos);
  EXPECT_TRUE(Image().imageModified());
  const auto written = *Image().View(file.offset, file.size);
  // The file now holds the red bitmap encoded in the file's own layout, 8 x 4 at 16 bits.
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()),
            EncodeRawPixels(Bitmap(8, 4, 0xF80000), 8, 4, 16, false, std::nullopt).bytes);
  // Nothing past the file changed, and the preview shows the new pixels.
  const auto rest = *Image().View(file.offset + file.size, Image().usedEnd() - file.offset - file.size);
  EXPECT_EQ(std::string(rest.begin(), rest.end()), after);
  EXPECT_EQ(Tfs().files()[static_cast<std::size_t>(index)].size, file.size);
  Bitmap shown(8, 4);
  DecodeRawPixels(written, 0, shown, 8, 4, 16, false);
  // Decoding the written bytes again must give the preview, so any loss from the 16-bit encoding
  // shows in both.
  EXPECT_EQ(panel->previewBitmap(), shown);
}

TEST_F(TfsPanelTest, APngInTheImageIsPreviewedWithoutEditButtons) {
  OpenTfs(Demo("demo.tfs"));
  SelectFolder("pictures");
  // A 5 x 3 blue PNG is added from disk to check the preview of a picture that is not raw.
  QImage picture(5, 3, QImage::Format_RGB888);
  picture.fill(QColor(0, 0, 255));
  const fs::path png = home.path() / "dot.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(png.string()), "PNG"));
  chooser.fileLists.push_back({png});
  panel->TfsAddClick();
  ASSERT_TRUE(panel->FocusRowNamed("dot.png"));
  // preview().shown stays false because this is not the raw-edit preview, so its button panel is
  // hidden while the preview panel shows.
  EXPECT_FALSE(panel->preview().shown);
  EXPECT_TRUE(panel->controls().previewPanel->isVisibleTo(&Main()));
  EXPECT_FALSE(panel->controls().previewButtonPanel->isVisibleTo(&Main()));
  EXPECT_EQ(panel->controls().previewLabel->text().toStdString(), "Picture: 5x3");
  EXPECT_EQ(panel->previewBitmap(), Bitmap(5, 3, 0x0000FF));
  // A text file shows no preview.
  ASSERT_TRUE(panel->FocusRowNamed("END_DIR.txt"));
  EXPECT_FALSE(panel->controls().previewPanel->isVisibleTo(&Main()));
}

TEST_F(TfsPanelTest, AMelodyPlaysWithoutItsHeaderAndExportsItsTitleAndSmafData) {
  // Set before opening, so the lambda reports a player when the melody row gets the focus.
  playerAvailable = true;
  OpenTfs(Demo("demo.tfs"));
  SelectFolder("melodies");
  ASSERT_TRUE(panel->FocusRowNamed("melody01.mel"));
  EXPECT_TRUE(panel->controls().playButton->isVisibleTo(&Main()));
  const int index = FindTfsFile(Tfs(), "/melodies/melody01.mel");
  const TfsFileEntry file = Tfs().files()[static_cast<std::size_t>(index)];
  // The file's bytes after its first 32, which playback and export both work from.
  const auto bytes = *Image().View(file.offset + 32, file.size - 32);

  // Return on a melody plays it: the test's playFile receives temp.mel in the program folder
  // holding those bytes and calls start at once, which shows the stop button.
  QTest::keyClick(panel->controls().list, Qt::Key_Return);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0], home.path() / "temp.mel");
  EXPECT_EQ(playedBytes, std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(panel->controls().stopButton->isVisibleTo(&Main()));
  // Stop calls stopMelody once and hides the stop button again.
  panel->TfsStopClick();
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(panel->controls().stopButton->isVisibleTo(&Main()));

  const fs::path out = home.path() / "Ring.mmf";
  chooser.paths.push_back(out);
  panel->TfsExportClick();
  ASSERT_FALSE(chooser.requests.empty());
  EXPECT_EQ(chooser.requests.back().initialName, "Ring.mmf");
  const std::string exported = testing::ReadFile(out);
  ASSERT_GE(exported.size(), 8u);
  EXPECT_EQ(exported.substr(0, 4), "MMMD");
  // The exported file starts with MMMD and matches the bytes after the header over its whole
  // length, which is at least 8.
  EXPECT_EQ(exported, std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(exported.size())));

  // Without a player no play button.
  playerAvailable = false;
  // The flag is read through the context's lambda, so a state refresh hides the play button.
  panel->TfsListStateChange();
  EXPECT_FALSE(panel->controls().playButton->isVisibleTo(&Main()));
}

TEST_F(TfsPanelTest, F3ExportsTheFileFromTheImagesFolderAndNeverOverTheImagesOwnFiles) {
  OpenTfs(Demo("demo.tfs"));
  const std::string tfsBefore = testing::ReadFile(Demo("demo.tfs"));
  const std::string cfgBefore = testing::ReadFile(Demo("demo.cfg"));
  SelectFolder("pictures");
  ASSERT_TRUE(panel->FocusRowNamed("END_DIR.txt"));
  const std::size_t requests = chooser.requests.size();
  // The user takes the dialog for an open dialog and picks the image, then its listing.
  chooser.paths = {Demo("demo.tfs"), Demo("demo.cfg"), std::nullopt};
  QTest::keyClick(panel->controls().list, Qt::Key_F3);
  // Three dialogs: the two refused picks each lead to another one, and the nullopt cancels the
  // third.
  ASSERT_EQ(chooser.requests.size(), requests + 3);
  // The first request has kind "tfs", proposes the file's name and starts in the image's folder.
  EXPECT_EQ(chooser.requests[requests].kind, "tfs");
  EXPECT_EQ(chooser.requests[requests].initialName, "END_DIR.txt");
  EXPECT_EQ(chooser.requests[requests].initialFolder, Demo().parent_path());
  ASSERT_EQ(prompter.boxes.size(), 2u) << prompter.BoxTexts();
  // Each refusal is an Ok box with a warning icon that names the picked file in quotes.
  for (const auto& box : prompter.boxes) EXPECT_EQ(box.flags, mb::Ok | mb::IconWarning);
  EXPECT_NE(prompter.boxes[0].text.find("\"demo.tfs\""), std::string::npos) << prompter.boxes[0].text;
  EXPECT_NE(prompter.boxes[1].text.find("\"demo.cfg\""), std::string::npos) << prompter.boxes[1].text;
  EXPECT_EQ(testing::ReadFile(Demo("demo.tfs")), tfsBefore);
  EXPECT_EQ(testing::ReadFile(Demo("demo.cfg")), cfgBefore);

  // Another name is written, and the next export starts where that one went.
  const fs::path out = home.path() / "exports";
  fs::create_directories(out);
  // A path elsewhere is accepted and written, and the next export's dialog starts in that folder.
  chooser.paths = {out / "END_DIR.txt"};
  QTest::keyClick(panel->controls().list, Qt::Key_F3);
  EXPECT_TRUE(fs::exists(out / "END_DIR.txt"));
  panel->TfsExportClick();
  EXPECT_EQ(chooser.requests.back().initialFolder, out);
  // The image's own Save may still replace it.
  EXPECT_TRUE(firmware->Session().IsOwnFile(Demo("demo.tfs")));
}

TEST_F(TfsPanelTest, TheTreePanelIsNarrowForATfsImageAndWideForABinaryOne) {
  OpenTfs(Demo("demo.tfs"));
  // The tree panel's maximum width is 140 for a TFS image and 250 for a binary one, switching on
  // each open.
  EXPECT_EQ(FrameOf(Main()).treePanel->maximumWidth(), 140);
  OpenWithMenu(Demo());
  ASSERT_TRUE(firmware->BinaryImageOpen());
  EXPECT_EQ(FrameOf(Main()).treePanel->maximumWidth(), 250);
  OpenTfs(Demo("demo.tfs"));
  EXPECT_EQ(FrameOf(Main()).treePanel->maximumWidth(), 140);
}

TEST_F(TfsPanelTest, SaveAfterAFoldersOnlyOpenProposesANewNameBesideTheLayoutsImage) {
  // The folders-only open takes its layout from the queued demo.tfs.
  chooser.paths.push_back(Demo("demo.tfs"));
  Trigger(kTagOpenTfsFolders);
  ASSERT_TRUE(firmware->TfsImageOpen());
  const std::string before = testing::ReadFile(Demo("demo.tfs"));
  Trigger(kTagSaveFirmware);  // Enter in the dialog takes the proposed name
  ASSERT_FALSE(chooser.requests.empty());
  // The save proposes demo_new.tfs in the image's folder rather than the file the layout came
  // from, which stays byte for byte as before.
  EXPECT_EQ(chooser.requests.back().initialName, "demo_new.tfs");
  EXPECT_EQ(chooser.requests.back().initialFolder, Demo().parent_path());
  EXPECT_EQ(testing::ReadFile(Demo("demo.tfs")), before);
}

TEST_F(TfsPanelTest, TheFoldersOnlyOpenShowsTheFoldersWithoutFiles) {
  chooser.paths.push_back(Demo("demo.tfs"));
  Trigger(kTagOpenTfsFolders);
  ASSERT_TRUE(firmware->TfsImageOpen());
  // A folders-only open brings the folder tree without file entries, so none of the image is used.
  EXPECT_TRUE(Tfs().files().empty());
  EXPECT_EQ(Image().usedEnd(), 0u);
  EXPECT_EQ(Tree().topLevelItem(0)->childCount(), 4);
  SelectFolder("pictures");
  // The pictures folder lists only the parent row and its subfolder.
  EXPECT_EQ(RowNames(), (std::vector<std::string>{" ..", "icons"}));
  // Files can be added to the empty layout.
  const fs::path note = home.path() / "note.txt";
  testing::WriteFile(note, "x");
  chooser.fileLists.push_back({note});
  panel->TfsAddClick();
  EXPECT_EQ(Tfs().files().size(), 1u);
  // The added note holds the single byte "x", so usedEnd goes from 0 to 1.
  EXPECT_EQ(Image().usedEnd(), 1u);
}

// Closing a TFS image empties the list model, and a binary image opened next keeps the TFS panel
// hidden; the dif commands are disabled while the TFS image is open.
TEST_F(TfsPanelTest, ClosingHidesThePanelAndABinaryImageGetsTheEditorSideBack) {
  OpenTfs(Demo("demo.tfs"));
  EXPECT_TRUE(PanelVisible());
  EXPECT_FALSE(Enabled(kTagCreateDifFiles));
  EXPECT_FALSE(Enabled(kTagApplyDifFile));
  Trigger(kTagCloseFirmware);
  EXPECT_FALSE(firmware->TfsImageOpen());
  EXPECT_TRUE(panel->model().rows().empty());
  OpenWithMenu(Demo());
  ASSERT_TRUE(firmware->BinaryImageOpen());
  EXPECT_FALSE(PanelVisible());
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

// Finds the file at path and decodes it as a suite list. A missing file or a failed decode is
// reported with EXPECT rather than ASSERT. A missing file returns the empty list, so the caller's
// own comparison fails as well.
JavaSuiteListFile SuiteList(FirmwareImage& image, const TfsImage& tfs, std::string_view path) {
  JavaSuiteListFile list;
  const int index = FindTfsFile(tfs, path);
  EXPECT_GE(index, 0) << path;
  if (index < 0) return list;
  const TfsFileEntry& f = tfs.files()[static_cast<std::size_t>(index)];
  EXPECT_TRUE(JavaSuiteListFile::Decode(*image.View(f.offset, f.size), list).ok);
  return list;
}

TEST_F(TfsPanelTest, AddingAndDeletingSuitesInTheJavaFolderRewritesBothLists) {
  OpenTfs(Demo("demo.tfs"));
  SelectFolder("java");
  const fs::path jad = home.path() / "Chess.jad";
  // The JAD's MIDlet-Name has spaces around it; the names list below holds it trimmed as "Chess
  // Master".
  testing::WriteFile(jad, "MIDlet-Name:  Chess Master \r\nMIDlet-Jar-URL: Chess.jar\r\n");
  chooser.fileLists.push_back({jad});
  // Adding the JAD creates Chess_suite.jad and updates both lists, with "Chess_" listed before the
  // demo's "game_".
  panel->TfsAddClick();
  EXPECT_NE(RowOf("Chess_suite.jad"), -1);
  EXPECT_NE(RowOf("suites.utf"), -1);
  EXPECT_EQ(SuiteList(Image(), Tfs(), kJavaSuitesPath).names, (std::vector<std::string>{"Chess_", "game_"}));
  EXPECT_EQ(SuiteList(Image(), Tfs(), kJavaSuiteNamesPath).names,
            (std::vector<std::string>{"Chess Master", "Demo Game"}));

  ASSERT_TRUE(panel->FocusRowNamed("Chess_suite.jad"));
  prompter.answers.push_back(id::Yes);
  // Deleting the suite removes its entry from both lists.
  panel->TfsDeleteClick();
  EXPECT_EQ(RowOf("Chess_suite.jad"), -1);
  EXPECT_EQ(SuiteList(Image(), Tfs(), kJavaSuitesPath).names, (std::vector<std::string>{"game_"}));
  EXPECT_EQ(SuiteList(Image(), Tfs(), kJavaSuiteNamesPath).names, (std::vector<std::string>{"Demo Game"}));
  // The listing still adds up after every rewrite.
  std::uint64_t end = 0;
  for (const TfsFileEntry& f : Tfs().files()) {
    EXPECT_EQ(f.offset, end) << f.name;
    end += f.size;
  }
  EXPECT_EQ(end, Image().usedEnd());
}

}  // namespace
}  // namespace korvan
