// The whole program as main() builds it, over the demo program folder in a fresh KORVAN_HOME with
// demo.bin on the command line: pick a picture in the tree, import a BMP that ImageMagick made,
// apply, save with F2, open again, and restore a moved-block picture. Boxes and file dialogs go to
// scripted seams; nothing waits in a dialog's exec().
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/menu_state.h"
#include "core/ui/main_window.h"
#include "core/ui/main_window_widgets.h"
#include "pictures/picture_codecs.h"
#include "app/korvan/korvan_program.h"
#include "editors/ui/strings_page_model.h"
#include "firmgen/firmgen.h"
#include "firmware/description_library.h"
#include "firmware/ui/firmware_window.h"
#include "firmware/ui/resource_node_item.h"
#include "platform/cp1251.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/tree_paths.h"
#include "ui/app/korvan_program_rig.h"
#include "support/main_window_probe.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

// A BMP drawn by ImageMagick and the pixels it holds, read back by ImageMagick as well.
struct MagickPicture {
  fs::path file;
  Bitmap pixels;
};

MagickPicture MakeBmp(const fs::path& folder, const std::string& name, int width, int height,
                      const std::string& drawing) {
  MagickPicture out;
  out.file = folder / (name + ".bmp");
  const fs::path rgb = folder / (name + ".rgb");
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  EXPECT_EQ(testing::RunCommand("convert -size " + size + " " + drawing + " -type TrueColor BMP3:'" +
                                out.file.string() + "'"),
            0);
  EXPECT_EQ(testing::RunCommand("convert '" + out.file.string() + "' -depth 8 rgb:'" + rgb.string() + "'"), 0);
  const std::string bytes = testing::ReadFile(rgb);
  EXPECT_EQ(bytes.size(), static_cast<std::size_t>(width) * height * 3);
  out.pixels = Bitmap(width, height);
  for (int i = 0; i < width * height && static_cast<std::size_t>(3 * i + 2) < bytes.size(); ++i) {
    const auto at = [&](int k) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[3 * i + k])); };
    out.pixels.SetPixel(i % width, i / width, (at(0) << 16) | (at(1) << 8) | at(2));
  }
  return out;
}

Bitmap FromRgb(const std::vector<std::uint32_t>& rgb, int width, int height) {
  Bitmap b(width, height);
  for (int i = 0; i < width * height; ++i) b.SetPixel(i % width, i / width, rgb[static_cast<std::size_t>(i)]);
  return b;
}

// What a 16-bit picture keeps of the colours.
Bitmap Through16(const Bitmap& in) {
  Bitmap b(in.width, in.height);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) b.SetPixel(x, y, Color16To24(Color24To16(in.Pixel(x, y))));
  return b;
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class KorvanRoadTest : public KorvanProgramRig {
 protected:
  ImagePageController& Page() { return program->ImagePage(); }
  template <typename T>
  T* Control(const char* name) {
    return Main().findChild<T*>(QString::fromLatin1(name));
  }
  void Click(const char* button) {
    QPushButton* b = Control<QPushButton>(button);
    ASSERT_NE(b, nullptr) << button;
    b->click();
  }
  std::vector<std::uint8_t> ImageBytes() {
    const auto used = Image().usedBytes();
    return {used.begin(), used.end()};
  }
  // Clicks the node at a caption path below the root, as the user picks it in the tree.
  bool Select(const QString& path) { return ClickItemAtPath(Tree(), path); }
  // The pixels ImageView shows.
  Bitmap Shown() {
    const PictureBox* view = Control<PictureBox>("ImageView");
    if (view == nullptr) return {};
    return QImageToBitmap(view->pixmap().toImage());
  }
  bool StringsPageShown() {
    return Main().EditorPages()->isVisible() && Main().EditorPages()->currentIndex() == kStringsPage;
  }
  std::string StringRow(int r) {
    const StringListModel& m = program->StringsPage().model();
    return Utf8ToCp1251(m.data(m.index(r, StringListModel::kTextColumn)).toString().toStdString()).text;
  }
  bool PageZeroShown() { return Main().EditorPages()->isVisible() && Main().EditorPages()->currentIndex() == 0; }
  std::string BoxTexts() const { return prompter.BoxTexts(); }

  firmgen::GeneratedFirmware demo = firmgen::Generate(firmgen::DemoSpec());
};

