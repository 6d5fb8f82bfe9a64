/*
 * Runs ScreenCapture against a simulated phone and checks the bytes sent, the frame passed to the
 * recording UI, boxes, statuses and whether the phone keeps its file. Before each test the fixture
 * writes a model list into a temporary folder, and every capture reads its entries from there. Run
 * goes the whole way from opening the port: ATZ, maker and model queries, AT+SOS, change folder,
 * read, erase. ReadFile and the scripted-channel tests call only PhoneReadFile, after attaching a
 * channel and model values by hand. AddFault bends one command's reply, and the last two tests
 * cover the reply parsers on their own.
 */
#include "capture/capture_session.h"

#include <gtest/gtest.h>

#include "capture/capture_fakes.h"
#include "capture/capture_texts.h"
#include "platform/prompter.h"
#include "phoneproto/raw_frame.h"
#include "simphone/sim_phone.h"
#include "simphone/test_frame.h"
#include "support/fixtures.h"

namespace snapvale {
namespace {

namespace sim = korvan::sim;
using testing::FakeClock;
using testing::RecordingUi;
using testing::SimChannel;

// The list's first line must open with <screenshot>, and a model attribute may name several
// phones. The D500 entry sets the D500 block reading and the E700 entry sets PIMS mode. SGH-BIG,
// at 320 wide, does not fit the 240 x 320 area and is used to test that refusal.
const char* kModelList =
    "<screenshot>\r\n"
    "<phone model=\"SGH-X100,SGH-X105\" path=\"/shots\" width=\"128\" height=\"160\" bpp=\"16\">\r\n"
    "<phone model=\"SGH-D500\" path=\"/Other\" width=\"176\" height=\"220\" bpp=\"18\" gen=\"D500\">\r\n"
    "<phone model=\"SGH-E700\" path=\"/\" width=\"128\" height=\"128\" bpp=\"16\" mode=\"PIMS\">\r\n"
    "<phone model=\"SGH-BIG\" path=\"/\" width=\"320\" height=\"240\" bpp=\"16\">\r\n"
    "</screenshot>\r\n";

// Each search resumes one character past the last hit, so overlapping hits count. The tests use it
// to count the "##>" acknowledgements the phone received.
std::size_t Count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

class Capture : public ::testing::Test {
 protected:
  // This runs before every test, because every capture built by MakeCapture reads its model
  // entries from this file.
  void SetUp() override { korvan::testing::WriteFile(dir / "screenshot.rxt", kModelList); }

  // A phone of `model` whose screen is the test pattern of that model's entry.
  void PhoneIs(const std::string& model, int w, int h, int bpp, const std::string& folder,
               sim::Framing framing = sim::Framing::Plain) {
    // The lambda captures by reference and runs inside Configure, so the caller's arguments are
    // still alive while it reads them.
    phone->Configure([&](sim::PhoneConfig& c) {
      c.model = model;
      c.screenshotFolder = folder;
      c.framing = framing;
      c.screenFrame = sim::MakeTestFrame(w, h, bpp);
    });
    // The folder is created so that AT+FSCD to it succeeds. A case that passes a folder other than
    // the model's path makes the change fail instead.
    phone->MakeFolder(folder);
  }

  ScreenCapture MakeCapture() {
    // The opener records the port and speed it is asked for before it checks portOpens, so the
    // test can read them back even when opening fails.
    return ScreenCapture(ui, clock, [this](const std::string& port, int speed, SerialOpenError& why) -> std::unique_ptr<ByteChannel> {
      openedPort = port;
      openedSpeed = speed;
      if (!portOpens) {
        why = openError;
        return nullptr;
      }
      // Each opened channel is a new SimChannel over the same phone. Unless a test replaces
      // `phone`, what the phone received builds up across runs.
      return std::make_unique<SimChannel>(*phone, clock);
    }, dir / "screenshot.rxt");
  }

  // The capture is local, so each Run starts with fresh capture state, while ui, phone and clock
  // carry over.
  CaptureOutcome Run(const std::string& baud = "115200") {
    ScreenCapture capture = MakeCapture();
    return capture.Run("/dev/ttySIM", baud);
  }

  // Reads one file with the steps alone (no AT+SOS).
  bool ReadFile(const std::string& name, bool d500, std::vector<std::uint8_t>& data, std::size_t piece = 0,
                bool randomPieces = false) {
    // Each call replaces the previous capture. ui is shared, so boxes from earlier calls in the
    // same test stay recorded, and the CME test relies on that.
    capture_ = std::make_unique<ScreenCapture>(MakeCapture());
    // piece and randomPieces go straight to SimChannel, which splits the phone's replies into
    // chunks of that size, fixed or random.
    capture_->AttachChannel(std::make_unique<SimChannel>(*phone, clock, piece, randomPieces));
    korvan::ScreenshotModel v;
    // Only genD500 is set: it picks the D500 block form with its per-block CRC. Every other model
    // value stays at its default.
    v.genD500 = d500;
    capture_->SetModelValues(v);
    return capture_->PhoneReadFile(name, data);
  }

