// The melody page in the whole program over the demo folder: a melody of the demo's table is
// shown, played through a stand-in sound library, replaced from a file into a moved block, saved,
// opened again and restored to the original bytes. Boxes and dialogs go to scripted seams.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "korvan_program_rig.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/korvan/korvan_program.h"
#include "core/menu_state.h"
#include "core/smaf_tones.h"
#include "core/ui/main_window.h"
#include "firmgen/firmgen.h"
#include "firmware/ui/firmware_window.h"
#include "firmware/ui/resource_node_item.h"
#include "pictures/picture_codecs.h"
#include "platform/dynamic_library.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/header_captions.h"
#include "support/tree_paths.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

const std::string kFake = std::string(KORVAN_BINARY_DIR) + "/tests/fake_masound/fake_masound_plain.so";

// Copies a file's text byte for byte, so files read back can be compared with byte vectors such as
// the melody data or the original image.
std::vector<std::uint8_t> PageBytes(const std::string& s) { return {s.begin(), s.end()}; }

class MelodyRoadTest : public KorvanProgramRig {
 protected:
  // Runs before each test's Start. At that point the program has not read its settings yet, so the
  // ini written here decides which library the program binds for playing.
  MelodyRoadTest() {
    // The stand-in library plays, as the sound library would.
    testing::WriteFile(home / "Korvan.ini", "[Global]\r\nma3dll=" + kFake + "\r\n");
  }
  template <typename T>
  T* Control(const char* name) {
    // Looks the widget up by its object name anywhere under the main window. Qt's findChild gives
    // null when no child has that name, so a renamed control makes the test fail on a null
    // dereference, not on a wrong value.
    return Main().findChild<T*>(QString::fromLatin1(name));
  }
  bool Select(const QString& path) {
    // The path is a backslash-separated chain of tree captions. A missing item returns false, so
    // callers can ASSERT on the result before reading page controls.
    QTreeWidgetItem* at = ItemAtPath(Tree(), path);
    if (at == nullptr) return false;
    Tree().setCurrentItem(at);
    return true;
  }
  // Both checks are needed: the stacked pages may still hold the melody index while hidden, for
  // example when a node without an editor page is selected.
  bool MelodyShown() { return Main().EditorPages()->isVisible() && Main().EditorPages()->currentIndex() == kMelodyPage; }
  std::vector<std::uint8_t> ImageBytes() {
    // Only the bytes up to the image's used end, so an appended block shows up as a longer vector.
    const auto used = Image().usedBytes();
    return {used.begin(), used.end()};
  }

  // Generated from the same demo spec as the folder the rig writes. The tests take expected
  // offsets, sizes, key slots and theme values from it.
  firmgen::GeneratedFirmware demo = firmgen::Generate(firmgen::DemoSpec());
};

