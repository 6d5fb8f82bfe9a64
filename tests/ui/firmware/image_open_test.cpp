// The open workflow over the session's steps, with scripted boxes and dialogs and a view that
// records what it was told.
#include "firmware/ui/image_open.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/program_main.h"
#include "firmgen/firmgen.h"
#include "firmware/image_loader.h"
#include "firmware/moved_blocks.h"
#include "firmware/srecord.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A fake view that appends a short tag to `calls` for each state change, so tests can check order
// and counts. It also keeps the latest panel flag, title, tree, skin path and the text of the two
// status panels.
class SessionRecordingView : public FirmwareView {
 public:
  std::vector<std::string> calls;
  bool panelVisible = false;
  std::string title;
  ResourceTreeModel tree;
  std::optional<fs::path> skin;
  // Only two panels exist. `SetStatusText` indexes with `at()`, so a panel number other than 0 or
  // 1 throws `std::out_of_range` instead of growing the vector.
  std::vector<std::string> status{"", ""};

  void SetFirmwarePanelVisible(bool v) override {
    panelVisible = v;
    calls.push_back(v ? "panel+" : "panel-");
  }
  void SetEditorPagesVisible(bool v) override { calls.push_back(v ? "pages+" : "pages-"); }
  // The title is stored through `AppTitle`, so tests compare against the full window title, e.g.
  // "Korvanta Workbox v5.4 - [demo.bin]", or the bare name when nothing is open.
  void SetImageTitle(const std::string& imageName) override { title = AppTitle(imageName); }
  void SetStatusText(int panel, const std::string& text) override {
    status.at(static_cast<std::size_t>(panel)) = text;
    calls.push_back("status" + std::to_string(panel) + ":" + text);
  }
  void ClearResourceTree() override {
    tree = {};
    calls.push_back("clear");
  }
  void SetResourceTree(const ResourceTreeModel& t) override {
    tree = t;
    calls.push_back("tree");
  }
  // Only the skin path is kept, and nothing is appended to `calls`. Tests read `skin` directly to
  // see which screen image the open chose.
  void ShowPhoneScreen(const PhoneScreen&, const std::optional<fs::path>& s) override { skin = s; }
  void ShowEditorPage(int page) override { calls.push_back("page" + std::to_string(page)); }
  void FocusResourceTree() override { calls.push_back("focus"); }
  void RebuildRecentMenu() override { calls.push_back("recent"); }
};

// A program folder with one generated firmware and its description, and a session over it.
class OpenSession : public ::testing::Test {
 protected:
  // SetUp generates the demo firmware once per test. `firmware_` holds the image bytes, the
  // description lines, the free-area bounds and the pictures that the assertions compare against.
  void SetUp() override { firmware_ = firmgen::Generate(firmgen::DemoSpec()); }

