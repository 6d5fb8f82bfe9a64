// The file manager's actions against the simulated phone: every conversion there and back,
// delete, rename, new folder, TFS packs, abort, suite order and a phone that stops answering.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "phonelink/ems_picture.h"
#include "phonelink/file_man.h"
#include "phonelink/file_man_seam.h"
#include "phonelink/file_manager_actions.h"
#include "phonelink/phone_names.h"
#include "phonelink/pty/pump_hook_progress.h"
#include "pictures/bmp_file.h"
#include "pictures/picture_files.h"
#include "platform/dispatcher.h"
#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace sim = korvan::sim;

// One SGH-E700 profile whose folder lines drive the conversions: the 32-byte header, three melody
// slots and the melody$$ names for /Sounds; 16-bit raw pictures 16 wide for /Pictures, height
// taken from the picture; image$$ names for /Ems; the suite index for /Java. /Odd has no width.
// size and cluster give the free-space figures.
const DescriptionLines kProfile = {
    "<filemanager model=\"SGH-E700\" type=\"plain\" size=\"1000000\" cluster=\"512\">",
    "<dir name=\"/\" alias=\"/\">",
    "<dir name=\"/Sounds\" alias=\"/Sounds\" ext=\"mel\" header=\"32\" maxfiles=\"3\" mask=\"melody$$\">",
    "<dir name=\"/Plain\" alias=\"/Plain\">",
    "<dir name=\"/Pictures\" alias=\"/Pictures\" ext=\"ani\" width=\"16\" height=\"0\" bpp=\"16\">",
    "<dir name=\"/Ems\" alias=\"/Ems\" ext=\"emsani\" mask=\"image$$\">",
    "<dir name=\"/Java\" alias=\"/Java\" compile=\"suites.idx\">",
    "<dir name=\"/Odd\" alias=\"/Odd\" ext=\"ani\" bpp=\"16\">",
    "</filemanager>",
};

// The bytes are (i*131 + seed*7) >> 1 cut to a char. With seed 1, byte 0 is 7>>1 = 3 and byte 1 is
// 138>>1 = 69. Different seeds give different files of the same length, as the abort test relies
// on for 2.bin.
std::string Data(std::size_t n, unsigned seed) {
  std::string d(n, '\0');
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<char>((i * 131 + seed * 7) >> 1);
  return d;
}

// Unlike FileManPty this fixture connects in SetUp. The scripted prompter answers questions from
// `answers` and records every box shown. The actions get `work` as their work folder, which the
// abort test expects to find empty.
class FileManagerActionsPty : public ::testing::Test {
 protected:
  void SetUp() override {
    phone.Configure([](sim::PhoneConfig& c) { c.model = "SGH-E700"; });
    for (const char* f : {"/Sounds", "/Plain", "/Pictures", "/Ems", "/Java", "/Odd"}) phone.MakeFolder(f);
    ASSERT_TRUE(pty.Start());
    fm = std::make_unique<FileMan>(dispatcher);
    ChangeLinkSettings(*fm, [&](LinkSettings& l) { l.PortName = pty.slavePath(); });
    fm->SetTimeoutMs(1000);
    FileManHooks hooks;
    hooks.profileLines = [] { return &kProfile; };
    hooks.error = [this](const std::string& t) { errors.push_back(t); };
    hooks.progress = &progress;
    fm->SetHooks(hooks);
    ASSERT_EQ(fm->FmConnect(), kConnected) << fm->state().LastOpenError;
    actions = std::make_unique<FileManagerActions>(*fm, prompter, work.path());
  }

  // Lists the folder after making it current. Tests call it again after changing the simulated
  // phone's files directly, before acting on them.
  void In(const std::string& folder) {
    fm->SetCurrentDir(folder);
    ASSERT_NE(fm->FmListDirectory(folder), nullptr);
  }
  // Sizes are read from the PC files, so every name must exist in `pc` (file_size throws
  // otherwise).
  ActionResult Up(const std::vector<std::string>& names) {
    std::vector<LocalFileItem> items;
    for (const auto& n : names) items.push_back({n, std::filesystem::file_size(pc / n)});
    return actions->CopyToPhone(items, pc.path());
  }
  ActionResult Down(const std::vector<std::string>& names) { return actions->CopyToPc(names, back.path()); }
  // "<missing>" makes an absent phone file fail a comparison with a readable value.
  std::string OnPhone(const std::string& p) { return phone.GetFile(p).value_or("<missing>"); }

