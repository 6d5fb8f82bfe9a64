// Every recorded exchange of tests/phonelink/exchanges replayed against FileMan: the PC must send
// exactly the bytes the file has, in its order, and the call must come to what the file says.
//
// The keys an exchange file gives:
//   call: connect | list FOLDER | cd FOLDER | read PATH | write PATH | delete PATH | identity
//         | screenshot FOLDER WIDTHxHEIGHT BPP
//   profile: plain | D500 | easy2      the profile the phone's model selects (checked)
//   settings: pims uafam               the connection's PIMS mode and root-prefixed paths
//   data: BYTES                        write: the PC file sent; read: what the PC file holds after
//   result: TEXT, outcome: KIND        a file call's result text and kind
//   connect: connected | no ATZ answer | no profile
//   listing: NAME SIZE, ...  | none    the folder's listing, and `listing error: TEXT`
//   shows: VALUE | VALUE ...           the identity texts shown, in order
//   screenshot: shot | link lost | not written | failed, and `message: TEXT`
//   link: open | lost | closed         the link after the call
//   box: TEXT                          the error boxes the call showed, one line each, in order
// Every call but connect runs on a connected link: the file begins with the connect.
// An easy2 upload is stamped 2006:03:07 09:05:03.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "phonelink/exchange_replay.h"
#include "phonelink/file_man.h"
#include "phonelink/file_man_seam.h"
#include "phonelink/phone_identity.h"
#include "phonelink/screenshot_capture.h"
#include "platform/dispatcher.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

// The phones the exchanges talk to: one profile of each framing, with a shown folder whose
// phone path differs from its name.
const DescriptionLines kPhones = {
    "; the phones of the recorded exchanges",
    "<filemanager model=\"SGH-X100\" type=\"plain\" root=\"/u/\">",
    "<dir name=\"/\" alias=\"/\">",
    "<dir name=\"/Sounds\" alias=\"/Audio\">",
    "<dir name=\"/user\" alias=\"/user\">",
    "</filemanager>",
    "<filemanager model=\"SGH-D500\" type=\"D500\">",
    "<dir name=\"/\" alias=\"/\">",
    "<dir name=\"/Sounds\" alias=\"/Audio\">",
    "<dir name=\"/user\" alias=\"/user\">",
    "</filemanager>",
    "<filemanager model=\"SGH-X640\" type=\"easy2\" java=\"x640\">",
    "<dir name=\"/\" alias=\"/\">",
    "<dir name=\"/Sounds\" alias=\"/Audio\">",
    "<dir name=\"/user\" alias=\"/user\">",
    "</filemanager>",
};

std::string OutcomeName(PhoneOutcome kind) {
  switch (kind) {
    case PhoneOutcome::Ok: return "Ok";
    case PhoneOutcome::Timeout: return "Timeout";
    case PhoneOutcome::Disconnect: return "Disconnect";
    case PhoneOutcome::PhoneError: return "PhoneError";
    case PhoneOutcome::Busy: return "Busy";
    case PhoneOutcome::Exists: return "Exists";
    case PhoneOutcome::Failed: return "Failed";
  }
  return "?";
}

std::string ProfileName(at::Profile p) {
  return p == at::Profile::Easy2 ? "easy2" : p == at::Profile::D500 ? "D500" : "plain";
}

