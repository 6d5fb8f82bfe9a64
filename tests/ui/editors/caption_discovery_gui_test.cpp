/*
 * Drives the caption finder through the main window. Start builds a strings image whose id sits at
 * 0x100 and writes it, with its description, into the program folder's Firmwares folder. It then
 * shows the window, hooks the tree labels to the session's events, creates DiscoveryCommands with
 * the fixture's seams and opens the image from the menu. One test shows the tree rebuilt with the
 * phone captions once the image is reopened. The other finds only bell captions: these change the
 * description without a reopen and reach the tree once the description is saved and the image is
 * opened again.
 */
#include <QClipboard>
#include <QGuiApplication>

#include <memory>
#include <string>

#include "editors/caption_fixture.h"
#include "editors/tree_labels.h"
#include "editors/ui/discovery_commands.h"
#include "ui/firmware/firmware_ui_fixture.h"

namespace korvan {
namespace {

// Accepts null and returns null when no child matches, so lookups can be chained.
const QTreeWidgetItem* CaptionChildNamed(const QTreeWidgetItem* item, const std::string& caption) {
  if (item == nullptr) return nullptr;
  for (int i = 0; i < item->childCount(); ++i)
    if (item->child(i)->text(0).toStdString() == caption) return item->child(i);
  return nullptr;
}

std::string ChildText(const QTreeWidgetItem* item, int i) {
  // Gives an empty string for a null item or a missing child, so a check fails by value instead of
  // crashing.
  return item != nullptr && i < item->childCount() ? item->child(i)->text(0).toStdString() : std::string();
}

class CaptionDiscoveryGui : public FirmwareUiTest {
 protected:
  // An image whose main table holds `strings` in language 1, and its description, in the program
  // folder before the first show reads it; then the window with the captions hook and the finders.
  void Start(const testing::Strings& strings) {
    FirmwareImage image = testing::StringsImage("", {}, strings);
    image.ImageWriteBytes(0x100, "DMOC100");
    DescriptionLines lines = testing::CaptionLines("20");
    // The first description line names the file and gives the same id and offset written into the
    // image, with language 1 as the default, matching the language of the strings.
    lines[0] = "<bin name=\"captions.bin\" id=\"DMOC100\" idofs=\"0x000100\" base=\"0x10000000\" deflang=\"1\">";
    const auto used = image.usedBytes();
    path = home.path() / "Firmwares" / "captions.bin";
    // Only the image's used bytes are written.
    testing::WriteFile(path, std::string_view(reinterpret_cast<const char*>(used.data()), used.size()));
    rxt = home.path() / "Firmwares" / "captions.rxt";
    testing::WriteFile(rxt, JoinDescriptionLines(lines));
    Show();
    JoinTreeLabels(firmware->Session().Events());
    Seams seams{&prompter, &chooser, &progress, &sounds, &app->Busy()};
    discovery = std::make_unique<DiscoveryCommands>(Main(), *firmware, descriptions.Library(), seams, home.path());
    OpenWithMenu(path);
    ASSERT_TRUE(firmware->BinaryImageOpen());
    // Boxes from the open are dropped, so each test counts only its own.
    prompter.boxes.clear();
  }
  ~CaptionDiscoveryGui() override { discovery.reset(); }

  const QTreeWidgetItem* Root() { return Tree().topLevelItem(0); }
  const QTreeWidgetItem* Icons(const std::string& table) { return CaptionChildNamed(CaptionChildNamed(Root(), "Main menu icons"), table); }
  const QTreeWidgetItem* Melodies() { return CaptionChildNamed(Root(), "Melodies"); }

  std::filesystem::path path, rxt;
  std::unique_ptr<DiscoveryCommands> discovery;
};

TEST_F(CaptionDiscoveryGui, AfterTheCaptionCommandTheTreeShowsThePhoneCaptions) {
  Start(testing::PhoneStrings());
  ASSERT_EQ(Root()->text(0).toStdString(), "BIN (DMOC100)");
  ASSERT_NE(Icons("Big icons"), nullptr);
  // Before the command, the first big icon does not yet carry its phone caption.
  EXPECT_NE(ChildText(Icons("Big icons"), 0), "Call Records: Missed Calls");

  Trigger(kTagDiscoverCaptions);
  ASSERT_EQ(prompter.boxes.size(), 1u) << prompter.BoxTexts();
  EXPECT_EQ(prompter.boxes[0].flags & mb::IconMask, mb::IconInformation);
  EXPECT_NE(prompter.boxes[0].text.find("Main menu icons: 1;1-37=100,200;38-52=101,300"), std::string::npos)
      << prompter.boxes[0].text;
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Main menu icons: 1;1-37=100,200"));
  EXPECT_TRUE(descriptions.Library().DescriptionModified());

  // The image was reopened: the tree is built from the changed description.
  ASSERT_EQ(Tree().topLevelItemCount(), 1);
  EXPECT_EQ(ChildText(Icons("Big icons"), 0), "Call Records: Missed Calls");
  EXPECT_EQ(ChildText(Icons("Big icons"), 37), "Network Services: Call Diverting");
  EXPECT_EQ(ChildText(Icons("Big icons"), 80), "Fun Box: ");
  EXPECT_EQ(ChildText(Icons("Group icons"), 0), "Family");
  EXPECT_EQ(ChildText(Icons("Group icons"), 1), "Friends");
  EXPECT_EQ(ChildText(Melodies(), 1), "Bell 2 Classic");
}

TEST_F(CaptionDiscoveryGui, BellsAloneChangeTheDescriptionWhichSavesAndShowsAtTheNextOpen) {
  Start({{10, "Bell 2 Classic"}, {30, "Bell 2 Soft"}, {50, "Bell 2 Loud"}});
  Trigger(kTagDiscoverCaptions);
  ASSERT_EQ(prompter.boxes.size(), 1u);
  // The expected list runs 1,10,50, with no 30 for the Soft string.
  EXPECT_NE(prompter.boxes[0].text.find("Bell melodies: 1,10,50"), std::string::npos);
  // No reopen: the tree keeps its captions, the description carries the change.
  EXPECT_EQ(ChildText(Melodies(), 1), "Bell 2");
  EXPECT_TRUE(descriptions.Library().DescriptionModified());

  // Answers the save command's question with Yes.
  prompter.answers.push_back(id::Yes);
  Trigger(kTagSaveDescriptions);
  EXPECT_NE(testing::ReadFile(rxt).find("<mmf title=\"Bell 2\" lang=\"1,10,50\">"), std::string::npos);
  EXPECT_FALSE(descriptions.Library().DescriptionModified());

  OpenWithMenu(path);
  EXPECT_EQ(ChildText(Melodies(), 1), "Bell 2 Classic");
}

}  // namespace
}  // namespace korvan
