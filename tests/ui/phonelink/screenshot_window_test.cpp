// The screenshot window against the simulated phone: the capture decodes to the frame the phone
// wrote, the phone's file goes only after a good download, the BMP saved reads back the same in
// ImageMagick, and every failure ends with a clear box and leaves the phone's file in place.
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "phone_program_fixture.h"
#include "platform/program_folder.h"
#include "support/control_table.h"

namespace korvan {
namespace {

using testing::ControlRow;
using testing::kDisabled;

// Converts to RGB888 first so that every source format yields the same 24-bit values. pixel()
// returns a QRgb with the alpha in its top byte, which the 0xFFFFFF mask drops so the result
// compares with the Bitmap the frame was built from.
Bitmap FromQImage(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  Bitmap b(rgb.width(), rgb.height());
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) b.SetPixel(x, y, rgb.pixel(x, y) & 0xFFFFFF);
  return b;
}

// The pixels of a picture file as ImageMagick reads them.
Bitmap MagickPixels(const std::filesystem::path& file, int width, int height) {
  const std::filesystem::path rgb = file.string() + ".rgb";
  EXPECT_EQ(testing::RunCommand("convert '" + file.string() + "' -depth 8 rgb:'" + rgb.string() + "'"), 0);
  const std::string bytes = testing::ReadFile(rgb);
  Bitmap b(width, height);
  // A full dump holds three bytes per pixel, so a 128x160 picture gives 61440 bytes. On any other
  // size the failure is recorded and a blank bitmap is returned, so the caller's comparison fails
  // as well.
  if (bytes.size() != static_cast<std::size_t>(width) * height * 3) {
    ADD_FAILURE() << "ImageMagick read " << bytes.size() << " bytes";
    return b;
  }
  // The dump goes straight into b.rgb, so the comparison only holds while Bitmap keeps its pixels
  // row by row as R, G, B bytes, the order of ImageMagick's rgb: output.
  b.rgb.assign(bytes.begin(), bytes.end());
  return b;
}

// The window is built hidden. Copy and Save start disabled because there is no capture yet, and
// the size and button positions are pinned to exact pixels.
TEST(ScreenshotWindowGui, ControlTable) {
  QWidget owner;
  ScreenshotWindow* w = NewScreenshotWindow(&owner);
  EXPECT_EQ(w->objectName(), "ScreenshotWindow");
  EXPECT_TRUE(w->isHidden());
  const ControlRow rows[] = {
      {"ShotInfoLabel", "QLabel", "ScreenshotWindow", 0},
      {"ShotPanel", "QFrame", "ScreenshotWindow", 0},
      {"ShotImage", "QLabel", "ShotPanel", 0},
      {"ShotSizeCaption", "QLabel", "ScreenshotWindow", 0},
      {"ShotSizeLabel", "QLabel", "ScreenshotWindow", 0},
      {"TakeShotButton", "QPushButton", "ScreenshotWindow", 0},
      {"CopyShotButton", "QPushButton", "ScreenshotWindow", kDisabled},
      {"SaveShotButton", "QPushButton", "ScreenshotWindow", kDisabled},
      {"CloseShotButton", "QPushButton", "ScreenshotWindow", 0},
  };
  testing::ExpectControls(w, rows);
  EXPECT_EQ(w->size(), QSize(368, 385));
  EXPECT_EQ(w->TakeShotButton->geometry(), QRect(256, 128, 105, 25));
  EXPECT_EQ(w->CloseShotButton->geometry().top(), 248);
}

// model and framing choose the simulated phone, folder is where it writes screenshot.raw, and
// width, height and bpp shape the frame MakeKorvanFrame builds.
struct CaptureCase {
  const char* model;
  sim::Framing framing;
  const char* folder;
  int width, height, bpp;
};

class ScreenshotCapture : public testing::PhoneProgramTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(ScreenshotCapture, DecodesTheFrameErasesThePhoneFileAndSavesABmp) {
  const CaptureCase c = GetParam();
  const testing::KorvanFrame frame = testing::MakeKorvanFrame(c.width, c.height, c.bpp);
  StartPhone(c.model, c.framing);
  // The phone is configured after StartPhone and before the program starts and connects, so the
  // first capture already uses this folder and frame.
  phone.Configure([&](sim::PhoneConfig& p) {
    p.screenshotFolder = c.folder;
    p.screenFrame = frame.bytes;
  });
  StartProgram();
  Connect();
  const std::string phoneFile = std::string(c.folder) + "/screenshot.raw";
  const std::filesystem::path bmp = home / "shot.bmp";

