// The demo folder as make-demo writes it, in the whole program: Help > What's new opens the change
// list, the software-version command finds the demo image's text, the idle-screen editor lists the
// demo layout and previews its file, a TFS melody's temporary file goes at the close, and the image
// no description knows gets its tables from a new description and from each finder of the
// Firmware menu.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/markup.h"
#include "core/menu_state.h"
#include "editors/ui/extra_desktop_editor.h"
#include "editors/ui/strings_page_model.h"
#include "firmgen/demo_folder.h"
#include "firmgen/finder_image.h"
#include "firmware/software_version.h"
#include "firmware/ui/firmware_dialogs.h"
#include "firmware/ui/tfs_panel_controls.h"
#include "support/tree_paths.h"
#include "ui/app/korvan_program_rig.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kFakeSoundLibrary = std::string(KORVAN_BINARY_DIR) + "/tests/fake_masound/fake_masound_plain.so";

std::string DemoHex(std::uint32_t v, int digits = 6) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

std::vector<std::string> Captions(const QTreeWidgetItem* item) {
  std::vector<std::string> out;
  for (int i = 0; item != nullptr && i < item->childCount(); ++i) out.push_back(item->child(i)->text(0).toStdString());
  return out;
}

// The first line that holds `tag` and, when given, the attribute with that value.
const std::string* LineWith(const Lines& lines, std::string_view tag, std::string_view name = {},
                            std::string_view value = {}) {
  for (const std::string& l : lines)
    if (HasTag(l, tag) && (name.empty() || GetTagAttr(l, name) == value)) return &l;
  return nullptr;
}
std::size_t CountOf(const Lines& lines, std::string_view tag) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return HasTag(l, tag); }));
}

class DemoFolderRoad : public KorvanProgramRig {
 protected:
  // The whole demo folder over the rig's.
  DemoFolderRoad() { EXPECT_TRUE(firmgen::WriteDemoProgramFolder(home.path()).ok); }

  fs::path Unknown() const { return home.path() / "Firmwares" / unknown.fileName; }
  DescriptionLibrary& Library() { return program->Descriptions().Library(); }
  // The index of the current description's "</bin>".
  std::size_t BinEnd() {
    const Lines& lines = Library().currentLines;
    for (std::size_t i = static_cast<std::size_t>(std::max(Library().binLine(), 0)); i < lines.size(); ++i)
      if (HasTag(lines[i], "</bin>")) return i;
    return lines.size();
  }
  // The lines added before "</bin>" since it stood at `binEnd`.
  Lines AddedSince(std::size_t binEnd) {
    const Lines& lines = Library().currentLines;
    return Lines(lines.begin() + static_cast<std::ptrdiff_t>(binEnd), lines.begin() + static_cast<std::ptrdiff_t>(BinEnd()));
  }
  QTreeWidgetItem* Root() { return Tree().topLevelItem(0); }
  // Child k of the item at the caption path, or null.
  QTreeWidgetItem* ChildAt(const QString& path, int k) {
    QTreeWidgetItem* at = ItemAtPath(Tree(), path);
    return at != nullptr && k < at->childCount() ? at->child(k) : nullptr;
  }
  bool PageShown(int page) { return Main().EditorPages()->isVisible() && Main().EditorPages()->currentIndex() == page; }