  // Writes the image (as `name`) and a description holding `lines`, then loads the library.
  fs::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes, const std::string& rxt,
                 const std::vector<std::string>& lines) {
    // The image bytes go to disk unchanged. Each description line is followed by CRLF, the last
    // line included. The description library is not read here; `Session()` loads it, so every
    // `Write` must come before `Session()` to be seen.
    testing::WriteFile(dir_ / name, std::string(bytes.begin(), bytes.end()));
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    testing::WriteFile(dir_ / rxt, text);
    return dir_ / name;
  }
  fs::path WriteDemo() { return Write("demo.bin", firmware_.image, "demo.rxt", firmware_.descriptionLines); }

  // The session, with the open commands over it in open_.
  ImageSession& Session(FirmwareCommandHooks hooks = {}, std::function<bool(bool)> closeFirmware = {}) {
    // The library is loaded from the temp folder at this point, so files written after this call
    // are invisible to the session. `open_` is reset before `session_` is replaced because the
    // commands hold a raw pointer to the session in their context.
    library_.Load(dir_.path());
    // The hooks are moved into the fixture member first, because the context stores `&hooks_` and
    // that address must stay valid for as long as `open_` lives.
    hooks_ = std::move(hooks);
    open_.reset();
    session_ = std::make_unique<ImageSession>(library_, &view_);
    ImageOpenContext ctx;
    ctx.session = session_.get();
    // The five fakes are bundled in the order the `Seams` aggregate lists them: prompter, chooser,
    // progress, sounds, busy state.
    ctx.seams = Seams{&prompter_, &chooser_, &progress_, &sounds_, &busy_};
    ctx.recentFiles = &recent_;
    ctx.view = &view_;
    ctx.programFolder = dir_.path();
    // An empty `closeFirmware` is passed through as is. Tests that need a close step supply their
    // own callback.
    ctx.closeFirmware = std::move(closeFirmware);
    ctx.hooks = &hooks_;
    open_ = std::make_unique<ImageOpenCommands>(std::move(ctx));
    return *session_;
  }

  // Nothing is open and nothing of an earlier image is left.
  void ExpectNothingOpen() {
    // Checks every trace an image can leave: the buffer, both open kinds, the path, the library's
    // current index (-1 means none), the session tree, the panel, the progress bar, and the bare
    // application title with no image name.
    const FirmwareImage& image = session_->image();
    EXPECT_FALSE(image.hasBuffer());
    EXPECT_FALSE(image.binaryImageOpen());
    EXPECT_FALSE(image.tfsImageOpen());
    EXPECT_TRUE(image.path.empty());
    EXPECT_EQ(library_.currentIndex, -1);
    EXPECT_TRUE(session_->tree().empty());
    EXPECT_FALSE(view_.panelVisible);
    EXPECT_FALSE(progress_.visible);
    EXPECT_EQ(view_.title, "Korvanta Workbox v5.4");
  }

  firmgen::GeneratedFirmware firmware_;
  TempDir dir_;
  DescriptionLibrary library_;
  testing::ScriptedPrompter prompter_;
  testing::FakeFileChooser chooser_;
  testing::RecordingProgress progress_;
  testing::RecordingSound sounds_;
  RecentFiles recent_;
  SessionRecordingView view_;
  BusyState busy_;
  FirmwareCommandHooks hooks_;
  std::unique_ptr<ImageSession> session_;
  std::unique_ptr<ImageOpenCommands> open_;
};

TEST_F(OpenSession, OpensTheDemoImage) {
  const fs::path path = WriteDemo();
  ImageSession& s = Session();
  // Passing a path skips the file dialog. The result carries the outcome and, on failure, the same
  // text the message box showed.
  const OpenResult r = open_->OpenFirmwareCommand(path);
  ASSERT_TRUE(r.opened()) << r.message;
  // Google Test evaluates the streamed message only when the expectation fails, that is, when
  // `boxes` is non-empty, so `front()` is never called on an empty vector.
  EXPECT_TRUE(prompter_.boxes.empty()) << prompter_.boxes.front().text;

  const FirmwareImage& image = s.image();
  EXPECT_EQ(image.openKind, ImageOpenKind::Raw);
  EXPECT_EQ(image.path, path);
  EXPECT_EQ(image.firmwareId, "DMOA100");
  EXPECT_EQ(image.usedEnd(), firmware_.image.size());
  // The buffer capacity is a fixed 16 MiB, while `usedEnd` is the file's length. The two differ
  // whenever the file is smaller.
  EXPECT_EQ(image.capacity(), 16 * kMiB);
  EXPECT_EQ(image.baseAddress, 0x10000000u);
  EXPECT_EQ(image.freeStart, firmware_.freeStart);
  EXPECT_EQ(image.freeEnd, firmware_.freeEnd);
  EXPECT_EQ(image.defaultEnd, firmware_.defaultEnd);
  EXPECT_FALSE(image.imageModified());
  EXPECT_EQ(library_.currentIndex, 0);
  // `binLine` 0 and `binEndLine` equal to the last index together show that the matched `<bin>`
  // element spans the whole generated description.
  EXPECT_EQ(library_.binLine(), 0);
  EXPECT_EQ(library_.binEndLine(), static_cast<int>(firmware_.descriptionLines.size()) - 1);

  ASSERT_FALSE(view_.tree.empty());
  EXPECT_EQ(view_.tree.nodes[0].caption, "BIN (DMOA100)");
  EXPECT_EQ(view_.tree.nodes[1].caption, "Raw pictures");
  EXPECT_EQ(view_.tree.nodes[2].caption, firmware_.pictures[0].spec.title);
  EXPECT_TRUE(view_.panelVisible);
  EXPECT_EQ(view_.title, "Korvanta Workbox v5.4 - [demo.bin]");
  EXPECT_EQ(sounds_.played, std::vector<UiSound>{UiSound::BinOpen});
  ASSERT_FALSE(recent_.Items().empty());
  EXPECT_EQ(recent_.Items().front(), path);
  EXPECT_EQ(s.lastOpenedFile(), path);
  EXPECT_FALSE(progress_.visible);
  EXPECT_EQ(view_.status[1], "");
  EXPECT_NE(std::find(view_.calls.begin(), view_.calls.end(), "status1:Reading demo.bin..."), view_.calls.end());
  // The tree is shown before page 0 and the focus.
  auto at = [&](const std::string& c) { return std::find(view_.calls.begin(), view_.calls.end(), c) - view_.calls.begin(); };
  EXPECT_LT(at("tree"), at("page0"));
  EXPECT_LT(at("page0"), at("focus"));
  // One reset and one fill: the view shows the session's own tree.
  EXPECT_EQ(std::count(view_.calls.begin(), view_.calls.end(), "clear"), 1);
  EXPECT_EQ(std::count(view_.calls.begin(), view_.calls.end(), "tree"), 1);
  // Equal node counts tie the view's tree to `s.tree()`, so a second build or a stale copy would
  // show up here.
  EXPECT_EQ(view_.tree.nodes.size(), s.tree().nodes.size());
  EXPECT_FALSE(busy_.IsBusy());
}