  sim::SimPhone phone;
  sim::PtyPhone pty{phone};
  QueueDispatcher dispatcher;
  testing::PumpHookProgress progress;  // presses Abort in the middle of a transfer
  std::unique_ptr<FileMan> fm;
  testing::ScriptedPrompter prompter;
  std::unique_ptr<FileManagerActions> actions;
  std::vector<std::string> errors;
  testing::TempDir pc, back, work;
};

// melody01 is taken, so the upload gets slot 02. The 32-byte header is the 8-byte name "song.mmf"
// plus 24 NULs, then the data. The download strips the header and swaps .mel for .mmf. With
// autoMel off, the same file keeps its name and bytes both ways.
TEST_F(FileManagerActionsPty, MelodyGetsASlotAndAHeaderAndLosesItOnTheWayBack) {
  const std::string song = Data(3000, 1);
  testing::WriteFile(pc / "song.mmf", song);
  phone.PutFile("/Sounds/melody01.mel", "x");
  In("/Sounds");
  ActionResult r = Up({"song.mmf"});
  ASSERT_EQ(r.done.size(), 1u) << (prompter.boxes.empty() ? "" : prompter.boxes.back().text);
  EXPECT_EQ(OnPhone("/Sounds/melody02.mel"), std::string("song.mmf") + std::string(24, '\0') + song);
  r = Down({"melody02.mel"});
  ASSERT_EQ(r.done.size(), 1u);
  EXPECT_EQ(r.lastLocalName, "melody02.mmf");
  EXPECT_EQ(testing::ReadFile(back / "melody02.mmf"), song);

  // With the conversion off the file goes and comes as it is.
  actions->settings.autoMel = false;
  ASSERT_EQ(Up({"song.mmf"}).done.size(), 1u);
  EXPECT_EQ(OnPhone("/Sounds/song.mmf"), song);
  ASSERT_EQ(Down({"song.mmf"}).done.size(), 1u);
  EXPECT_EQ(testing::ReadFile(back / "song.mmf"), song);
}

// All three slots (maxfiles=3) are taken, so nothing is copied. Only one box appears for two
// files, which shows the copy stopped at the first.
TEST_F(FileManagerActionsPty, FullMelodyFolderStopsTheCopy) {
  testing::WriteFile(pc / "a.mmf", "a");
  testing::WriteFile(pc / "b.mmf", "b");
  for (const char* n : {"/Sounds/melody01.mel", "/Sounds/melody02.mel", "/Sounds/melody03.mel"}) phone.PutFile(n, "x");
  In("/Sounds");
  EXPECT_TRUE(Up({"a.mmf", "b.mmf"}).done.empty());
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_NE(prompter.boxes[0].text.find("melody slot"), std::string::npos);
}

// The expected phone bytes come from SaveRaw16 of the same bitmap. The downloaded BMP is compared
// with the decoded expected raw file, not the source bitmap, because 16-bit pixels keep fewer bits
// than 24-bit ones.
TEST_F(FileManagerActionsPty, RawPictureBecomesSixteenBitPixelsAndABitmapAgain) {
  Bitmap picture(16, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) picture.SetPixel(x, y, static_cast<std::uint32_t>(x * 0x100F00 + y * 0x1F));
  ASSERT_TRUE(WriteBmp24(pc / "pic.bmp", picture));
  ASSERT_TRUE(SaveRaw16(picture, work / "want.ani"));
  In("/Pictures");
  ASSERT_EQ(Up({"pic.bmp"}).done.size(), 1u);
  const std::string raw = OnPhone("/Pictures/pic.ani");
  EXPECT_EQ(raw, testing::ReadFile(work / "want.ani"));
  ASSERT_EQ(Down({"pic.ani"}).done.size(), 1u);
  Bitmap want;
  ASSERT_TRUE(LoadRawPicture(work / "want.ani", want, 16, 8, 16, false));
  Bitmap got;
  ASSERT_EQ(LoadPictureFile(got, back / "pic.bmp").outcome, PictureLoad::Loaded);
  EXPECT_EQ(got, want);
}

