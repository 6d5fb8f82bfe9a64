// The font page on generated images through the main window's controls: glyphs shown, stepped
// with the tree's keys, replaced from a picture file, saved, reopened and restored; drawing a
// character with an installed font.
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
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

// Turns a generated glyph into a white bitmap with black at each inked pixel, so it can be
// compared with the page's shown glyph.
Bitmap ToBitmap(const firmgen::DrawnGlyph& g) {
  Bitmap b(g.width, g.height, 0xFFFFFF);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.Ink(x, y)) b.SetPixel(x, y, 0);
  return b;
}

// Sends a press with no release, synchronously, straight to the widget.
void Key(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// Selects Font 12, checks its two ranges, and steps through glyphs with the tree's keys, typed
// codes and the zoom box.
TEST(FontPageGui, AFontShowsItsRangesAndTheTreeKeysStepThroughTheGlyphs) {
  TablePagesWindow d;
  ASSERT_TRUE(d.Select(QStringLiteral("Fonts\\Font 12")));
  EXPECT_EQ(d.window->EditorPages()->currentIndex(), kFontPage);
  auto* ranges = d.Control<QComboBox>("FontRangeCombo");
  ASSERT_EQ(ranges->count(), 2);
  EXPECT_EQ(ranges->itemText(0), QStringLiteral("0020-007F (Latin)"));
  EXPECT_EQ(ranges->itemText(1), QStringLiteral("0410-044F"));
  // The demo image's second font is the one listed as Font 12; its first glyph, code 0x20, is
  // shown first.
  const auto& placed = d.demo.fonts.fonts[1].ranges;
  EXPECT_EQ(d.fontPage->glyph(), ToBitmap(placed[0].glyphs[0]));
  EXPECT_EQ(d.Control<QLineEdit>("FontCodeEdit")->text(), QStringLiteral("0020"));
  // The keys go to the tree rather than the page: two Rights move from 0x20 to 0x22, glyph index
  // 2, and a Left goes back to 0x21.
  Key(&d.tree(), Qt::Key_Right);
  Key(&d.tree(), Qt::Key_Right);
  EXPECT_EQ(d.fontPage->current().code, 0x22u);
  EXPECT_EQ(d.fontPage->glyph(), ToBitmap(placed[0].glyphs[2]));
  Key(&d.tree(), Qt::Key_Left);
  EXPECT_EQ(d.fontPage->current().code, 0x21u);
  // A typed code in another range selects it; one in no range changes nothing.
  auto* code = d.Control<QLineEdit>("FontCodeEdit");
  // 0415 lies in the range 0410-044F, so the second range is chosen and its glyph index 5 (0x415 -
  // 0x410) is shown.
  code->setText(QStringLiteral("0415"));
  emit code->returnPressed();
  EXPECT_EQ(ranges->currentIndex(), 1);
  EXPECT_EQ(d.fontPage->glyph(), ToBitmap(placed[1].glyphs[5]));
  // 9000 falls in no range, so the code stays at 0x415.
  code->setText(QStringLiteral("9000"));
  emit code->returnPressed();
  EXPECT_EQ(d.fontPage->current().code, 0x415u);
  // Zoom 10 shows 50%, 2000 shows 800%.
  auto* zoom = d.Control<QComboBox>("FontZoomCombo");
  // Typed zooms are held within 50% and 800%, and at 800% the picture is eight times the glyph's
  // width.
  zoom->setCurrentText(QStringLiteral("10"));
  emit zoom->lineEdit()->returnPressed();
  EXPECT_EQ(zoom->currentText(), QStringLiteral("50%"));
  zoom->setCurrentText(QStringLiteral("2000"));
  emit zoom->lineEdit()->returnPressed();
  EXPECT_EQ(zoom->currentText(), QStringLiteral("800%"));
  EXPECT_EQ(d.Control<PictureBox>("FontGlyphImage")->width(), d.fontPage->glyph().width * 8);
}

// Imports a glyph taller than the font, writes it, keeps it through a save and reopen, and
// restores the font so the image bytes match the start.
TEST(FontPageGui, AGlyphFromAPictureIsWrittenSurvivesASaveAndIsRestored) {
  TablePagesWindow d;
  // The image's bytes before any edit, compared with the result once the glyph has been restored.
  const std::vector<std::uint8_t> original = d.ImageBytes();
  ASSERT_TRUE(d.Select(QStringLiteral("Fonts\\Font 8")));
  auto* code = d.Control<QLineEdit>("FontCodeEdit");
  code->setText(QStringLiteral("0041"));
  emit code->returnPressed();
  // A taller glyph than the font: the range is rebuilt.
  Bitmap glyph(6, 11, 0xFFFFFF);
  for (int y = 0; y < 11; ++y) glyph.SetPixel(y % 6, y, 0);
  const std::filesystem::path file = d.dir / "a.bmp";
  ASSERT_TRUE(WriteBmp24(file, glyph).ok);
  d.chooser.paths.push_back(file);
  d.Control<QPushButton>("FontImportGlyphButton")->click();
  EXPECT_EQ(d.fontPage->glyph(), glyph);
  // The Ok answer goes to the prompt during the write, which must then end with a single
  // information box; its text is printed when the check fails.
  d.prompter.answers = {id::Ok};
  d.Control<QPushButton>("FontWriteGlyphButton")->click();
  ASSERT_EQ(d.prompter.boxes.size(), 1u);
  EXPECT_EQ(d.prompter.boxes[0].flags & mb::IconMask, mb::IconInformation) << d.prompter.boxes[0].text;
  // Shown again at the same code, now from the image.
  EXPECT_EQ(d.fontPage->current().code, 0x41u);
  // After the write the glyph is shown from the image itself, with no picture file attached.
  EXPECT_TRUE(d.fontPage->current().glyphFile.empty());
  EXPECT_EQ(d.fontPage->glyph(), glyph);
  EXPECT_TRUE(d.Control<QPushButton>("FontRestoreButton")->isEnabled());

  // After the reopen the font is found as Font 11, and code 0041 still shows the imported glyph.
  d.SaveAndReopen(d.dir / "font.bin");
  ASSERT_TRUE(d.Select(QStringLiteral("Fonts\\Font 11")));
  code = d.Control<QLineEdit>("FontCodeEdit");
  code->setText(QStringLiteral("0041"));
  emit code->returnPressed();
  EXPECT_EQ(d.fontPage->glyph(), glyph);
  // Restore brings the glyph back to a height of 8 and the image back to its original bytes.
  d.Control<QPushButton>("FontRestoreButton")->click();
  EXPECT_EQ(d.fontPage->current().code, 0x41u);
  EXPECT_EQ(d.fontPage->glyph().height, 8);
  EXPECT_TRUE(d.ImageBytes() == original);
}

// Exports Font 8's first range as a strip, imports that same strip, and requires every glyph from
// 0x20 to 0x7F to be unchanged.
TEST(FontPageGui, AStripExportedAndImportedLeavesTheGlyphs) {
  TablePagesWindow d;
  ASSERT_TRUE(d.Select(QStringLiteral("Fonts\\Font 8")));
  const std::filesystem::path target = d.dir / "small.bmp";
  d.chooser.paths.push_back(target);
  d.Control<QPushButton>("FontExportStripButton")->click();
  // The chosen name small.bmp gets the range's bounds appended before the extension.
  const std::filesystem::path strip = d.dir / "small_0020-007F.bmp";
  ASSERT_TRUE(std::filesystem::exists(strip));
  const auto glyphsBefore = d.demo.fonts.fonts[0].ranges[0].glyphs;
  d.chooser.paths.push_back(strip);
  d.prompter.answers = {id::Ok};
  d.Control<QPushButton>("FontImportStripButton")->click();
  ASSERT_EQ(d.prompter.boxes.size(), 1u);
  EXPECT_EQ(d.prompter.boxes[0].flags & mb::IconMask, mb::IconInformation) << d.prompter.boxes[0].text;
  for (std::uint32_t c = 0x20; c <= 0x7F; ++c) {
    d.fontPage->current();
    auto* code = d.Control<QLineEdit>("FontCodeEdit");
    // The code is typed in hexadecimal, and the glyph for code c sits at index c - 0x20 of the
    // range.
    code->setText(QString::number(c, 16));
    emit code->returnPressed();
    ASSERT_EQ(d.fontPage->glyph(), ToBitmap(glyphsBefore[c - 0x20])) << c;
  }
}

// Draws 'A' at size 16 four times and requires identical bits that are only black or white;
// skipped when the face is not installed.
TEST(FontRender, TheSameCharacterGivesTheSameBitsOnEveryRun) {
  const QString face = QStringLiteral("Liberation Sans");
  if (!QFontDatabase::families().contains(face)) GTEST_SKIP() << "Liberation Sans is not installed";
  const Bitmap a = RenderCharacter(face, 16, false, false, U'A');
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.height, 16);
  for (int run = 0; run < 3; ++run) EXPECT_EQ(RenderCharacter(face, 16, false, false, U'A'), a);
  // Only black and white, and some of each.
  int ink = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const std::uint32_t p = a.Pixel(x, y);
      ASSERT_TRUE(p == 0 || p == 0xFFFFFF);
      ink += p == 0;
    }
  // More than 10 inked pixels, and fewer than all of them, so the letter is neither blank nor
  // solid.
  EXPECT_GT(ink, 10);
  EXPECT_LT(ink, a.width * a.height);
  // Setting the first flag to true must give different bits.
  EXPECT_NE(RenderCharacter(face, 16, true, false, U'A'), a);
}

