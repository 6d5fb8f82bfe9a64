// The language table finder through the whole program: an image whose description knows none of
// its languages gets them from the Firmware menu's command, and the language menu and the strings
// page show them after the image is opened again.
#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/menu_state.h"
#include "editors/lang_discovery_images.h"
#include "editors/ui/strings_page_model.h"
#include "platform/cp1251.h"
#include "support/tree_paths.h"
#include "ui/app/korvan_program_rig.h"

namespace korvan {
namespace {

class LangDiscoveryGui : public KorvanProgramRig {
 protected:
  // Writes the big-endian language image beside a description that gives only its file name, id
  // and id offset, with an empty body, so no language is known until the finder runs. Returns the
  // image's path for the scripted open dialog.
  std::filesystem::path LangImage() {
    const std::filesystem::path folder = home.path() / "Firmwares";
    testing::WriteFile(folder / "langs.bin", testing::BigEndianLangImage().bytes);
    testing::WriteFile(folder / "DMOB100.rxt", "<bin name=\"langs.bin\" id=\"DMOB100\" idofs=\"0x000100\">\n</bin>\n");
    return folder / "langs.bin";
  }
  // Keeps the captions in menu order, so a comparison also checks their order.
  std::vector<std::string> MenuCaptions() {
    std::vector<std::string> out;
    for (const QAction* a : Main().LanguageMenu()->actions()) out.push_back(a->text().toStdString());
    return out;
  }
  // Converts the row's UTF-8 text back to CP1251, so it can be compared with byte strings such as
  // the ones the test image was built from.
  std::string StringRow(int r) {
    const StringListModel& m = program->StringsPage().model();
    return Utf8ToCp1251(m.data(m.index(r, StringListModel::kTextColumn)).toString().toStdString()).text;
  }
};

TEST_F(LangDiscoveryGui, TheFoundLanguagesFillTheLanguageMenuAndTheStringsPage) {
  const std::filesystem::path image = LangImage();
  Start();
  // Queued for the scripted chooser, which hands this path to the open command instead of showing
  // a dialog.
  chooser.paths.push_back(image);
  Trigger(kTagOpenFirmware);
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_EQ(Image().firmwareId, "DMOB100");
  EXPECT_EQ(ItemAtPath(Tree(), QStringLiteral("Languages")), nullptr);
  EXPECT_FALSE(Main().LanguageMenu()->menuAction()->isVisible());

  // Emptied so that the finder's report is the only box counted.
  prompter.boxes.clear();
  Trigger(kTagDiscoverLangTables);
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_NE(prompter.boxes[0].text.find("main table at 0x000600, 3 languages"), std::string::npos) << BoxTexts();
  EXPECT_TRUE(program->Firmware().BinaryImageOpen());

  EXPECT_TRUE(Main().LanguageMenu()->menuAction()->isVisible());
  EXPECT_EQ(MenuCaptions(), (std::vector<std::string>{"English", "Українська", "Русский"}));
  ASSERT_NE(ItemAtPath(Tree(), QStringLiteral("Browser\\xx-yy")), nullptr);

  // The third caption is language index 2, so its rows match LangString(2, n).
  ASSERT_TRUE(ClickItemAtPath(Tree(), QStringLiteral("Languages\\Русский")));
  EXPECT_EQ(Main().EditorPages()->currentIndex(), kStringsPage);
  ASSERT_GE(program->StringsPage().model().rowCount(), 3);
  EXPECT_EQ(StringRow(0), testing::LangString(2, 0));
  EXPECT_EQ(StringRow(2), testing::LangString(2, 2));

  // The language menu picks from the found languages.
  Main().LanguageMenu()->actions()[1]->trigger();
  // The menu's second item sets language index 1, so menu positions and language indexes line up.
  EXPECT_EQ(program->Firmware().Session().anchors().currentLanguage, 1);
}

}  // namespace
}  // namespace korvan
