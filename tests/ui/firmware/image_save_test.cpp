/*
 * These tests cover saving, closing and pending phone files through the save and open commands
 * built over one session with fakes. `SaveRig` wires the open commands' close step to the save
 * commands' `CloseFirmware`, so opening another image passes through the same unsaved-changes
 * question. A typical test opens a file with `Open` (which clears the fakes), changes bytes with
 * `Change`, runs a command, then inspects boxes, chooser requests, progress events and the files
 * on disk. Some tests compare the S-record writer with external tools and skip when those are
 * missing.
 */
#include "firmware/image_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/program_main.h"
#include "platform/bytes.h"
#include "firmware/description_library.h"
#include "firmware/image_session.h"
#include "firmware/ui/image_open.h"
#include "firmware/srecord.h"
#include "support/fakes.h"
#include "support/file_size_limit.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using korvan::testing::FakeFileChooser;
using korvan::testing::FileSizeLimit;
using korvan::testing::HaveProgram;
using korvan::testing::ReadFile;
using korvan::testing::RecordingProgress;
using korvan::testing::RecordingSound;
using korvan::testing::RunCommand;
using korvan::testing::ScriptedPrompter;
using korvan::testing::TempDir;
using korvan::testing::WriteFile;

// These three values match the `base`, `id` and `idofs` attributes of the description the rig
// writes, so images made by `ImageBytes` are identified by it.
constexpr std::uint32_t kSaveBase = 0xA0000000;
constexpr std::string_view kId = "DMOSAVE";
constexpr std::size_t kIdOffset = 0x10;

// A prompter that can look at the disk while a box is up.
class WatchingPrompter : public ScriptedPrompter {
 public:
  std::function<void(const Box&)> onBox;
  int MessageBox(std::string_view text, std::string_view caption, unsigned flags) override {
    const int answer = ScriptedPrompter::MessageBox(text, caption, flags);
    if (onBox) onBox(boxes.back());
    return answer;
  }
};

class RecordingView : public FirmwareView {
 public:
  std::string title;
  // Only panels 0 and 1 are stored, and other panels are ignored. The non-empty start values let a
  // test tell a cleared panel from one that was never set.
  std::string status[2] = {"unset", "unset"};
  bool panelVisible = false;
  int menuUpdates = 0;
  void SetImageTitle(const std::string& imageName) override { title = AppTitle(imageName); }
  void SetStatusText(int panel, const std::string& text) override {
    if (panel == 0 || panel == 1) status[panel] = text;
  }
  void SetFirmwarePanelVisible(bool v) override { panelVisible = v; }
  void UpdateMenuState() override { ++menuUpdates; }
};

// Image bytes with the description's id in place.
std::string ImageBytes(std::size_t size) {
  // The fill byte for index i is (i * 7 + 3) & 0xFF, e.g. 3 at 0 and 27 at 40. The seven id
  // characters then overwrite offsets 0x10 to 0x16, so the size must be at least 23.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  bytes.replace(kIdOffset, kId.size(), kId);
  return bytes;
}

std::string SRecordFileText(std::string_view bytes, std::uint32_t base) {
  std::string text;
  // The program's own formatter is used. A formatting failure is flagged by the expectation, but
  // the text is still returned.
  EXPECT_TRUE(FormatSRecordText(
      AsBytes(bytes), base, text));
  return text;
}

std::vector<std::string> SavedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // The line split is on '\n', and a trailing '\r' is dropped, so CRLF and LF files give the
    // same lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> S3Lines(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& l : SavedLines(text)) {
    // Only data records starting with "S3" are kept. This lets files from different writers be
    // compared despite different header and end records.
    if (l.rfind("S3", 0) == 0) out.push_back(l);
  }
  return out;
}

// A program folder with one description, an open session and the save commands over it.
struct SaveRig {
  TempDir dir;
  WatchingPrompter prompter;
  FakeFileChooser chooser;
  RecordingProgress progress;
  RecordingSound sounds;
  RecordingView view;
  DescriptionLibrary library;
  BusyState busy;
  PendingPhoneFiles pending;
  bool phone = false;
  // Any value that is set, 0 included, is returned as is in place of the real free space.
  std::optional<std::uint64_t> freeSpace;  // unset: the real file system
  int closedCalls = 0;
  // Construction follows declaration order: `session` comes before both command objects that take
  // its address, and `commands` comes before `opener`, whose close callback calls into it.
  ImageSession session;
  ImageSaveCommands commands;
  ImageOpenCommands opener;

  SaveRig()
      : session(library, &view),
        commands(ImageSaveContext{&session, Seams{&prompter, &chooser, &progress, &sounds, &busy}, &view, &pending},
                 ImageSaveHooks{.phoneMode = [this] { return phone; },
                                .freeSpace = [this](const fs::path& p) -> std::optional<std::uint64_t> {
                                  return freeSpace ? freeSpace : FileSystemFreeSpace(p);
                                }}),
        opener(ImageOpenContext{.session = &session,
                                .seams = Seams{&prompter, &chooser, &progress, &sounds, &busy},
                                .recentFiles = nullptr,
                                .view = &view,
                                .programFolder = {},
                                .closeFirmware = [this](bool silent) { return commands.CloseFirmware(silent); }}) {
    // Counts the session's closed event, so tests can check that a close fired exactly once or not
    // at all.
    session.Events().closed.Join([this] { ++closedCalls; });
    fs::create_directories(dir / "Firmwares");
    WriteFile(dir / "Firmwares" / "save.rxt",
              "<bin id=\"DMOSAVE\" idofs=\"0x10\" base=\"0xA0000000\">\r\n</bin>\r\n");
    // The library is loaded only after the description is on disk.
    library.Load(dir.path());
  }

