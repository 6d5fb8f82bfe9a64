// FileMan against the simulated phone on a pseudo-terminal, over both transports and the three
// profiles: one scenario table, run the same way over each.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "phonelink/blocking_port.h"
#include "platform/dispatcher.h"
#include "phonelink/file_man.h"
#include "phonelink/file_man_seam.h"
#include "phonelink/phone_names.h"
#include "phonelink/pty/pump_hook_progress.h"
#include "phonelink/pty/transport_params.h"
#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace sim = korvan::sim;

// Profile lines handed to FileMan through hooks.profileLines, one filemanager block per simulated
// model. Connect only succeeds for a model named here (ConnectResults gets kNoProfile for
// SGH-UNKNOWN). Every block marks /Sounds with compile="suites.idx", which the suite index test
// needs. Only the plain block has root="/root/" and a PIMS folder. Only the D500 block lists
// /Sounds/Deep. The easy2 block's java="x640" goes with the x640 index format that test uses.
const DescriptionLines kProfiles = {
    "; file manager profiles",
    "<filemanager model=\"SGH-X100\" type=\"plain\" root=\"/root/\">",
    "<dir name=\"/\" alias=\"/\">",
    "<dir name=\"/Sounds\" alias=\"/Sounds\" compile=\"suites.idx\">",
    "<dir name=\"/Pims\" alias=\"/Pims\" mode=\"PIMS\">",
    "</filemanager>",
    "<filemanager model=\"SGH-D500\" type=\"D500\">",
    "<dir name=\"/\" alias=\"/\">",
    "<dir name=\"/Sounds\" alias=\"/Sounds\" compile=\"suites.idx\">",
    "<dir name=\"/Sounds/Deep\" alias=\"/Sounds/Deep\">",
    "</filemanager>",
    "<filemanager model=\"SGH-E2\" type=\"easy2\" java=\"x640\">",
    "<dir name=\"/\" alias=\"/\">",
    "<dir name=\"/Sounds\" alias=\"/Sounds\" compile=\"suites.idx\">",
    "</filemanager>",
};

using testing::FramingOf;
using testing::ModelOf;

// Content that looks like the protocol's own texts.
std::string Content(std::size_t size, unsigned seed) {
  // Each piece is a marker the link itself uses: the "#OK#" end mark, the final status lines, a
  // read header, a NUL and a write prompt. A reader that scans the data for markers would cut such
  // content short or misread it.
  const std::string pieces[] = {"#OK#\r\n", "ERROR\r\n", "OK\r\n", "+FSFR:", std::string("\0", 1), "##>\r\n"};
  std::string d;
  // Appends one piece and one byte from i*31+seed until the size is reached, then trims the
  // overshoot. For example, size 1 with seed 1 starts with "ERROR\r\n" plus a byte and is cut to
  // "E". Size 0 never enters the loop and gives an empty string. The seed shifts both the starting
  // piece and the bytes, so each call in the round trip differs.
  for (std::size_t i = 0; d.size() < size; ++i) {
    d += pieces[(i + seed) % 6];
    d.push_back(static_cast<char>(i * 31 + seed));
  }
  d.resize(size);
  return d;
}

// The parameter is a (blocking transport, profile) tuple, so every test below runs over both
// transports and the three profiles.
class FileManPty : public ::testing::TestWithParam<testing::TransportParam> {
 protected:
  bool blocking() const { return std::get<0>(GetParam()); }
  at::Profile profile() const { return std::get<1>(GetParam()); }