  korvan::testing::TempDir dir;
  FakeClock clock;
  RecordingUi ui;
  std::unique_ptr<sim::SimPhone> phone = std::make_unique<sim::SimPhone>();
  bool portOpens = true;
  SerialOpenError openError = SerialOpenError::Busy;
  std::string openedPort;
  int openedSpeed = 0;
  // Keeps the capture built by ReadFile or by a test, so its channel and model values last for the
  // PhoneReadFile call.
  std::unique_ptr<ScreenCapture> capture_;
};

TEST_F(Capture, WholeCaptureSendsTheExactBytesDrawsTheFrameAndErasesTheFile) {
  PhoneIs("SGH-X100", 128, 160, 16, "/shots");
  CaptureOutcome out = Run();
  ASSERT_TRUE(out.drawn) << ui.lastStatus();
  const std::string frame = sim::MakeTestFrame(128, 160, 16);
  // Rounds up to whole 512-byte blocks: a 1000-byte file gives (1000 + 511) / 512 = 2.
  const std::size_t blocks = (frame.size() + 511) / 512;
  std::string expected =
      "ATZ\r\nAT+CGMI\r\nAT+CGMM\r\nAT+SOS\r\nAT+FSCD=\"/shots\"\r\nAT+FSFR=-1,\"screenshot.raw\"\r\n";
  // i runs to blocks inclusive, giving blocks + 1 acknowledgements: one for the header line and
  // one per block.
  for (std::size_t i = 0; i <= blocks; ++i) expected += "##>\r\n";
  expected += "AT+FSFE=-1,\"screenshot.raw\"\r\n";
  EXPECT_EQ(phone->received(), expected);
  EXPECT_EQ(std::string(ui.frame.begin(), ui.frame.end()), frame);
  EXPECT_EQ(ui.frameW, 128);
  EXPECT_EQ(ui.frameH, 160);
  EXPECT_EQ(ui.frameBpp, 16);
  // The erase command comes only after a frame was read and drawn, so the file should be gone.
  EXPECT_FALSE(phone->HasFile("/shots/screenshot.raw"));
  EXPECT_EQ(ui.lastStatus(), text::kDone);
  EXPECT_TRUE(ui.boxes.empty());
  // The first model shown is the one the phone reported, and the last is the idle text once the
  // run ends.
  EXPECT_EQ(ui.models.front(), "SGH-X100");
  EXPECT_EQ(ui.models.back(), text::kIdleModel);
  EXPECT_EQ(ui.events.front(), "busy");
  EXPECT_EQ(ui.events.back(), "idle");
  EXPECT_FALSE(ui.progressVisible);
  EXPECT_EQ(openedPort, "/dev/ttySIM");
  EXPECT_EQ(openedSpeed, 115200);
  // The decoded picture is the pattern.
  korvan::Bitmap b = korvan::DecodeRawFrame(ui.frame, 128, 160, 16, korvan::RawFrameVariant::Snapvale);
  auto p = sim::PatternAt(100, 7, 128, 160);
  // Red and blue are reduced from the pattern's six bits to five, then moved to the top of their
  // byte; green keeps six bits shifted up by two. For r6 = 63: 63 >> 1 = 31, and 31 << 3 = 248.
  EXPECT_EQ(b.Pixel(100, 7), (((p.r6 >> 1) << 3) << 16) | ((p.g6 << 2) << 8) | ((p.b6 >> 1) << 3));
}

TEST_F(Capture, EchoEndingCrCrLfIsReadToo) {
  PhoneIs("SGH-X100", 128, 160, 16, "/shots");
  phone->Configure([](sim::PhoneConfig& c) { c.echoCrCrLf = true; });
  EXPECT_TRUE(Run().drawn);
}

TEST_F(Capture, PimsEntrySendsFsifAndD500EntryReadsD500Blocks) {
  PhoneIs("SGH-E700", 128, 128, 16, "/");
  ASSERT_TRUE(Run().drawn);
  // With the PIMS entry, AT+FSIF goes between AT+SOS and the folder change.
  EXPECT_NE(phone->received().find("AT+SOS\r\nAT+FSIF\r\nAT+FSCD=\"/\"\r\n"), std::string::npos);
  EXPECT_TRUE(phone->pimsMode());

  RecordingUi fresh;
  // Swapping in a fresh RecordingUi clears what was recorded. The phone stays, so its received
  // bytes still hold the first run.
  std::swap(ui, fresh);
  PhoneIs("SGH-D500", 176, 220, 18, "/Other", sim::Framing::D500);
  CaptureOutcome out = Run();
  ASSERT_TRUE(out.drawn) << ui.lastStatus();
  EXPECT_EQ(std::string(ui.frame.begin(), ui.frame.end()), sim::MakeTestFrame(176, 220, 18));
  // The gen="D500" entry must come back in the outcome's values.
  EXPECT_TRUE(out.values.genD500);
}

// The capture takes the blocks in both forms the phones frame them, with any trailer line.
TEST_F(Capture, BothBlockFramingsAndAnyTrailerGiveTheSameFrame) {
  struct Case {
    const char* model;
    int w, h, bpp;
    const char* folder;
    sim::Framing framing;
  };
  const Case models[] = {{"SGH-X100", 128, 160, 16, "/shots", sim::Framing::Plain},
                         {"SGH-D500", 176, 220, 18, "/Other", sim::Framing::D500}};
  for (const Case& m : models)
    for (bool line : {false, true})
      for (const char* trailer : {"#OK#\r\n", "\r\nEND\r\n"}) {
        // Two models, two header forms and two trailers give eight cases. The trace names the case
        // that failed.
        SCOPED_TRACE(std::string(m.model) + (line ? " line header, trailer " : " fixed header, trailer ") + trailer);
        // A new phone per case, so received bytes and files start empty.
        phone = std::make_unique<sim::SimPhone>();
        PhoneIs(m.model, m.w, m.h, m.bpp, m.folder, m.framing);
        phone->Configure([&](sim::PhoneConfig& c) {
          c.lineBlockHeader = line;
          c.blockTrailer = trailer;
          // 500 is not the usual 512, so the reader must follow each block's announced length
          // rather than a fixed size.
          c.blockSize = 500;
        });
        RecordingUi fresh;
        std::swap(ui, fresh);
        const CaptureOutcome out = Run();
        ASSERT_TRUE(out.drawn) << ui.lastStatus() << (ui.boxes.empty() ? "" : " " + ui.boxes[0].text);
        EXPECT_EQ(std::string(ui.frame.begin(), ui.frame.end()), sim::MakeTestFrame(m.w, m.h, m.bpp));
        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_EQ(ui.lastStatus(), text::kDone);
        EXPECT_FALSE(phone->HasFile(std::string(m.folder) + "/screenshot.raw"));
      }
}

// A block header the reader cannot take ends the capture with the bad-reply box: no picture, the
// phone's file stays.
TEST_F(Capture, AHostileBlockHeaderIsABadReply) {
  // Headers with an unclosed quote, a missing size, a negative size, a size above the largest
  // 64-bit value (18446744073709551615) and no fields at all.
  const char* headers[] = {"+FSFR: 1,\"a,b,", "+FSFR: \"5,", "+FSFR: 5,", "+FSFR: -5\r\n",
                           "+FSFR: 18446744073709551620,0,", "+FSFR:\r\n"};
  for (bool d500 : {false, true})
    for (const char* header : headers) {
      SCOPED_TRACE(std::string(header) + (d500 ? " D500" : " plain"));
      phone = std::make_unique<sim::SimPhone>();
      if (d500) PhoneIs("SGH-D500", 176, 220, 18, "/Other", sim::Framing::D500);
      else PhoneIs("SGH-X100", 128, 160, 16, "/shots");
      phone->AddFault({"AT+FSFR", sim::FaultKind::BlockHeader, 0, 1, header});
      RecordingUi fresh;
      std::swap(ui, fresh);
      EXPECT_FALSE(Run().drawn);
      EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kBadReply});
      EXPECT_EQ(ui.frameW, -1);
      EXPECT_FALSE(ui.progressVisible);
      EXPECT_EQ(ui.events.back(), "idle");
      EXPECT_EQ(Count(phone->received(), "##>"), 2u);  // the header's and block 0's, nothing after
      // The file is erased only after a good read, so a refused header leaves it on the phone.
      EXPECT_TRUE(phone->HasFile(std::string(d500 ? "/Other" : "/shots") + "/screenshot.raw"));
    }
}