// Draws 'B' as the glyph for 0x42, then draws the whole font and checks 'a' at 0x61 with the same
// face and size.
TEST(FontPageGui, DrawingACharacterWritesItAsTheGlyph) {
  TablePagesWindow d;
  const QString face = QStringLiteral("DejaVu Sans");
  if (!QFontDatabase::families().contains(face)) GTEST_SKIP() << "DejaVu Sans is not installed";
  ASSERT_TRUE(d.Select(QStringLiteral("Fonts\\Font 12")));
  auto* code = d.Control<QLineEdit>("FontCodeEdit");
  code->setText(QStringLiteral("0042"));
  emit code->returnPressed();
  EXPECT_EQ(d.Control<QLineEdit>("FontCharEdit")->text(), QStringLiteral("B"));
  d.Control<QComboBox>("FontFaceCombo")->setCurrentText(face);
  d.Control<QComboBox>("FontSizeCombo")->setCurrentText(QStringLiteral("12"));
  // Set so that the render buttons show no message afterwards.
  d.flags.dontShowApplied = true;
  d.Control<QPushButton>("FontRenderGlyphButton")->click();
  EXPECT_EQ(d.fontPage->current().code, 0x42u);
  EXPECT_EQ(d.fontPage->glyph(), RenderCharacter(face, 12, false, false, U'B'));
  d.Control<QPushButton>("FontRenderAllButton")->click();
  code->setText(QStringLiteral("0061"));
  emit code->returnPressed();
  EXPECT_EQ(d.fontPage->glyph(), RenderCharacter(face, 12, false, false, U'a'));
}