TEST_F(KorvanRoadTest, PickImportApplySaveWithF2AndOpenAgain) {
  if (!testing::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
  const MagickPicture bmp = MakeBmp(home.path(), "wallpaper", 48, 40, "gradient:'#FF2000'-'#0040FF'");
  ASSERT_EQ(Bytes(original), demo.image);
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();

  // The 24-bit wallpaper: page 0 shows exactly the generator's drawn pixels.
  const firmgen::PlacedPicture& wall = demo.pictures[0];
  ASSERT_EQ(wall.spec.bpp, 24);
  ASSERT_TRUE(Select(QStringLiteral("Raw pictures\\Wallpaper 24 bpp")));
  EXPECT_TRUE(PageZeroShown());
  EXPECT_TRUE(Page().current().selected);
  EXPECT_EQ(Page().current().dataOffset, wall.offset);
  EXPECT_EQ(Shown(), FromRgb(wall.rgb, wall.spec.width, wall.spec.height));

  // Import the BMP through the open dialog, apply: the image holds its pixels in place.
  chooser.paths.push_back(bmp.file);
  Click("ImageImportButton");
  EXPECT_EQ(Shown(), bmp.pixels);
  EXPECT_FALSE(Image().imageModified());
  Click("ImageApplyButton");
  EXPECT_TRUE(Image().imageModified());
  std::vector<std::uint8_t> expected = demo.image;
  for (int i = 0; i < 48 * 40; ++i) {
    const std::uint32_t c = bmp.pixels.Pixel(i % 48, i / 48);
    expected[wall.offset + 3 * i] = static_cast<std::uint8_t>(c >> 16);
    expected[wall.offset + 3 * i + 1] = static_cast<std::uint8_t>(c >> 8);
    expected[wall.offset + 3 * i + 2] = static_cast<std::uint8_t>(c);
  }
  EXPECT_EQ(ImageBytes(), expected);
  // The page was refreshed from the image: no file is pending, the new pixels are shown.
  EXPECT_TRUE(Page().view().sourceFile.empty());
  EXPECT_EQ(Shown(), bmp.pixels);

  // F2 with the tree focused saves through the save dialog.
  chooser.paths.push_back(Demo());
  Main().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
  Tree().setFocus();
  QTest::keyClick(&Tree(), Qt::Key_F2);
  ASSERT_EQ(chooser.paths.size(), 0u) << "F2 did not reach the save command";
  EXPECT_FALSE(Image().imageModified()) << BoxTexts();
  EXPECT_EQ(Bytes(testing::ReadFile(Demo())), expected);

  // Open it again from the menu: a fresh image, and the picture shows what was saved.
  chooser.paths.push_back(Demo());
  Trigger(kTagOpenFirmware);
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  EXPECT_FALSE(Page().current().selected);
  EXPECT_TRUE(Page().pictureBitmap().empty());
  EXPECT_EQ(ImageBytes(), expected);
  ASSERT_TRUE(Select(QStringLiteral("Raw pictures\\Wallpaper 24 bpp")));
  EXPECT_TRUE(PageZeroShown());
  EXPECT_EQ(Shown(), bmp.pixels);
}

TEST_F(KorvanRoadTest, ATableEntryGoesIntoAMovedBlockSurvivesASaveAndRestoresTheOriginalBytes) {
  if (!testing::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
  const MagickPicture bmp =
      MakeBmp(home.path(), "icon", 16, 16, "xc:'#3060C0' -fill '#F0E010' -draw 'rectangle 4,4 11,11'");
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();

  const firmgen::PlacedPicture& icon = demo.table.entries[0];
  ASSERT_TRUE(Select(QStringLiteral("Picture table\\Icon 1")));
  EXPECT_TRUE(PageZeroShown());
  EXPECT_EQ(Page().current().dataOffset, icon.offset);
  EXPECT_EQ(Shown(), Through16(FromRgb(icon.rgb, icon.spec.width, icon.spec.height)));
  QPushButton* restore = Control<QPushButton>("ImageRestoreButton");
  EXPECT_FALSE(restore->isEnabled());

  const std::uint64_t usedBefore = Image().usedEnd();
  const QString freeBefore = program->Firmware().View().Tree().freeSpaceLabel->text();
  chooser.paths.push_back(bmp.file);
  Click("ImageImportButton");
  Click("ImageApplyButton");
  // The entry's pixels went into a moved block; the free-space strip follows at once.
  EXPECT_GT(Image().usedEnd(), usedBefore);
  EXPECT_NE(Page().current().dataOffset, icon.offset);
  EXPECT_NE(program->Firmware().View().Tree().freeSpaceLabel->text(), freeBefore);
  EXPECT_EQ(Shown(), Through16(bmp.pixels));
  EXPECT_TRUE(restore->isEnabled());

  // Saved (the File menu's save, F2) and opened again, the moved block is still the entry's.
  chooser.paths.push_back(Demo());
  Trigger(kTagSaveFirmware);
  ASSERT_FALSE(Image().imageModified()) << BoxTexts();
  chooser.paths.push_back(Demo());
  Trigger(kTagOpenFirmware);
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_TRUE(Select(QStringLiteral("Picture table\\Icon 1")));
  EXPECT_EQ(Shown(), Through16(bmp.pixels));
  ASSERT_TRUE(restore->isEnabled());
  EXPECT_EQ(restore->text(), QStringLiteral("Restore"));

  // Restore, answered Yes: the entry points at its old pixels and the image is the original.
  prompter.answers.push_back(id::Yes);
  restore->click();
  EXPECT_TRUE(Image().imageModified());
  EXPECT_EQ(ImageBytes(), Bytes(original));
  EXPECT_EQ(Page().current().dataOffset, icon.offset);
  EXPECT_EQ(Shown(), Through16(FromRgb(icon.rgb, icon.spec.width, icon.spec.height)));
  EXPECT_EQ(program->Firmware().View().Tree().freeSpaceLabel->text(), freeBefore);
  EXPECT_FALSE(restore->isEnabled());
}

// Renaming a picture: a click on the selected item opens the caption edit, the new caption goes
// into the description, and Firmware > Save changed descriptions writes it to the file.
TEST_F(KorvanRoadTest, ACaptionEditRenamesThePictureInTheDescription) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_TRUE(Select(QStringLiteral("Raw pictures\\Wallpaper 24 bpp")));
  QTreeWidgetItem* item = Tree().currentItem();
  QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, Tree().visualItemRect(item).center());
  QLineEdit* editor = nullptr;
  for (int i = 0; i < 50 && editor == nullptr; ++i) {
    QTest::qWait(20);
    editor = Tree().viewport()->findChild<QLineEdit*>();
  }
  ASSERT_NE(editor, nullptr) << "the click on the selected item opened no caption edit";
  editor->setText(QStringLiteral("Dawn"));
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the editor hands its text over from the event loop
  EXPECT_EQ(item->text(0), QStringLiteral("Dawn"));
  const DescriptionLibrary& library = program->Descriptions().Library();
  EXPECT_TRUE(library.DescriptionModified());
  const auto data = NodeDataOf(item);
  ASSERT_TRUE(data);
  EXPECT_NE(library.currentLines[data->lineIndex].find("title=\"Dawn\""), std::string::npos)
      << library.currentLines[data->lineIndex];
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();

  const std::filesystem::path file = library.files[static_cast<std::size_t>(library.currentIndex)].path;
  prompter.answers.push_back(id::Yes);
  Trigger(kTagSaveDescriptions);
  EXPECT_NE(testing::ReadFile(file).find("title=\"Dawn\""), std::string::npos);

  // Recompute used end runs from the menu too and says what it found.
  prompter.boxes.clear();
  Trigger(kTagRecomputeDataEnd);
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_NE(prompter.boxes[0].text.find("end of the used data"), std::string::npos) << prompter.boxes[0].text;
}