  // Opens the file and forgets what the open told the fakes.
  void Open(const fs::path& path) {
    const OpenResult r = opener.OpenFirmwareCommand(path);
    ASSERT_TRUE(r.opened()) << r.message;
    // `Open` also asserts that the open raised no box, so every image opened through the rig must
    // open without warnings.
    ASSERT_TRUE(prompter.boxes.empty()) << prompter.boxes.front().text;
    Forget();
  }
  void Forget() {
    prompter.boxes.clear();
    chooser.requests.clear();
    progress.events.clear();
    sounds.played.clear();
  }
  FirmwareImage& image() { return session.image(); }
  void Change(std::uint64_t offset, std::uint8_t value) {
    // One byte is written through the image's own writer, and the image is then marked modified,
    // so every save test has a change to write.
    ASSERT_TRUE(image().ImageWriteBytes(offset, std::string_view(reinterpret_cast<const char*>(&value), 1)));
    image().MarkModified();
  }
};

// --- S-record output against independent tools ---

TEST(SaveSRecord, ThirtyThreeBytesMatchObjcopyAndSrecInfoReadsThem) {
  // With 16-byte records, 33 bytes make three data records of 16, 16 and 1 bytes at A0000000,
  // A0000010 and A0000020. With the header and the end record that gives the five lines checked
  // below.
  if (!HaveProgram("objcopy") || !HaveProgram("srec_info")) GTEST_SKIP() << "objcopy or srec_info missing";
  SaveRig rig;
  const std::string bytes = ImageBytes(33);
  WriteFile(rig.dir / "raw33.bin", bytes);
  // objcopy's own file is the image we open, so only our writer makes the saved one.
  ASSERT_EQ(RunCommand("objcopy -I binary -O srec --srec-forceS3 --srec-len=16 --change-addresses=0xA0000000 '" +
                       (rig.dir / "raw33.bin").string() + "' '" + (rig.dir / "ref.s3").string() + "'"),
            0);
  rig.Open(rig.dir / "ref.s3");
  ASSERT_TRUE(rig.image().sRecordImageOpen());
  ASSERT_EQ(rig.image().baseAddress, kSaveBase);
  ASSERT_EQ(rig.image().usedEnd(), 33u);

  rig.chooser.paths.push_back(rig.dir / "ours.s3");
  const SaveResult r = rig.commands.SaveFirmwareDialog();  // unchanged: the dialog is shown anyway
  ASSERT_TRUE(r.saved()) << r.message;
  EXPECT_EQ(r.written, rig.dir / "ours.s3");

  const std::string ours = ReadFile(rig.dir / "ours.s3");
  const std::vector<std::string> lines = SavedLines(ours);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.front(), "S00600004844521B");
  EXPECT_EQ(lines.back(), "S705A002000058");
  EXPECT_EQ(S3Lines(ours), S3Lines(ReadFile(rig.dir / "ref.s3")));
  EXPECT_EQ(lines[1].substr(4, 8), "A0000000");
  EXPECT_EQ(lines[2].substr(4, 8), "A0000010");
  EXPECT_EQ(lines[3].substr(4, 8), "A0000020");
  // `SavedFileSize` must predict the written size exactly, CRLF line ends included.
  EXPECT_EQ(ours.size(), SavedFileSize(rig.image()));
  EXPECT_NE(ours.find("\r\n"), std::string::npos);

  std::string info;
  ASSERT_EQ(RunCommand("srec_info '" + (rig.dir / "ours.s3").string() + "' 2>&1", &info), 0) << info;
  EXPECT_NE(info.find("A0000000 - A0000020"), std::string::npos) << info;
  EXPECT_NE(info.find("\"HDR\""), std::string::npos) << info;
}

// --- open, change, save, reopen ---

TEST(SaveRaw, ChangedByteSurvivesSaveAndReopen) {
  SaveRig rig;
  const fs::path path = rig.dir / "phone.bin";
  // 0x50000 bytes are written in 0x40000-byte chunks: one full chunk and then the remaining
  // 0x10000. That gives a show event, positions 0x40000 and 0x50000, and a hide event.
  std::string bytes = ImageBytes(0x50000);
  WriteFile(path, bytes);
  rig.Open(path);
  rig.Change(0x45678, 0x5A);
  bytes[0x45678] = 0x5A;

  // The success box comes only once the new file is in place.
  bool boxSawNewFile = false;
  rig.prompter.onBox = [&](const ScriptedPrompter::Box& box) {
    // When the information box appears, the test checks that the file on disk already holds the
    // new bytes.
    if ((box.flags & mb::IconMask) == mb::IconInformation) boxSawNewFile = ReadFile(path) == bytes;
  };
  rig.chooser.paths.push_back(path);
  const SaveResult r = rig.commands.SaveFirmwareDialog();
  ASSERT_TRUE(r.saved()) << r.message;
  EXPECT_TRUE(boxSawNewFile);
  ASSERT_EQ(rig.prompter.boxes.size(), 1u);
  EXPECT_NE(rig.prompter.boxes[0].text.find("\"phone.bin\""), std::string::npos);
  EXPECT_FALSE(rig.image().imageModified());
  EXPECT_EQ(ReadFile(path), bytes);

  // The dialog proposed the image's own name with its extension's filter first.
  ASSERT_EQ(rig.chooser.requests.size(), 1u);
  EXPECT_EQ(rig.chooser.requests[0].initialName, "phone.bin");
  EXPECT_EQ(rig.chooser.requests[0].initialFolder, rig.dir.path());
  EXPECT_TRUE(rig.chooser.requests[0].confirmOverwrite);
  // The opened file's own extension comes first in the raw filter, and TFS images follow as a
  // second filter.
  EXPECT_EQ(rig.chooser.requests[0].filter, "Firmware images (*.bin *.ogm *.cla *.axf);;TFS images (*.tfs)");

  // Chunks of 0x40000 with the bar, hidden at the end.
  ASSERT_EQ(rig.progress.events.size(), 4u);
  EXPECT_EQ(rig.progress.events[0].kind, 'S');
  EXPECT_EQ(rig.progress.events[0].maximum, 0x50000);
  EXPECT_EQ(rig.progress.events[1].position, 0x40000);
  EXPECT_EQ(rig.progress.events[2].position, 0x50000);
  EXPECT_EQ(rig.progress.events[3].kind, 'H');

  // After the save the image is unmodified, so reopening closes it without a question.
  rig.opener.OpenFirmwareCommand(path);
  ASSERT_TRUE(rig.image().binaryImageOpen());
  EXPECT_EQ(rig.image().ImageReadU8(0x45678), 0x5A);
  EXPECT_EQ(rig.image().usedEnd(), 0x50000u);
}