TEST_F(Capture, D500BlocksWithOneDigitAndTenDigitCrcs) {
  // Block 0 carries CRC 7 (one digit: the data is all in the first L + 2 bytes), block 1 a CRC
  // with its top bit set (ten digits: nine data bytes are still missing after the first read).
  const std::string block0 = sim::WithCrc32(std::string(96, 'a'), 7);
  const std::string block1 = sim::WithCrc32(std::string(96, 'b'), 4'000'000'000u);
  // WithCrc32 appends bytes so the block has the chosen CRC. The asserts check that before the
  // read relies on it.
  ASSERT_EQ(sim::Crc32(block0), 7u);
  ASSERT_EQ(sim::Crc32(block1), 4000000000u);
  phone->Configure([](sim::PhoneConfig& c) {
    c.framing = sim::Framing::D500;
    c.blockSize = 100;
  });
  phone->PutFile("/f.raw", block0 + block1 + "tail");
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(ReadFile("f.raw", true, data)) << ui.lastStatus() << (ui.boxes.empty() ? "" : ui.boxes[0].text);
  EXPECT_EQ(std::string(data.begin(), data.end()), block0 + block1 + "tail");
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.progress, 0);  // reset to 0 at the end
  // 100 + 100 + 4 = 204: the two 100-byte blocks and "tail", so progressMax equals the file size.
  EXPECT_EQ(ui.progressMax, 204);
}

