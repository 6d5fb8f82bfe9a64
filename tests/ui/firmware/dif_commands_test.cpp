// The change commands on the real main window's menus over the demo image: difference files
// written from a changed image with their undo files and the pending phone files, applied to the
// original and undone again, a broken file refused, and the S-record change export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/busy_guard.h"
#include "firmware/dif_file.h"
#include "ui/firmware/firmware_ui_fixture.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

// Fixture for the change commands; every test starts from a shown main window, and the images are
// opened through the File menu with the chooser answering.
class DifCommandsTest : public FirmwareUiTest {
 protected:
  // Show() waits for start-up, so the window has finished opening its command line before a test
  // triggers any menu command.
  void SetUp() override { Show(); }

  // Returns the image's bytes from 0 up to usedEnd() as a string, so two snapshots compare with ==
  // and the difference shows in gtest's output.
  std::string Used() {
    const FirmwareImage& image = firmware->Session().image();
    const auto bytes = *image.View(0, image.usedEnd());
    return std::string(bytes.begin(), bytes.end());
  }
  // Writes through the open image, as an edit would, so imageModified() turns true; the ASSERT
  // only leaves this helper, and the calling test goes on after a failure.
  void Change(std::uint64_t offset, std::string_view bytes) {
    ASSERT_TRUE(firmware->Session().image().ImageWriteBytes(
        offset, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  }
  // Opens `path` again, dropping the changes of the open image.
  void Reopen(const fs::path& path) {
    // A modified image makes the open ask about its changes first; the queued No answers that box,
    // so the reopen drops the changes instead of waiting on an unanswered box.
    if (firmware->Session().image().imageModified()) prompter.answers.push_back(id::No);
    OpenWithMenu(path);
    ASSERT_TRUE(firmware->BinaryImageOpen());
    ASSERT_FALSE(firmware->Session().image().imageModified());
  }
  // Gives an empty string when no box was shown, so it can be streamed into failure messages at
  // any point.
  std::string LastBox() { return prompter.boxes.empty() ? std::string() : prompter.boxes.back().text; }
};

TEST_F(DifCommandsTest, ADifferenceFileAppliesToTheOriginalAndItsUndoFileRestoresIt) {
  OpenWithMenu(Demo());
  ASSERT_TRUE(firmware->BinaryImageOpen());
  const std::string original = Used();
  Change(0x100, "\x11\x22\x33\x44");
  Change(0x2001, "\x99");
  Change(original.size() - 8, "ABCDEFGH");
  const std::string changed = Used();
  ASSERT_NE(changed, original);
  // The phone file is queued before the command runs, so the difference file written next has to
  // carry it and pendingFilesInDif has to turn true.
  firmware->Pending().pendingPhoneFiles.push_back({"/Other/note.txt", {'h', 'i'}});

  const fs::path dif = home.path() / "changes.dif";
  chooser.paths.push_back(dif);
  // One chooser answer gives both files: the undo file is named from the chosen path with
  // "_cancel" before the extension.
  Trigger(kTagCreateDifFiles);
  ASSERT_TRUE(fs::exists(dif)) << LastBox();
  ASSERT_TRUE(fs::exists(home.path() / "changes_cancel.dif"));
  EXPECT_EQ(prompter.boxes.back().flags & mb::IconMask, mb::IconInformation);
  EXPECT_TRUE(firmware->Pending().pendingFilesInDif);
  // The difference file carries the phone file; the undo file does not.
  const std::string difBytes = testing::ReadFile(dif);
  const std::string undoBytes = testing::ReadFile(home.path() / "changes_cancel.dif");
  ASSERT_GE(difBytes.size(), kDifHeaderSize);
  EXPECT_EQ(difBytes.substr(0, 4), kDifPlain);
  EXPECT_EQ(static_cast<unsigned char>(difBytes[28]), 4u);
  EXPECT_EQ(static_cast<unsigned char>(undoBytes[28]), 3u);
  EXPECT_NE(difBytes.find("/Other/note.txt"), std::string::npos);

  // Reopen drops the edits, so the difference file is applied to the unchanged image.
  Reopen(Demo());
  EXPECT_EQ(Used(), original);
  chooser.paths.push_back(dif);
  Trigger(kTagApplyDifFile);
  // The count is the sum of the three edits above: 4 bytes at 0x100, 1 at 0x2001 and 8 at the end,
  // which makes 13.
  EXPECT_NE(LastBox().find("13 bytes applied"), std::string::npos) << LastBox();
  EXPECT_EQ(Used(), changed);
  EXPECT_TRUE(firmware->Session().image().imageModified());

  // The undo file is applied on top of the changed image and has to bring back the original bytes.
  chooser.paths.push_back(home.path() / "changes_cancel.dif");
  Trigger(kTagApplyDifFile);
  EXPECT_EQ(Used(), original);
}

TEST_F(DifCommandsTest, ADifferenceFileOutsideTheImageIsRefusedWithABoxAndChangesNothing) {
  OpenWithMenu(Demo());
  ASSERT_TRUE(firmware->BinaryImageOpen());
  const FirmwareImage& image = firmware->Session().image();
  const std::string original = Used();
  const std::vector<std::uint8_t> bytes(16, 0xAB);
  // A good block first, then one past the buffer: nothing of the file may go in.
  std::string file = DifHeader(2);
  ASSERT_TRUE(WriteNordBlock(file, bytes, 0, false, 16, image.baseAddress).ok);
  // This block starts 8 bytes before the end of the image's capacity and holds 16 bytes, so its
  // last 8 bytes fall past the buffer.
  ASSERT_TRUE(WriteNordBlock(file, bytes, 0, false, 16,
                             static_cast<std::uint32_t>(image.baseAddress + image.capacity() - 8)).ok);
  const fs::path bad = home.path() / "bad.dif";
  testing::WriteFile(bad, file);
  chooser.paths.push_back(bad);
  Trigger(kTagApplyDifFile);
  EXPECT_EQ(prompter.boxes.back().flags & mb::IconMask, mb::IconError);
  EXPECT_NE(LastBox().find("outside the image"), std::string::npos) << LastBox();
  // The first block was in range, yet it must not be written either: the file is checked whole
  // before any byte goes in.
  EXPECT_EQ(Used(), original);
  EXPECT_FALSE(image.imageModified());

  // A block below the base address is refused the same way.
  if (image.baseAddress >= 16) {
    std::string below = DifHeader(1);
    ASSERT_TRUE(WriteNordBlock(below, bytes, 0, false, 16, image.baseAddress - 16).ok);
    testing::WriteFile(bad, below);
    chooser.paths.push_back(bad);
    Trigger(kTagApplyDifFile);
    EXPECT_NE(LastBox().find("below the image's base address"), std::string::npos) << LastBox();
    EXPECT_EQ(Used(), original);
  }
  // A file cut off inside a block.
  testing::WriteFile(bad, file.substr(0, file.size() - 3));
  chooser.paths.push_back(bad);
  Trigger(kTagApplyDifFile);
  EXPECT_NE(LastBox().find("truncated"), std::string::npos) << LastBox();
  EXPECT_EQ(Used(), original);
  EXPECT_FALSE(image.imageModified());
}

TEST_F(DifCommandsTest, AnSRecordImageExportsItsChangedRecordsBesideItsOwnFile) {
  OpenWithMenu(Demo("demo.s3"));
  ASSERT_TRUE(firmware->SRecordImageOpen());
  ASSERT_TRUE(Enabled(kTagExportSRecordPatch));
  Change(0x40, "\x5A");
  const fs::path target = home.path() / "demo_changes.s3";
  chooser.paths.push_back(target);
  Trigger(kTagExportSRecordPatch);
  // The suggested name must differ from the image's own file, so accepting the default cannot
  // overwrite it.
  EXPECT_NE(chooser.requests.back().initialName, "demo.s3");
  ASSERT_TRUE(fs::exists(target)) << LastBox();
  const std::string text = testing::ReadFile(target);
  EXPECT_EQ(text.substr(0, 16), "S00600004844521B");
  EXPECT_NE(text.find("S705A002000058"), std::string::npos);
  const std::string undo = testing::ReadFile(home.path() / "demo_changes_cancel.s3");
  EXPECT_EQ(undo.substr(0, 16), "S00600004844521B");
  // One changed record in each file.
  auto records = [](const std::string& t) {
    std::size_t n = 0;
    // Counts lines that begin with "S3" after a newline; the header line opens the file and has no
    // newline before it, so it is never counted.
    for (std::size_t at = t.find("\nS3"); at != std::string::npos; at = t.find("\nS3", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(records(undo), 1u);
  EXPECT_GE(records(text), 1u);
  // The image's own file is never the target.
  chooser.paths.push_back(Demo("demo.s3"));
  Trigger(kTagExportSRecordPatch);
  EXPECT_EQ(prompter.boxes.back().flags & mb::IconMask, mb::IconWarning);
}

TEST_F(DifCommandsTest, ChangeFilesStartInTheImagesFolderThenWhereTheyWereLastWritten) {
  OpenWithMenu(Demo());
  Change(0x100, "\x01");
  const fs::path elsewhere = home.path() / "changes";
  fs::create_directories(elsewhere);
  chooser.paths.push_back(elsewhere / "one.dif");
  Trigger(kTagCreateDifFiles);
  ASSERT_TRUE(fs::exists(elsewhere / "one.dif")) << LastBox();
  // The first request starts in the image's folder, with a name made from the image's stem and the
  // ".dif" extension.
  EXPECT_EQ(chooser.requests.back().initialFolder, Demo().parent_path());
  EXPECT_EQ(chooser.requests.back().initialName, "demo.dif");
  // No path is queued, so the chooser cancels; the request it got still shows the folder of the
  // last file written.
  Trigger(kTagCreateDifFiles);  // cancelled
  EXPECT_EQ(chooser.requests.back().initialFolder, elsewhere);
  // The image's own Save starts beside the file it saves.
  Trigger(kTagSaveFirmware);
  EXPECT_EQ(chooser.requests.back().initialFolder, Demo().parent_path());
}

TEST_F(DifCommandsTest, TheSRecordExportShowsItsProgressBar) {
  OpenWithMenu(Demo("demo.s3"));
  ASSERT_TRUE(firmware->SRecordImageOpen());
  Change(0x40, "\x5A");
  // Clears the events of the open, so front() is the export's first event.
  progress.events.clear();
  chooser.paths.push_back(home.path() / "bar.s3");
  Trigger(kTagExportSRecordPatch);
  ASSERT_TRUE(fs::exists(home.path() / "bar.s3")) << LastBox();
  ASSERT_FALSE(progress.events.empty());
  EXPECT_EQ(progress.events.front().kind, 'S');
  // The bar's maximum is the size of the S-record file on disk, not the size of the image.
  EXPECT_EQ(progress.events.front().maximum, static_cast<long long>(fs::file_size(Demo("demo.s3"))));
  EXPECT_EQ(progress.events.back().kind, 'H');
  EXPECT_FALSE(progress.visible);
}

TEST_F(DifCommandsTest, WithAPhoneConnectedOrWhileBusyTheChangeCommandsDoNothing) {
  OpenWithMenu(Demo());
  ASSERT_TRUE(firmware->BinaryImageOpen());
  Change(0x100, "\x01");
  const std::size_t requests = chooser.requests.size();
  const std::size_t boxes = prompter.boxes.size();
  // Trigger asserts that the action is enabled, so in phone mode and while busy the commands stay
  // enabled and it is the command itself that does nothing.
  firmware->Hooks().phoneMode = [] { return true; };
  chooser.paths.push_back(home.path() / "phone.dif");
  Trigger(kTagCreateDifFiles);
  // Phone mode is reset before the busy case, so each case alone has to stop the command.
  firmware->Hooks().phoneMode = {};
  {
    // The guard marks the application busy only until this block ends.
    BusyGuard busy(app->Busy());
    Trigger(kTagCreateDifFiles);
  }
  EXPECT_EQ(chooser.requests.size(), requests);
  EXPECT_EQ(prompter.boxes.size(), boxes);
  EXPECT_FALSE(fs::exists(home.path() / "phone.dif"));
}

}  // namespace
}  // namespace korvan