  // Opens the unknown image with a new description of the D500 family that takes nothing from its
  // template, its free area after the image, and the finders ticked or not.
  void OpenWithNewDescription(bool finders) {
    FirmwareDialogs& dialogs = program->Discovery().Dialogs();
    dialogs.runModal = [&dialogs, finders](QDialog& dialog) {
      if (&dialog == dialogs.Chooser()) {
        dialogs.Chooser()->NewDescriptionButton->click();
        return;
      }
      FirmwareDefinitionDialog& d = *dialogs.Definition();
      EXPECT_EQ(d.DefinitionIdEdit->text(), QStringLiteral("DMON500"));
      d.LocateIdButton->click();
      EXPECT_EQ(d.DefinitionIdOfsEdit->text(), QStringLiteral("0x00000100"));
      d.SuggestFreeStartButton->click();
      d.SuggestFreeEndButton->click();
      d.FamilyD500Radio->click();
      d.ClearTemplateCheck->setChecked(true);
      for (QCheckBox* c : d.FinderChecks()) c->setChecked(finders);
      d.DefinitionOkButton->click();
    };
    chooser.paths.push_back(Unknown());
    if (finders) chooser.paths.push_back(Demo());  // the firmware whose pictures are ported
    Trigger(kTagOpenFirmware);
  }

  firmgen::GeneratedFirmware demo = firmgen::Generate(firmgen::DemoFolderSpec());
  firmgen::FinderImage unknown = firmgen::GenerateFinderImage(demo);
};

// The unknown image named on the command line: the window that asks for its description comes
// up over the drawn main window, not from inside the first show.
TEST_F(DemoFolderRoad, TheCommandLinesUnknownImageAsksForADescriptionOverTheDrawnWindow) {
  std::vector<bool> exposedAtChooser;
  beforeShow = [this, &exposedAtChooser] {
    FirmwareDialogs& dialogs = program->Discovery().Dialogs();
    dialogs.runModal = [this, &dialogs, &exposedAtChooser](QDialog& dialog) {
      if (&dialog != dialogs.Chooser()) return;
      exposedAtChooser.push_back(Main().windowHandle() != nullptr && Main().windowHandle()->isExposed());
      dialogs.Chooser()->CancelChooserButton->click();
    };
  };
  Start({Unknown().string()});
  EXPECT_EQ(exposedAtChooser, std::vector<bool>{true});
  EXPECT_FALSE(program->Firmware().BinaryImageOpen());
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
}

TEST_F(DemoFolderRoad, WhatsNewOpensTheChangeListAndTheSoftwareVersionIsEditedAndRestored) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  std::vector<QUrl> opened;
  program->Help().open = [&opened](const QUrl& url, const std::function<void(const Status&)>& done) {
    opened.push_back(url);
    if (done) done(Status::Ok());
  };
  Trigger(kTagWhatsNew);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toLocalFile().toStdString(), (home / "whatsnew.txt").string());

  const SoftwareVersion before = FindSoftwareVersion(Image());
  ASSERT_TRUE(before.found);
  EXPECT_EQ(before.current, demo.spec.softwareVersion);
  prompter.inputs.push_back("A100 V1.1 demo");
  Trigger(kTagEditSoftwareVersion);
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
  ASSERT_EQ(prompter.inputPrompts, std::vector<std::string>{"Software version:"});
  const SoftwareVersion edited = FindSoftwareVersion(Image());
  EXPECT_EQ(edited.current, "A100 V1.1 demo");
  EXPECT_EQ(edited.earlier, demo.spec.softwareVersion);
  EXPECT_NE(edited.text, before.text);  // a moved block
  // The earlier text again: the block goes and the image is as it was.
  prompter.inputs.push_back(demo.spec.softwareVersion);
  Trigger(kTagEditSoftwareVersion);
  EXPECT_EQ(prompter.inputPrompts.back(), "Software version (" + demo.spec.softwareVersion + "):");
  EXPECT_EQ(FindSoftwareVersion(Image()).current, demo.spec.softwareVersion);
  const auto used = Image().usedBytes();
  EXPECT_TRUE(std::equal(used.begin(), used.end(), demo.image.begin(), demo.image.end()));
}