TEST(SaveSRecord, ChangedByteSurvivesSaveUnderForcedExtensionAndReopen) {
  SaveRig rig;
  // An odd size, 0x50003, puts the last record's tail past a round boundary. The change at 0x4FFFF
  // and the read of 0x50002 check both sides of that boundary.
  std::string bytes = ImageBytes(0x50003);
  WriteFile(rig.dir / "phone.s3", SRecordFileText(bytes, kSaveBase));
  rig.Open(rig.dir / "phone.s3");
  rig.Change(0x4FFFF, 0xA5);
  bytes[0x4FFFF] = static_cast<char>(0xA5);

  rig.chooser.paths.push_back(rig.dir / "copy.bin");
  const SaveResult r = rig.commands.SaveFirmwareAsMenuClick();
  ASSERT_TRUE(r.saved()) << r.message;
  // An S-record image is always written with `.s3`, so the chosen `copy.bin` becomes `copy.s3` and
  // no `.bin` file appears.
  EXPECT_EQ(r.written, rig.dir / "copy.s3");
  EXPECT_FALSE(fs::exists(rig.dir / "copy.bin"));
  EXPECT_EQ(rig.chooser.requests.at(0).filter, "S-record files (*.s3)");
  EXPECT_EQ(ReadFile(rig.dir / "copy.s3"), SRecordFileText(bytes, kSaveBase));
  EXPECT_EQ(fs::file_size(rig.dir / "copy.s3"), SavedFileSize(rig.image()));
  EXPECT_EQ(rig.progress.events.back().kind, 'H');

  rig.opener.OpenFirmwareCommand(rig.dir / "copy.s3");
  ASSERT_TRUE(rig.image().sRecordImageOpen());
  EXPECT_EQ(rig.image().baseAddress, kSaveBase);
  EXPECT_EQ(rig.image().usedEnd(), 0x50003u);
  EXPECT_EQ(rig.image().ImageReadU8(0x4FFFF), 0xA5);
  EXPECT_EQ(rig.image().ImageReadU8(0x50002), static_cast<std::uint8_t>(bytes[0x50002]));
}

TEST(SaveSRecord, ChangedExtensionAsksBeforeReplacingThatFile) {
  SaveRig rig;
  WriteFile(rig.dir / "phone.s3", SRecordFileText(ImageBytes(64), kSaveBase));
  WriteFile(rig.dir / "other.s3", "old");
  rig.Open(rig.dir / "phone.s3");
  rig.Change(0x20, 1);

  rig.prompter.answers = {id::No};
  // The dialog asked only about `other.bin`. The real target, `other.s3`, already exists, so a
  // Yes/No warning names it, and No leaves both the old file and the changes.
  EXPECT_EQ(rig.commands.SaveFirmware(rig.dir / "other.bin").outcome, SaveOutcome::Cancelled);
  ASSERT_EQ(rig.prompter.boxes.size(), 1u);
  EXPECT_EQ(rig.prompter.boxes[0].flags, mb::YesNo | mb::IconWarning);
  EXPECT_NE(rig.prompter.boxes[0].text.find("\"other.s3\""), std::string::npos);
  EXPECT_EQ(ReadFile(rig.dir / "other.s3"), "old");
  EXPECT_TRUE(rig.image().imageModified());

  rig.prompter.answers = {id::Yes};
  EXPECT_TRUE(rig.commands.SaveFirmware(rig.dir / "other.bin").saved());
  EXPECT_EQ(SavedLines(ReadFile(rig.dir / "other.s3")).front(), "S00600004844521B");
  // The same name needs no second question: the dialog asked already.
  rig.Forget();
  rig.Change(0x20, 2);
  EXPECT_TRUE(rig.commands.SaveFirmware(rig.dir / "other.s3").saved());
  ASSERT_EQ(rig.prompter.boxes.size(), 1u);
  EXPECT_EQ(rig.prompter.boxes[0].flags & mb::IconMask, mb::IconInformation);
}

// --- the name the image goes by ---

TEST(SaveAs, TheTitleTheNextSaveAndTheCloseQuestionNameTheNewFile) {
  SaveRig rig;
  const fs::path opened = rig.dir / "phone.bin";
  WriteFile(opened, ImageBytes(0x200));
  rig.Open(opened);
  EXPECT_EQ(rig.view.title, AppTitle("phone.bin"));
  fs::create_directories(rig.dir / "copies");
  const fs::path copy = rig.dir / "copies" / "copy.bin";
  rig.chooser.paths.push_back(copy);
  ASSERT_TRUE(rig.commands.SaveFirmwareAsMenuClick().saved());
  EXPECT_EQ(rig.view.title, AppTitle("copy.bin"));
  EXPECT_EQ(rig.session.imageFile(), copy);
  // The change exports still compare with the file the image was read from.
  EXPECT_EQ(rig.image().path, opened);
  EXPECT_TRUE(rig.session.IsOwnFile(opened));
  // The comparison resolves `..`, so another spelling of the saved path counts as the same file.
  EXPECT_TRUE(rig.session.IsOwnFile(rig.dir / "copies" / ".." / "copies" / "copy.bin"));
  EXPECT_FALSE(rig.session.IsOwnFile(rig.dir / "copies" / "copy.dif"));

  rig.Forget();
  rig.Change(0x100, 0x42);
  rig.commands.SaveFirmwareDialog();  // cancelled
  ASSERT_EQ(rig.chooser.requests.size(), 1u);
  EXPECT_EQ(rig.chooser.requests[0].initialName, "copy.bin");
  EXPECT_EQ(rig.chooser.requests[0].initialFolder, rig.dir / "copies");
  rig.prompter.answers = {id::Cancel};
  // Cancel at the close question keeps the image open, and the question names the file the image
  // was last saved as.
  EXPECT_FALSE(rig.commands.CloseFirmware(false));
  ASSERT_EQ(rig.prompter.boxes.size(), 1u);
  EXPECT_NE(rig.prompter.boxes[0].text.find("\"copy.bin\""), std::string::npos) << rig.prompter.boxes[0].text;

  // Closed, nothing is the image's any more.
  rig.prompter.answers = {id::No};
  ASSERT_TRUE(rig.commands.CloseFirmware(false));
  EXPECT_EQ(rig.view.title, AppTitle());
  // After the close, the session has no file name, and not even the originally opened file counts
  // as its own.
  EXPECT_TRUE(rig.session.imageFile().empty());
  EXPECT_FALSE(rig.session.IsOwnFile(opened));
}

