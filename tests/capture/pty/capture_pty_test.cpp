// The capture over a real pseudo-terminal against the simulated phone, through SerialDevice.
#include <gtest/gtest.h>

#include <chrono>

#include "capture/byte_channel.h"
#include "capture/capture_fakes.h"
#include "capture/capture_session.h"
#include "capture/capture_texts.h"
#include "phoneproto/raw_frame.h"
#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"
#include "simphone/test_frame.h"
#include "support/fixtures.h"

namespace snapvale {
namespace {

namespace sim = korvan::sim;

// The model list the capture reads from screenshot.rxt: each phone entry gives a model name, its
// screenshot folder, width, height and bits per pixel. Only the SGH-D500 entry carries gen="D500",
// and the tests pair that model with D500 framing and the others with plain framing.
const char* kModelList =
    "<screenshot>\n"
    "<phone model=\"SGH-X100\" path=\"/shots\" width=\"128\" height=\"160\" bpp=\"16\">\n"
    "<phone model=\"SGH-D500\" path=\"/Other\" width=\"176\" height=\"220\" bpp=\"18\" gen=\"D500\">\n"
    "<phone model=\"SGH-FULL\" path=\"/\" width=\"240\" height=\"320\" bpp=\"18\">\n"
    "</screenshot>\n";

// Each test runs the whole capture against a SimPhone served over a pseudo-terminal. The phone and
// the UI are members, so a test can set faults before Run and afterwards inspect both what the
// phone received and what the UI recorded.
class PtyCapture : public ::testing::Test {
 protected:
  // Written before every test into the temporary folder, whose path Run hands to ScreenCapture.
  void SetUp() override { korvan::testing::WriteFile(dir / "screenshot.rxt", kModelList); }

  // The block size defaults to 512, the size the whole-capture test counts its acknowledgments by;
  // the folder is also created on the simulated phone so the screenshot file has a place to live.
  void PhoneIs(const std::string& model, const std::string& folder, std::string frame,
               sim::Framing framing = sim::Framing::Plain, std::size_t block = 512) {
    phone.Configure([&](sim::PhoneConfig& c) {
      c.model = model;
      c.screenshotFolder = folder;
      c.screenFrame = std::move(frame);
      c.framing = framing;
      c.blockSize = block;
    });
    phone.MakeFolder(folder);
  }

  CaptureOutcome Run() {
    // A fresh pseudo-terminal per call, torn down when Run returns, so a test that calls Run twice
    // gets two separate ports.
    sim::PtyPhone pty(phone);
    korvan::Status started = pty.Start();
    // EXPECT, not ASSERT: a failed start is reported and the capture is still attempted.
    EXPECT_TRUE(started) << started.message;
    // Waits for silence pass five times faster; nothing here depends on how long they take.
    testing::FastClock clock(5);
    // ScreenCapture opens the port itself through OpenSerialChannel, reports to ui and reads the
    // model list from the fixture's folder.
    ScreenCapture capture(ui, clock, OpenSerialChannel, dir / "screenshot.rxt");
    CaptureOutcome out = capture.Run(pty.slavePath(), "115200");
    return out;
  }

  void ExpectPattern(int w, int h, int bpp) {
    korvan::Bitmap b = korvan::DecodeRawFrame(ui.frame, w, h, bpp, korvan::RawFrameVariant::Snapvale);
    ASSERT_EQ(b.width, w);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const sim::PatternPixel p = sim::PatternAt(x, y, w, h);
        // Expected 0xRRGGBB for the pattern pixel. At 18 bpp each 6-bit channel is shifted left by
        // 2, so r6 = 63 gives 252. At 16 bpp red and blue keep their top 5 bits and are shifted
        // left by 3, so r6 = 63 gives 31 << 3 = 248, while green still uses all 6 bits.
        const std::uint32_t want = bpp == 18 ? ((p.r6 << 2) << 16) | ((p.g6 << 2) << 8) | (p.b6 << 2)
                                             : (((p.r6 >> 1) << 3) << 16) | ((p.g6 << 2) << 8) | ((p.b6 >> 1) << 3);
        // Mismatches are counted rather than asserted pixel by pixel, so a wrong picture gives one
        // failure instead of thousands.
        if (b.Pixel(x, y) != want) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }

  korvan::testing::TempDir dir;
  sim::SimPhone phone;
  testing::RecordingUi ui;
};

TEST_F(PtyCapture, WholeCaptureExactBytesPictureAndErasedFile) {
  const std::string frame = sim::MakeTestFrame(128, 160, 16);
  PhoneIs("SGH-X100", "/shots", frame);
  CaptureOutcome out = Run();
  ASSERT_TRUE(out.drawn) << ui.lastStatus();
  std::string expected =
      "ATZ\r\nAT+CGMI\r\nAT+CGMM\r\nAT+SOS\r\nAT+FSCD=\"/shots\"\r\nAT+FSFR=-1,\"screenshot.raw\"\r\n";
  // The loop adds size / 512 + 1 acknowledgments, rounding down: a 1000-byte frame would expect
  // two and a 1024-byte frame three.
  for (std::size_t i = 0; i <= frame.size() / 512; ++i) expected += "##>\r\n";
  expected += "AT+FSFE=-1,\"screenshot.raw\"\r\n";
  EXPECT_EQ(phone.received(), expected);
  EXPECT_EQ(phone.commandLog().front(), "ATZ");
  ExpectPattern(128, 160, 16);
  // The file is erased only after a good capture; the failure tests below check that it stays on
  // the phone.
  EXPECT_FALSE(phone.HasFile("/shots/screenshot.raw"));
  EXPECT_EQ(ui.lastStatus(), text::kDone);
  // After a finished capture, the model shown goes back to the idle text.
  EXPECT_EQ(ui.models.back(), text::kIdleModel);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PtyCapture, D500WithOneDigitAndTenDigitBlockCrcs) {
  // The first block's data is made to have CRC 7, the second's a CRC with its top bit set.
  std::string frame = sim::MakeTestFrame(176, 220, 18);
  const std::size_t block = 500;
  const std::string b0 = sim::WithCrc32(frame.substr(0, block - 4), 7);
  // 0xFEDCBA98 is 4275878552 in decimal: ten digits, and above the signed 32-bit range. The CRC of
  // 7 is a single digit.
  const std::string b1 = sim::WithCrc32(frame.substr(block, block - 4), 0xFEDCBA98u);
  // Both blocks are put back in place, so the phone serves the adjusted frame and the check below
  // compares the received bytes with it byte for byte.
  frame.replace(0, block, b0);
  frame.replace(block, block, b1);
  PhoneIs("SGH-D500", "/Other", frame, sim::Framing::D500, block);
  CaptureOutcome out = Run();
  ASSERT_TRUE(out.drawn) << ui.lastStatus();
  EXPECT_EQ(std::string(ui.frame.begin(), ui.frame.end()), frame);
  EXPECT_EQ(ui.frameBpp, 18);
  EXPECT_FALSE(phone.HasFile("/Other/screenshot.raw"));
}

TEST_F(PtyCapture, LineFramedAndFixedWidthBlockHeaders) {
  for (bool d500 : {false, true})
    for (bool line : {false, true}) {
      SCOPED_TRACE(std::string(d500 ? "D500" : "plain") + (line ? " line header" : " fixed header"));
      const int w = d500 ? 176 : 128, h = d500 ? 220 : 160, bpp = d500 ? 18 : 16;
      PhoneIs(d500 ? "SGH-D500" : "SGH-X100", d500 ? "/Other" : "/shots", sim::MakeTestFrame(w, h, bpp),
              d500 ? sim::Framing::D500 : sim::Framing::Plain, 500);
      phone.Configure([&](sim::PhoneConfig& c) { c.lineBlockHeader = line; });
      testing::RecordingUi fresh;
      // The capture reports into the member ui, so swapping in a fresh recorder clears the
      // previous pass's statuses, boxes and frame.
      std::swap(ui, fresh);
      ASSERT_TRUE(Run().drawn) << ui.lastStatus() << (ui.boxes.empty() ? "" : " " + ui.boxes[0].text);
      EXPECT_TRUE(ui.boxes.empty());
      ExpectPattern(w, h, bpp);
    }
}

TEST_F(PtyCapture, AQuotedCommaBlockHeaderIsABadReply) {
  for (bool d500 : {false, true}) {
    PhoneIs(d500 ? "SGH-D500" : "SGH-X100", d500 ? "/Other" : "/shots",
            sim::MakeTestFrame(d500 ? 176 : 128, d500 ? 220 : 160, d500 ? 18 : 16),
            d500 ? sim::Framing::D500 : sim::Framing::Plain, 500);
    // The block header carries a quoted field with a comma inside and no closing quote; both
    // framings must reject it as a bad reply.
    phone.AddFault({"AT+FSFR", sim::FaultKind::BlockHeader, 0, 2, "+FSFR: 1,\"a,b,"});
    testing::RecordingUi fresh;
    std::swap(ui, fresh);
    EXPECT_FALSE(Run().drawn) << d500;
    EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kBadReply}) << d500;
    // frameW stays -1 when nothing was handed to the UI for drawing.
    EXPECT_EQ(ui.frameW, -1);
    EXPECT_TRUE(phone.HasFile(d500 ? "/Other/screenshot.raw" : "/shots/screenshot.raw"));
  }
}