TEST_F(FileManagerActionsPty, ConversionsFollowTheFolderAlsoWithFullPhonePaths) {
  // Folder changes by full path forget the folder's line.
  ChangeLinkSettings(*fm, [&](LinkSettings& l) { l.UafamPaths = true; });
  // 16x4 pixels at two bytes each give 128 bytes: the height comes from the picture, and the
  // conversion still applies with full phone paths.
  ASSERT_TRUE(WriteBmp24(pc / "pic.bmp", Bitmap(16, 4, 0xFFFFFF)));
  In("/Pictures");
  ASSERT_EQ(Up({"pic.bmp"}).done.size(), 1u);
  EXPECT_EQ(OnPhone("/Pictures/pic.ani").size(), 16u * 4 * 2);
}

// Without a width the raw file cannot be decoded, so the download keeps its 100 bytes and its
// name.
TEST_F(FileManagerActionsPty, RawPictureWithoutGeometryComesOverUnconverted) {
  In("/Odd");  // no width
  phone.PutFile("/Odd/odd.ani", Data(100, 3));
  ASSERT_EQ(Down({"odd.ani"}).done.size(), 1u);
  EXPECT_EQ(testing::ReadFile(back / "odd.ani"), Data(100, 3));
}

TEST_F(FileManagerActionsPty, GifAnimationBecomesAnEmsFileAndBitmapFramesAgain) {
  if (!testing::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  // Three 16x16 frames: white, black, and white with one black pixel at 3,3. The last checks below
  // look at exactly those pixels.
  ASSERT_EQ(testing::RunCommand("convert -size 16x16 xc:white xc:black \\( xc:white -fill black -draw 'point 3,3' \\) "
                                "-set delay 10 '" + (pc / "anim.gif").string() + "'"),
            0);
  // image00 is taken, so the upload must land in image01, byte for byte as WriteEmsPicture makes
  // it for this model.
  ASSERT_TRUE(WriteEmsPicture(pc / "anim.gif", work / "want.ani", 0, 0, "SGH-E700"));
  phone.PutFile("/Ems/image00.ani", "taken");
  In("/Ems");
  ASSERT_EQ(Up({"anim.gif"}).done.size(), 1u);
  const std::string ems = OnPhone("/Ems/image01.ani");
  ASSERT_EQ(ems, testing::ReadFile(work / "want.ani"));
  EXPECT_EQ(ems.substr(16, 3), "\x01\xF4\x03");
  ASSERT_EQ(Down({"image01.ani"}).done.size(), 1u);
  const EmsDecodeResult frames = DecodeEmsPicture(
      {reinterpret_cast<const std::uint8_t*>(ems.data()), ems.size()});
  ASSERT_EQ(frames.frames.size(), 3u);
  for (int k = 1; k <= 3; ++k) {
    Bitmap got;
    // The download splits the animation into image01_1..3.bmp, each equal to the frame decoded
    // from the phone file.
    ASSERT_EQ(LoadPictureFile(got, back / ("image01_" + std::to_string(k) + ".bmp")).outcome, PictureLoad::Loaded);
    EXPECT_EQ(got, frames.frames[k - 1]) << k;
  }
  EXPECT_EQ(frames.frames[1].Pixel(0, 0), 0u);
  EXPECT_EQ(frames.frames[2].Pixel(3, 3), 0u);
  EXPECT_EQ(frames.frames[2].Pixel(4, 3), 0xFFFFFFu);
}

TEST_F(FileManagerActionsPty, JarGetsADescriptorRegisteredInTheSuiteIndexAndDeleteUnregistersIt) {
  // The manifest's "MIDlet-1" value is split over a continuation line that begins with a space.
  // The descriptor below must hold it joined ("Game"), drop Manifest-Version and add the jar's URL
  // and byte size.
  ASSERT_EQ(testing::RunCommand("python3 -c \"import zipfile; z=zipfile.ZipFile('" + (pc / "game.jar").string() +
                                "','w'); z.writestr('META-INF/MANIFEST.MF','Manifest-Version: 1.0\\r\\n"
                                "MIDlet-1: Game, , Ga\\r\\n me\\r\\nMIDlet-Name: Game\\r\\n'); z.close()\""),
            0);
  const std::string jar = testing::ReadFile(pc / "game.jar");
  In("/Java");
  ASSERT_EQ(Up({"game.jar"}).done.size(), 1u);
  // The jar is stored as game_suite.jar next to its descriptor, and the index gets one record,
  // "game_". Deleting the descriptor with Yes must also remove that record.
  EXPECT_EQ(OnPhone("/Java/game_suite.jar"), jar);
  EXPECT_EQ(OnPhone("/Java/game_suite.jad"), "MIDlet-1: Game, , Game\r\nMIDlet-Name: Game\r\nMIDlet-Jar-URL: game.jar\r\n"
                                              "MIDlet-Jar-Size: " + std::to_string(jar.size()) + "\r\n");
  auto index = [&] {
    const std::string idx = OnPhone("/Java/suites.idx");
    std::vector<std::string> names;
    for (const SuiteRecord& r : ParseSuiteIndex(idx, false)) names.push_back(r.name);
    return names;
  };
  EXPECT_EQ(index(), std::vector<std::string>{"game_"});
  In("/Java");
  prompter.answers = {id::Yes};
  ASSERT_EQ(actions->DeletePhoneFiles({"game_suite.jad"}).done.size(), 1u);
  EXPECT_FALSE(phone.HasFile("/Java/game_suite.jad"));
  EXPECT_TRUE(index().empty());
}

TEST_F(FileManagerActionsPty, FailedDescriptorUploadIsNotRegistered) {
  ASSERT_EQ(testing::RunCommand("python3 -c \"import zipfile; z=zipfile.ZipFile('" + (pc / "app.jar").string() +
                                "','w'); z.writestr('META-INF/MANIFEST.MF','MIDlet-Name: App\\r\\n'); z.close()\""),
            0);
  In("/Java");
  // The jar goes through; the descriptor made for it is refused.
  sim::Fault refuse("AT+FSFW", sim::FaultKind::WriteCrc);
  refuse.after = 1;
  phone.AddFault(refuse);
  const ActionResult r = Up({"app.jar"});
  EXPECT_EQ(r.done.size(), 1u);
  EXPECT_TRUE(phone.HasFile("/Java/app_suite.jar"));
  EXPECT_FALSE(phone.HasFile("/Java/app_suite.jad"));
  EXPECT_TRUE(ParseSuiteIndex(phone.GetFile("/Java/suites.idx").value_or(""), false).empty());
}

TEST_F(FileManagerActionsPty, SuiteReorderRewritesTheIndexInTheChosenOrder) {
  phone.PutFile("/Java/chess_suite.jad", "c");
  phone.PutFile("/Java/game_suite.jad", "g");
  phone.PutFile("/Java/zork_suite.jad", "z");
  In("/Java");
  prompter.answers = {id::Yes};
  std::vector<std::string> shown;
  // The callback gets the names as chess, game, zork. Swapping the ends and dropping the middle
  // leaves zork, chess, and the index is written in that order without game_. In /Plain the call
  // returns nothing done; the callback passed there is null.
  const ActionResult r = actions->ReorderJavaSuites([&](std::vector<std::string>& names) {
    shown = names;
    std::swap(names[0], names[2]);
    names.erase(names.begin() + 1);
  });
  EXPECT_FALSE(r.linkLost);
  EXPECT_EQ(shown, (std::vector<std::string>{"chess_", "game_", "zork_"}));
  std::vector<std::string> written;
  for (const SuiteRecord& s : ParseSuiteIndex(OnPhone("/Java/suites.idx"), false)) written.push_back(s.name);
  EXPECT_EQ(written, (std::vector<std::string>{"zork_", "chess_"}));
  // Outside a suite folder it is refused without touching the phone.
  In("/Plain");
  EXPECT_TRUE(actions->ReorderJavaSuites(nullptr).done.empty());
}

TEST_F(FileManagerActionsPty, TfsPackIsUnpackedFileByFileAndABadOneIsRefused) {
  const std::string a = Data(700, 4), b = Data(90, 5);
  // Each FILE_NAME/FILE_SIZE pair takes the next bytes of the .tfs in order: 700 bytes to
  // /Plain/a.bin, then 90 to /b.bin at the root. Afterwards the current folder must be /Sounds
  // again and an information box shown.
  testing::WriteFile(pc / "pack.cfg", "FILE_NAME : /Plain/a.bin\r\nFILE_SIZE : 700\r\nFILE_NAME : /b.bin\r\nFILE_SIZE : 90\r\n");
  testing::WriteFile(pc / "pack.tfs", a + b);
  EXPECT_TRUE(FileManagerActions::IsTfsPack(pc / "pack.cfg"));
  In("/Sounds");
  const ActionResult r = actions->UploadTfsPack(pc / "pack.cfg");
  EXPECT_EQ(r.done.size(), 2u);
  EXPECT_EQ(OnPhone("/Plain/a.bin"), a);
  EXPECT_EQ(OnPhone("/b.bin"), b);
  EXPECT_EQ(fm->state().CurrentDir, "/Sounds");
  ASSERT_FALSE(prompter.boxes.empty());
  EXPECT_EQ(prompter.boxes.back().flags & mb::IconMask, mb::IconInformation);

  // Now the data holds 700 bytes where 790 are listed, so nothing is uploaded and one error box is
  // shown. This call passes the .tfs path.
  testing::WriteFile(pc / "pack.tfs", a);  // shorter than the listing says
  prompter.boxes.clear();
  EXPECT_TRUE(actions->UploadTfsPack(pc / "pack.tfs").done.empty());
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].flags & mb::IconMask, mb::IconError);
}