TEST_F(Capture, D500BlockCrcMismatchIsReportedOnceAtTheEnd) {
  phone->Configure([](sim::PhoneConfig& c) {
    c.framing = sim::Framing::D500;
    c.blockSize = 100;
  });
  // 300 bytes in 100-byte blocks is three blocks, plus the header's acknowledgement, which makes
  // the four counted below.
  phone->PutFile("/f.raw", std::string(300, 'z'));
  phone->AddFault({"AT+FSFR", sim::FaultKind::FlipByte, 0, 150});
  std::vector<std::uint8_t> data;
  EXPECT_FALSE(ReadFile("f.raw", true, data));
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kChecksum});
  EXPECT_EQ(Count(phone->received(), "##>"), 4u);  // every block was still fetched
  // On a checksum failure the read returns no data at all, not the blocks it got.
  EXPECT_TRUE(data.empty());
  EXPECT_FALSE(ui.progressVisible);
}

TEST_F(Capture, WholeFileCrcMismatchShowsNoPictureAndKeepsTheFile) {
  PhoneIs("SGH-X100", 128, 160, 16, "/shots");
  // With one byte changed, the whole-file CRC fails, so nothing is drawn and AT+FSFE is never
  // sent.
  phone->AddFault({"AT+FSFR", sim::FaultKind::FlipByte, 0, 1234});
  CaptureOutcome out = Run();
  EXPECT_FALSE(out.drawn);
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kChecksum});
  EXPECT_EQ(ui.boxes[0].icon, korvan::mb::IconError);
  EXPECT_EQ(ui.frameW, -1);
  EXPECT_TRUE(phone->HasFile("/shots/screenshot.raw"));
  EXPECT_EQ(phone->received().find("AT+FSFE"), std::string::npos);
}

TEST_F(Capture, CmeErrorsOnTheRead) {
  std::vector<std::uint8_t> data;
  EXPECT_FALSE(ReadFile("missing.raw", false, data));  // the phone says 2000
  phone->PutFile("/x.raw", "abc");
  phone->AddFault({"AT+FSFR", sim::FaultKind::CmeError, 5});
  EXPECT_FALSE(ReadFile("x.raw", false, data));
  // The boxes of both calls are here because ui is shared. Code 2000 has its own text; code 5 is
  // shown as its number.
  EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{"Ошибка:  Файл не найден.", "Ошибка:  5"}));
}

TEST_F(Capture, SizeAboveTheFrameBufferIsRefusedBeforeAnyBlock) {
  phone->PutFile("/x.raw", "abc");
  // The announced size is just past the frame buffer, so it is refused on the header and no "##>"
  // follows.
  phone->AddFault({"AT+FSFR", sim::FaultKind::AnnounceSize, 307201});
  std::vector<std::uint8_t> data;
  EXPECT_FALSE(ReadFile("x.raw", false, data));
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kBadReply});
  EXPECT_EQ(phone->received().find("##>"), std::string::npos);
  // A negative size and one far past the buffer are refused the same way.
  for (long long size : {-1LL, 99999999999LL}) {
    phone->AddFault({"AT+FSFR", sim::FaultKind::AnnounceSize, size});
    EXPECT_FALSE(ReadFile("x.raw", false, data)) << size;
  }
}

TEST_F(Capture, BlockLongerThanWhatRemainsIsRefused) {
  phone->PutFile("/x.raw", std::string(1000, 'q'));
  phone->AddFault({"AT+FSFR", sim::FaultKind::BlockLength, 600, 1});  // block 1: 488 remain
  std::vector<std::uint8_t> data;
  EXPECT_FALSE(ReadFile("x.raw", false, data));
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kBadReply});
  // The header and block 0 were acknowledged; the oversized block 1 was refused before its
  // acknowledgement.
  EXPECT_EQ(Count(phone->received(), "##>"), 2u);
}

TEST_F(Capture, D500BlockThatCannotFitTheBlockBufferIsRefused) {
  phone->Configure([](sim::PhoneConfig& c) {
    c.framing = sim::Framing::D500;
    // 1023 data bytes plus the CRC field cannot fit the block buffer. The 1022 case below fits
    // exactly.
    c.blockSize = 1023;
  });
  phone->PutFile("/x.raw", std::string(2000, 'q'));
  std::vector<std::uint8_t> data;
  EXPECT_FALSE(ReadFile("x.raw", true, data));
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kBadReply});
  phone->Configure([](sim::PhoneConfig& c) { c.blockSize = 1022; });  // 1022 + "d," fits exactly ...
  phone->AddFault({"AT+FSFR", sim::FaultKind::BlockCrc, 0, 0, "5"});  // ... with a one-digit CRC
  EXPECT_FALSE(ReadFile("x.raw", true, data));
  EXPECT_EQ(ui.boxes.back().text, text::kChecksum);  // read whole, then the CRC is wrong
}

