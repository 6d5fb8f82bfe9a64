/*
 * Tests the dialogs that handle a firmware image no description knows, and the finder commands
 * behind them. The first group builds UnknownFirmwareDialog and FirmwareDefinitionDialog on their
 * own. It checks their controls and layout, the chooser's preselection, the family presets, the
 * Locate and Suggest buttons, and the check that the free area does not end before it starts.
 * DiscoveryGui then runs the whole open: it replaces the dialogs' modal run with handlers the
 * tests set, builds an unknown image, and follows it through the chooser and the definition dialog
 * to a new description and the tree it produces. The last tests cover cancelling, choosing an
 * existing description, and finders run with no image open.
 */
#include <QTest>

#include <algorithm>
#include <array>
#include <memory>

#include "editors/ui/discovery_commands.h"
#include "firmware/byte_search.h"
#include "firmware/ui/firmware_dialogs.h"
#include "support/control_table.h"
#include "ui/firmware/firmware_ui_fixture.h"

namespace korvan {
namespace {

using testing::ControlRow;

std::vector<std::string> ChildCaptions(const QTreeWidgetItem* item) {
  std::vector<std::string> out;
  for (int i = 0; i < item->childCount(); ++i) out.push_back(item->child(i)->text(0).toStdString());
  return out;
}

// Takes a non-null item and returns null when no child has the caption.
const QTreeWidgetItem* ChildNamed(const QTreeWidgetItem* item, const std::string& caption) {
  for (int i = 0; i < item->childCount(); ++i)
    if (item->child(i)->text(0).toStdString() == caption) return item->child(i);
  return nullptr;
}

TEST(FirmwareDialogControls, TheChooserAndTheDefinitionDialogHoldTheirNamedControls) {
  QWidget owner;
  UnknownFirmwareDialog chooser(&owner);
  FirmwareDefinitionDialog definition(&owner);
  static constexpr ControlRow kChooser[] = {
      {"ChooserHintLabel", "QLabel", "UnknownFirmwareDialog", 0},
      {"ChooserList", "QListWidget", "UnknownFirmwareDialog", 0},
      {"UseSelectedButton", "QPushButton", "UnknownFirmwareDialog", 0},
      {"CancelChooserButton", "QPushButton", "UnknownFirmwareDialog", 0},
      {"NewDescriptionButton", "QPushButton", "UnknownFirmwareDialog", 0},
  };
  // In each row the third field is the object name of the control's parent. kChecked marks a
  // control expected to start checked, here FamilyNoneRadio.
  testing::ExpectControls(&chooser, kChooser);
  static constexpr ControlRow kDefinition[] = {
      {"FileGroup", "QGroupBox", "FirmwareDefinitionDialog", 0},
      {"DefinitionFileEdit", "QLineEdit", "FileGroup", 0},
      {"DefinitionSizeEdit", "QLineEdit", "FileGroup", 0},
      {"DefinitionIdEdit", "QLineEdit", "FileGroup", 0},
      {"DefinitionIdOfsEdit", "QLineEdit", "FileGroup", 0},
      {"LocateIdButton", "QPushButton", "FileGroup", 0},
      {"FreeAreaGroup", "QGroupBox", "FirmwareDefinitionDialog", 0},
      {"DefinitionFreeStartEdit", "QLineEdit", "FreeAreaGroup", 0},
      {"DefinitionFreeEndEdit", "QLineEdit", "FreeAreaGroup", 0},
      {"SuggestFreeStartButton", "QPushButton", "FreeAreaGroup", 0},
      {"SuggestFreeEndButton", "QPushButton", "FreeAreaGroup", 0},
      {"ScreenGroup", "QGroupBox", "FirmwareDefinitionDialog", 0},
      {"DefinitionWidthEdit", "QLineEdit", "ScreenGroup", 0},
      {"DefinitionHeightEdit", "QLineEdit", "ScreenGroup", 0},
      {"DefinitionSkinEdit", "QLineEdit", "ScreenGroup", 0},
      {"FinderGroup", "QGroupBox", "FirmwareDefinitionDialog", 0},
      {"FindIconTablesCheck", "QCheckBox", "FinderGroup", 0},
      {"FindPicturesCheck", "QCheckBox", "FinderGroup", 0},
      {"PortPicturesCheck", "QCheckBox", "FinderGroup", 0},
      {"FindMelodiesCheck", "QCheckBox", "FinderGroup", 0},
      {"FindFontsCheck", "QCheckBox", "FinderGroup", 0},
      {"FindLangTablesCheck", "QCheckBox", "FinderGroup", 0},
      {"FindLangListCheck", "QCheckBox", "FinderGroup", 0},
      {"FindCaptionsCheck", "QCheckBox", "FinderGroup", 0},
      {"FindMenusCheck", "QCheckBox", "FinderGroup", 0},
      {"FamilyGroup", "QGroupBox", "FirmwareDefinitionDialog", 0},
      {"FamilyNoneRadio", "QRadioButton", "FamilyGroup", testing::kChecked},
      {"FamilyC100Radio", "QRadioButton", "FamilyGroup", 0},
      {"FamilyD500Radio", "QRadioButton", "FamilyGroup", 0},
      {"DefinitionBaseEdit", "QLineEdit", "FamilyGroup", 0},
      {"ClearTemplateCheck", "QCheckBox", "FamilyGroup", 0},
      {"DefinitionOkButton", "QPushButton", "FirmwareDefinitionDialog", 0},
      {"DefinitionCancelButton", "QPushButton", "FirmwareDefinitionDialog", 0},
  };
  testing::ExpectControls(&definition, kDefinition);
  // Sizes and geometries are pinned to exact pixels, and neither dialog offers the title-bar
  // button checked for.
  EXPECT_EQ(chooser.size(), QSize(273, 259));
  EXPECT_EQ(definition.size(), QSize(529, 352));
  EXPECT_EQ(chooser.NewDescriptionButton->geometry(), QRect(152, 232, 113, 25));
  EXPECT_EQ(definition.FinderGroup->geometry(), QRect(304, 104, 217, 209));
  EXPECT_EQ(definition.FindMenusCheck->geometry().topLeft(), QPoint(8, 186));
  EXPECT_FALSE(chooser.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(definition.windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST(FirmwareDialogControls, TheChooserSelectsByTheFileNameAndAnEmptyListOnlyOffersNew) {
  QWidget owner;
  UnknownFirmwareDialog chooser(&owner);
  // DmoQ1_new.bin shares its first five characters, DMOQ1, with both dmoq1xx and DMOQ100 when case
  // is ignored.
  chooser.Fill({{0, 1, "DMOA100"}, {0, 7, "dmoq1xx"}, {1, 2, "DMOQ100"}, {2, 0, "ZZZ"}}, "DmoQ1_new.bin");
  EXPECT_EQ(chooser.SelectedEntry(), 2);  // the last of the two that share five characters
  // The item's data packs the entry's first field into the high 16 bits and its second into the
  // low ones: (1 << 16) | 2 for {1, 2, DMOQ100}.
  EXPECT_EQ(chooser.ChooserList->currentItem()->data(Qt::UserRole).toInt(), (1 << 16) | 2);
  EXPECT_TRUE(chooser.UseSelectedButton->isEnabled());
  EXPECT_TRUE(chooser.UseSelectedButton->isDefault());
  chooser.Fill({{0, 1, "DMOA100"}, {0, 7, "XYZ"}}, "other.bin");
  // With no name matching, the first entry is selected.
  EXPECT_EQ(chooser.SelectedEntry(), 0);
  chooser.NewDescriptionButton->click();
  EXPECT_TRUE(chooser.chooserMakeNew);
  EXPECT_FALSE(chooser.chooserCancelled);
  chooser.Fill({}, "x.bin");
  EXPECT_FALSE(chooser.UseSelectedButton->isEnabled());
  EXPECT_TRUE(chooser.NewDescriptionButton->isEnabled());
  EXPECT_TRUE(chooser.chooserCancelled);  // closing by the frame cancels
  chooser.CancelChooserButton->click();
  EXPECT_TRUE(chooser.chooserCancelled);
  EXPECT_FALSE(chooser.chooserMakeNew);
}

TEST(FirmwareDialogControls, FamilyRadiosPresetTheFindersAndTheButtonsFillTheEdits) {
  QWidget owner;
  FirmwareDefinitionDialog d(&owner);
  NewDescriptionInput in;
  in.finders.fill(false);
  in.family = FirmwareFamily::D500;
  d.Fill(in);
  EXPECT_TRUE(d.FamilyD500Radio->isChecked());
  EXPECT_FALSE(d.FindIconTablesCheck->isChecked());  // filling does not preset
  // Clicking a family radio presets the finder checks, and each click overrides what the previous
  // one set.
  d.FamilyC100Radio->click();
  EXPECT_FALSE(d.FindIconTablesCheck->isChecked());
  EXPECT_TRUE(d.FindPicturesCheck->isChecked());
  EXPECT_FALSE(d.PortPicturesCheck->isChecked());
  EXPECT_FALSE(d.FindMelodiesCheck->isChecked());  // not one of the presets
  d.FamilyNoneRadio->click();
  EXPECT_TRUE(d.FindIconTablesCheck->isChecked());
  EXPECT_FALSE(d.FindPicturesCheck->isChecked());
  EXPECT_TRUE(d.PortPicturesCheck->isChecked());
  EXPECT_TRUE(d.FindCaptionsCheck->isChecked());
  EXPECT_TRUE(d.FindMenusCheck->isChecked());
  d.FamilyD500Radio->click();
  EXPECT_TRUE(d.FindIconTablesCheck->isChecked());
  EXPECT_TRUE(d.FindPicturesCheck->isChecked());
  EXPECT_FALSE(d.PortPicturesCheck->isChecked());

  FirmwareImage image;
  ASSERT_TRUE(image.Allocate(0x420000).ok);
  image.SetUsedEnd(0x412345);
  image.ImageWriteBytes(0x1234, "D500XX");
  testing::ScriptedPrompter prompter;
  // Locate searches this image for the id typed into the edit.
  d.SetContext(DefinitionContext{&image, nullptr, &prompter, ""});
  d.DefinitionIdEdit->setText("D500XX");
  d.DefinitionWidthEdit->setText("240");
  d.LocateIdButton->click();
  // The id written at 0x1234 is found, and its offset is shown with eight hex digits.
  EXPECT_EQ(d.DefinitionIdOfsEdit->text(), "0x00001234");
  EXPECT_EQ(d.DefinitionWidthEdit->text(), "240");
  EXPECT_EQ(d.DefinitionHeightEdit->text(), "220");
  // Locate also fills the height and the free-area edits, which the test did not type, while the
  // typed width stays.
  EXPECT_EQ(d.DefinitionFreeStartEdit->text(), "0x420000");
  EXPECT_EQ(d.DefinitionFreeEndEdit->text(), "0x5FFFFF");
  EXPECT_TRUE(prompter.boxes.empty());
  // An id the image does not hold clears the offset and is reported by name in a box.
  d.DefinitionIdEdit->setText("NOPE");
  d.LocateIdButton->click();
  EXPECT_TRUE(d.DefinitionIdOfsEdit->text().isEmpty());
  ASSERT_EQ(prompter.boxes.size(), 1u);
  // A plain box: no icon, no sound, only OK.
  EXPECT_EQ(prompter.boxes[0].flags, mb::Ok);
  EXPECT_NE(prompter.boxes[0].text.find("NOPE"), std::string::npos) << prompter.boxes[0].text;
  // OK is accepted here, and the values keep the D500 family.
  d.DefinitionOkButton->click();
  EXPECT_FALSE(d.definitionCancelled);
  EXPECT_EQ(d.Values().family, FirmwareFamily::D500);
}

// The template's free area ends at 0x018100; the image is used up to near 256 MiB. After the
// start's Suggest the end is suggested too, and OK refuses an end typed below the start.
TEST(FirmwareDialogControls, TheFreeAreaNeverEndsBeforeItStarts) {
  QWidget owner;
  FirmwareDefinitionDialog d(&owner);
  NewDescriptionInput in;
  in.freeStart = "0x010000";
  in.freeEnd = "0x018100";
  d.Fill(in);
  FirmwareImage image;
  ASSERT_TRUE(image.Allocate(0x10000000).ok);
  image.SetUsedEnd(0xFFF8000);
  testing::ScriptedPrompter prompter;
  d.SetContext(DefinitionContext{&image, nullptr, &prompter, ""});
  int accepted = 0;
  QObject::connect(&d, &QDialog::accepted, [&accepted] { ++accepted; });

  // The suggested start equals the image's allocated size here. The end moves with it because the
  // template's end lies below the new start.
  d.SuggestFreeStartButton->click();
  EXPECT_EQ(d.DefinitionFreeStartEdit->text(), "0x10000000");
  EXPECT_EQ(d.DefinitionFreeEndEdit->text(), "0x107FFFFF");
  // An end above the start is the user's and stays.
  d.DefinitionFreeEndEdit->setText("0x1FFFFFFF");
  d.SuggestFreeStartButton->click();
  EXPECT_EQ(d.DefinitionFreeEndEdit->text(), "0x1FFFFFFF");

  // The end is set back below the start, and OK is then tried with the dialog shown.
  d.DefinitionFreeEndEdit->setText("0x018100");
  d.show();
  d.DefinitionOkButton->click();
  ASSERT_EQ(prompter.boxes.size(), 1u);
  // The refusal is a warning box naming both the start and the end. The dialog stays open, counts
  // as cancelled and puts the focus on the start edit.
  EXPECT_EQ(prompter.boxes[0].flags, mb::Ok | mb::IconWarning);
  EXPECT_NE(prompter.boxes[0].text.find("0x10000000"), std::string::npos) << prompter.boxes[0].text;
  EXPECT_NE(prompter.boxes[0].text.find("0x018100"), std::string::npos) << prompter.boxes[0].text;
  EXPECT_EQ(accepted, 0);
  EXPECT_TRUE(d.definitionCancelled);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.focusWidget(), d.DefinitionFreeStartEdit);

  // A suggested end makes OK go through with no further box.
  d.SuggestFreeEndButton->click();
  d.DefinitionOkButton->click();
  EXPECT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(accepted, 1);
  EXPECT_FALSE(d.definitionCancelled);
}

TEST(FirmwareDialogControls, TheDialogsTakeThePlaceOfTheirStartUpShells) {
  KorvanApp app;
  app.Create();
  // ReplaceWindow puts each dialog in the slot whose placeholder has the same object name: the
  // chooser at index 2 and the definition dialog at index 3.
  FirmwareDialogs dialogs(app.Main(), Seams{});
  EXPECT_TRUE(app.ReplaceWindow(dialogs.Chooser()));
  EXPECT_TRUE(app.ReplaceWindow(dialogs.Definition()));
  // The list keeps its full length, so replacing a slot adds no window.
  ASSERT_EQ(app.Windows().size(), kWindowOrder.size());
  EXPECT_EQ(app.Window("UnknownFirmwareDialog"), dialogs.Chooser());
  EXPECT_EQ(app.Window("FirmwareDefinitionDialog"), dialogs.Definition());
  EXPECT_EQ(app.Windows()[2], dialogs.Chooser());
  EXPECT_EQ(app.Windows()[3], dialogs.Definition());
  EXPECT_TRUE(dialogs.Chooser()->isHidden());
  QWidget stranger;
  stranger.setObjectName("NoSuchWindow");
  // A widget whose object name has no slot is refused.
  EXPECT_FALSE(app.ReplaceWindow(&stranger));
}

// ---- through the open -------------------------------------------------------------------------

class DiscoveryGui : public FirmwareUiTest {
 protected:
  void Join() {
    Show();
    Seams seams{&prompter, &chooser, &progress, &sounds, &app->Busy()};
    discovery = std::make_unique<DiscoveryCommands>(Main(), *firmware, descriptions.Library(), seams, home.path());
    // The dialogs are never run modally here. Each run is counted and handed to the handler set
    // for that dialog, chosen by comparing the dialog's address with the chooser's.
    discovery->Dialogs().runModal = [this](QDialog& dialog) {
      ++shown;
      if (&dialog == discovery->Dialogs().Chooser()) onChooser(*discovery->Dialogs().Chooser());
      else onDefinition(*discovery->Dialogs().Definition());
    };
  }
  ~DiscoveryGui() override { discovery.reset(); }

  // An image no description knows: an id, a picture table and the demo's raw pictures moved.
  std::filesystem::path UnknownImage() {
    // Only the demo's picture bytes are used, not its image as a whole.
    const firmgen::GeneratedFirmware demo = firmgen::Generate(firmgen::DemoSpec());
    std::string bytes(0x80000, '\0');
    // The seven-character id goes at 0x100, where Locate later finds it.
    bytes.replace(0x100, 7, "DMOQ100");
    std::uint64_t at = 0x30000;
    for (const firmgen::PlacedPicture& p : demo.pictures) {
      bytes.replace(at, p.size, reinterpret_cast<const char*>(demo.image.data() + p.offset), p.size);
      // Each next picture starts 1 to 16 bytes after the previous one ends, on a 16-byte boundary.
      // From 0x30000 with a size of 0x123, the next start is (0x30000 + 0x123 + 0x10) & ~0xF =
      // 0x30130.
      at = (at + p.size + 0x10) & ~std::uint64_t{0xF};
    }
    // Writes three 8-byte records at 0x20000, 0x20008 and 0x20010, each ending in the value
    // 0x21000, 0x21200 or 0x21400 packed by PackU32. The table found later has these three
    // entries.
    for (int k = 0; k < 3; ++k) {
      const std::string record = std::string("\x10\x00\x0E\x00", 4) + PackU32(0x21000 + 0x200 * k, false);
      bytes.replace(0x20000 + 8 * k, 8, record);
    }
    const std::filesystem::path path = home / "dmoq100.bin";
    testing::WriteFile(path, bytes);
    return path;
  }

  std::unique_ptr<DiscoveryCommands> discovery;
  // By default both dialogs are cancelled; tests replace these handlers to walk other paths.
  std::function<void(UnknownFirmwareDialog&)> onChooser = [](UnknownFirmwareDialog& d) { d.CancelChooserButton->click(); };
  std::function<void(FirmwareDefinitionDialog&)> onDefinition = [](FirmwareDefinitionDialog& d) {
    d.DefinitionCancelButton->click();
  };
  int shown = 0;
};

TEST_F(DiscoveryGui, ANewDescriptionForAnUnknownImageShowsTheFoundPictures) {
  Join();
  const std::filesystem::path image = UnknownImage();
  onChooser = [](UnknownFirmwareDialog& d) {
    ASSERT_GT(d.ChooserList->count(), 0);
    d.NewDescriptionButton->click();
  };
  onDefinition = [](FirmwareDefinitionDialog& d) {
    // The definition dialog arrives filled from the image: its file name, the id found at 0x100
    // and its size, 0x80000.
    EXPECT_EQ(d.DefinitionFileEdit->text(), "dmoq100.bin");
    EXPECT_EQ(d.DefinitionIdEdit->text(), "DMOQ100");
    EXPECT_EQ(d.DefinitionSizeEdit->text(), QString::number(0x80000));
    d.LocateIdButton->click();
    EXPECT_EQ(d.DefinitionIdOfsEdit->text(), "0x00000100");
    d.FamilyNoneRadio->click();
    d.FindIconTablesCheck->setChecked(false);
    // Only the picture finders run here.
    for (QCheckBox* c : {d.FindMelodiesCheck, d.FindFontsCheck, d.FindLangTablesCheck, d.FindLangListCheck,
                         d.FindCaptionsCheck, d.FindMenusCheck})
      c->setChecked(false);
    d.FindPicturesCheck->setChecked(true);
    d.PortPicturesCheck->setChecked(true);
    // Without it the demo's picture table, the template's, would be copied with its own entries.
    d.ClearTemplateCheck->setChecked(true);
    d.DefinitionOkButton->click();
  };
  // The file chooser hands out its paths in order, the image to open first.
  chooser.paths.push_back(image);
  chooser.paths.push_back(Demo());  // the firmware the pictures are ported from
  Trigger(kTagOpenFirmware);

  // Both the chooser and the definition dialog were run.
  EXPECT_EQ(shown, 2);
  ASSERT_TRUE(firmware->BinaryImageOpen());
  // With only the two picture finders checked, two search sounds are expected.
  EXPECT_EQ(std::count(sounds.played.begin(), sounds.played.end(), UiSound::Search), 2);
  // The picture table's box; the quiet porting shows none.
  ASSERT_FALSE(prompter.boxes.empty());
  // The first box names the picture table's offset, 0x020000, where the records were written.
  EXPECT_NE(prompter.boxes[0].text.find("0x020000"), std::string::npos) << prompter.boxes[0].text;

  DescriptionLibrary& library = descriptions.Library();
  ASSERT_GE(library.currentIndex, 0);
  EXPECT_EQ(library.files[static_cast<std::size_t>(library.currentIndex)].path, home / "Firmwares" / "DMOQ100.rxt");
  // The new description has its path but is not on disk yet; it is only marked modified.
  EXPECT_FALSE(std::filesystem::exists(home / "Firmwares" / "DMOQ100.rxt"));
  EXPECT_TRUE(library.DescriptionModified());
  EXPECT_EQ(firmware->Session().image().firmwareId, "DMOQ100");

  ASSERT_EQ(Tree().topLevelItemCount(), 1);
  const QTreeWidgetItem* root = Tree().topLevelItem(0);
  EXPECT_EQ(root->text(0).toStdString(), "BIN (DMOQ100)");
  const QTreeWidgetItem* table = ChildNamed(root, "Picture table");
  ASSERT_NE(table, nullptr) << ::testing::PrintToString(ChildCaptions(root));
  // There is one node for each record written into the table.
  EXPECT_EQ(table->childCount(), 3);
  const QTreeWidgetItem* ported = ChildNamed(root, "Raw pictures");
  ASSERT_NE(ported, nullptr) << ::testing::PrintToString(ChildCaptions(root));
  EXPECT_EQ(ChildCaptions(ported),
            (std::vector<std::string>{"Wallpaper 24 bpp", "Sunrise 18 bpp", "Gradient 16 bpp", "Swapped 16 bpp",
                                      "Tiles 12 bpp", "Stripes 8 bpp", "Disc 1 bpp"}));

  // A finder from the menu adds to the description and reopens the image.
  prompter.boxes.clear();
  // Running the picture-table finder again from the menu leaves a second Picture table node once
  // the image is reopened.
  Trigger(kTagDiscoverPictureTable);
  ASSERT_EQ(Tree().topLevelItemCount(), 1);
  root = Tree().topLevelItem(0);
  const std::vector<std::string> captions = ChildCaptions(root);
  EXPECT_EQ(std::count(captions.begin(), captions.end(), "Picture table"), 2);
}

TEST_F(DiscoveryGui, UsingAKnownDescriptionOrCancellingTheDialogs) {
  Join();
  const std::filesystem::path image = UnknownImage();
  chooser.paths.push_back(image);
  Trigger(kTagOpenFirmware);  // the chooser is cancelled
  EXPECT_FALSE(firmware->BinaryImageOpen());
  EXPECT_FALSE(PanelShown());
  EXPECT_TRUE(prompter.boxes.empty());

  onChooser = [](UnknownFirmwareDialog& d) { d.NewDescriptionButton->click(); };
  chooser.paths.push_back(image);
  Trigger(kTagOpenFirmware);  // the definition dialog is cancelled
  EXPECT_FALSE(firmware->BinaryImageOpen());
  // The file count is taken after the cancelled definition dialog, to show that choosing an
  // existing description adds no file.
  const std::size_t files = descriptions.Library().files.size();

  onChooser = [](UnknownFirmwareDialog& d) {
    // Row 0 holds DMOA100's description, which the root's caption then shows.
    d.ChooserList->setCurrentRow(0);
    d.UseSelectedButton->click();
  };
  chooser.paths.push_back(image);
  Trigger(kTagOpenFirmware);
  ASSERT_TRUE(firmware->BinaryImageOpen());
  EXPECT_EQ(descriptions.Library().files.size(), files);
  EXPECT_EQ(Tree().topLevelItem(0)->text(0).toStdString(), "BIN (DMOA100)");
}

TEST_F(DiscoveryGui, FindersNeedAnOpenBinaryImageAndSayWhenNothingIsFound) {
  Join();
  Main().ActionByTag(kTagScanPictureHeaders)->setEnabled(true);
  // With no image open, the scan only informs. The porting command then returns false and adds no
  // box of its own.
  discovery->ScanPictureHeadersMenuClick();
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].flags & mb::IconMask, mb::IconInformation);
  EXPECT_TRUE(sounds.played.empty());
  EXPECT_FALSE(discovery->PortPicturesMenuClick());
  EXPECT_EQ(prompter.boxes.size(), 1u);  // the porting command says nothing then

  OpenWithMenu(Demo());
  ASSERT_TRUE(firmware->BinaryImageOpen());
  prompter.boxes.clear();
  sounds.played.clear();
  // On the demo, the scan plays one search sound and reports what it found in one box, while
  // returning false.
  EXPECT_FALSE(discovery->ScanPictureHeadersMenuClick());
  EXPECT_EQ(sounds.played, std::vector<UiSound>{UiSound::Search});
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_NE(prompter.boxes[0].text.find(" found in the image"), std::string::npos);
}

}  // namespace
}  // namespace korvan