TEST_F(DemoFolderRoad, TheIdleScreenEditorShowsTheDemoLayoutAndPreviewsItsFile) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ExtraDesktopEditor& editor = program->IdleScreenEditor();
  bool shown = false;
  QTimer::singleShot(0, &editor, [&] {
    shown = editor.isVisible();
    std::vector<std::string> titles;
    for (int i = 0; i < editor.itemList()->topLevelItemCount(); ++i)
      titles.push_back(editor.itemList()->topLevelItem(i)->text(0).toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Clock", "Date", "Operator", "Greeting", "Soft keys"}));
    EXPECT_EQ(editor.layout().phoneFolder, "/Other");
    EXPECT_EQ(editor.layout().fileName, "idledisplay.cfg");
    EXPECT_TRUE(editor.phoneFontLoaded());  // demo.bin's own fonts draw the texts
    EXPECT_TRUE(editor.LoadIdleLayoutFile(home / "idledisplay.cfg"));
    EXPECT_EQ(editor.block().used, firmgen::DemoIdleLayoutFile().size());
    EXPECT_TRUE(editor.visibleCheck()->isChecked());  // the clock is shown
    // The clock's row is drawn in the phone's font, and the soft keys' bar in its colour.
    const Bitmap& shot = editor.preview();
    int ink = 0;
    for (int y = 20; y < 32; ++y)
      for (int x = 0; x < shot.width; ++x) ink += shot.Pixel(x, y) != 0xFCCE84u ? 1 : 0;
    EXPECT_GT(ink, 0);
    EXPECT_EQ(shot.Pixel(64, shot.height - 1), 0x203C8Cu);
    editor.ExtraDesktopCloseClick();
  });
  Trigger(kTagExtraDesktopEditor);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(editor.isVisible());
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
}

// The TFS browser plays a melody from the program folder; the file goes when the program closes.
TEST_F(DemoFolderRoad, TheMelodyFileATfsImagePlaysGoesAtTheClose) {
  testing::WriteFile(home / "Korvan.ini", "[Global]\r\nma3dll=" + kFakeSoundLibrary + "\r\n");
  Start();
  chooser.paths.push_back(home / "Firmwares" / "demo.tfs");
  Trigger(kTagOpenFirmware);
  ASSERT_TRUE(program->Firmware().TfsImageOpen()) << BoxTexts();
  ASSERT_TRUE(ClickItemAtPath(Tree(), QStringLiteral("melodies")));
  TfsPanelController& tfs = program->TfsPanel();
  ASSERT_TRUE(tfs.FocusRowNamed("melody01.mel"));
  QPushButton* play = tfs.controls().playButton;
  ASSERT_TRUE(play->isVisibleTo(&Main()));
  play->click();
  EXPECT_TRUE(fs::exists(home / "temp.mel"));
  EXPECT_TRUE(Main().close());
  EXPECT_FALSE(fs::exists(home / "temp.mel"));
}

