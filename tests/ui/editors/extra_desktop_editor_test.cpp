// The idle-screen editor over a description with a layout section: items shown and written,
// alignment, files opened, saved and sent to the phone.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>

#include "editors/ui/extra_desktop_editor.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/header_captions.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

struct EditorFixture {
  testing::TempDir dir;
  DescriptionLibrary library;
  ExtraDesktopSettings settings;
  testing::ScriptedPrompter prompter;
  testing::FakeFileChooser chooser;
  // Each recorded upload keeps the file's contents as read when the editor made the call, followed
  // by the folder and name that it passed.
  std::vector<std::tuple<std::string, std::string, std::string>> uploads;  // bytes, folder, name
  // The fake upload returns this value, so a test can turn the next send into a failure by
  // changing it first.
  Status uploadResult = Status::Ok();
  std::unique_ptr<ExtraDesktopEditor> editor;

  // Builds a one-file library whose layout section declares a 64-byte file and three items. It
  // points the editor's context at this fixture's fakes, then loads the layout so that every test
  // starts with rows already listed.
  EditorFixture() {
    DescriptionFile file;
    // Clock has an offset of 100 and a vis of 40, together with x, y, font and a format; Name has
    // no x; Keys carries the rect colour 0x2040A0 that the preview test later finds at the bottom
    // of the screen.
    file.lines = {"<bin id=\"DMOA100\">", "</bin>",
                  "<extradesktop filename=\"/setting/idle/idledisplay.cfg\" size=\"64\">",
                  "<param title=\"Clock\" type=\"time\" ofs=\"100\" vis=\"40\" x=\"1\" y=\"2\" font=\"3\" format=\"4;24 h=0,12 h=1\">",
                  "<param title=\"Name\" ofs=\"16\" vis=\"0\" text=\"Korvan\">",
                  "<param title=\"Keys\" type=\"softkeys\" ofs=\"32\" vis=\"0\" rect=\"0,0x2040A0\">", "</extradesktop>"};
    library.files.push_back(file);
    ExtraDesktopContext ctx;
    ctx.library = &library;
    ctx.settings = &settings;
    ctx.chooser = &chooser;
    ctx.prompter = &prompter;
    ctx.programFolder = dir.path();
    // The callback reads the local file while the editor is still sending, so the bytes it records
    // are what the editor wrote for that send, even if the file is removed afterwards.
    ctx.upload = [this](const fs::path& local, const std::string& folder, const std::string& name) {
      uploads.emplace_back(testing::ReadFile(local), folder, name);
      return uploadResult;
    };
    // With a null parent the editor is a top-level window, which show() can display on its own.
    editor = std::make_unique<ExtraDesktopEditor>(nullptr, ctx);
    EXPECT_TRUE(editor->LoadExtraDesktopLayout());
    editor->SetActive(true);
    editor->show();
  }
  // Making a row current is what loads that item into the editor's controls; rows follow the order
  // of the param lines.
  void Select(int row) { editor->itemList()->setCurrentItem(editor->itemList()->topLevelItem(row)); }
  // Reads one byte of the editor's block at an absolute offset in the layout file.
  int Byte(std::size_t at) const { return editor->block().bytes[at]; }
};