TEST_F(OpenSession, SRecordImageKeepsItsBaseAndWarnsAboutTheDescriptions) {
  // The description says 0x20000000; the S-record file starts at 0x10000000.
  std::vector<std::string> lines = firmware_.descriptionLines;
  // Seventeen characters are replaced: `base="` is 6, the ten-digit hex value is 10, and the
  // closing quote is 1. The replacement has the same length, so the rest of the line is untouched.
  const std::size_t at = lines[0].find("base=\"0x10000000\"");
  ASSERT_NE(at, std::string::npos);
  lines[0].replace(at, 17, "base=\"0x20000000\"");
  testing::WriteFile(dir_ / "demo.rxt", [&] {
    std::string t;
    for (const auto& l : lines) t += l + "\r\n";
    return t;
  }());
  // The S-record text places the image at 0x10000000. The open must take that base from the
  // records, which is why `baseAddress` below keeps it despite the description.
  testing::WriteFile(dir_ / "demo.s3", firmgen::SRecordText(firmware_.image, 0x10000000));
  ImageSession& s = Session();
  const OpenResult r = open_->OpenFirmwareCommand(dir_ / "demo.s3");
  ASSERT_TRUE(r.opened()) << r.message;
  EXPECT_EQ(s.image().openKind, ImageOpenKind::SRecord);
  EXPECT_TRUE(s.image().sRecordImageOpen());
  EXPECT_EQ(s.image().baseAddress, 0x10000000u);
  EXPECT_TRUE(std::equal(firmware_.image.begin(), firmware_.image.end(), s.image().usedBytes().begin()));
  EXPECT_EQ(s.image().usedEnd(), firmware_.image.size());
  ASSERT_EQ(prompter_.boxes.size(), 1u);
  EXPECT_NE(prompter_.boxes[0].text.find("0x20000000"), std::string::npos) << prompter_.boxes[0].text;
  // The flags are masked with `IconMask` so only the icon is compared, whatever buttons the box
  // has.
  EXPECT_EQ(prompter_.boxes[0].flags & mb::IconMask, mb::IconWarning);
}

TEST_F(OpenSession, BrokenSRecordsOpenWithOneWarning) {
  std::string text = firmgen::SRecordText(firmware_.image, 0x10000000);
  // Cut one record short in the middle of the file and break another's checksum.
  const std::size_t line5 = [&] {
    std::size_t p = 0;
    for (int i = 0; i < 5; ++i) p = text.find('\n', p) + 1;
    return p;
  }();
  // Ten characters are removed 20 characters into that line. The record becomes shorter than its
  // own length field says, while the line count is unchanged.
  text.erase(line5 + 20, 10);
  // Four nested finds starting from `line5` step over four newlines. The result is the start of
  // line index 9, a record away from the shortened one.
  const std::size_t line9 = text.find('\n', text.find('\n', text.find('\n', text.find('\n', line5) + 1) + 1) + 1) + 1;
  // One character 40 into the record is toggled between '0' and '1'. The record stays well formed,
  // but its checksum no longer matches.
  text[line9 + 40] = text[line9 + 40] == '0' ? '1' : '0';
  testing::WriteFile(dir_ / "demo.s3", text);
  std::string rxt;
  for (const auto& l : firmware_.descriptionLines) rxt += l + "\r\n";
  testing::WriteFile(dir_ / "demo.rxt", rxt);
  Session();
  ASSERT_TRUE(open_->OpenFirmwareCommand(dir_ / "demo.s3").opened());
  // Both faults are reported together in a single box, each with its own count.
  ASSERT_EQ(prompter_.boxes.size(), 1u);
  const std::string& w = prompter_.boxes[0].text;
  EXPECT_NE(w.find("1 line is not a valid record"), std::string::npos) << w;
  EXPECT_NE(w.find("1 record has a wrong checksum"), std::string::npos) << w;
}

