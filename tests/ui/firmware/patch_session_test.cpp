// The patch library joined to a real open and close: the store adds the patch side to the
// session's one tree before it is shown, a pack applied in the open image queues its phone file,
// and the close writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "firmware/description_library.h"
#include "firmware/image_save.h"
#include "firmware/image_session.h"
#include "firmware/patch_applier.h"
#include "firmware/patch_page.h"
#include "firmware/patch_service.h"
#include "firmware/ui/image_open.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using testing::FakeFileChooser;
using testing::ReadFile;
using testing::ScriptedPrompter;
using testing::TempDir;
using testing::WriteFile;

class TreeView : public FirmwareView {
 public:
  ResourceTreeModel shown;
  int trees = 0;
  void SetResourceTree(const ResourceTreeModel& tree) override {
    shown = tree;
    ++trees;
  }
};

struct SessionRig {
  TempDir dir;
  ScriptedPrompter prompter;
  FakeFileChooser chooser;
  TreeView view;
  DescriptionLibrary descriptions;
  PatchLibraryStore store{dir.path()};
  ImageSession session;
  ImageSaveCommands commands;
  ImageOpenCommands opener;

  SessionRig()
      : session(descriptions, &view),
        commands(ImageSaveContext{&session, Seams{&prompter, &chooser}, &view, &store.Library().pending}),
        opener(ImageOpenContext{.session = &session,
                                .seams = Seams{&prompter, &chooser},
                                .view = &view,
                                .programFolder = dir.path(),
                                .closeFirmware = [this](bool silent) { return commands.CloseFirmware(silent); }}) {
    JoinImageSession(store, session, &view);
    fs::create_directories(dir / "Firmwares");
    WriteFile(dir / "Firmwares" / "demo.rxt",
              "<bin id=\"DMOPAT\" idofs=\"0x10\">\r\n <group title=\"Pictures\">\r\n </group>\r\n</bin>\r\n");
    descriptions.Load(dir.path());
    std::string image(0x200, '\0');
    image.replace(0x10, 6, "DMOPAT");
    WriteFile(dir / "phone.bin", image);
    fs::create_directories(dir / "Patches");
    WriteFile(dir / "Patches" / "tone.smp",
              "<info title=\"Tone\" id=\"tone\" version=\"1\" group=\"Sounds\">\r\n<author nickname=\"ann\">\r\n"
              "</info>\r\n<patchdata firmware=\"dmopat\">\r\n<changes>\r\n"
              "<nord offset=\"0x40\" from=\"00 00\" to=\"12 34\">\r\n"
              "<tfsf filename=\"/Sounds/tone.mmf\" data=\"4D4D4D44\">\r\n</changes>\r\n</patchdata>\r\n");
    WriteFile(dir / "Patches" / "broken.smpz", "not a zip");
  }
};

TEST(PatchSession, OpenShowsThePacksApplyQueuesAndCloseWritesThePhoneFile) {
  SessionRig rig;
  const OpenResult opened = rig.opener.OpenFirmwareCommand(rig.dir / "phone.bin");
  ASSERT_TRUE(opened.opened()) << opened.message;
  // The unreadable pack is named once, among the open's boxes.
  const auto named = std::count_if(rig.prompter.boxes.begin(), rig.prompter.boxes.end(), [](const auto& b) {
    return b.text.find("broken.smpz") != std::string::npos;
  });
  EXPECT_EQ(named, 1);

  PatchLibrary& lib = rig.store.Library();
  ASSERT_EQ(lib.packs.size(), 1u);
  ASSERT_NE(lib.patchesRoot, kNoNode);
  // The view was handed the session's one tree, once, with the patch side in it.
  EXPECT_EQ(rig.view.trees, 1);
  const ResourceTreeModel& shown = rig.view.shown;
  EXPECT_EQ(shown.nodes.size(), rig.session.tree().nodes.size());
  EXPECT_EQ(shown.nodes.size(), 2u + 3u);  // bin and group, then patches root, folder and pack
  EXPECT_TRUE(shown.nodes[static_cast<std::size_t>(lib.patchesRoot)].expanded);
  EXPECT_EQ(shown.nodes[static_cast<std::size_t>(lib.patchesRoot)].parent, kNoNode);
  const ResourceNode& packNode = shown.nodes[static_cast<std::size_t>(lib.packs[0].node)];
  EXPECT_EQ(packNode.caption, "Tone");
  EXPECT_EQ(packNode.data, ResourceNodeData::PatchNode(PatchNodeKind::Pack, 0));

  PatchApplier applier({&lib, &rig.session.image(), &rig.prompter});
  EXPECT_EQ(PackInfoPanel(lib.packs[0], 0, applier).authors, "ann");
  rig.prompter.boxes.clear();
  applier.ApplyPackClick(0, {});
  EXPECT_TRUE(PackInfoPanel(lib.packs[0], 0, applier).applied);
  EXPECT_TRUE(rig.session.image().imageModified());
  ASSERT_EQ(lib.pending.pendingPhoneFiles.size(), 1u);

  // Close: save the image, then the phone files.
  rig.prompter.answers = {id::Yes, id::Ok, id::Yes};
  rig.chooser.paths = {rig.dir / "saved.bin", rig.dir / "out" / "where_save_files"};
  fs::create_directories(rig.dir / "out");
  EXPECT_TRUE(rig.commands.CloseFirmware(false));
  EXPECT_EQ(ReadFile(rig.dir / "saved.bin").substr(0x40, 2), "\x12\x34");
  EXPECT_EQ(ReadFile(rig.dir / "out" / "Sounds" / "tone.mmf"), "MMMD");
  EXPECT_TRUE(lib.pending.pendingPhoneFiles.empty());

  // Opening again reads the packs again; the unreadable one is not named a second time.
  rig.prompter.boxes.clear();
  ASSERT_TRUE(rig.opener.OpenFirmwareCommand(rig.dir / "phone.bin").opened());
  EXPECT_TRUE(rig.prompter.boxes.empty()) << rig.prompter.boxes.front().text;
  EXPECT_EQ(lib.packs.size(), 1u);
}

}  // namespace
}  // namespace korvan