  // SetUp prepares the simulated phone and FileMan but does not connect. Each test connects
  // itself, so ConnectResults can check failed connects. The pty is started before FileMan is
  // built because the port name is its slave path.
  void SetUp() override {
    phone.Configure([&](sim::PhoneConfig& c) {
      c.model = ModelOf(profile());
      c.framing = FramingOf(profile());
      // Easy2 moves 4096-byte blocks and the others 512, which is why the round trip sizes sit on
      // both sides of 512 and 4096.
      c.blockSize = profile() == at::Profile::Easy2 ? 4096 : 512;
    });
    phone.MakeFolder("/Sounds");
    ASSERT_TRUE(pty.Start());
    fm = std::make_unique<FileMan>(dispatcher);
    ChangeLinkSettings(*fm, [&](LinkSettings& l) {
      l.PortName = pty.slavePath();
      l.BlockingTransport = blocking();
    });
    fm->SetTimeoutMs(1000);
    FileManHooks hooks;
    hooks.profileLines = [] { return &kProfiles; };
    // Collects every error text FileMan reports. Tests check it for the BATTERY LOW line and the
    // unknown model, and expect it empty after a clean round trip.
    hooks.error = [this](const std::string& t) { errors.push_back(t); };
    fm->SetHooks(hooks);
  }

  // On failure the assert prints LastOpenError. All files the tests put on the phone live under
  // /Sounds, hence the current folder.
  void Connect() {
    ASSERT_EQ(fm->FmConnect(), kConnected) << fm->state().LastOpenError;
    fm->SetCurrentDir("/Sounds");
  }

  // After a failure: the link works again (reconnecting when it was given up).
  void ExpectNextCommandWorks() {
    // A failure that gave up the link leaves LinkError set, and commands then answer DISCONNECT
    // (see HangUpIsALostLink), so the link must be reopened first. After that a bare "AT" must
    // come back "OK", with no leftover of the failed exchange.
    if (fm->state().LinkError != 0) Connect();
    EXPECT_EQ(fm->FmSendCommand("AT").text, "OK");
  }

  sim::SimPhone phone;
  sim::PtyPhone pty{phone};
  QueueDispatcher dispatcher;
  std::unique_ptr<FileMan> fm;
  std::vector<std::string> errors;
  testing::TempDir dir;
};

TEST_P(FileManPty, ConnectPicksTheProfile) {
  Connect();
  // The model comes from the phone's reply, and Variant must be the profile of the matching
  // filemanager block. PhoneBusy back at 0 shows the connect released the phone.
  EXPECT_EQ(fm->state().PhoneModel, ModelOf(profile()));
  EXPECT_EQ(fm->state().Variant, profile());
  EXPECT_EQ(fm->state().PhoneBusy, 0);
  fm->FmDisconnect();
  EXPECT_FALSE(fm->state().PhoneMode);
}

TEST_P(FileManPty, ReadWriteRoundTripsAroundTheBlockSizes) {
  Connect();
  unsigned seed = 0;
  // Size 0 checks an empty file; 300 KiB runs through many blocks. Each file is checked on the
  // phone directly before it is read back into a separate PC file. value_or("?") turns a missing
  // phone file into a failed comparison rather than an exception.
  for (std::size_t size : {0u, 1u, 511u, 512u, 513u, 4095u, 4096u, 4097u, 300u * 1024u}) {
    const std::string data = Content(size, ++seed);
    const auto local = dir / ("up" + std::to_string(size));
    korvan::testing::WriteFile(local, data);
    ASSERT_EQ(fm->FmWriteFile(local, "/Sounds/f" + std::to_string(size) + ".bin", true).text, "OK") << size;
    ASSERT_EQ(phone.GetFile("/Sounds/f" + std::to_string(size) + ".bin").value_or("?"), data) << size;
    const auto back = dir / ("down" + std::to_string(size));
    ASSERT_EQ(fm->FmReadFile("/Sounds/f" + std::to_string(size) + ".bin", back, true).text, "OK") << size;
    EXPECT_EQ(korvan::testing::ReadFile(back), data) << size;
  }
  // After all transfers the busy count, the receive state and the error hook must be back to rest.
  EXPECT_EQ(fm->state().PhoneBusy, 0);
  EXPECT_EQ(fm->state().ReceiveState, kIdle);
  EXPECT_TRUE(errors.empty());
}