// The strings page and the language menu: a language and the operator list fill the page, a
// string is rewritten, saved and read back after an open, and the menu follows the open image.
TEST_F(KorvanRoadTest, ALanguageIsEditedSavedAndReadBackAndTheLanguageMenuFollowsTheImage) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  QMenu* menu = Main().LanguageMenu();
  ASSERT_EQ(Main().ActionByTag(kTagLanguageMenu), menu->menuAction());
  EXPECT_TRUE(menu->menuAction()->isVisible());
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_TRUE(menu->actions()[0]->isChecked());  // the description's deflang

  ASSERT_TRUE(Select(QStringLiteral("Operators")));
  EXPECT_TRUE(StringsPageShown());
  EXPECT_EQ(program->StringsPage().model().rowCount(), static_cast<int>(demo.languages.listRows.size()));
  ASSERT_TRUE(Select(QStringLiteral("Languages\\Third")));
  EXPECT_TRUE(StringsPageShown());
  ASSERT_EQ(program->StringsPage().model().rowCount(), static_cast<int>(demo.languages.rows[2].size()));
  EXPECT_EQ(StringRow(0), demo.languages.rows[2][0]);

  program->StringsPage().SelectOnlyRow(7);
  program->StringsPage().StringListSelChange();
  program->StringsPage().controls().stringEdit->setText(QStringLiteral("Dritte"));
  program->StringsPage().controls().stringApplyButton->click();
  EXPECT_TRUE(program->Firmware().Session().image().imageModified());
  chooser.paths.push_back(Demo());
  Trigger(kTagSaveFirmware);
  ASSERT_FALSE(program->Firmware().Session().image().imageModified()) << BoxTexts();

  chooser.paths.push_back(Demo());
  Trigger(kTagOpenFirmware);
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  EXPECT_FALSE(program->StringsPage().shown());
  ASSERT_TRUE(Select(QStringLiteral("Languages\\Third")));
  EXPECT_EQ(StringRow(7), "Dritte");
  EXPECT_EQ(StringRow(6), demo.languages.rows[2][6]);

  menu->actions()[2]->trigger();
  EXPECT_EQ(program->Firmware().Session().anchors().currentLanguage, 2);
  EXPECT_TRUE(menu->actions()[2]->isChecked());
  EXPECT_TRUE(StringsPageShown());
  Trigger(kTagCloseFirmware);
  EXPECT_FALSE(program->Firmware().BinaryImageOpen());
  EXPECT_FALSE(menu->menuAction()->isVisible());
}