TEST_F(OpenSession, BadInputGivesOneClearMessageAndNothingOpen) {
  WriteDemo();
  // A directory with an image extension, so the extension check passes and the open fails only on
  // the kind of file.
  fs::create_directory(dir_ / "folder.bin");
  testing::WriteFile(dir_ / "notes.txt", "text");
  testing::WriteFile(dir_ / "phone.tfs", "tfs");
  // The TFS listing names a file without a `FILE_SIZE` line. The expected message for `phone.tfs`
  // names that key.
  testing::WriteFile(dir_ / "phone.cfg", "SET_FILE\r\nFILE_NAME : /a.bin\r\nEND_FILE\r\n");
  struct Case {
    fs::path path;
    OpenOutcome outcome;
    std::string says;
    unsigned icon;
  };
  const std::vector<Case> cases = {
      {dir_ / "missing.bin", OpenOutcome::Failed, "does not exist", mb::IconError},
      {dir_ / "notes.txt", OpenOutcome::Refused, "not a supported firmware image", mb::IconError},
      {dir_ / "phone.tfs", OpenOutcome::Failed, "FILE_SIZE", mb::IconError},
      {dir_ / "folder.bin", OpenOutcome::Failed, "is a folder", mb::IconError},
  };
  // Each case builds a fresh session, opens the demo first, and then clears the fakes. This leaves
  // only what the failing open did, including the close of the demo image it must perform first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    Session();
    ASSERT_TRUE(open_->OpenFirmwareCommand(dir_ / "demo.bin").opened());
    prompter_.boxes.clear();
    sounds_.played.clear();
    const auto recentBefore = recent_.Items();
    const OpenResult r = open_->OpenFirmwareCommand(c.path);
    EXPECT_EQ(r.outcome, c.outcome);
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_NE(prompter_.boxes[0].text.find(c.says), std::string::npos) << prompter_.boxes[0].text;
    // Every failure message must also name the file by its file name.
    EXPECT_NE(prompter_.boxes[0].text.find(c.path.filename().string()), std::string::npos);
    EXPECT_EQ(prompter_.boxes[0].flags & mb::IconMask, c.icon);
    // The returned message is exactly the box text, so callers without a prompter get the same
    // wording.
    EXPECT_EQ(r.message, prompter_.boxes[0].text);
    ExpectNothingOpen();
    EXPECT_EQ(recent_.Items(), recentBefore);
    // The earlier image was closed first; no open sound for the failure.
    EXPECT_EQ(sounds_.played, std::vector<UiSound>{UiSound::BinClose});
  }
}

TEST_F(OpenSession, UnreadableFile) {
  const fs::path path = WriteDemo();
  // The image loses all permissions while the folder keeps all of them, so only the read of the
  // file itself can fail.
  fs::permissions(path, fs::perms::none);
  fs::permissions(dir_.path(), fs::perms::all);
  ImageSession& s = Session();
  // In a child without root's right to read every file.
  const int verdict = testing::RunWithoutRootRights([&] {
    const OpenResult r = open_->OpenFirmwareCommand(path);
    return r.outcome == OpenOutcome::Failed && prompter_.boxes.size() == 1 &&
           prompter_.boxes[0].text.find("could not be opened") != std::string::npos &&
           !s.image().hasBuffer() && !s.image().binaryImageOpen() && library_.currentIndex == -1 &&
           s.tree().empty() && !progress_.visible;
  });
  if (verdict == testing::kCannotDropRights) GTEST_SKIP() << "cannot drop root rights here";
  EXPECT_EQ(verdict, 0);
}

