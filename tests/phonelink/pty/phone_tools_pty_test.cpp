// Screenshots, identity and clock through FileMan against the simulated phone on a
// pseudo-terminal, over both transports.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "firmware/description_library.h"
#include "phonelink/file_man.h"
#include "phonelink/file_man_seam.h"
#include "phonelink/phone_identity.h"
#include "phonelink/screenshot_capture.h"
#include "platform/dispatcher.h"
#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/korvan_frame.h"

namespace korvan {
namespace {

// Filemanager profiles passed to FileMan through its hooks, one per simulated model, each with a
// root and the /Shots folder the captures use. The type names line up with the framings the cases
// pair with each model.
const DescriptionLines kToolProfiles = {
    "<filemanager model=\"SGH-X100\" type=\"plain\">",
    "<dir name=\"/\" alias=\"/\">",
    "<dir name=\"/Shots\" alias=\"/Shots\">",
    "</filemanager>",
    "<filemanager model=\"SGH-D500\" type=\"D500\">",
    "<dir name=\"/\" alias=\"/\">",
    "<dir name=\"/Shots\" alias=\"/Shots\">",
    "</filemanager>",
    "<filemanager model=\"SGH-E2\" type=\"easy2\">",
    "<dir name=\"/\" alias=\"/\">",
    "<dir name=\"/Shots\" alias=\"/Shots\">",
    "</filemanager>",
};

// The test parameter is LinkSettings.BlockingTransport: true runs the blocking transport and false
// the threaded one. Start may be called more than once in one test.
class PhoneToolsPty : public ::testing::TestWithParam<bool> {
 protected:
  // Builds the whole chain for one model. The old FileMan and pty are dropped before a new phone
  // is made, so a test looping over models starts each case on a fresh phone with fresh files.
  void Start(const std::string& model, sim::Framing framing) {
    fm.reset();
    pty.reset();
    phoneOwned = std::make_unique<sim::SimPhone>();
    sim::SimPhone& phone = *phoneOwned;
    phone.Configure([&](sim::PhoneConfig& c) {
      c.model = model;
      c.framing = framing;
      // Easy2 phones use 4096-byte blocks and the others 512, the same sizes the parser tests use
      // for each profile.
      c.blockSize = framing == sim::Framing::Easy2 ? 4096 : 512;
      c.screenshotFolder = "/Shots";
    });
    // Captures are written into /Shots, so the folder must exist on the phone before any capture.
    phone.MakeFolder("/Shots");
    pty = std::make_unique<sim::PtyPhone>(phone);
    // An ASSERT inside a void helper only returns from Start, not from the test; the later fm
    // calls then fail on their own.
    ASSERT_TRUE(pty->Start());
    fm = std::make_unique<FileMan>(dispatcher);
    ChangeLinkSettings(*fm, [&](LinkSettings& l) {
      l.PortName = pty->slavePath();
      l.BlockingTransport = GetParam();
    });
    // Bounds each wait for a reply, so a silence fault shows up after about a second.
    fm->SetTimeoutMs(1000);
    FileManHooks hooks;
    // The lambda returns the address of the namespace-scope table, which lives for the whole run.
    hooks.profileLines = [] { return &kToolProfiles; };
    hooks.progress = &progress;
    fm->SetHooks(hooks);
    ASSERT_EQ(fm->FmConnect(), kConnected) << fm->state().LastOpenError;
  }
  // The picture is captured for /Shots with the given geometry. The temp dir is where local files
  // may go; every test checks that it ends empty.
  ScreenshotResult Capture(int width, int height, int bpp) {
    ScreenshotModel model;
    model.path = "/Shots";
    model.width = width;
    model.height = height;
    model.bpp = bpp;
    return CaptureScreenshot(*fm, model, temp.path(), &progress);
  }

  // Members are destroyed in reverse order, which would take the dispatcher, progress and temp dir
  // before pty. The explicit resets end FileMan and the pty first.
  ~PhoneToolsPty() override {
    fm.reset();
    pty.reset();
  }

  // Declared first, so it is destroyed after the pty built on it.
  std::unique_ptr<sim::SimPhone> phoneOwned;
  std::unique_ptr<sim::PtyPhone> pty;
  QueueDispatcher dispatcher;
  testing::RecordingProgress progress;
  testing::TempDir temp;
  std::unique_ptr<FileMan> fm;
};

TEST_P(PhoneToolsPty, CapturesDecodeToTheFrameThePhoneWroteAndEraseItAfterwards) {
  struct Case {
    const char* model;
    sim::Framing framing;
    int width, height, bpp;
  };
  // Every framing is covered, and easy2 is covered at both depths.
  const Case cases[] = {
      {"SGH-X100", sim::Framing::Plain, 128, 160, 16},
      {"SGH-D500", sim::Framing::D500, 176, 220, 18},
      {"SGH-E2", sim::Framing::Easy2, 176, 220, 16},
      {"SGH-E2", sim::Framing::Easy2, 128, 160, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.bpp));
    Start(c.model, c.framing);
    sim::SimPhone& phone = *phoneOwned;
    const testing::KorvanFrame frame = testing::MakeKorvanFrame(c.width, c.height, c.bpp);
    // screenFrame is what the phone writes when asked for a screenshot. frame.picture is what
    // decoding those bytes must give.
    phone.Configure([&](sim::PhoneConfig& p) { p.screenFrame = frame.bytes; });
    const ScreenshotResult r = Capture(c.width, c.height, c.bpp);
    ASSERT_EQ(r.kind, ScreenshotResult::kShot) << r.message;
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.picture, frame.picture);
    // After a good capture the raw file is erased, both sides are back at the root, nothing is
    // busy and no local file remains.
    EXPECT_FALSE(phone.HasFile("/Shots/screenshot.raw"));
    EXPECT_EQ(fm->state().CurrentDir, "/");
    EXPECT_EQ(phone.currentFolder(), "/");
    EXPECT_EQ(fm->state().PhoneBusy, 0);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  }
}