TEST_F(MelodyRoadTest, SelectReplaceSaveReopenAndRestore) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  const firmgen::PlacedMelody& start = demo.settings.melodies[0];
  ASSERT_TRUE(Select(QStringLiteral("Melodies\\Start tune")));
  ASSERT_TRUE(MelodyShown());
  EXPECT_EQ(Control<QLabel>("MelodyTitleLabel")->text(), QStringLiteral("Start tune"));
  EXPECT_EQ(Control<QLabel>("MelodyFormatLabel")->text(), QStringLiteral("SMAF"));
  EXPECT_TRUE(Control<QLabel>("MelodySizeLabel")->text().startsWith(QString::number(start.size)));
  EXPECT_TRUE(Main().StatusText(1).contains(QString::number(start.offset, 16).toUpper().rightJustified(6, '0')));
  EXPECT_FALSE(Control<QPushButton>("MelodyRestoreButton")->isVisible());
  EXPECT_TRUE(Control<QFrame>("MelodyVolumePanel")->isVisible());

  // A longer tune from a file: no room in place, so it goes into a moved block.
  std::vector<std::uint8_t> longer = BuiltInUiSound("WndAbout");
  // The replacement must be bigger than the original melody, so it cannot be written in place and
  // has to go into a new block.
  ASSERT_GT(longer.size(), start.size);
  const fs::path file = home / "longer.mmf";
  testing::WriteFile(file, std::string(longer.begin(), longer.end()));
  const std::uint64_t usedBefore = Image().usedEnd();
  // The fake chooser answers each file dialog with the next queued path, so each push must come
  // before the click that opens the dialog.
  chooser.paths.push_back(file);
  Control<QPushButton>("MelodyReplaceButton")->click();
  ASSERT_EQ(prompter.boxes.size(), 1u) << BoxTexts();
  EXPECT_NE(prompter.boxes[0].text.find("longer.mmf"), std::string::npos);
  // The used end grows because the moved block is placed after the data that was already there.
  EXPECT_GT(Image().usedEnd(), usedBefore);
  EXPECT_TRUE(MelodyShown());
  EXPECT_TRUE(Control<QPushButton>("MelodyRestoreButton")->isVisible());
  EXPECT_TRUE(Control<QLabel>("MelodySizeLabel")->text().startsWith(QString::number(longer.size())));
  // record().data is the offset the melody's record now points at. After the move it must differ
  // from the demo's original offset.
  const std::uint64_t moved = program->MelodyPage().record().data;
  EXPECT_NE(moved, start.offset);

  // The melody page's own save writes what the melody now is.
  const fs::path saved = home / "saved.mmf";
  chooser.paths.push_back(saved);
  Control<QPushButton>("MelodySaveButton")->click();
  EXPECT_EQ(PageBytes(testing::ReadFile(saved)), longer);
  // The suggested name comes from the melody's caption with its space turned into an underscore:
  // "Start tune" becomes "Start_tune.mmf".
  ASSERT_EQ(chooser.requests.back().initialName, "Start_tune.mmf");

  // Saved and opened again, the melody is still the file's.
  const std::vector<std::uint8_t> changed = ImageBytes();
  // Saving over demo.bin, then reopening it, proves that the moved block and the repointed record
  // both survive a round trip through the file.
  chooser.paths.push_back(Demo());
  Main().ActionByTag(kTagSaveFirmware)->trigger();
  ASSERT_FALSE(Image().imageModified()) << BoxTexts();
  chooser.paths.push_back(Demo());
  Main().ActionByTag(kTagOpenFirmware)->trigger();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  EXPECT_EQ(ImageBytes(), changed);
  ASSERT_TRUE(Select(QStringLiteral("Melodies\\Start tune")));
  EXPECT_EQ(program->MelodyPage().record().data, moved);
  // View gives an empty result when the range is not inside the image, hence the ASSERT before
  // dereferencing it.
  const auto now = Image().View(moved, longer.size());
  ASSERT_TRUE(now);
  EXPECT_TRUE(std::equal(now->begin(), now->end(), longer.begin()));

  // Restore, answered Yes: the image is the original again.
  prompter.boxes.clear();
  // The answer is queued before the click because the restore asks for confirmation inside the
  // click handler.
  prompter.answers.push_back(id::Yes);
  Control<QPushButton>("MelodyRestoreButton")->click();
  ASSERT_EQ(prompter.boxes.size(), 1u) << BoxTexts();
  // Comparing the whole used range with the original shows that the restore also drops the moved
  // block, not only the record's pointer.
  EXPECT_EQ(ImageBytes(), PageBytes(original));
  EXPECT_EQ(program->MelodyPage().record().data, start.offset);
  EXPECT_FALSE(Control<QPushButton>("MelodyRestoreButton")->isVisible());
}

TEST_F(MelodyRoadTest, PlayShowsStopUntilTheLibrarySaysTheEnd) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  DynamicLibrary fake;
  ASSERT_TRUE(fake.Open(kFake));
  // These functions come from the library file the program loaded, so the log, the reset and the
  // callback act on the program's instance.
  auto log = fake.Function<const char* (*)()>("FakeMa_Log");
  auto reset = fake.Function<void (*)()>("FakeMa_Reset");
  auto fire = fake.Function<std::int32_t (*)(std::uint8_t)>("FakeMa_FireCallback");
  ASSERT_TRUE(log && reset && fire);

  ASSERT_TRUE(Select(QStringLiteral("Melodies\\MIDI scale")));
  EXPECT_EQ(Control<QLabel>("MelodyFormatLabel")->text(), QStringLiteral("MIDI"));
  QPushButton* play = Control<QPushButton>("MelodyPlayButton");
  QPushButton* stop = Control<QPushButton>("MelodyStopButton");
  ASSERT_TRUE(play->isVisible());
  EXPECT_FALSE(stop->isVisible());
  // Clears the library's log, so the search below only sees calls made by this play.
  reset();
  play->click();
  EXPECT_TRUE(stop->isVisible());
  // The MIDI file went to the library as kind 5, from its temporary file.
  EXPECT_NE(std::string(log()).find("Create(5)"), std::string::npos) << log();
  // Acts as the library's end-of-play notice. processEvents then lets the page react, and the stop
  // button must hide again.
  fire(1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(stop->isVisible());

  // A double click in the tree plays the shown melody too; the stop button stops it.
  ASSERT_TRUE(Select(QStringLiteral("Melodies\\Ding")));
  reset();
  // Emits the tree's double-click signal directly instead of simulating mouse input; the page's
  // handler is connected to this signal.
  emit Tree().itemDoubleClicked(Tree().currentItem(), 0);
  EXPECT_TRUE(stop->isVisible());
  stop->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(stop->isVisible());
  EXPECT_NE(std::string(log()).find("Stop"), std::string::npos) << log();
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
}