// A new description with every finder ticked describes what the image holds: one box for each
// finder but the quiet porting, and each finder's elements.
TEST_F(DemoFolderRoad, ANewDescriptionOfTheUnknownImageFindsEveryTable) {
  Start();
  prompter.boxes.clear();
  sounds.played.clear();
  OpenWithNewDescription(true);
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  EXPECT_EQ(Image().firmwareId, unknown.id);
  EXPECT_EQ(std::count(sounds.played.begin(), sounds.played.end(), UiSound::Search), 9);
  ASSERT_EQ(prompter.boxes.size(), 8u) << BoxTexts();
  for (const auto& box : prompter.boxes) EXPECT_EQ(box.text.find("No "), std::string::npos) << box.text;

  const Lines& lines = Library().currentLines;
  const std::string* big = LineWith(lines, "<iconstable", "type", "bigicons");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(GetTagAttr(*big, "ofs"), DemoHex(unknown.icons.big));
  EXPECT_EQ(GetTagAttr(*big, "lang"), unknown.captions.bigIcons);  // the captions finder ran after it
  const std::string* group = LineWith(lines, "<iconstable", "type", "groupicons");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(GetTagAttr(*group, "lang"), unknown.captions.groupIcons);
  // On D500 images the header scan takes the picture table's turn.
  EXPECT_EQ(CountOf(lines, "<pictable"), 0u);
  EXPECT_EQ(CountOf(lines, "<img "), unknown.headers.size() + unknown.ported.size());
  ASSERT_NE(LineWith(lines, "<mmftable", "ofs", DemoHex(unknown.melodies.offset)), nullptr);
  ASSERT_NE(LineWith(lines, "<fonttable", "ofs", DemoHex(unknown.fonts.table)), nullptr);
  ASSERT_NE(LineWith(lines, "<langtable", "ofs", DemoHex(unknown.languages.main)), nullptr);
  ASSERT_NE(LineWith(lines, "<langlist", "ofs", DemoHex(unknown.operators.offset)), nullptr);
  const std::string* menus = LineWith(lines, "<menus");
  ASSERT_NE(menus, nullptr);
  EXPECT_EQ(GetTagAttr(*menus, "keys"), unknown.menus.keys);
  // The language table the languages finder wrote before it is the menus' string table.
  EXPECT_EQ(GetTagAttr(*menus, "langofs"), DemoHex(unknown.languages.main));

  EXPECT_EQ(Root()->text(0).toStdString(), "BIN (" + unknown.id + ")");
  EXPECT_EQ(Captions(Root()), (std::vector<std::string>{"Main menu icons", "Raw pictures", "Raw pictures", "Melodies",
                                                        "Fonts", "Languages", "Keys", "Operator names", "Phone menus"}));
  EXPECT_TRUE(Library().DescriptionModified());
  EXPECT_FALSE(fs::exists(home / "Firmwares" / (unknown.id + ".rxt")));  // until the descriptions are saved
}