TEST(SaveTfs, AnImageFromAnotherOnesFoldersIsProposedANewNameBesideIt) {
  SaveRig rig;
  const fs::path layout = rig.dir / "phone.tfs";
  WriteFile(layout, "abc");
  WriteFile(rig.dir / "phone.cfg",
            "TFSVERSION : TFS4.0\r\nSET_DIR\r\nDIR_NAME : /java\r\nEND_DIR\r\nSET_FILE\r\n"
            "FILE_NAME : /java/a.jar\r\nFILE_SIZE : 3\r\nEND_FILE\r\nEND_TFS\r\n");
  // The first free name: neither its image nor its listing may exist.
  WriteFile(rig.dir / "phone_new.cfg", "");
  rig.chooser.paths.push_back(layout);
  ASSERT_TRUE(rig.opener.OpenTfsFoldersMenuClick().opened());
  ASSERT_TRUE(rig.image().tfsImageOpen());
  EXPECT_TRUE(rig.session.IsOwnFile(layout));
  EXPECT_TRUE(rig.session.IsOwnFile(rig.dir / "phone.cfg"));
  rig.Forget();

  const fs::path proposed = rig.dir / "phone_new2.tfs";
  rig.chooser.paths.push_back(proposed);
  ASSERT_TRUE(rig.commands.SaveFirmwareDialog().saved());
  EXPECT_EQ(rig.chooser.requests[0].initialName, "phone_new2.tfs");
  EXPECT_EQ(rig.chooser.requests[0].initialFolder, rig.dir.path());
  // Saving under the new name leaves the original layout file untouched and writes a listing
  // beside the new image.
  EXPECT_EQ(ReadFile(layout), "abc");
  EXPECT_TRUE(fs::exists(rig.dir / "phone_new2.cfg"));
  EXPECT_EQ(rig.view.title, AppTitle("phone_new2.tfs"));
  // Saved once, the new image is its own file.
  rig.Forget();
  rig.commands.SaveFirmwareDialog();
  EXPECT_EQ(rig.chooser.requests[0].initialName, "phone_new2.tfs");
  EXPECT_TRUE(rig.session.IsOwnFile(rig.dir / "phone_new2.cfg"));

  // A whole TFS image opened by the open command is proposed its own name.
  ASSERT_TRUE(rig.opener.OpenFirmwareCommand(layout).opened());
  rig.Forget();
  rig.commands.SaveFirmwareDialog();
  EXPECT_EQ(rig.chooser.requests[0].initialName, "phone.tfs");
}

// --- names, filters and sizes ---

TEST(SaveTarget, ExtensionRules) {
  struct Case {
    const char* opened;
    ImageOpenKind kind;
    const char* chosen;
    const char* written;
  };
  // Worked cases: from `.cla`, a chosen `.bin` or a name with no extension becomes `.cla` in lower
  // case. `.ogm` is not carried over. An S-record image forces `.s3` unless the name already ends
  // in `.s3` in any case. For `b.c.d` only the last extension is replaced.
  const Case cases[] = {
      {"a.cla", ImageOpenKind::Raw, "/x/b.bin", "/x/b.cla"},  // the carried-over extension
      {"a.CLA", ImageOpenKind::Raw, "/x/b", "/x/b.cla"},
      {"a.cla", ImageOpenKind::Raw, "/x/b.CLA", "/x/b.CLA"},
      {"a.ogm", ImageOpenKind::Raw, "/x/b.bin", "/x/b.bin"},
      {"a.bin", ImageOpenKind::Raw, "/x/b.cla", "/x/b.cla"},
      {"a.bin", ImageOpenKind::Raw, "/x/b.s3", "/x/b.s3"},
      {"a.s3", ImageOpenKind::SRecord, "/x/b.bin", "/x/b.s3"},
      {"a.s3", ImageOpenKind::SRecord, "/x/b.S3", "/x/b.S3"},
      {"a.s3", ImageOpenKind::SRecord, "/x/b", "/x/b.s3"},
      {"a.s3", ImageOpenKind::SRecord, "/x/b.c.d", "/x/b.c.s3"},
  };
  for (const Case& c : cases) {
    FirmwareImage image;
    image.path = fs::path("/in") / c.opened;
    image.openKind = c.kind;
    EXPECT_EQ(SaveTargetFor(image, c.chosen), fs::path(c.written)) << c.opened << " -> " << c.chosen;
  }
}

TEST(SaveFilters, ImageExtensionFirstThenTheOtherKind) {
  struct Case {
    const char* opened;
    ImageOpenKind kind;
    const char* save;
    const char* saveAs;
  };
  // The opened extension is listed first and in lower case (`a.CLA` gives `*.cla`), and the rest
  // follow in a fixed order. The Save filter adds the other image kinds, while Save As offers only
  // the image's own kind.
  const Case cases[] = {
      {"a.ogm", ImageOpenKind::Raw, "Firmware images (*.ogm *.bin *.cla *.axf);;TFS images (*.tfs)",
       "Firmware images (*.ogm *.bin *.cla *.axf)"},
      {"a.CLA", ImageOpenKind::Raw, "Firmware images (*.cla *.bin *.ogm *.axf);;TFS images (*.tfs)",
       "Firmware images (*.cla *.bin *.ogm *.axf)"},
      {"a.axf", ImageOpenKind::Raw, "Firmware images (*.axf *.bin *.cla *.ogm);;TFS images (*.tfs)",
       "Firmware images (*.axf *.bin *.cla *.ogm)"},
      {"a.bin", ImageOpenKind::Raw, "Firmware images (*.bin *.ogm *.cla *.axf);;TFS images (*.tfs)",
       "Firmware images (*.bin *.ogm *.cla *.axf)"},
      {"a.s3", ImageOpenKind::SRecord,
       "S-record files (*.s3);;Firmware images (*.bin *.ogm *.cla *.axf);;TFS images (*.tfs)",
       "S-record files (*.s3)"},
      {"a.tfs", ImageOpenKind::Tfs, "TFS images (*.tfs);;Firmware images (*.bin *.ogm *.cla *.axf)",
       "TFS images (*.tfs)"},
  };
  for (const Case& c : cases) {
    FirmwareImage image;
    image.path = c.opened;
    image.openKind = c.kind;
    EXPECT_EQ(SaveFirmwareFilter(image), c.save) << c.opened;
    EXPECT_EQ(SaveFirmwareAsFilter(image), c.saveAs) << c.opened;
  }
}