TEST_F(Capture, BlockShorterThanAnnouncedTimesOut) {
  phone->PutFile("/x.raw", std::string(1000, 'q'));
  // Block 0 announces 600 bytes but fewer arrive, so the reader waits for the rest until it times
  // out.
  phone->AddFault({"AT+FSFR", sim::FaultKind::BlockLength, 600, 0});
  std::vector<std::uint8_t> data;
  EXPECT_FALSE(ReadFile("x.raw", false, data));
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kNoAnswerBox});
}

TEST_F(Capture, OkBeforeTheHeaderIsNoSuccessInEitherVariant) {
  phone->PutFile("/x.raw", "abc");
  for (bool d500 : {false, true}) {
    // The fault is added again each time because each ReadFile uses a new capture on the same
    // phone.
    phone->AddFault({"AT+FSFR", sim::FaultKind::EarlyOk});
    std::vector<std::uint8_t> data;
    EXPECT_FALSE(ReadFile("x.raw", d500, data)) << d500;
    EXPECT_TRUE(data.empty());
    // An OK with no header before it gives no data, and the read ends with the checksum box.
    EXPECT_EQ(ui.boxes.back().text, text::kChecksum);
  }
}

TEST_F(Capture, JunkLinesBeforeTheHeaderAreSkippedAndBareErrorEndsTheRead) {
  phone->PutFile("/x.raw", "abcdef");
  // The unknown +XYZ line, RING and a lone #OK# come before the header and must be passed over.
  phone->AddFault({"AT+FSFR", sim::FaultKind::JunkLines, 0, 0, "+XYZ: 1\nRING\n#OK#"});
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(ReadFile("x.raw", false, data));
  EXPECT_EQ(std::string(data.begin(), data.end()), "abcdef");
  phone->AddFault({"AT+FSFR", sim::FaultKind::BareError});
  const std::int64_t before = clock.now;
  EXPECT_FALSE(ReadFile("x.raw", false, data));
  // A bare ERROR gives the not-supported status.
  EXPECT_EQ(ui.lastStatus(), text::kNotSupported);
  EXPECT_LT(clock.now - before, 1000);  // a final status, not a wait for a lost link
}

TEST_F(Capture, DataThatLooksLikeStatusLinesIsTakenByLength) {
  // The explicit length keeps the NUL; the string is 43 bytes up to it, then "end". With 7-byte
  // blocks the status-like text is cut across blocks, and the reader must still take each block by
  // its announced length.
  const std::string tricky = std::string("OK\r\nERROR\r\n+CME ERROR: 2000\r\n#OK#\r\n+FSFR: \0", 43) + "end";
  phone->Configure([](sim::PhoneConfig& c) { c.blockSize = 7; });
  phone->PutFile("/t.raw", tricky);
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(ReadFile("t.raw", false, data)) << ui.lastStatus();
  EXPECT_EQ(std::string(data.begin(), data.end()), tricky);
}