  bool ran = false;
  // runWindow replaces the window's own run. The whole session happens inside this hook, and the
  // checks after Trigger see its result.
  program->Screenshots().runWindow = [&](ScreenshotWindow& w) {
    ran = true;
    EXPECT_EQ(w.ShotSizeLabel->text(), QString("%1x%2").arg(c.width).arg(c.height));
    const ShotPanelRect panel = ShotPanelFor(c.width, c.height);
    EXPECT_EQ(w.ShotPanel->geometry(), QRect(panel.left, panel.top, panel.width, panel.height));
    // For the 176-wide models the panel's corner is also pinned to (40, 106), so an error in
    // ShotPanelFor itself is caught as well.
    if (c.width == 176) {
      EXPECT_EQ(w.ShotPanel->geometry().topLeft(), QPoint(40, 106));
    }
    EXPECT_FALSE(w.SaveShotButton->isEnabled());

    // The click runs the whole capture before it returns. Afterwards there is no box, the image
    // has the frame's size and pixels, and the phone's screenshot.raw is already gone.
    w.TakeShotButton->click();
    EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
    EXPECT_TRUE(w.TakeShotButton->isEnabled());
    ASSERT_FALSE(w.ShotImage->pixmap().isNull());
    EXPECT_EQ(w.ShotImage->size(), QSize(c.width, c.height));
    EXPECT_EQ(FromQImage(w.ShotImage->pixmap().toImage()), frame.picture);
    EXPECT_FALSE(phone.HasFile(phoneFile));

    w.CopyShotButton->click();
    EXPECT_EQ(FromQImage(QGuiApplication::clipboard()->image()), frame.picture);
    // The chooser answers the save dialog from this queue, so the path has to be queued before
    // Save is clicked.
    chooser.paths.push_back(bmp);
    w.SaveShotButton->click();
    w.CloseShotButton->click();
  };
  Trigger(kTagScreenshot);
  ASSERT_TRUE(ran);
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
  // Save asked for exactly one path, and its default extension was bmp.
  ASSERT_EQ(chooser.requests.size(), 1u);
  EXPECT_EQ(chooser.requests[0].defaultExtension, "bmp");
  // The ImageMagick read-back runs only where convert is installed; elsewhere the check is
  // skipped.
  if (testing::HaveProgram("convert")) {
    EXPECT_EQ(MagickPixels(bmp, c.width, c.height), frame.picture);
  }
  EXPECT_TRUE(program->App().Window("ScreenshotWindow")->isHidden());