TEST_F(OpenSession, UnknownImageSaysSoAndLeavesNothingOpen) {
  firmgen::FirmwareSpec other = firmgen::DemoSpec();
  // Only the id differs from the demo, so the layout is identical but no description matches the
  // generated image.
  other.id = "DMOZ999";
  const firmgen::GeneratedFirmware g = firmgen::Generate(other);
  WriteDemo();
  testing::WriteFile(dir_ / "other.bin", std::string(g.image.begin(), g.image.end()));
  ImageSession& s = Session();
  const OpenResult r = open_->OpenFirmwareCommand(dir_ / "other.bin");
  EXPECT_EQ(r.outcome, OpenOutcome::Unknown);
  ASSERT_EQ(prompter_.boxes.size(), 1u);
  EXPECT_NE(prompter_.boxes[0].text.find("No firmware description matches"), std::string::npos);
  EXPECT_NE(prompter_.boxes[0].text.find("other.bin"), std::string::npos);
  ExpectNothingOpen();
  // `chooserEntries` lists the descriptions the session knows. Only the demo's is loaded.
  ASSERT_EQ(s.chooserEntries().size(), 1u);  // what a chooser would offer
  EXPECT_EQ(s.chooserEntries()[0].id, "DMOA100");
  // An unmatched image plays no sound and adds no recent-file entry.
  EXPECT_TRUE(sounds_.played.empty());
  EXPECT_TRUE(recent_.Items().empty());
}

TEST_F(OpenSession, UnknownSRecordImageStillShowsWhatTheReadMet) {
  firmgen::FirmwareSpec other = firmgen::DemoSpec();
  other.id = "DMOZ999";
  const firmgen::GeneratedFirmware g = firmgen::Generate(other);
  WriteDemo();
  // The appended "S3ZZ" line cannot be parsed as a record. The read still completes, so the single
  // box reports the bad line together with the missing description.
  testing::WriteFile(dir_ / "other.s3", firmgen::SRecordText(g.image, 0x10000000) + "S3ZZ\r\n");
  Session();
  const OpenResult r = open_->OpenFirmwareCommand(dir_ / "other.s3");
  EXPECT_EQ(r.outcome, OpenOutcome::Unknown);
  ASSERT_EQ(prompter_.boxes.size(), 1u);
  const std::string& text = prompter_.boxes[0].text;
  EXPECT_NE(text.find("1 line is not a valid record"), std::string::npos) << text;
  EXPECT_NE(text.find("No firmware description matches"), std::string::npos) << text;
  ExpectNothingOpen();
}

TEST_F(OpenSession, RawImageSavedAsSRecordsSaysWhatItIs) {
  WriteDemo();
  // Raw image bytes under an S-record extension. The read rejects the file outright, so the box
  // carries no description message.
  testing::WriteFile(dir_ / "raw.s3", std::string(firmware_.image.begin(), firmware_.image.end()));
  Session();
  const OpenResult r = open_->OpenFirmwareCommand(dir_ / "raw.s3");
  EXPECT_EQ(r.outcome, OpenOutcome::Failed);
  ASSERT_EQ(prompter_.boxes.size(), 1u);
  EXPECT_NE(prompter_.boxes[0].text.find("is not an S-record file"), std::string::npos) << prompter_.boxes[0].text;
  EXPECT_EQ(prompter_.boxes[0].text.find("No firmware description"), std::string::npos);
  ExpectNothingOpen();
}

TEST_F(OpenSession, IdPastTheUsedEndDoesNotMatchTheZeroFill) {
  // Four zero bytes at 1 MiB: inside the 16 MiB buffer, but past the 4 KiB file.
  Write("small.bin", std::vector<std::uint8_t>(0x1000, 0x55), "z.rxt",
        {"<bin name=\"other.bin\" id=\"data:00000000\" idofs=\"0x100000\">", "</bin>"});
  Session();
  EXPECT_EQ(open_->OpenFirmwareCommand(dir_ / "small.bin").outcome, OpenOutcome::Unknown);
  ExpectNothingOpen();
}

TEST_F(OpenSession, HugeCountsAreCutWithOneWarning) {
  std::vector<std::string> lines = firmware_.descriptionLines;
  // Inserting before `end() - 1` puts each element before the closing `</bin>` line.
  lines.insert(lines.end() - 1, " <iconstable title=\"Icons\" count=\"4294967295\">");
  lines.insert(lines.end() - 1, " <colorthemes title=\"Themes\" count=\"99999999999\">");
  lines.insert(lines.end() - 1, " <fonttable title=\"Fonts\" heightofs=\"0xFFFFFFFF\" count=\"100000\">");
  const fs::path path = Write("demo.bin", firmware_.image, "demo.rxt", lines);
  ImageSession& s = Session();
  ASSERT_TRUE(open_->OpenFirmwareCommand(path).opened());
  ASSERT_EQ(prompter_.boxes.size(), 1u);
  EXPECT_NE(prompter_.boxes[0].text.find("4294967295"), std::string::npos);
  EXPECT_NE(prompter_.boxes[0].text.find("99999999999"), std::string::npos);
  // Three warnings: one per oversized table. Only the two giant counts are named in the box text.
  EXPECT_EQ(s.treeBuild().warnings.size(), 3u);
  std::size_t items = 0;
  for (const ResourceNode& n : s.tree().nodes) items = std::max(items, n.children.size());
  // The largest child list of any node equals `kMaxTableItems`, so each oversized table was cut to
  // that limit.
  EXPECT_EQ(items, kMaxTableItems);
}

