// The melody, font and menu finders in the whole program: a firmware that its description knows
// only by its id is searched from the firmware menu, and what the finders wrote shows in the tree
// and on the melody, font and menu pages.
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/menu_state.h"
#include "firmware/byte_search.h"
#include "korvan_program_rig.h"
#include "support/posted_input.h"
#include "support/tree_paths.h"

namespace korvan {
namespace {

std::string HexOfList(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

void Put(std::string& image, std::size_t at, const std::string& bytes) { image.replace(at, bytes.size(), bytes); }
void Word(std::string& image, std::size_t at, std::uint32_t value) { Put(image, at, PackU32(value, true)); }
std::string Record(int kind) { return static_cast<char>(kind) + std::string(15, '\0'); }

// A big-endian firmware at base 0 with a table of three SMAF melodies (the first one a known ring
// tone), six range lists of which the fifth holds two ranges, and the main menu's records with
// the slots of the fourth menu and of the titled key block.
std::string FoundImage() {
  std::string image(0x420000, '\0');
  Put(image, 0x100, "DMOF100");

  const std::string ringTone = "MMMD" + HexOfList({0, 0, 4, 0x95}) + "CNTI" + HexOfList({0, 0, 0, 5, 0, 0x32, 1, 0xFD, 0}) + "OPDA" +
                               HexOfList({0, 0, 0, 0x21}) + "Dch" + HexOfList({0xFF, 0, 0, 0, 0x19}) + "ES" + HexOfList({0, 1, 0xFD}) +
                               "A0" + HexOfList({0, 6}) + "Y3161AA2" + HexOfList({0, 6}) + "Y3169DMT";
  Put(image, 0x10000, ringTone);
  for (std::uint32_t m = 1; m < 3; ++m) Put(image, 0x10000 + 0x1000 * m, "MMMD" + PackU32(0x20, true));
  for (std::uint32_t m = 0; m < 3; ++m) Word(image, 0x8000 + 4 * m, 0x10000 + 0x1000 * m);
  Word(image, 0x800C, 0xFFFFFFFF);

  for (std::uint32_t f = 0; f < 6; ++f) {
    const std::uint32_t list = 0x401000 + 0x100 * f;
    Word(image, 0x400100 + 4 * f, list);
    Put(image, list, HexOfList({0, 0x20, 0, 0x7F}) + PackU32(0x402000, true) + PackU32(0x403000, true));
    if (f == 4) Put(image, list + 16, HexOfList({0, 0xA0, 0, 0xFF}) + PackU32(0x402000, true) + PackU32(0x403000, true));
  }
  Put(image, 0x400A00, HexOfList({8, 12, 12, 12, 14}));

  Put(image, 0x20000, Record(0xC8) + Record(0x61) + HexOfList({0x60, 0x17}));
  Put(image, 0x20100, Record(0x61) + HexOfList({0x1D, 0x05}));
  Put(image, 0x20200, Record(0xC8) + HexOfList({0x60, 0x09}));
  Put(image, 0x20220, HexOfList({0x60, 0x09}));
  Put(image, 0x20300, Record(0xC8) + HexOfList({0x1D, 0x0F}));
  Put(image, 0x20320, HexOfList({0x1D, 0x0F}));
  Put(image, 0x20500, Record(0xC8) + HexOfList({0xA9, 0x16}));
  for (std::size_t end : {0x20030, 0x20120, 0x20230, 0x20330, 0x20520}) Put(image, end, HexOfList({0x05}));
  Word(image, 0x21004, 0x20300);
  Word(image, 0x21100, 0x20500);
  return image;
}

class ResourceDiscoveryRoad : public KorvanProgramRig {
 protected:
  ResourceDiscoveryRoad() {
    testing::WriteFile(Found(), FoundImage());
    testing::WriteFile(home.path() / "found.rxt", "<bin name=\"found.bin\" id=\"DMOF100\" idofs=\"0x000100\">\r\n</bin>\r\n");
  }
  std::filesystem::path Found() const { return home.path() / "Firmwares" / "found.bin"; }
  template <typename T>
  T* Control(const char* name) {
    return Main().findChild<T*>(QString::fromLatin1(name));
  }
  bool PageShown(int page) { return Main().EditorPages()->isVisible() && Main().EditorPages()->currentIndex() == page; }
  static std::vector<std::string> Captions(const QTreeWidgetItem* item) {
    std::vector<std::string> out;
    for (int i = 0; item != nullptr && i < item->childCount(); ++i) out.push_back(item->child(i)->text(0).toStdString());
    return out;
  }
  static std::vector<std::string> Column(const QTreeWidget& list, int column) {
    std::vector<std::string> out;
    for (int i = 0; i < list.topLevelItemCount(); ++i) out.push_back(list.topLevelItem(i)->text(column).toStdString());
    return out;
  }
};

TEST_F(ResourceDiscoveryRoad, FoundMelodiesFontsAndMenusShowOnTheirPages) {
  Start();
  chooser.paths.push_back(Found());
  Trigger(kTagOpenFirmware);
  ASSERT_EQ(Tree().topLevelItem(0)->text(0).toStdString(), "BIN (DMOF100)") << BoxTexts();
  EXPECT_EQ(Captions(Tree().topLevelItem(0)), std::vector<std::string>{});
  prompter.boxes.clear();
  for (int tag : {kTagDiscoverMelodyTable, kTagDiscoverFontTable, kTagDiscoverMenus}) Trigger(tag);
  ASSERT_EQ(prompter.boxes.size(), 3u);
  EXPECT_NE(BoxTexts().find("Melody table found at 0x008000"), std::string::npos) << BoxTexts();
  EXPECT_NE(BoxTexts().find("Font table found at 0x400100, font heights at 0x00400A00"), std::string::npos);

  QTreeWidgetItem* root = Tree().topLevelItem(0);
  ASSERT_EQ(Captions(root), (std::vector<std::string>{"Melodies", "Fonts", "Phone menus"}));
  EXPECT_EQ(Captions(root->child(0)), (std::vector<std::string>{"Melody 1", "Melody 2", "Melody 3"}));
  EXPECT_EQ(Captions(root->child(1)),
            (std::vector<std::string>{"Font 8", "Font 12", "Font 12", "Font 12", "Font 14"}));

  ASSERT_TRUE(SelectItem(root->child(0)->child(0)));
  ASSERT_TRUE(PageShown(kMelodyPage));
  EXPECT_EQ(Control<QLabel>("MelodyFormatLabel")->text(), QStringLiteral("SMAF"));
  EXPECT_EQ(program->MelodyPage().record().data, 0x10000u);
  ASSERT_TRUE(SelectItem(root->child(0)->child(2)));
  EXPECT_EQ(program->MelodyPage().record().data, 0x12000u);

  QComboBox* ranges = Control<QComboBox>("FontRangeCombo");
  ASSERT_TRUE(SelectItem(root->child(1)->child(0)));
  ASSERT_TRUE(PageShown(kFontPage));
  ASSERT_EQ(ranges->count(), 1);
  EXPECT_EQ(ranges->itemText(0), QStringLiteral("0020-007F"));
  ASSERT_TRUE(SelectItem(root->child(1)->child(4)));
  ASSERT_EQ(ranges->count(), 2);
  EXPECT_EQ(ranges->itemText(1), QStringLiteral("00A0-00FF"));

  ASSERT_TRUE(SelectItem(root->child(2)));
  ASSERT_TRUE(PageShown(kMenuPage));
  const QTreeWidget& menuSlots = *Control<QTreeWidget>("MenuList");
  EXPECT_EQ(Column(menuSlots, 0),
            (std::vector<std::string>{"Shortcut 1", "Shortcut 2", "i", "Shortcut 3", "Shortcut 4", "Shortcut 5"}));
  // The "i" slot points at the fourth menu, the fourth shortcut at the key block, which no command names.
  EXPECT_EQ(Column(menuSlots, 1)[2], "Menu 4");
  EXPECT_EQ(Column(menuSlots, 1)[4], "0x020500");
  EXPECT_EQ(Column(*Control<QTreeWidget>("MenuCommandTree"), 0),
            (std::vector<std::string>{"Main menu", "Main menu list", "Menu 3", "Key menus"}));
}

// A large firmware whose main menu records lie far in: the menus finder scans for a while first.
std::string LateMenusImage() {
  std::string image(0x800000, '\0');
  Put(image, 0x100, "DMOL100");
  Put(image, 0x600000, Record(0xC8) + Record(0x61) + HexOfList({0x60, 0x17}));
  Put(image, 0x700000, Record(0x61) + HexOfList({0x1D, 0x05}));
  return image;
}

// Escape during a finder from the Firmware menu stops it for the rest of its run, not just the
// search under way: the finder says so and the description gains nothing.
TEST_F(ResourceDiscoveryRoad, EscapeStopsAFinderAndNothingIsAdded) {
  const std::filesystem::path late = home.path() / "Firmwares" / "late.bin";
  testing::WriteFile(late, LateMenusImage());
  testing::WriteFile(home.path() / "late.rxt", "<bin name=\"late.bin\" id=\"DMOL100\" idofs=\"0x000100\">\r\n</bin>\r\n");
  // The program's own status-bar progress, Escape and all.
  Seams seams;
  seams.prompter = &prompter;
  seams.chooser = &chooser;
  seams.sounds = &sounds;
  program = std::make_unique<KorvanProgram>(std::vector<std::string>{Demo().string()}, seams);
  Main().resize(startSize);
  Main().show();
  ASSERT_TRUE(testing::WaitForStartUp(program->App().Controller()));
  chooser.paths.push_back(late);
  Trigger(kTagOpenFirmware);
  ASSERT_EQ(Tree().topLevelItem(0)->text(0).toStdString(), "BIN (DMOL100)") << BoxTexts();

  // An Escape that arrives during the first search.
  prompter.boxes.clear();
  const std::vector<std::string> lines = program->Descriptions().Library().currentLines;
  testing::PostKey(&Main(), Qt::Key_Escape);
  Trigger(kTagDiscoverMenus);
  ASSERT_EQ(prompter.boxes.size(), 1u) << BoxTexts();
  EXPECT_NE(prompter.boxes[0].text.find("was stopped"), std::string::npos) << BoxTexts();
  EXPECT_EQ(program->Descriptions().Library().currentLines, lines);
  EXPECT_EQ(Captions(Tree().topLevelItem(0)), std::vector<std::string>{});

  // Found when nothing stops it.
  prompter.boxes.clear();
  Trigger(kTagDiscoverMenus);
  ASSERT_EQ(prompter.boxes.size(), 1u) << BoxTexts();
  EXPECT_NE(prompter.boxes[0].text.find("main menu at 0x600000"), std::string::npos) << BoxTexts();
  EXPECT_EQ(Captions(Tree().topLevelItem(0)), std::vector<std::string>{"Phone menus"});
}

}  // namespace
}  // namespace korvan
