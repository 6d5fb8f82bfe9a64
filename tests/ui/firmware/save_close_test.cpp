/*
 * Drives the real main window through fixture helpers while a scripted prompter answers each
 * message box from its queued answers and a scripted chooser returns queued paths, an empty path
 * queue standing for a cancelled dialog. The tests change one byte of an opened image. They then
 * check that closing the window, closing the image or opening another image asks Yes/No/Cancel
 * only when the image is modified. They also check that Save and Save As write where the chooser
 * points, that reopening shows the change, and how the window title follows the image's name and a
 * connected phone's model.
 */
#include <QStatusBar>
#include <QTest>
#include <algorithm>
#include <set>
#include <span>

#include "core/program_main.h"
#include "core/ui/app_title.h"
#include "firmware_ui_fixture.h"

namespace korvan {
namespace {

// A byte inside the first picture's pixels, changed by the tests as an editor would.
constexpr std::uint64_t kChangedOffset = 0x1000;

// Writes the byte and then calls MarkModified, so each caller starts its close or save checks from
// a modified image; if the write fails, ASSERT_TRUE returns only from this helper, not from the
// calling test.
void ChangeByte(FirmwareImage& image, std::uint8_t value) {
  const std::uint8_t b[1] = {value};
  ASSERT_TRUE(image.ImageWriteBytes(kChangedOffset, std::span<const std::uint8_t>(b, 1)));
  image.MarkModified();
}

// Cancel on the window's close must leave window, image, panel, tree and title as they were; the
// second close, answered No, must shut the window and drop the image without writing it.
TEST_F(FirmwareUiTest, ClosingTheWindowWithAModifiedImageCancelKeepsItNoClosesIt) {
  Show();
  OpenWithMenu(Demo());
  ChangeByte(firmware->Session().image(), 0x5A);
  ASSERT_TRUE(Main().isVisible());

  // The prompter takes one queued answer for each box it shows.
  prompter.answers = {id::Cancel};
  // QWidget::close returns false when the close was refused, which is what Cancel must produce.
  EXPECT_FALSE(Main().close());
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_NE(prompter.boxes[0].text.find("demo.bin"), std::string::npos) << prompter.boxes[0].text;
  // Masking with ButtonMask keeps only the button set, so icon bits in the flags do not affect the
  // comparison.
  EXPECT_EQ(prompter.boxes[0].flags & mb::ButtonMask, mb::YesNoCancel);
  EXPECT_TRUE(Main().isVisible());
  EXPECT_TRUE(firmware->BinaryImageOpen());
  EXPECT_TRUE(firmware->Session().image().imageModified());
  EXPECT_TRUE(PanelShown());
  EXPECT_EQ(Tree().topLevelItemCount(), 1);
  EXPECT_EQ(Title(), AppTitle("demo.bin"));

  prompter.answers = {id::No};
  EXPECT_TRUE(Main().close());
  EXPECT_EQ(prompter.boxes.size(), 2u);
  EXPECT_FALSE(Main().isVisible());
  EXPECT_FALSE(firmware->BinaryImageOpen());
  EXPECT_FALSE(firmware->Session().image().hasBuffer());
  // No: nothing was written, and the settings file names the last image.
  EXPECT_NE(static_cast<unsigned char>(testing::ReadFile(Demo())[kChangedOffset]), 0x5Au);
  EXPECT_EQ(prompter.boxes.size(), 2u);
  // Only the open asked the chooser: No closes without a save dialog.
  EXPECT_TRUE(chooser.requests.size() == 1u);
  const std::string ini = testing::ReadFile(home.path() / "Korvan.ini");
  EXPECT_NE(ini.find("LastOpenedFile=" + Demo().string()), std::string::npos) << ini;
  // The program's close plays the exit sound, not the image's close sound.
  EXPECT_EQ(std::count(sounds.played.begin(), sounds.played.end(), UiSound::BinClose), 0);
}

// The same three answers through File > Close: Cancel keeps the image, Yes with no chooser path
// queued cancels the save dialog and still keeps it, and only No closes it.
TEST_F(FirmwareUiTest, FileCloseAsksForAModifiedImage) {
  Show();
  OpenWithMenu(Demo());
  // A status text set here lets the end of the test check that closing the image clears it.
  Main().SetStatusText(1, "Gradient 16 bpp");
  ChangeByte(firmware->Session().image(), 0x11);

  prompter.answers = {id::Cancel};
  Trigger(kTagCloseFirmware);
  EXPECT_TRUE(firmware->BinaryImageOpen());
  EXPECT_TRUE(PanelShown());
  EXPECT_TRUE(Enabled(kTagSaveFirmware));

  // Yes, then cancelling the save dialog, keeps it open as well.
  prompter.answers = {id::Yes};
  Trigger(kTagCloseFirmware);
  EXPECT_TRUE(firmware->BinaryImageOpen());
  EXPECT_EQ(chooser.requests.size(), 2u);  // the open's and the cancelled save's

  prompter.answers = {id::No};
  Trigger(kTagCloseFirmware);
  // Three boxes for three close attempts: the Yes whose save dialog was cancelled added no box of
  // its own.
  EXPECT_EQ(prompter.boxes.size(), 3u);
  EXPECT_FALSE(firmware->BinaryImageOpen());
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(Title(), AppTitle());
  EXPECT_EQ(Main().StatusText(1), QString());
  EXPECT_FALSE(Enabled(kTagSaveFirmware));
  EXPECT_FALSE(Enabled(kTagSaveFirmwareAs));
  EXPECT_FALSE(Enabled(kTagCloseFirmware));
  // Unlike closing the window in the first test, closing only the image plays the image's close
  // sound.
  EXPECT_EQ(sounds.played.back(), UiSound::BinClose);
  EXPECT_TRUE(Main().isVisible());
}

// With no change made, neither closing nor reopening shows a box, so prompter.boxes stays empty
// throughout.
TEST_F(FirmwareUiTest, AnUnmodifiedImageClosesWithoutAQuestion) {
  Show();
  OpenWithMenu(Demo());
  Trigger(kTagCloseFirmware);
  EXPECT_TRUE(prompter.boxes.empty());
  EXPECT_FALSE(firmware->BinaryImageOpen());
  // Opening again asks nothing either.
  OpenWithMenu(Demo());
  EXPECT_TRUE(prompter.boxes.empty());
  EXPECT_TRUE(firmware->BinaryImageOpen());
}

// Opening a second file over a modified one asks first; Cancel must neither open the S-record file
// nor lose the unsaved byte still held in memory.
TEST_F(FirmwareUiTest, OpeningAnotherImageOverAModifiedOneAsksFirstAndCancelKeepsIt) {
  Show();
  OpenWithMenu(Demo());
  ChangeByte(firmware->Session().image(), 0x22);
  prompter.answers = {id::Cancel};
  OpenWithMenu(Demo("demo.s3"));
  EXPECT_EQ(prompter.boxes.size(), 1u);
  EXPECT_TRUE(firmware->BinaryImageOpen());
  EXPECT_FALSE(firmware->SRecordImageOpen());
  EXPECT_EQ(Title(), AppTitle("demo.bin"));
  EXPECT_EQ(firmware->Session().image().ImageReadU8(kChangedOffset), 0x22);
}

// One row of the parameterised save test: which demo file is opened, which command saves it and
// what the chooser answers.
struct SaveCase {
  const char* name;
  const char* file;   // opened
  int command;        // the save command
  const char* saveAs; // the name the dialog answers ("" = the opened file)
};

// Lets GoogleTest print a case by its name in failure messages.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveReopenTest : public FirmwareUiTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveReopenTest, SaveThenReopenShowsTheChange) {
  const SaveCase& c = GetParam();
  Show();
  OpenWithMenu(Demo(c.file));
  ASSERT_TRUE(firmware->BinaryImageOpen());
  const std::uint8_t before = *firmware->Session().image().ImageReadU8(kChangedOffset);
  // XOR with the nonzero 0xA5 always yields a different byte, so the later read proves the save:
  // 0x00 becomes 0xA5, 0xFF becomes 0x5A.
  const std::uint8_t changed = static_cast<std::uint8_t>(before ^ 0xA5);
  ChangeByte(firmware->Session().image(), changed);

