// The phone's files when the phone refuses, hangs up or ends a write early: what stays on the
// phone and what lands on the PC, over both transports and the three block framings.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "phonelink/file_man.h"
#include "phonelink/file_man_seam.h"
#include "phonelink/file_manager_actions.h"
#include "phonelink/phone_file_replace.h"
#include "phonelink/phone_names.h"
#include "phonelink/pty/transport_params.h"
#include "platform/dispatcher.h"
#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace sim = korvan::sim;

std::string ProfileOf(const char* model, const char* type) {
  return std::string("<filemanager model=\"") + model + "\" type=\"" + type + "\">";
}

const DescriptionLines kSafetyProfiles = {
    ProfileOf("SGH-X100", "plain"), "<dir name=\"/\" alias=\"/\">", "<dir name=\"/Plain\" alias=\"/Plain\">",
    "<dir name=\"/Other\" alias=\"/Other\">", "<dir name=\"/Java\" alias=\"/Java\" compile=\"suites.idx\">",
    "</filemanager>", ProfileOf("SGH-D500", "D500"), "<dir name=\"/\" alias=\"/\">",
    "<dir name=\"/Plain\" alias=\"/Plain\">", "<dir name=\"/Other\" alias=\"/Other\">",
    "<dir name=\"/Java\" alias=\"/Java\" compile=\"suites.idx\">", "</filemanager>", ProfileOf("SGH-E2", "easy2"),
    "<dir name=\"/\" alias=\"/\">", "<dir name=\"/Plain\" alias=\"/Plain\">", "<dir name=\"/Other\" alias=\"/Other\">",
    "<dir name=\"/Java\" alias=\"/Java\" compile=\"suites.idx\">", "</filemanager>",
};

using testing::FramingOf;
using testing::ModelOf;

std::size_t ChunkOf(at::Profile p) { return p == at::Profile::Easy2 ? 4096 : p == at::Profile::D500 ? 501 : 512; }

std::string Bytes(std::size_t n, unsigned seed) {
  std::string d(n, '\0');
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<char>((i * 37 + seed * 11) ^ (i >> 7));
  return d;
}

class PhoneDataSafety : public ::testing::TestWithParam<testing::TransportParam> {
 protected:
  bool blocking() const { return std::get<0>(GetParam()); }
  at::Profile profile() const { return std::get<1>(GetParam()); }

  void SetUp() override {
    phone.Configure([&](sim::PhoneConfig& c) {
      c.model = ModelOf(profile());
      c.framing = FramingOf(profile());
      c.blockSize = profile() == at::Profile::Easy2 ? 4096 : 512;
    });
    for (const char* f : {"/Plain", "/Other", "/Java"}) phone.MakeFolder(f);
    ASSERT_TRUE(pty.Start());
    fm = std::make_unique<FileMan>(dispatcher);
    ChangeLinkSettings(*fm, [&](LinkSettings& l) {
      l.PortName = pty.slavePath();
      l.BlockingTransport = blocking();
    });
    fm->SetTimeoutMs(1000);  // a loaded machine must not pass for a silent phone
    FileManHooks hooks;
    hooks.profileLines = [] { return &kSafetyProfiles; };
    hooks.error = [this](const std::string& t) { prompter.boxes.push_back({t, "", 0}); };
    fm->SetHooks(hooks);
    ASSERT_EQ(fm->FmConnect(), kConnected) << fm->state().LastOpenError;
    actions = std::make_unique<FileManagerActions>(*fm, prompter, work.path());
    actions->pcFolder = pc.path();
  }

  // The pane shows `folder` (its listing read), while the phone's own current folder is `phoneAt`.
  void Showing(const std::string& folder, const std::string& phoneAt) {
    ASSERT_EQ(fm->FmChangeDirectory(phoneAt).text, "OK");
    fm->SetCurrentDir(folder);
    ASSERT_NE(fm->FmListDirectory(folder), nullptr) << fm->ListingError();
  }
  std::string OnPhone(const std::string& p) const { return phone.GetFile(p).value_or("<missing>"); }
  std::string Boxes() const { return prompter.BoxTexts(); }
  // Every file the PC folder holds, name=content.
  std::map<std::string, std::string> PcFiles() const {
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(pc.path()))
      all[e.path().filename().string()] = testing::ReadFile(e.path());
    return all;
  }

  sim::SimPhone phone;
  sim::PtyPhone pty{phone};
  QueueDispatcher dispatcher;
  std::unique_ptr<FileMan> fm;
  testing::ScriptedPrompter prompter;
  std::unique_ptr<FileManagerActions> actions;
  testing::TempDir pc, work;
};