TEST_F(OpenSession, SecondImageWithoutCfgGetsNoneOfTheFirstsState) {
  // The first image has a free area, a font table and a screen; the second has none of them.
  std::vector<std::string> lines = firmware_.descriptionLines;
  // These additions give the first image a font table, a screen with a skin and a language table.
  // The second description has none of them.
  lines.insert(lines.end() - 1, " <fonttable ofs=\"0x10\" heightofs=\"0x20\" count=\"1\" reclen=\"4\">");
  lines.insert(lines.end() - 1, " <screen filename=\"skin.bmp\" width=\"10\" height=\"12\">");
  lines.insert(lines.end() - 1, " <langtable ofs=\"0x40\">");
  lines.insert(lines.end() - 1, " </langtable>");
  const fs::path first = Write("demo.bin", firmware_.image, "a.rxt", lines);

  firmgen::FirmwareSpec spec = firmgen::DemoSpec();
  spec.id = "DMOB200";
  spec.fileName = "second.bin";
  spec.baseAddress = 0;
  spec.languages = {};  // nothing of the first's language table may carry over
  spec.defaultLanguage = -1;
  const firmgen::GeneratedFirmware g = firmgen::Generate(spec);
  std::vector<std::string> second;
  for (const std::string& l : g.descriptionLines) {
    // Every `<cfg ` line is dropped, so the second image gets no configuration element at all.
    if (l.find("<cfg ") == std::string::npos) second.push_back(l);
  }
  // The 11 characters of "defaultend=" are renamed to "nodefault=", so that attribute is no longer
  // read and `defaultEnd` must come out 0.
  second[0].replace(second[0].find("defaultend="), 11, "nodefault=");
  const fs::path path2 = Write("second.bin", g.image, "b.rxt", second);

  ImageSession& s = Session();
  ASSERT_TRUE(open_->OpenFirmwareCommand(first).opened());
  ASSERT_EQ(s.image().freeStart, firmware_.freeStart);
  ASSERT_TRUE(s.anchors().screen.present);
  ASSERT_EQ(view_.skin, dir_ / "skin.bmp");
  // After the second open the language is expected to be 3, not this 7, so the open sets it again
  // instead of keeping the first image's value.
  s.anchors().currentLanguage = 7;  // as the language menu would

  ASSERT_TRUE(open_->OpenFirmwareCommand(path2).opened()) << (prompter_.boxes.empty() ? "" : prompter_.boxes[0].text);
  const FirmwareImage& image = s.image();
  EXPECT_EQ(image.firmwareId, "DMOB200");
  EXPECT_EQ(image.freeStart, 0u);
  EXPECT_EQ(image.freeEnd, 0u);
  EXPECT_EQ(image.defaultEnd, 0u);
  EXPECT_EQ(image.baseAddress, 0u);
  EXPECT_FALSE(s.anchors().screen.present);
  EXPECT_EQ(s.anchors().fontTableOfs, 0u);
  EXPECT_EQ(s.anchors().fontCount, 0u);
  EXPECT_EQ(s.anchors().langPointerTable, 0u);
  EXPECT_EQ(s.anchors().languagesNode, kNoNode);
  EXPECT_EQ(s.anchors().currentLanguage, 3);

  // No moved block can land where the first image's free area was.
  const std::vector<std::uint8_t> before(image.bytes().begin(), image.bytes().end());
  const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // With both free-area bounds at 0, the allocator finds no room for the 8 bytes and returns no
  // placement.
  EXPECT_FALSE(AllocMovedBlock(s.image(), data, 0x200, 0x1000, SlotKind::DeviceAddress).placement.has_value());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), s.image().bytes().begin()));
}