std::string ConnectName(int result) {
  switch (result) {
    case kConnected: return "connected";
    case kPortNotOpened: return "port not opened";
    case kNoAtzAnswer: return "no ATZ answer";
    case kNoProfile: return "no profile";
  }
  return std::to_string(result);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The bytes a `data:` value stands for.
std::string DataOf(const testing::Exchange& e) {
  if (e.Value("data").empty()) return {};
  const testing::Exchange parsed = testing::ParseExchange("< " + e.Value("data"), e.name);
  return parsed.steps.empty() ? std::string() : parsed.steps.front().bytes;
}

// One exchange's run: a FileMan of its own on the replaying transport.
class ExchangeRun {
 public:
  // What the call came to, by the keys of the file.
  std::multimap<std::string, std::string> Run(const testing::Exchange& e, testing::ReplayLink*& link) {
    fm.SetTimeoutMs(300);  // a silent phone gives up soon
    const std::vector<std::string> settings = Words(e.Value("settings"));
    auto has = [&](const char* s) { return std::find(settings.begin(), settings.end(), s) != settings.end(); };
    ChangeLinkSettings(fm, [&](LinkSettings& l) {
      l.PortName = "replay";
      l.PimsMode = has("pims");
      l.UafamPaths = has("uafam");
    });
    fm.SetLinkFactory([&](bool) {
      auto made = std::make_unique<testing::ReplayLink>(e);
      link = made.get();
      return made;
    });
    FileManHooks hooks;
    hooks.profileLines = [] { return &kPhones; };
    hooks.error = [this](const std::string& text) { boxes.push_back(text); };
    hooks.stampTime = [] { return at::StampTime{2006, 3, 7, 9, 5, 3}; };
    fm.SetHooks(hooks);

    std::multimap<std::string, std::string> seen;
    const std::vector<std::string> call = Words(e.Value("call"));
    const std::string what = call.empty() ? "" : call[0];
    const std::string arg = call.size() > 1 ? call[1] : "";
    const int connected = fm.FmConnect();
    if (what == "connect") {
      seen.emplace("connect", ConnectName(connected));
    } else if (connected != kConnected) {
      ADD_FAILURE() << "the connect came to " << ConnectName(connected);
      return seen;
    }
    if (connected == kConnected) seen.emplace("profile", ProfileName(fm.state().Variant));
    auto result = [&](const PhoneResult& r) {
      seen.emplace("result", r.text);
      seen.emplace("outcome", OutcomeName(r.kind));
    };
    const std::filesystem::path local = dir / "local.bin";
    if (what == "list") {
      fm.SetCurrentDir(arg);
      const PhoneListing* listing = fm.FmListDirectory(arg);
      std::string text;
      for (const PhoneListingEntry& entry : listing ? *listing : PhoneListing{})
        text += (text.empty() ? "" : ", ") + entry.name + " " + std::to_string(entry.size);
      seen.emplace("listing", listing ? text : "none");
      if (!fm.ListingError().empty()) seen.emplace("listing error", fm.ListingError());
    } else if (what == "cd") {
      result(fm.FmChangeDirectory(arg));
    } else if (what == "read") {
      result(fm.FmReadFile(arg, local, true));
      if (std::filesystem::exists(local)) seen.emplace("data", testing::EscapeBytes(testing::ReadFile(local)));
    } else if (what == "write") {
      testing::WriteFile(local, DataOf(e));
      result(fm.FmWriteFile(local, arg, true));
    } else if (what == "delete") {
      result(fm.FmDeleteFile(arg, true));
    } else if (what == "identity") {
      std::string shown;
      ReadPhoneIdentity([&](const std::string& command) { return fm.FmSendCommand(command); },
                        [&](IdentityField, const std::string& value) {
                          shown += (shown.empty() ? "" : " | ") + value;
                        });
      seen.emplace("shows", shown);
    } else if (what == "screenshot" && call.size() == 4) {
      ScreenshotModel model;
      model.path = arg;
      model.width = std::stoi(call[2]);
      model.height = std::stoi(call[2].substr(call[2].find('x') + 1));
      model.bpp = std::stoi(call[3]);
      const ScreenshotResult shot = CaptureScreenshot(fm, model, dir.path(), nullptr);
      const char* kinds[] = {"shot", "link lost", "not written", "failed"};
      seen.emplace("screenshot", kinds[shot.kind]);
      if (!shot.message.empty()) seen.emplace("message", shot.message);
    } else if (what != "connect") {
      ADD_FAILURE() << "no such call: " << e.Value("call");
    }
    seen.emplace("link", fm.LinkLost() ? "lost" : fm.state().LinkOpen ? "open" : "closed");
    for (const std::string& box : boxes) seen.emplace("box", box);
    return seen;
  }

 private:
  QueueDispatcher dispatcher;
  FileMan fm{dispatcher};
  std::vector<std::string> boxes;
  testing::TempDir dir;
};

// Every exchange of the folder; a new one is one more file there.
TEST(PhoneExchanges, ThePcSendsWhatEachExchangeHasAndTheCallComesToWhatItSays) {
  const std::vector<std::filesystem::path> files =
      testing::ExchangeFiles(KORVAN_SOURCE_DIR "/tests/phonelink/exchanges");
  ASSERT_FALSE(files.empty());
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const testing::Exchange e = testing::ReadExchangeFile(file);
    ASSERT_TRUE(e.error.empty()) << e.error;
    testing::ReplayLink* link = nullptr;
    ExchangeRun run;
    const std::multimap<std::string, std::string> seen = run.Run(e, link);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Failure(), "");
    // Every value the file gives but the call's own settings.
    for (const char* key : {"result", "outcome", "data", "connect", "listing", "listing error", "shows", "screenshot",
                            "message", "link", "box", "profile"}) {
      if (key == std::string("data") && e.Value("call").starts_with("write")) continue;
      std::vector<std::string> want, got;
      for (auto [it, end] = e.values.equal_range(key); it != end; ++it) want.push_back(it->second);
      for (auto [it, end] = seen.equal_range(key); it != end; ++it) got.push_back(it->second);
      if (!want.empty() || (key == std::string("box") && !got.empty())) EXPECT_EQ(got, want) << key;
    }
    static const std::vector<std::string> known = {"call",    "settings", "result",        "outcome", "data",
                                                   "connect", "listing",  "listing error", "shows",   "screenshot",
                                                   "message", "link",     "box",           "profile"};
    for (const auto& [key, value] : e.values)
      EXPECT_NE(std::find(known.begin(), known.end(), key), known.end()) << "a key the test does not know: " << key;
  }
}