// Each case adds one fault to the next AT+FSFR, and the result text only has to contain want.
// Silence and a phone that stops after a block end as TIMEOUT; the garbled and refused cases carry
// ERROR texts.
TEST_P(FileManPty, EveryFaultFailsCleanlyKeepsThePcFileAndTheNextCommandWorks) {
  struct Case {
    const char* what;
    sim::Fault fault;
    const char* want;  // a text the result holds
  };
  const Case cases[] = {
      {"silence", sim::Fault("AT+FSFR", sim::FaultKind::Silence), "TIMEOUT"},
      {"CME error", sim::Fault("AT+FSFR", sim::FaultKind::CmeError, 2000), "+CME ERROR: 2000"},
      {"bare ERROR mid-transfer", sim::Fault("AT+FSFR", sim::FaultKind::ErrorAfterBlocks, 1), "ERROR"},
      {"flipped byte", sim::Fault("AT+FSFR", sim::FaultKind::FlipByte, 0, 700), "ERROR"},
      {"wrong block length", sim::Fault("AT+FSFR", sim::FaultKind::BlockLength, 9999, 0), "ERROR"},
      {"stops after a block", sim::Fault("AT+FSFR", sim::FaultKind::StopAfterBlocks, 1), "TIMEOUT"},
      {"short announced size", sim::Fault("AT+FSFR", sim::FaultKind::AnnounceSize, 10), "ERROR"},
  };
  // 5000 bytes span several 512-byte blocks, or two 4096-byte ones on Easy2, so the faults that
  // come after a block have a block to come after.
  const std::string data = Content(5000, 3);
  phone.PutFile("/Sounds/x.bin", data);
  Connect();
  const auto local = dir / "x.bin";
  for (const Case& c : cases) {
    // Rewritten before every case, so each failed read is checked against the same old text: the
    // PC file must not be replaced or truncated.
    korvan::testing::WriteFile(local, "the old PC file");
    phone.AddFault(c.fault);
    const PhoneResult result = fm->FmReadFile("/Sounds/x.bin", local, true);
    EXPECT_FALSE(result.ok()) << c.what;
    EXPECT_NE(result.text.find(c.want), std::string::npos) << c.what << ": " << result.text;
    EXPECT_EQ(korvan::testing::ReadFile(local), "the old PC file") << c.what;
    EXPECT_EQ(fm->state().PhoneBusy, 0) << c.what;
    ExpectNextCommandWorks();
    // Sets /Sounds again so every case reads the same path, whether or not ExpectNextCommandWorks
    // reconnected.
    fm->SetCurrentDir("/Sounds");
  }
  // Junk lines before the reply do not disturb a read.
  phone.AddFault(sim::Fault("AT+FSFR", sim::FaultKind::JunkLines, 0, 0, "RING\nOK-ish\n+FSFR"));
  EXPECT_EQ(fm->FmReadFile("/Sounds/x.bin", local, true).text, "OK");
  EXPECT_EQ(korvan::testing::ReadFile(local), data);
}

// Each fault is added just before its own write. The capacity change stays for the rest of the
// test. Only one write is expected to reach the error hook.
TEST_P(FileManPty, WriteFaultsAndRefusals) {
  Connect();
  const auto local = dir / "w.bin";
  const std::string data = Content(10000, 9);
  korvan::testing::WriteFile(local, data);
  phone.AddFault(sim::Fault("AT+FSFW", sim::FaultKind::ErrorAfterBlocks, 1));
  // An ERROR after the first block must leave no partial w.bin on the phone.
  EXPECT_EQ(fm->FmWriteFile(local, "/Sounds/w.bin", true).text, "ERROR");
  EXPECT_FALSE(phone.HasFile("/Sounds/w.bin"));
  phone.AddFault(sim::Fault("AT+FSFW", sim::FaultKind::WriteCrc));
  EXPECT_EQ(fm->FmWriteFile(local, "/Sounds/w.bin", true).text, "+CME ERROR: 2012");
  // An unrelated line during the write does not fail it: the write ends OK and the line goes once
  // to the error hook.
  phone.AddFault(sim::Fault("AT+FSFW", sim::FaultKind::OtherLine, 0, 0, "BATTERY LOW"));
  EXPECT_EQ(fm->FmWriteFile(local, "/Sounds/w.bin", true).text, "OK");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("BATTERY LOW"), std::string::npos);
  phone.Configure([](sim::PhoneConfig& c) { c.capacity = 100; });
  // With capacity 100, the 10000-byte file is refused with the phone's out-of-space code instead
  // of being written in part.
  EXPECT_EQ(fm->FmWriteFile(local, "/Sounds/big.bin", true).text, "+CME ERROR: 20");
  // A folder the phone lacks: nothing is erased elsewhere.
  phone.PutFile("/w.bin", "keep");
  fm->SetCurrentDir("/");
  EXPECT_NE(fm->FmDeleteFile("/Nowhere/w.bin", true).text, "OK");
  EXPECT_TRUE(phone.HasFile("/w.bin"));
  EXPECT_EQ(fm->FmDeleteFile("/Sounds/w.bin", true).text, "OK");
  EXPECT_FALSE(phone.HasFile("/Sounds/w.bin"));
  EXPECT_EQ(fm->state().PhoneBusy, 0);
}