TEST_F(FileManagerActionsPty, DeleteRenameAndNewFolder) {
  phone.PutFile("/Plain/old.txt", "hello");
  phone.PutFile("/Plain/other.txt", "x");
  In("/Plain");
  ActionResult r = actions->RenamePhoneFile("old.txt", "new name.txt", pc.path());
  ASSERT_EQ(r.done.size(), 1u);
  EXPECT_FALSE(phone.HasFile("/Plain/old.txt"));
  EXPECT_EQ(OnPhone("/Plain/new name.txt"), "hello");
  // A clash is refused before anything moves.
  EXPECT_TRUE(actions->RenamePhoneFile("new name.txt", "other.txt", pc.path()).done.empty());
  EXPECT_EQ(OnPhone("/Plain/new name.txt"), "hello");
  prompter.answers = {id::Yes};  // the question for several files
  r = actions->DeletePhoneFiles({"new name.txt", "other.txt"});
  EXPECT_EQ(r.done.size(), 2u);
  EXPECT_FALSE(phone.HasFile("/Plain/other.txt"));

  testing::WriteFile(pc / "a.txt", "a");
  EXPECT_TRUE(actions->RenameLocal(pc.path(), "a.txt", "b.txt"));
  EXPECT_TRUE(std::filesystem::exists(pc / "b.txt"));
  // Names that leave the folder, dot names and an existing name are refused. New folders refuse an
  // existing name and a slash.
  for (const char* bad : {"../x", ".", "..", "b.txt"}) EXPECT_FALSE(actions->RenameLocal(pc.path(), "b.txt", bad)) << bad;
  EXPECT_TRUE(actions->NewLocalFolder(pc.path(), "Folder"));
  EXPECT_FALSE(actions->NewLocalFolder(pc.path(), "Folder"));
  EXPECT_FALSE(actions->NewLocalFolder(pc.path(), "a/b"));
  prompter.answers = {id::Yes};
  EXPECT_EQ(actions->DeleteLocalFiles(pc.path(), {"b.txt"}).done.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(pc / "b.txt"));
}