// The replaying transport itself: it fails on the first byte the file does not expect, and on
// what the PC leaves unsent or unread.
TEST(ExchangeReplay, ABytePcSendsThatTheFileLacksFailsTheLink) {
  const testing::Exchange e = testing::ParseExchange(
      "# two commands\n"
      "> ATZ\\r\\n\n"
      "< OK\\r\\n\n"
      "> AT+CGMM\\r\\n\n"
      "< SGH-X100\\r\\nOK\\r\\n\n",
      "inline");
  ASSERT_TRUE(e.error.empty()) << e.error;
  ASSERT_EQ(e.steps.size(), 4u);
  {
    testing::ReplayLink link(e);
    ASSERT_TRUE(link.Open("replay", 115200).ok);
    std::string got;
    EXPECT_EQ(link.Receive(got, 0), 0);  // the phone waits for the PC
    EXPECT_TRUE(link.Send("AT"));
    EXPECT_TRUE(link.Send("Z\r\n"));
    EXPECT_EQ(link.Receive(got, 0), 4);
    EXPECT_EQ(got, "OK\r\n");
    EXPECT_FALSE(link.Send("AT+CGMI\r\n"));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.Failure(), "line 4: after \"AT+CGM\" the PC sent \"I\\r\\n\" where the exchange has \"M\\r\\n\"");
  }
  {
    testing::ReplayLink link(e);
    ASSERT_TRUE(link.Open("replay", 115200).ok);
    EXPECT_FALSE(link.Send("ATZ\r\nAT"));  // before the phone's answer
    EXPECT_NE(link.Failure().find("before the phone's \"OK\\r\\n\""), std::string::npos) << link.Failure();
  }
  {
    testing::ReplayLink link(e);
    ASSERT_TRUE(link.Open("replay", 115200).ok);
    EXPECT_TRUE(link.Send("ATZ\r\n"));
    EXPECT_EQ(link.Failure(), "line 3: the PC never read the phone's \"OK\\r\\n\"");
  }
  for (const bool whileSending : {false, true}) {
    // The line drops where the file says so, as the PC reads or while it sends.
    SCOPED_TRACE(whileSending ? "while sending" : "on reading");
    testing::ReplayLink link(testing::ParseExchange("> AT\\r\\n\nhang-up\n", "inline"));
    ASSERT_TRUE(link.Open("replay", 115200).ok);
    if (whileSending) {
      EXPECT_FALSE(link.Send("AT\r\nATZ\r\n"));
    } else {
      EXPECT_TRUE(link.Send("AT\r\n"));
      std::string got;
      EXPECT_EQ(link.Receive(got, 0), -1);
    }
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.Failure(), "");
  }
  EXPECT_EQ(testing::ParseExchange("< \\x41\\x0a\n", "hex").steps.at(0).bytes, "A\n");
  EXPECT_NE(testing::ParseExchange("< \\x4\n", "bad").error, "");
  EXPECT_NE(testing::ParseExchange("< \\q\n", "bad").error, "");
  EXPECT_NE(testing::ParseExchange("what\n", "bad").error, "");
  EXPECT_EQ(testing::EscapeBytes(std::string("a\r\n\\\0\xFF", 6)), "a\\r\\n\\\\\\x00\\xFF");
}

}  // namespace
}  // namespace korvan