TEST_P(FileManPty, PromptsOfEveryShape) {
  // Covers the long prompt, a bare '>' and '>' with a trailing space; each must let the write go
  // on to OK. Connect runs only when the link is closed, which on the first pass is always, since
  // SetUp does not connect.
  for (const char* prompt : {"##>", ">", "> "}) {
    phone.Configure([&](sim::PhoneConfig& c) { c.writePrompt = prompt; });
    if (!fm->state().LinkOpen) Connect();
    const auto local = dir / "p.bin";
    korvan::testing::WriteFile(local, Content(1000, 1));
    EXPECT_EQ(fm->FmWriteFile(local, "/Sounds/p.bin", true).text, "OK") << prompt;
  }
}

// The phone stores one name in UTF-8. The listing must give its one-byte Windows-1251 form, with
// the size taken from the phone.
TEST_P(FileManPty, ListingsCacheAndFolderMarks) {
  phone.PutFile("/Sounds/a.mmf", "12345");
  phone.PutFile("/Sounds/\xd0\x91.mid", "xy");
  phone.MakeFolder("/Sounds/Deep");
  Connect();
  const PhoneListing* l = fm->FmListDirectory("/Sounds");
  ASSERT_NE(l, nullptr);
  bool sawA = false, sawB = false;
  for (const auto& e : *l) {
    if (e.name == "a.mmf") sawA = e.size == 5;
    if (e.name == "\xc1.mid") sawB = e.size == 2;  // Windows-1251
  }
  EXPECT_TRUE(sawA && sawB);
  // The D500 profile lists its own sub-folders with 0.
  const bool deep = std::any_of(l->begin(), l->end(), [](const auto& e) { return e.name == "Deep" && e.size == 0; });
  EXPECT_EQ(deep, profile() == at::Profile::D500);
  // An empty folder name must be served from the cache, with no command to the phone. Naming
  // /Sounds again must send commands.
  const std::size_t sent = phone.commandLog().size();
  ASSERT_NE(fm->FmListDirectory(""), nullptr);
  EXPECT_EQ(phone.commandLog().size(), sent) << "the second listing comes from the cache";
  ASSERT_NE(fm->FmListDirectory("/Sounds"), nullptr);
  EXPECT_GT(phone.commandLog().size(), sent);

  // UAFAM: root-prefixed paths and marked folders.
  fm->FmDisconnect();
  // For the UAFAM part the simulated phone keeps its files under /root and marks folders. The link
  // is switched to UAFAM paths and the root is forced to "/root" for every profile. The listing
  // must show Sub with size -1, u.bin with its size, and the last command must carry the
  // root-prefixed path.
  phone.MakeFolder("/root/Sounds/Sub");
  phone.PutFile("/root/Sounds/u.bin", "abc");
  phone.Configure([](sim::PhoneConfig& c) { c.uafamMarks = true; });
  ChangeLinkSettings(*fm, [&](LinkSettings& l) { l.UafamPaths = true; });
  Connect();
  FileManTestSeam::SetProfileRoot(*fm, "/root");  // the profiles without a root of their own
  l = fm->FmListDirectory("/Sounds");
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(std::any_of(l->begin(), l->end(), [](const auto& e) { return e.name == "Sub" && e.size == -1; }));
  EXPECT_TRUE(std::any_of(l->begin(), l->end(), [](const auto& e) { return e.name == "u.bin" && e.size == 3; }));
  EXPECT_EQ(phone.commandLog().back(), "AT+FSDL=\"/root/Sounds\"");
}