// The overwrite is confirmed but the write is refused. The phone must again hold the old contents,
// and some box must say so.
TEST_F(FileManagerActionsPty, OverwriteThatFailsPutsTheOldFileBack) {
  phone.PutFile("/Plain/x.txt", "old contents");
  testing::WriteFile(pc / "x.txt", "new contents");
  In("/Plain");
  phone.AddFault(sim::Fault("AT+FSFW", sim::FaultKind::WriteCrc));
  prompter.answers = {id::Yes};
  EXPECT_TRUE(Up({"x.txt"}).done.empty());
  EXPECT_EQ(OnPhone("/Plain/x.txt"), "old contents");
  bool said = false;
  for (const auto& b : prompter.boxes) said = said || b.text.find("put back") != std::string::npos;
  EXPECT_TRUE(said);
}

TEST_F(FileManagerActionsPty, AbortBetweenFilesLeavesNoHalfFileOnEitherSide) {
  for (const char* n : {"1.bin", "2.bin", "3.bin"}) testing::WriteFile(pc / n, Data(20000, 6));
  In("/Plain");
  // The flag is raised while the first file is still being written, yet 1.bin arrives whole and
  // 2.bin is never made: the abort takes effect between files.
  progress.onPump = [&] {
    if (fm->state().ReceiveState == kWriting) actions->abortRequested = true;
  };
  ActionResult r = Up({"1.bin", "2.bin", "3.bin"});
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.done.size(), 1u);
  EXPECT_EQ(OnPhone("/Plain/1.bin"), Data(20000, 6));
  EXPECT_FALSE(phone.HasFile("/Plain/2.bin"));

  // The same check for downloads: 1.bin whole, no 2.bin on the PC, and nothing left in the work
  // folder. 2.bin gets new content and the folder is listed again first.
  progress.onPump = [&] {
    if (fm->state().ReceiveState == kReading) actions->abortRequested = true;
  };
  phone.PutFile("/Plain/2.bin", Data(20000, 7));
  In("/Plain");
  r = Down({"1.bin", "2.bin"});
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(testing::ReadFile(back / "1.bin"), Data(20000, 6));
  EXPECT_FALSE(std::filesystem::exists(back / "2.bin"));
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