TEST_F(OpenSession, SixteenMegabyteImageAsksToRecomputeTheEnd) {
  firmgen::FirmwareSpec spec = firmgen::DemoSpec();
  // Worked sizes: 0x1000000 is 16 MiB and 0xE00000 is 14 MiB, and both ask the question. 0xF00000
  // is 15 MiB and asks nothing.
  for (std::uint32_t size : {0x1000000u, 0xE00000u, 0xF00000u}) {
    for (int answer : {id::Yes, id::No}) {
      SCOPED_TRACE(std::to_string(size) + " " + std::to_string(answer));
      spec.fileSize = size;
      spec.freeSize = 0x20000;
      firmgen::GeneratedFirmware g = firmgen::Generate(spec);
      // One live moved block at the start of the free area.
      FirmwareImage scratch;
      ASSERT_TRUE(scratch.Allocate(g.image.size()).ok);
      std::copy(g.image.begin(), g.image.end(), scratch.bytes().begin());
      // Setting the used end to `freeStart` makes the whole free area count as unused, so the
      // block lands at its start.
      scratch.SetUsedEnd(g.freeStart);
      scratch.baseAddress = spec.baseAddress;
      scratch.freeStart = g.freeStart;
      scratch.freeEnd = g.freeEnd;
      // A 20-byte payload whose first byte is 9 and whose other bytes are 0.
      const std::uint8_t payload[20] = {9};
      ASSERT_TRUE(AllocMovedBlock(scratch, payload, 0x200, 0x300, SlotKind::DeviceAddress).placement.has_value());
      std::copy(scratch.bytes().begin(), scratch.bytes().begin() + g.image.size(), g.image.begin());
      const fs::path path = Write("demo.bin", g.image, "demo.rxt", g.descriptionLines);

      prompter_.boxes.clear();
      prompter_.answers = {answer};
      ImageSession& s = Session();
      ASSERT_TRUE(open_->OpenFirmwareCommand(path).opened());
      // No question is asked at this size, so the second answer would repeat the same run. The
      // `break` leaves the answer loop after the first one.
      if (size == 0xF00000u) {
        EXPECT_TRUE(prompter_.boxes.empty());
        EXPECT_EQ(s.image().usedEnd(), size);
        break;
      }
      ASSERT_EQ(prompter_.boxes.size(), 1u);
      EXPECT_EQ(prompter_.boxes[0].flags, mb::YesNo | mb::IconQuestion);
      if (answer == id::Yes) {
        // With Yes, the used end is recomputed to 48 bytes past `freeStart`, just after the moved
        // block placed there. The buffer then differs from the file, so the image is marked
        // modified.
        EXPECT_EQ(s.image().usedEnd(), g.freeStart + 48u);
        EXPECT_TRUE(s.image().imageModified());
      } else {
        EXPECT_EQ(s.image().usedEnd(), size);
        EXPECT_FALSE(s.image().imageModified());
      }
    }
  }
}

TEST_F(OpenSession, CommandRefusalsAndCancelsKeepTheOpenImage) {
  const fs::path path = WriteDemo();
  bool phone = false;
  bool closeAnswer = true;
  int disconnects = 0;
  int closes = 0;
  FirmwareCommandHooks hooks;
  // Phone mode follows the local `phone` flag. The link always reports open, so each open that
  // goes ahead calls `disconnectLink` once.
  hooks.phoneMode = [&] { return phone; };
  hooks.linkOpen = [] { return true; };
  hooks.disconnectLink = [&] { ++disconnects; };
  // The close callback counts its calls and empties the session only when `closeAnswer` is true.
  // Its return value tells the open whether to continue.
  ImageSession& s = Session(hooks, [&](bool silent) {
    EXPECT_FALSE(silent);
    ++closes;
    if (closeAnswer) session_->ResetToClosed();
    return closeAnswer;
  });
  ASSERT_TRUE(open_->OpenFirmwareCommand(path).opened());
  // The close callback is called on every open that goes ahead, even the first one with nothing
  // open, which is why `closes` reaches 2 after the second open.
  EXPECT_EQ(disconnects, 1);
  // The same path again goes through the close first.
  ASSERT_TRUE(open_->OpenFirmwareCommand(path).opened());
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(disconnects, 2);

  // The file dialog starts at the last opened file; cancelling it changes nothing.
  chooser_.paths = {std::nullopt};
  EXPECT_EQ(open_->OpenFirmwareCommand().outcome, OpenOutcome::Cancelled);
  ASSERT_EQ(chooser_.requests.size(), 1u);
  EXPECT_EQ(chooser_.requests[0].initialName, "demo.bin");
  EXPECT_EQ(chooser_.requests[0].initialFolder, dir_.path());
  EXPECT_TRUE(s.image().binaryImageOpen());

  // The user cancels the close question.
  closeAnswer = false;
  // With `closeAnswer` false the callback leaves the session alone and returns false. The open
  // stops as Cancelled and the image stays open.
  EXPECT_EQ(open_->OpenFirmwareCommand(path).outcome, OpenOutcome::Cancelled);
  EXPECT_TRUE(s.image().binaryImageOpen());

  // A connected phone refuses the command with a warning.
  phone = true;
  prompter_.boxes.clear();
  EXPECT_EQ(open_->OpenFirmwareCommand(path).outcome, OpenOutcome::Refused);
  ASSERT_EQ(prompter_.boxes.size(), 1u);
  EXPECT_NE(prompter_.boxes[0].text.find("phone"), std::string::npos);
  EXPECT_TRUE(s.image().binaryImageOpen());

  // A chosen file opens after the close.
  phone = false;
  closeAnswer = true;
  chooser_.paths = {path};
  EXPECT_TRUE(open_->OpenFirmwareCommand().opened());
  EXPECT_EQ(disconnects, 3);
  EXPECT_EQ(closes, 4);  // neither the cancelled dialog nor the refusal asked to close
}

