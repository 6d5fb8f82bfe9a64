// Patch packs through the whole program as main() builds it: the demo program folder with a pack
// folder below it, demo.bin on the command line. The tree shows both pack roots; a pack is applied
// from its page, saved, and removed again; an option of it is written from the options page.
// Boxes and file dialogs go to scripted seams.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/korvan/korvan_program.h"
#include "core/markup.h"
#include "core/menu_state.h"
#include "core/ui/main_window.h"
#include "firmgen/firmgen.h"
#include "firmware/ui/firmware_window.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/pack_text.h"
#include "ui/app/korvan_program_rig.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

std::string HexOfBytes(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

constexpr std::size_t kPatchAt = 0x400;
constexpr std::size_t kOptionAt = 0x410;

class KorvanPatchRoadTest : public KorvanProgramRig {
 protected:
  KorvanPatchRoadTest() {
    // The clock pack in force, an older one it supersedes, both for the demo firmware.
    const std::string from = HexOfBytes(original.substr(kPatchAt, 4));
    const std::string clock = testing::PackSection(
        "Clock", "2", "Looks",
        "<changes>\n<nord offset=\"0x400\" from=\"" + from +
            "\" to=\"C1 0C 4B 21\">\n"
            "<tfsf filename=\"/Other/clock.txt\" data=\"4F4B\">\n</changes>\n<options>\n"
            "<check title=\"Seconds\" type=\"byte\" offset=\"0x410\" on=\"01\" off=\"" +
            HexOfBytes(original.substr(kOptionAt, 1)) + "\">\n</options>\n<resmap>\n" + WallpaperLine() + "\n</resmap>\n",
        "<author nickname=\"ann\">\n<description short=\"A big clock\" />\n", "DMOA100");
    const std::string old = testing::PackSection(
        "Clock", "1", "Looks", "<changes>\n<nord offset=\"0x420\" to=\"01\">\n</changes>\n", "", "DMOA100");
    fs::create_directories(home / "Patches" / "Looks");
    testing::WriteFile(home / "Patches" / "Looks" / "clock.smp", clock);
    testing::WriteFile(home / "Patches" / "clock-old.smp", old);
  }
  // The demo description's line of its first picture, as a pack's resource map may name it.
  std::string WallpaperLine() const {
    for (const std::string& line : demo.descriptionLines)
      if (line.find("<img ") != std::string::npos) return line;
    return {};
  }
  std::string Used() {
    const auto used = Image().usedBytes();
    return {used.begin(), used.end()};
  }
  // A top-level item by caption, then the children by the captions of `path`.
  QTreeWidgetItem* Item(const QString& root, const QString& path = {}) {
    QTreeWidgetItem* at = nullptr;
    for (int i = 0; i < Tree().topLevelItemCount() && !at; ++i)
      if (Tree().topLevelItem(i)->text(0) == root) at = Tree().topLevelItem(i);
    for (const QString& part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
      QTreeWidgetItem* next = nullptr;
      for (int i = 0; at && i < at->childCount() && !next; ++i)
        if (at->child(i)->text(0) == part) next = at->child(i);
      at = next;
    }
    return at;
  }
  int ShownPage() { return Main().EditorPages()->isVisible() ? Main().EditorPages()->currentIndex() : -1; }

  firmgen::GeneratedFirmware demo = firmgen::Generate(firmgen::DemoSpec());
};

TEST_F(KorvanPatchRoadTest, APackIsAppliedFromItsPageSavedAndRemoved) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
  // Both roots follow the image's own tree.
  ASSERT_NE(Item(QStringLiteral("Patch packs")), nullptr);
  EXPECT_TRUE(Item(QStringLiteral("Patch packs"))->isExpanded());
  ASSERT_NE(Item(QStringLiteral("Superseded packs"), QStringLiteral("Looks\\Clock v1")), nullptr);

  // The folder lists the pack in force.
  ASSERT_TRUE(SelectItem(Item(QStringLiteral("Patch packs"), QStringLiteral("Looks"))));
  EXPECT_EQ(ShownPage(), kPatchPage);
  const PatchPageControls& ui = program->PatchPage().controls();
  EXPECT_TRUE(ui.patchListPanel->isVisible());
  ASSERT_EQ(ui.patchList->topLevelItemCount(), 1);
  EXPECT_EQ(ui.patchList->topLevelItem(0)->text(0), QStringLiteral("Clock"));

  // The pack's own panel: authors, version, state.
  ASSERT_TRUE(SelectItem(Item(QStringLiteral("Patch packs"), QStringLiteral("Looks\\Clock"))));
  EXPECT_EQ(ShownPage(), kPatchPage);
  EXPECT_TRUE(ui.packInfoPanel->isVisible());
  EXPECT_FALSE(ui.patchListPanel->isVisible());
  EXPECT_EQ(ui.packAuthorsLabel->text(), QStringLiteral("ann"));
  EXPECT_EQ(ui.packVersionLabel->text(), QStringLiteral("Version: 2"));
  EXPECT_EQ(ui.packStatusLabel->text(), QStringLiteral("Not applied"));
  EXPECT_EQ(Main().StatusText(0), QStringLiteral("Looks\\Clock"));

  // Apply from the page: the bytes go in, the phone file is pending, the page shows it applied.
  ui.applyPackButton->click();
  EXPECT_TRUE(Image().imageModified());
  EXPECT_EQ(Used().substr(kPatchAt, 4), std::string("\xC1\x0C\x4B\x21", 4));
  ASSERT_EQ(program->Firmware().Pending().pendingPhoneFiles.size(), 1u);
  EXPECT_EQ(program->Firmware().Pending().pendingPhoneFiles[0].name, "/Other/clock.txt");
  EXPECT_EQ(ui.packStatusLabel->text(), QStringLiteral("Applied"));
  ASSERT_FALSE(prompter.boxes.empty());
  EXPECT_NE(prompter.boxes.back().text.find("Clock"), std::string::npos) << BoxTexts();

  // Saved: the file carries the patch and nothing else changed.
  chooser.paths.push_back(Demo());
  Trigger(kTagSaveFirmware);
  EXPECT_FALSE(Image().imageModified()) << BoxTexts();
  std::string expected = original;
  expected.replace(kPatchAt, 4, std::string("\xC1\x0C\x4B\x21", 4));
  EXPECT_EQ(testing::ReadFile(Demo()), expected);

  // Removed: the image is the original again and the phone file is no longer pending.
  ui.removePackButton->click();
  EXPECT_EQ(Used(), original.substr(0, Used().size()));
  EXPECT_TRUE(program->Firmware().Pending().pendingPhoneFiles.empty());
  EXPECT_EQ(ui.packStatusLabel->text(), QStringLiteral("Not applied"));
}