TEST(SaveFreeSpace, TooLittleRoomAsksWithTheErrorIcon) {
  SaveRig rig;
  const fs::path path = rig.dir / "phone.bin";
  WriteFile(path, ImageBytes(0x1000));
  rig.Open(path);
  rig.Change(0x100, 9);

  struct Case {
    std::uint64_t free;
    int answer;  // 0: no question expected
    SaveOutcome outcome;
  };
  // The image is 0x1000 bytes, shown as 4096 in the box. Free space must exceed that: 0x1000 still
  // asks, 0x1001 does not. A Yes answer saves anyway, and a reported size of 0 asks nothing.
  const Case cases[] = {
      {0x0FFF, id::No, SaveOutcome::Cancelled},
      {0x1000, id::No, SaveOutcome::Cancelled},  // equal is not enough
      {0x0FFF, id::Yes, SaveOutcome::Saved},
      {0x1001, 0, SaveOutcome::Saved},
      {0, 0, SaveOutcome::Saved},  // unknown
  };
  for (const Case& c : cases) {
    rig.Forget();
    // Each case marks the image modified again, so each save really writes.
    rig.image().MarkModified();
    rig.freeSpace = c.free;
    if (c.answer) rig.prompter.answers = {c.answer};
    EXPECT_EQ(rig.commands.SaveFirmware(path).outcome, c.outcome) << c.free;
    if (c.answer) {
      ASSERT_FALSE(rig.prompter.boxes.empty());
      EXPECT_EQ(rig.prompter.boxes[0].flags, mb::YesNo | mb::IconError);
      EXPECT_NE(rig.prompter.boxes[0].text.find("4096"), std::string::npos) << rig.prompter.boxes[0].text;
    } else {
      ASSERT_EQ(rig.prompter.boxes.size(), 1u);
      EXPECT_EQ(rig.prompter.boxes[0].flags & mb::IconMask, mb::IconInformation);
    }
    EXPECT_EQ(rig.image().imageModified(), c.outcome != SaveOutcome::Saved);
  }
}

TEST(SaveFreeSpace, ReadsTheTargetsFileSystem) {
  TempDir dir;
  const std::optional<std::uint64_t> free = FileSystemFreeSpace(dir / "x.bin");
  ASSERT_TRUE(free.has_value());
  std::string df;
  // The reference is read with `df` a moment later, so a difference below 64 MiB (64 << 20 bytes)
  // is accepted.
  if (HaveProgram("df") && RunCommand("df -B1 --output=avail '" + dir.path().string() + "' | tail -n 1", &df) == 0) {
    const std::uint64_t reference = std::stoull(df);
    const std::uint64_t diff = *free > reference ? *free - reference : reference - *free;
    EXPECT_LT(diff, 64ull << 20) << *free << " vs " << reference;
  }
  // A folder that does not exist gives no value instead of an error.
  EXPECT_FALSE(FileSystemFreeSpace(dir / "missing" / "x.bin").has_value());
}

// --- failures leave the old file ---

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  // The names are sorted so the comparison does not depend on the order the directory is listed
  // in.
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveFailure, WriteFailingHalfWayKeepsTheOldFileAndTheChanges) {
  for (const char* name : {"phone.bin", "phone.s3"}) {
    SCOPED_TRACE(name);
    SaveRig rig;
    const fs::path path = rig.dir / name;
    const bool srec = fs::path(name).extension() == ".s3";
    const std::string bytes = ImageBytes(0x50000);
    const std::string original = srec ? SRecordFileText(bytes, kSaveBase) : bytes;
    WriteFile(path, original);
    rig.Open(path);
    rig.Change(0x48000, 0xEE);

    SaveResult r;
    {
      // The size limit lasts only for this block and caps any file at 0x48000 bytes. For the raw
      // image, the first 0x40000 chunk fits and the second write fails.
      FileSizeLimit limit(0x48000);
      r = rig.commands.SaveFirmware(path);
    }
    EXPECT_EQ(r.outcome, SaveOutcome::Failed);
    EXPECT_TRUE(rig.image().imageModified());
    EXPECT_EQ(ReadFile(path), original);
    if (!srec) {
      // The first chunk went out before the write failed.
      ASSERT_GE(rig.progress.events.size(), 2u);
      EXPECT_EQ(rig.progress.events[1].position, 0x40000);
    }
    ASSERT_EQ(rig.prompter.boxes.size(), 1u);  // the error, no success box
    EXPECT_EQ(rig.prompter.boxes[0].flags, mb::Ok | mb::IconError);
    EXPECT_NE(rig.prompter.boxes[0].text.find("\"" + path.string() + "\""), std::string::npos);
    EXPECT_NE(rig.prompter.boxes[0].text.find("Cannot write"), std::string::npos) << rig.prompter.boxes[0].text;
    // Only the description folder and the untouched original remain, so the failed save leaves no
    // temporary file behind.
    EXPECT_EQ(FolderNames(rig.dir.path()), (std::vector<std::string>{"Firmwares", name}));  // no temporary left
    EXPECT_FALSE(rig.progress.visible);
    EXPECT_FALSE(rig.busy.IsBusy());
  }
}