  // Dereferencing saveAs tests its first character, so the empty name used by the plain Save cases
  // targets the opened file.
  const std::filesystem::path target = *c.saveAs ? Demo(c.saveAs) : Demo(c.file);
  // The chooser is queued even for plain Save, because that save also goes through the dialog, as
  // the check on initialName below shows.
  chooser.paths.push_back(target);
  // Ok dismisses the information box that reports the save.
  prompter.answers = {id::Ok};
  Trigger(c.command);
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].flags & mb::IconMask, mb::IconInformation) << prompter.boxes[0].text;
  EXPECT_NE(prompter.boxes[0].text.find(target.filename().string()), std::string::npos);
  EXPECT_FALSE(firmware->Session().image().imageModified());
  EXPECT_TRUE(firmware->BinaryImageOpen());
  // The save proposed the opened file.
  EXPECT_EQ(chooser.requests.back().initialName, std::string(c.file));

  // Closing now asks nothing; the reopened file has the change and its tree.
  Trigger(kTagCloseFirmware);
  // Still the single save box: a saved image closes without a question.
  EXPECT_EQ(prompter.boxes.size(), 1u);
  OpenWithMenu(target);
  ASSERT_TRUE(firmware->BinaryImageOpen()) << (prompter.boxes.empty() ? "" : prompter.boxes.back().text);
  EXPECT_EQ(firmware->Session().image().ImageReadU8(kChangedOffset), changed);
  EXPECT_FALSE(firmware->Session().image().imageModified());
  EXPECT_EQ(Tree().topLevelItem(0)->text(0), QStringLiteral("BIN (DMOA100)"));
  EXPECT_EQ(Title(), AppTitle(target.filename().string()));
}