// Walks the clock's controls through the bytes they write, then checks the preview and the display
// choice.
TEST(ExtraDesktopEditorGui, ItemsAlignmentAndTheUsedLength) {
  EditorFixture f;
  ASSERT_EQ(f.editor->itemList()->topLevelItemCount(), 3);
  // Before any edit, the used length is the section's declared size of 64.
  EXPECT_EQ(f.editor->block().used, 64u);
  f.Select(0);
  EXPECT_TRUE(f.editor->xEdit()->isEnabled());
  // Checking the clock's visibility writes 1 at byte 140, its offset 100 plus its vis 40, and used
  // grows from 64 to 144 so that it covers that byte.
  f.editor->visibleCheck()->setChecked(true);
  EXPECT_EQ(f.Byte(140), 1);
  EXPECT_EQ(f.editor->block().used, 144u);
  // With this alignment an x of 0 is stored as 255 at byte 101, one past the item's offset.
  f.editor->alignCombo()->setCurrentIndex(2);  // right, margin 0
  f.editor->xEdit()->setValue(0);
  EXPECT_EQ(f.Byte(101), 255);
  // Centre stores 128 in that same byte, leaves x with nothing to set, and shows in column 2 of
  // the row.
  f.editor->alignCombo()->setCurrentIndex(1);
  EXPECT_EQ(f.Byte(101), 128);
  EXPECT_FALSE(f.editor->xEdit()->isEnabled());
  EXPECT_EQ(f.editor->itemList()->topLevelItem(0)->text(2), QStringLiteral("centre"));
  // y is written to byte 102 and the font index to byte 103; font choice 8 is listed as "16 bold"
  // in column 4.
  f.editor->yEdit()->setValue(40);
  EXPECT_EQ(f.Byte(102), 40);
  f.editor->fontCombo()->setCurrentIndex(8);
  EXPECT_EQ(f.Byte(103), 8);
  EXPECT_EQ(f.editor->itemList()->topLevelItem(0)->text(4), QStringLiteral("16 bold"));
  // An item without x keeps its x controls off.
  f.Select(1);
  EXPECT_FALSE(f.editor->xEdit()->isEnabled());
  EXPECT_FALSE(f.editor->alignCombo()->isEnabled());
  // The preview: the status strip on top, the bar of the shown soft keys at the bottom.
  f.Select(2);
  f.editor->visibleCheck()->setChecked(true);
  // The first display gives a 128-pixel-high preview: white at the top of column 60, and the Keys
  // colour 0x2040A0 at row 110 once that item is visible.
  const Bitmap& shot = f.editor->preview();
  EXPECT_EQ(shot.height, 128);
  EXPECT_EQ(shot.Pixel(60, 0), 0xFFFFFFu);
  EXPECT_EQ(shot.Pixel(60, 110), 0x2040A0u);
  // Choosing the second display stores "128x160" in the settings, makes the preview 160 high and
  // caps y at 159, the last row.
  f.editor->displayCombo()->setCurrentIndex(1);
  EXPECT_EQ(f.editor->preview().height, 160);
  EXPECT_EQ(f.settings.display, "128x160");
  EXPECT_EQ(f.editor->yEdit()->maximum(), 159);
}

// Lengthens the clock's choices and adds a Date item, reloads, and requires that no caption or
// cell text is cut off at the window's default size.
TEST(ExtraDesktopEditorGui, AtItsDefaultSizeNoColumnCaptionIsClipped) {
  EditorFixture f;
  // Choices as long as a real layout's.
  std::string& clock = f.library.files[0].lines[3];
  // Replaces everything from format=" to the end of the line, closing bracket included, with
  // longer choice names.
  clock.replace(clock.find("format=\""), std::string::npos, "format=\"4;24 hours=0,12 hours=1\">");
  // The Date item goes in before Name, at line index 4; the reload below sees it because the
  // editor reads the same library object.
  f.library.files[0].lines.insert(f.library.files[0].lines.begin() + 4,
                                  "<param title=\"Date\" type=\"date\" ofs=\"120\" vis=\"0\" x=\"1\" y=\"2\" "
                                  "font=\"3\" format=\"4;31/12/2025=0,2025-12-31=1\">");
  ASSERT_TRUE(f.editor->LoadExtraDesktopLayout());
  // Hiding, showing and handling pending events lets the columns take their sizes before they are
  // measured.
  f.editor->hide();
  f.editor->show();
  QApplication::processEvents();
  QTreeWidget* list = f.editor->itemList();
  ASSERT_EQ(list->columnCount(), 7);
  // An empty join means no caption is clipped; the window width is printed when the check fails.
  EXPECT_EQ(testing::ClippedCaptions(*list->header()).join(", ").toStdString(), "") << f.editor->width();
  // Every item's texts fit as well as the captions do.
  ASSERT_EQ(list->topLevelItem(0)->text(6), QStringLiteral("24 hours"));
  EXPECT_EQ(testing::ClippedRowTexts(*list).join(", ").toStdString(), "") << f.editor->width();
  // A screenshot is saved only when the environment variable names a target file.
  if (const char* out = std::getenv("KORVAN_SCREENSHOT")) {
    EXPECT_TRUE(f.editor->grab().save(QString::fromLocal8Bit(out), "PNG"));
  }
}