// In PIMS mode the connect leaves ProfileDirs empty and the phone in PIMS mode. Commands sent for
// the listing are checked from `before` on, and none may be AT+FSDL. Folders must still come back
// with size -1, at the top and one level down.
TEST_P(FileManPty, PimsModeListsFoldersWithFsdi) {
  phone.MakeFolder("/Sounds/Inner");
  phone.PutFile("/Sounds/s.bin", "s");
  ChangeLinkSettings(*fm, [&](LinkSettings& l) { l.PimsMode = true; });
  Connect();
  EXPECT_TRUE(phone.pimsMode());
  EXPECT_TRUE(fm->state().ProfileDirs.empty());
  fm->SetCurrentDir("/");
  const std::size_t before = phone.commandLog().size();
  const PhoneListing* top = fm->FmListDirectory("/");
  ASSERT_NE(top, nullptr);
  const auto log = phone.commandLog();
  for (std::size_t i = before; i < log.size(); ++i) EXPECT_EQ(log[i].find("AT+FSDL"), std::string::npos) << log[i];
  EXPECT_TRUE(std::any_of(top->begin(), top->end(), [](const auto& e) { return e.name == "Sounds" && e.size == -1; }));
  fm->SetCurrentDir("/Sounds");
  const PhoneListing* sub = fm->FmListDirectory("/Sounds");
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(std::any_of(sub->begin(), sub->end(), [](const auto& e) { return e.name == "Inner" && e.size == -1; }));
  EXPECT_TRUE(std::any_of(sub->begin(), sub->end(), [](const auto& e) { return e.name == "s.bin" && e.size == 1; }));
  // Only on Easy2 must the log hold an AT+FSCI for the folder listed.
  if (profile() == at::Profile::Easy2) {
    const auto all = phone.commandLog();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const auto& c) { return c == "AT+FSCI=\"/Sounds\""; }));
  }
}

// The three failures run in order on one FileMan: an absent port (PhoneMode stays off), no answer
// to ATZ (the link is not left open), and a model without a profile. errors is cleared first so
// its last text is this connect's, and it must name the model.
TEST_P(FileManPty, ConnectResults) {
  ChangeLinkSettings(*fm, [&](LinkSettings& l) { l.PortName = (dir / "no-such-port").string(); });
  EXPECT_EQ(fm->FmConnect(), kPortNotOpened);
  EXPECT_FALSE(fm->state().PhoneMode);
  ChangeLinkSettings(*fm, [&](LinkSettings& l) { l.PortName = pty.slavePath(); });
  phone.AddFault(sim::Fault("ATZ", sim::FaultKind::Silence));
  EXPECT_EQ(fm->FmConnect(), kNoAtzAnswer);
  EXPECT_FALSE(fm->state().LinkOpen);
  phone.Configure([](sim::PhoneConfig& c) { c.model = "SGH-UNKNOWN"; });
  errors.clear();
  EXPECT_EQ(fm->FmConnect(), kNoProfile);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("SGH-UNKNOWN"), std::string::npos);
  EXPECT_EQ(fm->state().PhoneBusy, 0);
}