// This session is given no close callback, so a modified image is not closed. The open stops with
// an unsaved-changes box, and the changed byte and the modified flag survive.
TEST_F(OpenSession, ModifiedImageIsNotDroppedWithoutTheCloseCommand) {
  const fs::path path = WriteDemo();
  ImageSession& s = Session();
  ASSERT_TRUE(open_->OpenFirmwareCommand(path).opened());
  s.image().MarkModified();
  s.image().bytes()[0x10] ^= 0xFF;
  EXPECT_EQ(open_->OpenFirmwareCommand(path).outcome, OpenOutcome::Cancelled);
  EXPECT_TRUE(s.image().binaryImageOpen());
  EXPECT_TRUE(s.image().imageModified());
  ASSERT_EQ(prompter_.boxes.size(), 1u);
  EXPECT_NE(prompter_.boxes[0].text.find("unsaved changes"), std::string::npos);
}

TEST_F(OpenSession, BusyRefusesTheCommand) {
  const fs::path path = WriteDemo();
  ImageSession& s = Session();
  // The guard holds the busy state for the rest of the test, so the command is refused before any
  // buffer is allocated.
  BusyGuard guard(busy_);
  EXPECT_EQ(open_->OpenFirmwareCommand(path).outcome, OpenOutcome::Refused);
  EXPECT_FALSE(s.image().hasBuffer());
}

TEST_F(OpenSession, ReloadKeepsTheBufferAndRebuildsTheTree) {
  const fs::path path = WriteDemo();
  ImageSession& s = Session();
  ASSERT_TRUE(open_->OpenFirmwareCommand(path).opened());
  s.image().bytes()[firmware_.freeStart + 4] = 0xAB;  // in memory only
  const std::size_t nodes = s.tree().nodes.size();
  // Discovery adds an element before </bin> and reloads.
  library_.currentLines.insert(library_.currentLines.begin() + library_.binEndLine(), " <img title=\"Found\" ofs=\"0x10\">");
  library_.MarkModified();
  // The second argument asks for a reload: the existing buffer, with its in-memory byte, is kept
  // and only identification and the tree are redone.
  const OpenResult r = open_->OpenFirmware(path, true);
  ASSERT_TRUE(r.opened()) << r.message;
  EXPECT_EQ(s.tree().nodes.size(), nodes + 1);
  EXPECT_EQ(s.tree().nodes.back().caption, "Found");
  EXPECT_EQ(s.image().bytes()[firmware_.freeStart + 4], 0xAB);
  EXPECT_TRUE(library_.DescriptionModified());  // the working change survives identification
  // `binEndLine` is now one more than the last original index, counting the inserted line.
  EXPECT_EQ(library_.binEndLine(), static_cast<int>(firmware_.descriptionLines.size()));
}

TEST_F(OpenSession, ReloadWithoutAnImageFails) {
  Session();
  // A reload needs an image already open. With none, it fails and leaves nothing open.
  const OpenResult r = open_->OpenFirmware(dir_ / "x.bin", true);
  EXPECT_EQ(r.outcome, OpenOutcome::Failed);
  ExpectNothingOpen();
}

}  // namespace
}  // namespace korvan