TEST(SaveFailure, TargetThatCannotBeCreatedIsNamed) {
  SaveRig rig;
  const fs::path path = rig.dir / "phone.bin";
  WriteFile(path, ImageBytes(0x100));
  WriteFile(rig.dir / "afile", "x");
  rig.Open(path);
  rig.Change(0x80, 1);
  // Neither target can be created: one lies beneath a regular file, and the other is an existing
  // folder. Both fail, naming the target in quotes and keeping the changes.
  for (const fs::path& target : {rig.dir / "afile" / "x.bin", rig.dir / "Firmwares"}) {
    rig.Forget();
    const SaveResult r = rig.commands.SaveFirmware(target);
    EXPECT_EQ(r.outcome, SaveOutcome::Failed);
    ASSERT_EQ(rig.prompter.boxes.size(), 1u);
    EXPECT_NE(rig.prompter.boxes[0].text.find("\"" + target.string() + "\""), std::string::npos);
    EXPECT_TRUE(rig.image().imageModified());
  }
  EXPECT_TRUE(fs::is_directory(rig.dir / "Firmwares"));
  EXPECT_EQ(ReadFile(path), ImageBytes(0x100));
}

// --- when nothing may be saved ---

TEST(SaveRefused, NothingWhileThePhoneIsConnected) {
  SaveRig rig;
  const fs::path path = rig.dir / "phone.bin";
  WriteFile(path, ImageBytes(0x100));
  rig.Open(path);
  rig.Change(0x80, 1);
  rig.phone = true;
  // Three paths are queued, but the chooser is never asked: while the phone is connected every
  // command is refused silently, without a box or a dialog.
  rig.chooser.paths = {path, path, path};
  EXPECT_EQ(rig.commands.SaveFirmwareDialog().outcome, SaveOutcome::Refused);
  EXPECT_EQ(rig.commands.SaveFirmwareAsMenuClick().outcome, SaveOutcome::Refused);
  EXPECT_EQ(rig.commands.SaveFirmware(path).outcome, SaveOutcome::Refused);
  EXPECT_FALSE(rig.commands.CloseFirmwareMenuClick());
  EXPECT_TRUE(rig.chooser.requests.empty());
  EXPECT_TRUE(rig.prompter.boxes.empty());
  EXPECT_TRUE(rig.image().binaryImageOpen());
  EXPECT_TRUE(rig.image().imageModified());
  EXPECT_EQ(ReadFile(path), ImageBytes(0x100));
}

TEST(SaveRefused, NoImageOrBusy) {
  SaveRig rig;
  rig.chooser.paths = {rig.dir / "x.bin"};
  EXPECT_EQ(rig.commands.SaveFirmwareDialog().outcome, SaveOutcome::Refused);
  EXPECT_TRUE(rig.chooser.requests.empty());

  WriteFile(rig.dir / "phone.bin", ImageBytes(0x100));
  rig.Open(rig.dir / "phone.bin");
  {
    BusyGuard guard(rig.busy);
    EXPECT_EQ(rig.commands.SaveFirmwareDialog().outcome, SaveOutcome::Refused);
    EXPECT_TRUE(rig.chooser.requests.empty());
    rig.Change(0x80, 1);
    // A busy state refuses the close too, even with unsaved changes, and the image stays open.
    EXPECT_FALSE(rig.commands.CloseFirmware(false));
    EXPECT_TRUE(rig.image().binaryImageOpen());
  }
  EXPECT_FALSE(fs::exists(rig.dir / "x.bin"));
}

// --- pending phone files ---

TEST(PendingPhoneFiles, NameTable) {
  struct Case {
    std::string name;
    const char* path;  // nullptr: refused
  };
  // Leading slashes and surrounding spaces are trimmed. Any name with a `..` or `.` component, an
  // empty component, a trailing slash, a backslash, a control character or a drive prefix is
  // refused with a message.
  const Case cases[] = {
      {"/a/b/c.txt ", "a/b/c.txt"},
      {"  x.bin", "x.bin"},
      {"a/b.c", "a/b.c"},
      {"../x", nullptr},
      {"a/../../x", nullptr},
      {"a/..", nullptr},
      {"a/./b", nullptr},
      {"a//b", nullptr},
      {"a/b/", nullptr},
      {"//etc/passwd", nullptr},
      {"a\\b", nullptr},
      {"..\\x", nullptr},
      {"", nullptr},
      {"/", nullptr},
      {std::string("a\x01" "b"), nullptr},
      {"a\nb", nullptr},
      {"a\x7f" "b", nullptr},
      {"C:\\x.bin", nullptr},
  };
  for (const Case& c : cases) {
    fs::path relative;
    const Status s = PhoneFileRelativePath(c.name, relative);
    EXPECT_EQ(s.ok, c.path != nullptr) << c.name << ": " << s.message;
    if (c.path && s.ok) {
      EXPECT_EQ(relative, fs::path(c.path)) << c.name;
      EXPECT_FALSE(relative.is_absolute());
    }
    if (!c.path) {
      EXPECT_FALSE(s.message.empty()) << c.name;
    }
  }
  // Windows-1251 names become UTF-8 file names.
  fs::path relative;
  ASSERT_TRUE(PhoneFileRelativePath("\xCC\xE5\xEB\xEE\xE4\xE8\xFF.mmf", relative).ok);
  EXPECT_EQ(relative, fs::path("\xD0\x9C\xD0\xB5\xD0\xBB\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x8F.mmf"));
}