// Variant 0 turns echo off; variant 1 echoes with CR CR LF. A reply taken only at the time limit
// would end as TIMEOUT, so Ok here means the reply was recognised at once. The disconnect lets the
// next pass connect under the new config.
TEST_P(FileManPty, PhoneWithoutEchoOrWithCrCrLfEchoDoesNotTimeOut) {
  phone.PutFile("/Sounds/e.bin", Content(1500, 5));
  for (int variant = 0; variant < 2; ++variant) {
    phone.Configure([&](sim::PhoneConfig& c) {
      c.echo = variant == 1;
      c.echoCrCrLf = variant == 1;
    });
    Connect();
    // A reply taken only at the time limit would end as "TIMEOUT".
    const PhoneReply model = fm->FmSendCommand("AT+CGMM");
    EXPECT_EQ(model.kind, PhoneOutcome::Ok);
    EXPECT_EQ(model.body, ModelOf(profile()));
    EXPECT_EQ(fm->FmReadFile("/Sounds/e.bin", dir / "e.bin", true).text, "OK");
    fm->FmDisconnect();
  }
}

// A hang-up after one block must end as DISCONNECT, mark the link lost and closed, and keep the PC
// file. Without a reconnect the next command also answers DISCONNECT.
TEST_P(FileManPty, HangUpIsALostLink) {
  phone.PutFile("/Sounds/h.bin", Content(10000, 7));
  Connect();
  const auto local = dir / "h.bin";
  korvan::testing::WriteFile(local, "old");
  phone.AddFault(sim::Fault("AT+FSFR", sim::FaultKind::HangUpAfterBlocks, 1));
  EXPECT_EQ(fm->FmReadFile("/Sounds/h.bin", local, true).text, "DISCONNECT");
  EXPECT_EQ(fm->state().LinkError, kLinkLost);
  EXPECT_FALSE(fm->state().LinkOpen);
  EXPECT_EQ(korvan::testing::ReadFile(local), "old");
  EXPECT_EQ(fm->FmSendCommand("AT").text, "DISCONNECT");
}

// x640 picks the Easy2 index format for both writing and parsing. The first update meets a refused
// upload (+CME ERROR 20) and must leave the old index untouched. The second update, without the
// fault, must list the two jad suites, Chess_ then Game_, in place of the old record.
// suitesName.utf must appear for every profile except D500.
TEST_P(FileManPty, SuiteIndexRewriteKeepsTheOldIndexWhenTheUploadFails) {
  const bool x640 = profile() == at::Profile::Easy2;
  const std::string oldIndex = WriteSuiteIndex({{"Old_", "Old"}}, x640);
  phone.PutFile("/Sounds/suites.idx", oldIndex);
  phone.PutFile("/Sounds/Game_suite.jad", "g");
  phone.PutFile("/Sounds/Chess_suite.jad", "c");
  Connect();
  ASSERT_EQ(fm->FmChangeDirectory("/Sounds").text, "OK");
  ASSERT_NE(fm->FmListDirectory("/Sounds"), nullptr);
  phone.AddFault(sim::Fault("AT+FSFW", sim::FaultKind::CmeError, 20));
  FmUpdateSuiteIndex(*fm, "*", "", false, nullptr, true, dir.path(), dir.path());
  EXPECT_EQ(phone.GetFile("/Sounds/suites.idx").value_or("gone"), oldIndex);

  ASSERT_NE(fm->FmListDirectory("/Sounds"), nullptr);
  FmUpdateSuiteIndex(*fm, "*", "", false, nullptr, true, dir.path(), dir.path());
  const auto records = ParseSuiteIndex(phone.GetFile("/Sounds/suites.idx").value_or(""), x640);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "Chess_");
  EXPECT_EQ(records[1].name, "Game_");
  EXPECT_EQ(phone.HasFile("/Sounds/suitesName.utf"), profile() != at::Profile::D500);
  EXPECT_EQ(fm->state().PhoneBusy, 0);
}