  // The phone's folder is back where it was, and the download is gone from the temp folder.
  EXPECT_EQ(Fm().state().CurrentDir, "/");
  EXPECT_EQ(phone.currentFolder(), "/");
  EXPECT_EQ(Fm().state().PhoneBusy, 0);
  // The download goes through temp.raw in the process's temp folder, which must not survive a
  // capture.
  EXPECT_FALSE(std::filesystem::exists(ProcessTempFolder() / "temp.raw"));
  const auto log = phone.commandLog();
  // The order is checked from the capture command on: the first AT+FSFR read after AT+SOS must
  // come before the first AT+FSFE erase. This is what proves the phone's file goes only after it
  // was read.
  const auto sos = std::find(log.begin(), log.end(), "AT+SOS");
  ASSERT_NE(sos, log.end());
  const auto read = std::find_if(sos, log.end(), [](const std::string& l) { return l.rfind("AT+FSFR=", 0) == 0; });
  const auto erase = std::find_if(sos, log.end(), [](const std::string& l) { return l.rfind("AT+FSFE=", 0) == 0; });
  ASSERT_NE(read, log.end());
  ASSERT_NE(erase, log.end());
  EXPECT_LT(read - log.begin(), erase - log.begin());
}

// Each case is named from its dimensions, depth and index, for example "128x160x16_0" for the
// first one.
INSTANTIATE_TEST_SUITE_P(
    Frames, ScreenshotCapture,
    ::testing::Values(CaptureCase{"SGH-X100", sim::Framing::Plain, "/Pictures", 128, 160, 16},
                      CaptureCase{"SGH-D500", sim::Framing::D500, "/Shots", 176, 220, 18},
                      CaptureCase{"SGH-E2", sim::Framing::Easy2, "/Shots", 176, 220, 16},
                      CaptureCase{"SGH-E3", sim::Framing::Easy2, "/Shots", 128, 160, 18}),
    [](const ::testing::TestParamInfo<CaptureCase>& info) {
      return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "x" +
             std::to_string(info.param.bpp) + "_" + std::to_string(info.index);
    });

class ScreenshotFailures : public testing::PhoneProgramTest {};

TEST_F(ScreenshotFailures, EachEndsWithAClearBoxAndLeavesThePhoneFile) {
  const testing::KorvanFrame frame = testing::MakeKorvanFrame(128, 160, 16);
  StartPhone("SGH-X100");
  StartProgram();
  Connect();
  // A short command timeout lets the "silence on the read" case fail within a second.
  Fm().SetTimeoutMs(1000);
  const std::string phoneFile = "/Pictures/screenshot.raw";

  // box is a piece of the last box's text, icon is compared with the box flags under mb::IconMask,
  // and reconnects says whether the failure must cost exactly one ATZ reset.
  struct Case {
    const char* what;
    std::string screen;      // what AT+SOS writes
    std::string folder;      // where it writes it
    std::vector<sim::Fault> faults;
    const char* box;         // a text of the last box
    unsigned icon;
    bool reconnects;
  };
  // One byte short of a full frame, which must end in the "too short" box.
  const std::string shortFrame = frame.bytes.substr(0, frame.bytes.size() - 1);
  const Case cases[] = {
      {"file elsewhere", frame.bytes, "/Shots", {}, "wrote no screenshot", mb::IconWarning, false},
      {"short frame", shortFrame, "/Pictures", {}, "too short", mb::IconError, false},
      {"CME error on the read", frame.bytes, "/Pictures", {sim::Fault("AT+FSFR", sim::FaultKind::CmeError, 2000)},
       "could not be read", mb::IconError, false},
      {"CME error on the capture", frame.bytes, "/Pictures", {sim::Fault("AT+SOS", sim::FaultKind::CmeError, 7)},
       "did not take a screenshot", mb::IconError, false},
      {"silence on the read", frame.bytes, "/Pictures", {sim::Fault("AT+FSFR", sim::FaultKind::Silence)},
       "stopped answering", mb::IconError, true},
  };
  // Counts every ATZ in the command log; the count before a case is subtracted from the count
  // after it to get that case's resets.
  auto resets = [&] {
    const auto log = phone.commandLog();
    return std::count(log.begin(), log.end(), "ATZ");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    phone.Configure([&](sim::PhoneConfig& p) {
      p.screenshotFolder = c.folder;
      p.screenFrame = c.screen;
    });
    for (const sim::Fault& f : c.faults) phone.AddFault(f);
    prompter.boxes.clear();
    const auto atzBefore = resets();
    bool taken = false;
    program->Screenshots().runWindow = [&](ScreenshotWindow& w) {
      w.TakeShotButton->click();
      // taken is true only when the window shows a picture after the click, which no failing case
      // may do.
      taken = w.ShotImage->pixmap().isNull() == false;
      EXPECT_TRUE(w.TakeShotButton->isEnabled());
      EXPECT_FALSE(w.SaveShotButton->isEnabled());
      w.CloseShotButton->click();
    };
    Trigger(kTagScreenshot);
    EXPECT_FALSE(taken);
    ASSERT_FALSE(prompter.boxes.empty());
    EXPECT_NE(prompter.boxes.back().text.find(c.box), std::string::npos) << BoxTexts();
    EXPECT_EQ(prompter.boxes.back().flags & mb::IconMask, c.icon);
    // The file the phone wrote is still there (a refused capture leaves the one before it, the same).
    EXPECT_EQ(phone.GetFile(c.folder + "/screenshot.raw").value_or("?"), c.screen);
    EXPECT_EQ(resets() - atzBefore, c.reconnects ? 1 : 0);
    if (c.reconnects) {
      EXPECT_NE(BoxTexts().find("link to the phone was lost"), std::string::npos) << BoxTexts();
    }
    // After every case the program is still in phone mode, not busy, and in the root folder, so
    // the next case starts from the same state.
    EXPECT_TRUE(Fm().state().PhoneMode);
    EXPECT_EQ(Fm().state().PhoneBusy, 0);
    EXPECT_EQ(Fm().state().CurrentDir, "/");
  }
  // The next capture works.
  phone.Configure([&](sim::PhoneConfig& p) {
    p.screenshotFolder = "/Pictures";
    p.screenFrame = frame.bytes;
  });
  prompter.boxes.clear();
  program->Screenshots().runWindow = [&](ScreenshotWindow& w) {
    w.TakeShotButton->click();
    EXPECT_EQ(w.ShotBitmap, frame.picture);
  };
  Trigger(kTagScreenshot);
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
  EXPECT_FALSE(phone.HasFile(phoneFile));
}

// Without Connect the Screenshot action is disabled. Calling SetupScreenshotWindow directly opens
// no window and shows no box.
TEST_F(ScreenshotFailures, NoPhoneNoWindow) {
  StartProgram();
  EXPECT_FALSE(Main().ActionByTag(kTagScreenshot)->isEnabled());
  bool ran = false;
  program->Screenshots().runWindow = [&](ScreenshotWindow&) { ran = true; };
  program->Screenshots().SetupScreenshotWindow();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(prompter.boxes.empty());
}

}  // namespace
}  // namespace korvan