PendingPhoneFile Phone(std::string name, std::string_view bytes) {
  // A pending phone file made from a name and its bytes.
  return {std::move(name), std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

TEST(PendingPhoneFiles, WrittenBelowTheFolderWithTheirFolders) {
  TempDir dir;
  const fs::path out = dir / "out";
  fs::create_directories(out);
  WriteFile(out / "blocker", "x");
  // Refused or blocked entries are gathered into one failed status naming each of them, while the
  // valid entries are still written. The existing file named `blocker` is not replaced by a
  // folder.
  const Status s = WritePendingPhoneFiles({Phone("/Other/Sounds/ring.mmf", "MMMD"), Phone("top.txt", "hi"),
                                           Phone("blocker/inside.txt", std::string(1, '\0')),
                                           Phone("../escape.txt", std::string(1, '\0'))},
                                          out);
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.message.find("\"blocker/inside.txt\""), std::string::npos) << s.message;
  EXPECT_NE(s.message.find("\"../escape.txt\""), std::string::npos) << s.message;
  EXPECT_EQ(ReadFile(out / "Other" / "Sounds" / "ring.mmf"), "MMMD");
  EXPECT_EQ(ReadFile(out / "top.txt"), "hi");
  EXPECT_FALSE(fs::exists(dir / "escape.txt"));
  EXPECT_EQ(ReadFile(out / "blocker"), "x");
  EXPECT_TRUE(WritePendingPhoneFiles({Phone("/a/b/c.bin", "\x01")}, out).ok);
  EXPECT_EQ(ReadFile(out / "a" / "b" / "c.bin"), "\x01");
}

// --- closing ---

struct CloseCase {
  const char* name;
  std::vector<int> answers;
  // Each entry answers one chooser request in turn. An empty entry cancels that dialog.
  std::vector<std::optional<std::string>> dialog;  // save dialog answers, relative to the rig folder
  bool closed;
  bool savedToDisk;
};

TEST(CloseFirmware, ModifiedImageQuestion) {
  const CloseCase cases[] = {
      {"cancel keeps it open", {id::Cancel}, {}, false, false},
      {"no closes without saving", {id::No}, {}, true, false},
      {"yes with a cancelled dialog keeps it open", {id::Yes}, {std::nullopt}, false, false},
      {"yes and a name saves and closes", {id::Yes, id::Ok}, {"phone.bin"}, true, true},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    SaveRig rig;
    const fs::path path = rig.dir / "phone.bin";
    const std::string bytes = ImageBytes(0x200);
    WriteFile(path, bytes);
    rig.Open(path);
    rig.Change(0x100, 0x77);
    // Both panels get text first, so the test can see whether the close cleared them.
    rig.view.status[0] = rig.view.status[1] = "text";
    rig.prompter.answers.assign(c.answers.begin(), c.answers.end());
    for (const auto& d : c.dialog) {
      rig.chooser.paths.push_back(d ? std::optional<fs::path>(rig.dir / *d) : std::nullopt);
    }

    EXPECT_EQ(rig.commands.CloseFirmwareMenuClick(), c.closed);
    ASSERT_FALSE(rig.prompter.boxes.empty());
    EXPECT_EQ(rig.prompter.boxes[0].flags, mb::YesNoCancel | mb::IconQuestion);
    EXPECT_NE(rig.prompter.boxes[0].text.find("\"phone.bin\""), std::string::npos);
    EXPECT_EQ(rig.chooser.requests.size(), c.dialog.size());
    EXPECT_EQ(rig.image().binaryImageOpen(), !c.closed);
    EXPECT_EQ(rig.image().hasBuffer(), !c.closed);
    EXPECT_EQ(ReadFile(path)[0x100] == 0x77, c.savedToDisk);
    if (c.closed) {
      EXPECT_EQ(rig.sounds.played, std::vector<UiSound>{UiSound::BinClose});
      EXPECT_FALSE(rig.image().imageModified());
      EXPECT_EQ(rig.image().baseAddress, 0u);
      EXPECT_TRUE(rig.image().path.empty());
      EXPECT_EQ(rig.library.currentIndex, -1);
      EXPECT_EQ(rig.view.title, AppTitle());
      EXPECT_FALSE(rig.view.panelVisible);
      EXPECT_EQ(rig.view.status[0], "");
      EXPECT_EQ(rig.view.status[1], "");
      EXPECT_EQ(rig.closedCalls, 1);
    } else {
      EXPECT_TRUE(rig.sounds.played.empty());
      EXPECT_TRUE(rig.image().imageModified());
      EXPECT_EQ(rig.image().ImageReadU8(0x100), 0x77);
      EXPECT_EQ(rig.library.currentIndex, 0);
      EXPECT_EQ(rig.view.status[0], "text");
      EXPECT_EQ(rig.closedCalls, 0);
    }
  }
}

TEST(CloseFirmware, SilentAndUnmodifiedClosesWithoutQuestionOrSound) {
  SaveRig rig;
  WriteFile(rig.dir / "phone.bin", ImageBytes(0x200));
  rig.Open(rig.dir / "phone.bin");
  EXPECT_TRUE(rig.commands.CloseFirmware(true));
  EXPECT_TRUE(rig.prompter.boxes.empty());
  EXPECT_TRUE(rig.sounds.played.empty());
  EXPECT_FALSE(rig.image().binaryImageOpen());
  // Nothing open: nothing to do.
  EXPECT_TRUE(rig.commands.CloseFirmware(false));
  EXPECT_TRUE(rig.sounds.played.empty());
  // The second close, with nothing open, does not fire the closed event again.
  EXPECT_EQ(rig.closedCalls, 1);
}

TEST(CloseFirmware, OpeningAnotherImageCancelledAtTheSaveQuestionKeepsTheFirst) {
  SaveRig rig;
  WriteFile(rig.dir / "one.bin", ImageBytes(0x200));
  WriteFile(rig.dir / "two.bin", ImageBytes(0x300));
  rig.Open(rig.dir / "one.bin");
  rig.Change(0x100, 1);
  rig.prompter.answers = {id::Cancel};
  // The second open goes through the save commands' close, so Cancel at its question keeps the
  // first image and its changes.
  EXPECT_EQ(rig.opener.OpenFirmwareCommand(rig.dir / "two.bin").outcome, OpenOutcome::Cancelled);
  EXPECT_EQ(rig.image().path, rig.dir / "one.bin");
  EXPECT_TRUE(rig.image().imageModified());
  rig.prompter.answers = {id::No};
  EXPECT_TRUE(rig.opener.OpenFirmwareCommand(rig.dir / "two.bin").opened());
  EXPECT_EQ(rig.image().usedEnd(), 0x300u);
}

struct PendingCase {
  const char* name;
  std::vector<PendingPhoneFile> entries;
  bool inDif;
  std::vector<int> answers;
  std::vector<std::optional<std::string>> dialog;
  bool closed;
  bool listKept;
  std::vector<std::string> written;  // below rig/out
};

TEST(CloseFirmware, PendingPhoneFiles) {
  const std::vector<PendingPhoneFile> good = {Phone("/Other/Sounds/ring.mmf", "MMMD"), Phone("top.txt", "hi")};
  const PendingCase cases[] = {
      {"yes writes them and drops the list", good, false, {id::Yes}, {"out/where_save_files"}, true, false,
       {"Other/Sounds/ring.mmf", "top.txt"}},
      {"no drops the list", good, false, {id::No}, {}, true, false, {}},
      {"cancel keeps image and list", good, false, {id::Cancel}, {}, false, true, {}},
      {"a cancelled folder dialog keeps image and list", good, false, {id::Yes}, {std::nullopt}, false, true, {}},
      {"after a difference file took them: no question", good, true, {}, {}, true, true, {}},
      {"a refused name keeps the list, the others are written",
       {Phone("/Other/Sounds/ring.mmf", "MMMD"), Phone("../../escape.txt", "A")}, false, {id::Yes, id::Ok},
       {"out/where_save_files"}, false, true, {"Other/Sounds/ring.mmf"}},
  };
  for (const PendingCase& c : cases) {
    SCOPED_TRACE(c.name);
    SaveRig rig;
    WriteFile(rig.dir / "phone.bin", ImageBytes(0x200));
    rig.Open(rig.dir / "phone.bin");
    rig.pending.pendingPhoneFiles = c.entries;
    rig.pending.pendingFilesInDif = c.inDif;
    rig.prompter.answers.assign(c.answers.begin(), c.answers.end());
    for (const auto& d : c.dialog) {
      rig.chooser.paths.push_back(d ? std::optional<fs::path>(rig.dir / *d) : std::nullopt);
    }

    EXPECT_EQ(rig.commands.CloseFirmware(false), c.closed);
    // Each scripted answer matches exactly one box, so no unexpected question or error is raised.
    EXPECT_EQ(rig.prompter.boxes.size(), c.answers.size());
    if (!c.answers.empty()) {
      EXPECT_EQ(rig.prompter.boxes[0].flags, mb::YesNoCancel | mb::IconQuestion);
    }
    if (c.answers.size() > 1) {
      EXPECT_EQ(rig.prompter.boxes[1].flags, mb::Ok | mb::IconError);
      EXPECT_NE(rig.prompter.boxes[1].text.find("escape.txt"), std::string::npos);
    }
    ASSERT_EQ(rig.chooser.requests.size(), c.dialog.size());
    if (!c.dialog.empty()) {
      EXPECT_EQ(rig.chooser.requests[0].initialName, "where_save_files");
    }
    EXPECT_EQ(rig.image().binaryImageOpen(), !c.closed);
    EXPECT_EQ(rig.pending.pendingPhoneFiles, c.listKept ? c.entries : std::vector<PendingPhoneFile>{});
    EXPECT_EQ(rig.pending.pendingFilesInDif, c.inDif);
    for (const std::string& w : c.written) EXPECT_TRUE(fs::is_regular_file(rig.dir / "out" / w)) << w;
    if (c.written.empty()) {
      // When nothing is written, the output folder is never created.
      EXPECT_FALSE(fs::exists(rig.dir / "out"));
    }
    EXPECT_FALSE(fs::exists(rig.dir / "escape.txt"));
    EXPECT_FALSE(fs::exists(rig.dir.path().parent_path() / "escape.txt"));
  }
}

TEST(CloseFirmware, APendingFileNamedLikeTheImageLeavesTheImagesFileAlone) {
  SaveRig rig;
  const std::string bytes = ImageBytes(0x200);
  WriteFile(rig.dir / "phone.bin", bytes);
  rig.Open(rig.dir / "phone.bin");
  rig.pending.pendingPhoneFiles = {Phone("/phone.bin", "XX"), Phone("top.txt", "hi")};
  rig.prompter.answers = {id::Yes, id::Ok};
  // The chosen name lies in the rig folder, next to the image. The entry that would overwrite
  // `phone.bin` is refused, the other file is written, and the close fails with the list kept.
  rig.chooser.paths.push_back(rig.dir / "where_save_files");
  EXPECT_FALSE(rig.commands.CloseFirmware(false));
  EXPECT_EQ(ReadFile(rig.dir / "phone.bin"), bytes);
  EXPECT_EQ(ReadFile(rig.dir / "top.txt"), "hi");
  ASSERT_EQ(rig.prompter.boxes.size(), 2u);
  EXPECT_NE(rig.prompter.boxes[1].text.find("a file of the open image"), std::string::npos) << rig.prompter.boxes[1].text;
  EXPECT_TRUE(rig.image().binaryImageOpen());
  EXPECT_EQ(rig.pending.pendingPhoneFiles.size(), 2u);
}

TEST(CloseFirmware, PendingFilesAreOfferedAfterTheImageQuestion) {
  SaveRig rig;
  WriteFile(rig.dir / "phone.bin", ImageBytes(0x200));
  rig.Open(rig.dir / "phone.bin");
  rig.Change(0x100, 1);
  rig.pending.pendingPhoneFiles = {Phone("x.bin", "\x01")};
  // The image question comes first and is answered No. The pending-files question follows, and its
  // Cancel keeps both the image and the list.
  rig.prompter.answers = {id::No, id::Cancel};
  EXPECT_FALSE(rig.commands.CloseFirmware(false));
  ASSERT_EQ(rig.prompter.boxes.size(), 2u);
  EXPECT_NE(rig.prompter.boxes[0].text.find("unsaved"), std::string::npos);
  EXPECT_NE(rig.prompter.boxes[1].text.find("phone"), std::string::npos);
  EXPECT_TRUE(rig.image().binaryImageOpen());
  EXPECT_EQ(rig.pending.pendingPhoneFiles.size(), 1u);
}

}  // namespace
}  // namespace korvan
