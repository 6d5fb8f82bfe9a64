#include "firmware/image_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/fakes.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using testing::FakeFileChooser;
using testing::ScriptedPrompter;

FileDialogRequest Request(std::string kind, fs::path folder = {}) {
  FileDialogRequest r;
  r.kind = std::move(kind);
  r.initialFolder = std::move(folder);
  return r;
}

// The chooser the pages see: the folder memory over the program's dialogs, the guard on top.
struct Stack {
  FakeFileChooser dialogs;
  ScriptedPrompter prompter;
  fs::path imageFolder = "/images";
  fs::path ownFile = "/images/demo.bin";
  FolderMemoryChooser folders{dialogs, [this] { return imageFolder; }};
  OwnFileGuardChooser guarded{folders, &prompter, [this](const fs::path& p) { return p == ownFile; }};
};

TEST(FolderMemoryChooser, EachKindStartsWhereItWasLastChosenAndFirstInTheImagesFolder) {
  Stack s;
  s.dialogs.paths = {fs::path("/out/a.bmp"), std::nullopt, fs::path("/melodies/x.mmf"), fs::path("/pics/b.bmp")};
  EXPECT_TRUE(s.guarded.SaveFile(Request("picture")));
  EXPECT_FALSE(s.guarded.SaveFile(Request("melody")));  // cancelled: nothing remembered
  EXPECT_TRUE(s.guarded.OpenFile(Request("melody")));
  EXPECT_TRUE(s.guarded.SaveFile(Request("picture")));
  s.guarded.SaveFile(Request("picture"));
  s.guarded.SaveFile(Request("melody"));
  s.guarded.SaveFile(Request("tfs"));
  ASSERT_EQ(s.dialogs.requests.size(), 7u);
  const fs::path expected[] = {"/images", "/images", "/images", "/out", "/pics", "/melodies", "/images"};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(s.dialogs.requests[i].initialFolder, expected[i]) << i;
  EXPECT_EQ(s.folders.LastFolder("picture"), "/pics");
}

TEST(FolderMemoryChooser, AFolderTheCallerNamesOrARequestWithoutKindIsLeftAlone) {
  Stack s;
  s.dialogs.paths = {fs::path("/out/a.bmp"), fs::path("/x/y.bin"), fs::path("/z")};
  s.guarded.SaveFile(Request("picture", "/here"));
  s.guarded.SaveFile(Request(""));
  s.guarded.ChooseFolder(Request("theme"));
  s.guarded.SaveFile(Request(""));
  s.guarded.OpenFile(Request("theme"));
  ASSERT_EQ(s.dialogs.requests.size(), 5u);
  EXPECT_EQ(s.dialogs.requests[0].initialFolder, "/here");
  EXPECT_EQ(s.dialogs.requests[1].initialFolder, "");
  EXPECT_EQ(s.dialogs.requests[3].initialFolder, "");
  // A folder dialog remembers the chosen folder itself; a request that named its folder still
  // leaves its choice for the next one of its kind.
  EXPECT_EQ(s.dialogs.requests[4].initialFolder, "/z");
  EXPECT_EQ(s.folders.LastFolder("picture"), "/out");
}

TEST(FolderMemoryChooser, SeveralFilesAndAFilterChoicePassThrough) {
  Stack s;
  s.dialogs.fileLists = {{"/in/1.bmp", "/in/2.bmp"}};
  s.dialogs.paths = {fs::path("/out/a.raw")};
  s.dialogs.filterIndexes = {1};
  EXPECT_EQ(s.guarded.OpenFiles(Request("picture")).size(), 2u);
  const std::optional<FileChoice> choice = s.guarded.SaveFileChoice(Request("picture"));
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->filterIndex, 1);
  EXPECT_EQ(choice->path, "/out/a.raw");
  EXPECT_EQ(s.dialogs.requests[1].initialFolder, "/in");
}

TEST(OwnFileGuardChooser, AnExportOverTheImagesOwnFileIsRefusedAndAskedAgain) {
  struct Case {
    const char* name;
    bool choice;  // SaveFileChoice rather than SaveFile
  };
  for (const Case c : {Case{"save", false}, Case{"save with filter", true}}) {
    SCOPED_TRACE(c.name);
    Stack s;
    s.dialogs.paths = {s.ownFile, fs::path("/images/demo.bmp")};
    const std::optional<fs::path> got = c.choice ? std::optional<fs::path>(s.guarded.SaveFileChoice(Request("picture"))->path)
                                                 : s.guarded.SaveFile(Request("picture"));
    EXPECT_EQ(got, fs::path("/images/demo.bmp"));
    EXPECT_EQ(s.dialogs.requests.size(), 2u);
    ASSERT_EQ(s.prompter.boxes.size(), 1u);
    EXPECT_EQ(s.prompter.boxes[0].flags, mb::Ok | mb::IconWarning);
    EXPECT_NE(s.prompter.boxes[0].text.find("\"demo.bin\""), std::string::npos) << s.prompter.boxes[0].text;
  }
  // Cancelled after the refusal: nothing is handed back.
  Stack s;
  s.dialogs.paths = {s.ownFile};
  EXPECT_FALSE(s.guarded.SaveFile(Request("tfs")));
  // Opening the image's file is no write.
  s.dialogs.paths = {s.ownFile};
  EXPECT_EQ(s.guarded.OpenFile(Request("firmware")), s.ownFile);
  EXPECT_EQ(s.prompter.boxes.size(), 1u);
  // Without the guard (the image's own Save) the file is handed back.
  s.dialogs.paths = {s.ownFile};
  EXPECT_EQ(s.folders.SaveFile(Request("firmware")), s.ownFile);
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

// A folder used without a dialog (typed in) is where that kind's next dialog starts; a note
// without a kind or a folder changes nothing.
TEST(FolderMemoryChooser, AFolderNotedWithoutADialogIsWhereTheKindStartsNext) {
  Stack s;
  s.guarded.NoteFolder("package", "/typed/pack");
  s.guarded.NoteFolder("", "/nowhere");
  s.guarded.NoteFolder("picture", "");
  s.guarded.OpenFile(Request("package"));
  s.guarded.ChooseFolder(Request("package"));
  s.guarded.SaveFile(Request("picture"));
  ASSERT_EQ(s.dialogs.requests.size(), 3u);
  EXPECT_EQ(s.dialogs.requests[0].initialFolder, "/typed/pack");
  EXPECT_EQ(s.dialogs.requests[1].initialFolder, "/typed/pack");
  EXPECT_EQ(s.dialogs.requests[2].initialFolder, "/images");
  EXPECT_EQ(s.folders.LastFolder(""), "");
}

}  // namespace
}  // namespace korvan