// The phone refuses to change folder: no action may fall back on the folder it was in before,
// where a file of the same name waits.
TEST_P(PhoneDataSafety, ARefusedFolderChangeStopsEveryActionBeforeItTouchesAFile) {
  enum Action { Delete, ToPhone, ToPc };
  for (Action action : {Delete, ToPhone, ToPc})
    for (sim::FaultKind refusal : {sim::FaultKind::CmeError, sim::FaultKind::BareError}) {
      SCOPED_TRACE(std::to_string(action) + "/" + std::to_string(static_cast<int>(refusal)));
      phone.PutFile("/Plain/keep.bin", "plain");
      phone.PutFile("/Other/keep.bin", "other");
      testing::WriteFile(pc / "keep.bin", "pc");
      Showing("/Plain", "/Other");
      phone.AddFault(sim::Fault("AT+FSCD", refusal, 2001));
      prompter.boxes.clear();
      prompter.answers = {id::Yes, id::Yes, id::Yes};
      ActionResult r;
      if (action == Delete) r = actions->DeletePhoneFiles({"keep.bin"});
      if (action == ToPhone) r = actions->CopyToPhone({{"keep.bin", 2}}, pc.path());
      if (action == ToPc) r = actions->CopyToPc({"keep.bin"}, pc.path());
      EXPECT_TRUE(r.done.empty());
      EXPECT_FALSE(r.linkLost);
      EXPECT_EQ(OnPhone("/Plain/keep.bin"), "plain");
      EXPECT_EQ(OnPhone("/Other/keep.bin"), "other");
      EXPECT_EQ(PcFiles(), (std::map<std::string, std::string>{{"keep.bin", "pc"}}));
      EXPECT_NE(Boxes().find("did not open the folder"), std::string::npos) << Boxes();
    }
}

// A refused listing is no empty folder: it is said, nothing is cached, and no copy takes the
// phone's file for absent.
TEST_P(PhoneDataSafety, ARefusedListingIsAnErrorAndNoCopyWritesOverAFileItHides) {
  phone.PutFile("/Plain/keep.bin", "plain");
  testing::WriteFile(pc / "keep.bin", "pc");
  for (sim::FaultKind refusal : {sim::FaultKind::CmeError, sim::FaultKind::BareError}) {
    fm->SetCurrentDir("/Plain");
    phone.AddFault(sim::Fault("AT+FSDL", refusal, 2001));
    EXPECT_EQ(fm->FmListDirectory("/Plain"), nullptr);
    EXPECT_TRUE(fm->state().LinkOpen);
    EXPECT_NE(fm->ListingError().find("did not list the folder /Plain"), std::string::npos) << fm->ListingError();
    EXPECT_EQ(fm->FmFindCachedDir() >= 0 && fm->state().ListingCache[fm->FmFindCachedDir()].second, false);

    phone.AddFault(sim::Fault("AT+FSDL", refusal, 2001, 0, {}, -1));
    prompter.boxes.clear();
    const ActionResult r = actions->CopyToPhone({{"keep.bin", 2}}, pc.path());
    EXPECT_TRUE(r.done.empty());
    EXPECT_EQ(OnPhone("/Plain/keep.bin"), "plain");
    EXPECT_NE(Boxes().find("did not list"), std::string::npos) << Boxes();
    // Nor is the phone told to replace it by the single-file routine.
    const PhoneFileReplaced sent =
        ReplacePhoneFile(actions->steps, {pc / "keep.bin", "/Plain", "keep.bin", true, work.path(), pc.path()});
    EXPECT_FALSE(sent.ok());
    EXPECT_EQ(OnPhone("/Plain/keep.bin"), "plain");
    phone.ClearFaults();
  }
}

TEST_P(PhoneDataSafety, ARefusedListingReadsAgainOnceThePhoneAnswers) {
  phone.PutFile("/Plain/keep.bin", "plain");
  fm->SetCurrentDir("/Plain");
  phone.AddFault(sim::Fault("AT+FSDL", sim::FaultKind::CmeError, 2001));
  EXPECT_EQ(fm->FmListDirectory(""), nullptr);
  const PhoneListing* again = fm->FmListDirectory("");
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->size(), 1u);
  EXPECT_EQ((*again)[0].name, "keep.bin");
  EXPECT_TRUE(fm->ListingError().empty());
}