TEST_F(MelodyRoadTest, TheVolumeBarWritesTheVolumeByte) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  const firmgen::PlacedMelody& ding = demo.settings.melodies[1];
  // Ding is the demo melody that has a volume byte. An offset of zero would mean it has none, and
  // the test would read the wrong byte.
  ASSERT_NE(ding.volumeOffset, 0u);
  ASSERT_TRUE(Select(QStringLiteral("Melodies\\Ding")));
  QSlider* bar = Control<QSlider>("MelodyVolumeTrackbar");
  // The slider's position is derived from the stored byte through MelodyVolumePosition, and
  // selecting the melody alone must not mark the image modified.
  EXPECT_EQ(bar->value(), MelodyVolumePosition(*Image().ImageReadU8(ding.volumeOffset)));
  EXPECT_FALSE(Image().imageModified());
  // Moving the slider writes at once, with no apply step: position 50 is stored as byte 64 and the
  // image becomes modified.
  bar->setValue(50);
  EXPECT_EQ(*Image().ImageReadU8(ding.volumeOffset), 64);
  EXPECT_TRUE(Image().imageModified());
  // A melody without a volume byte hides the bar.
  ASSERT_TRUE(Select(QStringLiteral("Melodies\\Goodbye")));
  EXPECT_FALSE(Control<QFrame>("MelodyVolumePanel")->isVisible());
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

using EditorPagesRoadTest = MelodyRoadTest;

// Upper-case hex padded on the left with zeros, for example QHex(0x1F, 4) gives "001F".
QString QHex(std::uint32_t v, int digits) { return QString::number(v, 16).toUpper().rightJustified(digits, QLatin1Char('0')); }