// Each finder of the Firmware menu, run on the image with a description that holds nothing yet,
// says what it found and adds its element; the tree shows it after the image is opened again.
TEST_F(DemoFolderRoad, EachFinderOfTheFirmwareMenuAddsWhatItFinds) {
  Start();
  OpenWithNewDescription(false);
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_EQ(Captions(Root()), std::vector<std::string>{});
  Lines added;
  auto run = [&](int tag, const std::string& found) {
    prompter.boxes.clear();
    const std::size_t binEnd = BinEnd();
    Trigger(tag);
    ASSERT_EQ(prompter.boxes.size(), 1u) << tag << "\n" << BoxTexts();
    EXPECT_NE(prompter.boxes[0].text.find(found), std::string::npos) << prompter.boxes[0].text;
    added = AddedSince(binEnd);
  };

  run(kTagDiscoverIconTables, "big icons at " + DemoHex(unknown.icons.big));
  ASSERT_EQ(added.size(), 5u);
  EXPECT_EQ(GetTagAttr(added[0], "title"), "Main menu icons");
  EXPECT_EQ(GetTagAttr(added[1], "ofs"), DemoHex(unknown.icons.big));
  EXPECT_EQ(GetTagAttr(added[1], "count"), std::to_string(unknown.icons.count));
  EXPECT_EQ(GetTagAttr(added[1], "reclen"), "20");
  EXPECT_EQ(GetTagAttr(added[2], "type"), "smallicons");
  EXPECT_EQ(GetTagAttr(added[2], "ofs"), DemoHex(unknown.icons.small));
  EXPECT_EQ(GetTagAttr(added[3], "type"), "groupicons");
  EXPECT_EQ(GetTagAttr(added[3], "ofs"), DemoHex(unknown.icons.group));
  EXPECT_EQ(GetTagAttr(added[3], "count"), std::to_string(unknown.icons.groupCount));
  QTreeWidgetItem* icons = ItemAtPath(Tree(), QStringLiteral("Main menu icons"));
  ASSERT_NE(icons, nullptr);
  EXPECT_EQ(Captions(icons), (std::vector<std::string>{"Big icons", "Small icons", "Group icons"}));
  EXPECT_EQ(icons->child(0)->childCount(), static_cast<int>(unknown.icons.count));

  run(kTagDiscoverPictureTable, "Picture table found at " + DemoHex(unknown.pictureTable.offset));
  ASSERT_EQ(added.size(), unknown.pictureTable.count + 2);
  EXPECT_EQ(GetTagAttr(added[0], "count"), std::to_string(unknown.pictureTable.count));
  EXPECT_EQ(GetTagAttr(added[0], "bpp"), "09");
  // Its records are little-endian as the image is: the first picture is 16 x 14.
  ASSERT_TRUE(SelectItem(ChildAt(QStringLiteral("Picture table"), 0)));
  EXPECT_TRUE(PageShown(0));
  EXPECT_EQ(program->ImagePage().current().width, 16);
  EXPECT_EQ(program->ImagePage().current().height, 14);
  EXPECT_EQ(program->ImagePage().current().dataOffset, unknown.pictureTable.offset + 0x100);

  run(kTagScanPictureHeaders, "Picture headers found: " + std::to_string(unknown.headers.size()));
  ASSERT_EQ(added.size(), unknown.headers.size() + 2);
  for (std::size_t k = 0; k < unknown.headers.size(); ++k) {
    const firmgen::FinderImage::Header& h = unknown.headers[k];
    EXPECT_EQ(GetTagAttr(added[k + 1], "ofs"), DemoHex(h.pixels, 8));
    EXPECT_EQ(GetTagAttr(added[k + 1], "width"), std::to_string(h.width));
    EXPECT_EQ(GetTagAttr(added[k + 1], "height"), std::to_string(h.height));
    EXPECT_EQ(GetTagAttr(added[k + 1], "bpp"), std::to_string(h.bpp));
  }

  chooser.paths.push_back(Demo());
  run(kTagPortPictures, "Pictures ported: 7 of 7.");
  ASSERT_EQ(added.size(), unknown.ported.size() + 2);
  for (std::size_t k = 0; k < unknown.ported.size(); ++k) {
    EXPECT_EQ(GetTagAttr(added[k + 1], "title"), unknown.ported[k].title);
    EXPECT_EQ(GetTagAttr(added[k + 1], "ofs"), DemoHex(unknown.ported[k].to));
  }

  run(kTagDiscoverMelodyTable, "Melody table found at " + DemoHex(unknown.melodies.offset) + ": " +
                                   std::to_string(unknown.melodies.count) + " melodies");
  ASSERT_EQ(added.size(), unknown.melodies.count + 2);
  EXPECT_EQ(GetTagAttr(added[0], "reclen"), "4");
  ASSERT_TRUE(SelectItem(ChildAt(QStringLiteral("Melodies"), 0)));
  EXPECT_TRUE(PageShown(kMelodyPage));

  run(kTagDiscoverFontTable, "Font table found at " + DemoHex(unknown.fonts.table) + ", font heights at " +
                                 DemoHex(unknown.fonts.heights, 8) + ": " + std::to_string(unknown.fonts.count) + " fonts");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(GetTagAttr(added[0], "heightofs"), DemoHex(unknown.fonts.heights));
  ASSERT_NE(ItemAtPath(Tree(), QStringLiteral("Fonts")), nullptr);
  EXPECT_EQ(ItemAtPath(Tree(), QStringLiteral("Fonts"))->childCount(), static_cast<int>(unknown.fonts.count));
  ASSERT_TRUE(SelectItem(ChildAt(QStringLiteral("Fonts"), 0)));
  EXPECT_TRUE(PageShown(kFontPage));

  run(kTagDiscoverLangTables, "main table at " + DemoHex(unknown.languages.main) + ", 2 languages");
  ASSERT_NE(LineWith(added, "<langtable", "type", "main"), nullptr);
  ASSERT_NE(LineWith(added, "<langtable", "type", "keys"), nullptr);
  EXPECT_EQ(GetTagAttr(*LineWith(added, "<langtable", "type", "keys"), "ofs"), DemoHex(unknown.languages.second));
  EXPECT_EQ(Captions(ItemAtPath(Tree(), QStringLiteral("Languages"))), unknown.languages.names);
  ASSERT_TRUE(SelectItem(ItemAtPath(Tree(), QStringLiteral("Languages\\English"))));
  EXPECT_TRUE(PageShown(kStringsPage));
  EXPECT_EQ(program->StringsPage().model().rowCount(), static_cast<int>(unknown.languages.strings));

  run(kTagDiscoverLangList, "Operator-name list found at " + DemoHex(unknown.operators.offset) + ": " +
                                std::to_string(unknown.operators.count) + " names in records of 16 bytes");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(GetTagAttr(added[0], "count"), std::to_string(unknown.operators.count));

  // The captions go onto the icon tables' lines: nothing is added, the icons are named.
  run(kTagDiscoverCaptions, "Captions found");
  EXPECT_TRUE(added.empty());
  ASSERT_NE(LineWith(Library().currentLines, "<iconstable", "type", "bigicons"), nullptr);
  EXPECT_EQ(GetTagAttr(*LineWith(Library().currentLines, "<iconstable", "type", "bigicons"), "lang"),
            unknown.captions.bigIcons);
  EXPECT_EQ(Captions(ItemAtPath(Tree(), QStringLiteral("Main menu icons\\Big icons"))),
            (std::vector<std::string>{"Call Records: Missed Calls", "Call Records: Received Calls",
                                      "Call Records: Dialled Calls", "Call Records: Delete All",
                                      "Call Records: Call Time", "Call Records: Call Costs"}));
  EXPECT_EQ(Captions(ItemAtPath(Tree(), QStringLiteral("Main menu icons\\Group icons"))),
            (std::vector<std::string>{"Family", "Friends", "Colleague", "VIP", "School", "Others"}));

  run(kTagDiscoverMenus, "main menu at " + DemoHex(unknown.menus.main));
  ASSERT_FALSE(added.empty());
  EXPECT_EQ(GetTagAttr(added[0], "langofs"), DemoHex(unknown.languages.main));
  EXPECT_EQ(GetTagAttr(added[0], "langcnt"), DemoHex(unknown.languages.stringCount));
  EXPECT_EQ(GetTagAttr(added[0], "keys"), unknown.menus.keys);
  const std::pair<const char*, std::uint32_t> items[] = {{"Main menu", unknown.menus.main},
                                                         {"Main menu list", unknown.menus.second},
                                                         {"Menu 3", unknown.menus.third},
                                                         {"Menu 4", unknown.menus.fourth},
                                                         {"Menu 5", unknown.menus.fifth}};
  for (const auto& [title, ofs] : items) {
    const std::string* item = LineWith(added, "<menuitem", "title", title);
    ASSERT_NE(item, nullptr) << title;
    EXPECT_EQ(GetTagAttr(*item, "ofs"), DemoHex(ofs)) << title;
  }
  ASSERT_TRUE(SelectItem(ItemAtPath(Tree(), QStringLiteral("Phone menus"))));
  EXPECT_TRUE(PageShown(kMenuPage));
  const QTreeWidget* menuSlots = Main().findChild<QTreeWidget*>(QStringLiteral("MenuList"));
  ASSERT_NE(menuSlots, nullptr);
  ASSERT_EQ(menuSlots->topLevelItemCount(), 6);
  EXPECT_EQ(menuSlots->topLevelItem(2)->text(0).toStdString(), "i");
  EXPECT_EQ(menuSlots->topLevelItem(2)->text(1).toStdString(), "Menu 4");

  EXPECT_EQ(Captions(Root()), (std::vector<std::string>{"Main menu icons", "Picture table", "Raw pictures",
                                                        "Raw pictures", "Melodies", "Fonts", "Languages", "Keys",
                                                        "Operator names", "Phone menus"}));
}

}  // namespace
}  // namespace korvan