// An "OK" before every byte went out is no success: the file is not recorded, the part the phone
// kept under a new name goes, and an old file comes back.
TEST_P(PhoneDataSafety, AnEarlyOkIsAFailedWrite) {
  const std::size_t chunk = ChunkOf(profile());
  const std::string data = Bytes(chunk * 2 + chunk / 2, 1);
  testing::WriteFile(pc / "new.bin", data);
  Showing("/Plain", "/Plain");
  phone.AddFault(sim::Fault("AT+FSFW", sim::FaultKind::EarlyWriteOk, 1));
  const PhoneResult result = fm->FmWriteFile(pc / "new.bin", "/Plain/new.bin", false);
  EXPECT_EQ(result.kind, PhoneOutcome::Failed);
  EXPECT_NE(result.text.find("ended the write"), std::string::npos) << result.text;
  EXPECT_FALSE(fm->FmFileExists("new.bin") && fm->FmFileSize("new.bin") == static_cast<std::int64_t>(data.size()));

  // The phone kept a part of it.
  ASSERT_TRUE(phone.HasFile("/Plain/new.bin"));
  EXPECT_LT(OnPhone("/Plain/new.bin").size(), data.size());
  ASSERT_EQ(fm->FmDeleteFile("/Plain/new.bin", true).text, "OK");

  // Through the copy: nothing half-written stays, and the user is told.
  phone.AddFault(sim::Fault("AT+FSFW", sim::FaultKind::EarlyWriteOk, 1));
  ASSERT_NE(fm->FmListDirectory("/Plain"), nullptr);
  prompter.boxes.clear();
  const ActionResult r = actions->CopyToPhone({{"new.bin", data.size()}}, pc.path());
  EXPECT_TRUE(r.done.empty());
  EXPECT_FALSE(phone.HasFile("/Plain/new.bin")) << OnPhone("/Plain/new.bin").size();
  EXPECT_NE(Boxes().find("was not copied"), std::string::npos) << Boxes();

  // Over an old file: the old one is back whole.
  const std::string old = Bytes(chunk + 7, 2);
  phone.PutFile("/Plain/new.bin", old);
  ASSERT_NE(fm->FmListDirectory("/Plain"), nullptr);
  phone.AddFault(sim::Fault("AT+FSFW", sim::FaultKind::EarlyWriteOk, 1));
  prompter.boxes.clear();
  prompter.answers = {id::Yes};
  EXPECT_TRUE(actions->CopyToPhone({{"new.bin", data.size()}}, pc.path()).done.empty());
  EXPECT_EQ(OnPhone("/Plain/new.bin"), old);
  EXPECT_NE(Boxes().find("was put back"), std::string::npos) << Boxes();
  EXPECT_EQ(PcFiles().size(), 1u);
}

// The link goes after the old file was erased: the phone cannot have it back, so the PC keeps
// it beside the user's files and says where.
TEST_P(PhoneDataSafety, AnOverwriteThatLosesTheLinkKeepsTheOldFileOnThePc) {
  const std::size_t chunk = ChunkOf(profile());
  const std::string old = Bytes(chunk * 3 + 5, 3);
  const std::string fresh = Bytes(chunk * 3 + 9, 4);
  struct Case {
    const char* name;
    sim::Fault fault;
  };
  const Case cases[] = {
      {"hang-up at the write", sim::Fault("AT+FSFW", sim::FaultKind::HangUp)},
      {"hang-up in the write", sim::Fault("AT+FSFW", sim::FaultKind::WriteHangUpAfterBlocks, 1)},
      {"silence at the write", sim::Fault("AT+FSFW", sim::FaultKind::Silence)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!fm->state().LinkOpen) {
      // The last case took the line: a new one to the same phone.
      pty.Stop();
      phone.PickUp();
      ASSERT_TRUE(pty.Start());
      ChangeLinkSettings(*fm, [&](LinkSettings& l) { l.PortName = pty.slavePath(); });
      ASSERT_EQ(fm->FmConnect(), kConnected);
    }
    for (const auto& e : std::filesystem::directory_iterator(pc.path())) std::filesystem::remove(e.path());
    phone.PutFile("/Plain/song.bin", old);
    testing::WriteFile(pc / "song.bin", fresh);
    Showing("/Plain", "/Plain");
    phone.AddFault(c.fault);
    prompter.boxes.clear();
    prompter.answers = {id::Yes};
    const ActionResult r = actions->CopyToPhone({{"song.bin", fresh.size()}}, pc.path());
    EXPECT_TRUE(r.linkLost);
    EXPECT_TRUE(r.done.empty());
    // The PC holds the new file it had and the phone's old one beside it.
    const auto files = PcFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at("song.bin"), fresh);
    ASSERT_EQ(files.count("song (1).bin"), 1u);
    EXPECT_EQ(files.at("song (1).bin"), old);
    EXPECT_NE(Boxes().find((pc / "song (1).bin").string()), std::string::npos) << Boxes();
    // A phone that hung up threw the transfer away; a silent one may hold a part, never the old file.
    if (phone.hungUp()) {
      EXPECT_FALSE(phone.HasFile("/Plain/song.bin"));
    }
    EXPECT_NE(OnPhone("/Plain/song.bin"), old);
  }
}