TEST_F(KorvanRoadTest, ClosingTheImageDropsThePictureAndItsAnimation) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_TRUE(Select(QStringLiteral("Raw pictures\\Gradient 16 bpp")));
  ASSERT_TRUE(Page().current().selected);
  ASSERT_FALSE(Shown().empty());

  Trigger(kTagCloseFirmware);
  EXPECT_FALSE(program->Firmware().BinaryImageOpen());
  EXPECT_FALSE(Page().current().selected);
  EXPECT_EQ(Page().current().dataOffset, 0u);
  EXPECT_TRUE(Page().pictureBitmap().empty());
  EXPECT_TRUE(Shown().empty());
  // The page's buttons find no image to work on; nothing is written, nothing asked.
  prompter.boxes.clear();
  Click("ImageApplyButton");
  Click("ImageRestoreButton");
  Page().AnimationTick();
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
  EXPECT_FALSE(FrameOf(Main()).animationTimer->isActive());
}

TEST_F(KorvanRoadTest, PictureExportsStartBesideTheImageThenWhereTheLastOneWentAndNeverReplaceIt) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_TRUE(Select(QStringLiteral("Raw pictures\\Gradient 16 bpp")));
  const fs::path out = home.path() / "pictures";
  fs::create_directories(out);
  // First the image's own file (refused, asked again), then a name in another folder.
  chooser.paths = {Demo(), out / "gradient.bmp"};
  Click("ImageExportButton");
  ASSERT_EQ(chooser.requests.size(), 2u);
  EXPECT_EQ(chooser.requests[0].kind, "picture");
  EXPECT_EQ(chooser.requests[0].initialFolder, Demo().parent_path());
  ASSERT_EQ(prompter.boxes.size(), 1u) << BoxTexts();
  EXPECT_EQ(prompter.boxes[0].flags, mb::Ok | mb::IconWarning);
  EXPECT_EQ(testing::ReadFile(Demo()), original);
  EXPECT_TRUE(fs::exists(out / "gradient.bmp"));
  // The next picture export starts where that one went.
  Click("ImageExportButton");
  EXPECT_EQ(chooser.requests.back().initialFolder, out);
}

TEST_F(KorvanRoadTest, AClosePendingPhoneFilesAreThePatchLibrarysList) {
  Start();
  EXPECT_EQ(&program->Firmware().Pending(), &program->Patches().Library().pending);
}

TEST_F(KorvanRoadTest, AutoApplyIsReadWhenTheImportRuns) {
  if (!testing::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
  const MagickPicture bmp = MakeBmp(home.path(), "gradient", 32, 24, "gradient:'#00FF00'-'#FF00FF'");
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_TRUE(Select(QStringLiteral("Raw pictures\\Gradient 16 bpp")));
  // Set after the settings were read, as the options dialog does.
  program->Settings().Record().global.autoApply = true;
  chooser.paths.push_back(bmp.file);
  Click("ImageImportButton");
  EXPECT_TRUE(Image().imageModified());
  EXPECT_EQ(Shown(), Through16(bmp.pixels));
  EXPECT_TRUE(Page().view().sourceFile.empty());
}

// With KORVAN_ROAD_SCREENSHOT set, the main window with the 18-bit picture selected is saved
// there as a PNG (for a person to look at).
TEST_F(KorvanRoadTest, ScreenshotOfTheMainWindowWithAPictureSelected) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_TRUE(Select(QStringLiteral("Raw pictures\\Sunrise 18 bpp")));
  Control<QComboBox>("ImageZoomCombo")->setCurrentText(QStringLiteral("300%"));
  QApplication::processEvents();
  EXPECT_TRUE(PageZeroShown());
  const QPixmap shot = Main().grab();
  ASSERT_FALSE(shot.isNull());
  if (const char* out = std::getenv("KORVAN_ROAD_SCREENSHOT")) {
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(out), "PNG"));
  }
}

}  // namespace
}  // namespace korvan