TEST_F(KorvanPatchRoadTest, TheOptionsPageWritesAnOptionIntoTheImage) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_TRUE(SelectItem(Item(QStringLiteral("Patch packs"), QStringLiteral("Looks\\Clock\\Options"))));
  EXPECT_EQ(ShownPage(), kPackOptionsPage);
  const PackOptionsControls& o = program->PackOptions().controls();
  ASSERT_EQ(o.packOptionList->topLevelItemCount(), 1);
  EXPECT_EQ(o.packOptionList->topLevelItem(0)->text(0), QStringLiteral("Seconds"));
  EXPECT_EQ(o.packOptionList->topLevelItem(0)->text(1), QStringLiteral("Off"));
  ASSERT_EQ(o.packOptionCombo->count(), 2);
  o.packOptionCombo->setCurrentIndex(o.packOptionCombo->findText(QStringLiteral("On")));
  o.writeOptionButton->click();
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
  EXPECT_EQ(Used()[kOptionAt], '\x01');
  EXPECT_TRUE(Image().imageModified());
  EXPECT_EQ(o.packOptionList->topLevelItem(0)->text(1), QStringLiteral("On"));

  // Another node and back: the page reads the written value from the image.
  ASSERT_TRUE(SelectItem(Item(QStringLiteral("Patch packs"), QStringLiteral("Looks\\Clock"))));
  EXPECT_EQ(ShownPage(), kPatchPage);
  ASSERT_TRUE(SelectItem(Item(QStringLiteral("Patch packs"), QStringLiteral("Looks\\Clock\\Options"))));
  EXPECT_EQ(ShownPage(), kPackOptionsPage);
  EXPECT_EQ(o.packOptionCombo->currentText(), QStringLiteral("On"));

  // Saved, the byte is in the file.
  chooser.paths.push_back(Demo());
  Trigger(kTagSaveFirmware);
  EXPECT_EQ(testing::ReadFile(Demo())[kOptionAt], '\x01');
}