TEST_F(FileManagerActionsPty, APhoneThatStopsAnsweringEndsTheCopyAsALostLink) {
  testing::WriteFile(pc / "a.bin", Data(5000, 8));
  testing::WriteFile(pc / "b.bin", Data(5000, 9));
  phone.PutFile("/Plain/c.bin", Data(5000, 8));
  In("/Plain");
  // The upload stops after two blocks and silence follows, so the copy ends as a lost link with
  // nothing done, PhoneBusy back at 0 and no b.bin. The download afterwards must leave no c.bin.
  phone.AddFault(sim::Fault("AT+FSFW", sim::FaultKind::StopAfterBlocks, 2, 0, {}, -1));
  phone.AddFault(sim::Fault("", sim::FaultKind::Silence, 0, 0, {}, -1));
  ActionResult r = Up({"a.bin", "b.bin"});
  EXPECT_TRUE(r.linkLost);
  EXPECT_TRUE(r.done.empty());
  EXPECT_EQ(fm->state().LinkError, kLinkLost);
  EXPECT_EQ(fm->state().PhoneBusy, 0);
  EXPECT_FALSE(phone.HasFile("/Plain/b.bin"));
  // A download that meets the same silence leaves nothing on the PC.
  r = Down({"c.bin"});
  EXPECT_FALSE(std::filesystem::exists(back / "c.bin"));
  EXPECT_EQ(fm->state().PhoneBusy, 0);
}