TEST_F(PtyCapture, WholeFileCrcMismatchDrawsNothingAndErasesNothing) {
  PhoneIs("SGH-X100", "/shots", sim::MakeTestFrame(128, 160, 16));
  phone.AddFault({"AT+FSFR", sim::FaultKind::FlipByte, 0, 20000});
  CaptureOutcome out = Run();
  EXPECT_FALSE(out.drawn);
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kChecksum});
  EXPECT_TRUE(phone.HasFile("/shots/screenshot.raw"));
}

TEST_F(PtyCapture, D500BlockCrcMismatch) {
  PhoneIs("SGH-D500", "/Other", sim::MakeTestFrame(176, 220, 18), sim::Framing::D500, 500);
  phone.AddFault({"AT+FSFR", sim::FaultKind::BlockCrc, 0, 3, "123"});
  EXPECT_FALSE(Run().drawn);
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kChecksum});
}

TEST_F(PtyCapture, CmeError2000OnTheRead) {
  PhoneIs("SGH-X100", "/shots", sim::MakeTestFrame(128, 160, 16));
  phone.AddFault({"AT+FSFR", sim::FaultKind::CmeError, 2000});
  EXPECT_FALSE(Run().drawn);
  // The box text is derived from the phone's error code, here CME error 2000, including its fixed
  // wording and double space.
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{"Ошибка:  Файл не найден."});
}

TEST_F(PtyCapture, OversizedLengthsAreRefused) {
  PhoneIs("SGH-X100", "/shots", sim::MakeTestFrame(128, 160, 16));
  // The announced size is above what the capture accepts, so it stops before sending any "##>",
  // which the next check proves; the second half repeats this for a block length.
  phone.AddFault({"AT+FSFR", sim::FaultKind::AnnounceSize, 307201});
  EXPECT_FALSE(Run().drawn);
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kBadReply});
  EXPECT_EQ(phone.received().find("##>"), std::string::npos);

  // A fresh recorder, so the second box is not mixed with the first.
  testing::RecordingUi fresh;
  std::swap(ui, fresh);
  phone.AddFault({"AT+FSFR", sim::FaultKind::BlockLength, 99999, 2});
  EXPECT_FALSE(Run().drawn);
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kBadReply});
}

TEST_F(PtyCapture, EchoOffEndsWithoutAModel) {
  PhoneIs("SGH-X100", "/shots", sim::MakeTestFrame(128, 160, 16));
  // Without command echo, the capture never settles on a model and reports that.
  phone.Configure([](sim::PhoneConfig& c) { c.echo = false; });
  EXPECT_FALSE(Run().drawn);
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kNoModel});
}

TEST_F(PtyCapture, OkBeforeTheHeader) {
  PhoneIs("SGH-X100", "/shots", sim::MakeTestFrame(128, 160, 16));
  // An OK arrives before the read's header; the capture reports a checksum error and draws
  // nothing.
  phone.AddFault({"AT+FSFR", sim::FaultKind::EarlyOk});
  EXPECT_FALSE(Run().drawn);
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kChecksum});
  EXPECT_EQ(ui.frameW, -1);
}

TEST_F(PtyCapture, EchoEndedByABareLfOrCr) {
  for (const char* end : {"\n", "\r"}) {
    PhoneIs("SGH-X100", "/shots", sim::MakeTestFrame(128, 160, 16));
    // echoEnd changes only the line end sent after the echoed command.
    phone.Configure([&](sim::PhoneConfig& c) { c.echoEnd = end; });
    testing::RecordingUi fresh;
    std::swap(ui, fresh);
    ASSERT_TRUE(Run().drawn) << ui.lastStatus();
    EXPECT_EQ(ui.models.front(), "SGH-X100");
    ExpectPattern(128, 160, 16);
  }
}

TEST_F(PtyCapture, AHangUpMidReadIsSeenAtOnceAndReported) {
  PhoneIs("SGH-X100", "/shots", sim::MakeTestFrame(128, 160, 16));
  phone.AddFault({"AT+FSFR", sim::FaultKind::HangUpAfterBlocks, 5});
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(Run().drawn);
  // The hang-up shows on the descriptor; nothing waits out the 5 s limit (1 s on this clock).
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kNoAnswerBox});
  EXPECT_TRUE(phone.HasFile("/shots/screenshot.raw"));
}

TEST_F(PtyCapture, AFullBufferFrameFitsExactly) {
  // 240 x 320 at 18 bpp with 4096-byte blocks: the received frame must fill the raw frame buffer
  // to the last byte.
  PhoneIs("SGH-FULL", "/", sim::MakeTestFrame(240, 320, 18), sim::Framing::Plain, 4096);
  CaptureOutcome out = Run();
  ASSERT_TRUE(out.drawn) << ui.lastStatus();
  EXPECT_EQ(ui.frame.size(), korvan::kRawFrameBufferBytes);
  ExpectPattern(240, 320, 18);
}

}  // namespace
}  // namespace snapvale