// received() grows with everything the phone read, so the substring from `before` holds only this
// upload. Easy2 sends 10000 bytes, three blocks; the others send 1000.
TEST_P(FileManPty, UploadBlocksOnTheWire) {
  Connect();
  const std::string data = Content(profile() == at::Profile::Easy2 ? 10000 : 1000, 4);
  const auto local = dir / "b.bin";
  korvan::testing::WriteFile(local, data);
  const std::size_t before = phone.received().size();
  ASSERT_EQ(fm->FmWriteFile(local, "/Sounds/b.bin", true).text, "OK");
  const std::string wire = phone.received().substr(before);
  auto crc = [](std::string_view s) { return sim::Crc32(s); };
  if (profile() == at::Profile::D500) {
    // 501 and 499 data bytes, each after its own CRC and a comma.
    const std::string a = data.substr(0, 501), b = data.substr(501);
    EXPECT_NE(wire.find(std::to_string(crc(a)) + "," + a + std::to_string(crc(b)) + "," + b), std::string::npos);
  } else if (profile() == at::Profile::Easy2) {
    // The third 4096-byte block carries block number 2.
    const std::string third = data.substr(8192);
    // Starts after the first CRLF and takes the third "+FSFW:" after it, the header of the block
    // that starts at byte 8192.
    const std::size_t at = wire.find("+FSFW:", wire.find("+FSFW:", wire.find("+FSFW:", wire.find("\r\n")) + 1) + 1);
    ASSERT_NE(at, std::string::npos);
    // Reads a little-endian 32-bit field at `off` bytes past "+FSFW:", putting byte 3 highest. The
    // six-character tag puts the length at 6, the block number at 10, the CRC32 at 14 and the data
    // at 18, followed by the end mark. Here the length is 10000-8192 = 1808.
    auto le = [&](std::size_t off) {
      std::uint32_t v = 0;
      for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(wire[at + off + static_cast<std::size_t>(k)]);
      return v;
    };
    EXPECT_EQ(le(6), third.size());
    EXPECT_EQ(le(10), 2u);
    EXPECT_EQ(le(14), crc(third));
    EXPECT_EQ(wire.substr(at + 18, third.size() + 6), third + "#OK#\r\n");
  } else {
    // Plain: the 512-byte first block and the remaining 488 bytes must arrive back to back, with
    // nothing between them.
    EXPECT_NE(wire.find(data.substr(0, 512) + data.substr(512)), std::string::npos);
  }
}

// A bare ERROR is the command's answer: the link stays open with no error, and the same command
// then returns the phone's revision.
TEST_P(FileManPty, ABareErrorIsAFinalStatusNotALostLink) {
  Connect();
  phone.AddFault(sim::Fault("AT+CGMR", sim::FaultKind::BareError));
  EXPECT_EQ(fm->FmSendCommand("AT+CGMR").text, "ERROR");
  EXPECT_EQ(fm->state().LinkError, 0);
  EXPECT_TRUE(fm->state().LinkOpen);
  EXPECT_EQ(fm->FmSendCommand("AT+CGMR").body, phone.config().revision);
}

// PumpHookProgress calls onPump while FileMan waits. During a read, a nested command from there
// must be answered "BUSY" and must not disturb the transfer. refused being non-empty shows the
// check ran at least once. onPump is cleared before the file is compared, so no further nested
// commands are tried.
TEST_P(FileManPty, ACommandFromAPumpedEventIsRefusedWhileAnotherWaits) {
  phone.PutFile("/Sounds/m.bin", Content(6000, 2));
  testing::PumpHookProgress progress;  // each pump tries a second phone command
  FileManHooks hooks;
  hooks.profileLines = [] { return &kProfiles; };
  hooks.progress = &progress;
  fm->SetHooks(hooks);
  Connect();
  std::vector<std::string> refused;
  progress.onPump = [&] {
    if (fm->state().ReceiveState != kIdle) refused.push_back(fm->FmSendCommand("AT+CGMR").text);
  };
  EXPECT_EQ(fm->FmReadFile("/Sounds/m.bin", dir / "m.bin", true).text, "OK");
  ASSERT_FALSE(refused.empty());
  for (const auto& r : refused) EXPECT_EQ(r, "BUSY");
  progress.onPump = nullptr;
  EXPECT_EQ(korvan::testing::ReadFile(dir / "m.bin"), Content(6000, 2));
}

// AllTransports gives every (blocking, profile) pair; TransportName names each instance.
INSTANTIATE_TEST_SUITE_P(Transports, FileManPty, testing::AllTransports(), testing::TransportName);

}  // namespace
}  // namespace korvan