// A C100 image whose font has three ranges, the middle one a single code, 0x40.
TEST(FontPageGui, TheIndexedLayoutOfC100Images) {
  firmgen::FirmwareSpec spec;
  spec.id = "DMOC100";
  spec.mode = "C100";
  spec.fonts = {{"Main", 10, {{0x20, 0x3F, 0}, {0x40, 0x40, 0}, {0x41, 0x5A, 6}}}};
  TablePagesWindow d(spec);
  ASSERT_TRUE(d.Select(QStringLiteral("Fonts\\Main")));
  auto* ranges = d.Control<QComboBox>("FontRangeCombo");
  // The single-code range is not listed, so the second entry is the third range, starting at 0x41,
  // and its first glyph is shown.
  ASSERT_EQ(ranges->count(), 2);  // a range of one code is not listed
  ranges->setCurrentIndex(1);
  EXPECT_EQ(d.fontPage->current().range.first, 0x41u);
  EXPECT_EQ(d.fontPage->glyph(), ToBitmap(d.demo.fonts.fonts[0].ranges[2].glyphs[0]));
}

// Font 12 at 800% on code 0047; a screenshot is saved when the named environment variable is set.
TEST(FontPageGui, ScreenshotOfTheFontPage) {
  TablePagesWindow d;
  ASSERT_TRUE(d.Select(QStringLiteral("Fonts\\Font 12")));
  d.Control<QComboBox>("FontZoomCombo")->setCurrentText(QStringLiteral("800%"));
  auto* code = d.Control<QLineEdit>("FontCodeEdit");
  code->setText(QStringLiteral("0047"));
  emit code->returnPressed();
  d.Screenshot("KORVAN_FONT_SCREENSHOT");
}

}  // namespace
}  // namespace korvan
