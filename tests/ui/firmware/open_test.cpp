/*
 * UI tests for opening firmware images through the window: from the menu, the recent-files menu
 * and the command line, and with files that must fail. Each test runs on the FirmwareUiTest
 * fixture, whose prompter, chooser, sounds and settings objects record every box shown, file
 * request, sound played and setting saved. A test opens an image, then checks the tree widget, the
 * title, which actions are enabled and those records. Generated firmwares written into the
 * fixture's home folder cover screen skins, a FIFO skin and Windows-1251 captions.
 */
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QWindow>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <span>

#include "core/program_main.h"
#include "core/ui/main_window_widgets.h"
#include "firmware/ui/firmware_window.h"
#include "firmware_ui_fixture.h"
#include "platform/cp1251.h"
#include "support/main_window_probe.h"

namespace korvan {
namespace {

// Reads column 0 only, as a std::string, so vectors of captions can be compared with EXPECT_EQ.
std::string Caption(const QTreeWidgetItem* item) { return item->text(0).toStdString(); }

// Captions of the direct children in tree order; empty for a leaf.
std::vector<std::string> ChildCaptions(const QTreeWidgetItem* item) {
  std::vector<std::string> out;
  for (int i = 0; i < item->childCount(); ++i) out.push_back(Caption(item->child(i)));
  return out;
}

// The line a node's value points at, as the description holds it (UTF-8 here: the demo is ASCII).
std::string LineOf(DescriptionLibrary& library, const QTreeWidgetItem* item) {
  const std::optional<ResourceNodeData> data = NodeDataOf(item);
  // An item without node data, or whose line index is past the description's lines, yields an
  // empty string, so the later find checks fail instead of reading out of range.
  if (!data || data->lineIndex >= library.currentLines.size()) return {};
  return library.currentLines[data->lineIndex];
}

TEST_F(FirmwareUiTest, OpenFromTheMenuShowsTheDemoTreeWithNodeValuesAndTitle) {
  Show();
  OpenWithMenu(Demo());

  // The streamed message is only evaluated when the expectation fails, that is when boxes is
  // non-empty, so front() is never called on an empty vector.
  EXPECT_TRUE(prompter.boxes.empty()) << prompter.boxes.front().text;
  ASSERT_EQ(chooser.requests.size(), 1u);
  // The file dialog's filter must offer S-record files as well as binaries.
  EXPECT_NE(chooser.requests[0].filter.find("*.s3"), std::string::npos);
  EXPECT_TRUE(firmware->BinaryImageOpen());
  EXPECT_TRUE(PanelShown());
  EXPECT_EQ(Title(), AppTitle("demo.bin"));

  ASSERT_EQ(Tree().topLevelItemCount(), 1);
  QTreeWidgetItem* root = Tree().topLevelItem(0);
  EXPECT_EQ(Caption(root), "BIN (DMOA100)");
  EXPECT_TRUE(root->isExpanded());
  EXPECT_EQ(Tree().currentItem(), root);
  EXPECT_EQ(ChildCaptions(root), (std::vector<std::string>{"Raw pictures", "Picture table", "Languages", "Operators",
                                                       "Melodies", "Keys", "Colour themes"}));
  QTreeWidgetItem* group = root->child(0);
  QTreeWidgetItem* table = root->child(1);
  EXPECT_EQ(ChildCaptions(group),
            (std::vector<std::string>{"Wallpaper 24 bpp", "Sunrise 18 bpp", "Gradient 16 bpp", "Swapped 16 bpp",
                                      "Tiles 12 bpp", "Stripes 8 bpp", "Disc 1 bpp"}));
  EXPECT_EQ(ChildCaptions(table), (std::vector<std::string>{"Icon 1", "Icon 2", "Icon 3", "Icon 4"}));

  // Every value leads back to its own description line: the root to the bin line, an img to the
  // line with its title, and inside the pictable the table's line stands in the high half.
  DescriptionLibrary& library = descriptions.Library();
  const std::string binLine = LineOf(library, root);
  EXPECT_NE(binLine.find("<bin"), std::string::npos);
  EXPECT_NE(binLine.find("id=\"DMOA100\""), std::string::npos);
  EXPECT_EQ(NodeDataOf(root)->high, 0u);
  EXPECT_NE(LineOf(library, table).find("<pictable"), std::string::npos);
  // Raw pictures store high 0; pictable entries store the pictable's own line index in high. For
  // example, if the pictable line is index N, each Icon item must carry high == N.
  for (QTreeWidgetItem* parent : {group, table}) {
    for (int i = 0; i < parent->childCount(); ++i) {
      QTreeWidgetItem* item = parent->child(i);
      const std::string line = LineOf(library, item);
      EXPECT_NE(line.find("<img"), std::string::npos) << Caption(item);
      EXPECT_NE(line.find("title=\"" + Caption(item) + "\""), std::string::npos) << line;
      const std::uint32_t high = NodeDataOf(item)->high;
      EXPECT_EQ(high, parent == table ? NodeDataOf(table)->lineIndex : 0u) << Caption(item);
      EXPECT_FALSE(NodeDataOf(item)->patchSide);
      // The model index stored beside it finds the same node.
      const ResourceNodeId id = NodeIdOf(item);
      // Round trip: the id kept on the widget item must find a model node with equal data, and the
      // view must map that id back to this same item.
      ASSERT_NE(firmware->Session().tree().Node(id), nullptr);
      EXPECT_EQ(firmware->Session().tree().Node(id)->data, *NodeDataOf(item));
      EXPECT_EQ(firmware->View().ItemForNode(id), item);
    }
  }

  // The free-space strip shows the free area of the description's cfg line.
  const FirmwareImage& image = firmware->Session().image();
  // The strip's text is built from the byte gap between the used end and the description's free
  // end, so that gap must be positive.
  ASSERT_GT(image.freeEnd, image.usedEnd());
  EXPECT_EQ(firmware->View().Tree().freeSpaceLabel->text(), FreeSpaceText(image.freeEnd - image.usedEnd()));
  EXPECT_EQ(firmware->View().Tree().spaceGauge->value(), 0);

  EXPECT_EQ(sounds.played, std::vector<UiSound>{UiSound::BinOpen});
  EXPECT_EQ(settings.Record().global.lastOpenedFile, Demo());
  // After a binary open, save, close and theme export are on, while the S-record patch export
  // stays off until an .s3 image is open.
  EXPECT_TRUE(Enabled(kTagSaveFirmware));
  EXPECT_TRUE(Enabled(kTagCloseFirmware));
  EXPECT_TRUE(Enabled(kTagThemeExport));
  EXPECT_FALSE(Enabled(kTagExportSRecordPatch));
  EXPECT_FALSE(Main().ActionByTag(kTagPhoneIdentity)->isEnabled());
}

TEST_F(FirmwareUiTest, SRecordOpenEnablesTheExportAndTheRecentMenuReopens) {
  Show();
  EXPECT_FALSE(Enabled(kTagSaveFirmware));
  OpenWithMenu(Demo());
  // Opening the .s3 replaces the binary opened just before it.
  OpenWithMenu(Demo("demo.s3"));
  EXPECT_TRUE(prompter.boxes.empty());
  EXPECT_TRUE(firmware->SRecordImageOpen());
  EXPECT_TRUE(Enabled(kTagExportSRecordPatch));
  EXPECT_EQ(Title(), AppTitle("demo.s3"));
  EXPECT_EQ(firmware->Session().image().baseAddress, 0x10000000u);
  EXPECT_EQ(Caption(Tree().topLevelItem(0)), "BIN (DMOA100)");
  // The second open starts the dialog at the first file.
  ASSERT_EQ(chooser.requests.size(), 2u);
  // The second dialog is seeded with the name of the file opened first.
  EXPECT_EQ(chooser.requests[1].initialName, "demo.bin");

  // Recent files are kept most recent first; reopening demo.bin below moves it to the front.
  ASSERT_EQ(Main().Recent().Items(), (std::vector<std::filesystem::path>{Demo("demo.s3"), Demo()}));
  QAction* item = nullptr;
  // Finds the recent action whose data holds the demo path; if several match, the last one wins.
  for (QAction* a : Main().RecentMenu()->actions())
    if (a->data().toString().toStdString() == Demo().string()) item = a;
  ASSERT_NE(item, nullptr);
  item->trigger();
  EXPECT_TRUE(firmware->BinaryImageOpen());
  EXPECT_FALSE(firmware->SRecordImageOpen());
  EXPECT_FALSE(Enabled(kTagExportSRecordPatch));
  EXPECT_EQ(Title(), AppTitle("demo.bin"));
  EXPECT_EQ(Main().Recent().Items(), (std::vector<std::filesystem::path>{Demo(), Demo("demo.s3")}));
  // Still two requests, because reopening from the recent menu uses the stored path.
  EXPECT_EQ(chooser.requests.size(), 2u);  // the recent item asks for no file
}

TEST_F(FirmwareUiTest, CommandLineOpensTheDemoAndTheWindowShowsItsTree) {
  // The path passed as a program argument is opened during start-up, without the menu.
  Create({Demo().string()});
  Show();
  ASSERT_TRUE(firmware->BinaryImageOpen());
  EXPECT_TRUE(prompter.boxes.empty());
  ASSERT_EQ(Tree().topLevelItemCount(), 1);
  Tree().expandAll();
  EXPECT_EQ(Title(), AppTitle("demo.bin"));
  Main().resize(760, 560);
  QCoreApplication::processEvents();

  const QImage shot = Main().grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The grab is written out so the drawn window can be looked at after the run.
  const QString file = QStringLiteral("/tmp/h-fwui-korvan-demo.png");
  EXPECT_TRUE(shot.save(file));
  // The tree pane is painted: its area is not one flat colour.
  const QRect treeArea(Tree().mapTo(&Main(), QPoint(0, 0)), Tree().size());
  const QImage pane = shot.copy(treeArea);
  // Every second pixel in both directions is sampled; more than two distinct colours means more
  // than a background and a border was painted.
  std::set<QRgb> colours;
  for (int y = 0; y < pane.height(); y += 2)
    for (int x = 0; x < pane.width(); x += 2) colours.insert(pane.pixel(x, y));
  EXPECT_GT(colours.size(), 2u);
}

// An image no description knows, named on the command line: the open's box comes up over the
// drawn window, not from inside the first show before the window is on screen.
TEST_F(FirmwareUiTest, TheCommandLineOpenAsksItsBoxOnceTheWindowIsOnScreen) {
  const std::filesystem::path unknown = home.path() / "unknown.bin";
  // 65536 identical bytes, which no description matches.
  testing::WriteFile(unknown, std::string(0x10000, '\x5A'));
  Create({unknown.string()});
  std::vector<bool> exposedAtBox;
  // Records, at the moment each box is raised, whether the main window has a native handle and is
  // exposed; exactly one true entry is expected.
  prompter.onBox = [&] {
    exposedAtBox.push_back(Main().windowHandle() != nullptr && Main().windowHandle()->isExposed());
  };
  Main().show();
  EXPECT_TRUE(prompter.boxes.empty());  // the show itself asks nothing
  // The box only comes after the start-up wait, while the show alone raised none.
  EXPECT_TRUE(testing::WaitForStartUp(app->Controller()));
  ASSERT_EQ(prompter.boxes.size(), 1u) << prompter.BoxTexts();
  EXPECT_NE(prompter.boxes[0].text.find("No firmware description matches"), std::string::npos) << prompter.BoxTexts();
  EXPECT_EQ(exposedAtBox, std::vector<bool>{true});
  EXPECT_FALSE(firmware->BinaryImageOpen());
}

// One failing open: the file name, its contents, a fragment the box must contain and the icon bits
// it must carry.
struct BadOpenCase {
  const char* name;
  // Only the first character is used, repeated 65536 times to fill the file.
  const char* contents;  // nullptr: the file does not exist
  const char* says;
  unsigned icon;
};

// Makes gtest print just the case name in failure output.
void PrintTo(const BadOpenCase& c, std::ostream* os) { *os << c.name; }

class BadOpenTest : public FirmwareUiTest, public ::testing::WithParamInterface<BadOpenCase> {};

TEST_P(BadOpenTest, AClearBoxAndNothingHalfOpen) {
  const BadOpenCase& c = GetParam();
  const std::filesystem::path bad = home.path() / "Firmwares" / c.name;
  if (c.contents != nullptr) testing::WriteFile(bad, std::string(0x10000, c.contents[0]));
  Show();
  // A good image is opened first, so the failing open must also leave it closed.
  OpenWithMenu(Demo());
  ASSERT_TRUE(firmware->BinaryImageOpen());
  // Cleared so that only the sounds of the failing open remain.
  sounds.played.clear();

  EXPECT_FALSE(firmware->OpenFirmwareCommand(bad).opened());
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_NE(prompter.boxes[0].text.find(c.says), std::string::npos) << prompter.boxes[0].text;
  EXPECT_NE(prompter.boxes[0].text.find(c.name), std::string::npos) << prompter.boxes[0].text;
  // Only the icon bits of the box flags are compared.
  EXPECT_EQ(prompter.boxes[0].flags & mb::IconMask, c.icon);

  EXPECT_FALSE(firmware->BinaryImageOpen());
  // No buffer may remain that still counts as an open binary image.
  EXPECT_FALSE(firmware->Session().image().hasBuffer() && firmware->Session().image().binaryImageOpen());
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(Tree().topLevelItemCount(), 0);
  EXPECT_EQ(Title(), AppTitle());
  EXPECT_FALSE(Enabled(kTagSaveFirmware));
  EXPECT_FALSE(Enabled(kTagCloseFirmware));
  EXPECT_TRUE(descriptions.Library().currentLines.empty());
  // The earlier image was closed properly (it had no changes); nothing opened.
  EXPECT_EQ(sounds.played, std::vector<UiSound>{UiSound::BinClose});
}

// The name generator turns dots into underscores, because gtest parameter names may only hold
// letters, digits and underscores; "pack.tfs" becomes "pack_tfs".
INSTANTIATE_TEST_SUITE_P(Cases, BadOpenTest,
                         ::testing::Values(BadOpenCase{"unknown.bin", "\x00", "No firmware description", mb::IconWarning},
                                           BadOpenCase{"notes.txt", "x", "not a supported", mb::IconError},
                                           BadOpenCase{"missing.bin", nullptr, "does not exist", mb::IconError},
                                           BadOpenCase{"pack.tfs", "\x01", "TFS image", mb::IconError}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == '.') ch = '_';
                           return n;
                         });

TEST_F(FirmwareUiTest, ThePhoneScreenGetsItsSizeAndTheSkinFromTheProgramFolder) {
  // A firmware whose description has a screen with a skin file in the program folder.
  firmgen::FirmwareSpec spec = firmgen::DemoSpec();
  spec.id = "DMOS200";
  spec.fileName = "screen.bin";
  firmgen::GeneratedFirmware g = firmgen::Generate(spec);
  // The screen line goes before the description's last line, which requires the generated
  // description to have at least one line.
  g.descriptionLines.insert(g.descriptionLines.end() - 1, " <screen width=\"40\" height=\"30\" filename=\"skin.bmp\">");
  ASSERT_TRUE(firmgen::WriteFirmwareFiles(std::span(&g, 1), home.path() / "Firmwares", "SCREEN.rxt", false).ok);
  // The skin file is 80 by 60 while the description asks for 40 by 30, so the view must scale it
  // to the screen size; the centre pixel (20, 15) keeps the fill colour.
  QImage skin(80, 60, QImage::Format_RGB32);
  skin.fill(QColor(0x20, 0x80, 0xC0));
  // The home folder serves as the program folder, where the skin is looked up by the file name
  // from the screen line.
  ASSERT_TRUE(skin.save(QString::fromStdString((home.path() / "skin.bmp").string())));
  Show();

  OpenWithMenu(home.path() / "Firmwares" / "screen.bin");
  ASSERT_TRUE(firmware->BinaryImageOpen());
  EXPECT_TRUE(prompter.boxes.empty());
  ASSERT_FALSE(firmware->View().Skin().isNull());
  EXPECT_EQ(firmware->View().Skin().size(), QSize(40, 30));
  EXPECT_EQ(firmware->View().Skin().toImage().pixelColor(20, 15), QColor(0x20, 0x80, 0xC0));
  ASSERT_EQ(FrameOf(Main()).screenSkinImages.images.size(), 1);
  EXPECT_EQ(FrameOf(Main()).screenSkinImages.size, QSize(40, 30));

  // The next image has no screen: its open forgets the skin.
  OpenWithMenu(Demo());
  EXPECT_TRUE(firmware->View().Skin().isNull());
  EXPECT_TRUE(FrameOf(Main()).screenSkinImages.images.isEmpty());
}

TEST_F(FirmwareUiTest, ASkinThatIsAFifoLeavesTheScreenBlankWithoutHanging) {
  firmgen::FirmwareSpec spec = firmgen::DemoSpec();
  spec.id = "DMOS201";
  spec.fileName = "fifo.bin";
  firmgen::GeneratedFirmware g = firmgen::Generate(spec);
  g.descriptionLines.insert(g.descriptionLines.end() - 1, " <screen width=\"40\" height=\"30\" filename=\"skin.bmp\">");
  ASSERT_TRUE(firmgen::WriteFirmwareFiles(std::span(&g, 1), home.path() / "Firmwares", "FIFO.rxt", false).ok);
  // A named pipe with no writer stands where the skin file should be; the open must still return,
  // leaving a non-null skin that is white at its centre.
  ASSERT_EQ(::mkfifo((home.path() / "skin.bmp").c_str(), 0600), 0);
  Show();

  OpenWithMenu(home.path() / "Firmwares" / "fifo.bin");
  ASSERT_TRUE(firmware->BinaryImageOpen());
  ASSERT_FALSE(firmware->View().Skin().isNull());
  EXPECT_EQ(firmware->View().Skin().toImage().pixelColor(20, 15), QColor(Qt::white));
}

TEST_F(FirmwareUiTest, CaptionsAreConvertedFromWindows1251) {
  firmgen::FirmwareSpec spec = firmgen::DemoSpec();
  spec.id = "DMOR300";
  spec.fileName = "cyr.bin";
  // Reduced to one picture and no table, settings or languages, so the root has a single child
  // group.
  spec.pictures.resize(1);
  // The generator receives the title as Windows-1251 bytes; the tree must show it back as the
  // UTF-8 text.
  spec.pictures[0].title = Utf8ToCp1251("Заставка").text;
  spec.tablePictures.clear();
  spec.settings = {};
  spec.languages = {};
  firmgen::GeneratedFirmware g = firmgen::Generate(spec);
  ASSERT_TRUE(firmgen::WriteFirmwareFiles(std::span(&g, 1), home.path() / "Firmwares", "CYR.rxt", false).ok);
  Show();
  OpenWithMenu(home.path() / "Firmwares" / "cyr.bin");
  ASSERT_TRUE(firmware->BinaryImageOpen());
  ASSERT_EQ(Tree().topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(Tree().topLevelItem(0)->child(0)->child(0)->text(0), QString::fromUtf8("Заставка"));
}

TEST_F(FirmwareUiTest, WhileBusyOrWithAPhoneConnectedTheCommandsRefuseAndKeepTheImage) {
  Show();
  OpenWithMenu(Demo());
  {
    // The guard holds the busy state only inside this block; the open is refused and a box says
    // work is still running.
    BusyGuard busy(app->Busy());
    EXPECT_EQ(firmware->OpenFirmwareCommand(Demo("demo.s3")).outcome, OpenOutcome::Refused);
  }
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_NE(prompter.boxes[0].text.find("still running"), std::string::npos);

  // From here on, phone mode reports a connected phone.
  firmware->Hooks().phoneMode = [] { return true; };
  // Refused before any dialog: a box about the phone, and the chooser count stays at 1.
  Trigger(kTagOpenFirmware);  // refused before any dialog
  ASSERT_EQ(prompter.boxes.size(), 2u);
  EXPECT_NE(prompter.boxes[1].text.find("phone"), std::string::npos);
  EXPECT_EQ(chooser.requests.size(), 1u);
  // Save and close do nothing at all while a phone is connected.
  Trigger(kTagSaveFirmware);
  Trigger(kTagCloseFirmware);
  EXPECT_EQ(prompter.boxes.size(), 2u);
  EXPECT_EQ(chooser.requests.size(), 1u);
  EXPECT_TRUE(firmware->BinaryImageOpen());
  EXPECT_FALSE(firmware->SRecordImageOpen());
  EXPECT_EQ(Title(), AppTitle("demo.bin"));
}

}  // namespace
}  // namespace korvan