TEST_F(FileManagerActionsPty, APhoneErrorStopsAnUploadButNotADownload) {
  for (const char* n : {"1.bin", "2.bin", "3.bin"}) testing::WriteFile(pc / n, n);
  In("/Plain");
  // after = 1 refuses the second upload, 2.bin. The copy stops there: only index 0 is done, 3.bin
  // is never sent, a refresh is requested and one box names 2.bin.
  sim::Fault refuse("AT+FSFW", sim::FaultKind::CmeError, 4);
  refuse.after = 1;
  phone.AddFault(refuse);
  ActionResult r = Up({"1.bin", "2.bin", "3.bin"});
  EXPECT_EQ(r.done, std::vector<std::size_t>{0});
  EXPECT_TRUE(r.refreshNeeded);
  EXPECT_FALSE(phone.HasFile("/Plain/3.bin"));
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_NE(prompter.boxes[0].text.find("2.bin"), std::string::npos);

  phone.PutFile("/Plain/3.bin", "3");
  In("/Plain");
  // Without `after` the refusal hits the first read, 1.bin. The download goes on and still brings
  // 3.bin (index 1).
  sim::Fault refuseRead("AT+FSFR", sim::FaultKind::CmeError, 4);
  phone.AddFault(refuseRead);
  r = Down({"1.bin", "3.bin"});
  EXPECT_EQ(r.done, std::vector<std::size_t>{1});
  EXPECT_EQ(testing::ReadFile(back / "3.bin"), "3");
}

TEST_F(FileManagerActionsPty, YesToOverwriteAllAsksNoMore) {
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) {
    testing::WriteFile(pc / n, std::string("new ") + n);
    phone.PutFile(std::string("/Plain/") + n, "old");
  }
  In("/Plain");
  // The first Yes answers for a.txt, the second for all others, so three overwrites cost two
  // boxes.
  prompter.answers = {id::Yes, id::Yes};  // this one, and all the others
  EXPECT_EQ(Up({"a.txt", "b.txt", "c.txt"}).done.size(), 3u);
  EXPECT_EQ(prompter.boxes.size(), 2u);
  EXPECT_EQ(OnPhone("/Plain/c.txt"), "new c.txt");
  // No to the question for all: asked file by file, and a No skips that file.
  prompter.boxes.clear();
  // The first Down finds an empty `back` and asks nothing. In the second all three exist: a gets
  // Yes, then No to the question for all; b gets No and is skipped; c gets Yes. That gives four
  // boxes and done {0, 2}.
  prompter.answers = {id::Yes, id::No, id::No, id::Yes};
  In("/Plain");
  EXPECT_EQ(Down({"a.txt", "b.txt", "c.txt"}).done.size(), 3u);  // nothing there yet
  EXPECT_TRUE(prompter.boxes.empty());
  const ActionResult r = Down({"a.txt", "b.txt", "c.txt"});
  EXPECT_EQ(r.done, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(prompter.boxes.size(), 4u);
}

TEST_F(FileManagerActionsPty, FreeSpaceCountsEveryProfileFolderInClusters) {
  actions->settings.readFS = true;
  // Sizes round up to 512-byte clusters: 1 byte takes 512, 513 bytes take 1024, so free space is
  // 1000000 - 1536 = 998464. Walking the profile folders must leave the current folder /Plain.
  phone.PutFile("/Plain/a.bin", Data(1, 1));     // 512
  phone.PutFile("/Sounds/m.mel", Data(513, 1));  // 1024
  actions->ReadProfileSpace();
  EXPECT_EQ(actions->space.fsSize, 1000000u);
  fm->SetCurrentDir("/Plain");
  actions->ComputeFreeSpace();
  EXPECT_EQ(actions->space.freeBytes, 1000000 - 512 - 1024);
  EXPECT_EQ(fm->state().CurrentDir, "/Plain");
  // A file that does not fit is skipped with the warning.
  actions->space.freeBytes = 100;
  testing::WriteFile(pc / "big.bin", Data(5000, 2));
  In("/Plain");
  EXPECT_TRUE(Up({"big.bin"}).done.empty());
  ASSERT_FALSE(prompter.boxes.empty());
  EXPECT_NE(prompter.boxes.back().text.find("not enough space"), std::string::npos);
}

}  // namespace
}  // namespace korvan