// The suite index is rebuilt only from a good read of the old one, and the old one stays until
// the new one is whole.
TEST_P(PhoneDataSafety, TheSuiteIndexIsRewrittenOnlyFromAGoodRead) {
  const std::string index = WriteSuiteIndex({{"Game_", ""}, {"Chess_", ""}}, false);
  auto setUp = [&] {
    phone.PutFile("/Java/suites.idx", index);
    phone.PutFile("/Java/Game_suite.jad", "game");
    phone.PutFile("/Java/Chess_suite.jad", "chess");
    Showing("/Java", "/Java");
  };
  setUp();
  phone.AddFault(sim::Fault("AT+FSFR", sim::FaultKind::CmeError, 2000));
  SuiteIndexUpdate u = FmUpdateSuiteIndex(*fm, "New_suite.jad|", "", true, nullptr, true, work.path(), pc.path());
  EXPECT_FALSE(u.written);
  EXPECT_NE(u.message.find("could not be read"), std::string::npos) << u.message;
  EXPECT_EQ(OnPhone("/Java/suites.idx"), index);

  // A good read: old entries kept, the new one added.
  phone.PutFile("/Java/New_suite.jad", "new");
  ASSERT_NE(fm->FmListDirectory("/Java"), nullptr);
  u = FmUpdateSuiteIndex(*fm, "New_suite.jad|", "", true, nullptr, true, work.path(), pc.path());
  EXPECT_TRUE(u.written) << u.message;
  const std::vector<SuiteRecord> now = ParseSuiteIndex(OnPhone("/Java/suites.idx"), false);
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[0].name, "Chess_");
  EXPECT_EQ(now[2].name, "New_");

  // The link drops once the old index is erased: its bytes wait on the PC.
  const std::string before = OnPhone("/Java/suites.idx");
  phone.AddFault(sim::Fault("AT+FSFW", sim::FaultKind::HangUp));
  u = FmUpdateSuiteIndex(*fm, "Other_suite.jad|", "", true, nullptr, true, work.path(), pc.path());
  EXPECT_FALSE(u.written);
  const auto files = PcFiles();
  ASSERT_EQ(files.count("suites.idx"), 1u) << u.message;
  EXPECT_EQ(files.at("suites.idx"), before);
  EXPECT_NE(u.message.find((pc / "suites.idx").string()), std::string::npos) << u.message;
}

// A path outside the current folder is sized from its own folder's listing.
TEST_P(PhoneDataSafety, AReadElsewhereIsSizedFromTheFolderItNames) {
  const std::string data = Bytes(ChunkOf(profile()) + 100, 5);
  phone.PutFile("/Other/x.bin", data);
  phone.PutFile("/Plain/x.bin", "");
  Showing("/Plain", "/Plain");
  EXPECT_EQ(fm->FmReadFile("/Other/x.bin", pc / "x.bin", true).text, "OK");
  EXPECT_EQ(testing::ReadFile(pc / "x.bin"), data);
  EXPECT_EQ(fm->state().CurrentDir, "/Plain");
}