TEST_P(PhoneToolsPty, FailedCapturesLeaveThePhoneFile) {
  Start("SGH-X100", sim::Framing::Plain);
  sim::SimPhone& phone = *phoneOwned;
  const testing::KorvanFrame frame = testing::MakeKorvanFrame(128, 160, 16);
  struct Case {
    const char* what;
    std::string screen;
    std::optional<sim::Fault> fault;
    ScreenshotResult::Kind kind;
    const char* says;
  };
  const Case cases[] = {
      {"one byte short", frame.bytes.substr(0, frame.bytes.size() - 1), std::nullopt, ScreenshotResult::kFailed,
       "too short"},
      {"CME error", frame.bytes, sim::Fault("AT+FSFR", sim::FaultKind::CmeError, 2000), ScreenshotResult::kFailed,
       "could not be read"},
      {"wrong length", frame.bytes, sim::Fault("AT+FSFR", sim::FaultKind::AnnounceSize, 100), ScreenshotResult::kFailed,
       ""},
      {"silence", frame.bytes, sim::Fault("AT+FSFR", sim::FaultKind::Silence), ScreenshotResult::kLinkLost, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the silence case loses the link. This check reconnects whenever an earlier case left
    // LinkError set, so the cases can come in any order.
    if (fm->state().LinkError != 0) {
      ASSERT_EQ(fm->FmConnect(), kConnected);
    }
    phone.Configure([&](sim::PhoneConfig& p) { p.screenFrame = c.screen; });
    // Each fault targets AT+FSFR, the file read, with the given kind and number.
    if (c.fault) phone.AddFault(*c.fault);
    const ScreenshotResult r = Capture(128, 160, 16);
    EXPECT_EQ(r.kind, c.kind) << r.message;
    // An empty `says` is found in any message, so the last two cases check only the kind.
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    // A failed capture keeps the phone's file exactly as configured. value_or("?") makes a missing
    // file fail the comparison.
    EXPECT_EQ(phone.GetFile("/Shots/screenshot.raw").value_or("?"), c.screen);
    EXPECT_EQ(fm->state().PhoneBusy, 0);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  }
}

// The phone's listing gives the frame no true size: it is read for what the phone holds.
TEST_P(PhoneToolsPty, AFrameListedWithAFalseSizeIsReadWhole) {
  Start("SGH-X100", sim::Framing::Plain);
  sim::SimPhone& phone = *phoneOwned;
  const testing::KorvanFrame frame = testing::MakeKorvanFrame(128, 160, 16);
  phone.Configure([&](sim::PhoneConfig& p) { p.screenFrame = frame.bytes; });
  for (const std::optional<std::string>& field : {std::optional<std::string>("-5"), std::optional<std::string>("abc"),
                                                  std::optional<std::string>()}) {
    SCOPED_TRACE(field.value_or("<missing>"));
    // The listing's size field for the frame becomes "-5", then "abc", then no field at all.
    phone.ListSizeAs("/Shots/screenshot.raw", field, true);
    const ScreenshotResult r = Capture(128, 160, 16);
    ASSERT_EQ(r.kind, ScreenshotResult::kShot) << r.message;
    EXPECT_EQ(r.picture, frame.picture);
  }
}

TEST_P(PhoneToolsPty, IdentityStopsAtTheFirstSilenceAndTheClockIsSentExactly) {
  Start("SGH-X100", sim::Framing::Plain);
  sim::SimPhone& phone = *phoneOwned;
  // Silence on AT+CIMI: the fields read before it are filled, the clock after it stays empty, and
  // the log's last entry shows that nothing was sent after it.
  phone.AddFault(sim::Fault("AT+CIMI", sim::FaultKind::Silence));
  const PhoneIdentity id =
      ReadPhoneIdentity([this](const std::string& command) { return fm->FmSendCommand(command); }, nullptr);
  EXPECT_TRUE(id.linkLost);
  EXPECT_EQ(id.values[kModelField], "SGH-X100");
  EXPECT_EQ(id.values[kSoftwareField], "X100XXKA1");
  EXPECT_EQ(id.values[kSerialField], "354000000000001");
  EXPECT_EQ(id.values[kClockField], "");
  EXPECT_EQ(fm->state().LinkError, kLinkLost);
  const auto log = phone.commandLog();
  EXPECT_EQ(log.back(), "AT+CIMI");

  // The silence left the link lost, so the clock command needs a new connection.
  ASSERT_EQ(fm->FmConnect(), kConnected);
  // Marks how much the phone has received, so only the clock command's bytes are compared.
  const std::size_t before = phone.received().size();
  EXPECT_TRUE(fm->FmSendCommand(ClockCommand({2006, 3, 7, 9, 5, 3})).ok());
  // Year in two digits, every field zero-padded, a "+00" zone, and CR LF added by the send.
  EXPECT_EQ(phone.received().substr(before), "AT+CCLK=\"06/03/07,09:05:03+00\"\r\n");
  const PhoneIdentity again =
      ReadPhoneIdentity([this](const std::string& command) { return fm->FmSendCommand(command); }, nullptr);
  EXPECT_FALSE(again.linkLost);
  // The value read back is the simulated phone's own clock reply, which is not the one just sent.
  EXPECT_EQ(again.values[kClockField], "26/12/15,23:59:00+00");
}

// The test names carry the transport, Blocking or Threaded.
INSTANTIATE_TEST_SUITE_P(Transports, PhoneToolsPty, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Blocking" : "Threaded";
                         });

}  // namespace
}  // namespace korvan
