// The icon table page on the demo image through the main window's controls: selecting an entry
// shows it on the phone screen, the controls move it, apply writes it, and after a save and a
// reopen restore gives back the original bytes.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/ui/main_window_widgets.h"
#include "pictures/bmp_file.h"
#include "table_pages_fixture.h"

namespace korvan {
namespace {

using testing::TablePagesWindow;

// The caption path of the second entry of the first icon table, with a backslash between tree
// levels; every test here selects it, so it matches `d.demo.iconTables[0].icons[1]`.
const QString kSecondIcon = QStringLiteral("Main menu icons\\Icon 2");

TEST(PicturePageGui, SelectingAnEntryShowsItOnThePhoneScreen) {
  TablePagesWindow d;
  ASSERT_TRUE(d.Select(kSecondIcon));
  // Selecting the entry must both show the editor pages and switch them to the picture page.
  EXPECT_TRUE(d.window->EditorPages()->isVisible());
  EXPECT_EQ(d.window->EditorPages()->currentIndex(), kPicturePage);
  const firmgen::PlacedIcon& icon = d.demo.iconTables[0].icons[1];
  ASSERT_TRUE(d.picturePage->current().shown);
  EXPECT_EQ(d.picturePage->current().dataOffset, icon.offset);
  EXPECT_EQ(d.Control<QLineEdit>("PictureLeftEdit")->text(), QString::number(icon.spec.left));
  EXPECT_EQ(d.Control<QComboBox>("PictureDepthCombo")->currentData().toInt(), 16);
  auto* view = d.Control<PictureBox>("PictureView");
  // The view sits one pixel in from the panel's border, so it is offset by 1 on each axis but
  // keeps the icon's own width and height; a left of 30 and a top of 40 put it at (31, 41), as the
  // next test checks.
  EXPECT_EQ(view->geometry(), QRect(1 + icon.spec.left, 1 + icon.spec.top, icon.spec.width, icon.spec.height));
  // The screen is the skin at the screen's size, the panel one pixel larger all round.
  EXPECT_EQ(d.Control<QFrame>("PictureScreenPanel")->size(), QSize(130, 162));
  EXPECT_EQ(d.picturePage->screenPicture().Pixel(0, 0), 0x303030u);
  // Restore stays disabled because this entry has not been replaced yet.
  EXPECT_FALSE(d.Control<QPushButton>("PictureRestoreButton")->isEnabled());
  // The second status section carries the entry's data offset as upper-case hex.
  EXPECT_TRUE(d.window->StatusText(1).contains(QString::number(icon.offset, 16).toUpper()));
  // The page follows the selection flags.
  d.resources->SelectEditorPage();
  EXPECT_EQ(d.window->EditorPages()->currentIndex(), kPicturePage);
}

TEST(PicturePageGui, TheIconMovesAndResizesWithTheControls) {
  TablePagesWindow d;
  ASSERT_TRUE(d.Select(kSecondIcon));
  auto* view = d.Control<PictureBox>("PictureView");
  d.Control<QLineEdit>("PictureLeftEdit")->setText(QStringLiteral("30"));
  d.Control<QLineEdit>("PictureTopEdit")->setText(QStringLiteral("40"));
  EXPECT_EQ(view->pos(), QPoint(31, 41));
  // 1 and 2 are ignored, 300 becomes 256.
  d.Control<QLineEdit>("PictureWidthEdit")->setText(QStringLiteral("2"));
  // A width of 2 is ignored, so the view keeps the icon's width of 24, the same width restore
  // gives back in the next test.
  EXPECT_EQ(view->width(), 24);
  d.Control<QLineEdit>("PictureWidthEdit")->setText(QStringLiteral("300"));
  EXPECT_EQ(view->width(), 256);
  // The preview picture is rebuilt at the clamped width, not only the view.
  EXPECT_EQ(d.picturePage->previewPicture().width, 256);
  d.Control<QLineEdit>("PictureWidthEdit")->setText(QStringLiteral("40"));
  d.Control<QPushButton>("PictureCenterHButton")->click();
  // Centring on the 128-pixel screen (the 130-pixel panel minus its border) gives (128 - 40) / 2 =
  // 44, and the view then sits at 44 + 1 = 45.
  EXPECT_EQ(d.Control<QLineEdit>("PictureLeftEdit")->text(), QStringLiteral("44"));
  EXPECT_EQ(view->x(), 45);
  // 1920 bytes is 40 wide × 24 high × 2 bytes a pixel at the 16 bpp depth.
  EXPECT_EQ(d.Control<QLabel>("PictureSizeLabel")->text(), QStringLiteral("1920 bytes"));
  // Brightness: 0 is ignored, 900 becomes 500; Enter shows the value taken.
  auto* bright = d.Control<QComboBox>("PictureBrightnessCombo");
  bright->setCurrentText(QStringLiteral("0"));
  // The 0 was refused, so the page keeps its brightness of 100.
  EXPECT_EQ(d.picturePage->brightness(), 100);
  bright->setCurrentText(QStringLiteral("900"));
  EXPECT_EQ(d.picturePage->brightness(), 500);
  emit bright->lineEdit()->returnPressed();
  // Enter writes back the value that was taken, with a percent sign, not the 900 that was typed.
  EXPECT_EQ(bright->currentText(), QStringLiteral("500%"));
  // A double click picks the transparent colour.
  d.picturePage->PictureViewDblClick(0, 0);
  EXPECT_TRUE(d.Control<QCheckBox>("PictureTransparentCheck")->isChecked());
  EXPECT_EQ(d.Control<QLineEdit>("PictureTransparentEdit")->text().size(), 6);
}

TEST(PicturePageGui, MoveApplySaveReopenAndRestoreGivesTheOriginalBytes) {
  TablePagesWindow d;
  // The image bytes are taken before any change, so the final restore can be compared with them
  // byte for byte.
  const std::vector<std::uint8_t> original = d.ImageBytes();
  ASSERT_TRUE(d.Select(kSecondIcon));
  d.Control<QLineEdit>("PictureLeftEdit")->setText(QStringLiteral("5"));
  d.Control<QLineEdit>("PictureWidthEdit")->setText(QStringLiteral("30"));
  // The one box that apply shows is answered with Ok.
  d.prompter.answers = {id::Ok};
  d.Control<QPushButton>("PictureApplyButton")->click();
  ASSERT_EQ(d.prompter.boxes.size(), 1u);
  EXPECT_EQ(d.prompter.boxes[0].flags & mb::IconMask, mb::IconInformation) << d.prompter.boxes[0].text;
  // The view showed the entry again: it now lies in a moved block.
  ASSERT_TRUE(d.picturePage->current().shown);
  // The new data lies at or after the demo's free area, so it was written as a new block rather
  // than over the old data.
  EXPECT_GE(d.picturePage->current().dataOffset, d.demo.freeStart);
  EXPECT_EQ(d.picturePage->current().newWidth, 30);
  EXPECT_TRUE(d.Control<QPushButton>("PictureRestoreButton")->isEnabled());

  // The changed image is saved under a new name and reopened, so the moved block and the changed
  // record are read back from disk.
  d.SaveAndReopen(d.dir / "changed.bin");
  ASSERT_TRUE(d.Select(kSecondIcon));
  // The changed left and width survive the reopen because they are read from the image.
  EXPECT_EQ(d.picturePage->current().newLeft, 5);
  EXPECT_EQ(d.picturePage->current().newWidth, 30);
  // Yes confirms the restore question.
  d.prompter.answers = {id::Yes};
  d.Control<QPushButton>("PictureRestoreButton")->click();
  EXPECT_EQ(d.picturePage->current().newWidth, 24);
  // Restore frees the block and puts the record back, so the whole image equals the bytes taken at
  // the start.
  EXPECT_TRUE(d.ImageBytes() == original);
}

TEST(PicturePageGui, APositionOnlyChangeWithReplaceInPlaceWritesTheRecord) {
  TablePagesWindow d;
  // With replace-in-place on, a change that leaves the data's size alone is written into the
  // existing record.
  d.flags.replaceInPlace = true;
  ASSERT_TRUE(d.Select(kSecondIcon));
  // The used end is taken before apply; if it is unchanged afterwards, no block was appended.
  const std::uint64_t end = d.image().usedEnd();
  d.Control<QLineEdit>("PictureLeftEdit")->setText(QStringLiteral("7"));
  d.Control<QPushButton>("PictureApplyButton")->click();
  // No box is shown for a write in place.
  EXPECT_TRUE(d.prompter.boxes.empty());
  EXPECT_EQ(d.image().usedEnd(), end);
  // The record's first 16-bit value now reads 7, the left that was typed.
  EXPECT_EQ(*d.image().ImageReadU16(d.demo.iconTables[0].icons[1].record), 7);
}

TEST(PicturePageGui, ASixtyPixelFileLoadedWithoutStretchingLandsAt34And14) {
  TablePagesWindow d;
  ASSERT_TRUE(d.Select(kSecondIcon));
  const std::filesystem::path file = d.dir / "sixty.bmp";
  // A 60 × 60 single-colour 24-bit bitmap is written for the load dialog to return.
  ASSERT_TRUE(WriteBmp24(file, Bitmap(60, 60, 0x00FF00)).ok);
  // Stretching is turned off so the picture keeps its own 60-pixel size rather than the icon's.
  d.Control<QCheckBox>("PictureStretchCheck")->setChecked(false);
  // The queued path is what the fake chooser returns to the load button's dialog.
  d.chooser.paths.push_back(file);
  d.Control<QPushButton>("PictureLoadButton")->click();
  // 34 matches (128 - 60) / 2, the 60-pixel picture centred on the 128-pixel screen.
  EXPECT_EQ(d.Control<QLineEdit>("PictureLeftEdit")->text(), QStringLiteral("34"));
  EXPECT_EQ(d.Control<QLineEdit>("PictureTopEdit")->text(), QStringLiteral("14"));
  EXPECT_EQ(d.Control<QLineEdit>("PictureWidthEdit")->text(), QStringLiteral("60"));
  // A pixel inside the loaded picture has the file's colour.
  EXPECT_EQ(d.picturePage->iconPicture().Pixel(5, 5), 0x00FF00u);
  // The page remembers the file the picture came from.
  EXPECT_EQ(d.picturePage->current().sourceFile, file);
}

TEST(PicturePageGui, RenamingTheTitleWritesTheStringAndTheCaption) {
  firmgen::FirmwareSpec spec = firmgen::DemoFolderSpec();
  spec.languages.languages = {"Zero", "One", "Two", "Three"};
  spec.languages.strings = 12;
  // Only with this rule does the title panel appear; the plain window at the end of the test has
  // none and hides the panel.
  spec.iconTables[0].lang = "0;1-5=0,3";
  TablePagesWindow d(spec);
  ASSERT_TRUE(d.Select(kSecondIcon));
  ASSERT_FALSE(d.Control<QFrame>("PictureTitlePanel")->isHidden());
  auto* edit = d.Control<QLineEdit>("PictureTitleEdit");
  EXPECT_FALSE(edit->text().isEmpty());
  edit->setText(QStringLiteral("Renamed"));
  // Enter commits the title, writing the string into the image and the caption into the tree.
  emit edit->returnPressed();
  EXPECT_EQ(d.tree().currentItem()->text(0), QStringLiteral("Renamed"));
  EXPECT_TRUE(d.image().imageModified());
  // Read back from the image at the next selection.
  ASSERT_TRUE(d.Select(QStringLiteral("Main menu icons\\Icon 1")));
  // Selecting another entry loads that entry's own title into the same edit.
  EXPECT_NE(edit->text(), QStringLiteral("Renamed"));
  // The renamed entry is now found under its new caption, and its title is read back from the
  // image.
  ASSERT_TRUE(d.Select(QStringLiteral("Main menu icons\\Renamed")));
  EXPECT_EQ(edit->text(), QStringLiteral("Renamed"));
  // Without a rule the panel is hidden.
  TablePagesWindow plain;
  ASSERT_TRUE(plain.Select(kSecondIcon));
  EXPECT_TRUE(plain.Control<QFrame>("PictureTitlePanel")->isHidden());
}

TEST(PicturePageGui, ScreenshotOfThePicturePage) {
  TablePagesWindow d;
  ASSERT_TRUE(d.Select(QStringLiteral("Main menu icons\\Icon 3")));
  d.Screenshot("KORVAN_PICTURE_SCREENSHOT");
}

}  // namespace
}  // namespace korvan