// The one routine every overwrite goes through: the named folder, never the phone's current one.
TEST_P(PhoneDataSafety, AReplaceGoesToTheNamedFolderAndChecksWhatThePhoneHolds) {
  phone.PutFile("/keep.bin", "root");
  phone.PutFile("/Other/keep.bin", "old");
  testing::WriteFile(pc / "keep.bin", "new one");
  Showing("/Other", "/");
  PhoneFileReplace q{pc / "keep.bin", "/Other", "keep.bin", false, work.path(), pc.path()};
  PhoneFileReplaced r = ReplacePhoneFile(actions->steps, q);
  EXPECT_EQ(r.result.kind, PhoneOutcome::Exists);
  EXPECT_EQ(OnPhone("/Other/keep.bin"), "old");
  q.overwrite = true;
  r = ReplacePhoneFile(actions->steps, q);
  EXPECT_TRUE(r.ok()) << r.result.text;
  EXPECT_TRUE(r.existed);
  EXPECT_EQ(OnPhone("/Other/keep.bin"), "new one");
  EXPECT_EQ(OnPhone("/keep.bin"), "root");
  EXPECT_EQ(fm->FmFileSize("/Other/keep.bin"), 7);
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

// Listings that give a file no true size: the field negative, no number, missing, or 0 for a file
// that holds bytes. `lasts`: the phone goes on listing it so after the file is written anew.
struct FalseListedSize {
  const char* label;
  std::optional<std::string> field;
  bool lasts;
};
const FalseListedSize kFalseSizes[] = {
    {"negative", "-5", true}, {"not a number", "abc", true}, {"missing", std::nullopt, true}};
const FalseListedSize kEmptyListed = {"zero", "0", false};

TEST_P(PhoneDataSafety, AFileListedWithAFalseSizeIsCopiedWhole) {
  const std::string data = Bytes(3000, 6);
  for (const FalseListedSize& f : kFalseSizes) {
    SCOPED_TRACE(f.label);
    std::filesystem::remove(pc / "song.bin");
    phone.PutFile("/Plain/song.bin", data);
    phone.ListSizeAs("/Plain/song.bin", f.field);
    Showing("/Plain", "/Plain");
    EXPECT_EQ(fm->FmFileSize("song.bin"), kUnknownSize);
    prompter.boxes.clear();
    const ActionResult r = actions->CopyToPc({"song.bin"}, pc.path());
    EXPECT_EQ(r.done.size(), 1u) << Boxes();
    EXPECT_EQ(testing::ReadFile(pc / "song.bin"), data);
  }
}

TEST_P(PhoneDataSafety, AFileListedWithAFalseSizeIsRenamedWhole) {
  const std::string data = Bytes(3000, 7);
  std::vector<FalseListedSize> cases(std::begin(kFalseSizes), std::end(kFalseSizes));
  cases.push_back(kEmptyListed);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    const std::string from = "old" + std::to_string(i) + ".bin", to = "new" + std::to_string(i) + ".bin";
    phone.PutFile("/Plain/" + from, data);
    phone.ListSizeAs("/Plain/" + from, cases[i].field, cases[i].lasts);
    Showing("/Plain", "/Plain");
    prompter.boxes.clear();
    const ActionResult r = actions->RenamePhoneFile(from, to, pc.path());
    EXPECT_EQ(r.done.size(), 1u) << Boxes();
    EXPECT_TRUE(prompter.boxes.empty()) << Boxes();
    EXPECT_FALSE(phone.HasFile("/Plain/" + from));
    EXPECT_EQ(OnPhone("/Plain/" + to), data);
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  }
}

// The old file's copy is what the phone sent for it, so a write that fails puts it back whole,
// and a phone that lists no size for the new file does not make a good write a failed one.
TEST_P(PhoneDataSafety, AnOverwriteOfAFileListedWithAFalseSizeKeepsItsBytes) {
  const std::string old = Bytes(3000, 8), fresh = Bytes(2000, 9);
  std::vector<FalseListedSize> cases(std::begin(kFalseSizes), std::end(kFalseSizes));
  cases.push_back(kEmptyListed);
  for (const FalseListedSize& f : cases)
    for (bool writeFails : {false, true}) {
      SCOPED_TRACE(std::string(f.label) + (writeFails ? ", the write fails" : ""));
      phone.PutFile("/Plain/x.bin", old);
      phone.ListSizeAs("/Plain/x.bin", f.field, f.lasts);
      testing::WriteFile(pc / "x.bin", fresh);
      Showing("/Plain", "/Plain");
      if (writeFails) phone.AddFault(sim::Fault("AT+FSFW", sim::FaultKind::WriteCrc));
      prompter.boxes.clear();
      prompter.answers = {id::Yes};
      const ActionResult r = actions->CopyToPhone({{"x.bin", fresh.size()}}, pc.path());
      EXPECT_EQ(r.done.size(), writeFails ? 0u : 1u) << Boxes();
      EXPECT_EQ(OnPhone("/Plain/x.bin"), writeFails ? old : fresh);
      if (writeFails) EXPECT_NE(Boxes().find("was put back"), std::string::npos) << Boxes();
      else EXPECT_EQ(prompter.boxes.size(), 1u) << Boxes();  // the overwrite question only
      EXPECT_EQ(PcFiles().size(), 1u);
      EXPECT_TRUE(std::filesystem::is_empty(work.path()));
      phone.ClearFaults();
    }
}