TEST_F(EditorPagesRoadTest, KeysShowTheirNamedValuesAndApplyWritesTheSlot) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_TRUE(Select(QStringLiteral("Keys")));
  ASSERT_TRUE(Main().EditorPages()->isVisible());
  EXPECT_EQ(Main().EditorPages()->currentIndex(), kKeyBindPage);
  QTreeWidget* list = Control<QTreeWidget>("KeyList");
  QComboBox* combo = Control<QComboBox>("KeyValueCombo");
  QPushButton* apply = Control<QPushButton>("KeyApplyButton");
  // Expected caption and shown value of each row, in order. The camera key's number matches no
  // named value, so its raw number is shown instead.
  const char* want[][2] = {{"Left soft key", "Phonebook"}, {"Right soft key", "Messages"}, {"Up", "Camera"},
                           {"Down", "Calendar"},           {"Side key", "Nothing"},         {"Camera key", "0x00ABCD"}};
  ASSERT_EQ(list->topLevelItemCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(list->topLevelItem(i)->text(0), QString::fromLatin1(want[i][0]));
    EXPECT_EQ(list->topLevelItem(i)->text(1), QString::fromLatin1(want[i][1]));
  }
  // On entering the page the first key is selected and the combo shows its value.
  EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
  EXPECT_EQ(combo->currentText(), QStringLiteral("Phonebook"));
  EXPECT_EQ(combo->count(), 6);
  list->setCurrentItem(list->topLevelItem(5));
  // With no matching name the combo has no selection at all, not a guessed entry.
  EXPECT_EQ(combo->currentIndex(), -1);  // no value has that number
  EXPECT_TRUE(combo->currentText().isEmpty());

  list->setCurrentItem(list->topLevelItem(2));
  EXPECT_EQ(combo->currentText(), QStringLiteral("Camera"));
  const std::vector<std::uint8_t> before = ImageBytes();
  combo->setCurrentIndex(combo->findText(QStringLiteral("Browser")));
  apply->click();
  EXPECT_TRUE(Image().imageModified());
  // Apply changes only the two bytes at slot+2 and slot+3 of the selected key's slot; every other
  // byte must match the snapshot.
  std::vector<std::uint8_t> expected = before;
  const std::uint32_t slot = demo.settings.keySlots[2];
  expected[slot + 2] = 0x01;
  expected[slot + 3] = 0x05;
  EXPECT_EQ(ImageBytes(), expected);
  EXPECT_EQ(list->topLevelItem(2)->text(1), QStringLiteral("Browser"));
  // The list is refilled after the write, yet the same row stays current and the row order is
  // kept.
  EXPECT_EQ(list->currentItem(), list->topLevelItem(2));
  EXPECT_EQ(list->topLevelItem(3)->text(0), QStringLiteral("Down"));

  // A key whose slot lies beyond the used end is marked and cannot be applied.
  auto& lines = program->Descriptions().Library().currentLines;
  // The selected tree node records which description line it came from. Editing that line and then
  // calling ShowSelectedResource makes the page parse the changed text.
  const auto data = NodeDataOf(Tree().currentItem());
  ASSERT_TRUE(data);
  std::string& line = lines[data->lineIndex];
  // keys=" is six characters long, so +6 places the new entry right after the opening quote,
  // making it the first row.
  const std::size_t keys = line.find("keys=\"");
  ASSERT_NE(keys, std::string::npos);
  // The new key's slot equals the used end, so even its first byte lies outside the image. Padding
  // to 6 digits matches the 0x00ABCD style of the other keys.
  line.insert(keys + 6, "Far=0x" + QHex(static_cast<std::uint32_t>(Image().usedEnd()), 6).toStdString() + ",");
  program->Resources().ShowSelectedResource();
  ASSERT_EQ(list->topLevelItemCount(), 7);
  EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("outside the image"));
  list->setCurrentItem(list->topLevelItem(1));
  // Apply is enabled for a key inside the image and disabled only while the out-of-range row is
  // selected; no bytes change.
  EXPECT_TRUE(apply->isEnabled());
  list->setCurrentItem(list->topLevelItem(0));
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_EQ(ImageBytes(), expected);
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
}

class ThemeRoadTest : public MelodyRoadTest {
 protected:
  QImage Preview(const char* name) { return Control<QWidget>(name)->grab().toImage(); }
  // The mask drops the alpha byte of QRgb, leaving 0xRRGGBB to compare with the 24-bit colours.
  std::uint32_t At(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }
  std::uint32_t Value(std::uint32_t theme, const std::string& id) {
    const auto& colors = demo.spec.settings.colors;
    for (std::size_t k = 0; k < colors.size(); ++k) {
      // Themes are numbered from 1 and themeValues from 0, hence theme - 1. An unknown id fails
      // the test and returns 0.
      if (colors[k].id == id) return demo.settings.themeValues[theme - 1][k];
    }
    ADD_FAILURE() << id;
    return 0;
  }
  // Where entry k of a theme lies in the demo image (`of`: the little-endian demo, whose tables
  // before the themes are laid out differently).
  std::uint32_t ValueAddress(std::uint32_t theme, std::size_t k, const firmgen::GeneratedFirmware* of = nullptr) {
    const firmgen::GeneratedFirmware& g = of ? *of : demo;
    // Each theme record is themeRecordLength bytes long and holds 2-byte entries. For theme 2,
    // entry 1 this is themeTable + themeRecordLength + 2.
    return g.settings.themeTable + (theme - 1) * g.settings.themeRecordLength + 2 * static_cast<std::uint32_t>(k);
  }
  int Row(const QString& caption) {
    QTreeWidget* list = Control<QTreeWidget>("ColorThemeList");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(0) == caption) return i;
    return -1;
  }
  void SelectRow(const QString& caption) {
    QTreeWidget* list = Control<QTreeWidget>("ColorThemeList");
    const int row = Row(caption);
    // ASSERT inside a void helper only leaves the helper, not the test, so later steps run on the
    // previous row after a failure.
    ASSERT_GE(row, 0) << caption.toStdString();
    list->setCurrentItem(list->topLevelItem(row));
  }
};