TEST_F(Capture, ByteByByteAndRandomSplitsGiveTheSameFile) {
  // The explicit length keeps the NUL inside the data.
  const std::string tricky = std::string("#OK#\r\nERROR\r\nOK\r\n+FSFR: \0\r\r\n", 27) + std::string(300, 'k');
  for (bool d500 : {false, true}) {
    phone->Configure([&](sim::PhoneConfig& c) {
      c.framing = d500 ? sim::Framing::D500 : sim::Framing::Plain;
      c.blockSize = 64;
    });
    phone->PutFile("/t.raw", tricky);
    // One and two bytes per chunk, then random splits of up to 13 and up to 700 bytes, for both
    // block forms.
    for (auto [piece, random] : std::vector<std::pair<std::size_t, bool>>{{1, false}, {2, false}, {13, true}, {700, true}}) {
      std::vector<std::uint8_t> data;
      ASSERT_TRUE(ReadFile("t.raw", d500, data, piece, random)) << d500 << " " << piece;
      EXPECT_EQ(std::string(data.begin(), data.end()), tricky) << d500 << " " << piece;
    }
  }
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(Capture, AnEmptyD500BlockOfAnEmptyFileIsRead) {
  capture_ = std::make_unique<ScreenCapture>(MakeCapture());
  auto channel = std::make_unique<testing::ScriptedChannel>(clock);
  // The first field is when the text becomes readable. The header announces size 0 and CRC 0, and
  // the D500 block after it holds no data.
  channel->script.push_back({0, "AT+FSFR=-1,\"e.raw\"\r\n+FSFR: -1,\"e.raw\",0,0,0,0,0,0,0,0,0#OK#\r\n"
                                "+FSFR:     0,    0,0,#OK#\r\nOK\r\n"});
  capture_->AttachChannel(std::move(channel));
  korvan::ScreenshotModel v;
  v.genD500 = true;
  capture_->SetModelValues(v);
  std::vector<std::uint8_t> data;
  EXPECT_TRUE(capture_->PhoneReadFile("e.raw", data)) << ui.lastStatus();
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(ui.boxes.empty());
}

// The next block is asked for as soon as the trailer's CR is in, not when a later byte comes.
TEST_F(Capture, EachBlockIsAnsweredWhenItsLastByteArrives) {
  capture_ = std::make_unique<ScreenCapture>(MakeCapture());
  auto channel = std::make_unique<testing::ScriptedChannel>(clock);
  testing::ScriptedChannel* script = channel.get();
  const std::string data = "abcd";
  channel->script.push_back({0, "AT+FSFR=-1,\"b.raw\"\r\n+FSFR: -1,\"b.raw\",0,0,0,4,0,0,0,0," +
                                    std::to_string(sim::Crc32(data)) + "#OK#\r\n+FSFR:     4,    0," + data + "#OK#\r"});
  channel->script.push_back({700, "\nOK\r\n"});
  capture_->AttachChannel(std::move(channel));
  std::vector<std::uint8_t> got;
  ASSERT_TRUE(capture_->PhoneReadFile("b.raw", got)) << ui.lastStatus();
  EXPECT_EQ(std::string(got.begin(), got.end()), data);
  ASSERT_EQ(script->writeTimes.size(), 3u);  // the command and two "##>"
  EXPECT_EQ(script->written.substr(script->written.size() - 10), "##>\r\n##>\r\n");
  // The last "##>" went out at time 0, before the LF arrived at 700.
  EXPECT_EQ(script->writeTimes[2], 0);
}

TEST_F(Capture, EmptyFileIsReadWhenThePhoneSaysOkAtOnce) {
  // An empty file has no blocks, so the phone's OK right after the header ends the read.
  phone->PutFile("/e.raw", "");
  std::vector<std::uint8_t> data;
  EXPECT_TRUE(ReadFile("e.raw", false, data));
  EXPECT_TRUE(data.empty());
}

TEST_F(Capture, EchoOffEndsWithNoModel) {
  PhoneIs("SGH-X100", 128, 160, 16, "/shots");
  phone->Configure([](sim::PhoneConfig& c) { c.echo = false; });
  CaptureOutcome out = Run();
  EXPECT_FALSE(out.drawn);
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{text::kNoModel});
  // Without echo the model is never found, so nothing past AT+CGMM is sent.
  EXPECT_EQ(phone->received(), "ATZ\r\nAT+CGMI\r\nAT+CGMM\r\n");
  EXPECT_EQ(ui.events.back(), "idle");
}

TEST_F(Capture, AnotherMakerIsRefusedWithAnInformationBox) {
  PhoneIs("SGH-X100", 128, 160, 16, "/shots");
  phone->Configure([](sim::PhoneConfig& c) { c.maker = "NOKIA"; });
  EXPECT_FALSE(Run().drawn);
  ASSERT_EQ(ui.boxTexts(), std::vector<std::string>{text::kNotSamsung});
  EXPECT_EQ(ui.boxes[0].icon, korvan::mb::IconInformation);
  // A refused maker shows only the information box and leaves the status empty.
  EXPECT_EQ(ui.lastStatus(), "");
}

TEST_F(Capture, SilentPhoneAndClosedPort) {
  phone->AddFault({"", sim::FaultKind::Silence, 0, 0, "", -1});
  EXPECT_FALSE(Run().drawn);
  EXPECT_EQ(ui.lastStatus(), text::kNoAnswer);
  // With the phone silent, the capture gives up after AT+CGMI, having sent only it and ATZ.
  EXPECT_EQ(phone->received(), "ATZ\r\nAT+CGMI\r\n");

  RecordingUi fresh;
  std::swap(ui, fresh);
  portOpens = false;
  // The speed text does not parse, and the port then fails to open.
  EXPECT_FALSE(Run("not a number").drawn);
  EXPECT_EQ(openedSpeed, 115200);
  // Only the busy and idle events are recorded: nothing happened between them.
  EXPECT_EQ(ui.events, (std::vector<std::string>{"busy", "idle"}));
}

TEST_F(Capture, APortThatDoesNotOpenSaysWhy) {
  portOpens = false;
  const std::pair<SerialOpenError, const char*> cases[] = {
      {SerialOpenError::Busy, text::kPortBusy},
      {SerialOpenError::NoPermission, text::kPortNoPermission},
      {SerialOpenError::NotATerminal, text::kPortNotTerminal},
      {SerialOpenError::NotFound, text::kPortNotFound},
  };
  for (const auto& [why, reason] : cases) {
    RecordingUi fresh;
    std::swap(ui, fresh);
    openError = why;
    EXPECT_FALSE(Run().drawn);
    // The box joins the prefix, the port, ": ", the reason for that error and a full stop.
    EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{std::string(text::kCannotOpenPort) + "/dev/ttySIM: " + reason + "."});
    EXPECT_EQ(ui.lastStatus(), text::kPortNotOpened);
    EXPECT_EQ(ui.events.back(), "idle");
  }
  // No case opened the port, so the phone never got a byte.
  EXPECT_TRUE(phone->received().empty());
}