// The name generator turns each case's name field into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Cases, SaveReopenTest,
                         ::testing::Values(SaveCase{"RawWithF2", "demo.bin", kTagSaveFirmware, ""},
                                           SaveCase{"SRecordWithToolbar", "demo.s3", kTagToolbarSave, ""},
                                           SaveCase{"RawSaveAs", "demo.bin", kTagSaveFirmwareAs, "copy.bin"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Save As must put the change only into the copy: the opened file reads back unchanged, and the
// copy has the same size and the same bytes up to the changed offset.
TEST_F(FirmwareUiTest, SaveAsLeavesTheOpenedFileAsItWas) {
  Show();
  OpenWithMenu(Demo());
  const std::string original = testing::ReadFile(Demo());
  ChangeByte(firmware->Session().image(), 0x77);
  chooser.paths.push_back(Demo("copy.bin"));
  Trigger(kTagSaveFirmwareAs);
  EXPECT_EQ(testing::ReadFile(Demo()), original);
  const std::string copy = testing::ReadFile(Demo("copy.bin"));
  ASSERT_EQ(copy.size(), original.size());
  EXPECT_EQ(static_cast<unsigned char>(copy[kChangedOffset]), 0x77u);
  EXPECT_EQ(copy.substr(0, kChangedOffset), original.substr(0, kChangedOffset));
}

TEST_F(FirmwareUiTest, TheTitleKeepsTheImagesNameWhileThePhoneSideNamesItsModel) {
  Show();
  OpenWithMenu(Demo());
  const std::string withImage = AppTitle("demo.bin");
  SetTitlePhone(&Main(), "SGH-X100");
  // A connected phone's model is appended in brackets after the image's title, and CurrentAppTitle
  // agrees with the window.
  EXPECT_EQ(Title(), withImage + " - [SGH-X100]");
  EXPECT_EQ(CurrentAppTitle().toStdString(), Title());
  // The phone link closed: the image is still open and still named.
  SetTitlePhone(&Main(), {});
  EXPECT_EQ(Title(), withImage);
  // The image closed while a phone is connected: the phone's model stays.
  SetTitlePhone(&Main(), "SGH-X100");
  Trigger(kTagCloseFirmware);
  // With no image left, the model takes the place of the image's name.
  EXPECT_EQ(Title(), AppTitle("SGH-X100"));
  SetTitlePhone(&Main(), {});
  EXPECT_EQ(Title(), AppTitle());
}

// After Save As into another folder, Save proposes the new name and folder, and the next save goes
// to the copy, not to the file first opened.
TEST_F(FirmwareUiTest, SaveAsRenamesWhatTheTitleAndSaveName) {
  Show();
  OpenWithMenu(Demo());
  ChangeByte(firmware->Session().image(), 0x66);
  const std::filesystem::path copies = home.path() / "copies";
  std::filesystem::create_directories(copies);
  chooser.paths.push_back(copies / "copy.bin");
  Trigger(kTagSaveFirmwareAs);
  EXPECT_EQ(Title(), AppTitle("copy.bin"));
  ChangeByte(firmware->Session().image(), 0x67);
  // No path is queued, so this save's dialog is cancelled; only the request it made is inspected.
  Trigger(kTagSaveFirmware);  // cancelled
  EXPECT_EQ(chooser.requests.back().initialName, "copy.bin");
  EXPECT_EQ(chooser.requests.back().initialFolder, copies);
  // Saved under the new name again, the file opened first is left as it was.
  const std::string opened = testing::ReadFile(Demo());
  chooser.paths.push_back(copies / "copy.bin");
  Trigger(kTagSaveFirmware);
  EXPECT_EQ(static_cast<unsigned char>(testing::ReadFile(copies / "copy.bin")[kChangedOffset]), 0x67u);
  EXPECT_EQ(testing::ReadFile(Demo()), opened);
  EXPECT_EQ(Title(), AppTitle("copy.bin"));
}

// Two chooser requests, the menu open and the cancelled toolbar open; no box appears and the open
// image stays.
TEST_F(FirmwareUiTest, ToolbarOpenAndTheChooserCancelledChangeNothing) {
  Show();
  OpenWithMenu(Demo());
  Trigger(kTagToolbarOpen);  // no path queued: the dialog is cancelled
  EXPECT_TRUE(prompter.boxes.empty());
  EXPECT_TRUE(firmware->BinaryImageOpen());
  EXPECT_EQ(Title(), AppTitle("demo.bin"));
  EXPECT_EQ(chooser.requests.size(), 2u);
}

}  // namespace
}  // namespace korvan