TEST_F(ThemeRoadTest, ThemeFillsItsListAndPaintsBothPreviews) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_TRUE(Select(QStringLiteral("Colour themes\\Theme 2")));
  ASSERT_TRUE(Main().EditorPages()->isVisible());
  EXPECT_EQ(Main().EditorPages()->currentIndex(), kColorThemePage);
  QTreeWidget* list = Control<QTreeWidget>("ColorThemeList");
  // Every colour but the icon entry is listed.
  EXPECT_EQ(list->topLevelItemCount(), static_cast<int>(demo.spec.settings.colors.size()) - 1);
  EXPECT_EQ(Row(QStringLiteral("Idle icons")), -1);
  // The list shows colours in 24-bit form, while the raw edit shows the stored 16-bit value.
  EXPECT_EQ(list->topLevelItem(0)->text(1), QHex(Color16To24(Value(2, "MainBackgroundColor")), 6));
  // A non-colour value such as the font height is shown as 4 raw hex digits, not converted.
  EXPECT_EQ(list->topLevelItem(Row(QStringLiteral("Title font")))->text(1), QHex(Value(2, "TitleFontHeight"), 4));
  EXPECT_EQ(Control<QLineEdit>("ColorThemeRawEdit")->text(), QHex(Value(2, "MainBackgroundColor"), 4));
  EXPECT_EQ(Control<QLineEdit>("ColorThemeRgbEdit")->text(), QHex(Color16To24(Value(2, "MainBackgroundColor")), 6));

  ASSERT_TRUE(Control<QWidget>("ColorThemePreviewBox1")->isVisible());
  ASSERT_TRUE(Control<QWidget>("ColorThemePreviewBox2")->isVisible());
  const QImage one = Preview("ColorThemePreviewBox1");
  const QImage two = Preview("ColorThemePreviewBox2");
  // Points below are sampled inside the 128 by 128 previews and must take the theme's colours in
  // their painted areas.
  ASSERT_EQ(one.size(), QSize(128, 128));
  EXPECT_EQ(At(one, 5, 5), Color16To24(Value(2, "TitleColor")));
  EXPECT_EQ(At(one, 5, 115), Color16To24(Value(2, "SoftColor")));
  EXPECT_EQ(At(one, 5, 19), Color16To24(Value(2, "TitleBottomLineColor")));
  EXPECT_EQ(At(one, 5, 60), Color16To24(Value(2, "ListActiveColor")));  // row 2
  EXPECT_EQ(At(one, 5, 25), Color16To24(Value(2, "ListNormalColor")));
  EXPECT_EQ(At(one, 80, 80), Color16To24(Value(2, "ValueMainColor")));
  EXPECT_EQ(At(two, 5, 25), Color16To24(Value(2, "PB_NumDispColor")));
  EXPECT_EQ(At(two, 5, 35), 0u);
  EXPECT_EQ(At(two, 0, 95), 0x319CDEu);
  EXPECT_EQ(At(two, 1, 95), 0u);
  EXPECT_EQ(At(two, 126, 95), 0x7BC5E6u);
  EXPECT_EQ(At(two, 10, 95), Color16To24(Value(2, "SmsInboxMainColor")));
  // Setting KORVAN_SCREENSHOT saves a picture of the window for inspection. It does not change the
  // test's result beyond the save succeeding.
  if (const char* out = std::getenv("KORVAN_SCREENSHOT")) {
    EXPECT_TRUE(Main().grab().save(QString::fromLocal8Bit(out), "PNG"));
  }
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
}

TEST_F(ThemeRoadTest, AtTheDefaultWindowSizeNoColumnCaptionIsClipped) {
  // An empty size makes Start skip the resize, so the program's own default window size is
  // checked.
  startSize = QSize();
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_TRUE(Select(QStringLiteral("Colour themes\\Theme 1")));
  QApplication::processEvents();
  QTreeWidget* list = Control<QTreeWidget>("ColorThemeList");
  ASSERT_TRUE(list->isVisible());
  // ClippedCaptions gives the captions that do not fit, so an empty joined string means none is
  // clipped. The header width is printed on failure.
  EXPECT_EQ(testing::ClippedCaptions(*list->header()).join(", ").toStdString(), "") << list->header()->width();
  // The colours' own captions and their values are shown whole too.
  EXPECT_EQ(testing::ClippedRowTexts(*list).join(", ").toStdString(), "") << list->viewport()->width();
  if (const char* out = std::getenv("KORVAN_SCREENSHOT")) {
    EXPECT_TRUE(Main().grab().save(QString::fromLocal8Bit(out), "PNG"));
  }
}