// An older screenshot.raw lies on the phone; a refused AT+SOS must not fetch, show or erase it.
TEST_F(Capture, ARefusedScreenCommandStopsBeforeAnyFileCommand) {
  struct Case {
    sim::Fault fault;
    std::string box;
  };
  const Case cases[] = {
      {{"AT+SOS", sim::FaultKind::BareError}, text::kScreenNotSaved},
      {{"AT+SOS", sim::FaultKind::CmeError, 3}, std::string(text::kScreenNotSaved) + text::kErrorCode + "3."},
      {{"AT+SOS", sim::FaultKind::JunkLines, 0, 0, "+SOS: busy"}, ""},  // not a refusal: goes on
  };
  for (const Case& c : cases) {
    phone = std::make_unique<sim::SimPhone>();
    PhoneIs("SGH-X100", 128, 160, 16, "/shots");
    phone->AddFault(c.fault);
    RecordingUi fresh;
    std::swap(ui, fresh);
    // The older file is placed only for refused cases, to show it is neither read, shown nor
    // erased.
    if (!c.box.empty()) phone->PutFile("/shots/screenshot.raw", "older picture");
    const CaptureOutcome out = Run();
    if (c.box.empty()) {
      EXPECT_TRUE(out.drawn) << ui.lastStatus();
      continue;
    }
    EXPECT_FALSE(out.drawn);
    EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{c.box});
    EXPECT_EQ(ui.frameW, -1);
    // No AT+FS command is sent at all: not FSIF, FSCD, FSFR or FSFE.
    EXPECT_EQ(phone->received().find("AT+FS"), std::string::npos);
    EXPECT_EQ(phone->GetFile("/shots/screenshot.raw"), "older picture");
    EXPECT_EQ(ui.events.back(), "idle");
  }
}

TEST_F(Capture, EchoEndedByABareCrOrLfStillFindsTheModel) {
  // The phone is not replaced, so each pass configures it again with a different echo ending.
  for (const char* end : {"\n", "\r", "\r\r\n"}) {
    PhoneIs("SGH-X100", 128, 160, 16, "/shots");
    phone->Configure([&](sim::PhoneConfig& c) { c.echoEnd = end; });
    RecordingUi fresh;
    std::swap(ui, fresh);
    ASSERT_TRUE(Run().drawn) << ui.lastStatus();
    EXPECT_EQ(ui.models.front(), "SGH-X100");
  }
}

TEST_F(Capture, AScreenLargerThanTheFrameIsRefusedBeforeTheCapture) {
  PhoneIs("SGH-BIG", 320, 240, 16, "/");
  phone->PutFile("/screenshot.raw", "older picture");
  EXPECT_FALSE(Run().drawn);
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{std::string(text::kScreenTooLarge) + "SGH-BIG, 320 x 240."});
  // The size check uses the model entry alone, so the refusal comes before AT+SOS and the older
  // file stays.
  EXPECT_EQ(phone->received().find("AT+SOS"), std::string::npos);
  EXPECT_TRUE(phone->HasFile("/screenshot.raw"));
  EXPECT_EQ(ui.events.back(), "idle");
}

// Every way the capture fails leaves a status that says so (or a box), never the last step's.
TEST_F(Capture, EveryFailureEndsWithAStatusOrABox) {
  struct Case {
    const char* name;
    std::vector<sim::Fault> faults;
    std::string folder;  // the phone's folder ("/shots" is the model's)
    std::vector<std::string> boxes;
    std::string status;
  };
  // The change-folder box names the model's folder. A CME code adds the code text after it.
  const std::string noDir = std::string(text::kDirFailed) + "/shots.";
  const std::vector<Case> cases = {
      {"SilentAfterSomeBlocks", {{"AT+FSFR", sim::FaultKind::StopAfterBlocks, 3}}, "/shots", {text::kNoAnswerBox}, ""},
      {"HangsUpMidBlock", {{"AT+FSFR", sim::FaultKind::HangUpAfterBlocks, 2}}, "/shots", {text::kNoAnswerBox}, ""},
      {"SilentBeforeTheHeader", {{"AT+FSFR", sim::FaultKind::EchoOnly}}, "/shots", {text::kNoAnswerBox}, ""},
      {"SilentAfterTheLastBlock", {{"AT+FSFR", sim::FaultKind::StopAfterBlocks, 80}}, "/shots", {text::kNoAnswerBox}, ""},
      {"NoSuchFolder", {}, "/elsewhere", {noDir + text::kErrorCode + "2001."}, ""},
      {"FolderCommandRefused", {{"AT+FSCD", sim::FaultKind::BareError}}, "/shots", {noDir}, text::kNotSupported},
      {"FolderCommandUnanswered", {{"AT+FSCD", sim::FaultKind::EchoOnly}}, "/shots", {}, text::kNoAnswer},
      {"NoEchoOfTheModelCommand", {{"AT+CGMM", sim::FaultKind::Silence}}, "/shots", {}, text::kNoAnswer},
  };
  for (const Case& c : cases) {
    phone = std::make_unique<sim::SimPhone>();
    PhoneIs("SGH-X100", 128, 160, 16, c.folder);
    for (const auto& f : c.faults) phone->AddFault(f);
    RecordingUi freshUi;
    std::swap(ui, freshUi);
    EXPECT_FALSE(Run().drawn) << c.name;
    EXPECT_EQ(ui.boxTexts(), c.boxes) << c.name;
    EXPECT_EQ(ui.lastStatus(), c.status) << c.name;
    EXPECT_FALSE(ui.progressVisible) << c.name;
    EXPECT_EQ(ui.events.back(), "idle") << c.name;
    // No failure case may erase the file.
    EXPECT_EQ(phone->received().find("AT+FSFE"), std::string::npos) << c.name;
  }
}