// A picture the pack's resource map names shows on the image page like the description's own.
TEST_F(KorvanPatchRoadTest, AResourceMapPictureShowsOnTheImagePage) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  const std::string title = GetTagAttr(WallpaperLine(), "title");
  ASSERT_FALSE(title.empty());
  ASSERT_TRUE(SelectItem(
      Item(QStringLiteral("Patch packs"), QStringLiteral("Looks\\Clock\\") + QString::fromStdString(title))));
  EXPECT_EQ(ShownPage(), kImagePage);
  EXPECT_TRUE(program->ImagePage().current().selected);
  EXPECT_EQ(program->ImagePage().current().dataOffset, demo.pictures[0].offset);
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
  // The pack's own node shows the patch page again.
  ASSERT_TRUE(SelectItem(Item(QStringLiteral("Patch packs"), QStringLiteral("Looks\\Clock"))));
  EXPECT_EQ(ShownPage(), kPatchPage);
  EXPECT_FALSE(program->ImagePage().current().selected);
}

// Old-style patches of the description: its `patches` element lists them on the patch page.
TEST_F(KorvanPatchRoadTest, OldStylePatchesOfTheDescriptionApplyAndRemove) {
  const fs::path rxt = home / "Firmwares" / "DEMO_DMOA100.rxt";
  std::string text = testing::ReadFile(rxt);
  const std::size_t end = text.find("</bin>");
  ASSERT_NE(end, std::string::npos);
  text.insert(end,
              " <patches title=\"Old patches\">\r\n  <patch title=\"Faster menu\" desc=\"One\\ntwo\">\r\n"
              "   <change ofs=\"0x430\" from=\"" +
                  HexOfBytes(original.substr(0x430, 2)) +
                  "\" to=\"AB CD\">\r\n"
                  "  </patch>\r\n </patches>\r\n");
  testing::WriteFile(rxt, text);
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_TRUE(SelectItem(Item(QStringLiteral("BIN (DMOA100)"), QStringLiteral("Old patches"))))
      << Tree().topLevelItem(0)->text(0).toStdString();
  EXPECT_EQ(ShownPage(), kPatchPage);
  const PatchPageControls& ui = program->PatchPage().controls();
  ASSERT_EQ(ui.patchList->topLevelItemCount(), 1);
  QTreeWidgetItem* row = ui.patchList->topLevelItem(0);
  EXPECT_EQ(row->text(0), QStringLiteral("Faster menu"));
  EXPECT_EQ(row->text(2), QStringLiteral("Not applied"));
  ui.patchList->setCurrentItem(row);
  EXPECT_EQ(ui.patchDescriptionEdit->toPlainText(), QStringLiteral("One\ntwo"));

  row->setCheckState(0, Qt::Checked);
  ui.applyCheckedButton->click();
  EXPECT_EQ(Used().substr(0x430, 2), "\xAB\xCD");
  ASSERT_EQ(ui.patchList->topLevelItemCount(), 1);
  EXPECT_EQ(ui.patchList->topLevelItem(0)->text(2), QStringLiteral("Applied"));

  ui.patchList->topLevelItem(0)->setCheckState(0, Qt::Checked);
  ui.removeCheckedButton->click();
  EXPECT_EQ(Used(), original.substr(0, Used().size()));
}

}  // namespace
}  // namespace korvan
