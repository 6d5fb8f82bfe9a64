// Korvan's file read over the pseudo-terminal against phones that frame their blocks in either
// form, and against a phone whose block header no reader can take.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "phonelink/file_man.h"
#include "phonelink/file_man_seam.h"
#include "platform/dispatcher.h"
#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace sim = korvan::sim;

const DescriptionLines kPhones = {
    "<filemanager model=\"SGH-X100\" type=\"plain\">",  "<dir name=\"/Files\" alias=\"/Files\">", "</filemanager>",
    "<filemanager model=\"SGH-D500\" type=\"D500\">",   "<dir name=\"/Files\" alias=\"/Files\">", "</filemanager>",
    "<filemanager model=\"SGH-E2\" type=\"easy2\">",    "<dir name=\"/Files\" alias=\"/Files\">", "</filemanager>",
};

// Bytes that look like the framing's own texts: headers, trailers, status lines, digits and commas.
std::string Payload(std::size_t size) {
  const std::string pieces[] = {"+FSFR: 12\r\n", "#OK#\r\n", "OK\r\n", "7,", std::string("\0\r", 2), "ERROR"};
  std::string d;
  for (std::size_t i = 0; d.size() < size; ++i) d += pieces[i % 6] + static_cast<char>('a' + i % 26);
  d.resize(size);
  return d;
}

// Blocking or threaded transport, and the phone's profile.
class BlockFramingPty : public ::testing::TestWithParam<std::tuple<bool, at::Profile>> {
 protected:
  at::Profile profile() const { return std::get<1>(GetParam()); }
  bool easy2() const { return profile() == at::Profile::Easy2; }

  void SetUp() override {
    phone.Configure([&](sim::PhoneConfig& c) {
      c.model = easy2() ? "SGH-E2" : profile() == at::Profile::D500 ? "SGH-D500" : "SGH-X100";
      c.framing = easy2() ? sim::Framing::Easy2 : profile() == at::Profile::D500 ? sim::Framing::D500
                                                                                 : sim::Framing::Plain;
    });
    phone.MakeFolder("/Files");
    ASSERT_TRUE(pty.Start());
    fm = std::make_unique<FileMan>(dispatcher);
    ChangeLinkSettings(*fm, [&](LinkSettings& l) {
      l.PortName = pty.slavePath();
      l.BlockingTransport = std::get<0>(GetParam());
    });
    fm->SetTimeoutMs(1000);
    FileManHooks hooks;
    hooks.profileLines = [] { return &kPhones; };
    fm->SetHooks(hooks);
    Connect();
  }

  void Connect() {
    ASSERT_EQ(fm->FmConnect(), kConnected) << fm->state().LastOpenError;
    fm->SetCurrentDir("/Files");
  }

  // Reads /Files/<name> into a PC file that held "the old PC file"; gives the result.
  PhoneResult ReadInto(const std::string& name, const std::filesystem::path& local) {
    korvan::testing::WriteFile(local, "the old PC file");
    return fm->FmReadFile("/Files/" + name, local, true);
  }

  sim::SimPhone phone;
  sim::PtyPhone pty{phone};
  QueueDispatcher dispatcher;
  std::unique_ptr<FileMan> fm;
  korvan::testing::TempDir dir;
};

TEST_P(BlockFramingPty, BothBlockHeaderFormsGiveTheFileByteForByte) {
  for (bool line : {false, true}) {
    if (line && easy2()) continue;  // easy2 blocks have their binary header only
    phone.Configure([&](sim::PhoneConfig& c) { c.lineBlockHeader = line; });
    for (std::size_t size : {1u, 511u, 512u, 513u, 5000u}) {
      const std::string data = Payload(size);
      phone.PutFile("/Files/f.bin", data);
      const auto local = dir / "f.bin";
      ASSERT_TRUE(ReadInto("f.bin", local).ok()) << (line ? "line header, " : "fixed header, ") << size;
      EXPECT_EQ(korvan::testing::ReadFile(local), data) << (line ? "line header, " : "fixed header, ") << size;
    }
  }
  EXPECT_EQ(fm->state().PhoneBusy, 0);
}

// A block header that cannot be read ends the read with an error; the PC file keeps what it
// held and the phone is used again afterwards.
TEST_P(BlockFramingPty, AHostileBlockHeaderFailsTheReadAndKeepsThePcFile) {
  struct Case {
    std::string header;
    const char* result;
  };
  std::vector<Case> cases;
  if (easy2()) {
    cases.push_back({"+FSFR:" + std::string("\xff\xff\xff\xff", 4) + std::string(8, '\0'), "ERROR: bad block length"});
  } else {
    cases = {{"+FSFR: 1,\"a,b,", "ERROR: bad block header"},
             {"+FSFR: \"512", "ERROR: bad block header"},
             {"+FSFR:   512,", "ERROR: bad block header"},  // the block number is missing
             {"+FSFR: 18446744073709551620\r\n", "ERROR: bad block length"}};
  }
  const std::string data = Payload(5000);
  phone.PutFile("/Files/h.bin", data);
  const auto local = dir / "h.bin";
  for (const Case& c : cases) {
    phone.AddFault({"AT+FSFR", sim::FaultKind::BlockHeader, 0, 1, c.header});
    const PhoneResult result = ReadInto("h.bin", local);
    EXPECT_EQ(result.kind, PhoneOutcome::Failed) << c.header;
    EXPECT_EQ(result.text, c.result) << c.header;
    EXPECT_EQ(korvan::testing::ReadFile(local), "the old PC file") << c.header;
    EXPECT_EQ(fm->state().PhoneBusy, 0) << c.header;
    if (fm->state().LinkError != 0) Connect();
    ASSERT_TRUE(ReadInto("h.bin", local).ok()) << "after " << c.header;
    EXPECT_EQ(korvan::testing::ReadFile(local), data);
  }
}

// Korvan takes a block only with its end mark: another trailer is an error, not a file.
TEST_P(BlockFramingPty, ABlockWithoutItsEndMarkIsAnError) {
  phone.Configure([](sim::PhoneConfig& c) { c.blockTrailer = "END\r\n"; });
  phone.PutFile("/Files/t.bin", Payload(700));
  const auto local = dir / "t.bin";
  EXPECT_EQ(ReadInto("t.bin", local).text, "ERROR: block without its end mark");
  EXPECT_EQ(korvan::testing::ReadFile(local), "the old PC file");
}

std::string Name(const ::testing::TestParamInfo<std::tuple<bool, at::Profile>>& info) {
  const at::Profile p = std::get<1>(info.param);
  return std::string(std::get<0>(info.param) ? "Blocking" : "Threaded") +
         (p == at::Profile::Easy2 ? "Easy2" : p == at::Profile::D500 ? "D500" : "Plain");
}

INSTANTIATE_TEST_SUITE_P(Transports, BlockFramingPty,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(at::Profile::Plain, at::Profile::D500, at::Profile::Easy2)),
                         Name);

}  // namespace
}  // namespace korvan