TEST_F(Capture, ChangeDirAnsweredWithErrorWaitsOutAndDrawsNothing) {
  PhoneIs("SGH-X100", 128, 160, 16, "/shots");
  phone->AddFault({"AT+FSCD", sim::FaultKind::BareError});
  EXPECT_FALSE(Run().drawn);
  // The status is looked for anywhere in the list, not only as the last one.
  EXPECT_NE(std::find(ui.statuses.begin(), ui.statuses.end(), std::string(text::kNotSupported)), ui.statuses.end());
  EXPECT_EQ(phone->received().find("AT+FSFR"), std::string::npos);
}

TEST_F(Capture, DeleteReportsAMissingFile) {
  capture_ = std::make_unique<ScreenCapture>(MakeCapture());
  capture_->AttachChannel(std::make_unique<SimChannel>(*phone, clock));
  EXPECT_FALSE(capture_->PhoneDeleteFile("gone.raw"));
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{"Ошибка:  Файл не найден."});
  phone->PutFile("/here.raw", "x");
  EXPECT_TRUE(capture_->PhoneDeleteFile("here.raw"));
  EXPECT_FALSE(phone->HasFile("/here.raw"));
  // An empty name is refused too.
  EXPECT_FALSE(capture_->PhoneDeleteFile(""));
}

TEST_F(Capture, NamesTravelInUtf8) {
  const std::string cp1251Name = "\xF4\xE0\xE9\xEB.raw";  // "файл.raw"
  phone->PutFile("/файл.raw", "data");
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(ReadFile(cp1251Name, false, data));
  EXPECT_NE(phone->received().find("AT+FSFR=-1,\"файл.raw\"\r\n"), std::string::npos);
  // The first status shows the name in UTF-8.
  EXPECT_EQ(ui.statuses.front(), "Чтение файла: файл.raw");
}

TEST(FsfrHeader, FieldsAfterTheQuotedName) {
  // The comma inside the quotes belongs to the name. Fields are counted after the closing quote:
  // the fourth is the size and the last is the CRC, here the largest 32-bit value.
  FsfrHeader h = ParseFsfrHeader("+FSFR: -1,\"a,b.raw\",0,0,0,45056,0,0,0,0,4294967295#OK#");
  EXPECT_TRUE(h.quotesOk);
  EXPECT_EQ(h.name, "a,b.raw");
  EXPECT_EQ(h.size, 45056);
  EXPECT_TRUE(h.hasCrc);
  EXPECT_EQ(h.crc, 4294967295u);
  // An unclosed quote, or no quote, clears quotesOk.
  EXPECT_FALSE(ParseFsfrHeader("+FSFR: -1,\"open only").quotesOk);
  EXPECT_FALSE(ParseFsfrHeader("+FSFR: -1,noquote").quotesOk);
  // Too few fields after the name leave hasSize false.
  EXPECT_FALSE(ParseFsfrHeader("+FSFR: \"a\",1,2").hasSize);
}

TEST(FsfrHeader, CrcsAreUnsignedModulo2To32) {
  std::uint32_t v = 0;
  ASSERT_TRUE(ParseUnsigned32("3000000000", v));
  EXPECT_EQ(v, 3000000000u);
  // Values wrap modulo 2^32: 4294967296 gives 0 and -1 gives 0xFFFFFFFF. A non-digit start is
  // refused.
  ASSERT_TRUE(ParseUnsigned32("4294967296", v));
  EXPECT_EQ(v, 0u);
  ASSERT_TRUE(ParseUnsigned32("-1", v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_FALSE(ParseUnsigned32("x1", v));
  EXPECT_EQ(CmeCode("+CME ERROR: 2000"), 2000);
  // The code is read with or without a space after the colon.
  EXPECT_EQ(CmeCode("+CME ERROR:11"), 11);
}

}  // namespace
}  // namespace snapvale