// Opens an oversized file, saves it, sends it twice (once succeeding, once failing) and then tries
// a file that does not exist.
TEST(ExtraDesktopEditorGui, FilesOpenSaveAndGoToThePhone) {
  EditorFixture f;
  // 70000 bytes, with a 1 at the clock's visibility byte 140; after opening, the block holds only
  // 65536 of them.
  std::string big(70000, '\0');
  big[140] = 1;
  testing::WriteFile(f.dir / "idle.cfg", big);
  f.chooser.paths.push_back(f.dir / "idle.cfg");
  f.editor->ExtraDesktopOpenClick();
  EXPECT_EQ(f.editor->block().used, 65536u);
  // The first row is selected again after the open and shows the visibility read from the file.
  EXPECT_TRUE(f.editor->visibleCheck()->isChecked());  // the first row is shown again
  f.chooser.paths.push_back(f.dir / "saved.cfg");
  f.editor->ExtraDesktopSaveAsClick();
  EXPECT_EQ(fs::file_size(f.dir / "saved.cfg"), 65536u);
  f.editor->uploadButton()->click();
  ASSERT_EQ(f.uploads.size(), 1u);
  EXPECT_EQ(std::get<0>(f.uploads[0]).size(), 65536u);
  // The section's filename "/setting/idle/idledisplay.cfg" is split into the folder and the name
  // that the upload receives.
  EXPECT_EQ(std::get<1>(f.uploads[0]), "/setting/idle");
  EXPECT_EQ(std::get<2>(f.uploads[0]), "idledisplay.cfg");
  // Nothing named temp.cfg is left in the program folder after the send.
  EXPECT_FALSE(fs::exists(f.dir / "temp.cfg"));
  // The send says that it worked, and where the layout went.
  ASSERT_EQ(f.prompter.boxes.size(), 1u);
  // Masking with 0xF0 keeps only the icon part of the box flags.
  EXPECT_EQ(f.prompter.boxes[0].flags & 0xF0, mb::IconInformation);
  EXPECT_EQ(f.prompter.boxes[0].text, "The layout was sent to the phone as \"/setting/idle/idledisplay.cfg\".");
  f.prompter.boxes.clear();
  // A send that fails says so, and only that.
  f.uploadResult = Status::Fail("No phone is connected.");
  f.editor->uploadButton()->click();
  ASSERT_EQ(f.prompter.boxes.size(), 1u);
  EXPECT_EQ(f.prompter.boxes[0].flags & 0xF0, mb::IconError);
  EXPECT_EQ(f.prompter.boxes[0].text, "The layout could not be sent to the phone: No phone is connected.");
  f.prompter.boxes.clear();
  // A file that is not there: an error naming it, the block as it was.
  EXPECT_FALSE(f.editor->LoadIdleLayoutFile(f.dir / "missing.cfg"));
  ASSERT_EQ(f.prompter.boxes.size(), 1u);
  EXPECT_NE(f.prompter.boxes[0].text.find("missing.cfg\""), std::string::npos);
  EXPECT_EQ(f.editor->block().used, 65536u);
}

// Only the library is set in the context; with no layout section the load reports false and lists
// no rows.
TEST(ExtraDesktopEditorGui, NoLayoutSectionNoWindow) {
  DescriptionLibrary empty;
  ExtraDesktopContext ctx;
  ctx.library = &empty;
  ExtraDesktopEditor editor(nullptr, ctx);
  EXPECT_FALSE(editor.LoadExtraDesktopLayout());
  EXPECT_EQ(editor.itemList()->topLevelItemCount(), 0);
}

}  // namespace
}  // namespace korvan