// A listing that gives the file a size other than what its read brings: the copy cannot stand for
// the file, so nothing is erased, and the user learns why and that the phone file is as it was.
TEST_P(PhoneDataSafety, AKeptCopyThatDiffersFromTheListedSizeErasesNothing) {
  const std::string old = Bytes(3000, 10);
  testing::WriteFile(pc / "x.bin", "new");
  phone.PutFile("/Plain/x.bin", old);
  phone.ListSizeAs("/Plain/x.bin", "5000", true);
  Showing("/Plain", "/Plain");
  prompter.answers = {id::Yes};
  EXPECT_TRUE(actions->CopyToPhone({{"x.bin", 3}}, pc.path()).done.empty());
  EXPECT_EQ(OnPhone("/Plain/x.bin"), old);
  EXPECT_NE(Boxes().find("5000"), std::string::npos) << Boxes();
  EXPECT_NE(Boxes().find("left as it was"), std::string::npos) << Boxes();

  // The one routine the preview's and the idle layout's sends go through.
  const PhoneFileReplaced sent =
      ReplacePhoneFile(actions->steps, {pc / "x.bin", "/Plain", "x.bin", true, work.path(), pc.path()});
  EXPECT_FALSE(sent.ok());
  EXPECT_FALSE(sent.phoneChanged);
  EXPECT_TRUE(sent.keptCopy.empty());
  EXPECT_NE(sent.result.text.find("left as it was"), std::string::npos) << sent.result.text;
  EXPECT_EQ(OnPhone("/Plain/x.bin"), old);

  prompter.boxes.clear();
  EXPECT_TRUE(actions->RenamePhoneFile("x.bin", "y.bin", pc.path()).done.empty());
  EXPECT_EQ(OnPhone("/Plain/x.bin"), old);
  EXPECT_FALSE(phone.HasFile("/Plain/y.bin"));
  EXPECT_NE(Boxes().find("5000"), std::string::npos) << Boxes();
  EXPECT_NE(Boxes().find("left on the phone as it was"), std::string::npos) << Boxes();
  EXPECT_EQ(PcFiles().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

// An index listed without a true size is read all the same: its suites stay in it.
TEST_P(PhoneDataSafety, ASuiteIndexListedWithAFalseSizeKeepsItsSuites) {
  const std::string index = WriteSuiteIndex({{"Game_", ""}, {"Chess_", ""}}, false);
  for (const FalseListedSize& f : kFalseSizes) {
    SCOPED_TRACE(f.label);
    phone.PutFile("/Java/suites.idx", index);
    phone.ListSizeAs("/Java/suites.idx", f.field);
    phone.PutFile("/Java/Game_suite.jad", "game");
    phone.PutFile("/Java/Chess_suite.jad", "chess");
    phone.PutFile("/Java/New_suite.jad", "new");
    Showing("/Java", "/Java");
    const SuiteIndexUpdate u = FmUpdateSuiteIndex(*fm, "New_suite.jad|", "", true, nullptr, true, work.path(), pc.path());
    EXPECT_TRUE(u.written) << u.message;
    const std::vector<SuiteRecord> now = ParseSuiteIndex(OnPhone("/Java/suites.idx"), false);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0].name, "Chess_");
    EXPECT_EQ(now[1].name, "Game_");
    EXPECT_EQ(now[2].name, "New_");
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, PhoneDataSafety, testing::AllTransports(), testing::TransportName);

}  // namespace
}  // namespace korvan