TEST_F(ThemeRoadTest, RawRgbAndPickedColoursAreWrittenAndShown) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_TRUE(Select(QStringLiteral("Colour themes\\Theme 1")));
  QLineEdit* raw = Control<QLineEdit>("ColorThemeRawEdit");
  QLineEdit* rgb = Control<QLineEdit>("ColorThemeRgbEdit");
  QTreeWidget* list = Control<QTreeWidget>("ColorThemeList");

  // Raw F800 is red; Enter writes it (big-endian) and the row and preview follow.
  SelectRow(QStringLiteral("Title"));
  // Typing updates the RGB field live, but nothing is written to the image until Return is
  // pressed.
  raw->setText(QStringLiteral("F800"));
  EXPECT_EQ(rgb->text(), QStringLiteral("FF0000"));
  QTest::keyClick(raw, Qt::Key_Return);
  // Entry 1 of theme 1 is the Title row's value. It is read as a 16-bit value, here stored with
  // the high byte first.
  EXPECT_EQ(*Image().ImageReadU16(ValueAddress(1, 1)), 0xF800);
  EXPECT_EQ(list->currentItem()->text(1), QStringLiteral("FF0000"));
  EXPECT_EQ(At(Preview("ColorThemePreviewBox1"), 5, 5), 0xFF0000u);

  // An RGB value is narrowed: 00FF00 is stored as 07C0.
  rgb->setText(QStringLiteral("00FF00"));
  // Editing the RGB field fills in the raw field. The Write button, not the edit itself, stores
  // the value.
  EXPECT_EQ(raw->text(), QStringLiteral("07C0"));
  Control<QPushButton>("ColorThemeWriteButton")->click();
  EXPECT_EQ(*Image().ImageReadU16(ValueAddress(1, 1)), 0x07C0);

  // The colour dialog opens with the swatch colour; its choice is written.
  std::uint32_t offered = 0;
  // Replaces the colour dialog with a lambda that records the colour it is offered and answers
  // blue.
  program->ColorThemePage().UseColorChooser([&](std::uint32_t c) -> std::optional<std::uint32_t> {
    offered = c;
    return 0x0000FF;
  });
  Control<QPushButton>("ColorThemePickButton")->click();
  EXPECT_EQ(offered, 0x00FF00u);
  // The chosen 0x0000FF is stored as 0x001F, and the preview repaints with the stored colour.
  EXPECT_EQ(*Image().ImageReadU16(ValueAddress(1, 1)), 0x001F);
  EXPECT_EQ(At(Preview("ColorThemePreviewBox1"), 5, 5), 0x0000FFu);

  // A value that is no colour has no RGB form.
  SelectRow(QStringLiteral("Title font"));
  // For a row that is not a colour, the RGB field is disabled and empty and the swatch panel is
  // hidden.
  EXPECT_FALSE(rgb->isEnabled());
  EXPECT_TRUE(rgb->text().isEmpty());
  EXPECT_FALSE(Control<QWidget>("ColorThemeSwatchPanel")->isVisible());
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
}

TEST_F(ThemeRoadTest, ExportThenImportRestoresTheThemeAndLargeValuesAreMasked) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_TRUE(Select(QStringLiteral("Colour themes\\Theme 2")));
  const fs::path file = home / "theme.rct";
  chooser.paths.push_back(file);
  Control<QPushButton>("ColorThemeExportButton")->click();
  // The suggested file name comes from the node caption, with its space turned into an underscore.
  ASSERT_EQ(chooser.requests.back().initialName, "Theme_2.rct");
  const std::string text = testing::ReadFile(file);
  // Every entry, the icon entry too, one CR LF line each.
  EXPECT_NE(text.find("IdleIconSet=" + QHex(Value(2, "IdleIconSet"), 4).toStdString() + "\r\n"), std::string::npos) << text;
  // One line for each spec colour, so the export holds exactly as many newlines as there are
  // colours.
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), demo.spec.settings.colors.size());
  const std::vector<std::uint8_t> exported = ImageBytes();

  // Overwrites the current row's value so that the import has something to undo.
  Control<QLineEdit>("ColorThemeRawEdit")->setText(QStringLiteral("1234"));
  Control<QPushButton>("ColorThemeWriteButton")->click();
  ASSERT_NE(ImageBytes(), exported);
  chooser.paths.push_back(file);
  Control<QPushButton>("ColorThemeImportButton")->click();
  // Importing the exported file brings back every byte and reports the theme number in a single
  // box.
  EXPECT_EQ(ImageBytes(), exported);
  ASSERT_EQ(prompter.boxes.size(), 1u) << BoxTexts();
  EXPECT_NE(prompter.boxes[0].text.find("theme 2"), std::string::npos) << BoxTexts();

  // A value above FFFF for a 16-bit colour: its low half is written and the user is told.
  prompter.boxes.clear();
  const fs::path big = home / "big.rct";
  // 0x12345 does not fit 16 bits, so only 0x2345 is written. Two boxes follow, and the first names
  // TitleColor.
  testing::WriteFile(big, "TitleColor=12345\r\nNoSuchColor=1111\r\n");
  chooser.paths.push_back(big);
  Control<QPushButton>("ColorThemeImportButton")->click();
  EXPECT_EQ(*Image().ImageReadU16(ValueAddress(2, 1)), 0x2345);
  ASSERT_EQ(prompter.boxes.size(), 2u) << BoxTexts();
  EXPECT_NE(prompter.boxes[0].text.find("TitleColor"), std::string::npos) << BoxTexts();

  // A theme number above the element's count imports nothing.
  auto& lines = program->Descriptions().Library().currentLines;
  const auto data = NodeDataOf(Tree().currentItem());
  ASSERT_TRUE(data);
  std::string& line = lines[data->lineIndex];
  const std::size_t count = line.find("count=\"2\"");
  ASSERT_NE(count, std::string::npos);
  // count="2" is 9 characters, replaced in place with count="1", so theme 2 no longer exists for
  // the page.
  line.replace(count, 9, "count=\"1\"");
  program->Resources().ShowSelectedResource();
  const std::vector<std::uint8_t> now = ImageBytes();
  chooser.paths.push_back(file);
  Control<QPushButton>("ColorThemeImportButton")->click();
  EXPECT_EQ(ImageBytes(), now);
  // The queued path is still unused, which shows the import stopped before opening the file
  // dialog.
  EXPECT_EQ(chooser.paths.size(), 1u);  // not even asked
}

TEST_F(ThemeRoadTest, LittleEndianFirmwareShowsNoPreviews) {
  Start();
  // The little-endian demo shipped in the same folder. Opening it replaces the image that the
  // command line opened.
  chooser.paths.push_back(home / "Firmwares" / "demo_le.bin");
  Main().ActionByTag(kTagOpenFirmware)->trigger();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_TRUE(Select(QStringLiteral("Colour themes\\Theme 1")));
  EXPECT_EQ(Main().EditorPages()->currentIndex(), kColorThemePage);
  EXPECT_FALSE(Control<QWidget>("ColorThemePreviewBox1")->isVisible());
  EXPECT_FALSE(Control<QWidget>("ColorThemePreviewBox2")->isVisible());
  SelectRow(QStringLiteral("Title"));
  Control<QLineEdit>("ColorThemeRawEdit")->setText(QStringLiteral("F800"));
  Control<QPushButton>("ColorThemeWriteButton")->click();
  // Regenerates the demo with the little-endian mode, only to learn where its theme table lies for
  // ValueAddress.
  firmgen::FirmwareSpec leSpec = firmgen::DemoSpec();
  leSpec.mode = "D500";
  const firmgen::GeneratedFirmware le = firmgen::Generate(leSpec);
  // The same F800 is written low byte first here, unlike the big-endian demo above.
  EXPECT_EQ(*Image().ImageReadU8(ValueAddress(1, 1, &le)), 0x00);  // low byte first
  EXPECT_EQ(*Image().ImageReadU8(ValueAddress(1, 1, &le) + 1), 0xF8);
}

}  // namespace
}  // namespace korvan
