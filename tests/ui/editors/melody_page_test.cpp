// The melody page over images made for it: titles from the main language table (renamed, taken
// from a replacing file's name, restored with the melody) and the fixed slot of an ".ogm" image.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/smaf_tones.h"
#include "core/ui/main_window.h"
#include "editors/ui/editor_contexts.h"
#include "editors/ui/image_page.h"
#include "editors/ui/melody_page.h"
#include "editors/ui/resource_view.h"
#include "firmgen/firmgen.h"
#include "firmware/description_library.h"
#include "firmware/ui/firmware_commands.h"
#include "firmware/ui/firmware_window.h"
#include "platform/cp1251.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/tree_paths.h"
#include "support/main_window_probe.h"

namespace korvan {
namespace {

// Offset of the fixed slot; it has to match the ofs="0x400" of the mmf line added below. The
// constructor fills the slot with 0xFF, puts the title in its first 32 bytes and the melody from
// byte 32 on.
constexpr std::uint32_t kSlot = 0x400;  // the fixed slot, in the filler below the pictures
// Matches size="0x200" in the mmf line. A melody gets kSlotSize - 32 = 480 bytes after the title
// header, which is the number checked on the size label.
constexpr std::uint32_t kSlotSize = 0x200;

// The generator's language strings are code page 1251 bytes, so they are converted before being
// compared with widget text.
QString FromAnsi(const std::string& text) { return QString::fromStdString(Cp1251ToUtf8(text)); }

// The demo with a main language table (current language 1) whose strings 2 and 3 title the first
// two melodies, or, as "demo.ogm", with a fixed melody slot.
struct MelodyWindow {
  testing::TempDir dir;
  firmgen::GeneratedFirmware gen;
  testing::ScriptedPrompter prompter;
  testing::FakeFileChooser chooser;
  DescriptionLibrary library;
  std::unique_ptr<FirmwareCommands> firmware;
  std::unique_ptr<MainWindow> window;
  MelodyPageController* page = nullptr;
  MelodyPageFlags flags;

  // Two shapes. With ogm true the image keeps the spec's default languages and gets the slot. With
  // ogm false it gets two languages and title strings for the first two melodies.
  explicit MelodyWindow(bool ogm) {
    firmgen::FirmwareSpec spec = firmgen::DemoSpec();
    // With -1 the generator writes no default language, so the deflang attribute can be inserted
    // by hand into the first line.
    spec.defaultLanguage = -1;  // the bin line gets its own deflang below
    if (ogm) {
      spec.fileName = "demo.ogm";
    } else {
      spec.languages.languages = {"English", "Russian"};
      // Six strings per language give indexes 2 and 3 room; melody 0 ("Start tune") takes string 2
      // and melody 1 ("Ding") takes string 3.
      spec.languages.strings = 6;
      spec.settings.melodies[0].titleString = 2;
      spec.settings.melodies[1].titleString = 3;
    }
    gen = firmgen::Generate(spec);
    auto& lines = gen.descriptionLines;
    // Inserting before the line's last character puts the attribute inside the tag. Language 1 is
    // the one Title() reads.
    lines[0].insert(lines[0].size() - 1, " deflang=\"1\"");
    if (ogm) {
      // The whole slot becomes 0xFF first, so the 9-byte title is padded with 0xFF up to byte 32,
      // and so is the space after the sound.
      std::fill(gen.image.begin() + kSlot, gen.image.begin() + kSlot + kSlotSize, 0xFF);
      const std::string title = "Slot tune";
      std::copy(title.begin(), title.end(), gen.image.begin() + kSlot);
      const std::vector<std::uint8_t> ding = BuiltInUiSound("Ding");
      std::copy(ding.begin(), ding.end(), gen.image.begin() + kSlot + 32);
      // Inserted before the last description line, after the generated entries.
      lines.insert(lines.end() - 1, " <mmf title=\"Slot\" ofs=\"0x400\" ext=\"mel\" size=\"0x200\">");
    }
    std::vector<firmgen::GeneratedFirmware> all = {gen};
    EXPECT_TRUE(firmgen::WriteFirmwareFiles(all, dir.path(), "demo.rxt", false).ok);
    library.Load(dir.path());
    firmware = std::make_unique<FirmwareCommands>(library);
    window = std::make_unique<MainWindow>();
    window->resize(900, 600);
    Seams seams;
    seams.prompter = &prompter;
    seams.chooser = &chooser;
    firmware->Attach(*window, seams, dir.path());
    // The resource view needs an image page controller to route picture nodes to, even though
    // these tests only use melodies.
    auto* images = new ImagePageController(*window, ImagePageContextOf(*firmware, seams));
    auto* resources = new ResourceViewController(*window, Tree(), ResourceViewContextOf(*firmware, library, seams), *images);
    page = new MelodyPageController(*window,
                                    MelodyPageContextOf(*firmware, library, seams, [this] { return flags; }, nullptr));
    // Registers the melody page with the resource view; without this, selecting a melody node
    // would show no page and Select() would return false.
    resources->AddPage(*page);
    window->show();
    // The firmware is opened only after the controllers exist and the window is shown, so the open
    // fills a tree the controllers already watch.
    const OpenResult r = firmware->OpenFirmwareCommand(dir / spec.fileName);
    EXPECT_TRUE(r.opened()) << r.message;
    FrameOf(*window).editorPanel->show();
  }
  // The window goes first, and with it the controllers it owns, while the firmware commands they
  // refer to still exist.
  ~MelodyWindow() { window.reset(); }

  QTreeWidget& Tree() { return *firmware->View().Tree().resourceTree; }
  FirmwareImage& Image() { return firmware->Session().image(); }
  bool Select(const QString& path) {
    QTreeWidgetItem* at = ItemAtPath(Tree(), path);
    if (!at) return false;
    Tree().setCurrentItem(at);
    // Returns true only when the selection actually brought up the melody page, so an ASSERT on
    // Select also checks the routing.
    return window->EditorPages()->isVisible() && window->EditorPages()->currentIndex() == kMelodyPage;
  }
  template <typename T>
  T* Control(const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  std::vector<std::uint8_t> Bytes() {
    const auto used = Image().usedBytes();
    return {used.begin(), used.end()};
  }
  // The fixed slot's 32 title bytes.
  std::vector<std::uint8_t> Header() {
    // An empty vector stands for a view that cannot be taken, so a comparison with the expected
    // header fails instead of crashing.
    const auto h = Image().View(kSlot, 32);
    return h ? std::vector<std::uint8_t>(h->begin(), h->end()) : std::vector<std::uint8_t>{};
  }
  // String `index` of the current language as the image holds it now.
  std::string Title(int index) {
    const ImageSession& s = firmware->Session();
    // The language strings are read through the main table found from the session's anchors.
    // Reading them this way checks the bytes in the image rather than what the page shows.
    const LangStringContext ctx{MainTableOf(s.anchors()), {false, false, false}};
    return GetLangString(Image(), ctx, 1, index, false);
  }
};

TEST(MelodyPageGui, TitleStringsAreRenamedTakenFromTheFileAndRestored) {
  MelodyWindow w(false);
  const std::vector<std::uint8_t> original = w.Bytes();
  ASSERT_TRUE(w.Select(QStringLiteral("Melodies\\Start tune")));
  QLineEdit* edit = w.Control<QLineEdit>("MelodyTitleEdit");
  ASSERT_TRUE(edit->isVisible());
  // A melody with a title string gets the editable field and the from-file checkbox; the label is
  // used only for melodies without one.
  EXPECT_FALSE(w.Control<QLabel>("MelodyTitleLabel")->isVisible());
  EXPECT_TRUE(w.Control<QCheckBox>("MelodyTitleFromFileCheck")->isVisible());
  EXPECT_EQ(edit->text(), FromAnsi(firmgen::LanguageText(1, 2)));

  // Renamed: the string of the current language and the tree caption take the text.
  edit->setText(QStringLiteral("Morning"));
  // Apply writes the new text into string 2 of language 1 and renames the tree item in place.
  w.Control<QPushButton>("MelodyTitleApplyButton")->click();
  EXPECT_EQ(w.Title(2), "Morning");
  EXPECT_EQ(w.Tree().currentItem()->text(0), QStringLiteral("Morning"));
  EXPECT_TRUE(w.prompter.boxes.empty());

  // A melody without a title string shows its caption on the label.
  ASSERT_TRUE(w.Select(QStringLiteral("Melodies\\Goodbye")));
  EXPECT_FALSE(w.Control<QLineEdit>("MelodyTitleEdit")->isVisible());
  EXPECT_EQ(w.Control<QLabel>("MelodyTitleLabel")->text(), QStringLiteral("Goodbye"));
}

TEST(MelodyPageGui, ReplacingTakesTheTitleFromTheFileAndRestoreUndoesBoth) {
  MelodyWindow w(false);
  const std::vector<std::uint8_t> original = w.Bytes();
  ASSERT_TRUE(w.Select(QStringLiteral("Melodies\\Ding")));
  // Must be checked before Replace: the title is taken from the chosen file's name at replace
  // time.
  w.Control<QCheckBox>("MelodyTitleFromFileCheck")->setChecked(true);
  const std::vector<std::uint8_t> tune = BuiltInUiSound("WndAbout");
  const std::filesystem::path file = w.dir / "Evening bells.mmf";
  testing::WriteFile(file, std::string(tune.begin(), tune.end()));
  w.chooser.paths.push_back(file);
  w.Control<QPushButton>("MelodyReplaceButton")->click();
  // The single box is the report of the replacement and names the file.
  ASSERT_EQ(w.prompter.boxes.size(), 1u);
  EXPECT_NE(w.prompter.boxes[0].text.find("Evening bells.mmf"), std::string::npos);
  // The file name without its ".mmf" extension becomes string 3, and the tree caption follows it.
  EXPECT_EQ(w.Title(3), "Evening bells");
  EXPECT_EQ(w.Tree().currentItem()->text(0), QStringLiteral("Evening bells"));
  ASSERT_TRUE(w.Control<QPushButton>("MelodyRestoreButton")->isVisible());

  // Restore asks for confirmation, so the scripted prompter is given a Yes to return.
  w.prompter.answers.push_back(id::Yes);
  w.Control<QPushButton>("MelodyRestoreButton")->click();
  // Both the melody bytes and the title string go back, so the whole used area equals the bytes
  // taken before the replace.
  EXPECT_EQ(w.Bytes(), original);
  EXPECT_EQ(w.Tree().currentItem()->text(0), FromAnsi(firmgen::LanguageText(1, 3)));
  EXPECT_EQ(w.Control<QLineEdit>("MelodyTitleEdit")->text(), FromAnsi(firmgen::LanguageText(1, 3)));
  EXPECT_FALSE(w.Control<QPushButton>("MelodyRestoreButton")->isVisible());
}

TEST(MelodyPageGui, FixedSlotTitleAndReplace) {
  MelodyWindow w(true);
  // The ".ogm" file name is what makes the image a fixed-slot image.
  ASSERT_TRUE(w.Image().ogmImage);
  ASSERT_TRUE(w.Select(QStringLiteral("Slot")));
  EXPECT_EQ(w.Control<QLineEdit>("MelodyTitleEdit")->text(), QStringLiteral("Slot tune"));
  EXPECT_EQ(w.Control<QLabel>("MelodyFormatLabel")->text(), QStringLiteral("SMAF"));
  // 0x200 - 32 = 480 bytes of room for the melody after the header.
  EXPECT_TRUE(w.Control<QLabel>("MelodySizeLabel")->text().startsWith(QString::number(kSlotSize - 32)));
  EXPECT_FALSE(w.Control<QPushButton>("MelodyRestoreButton")->isVisible());

  // A 40-character title fills the 32 header bytes; a short one is padded with 0xFF.
  QLineEdit* edit = w.Control<QLineEdit>("MelodyTitleEdit");
  // 40 characters are cut to the 32 header bytes, with no terminator or padding left.
  edit->setText(QString(40, QLatin1Char('t')));
  w.Control<QPushButton>("MelodyTitleApplyButton")->click();
  EXPECT_EQ(w.Header(), std::vector<std::uint8_t>(32, 't'));
  edit->setText(QStringLiteral("Bell"));
  w.Control<QPushButton>("MelodyTitleApplyButton")->click();
  std::vector<std::uint8_t> header(32, 0xFF);
  std::copy_n("Bell", 4, header.begin());
  EXPECT_EQ(w.Header(), header);

  // Too large for the slot: refused whole, with a warning.
  const std::vector<std::uint8_t> before = w.Bytes();
  const std::filesystem::path big = w.dir / "big.mmf";
  // 0x200 - 31 = 481 bytes, one more than the 480 available, so the whole file is refused.
  testing::WriteFile(big, std::string(kSlotSize - 31, 'x'));
  w.chooser.paths.push_back(big);
  w.Control<QPushButton>("MelodyReplaceButton")->click();
  ASSERT_EQ(w.prompter.boxes.size(), 1u);
  // The icon is tested as a bit, not as the whole icon field.
  EXPECT_TRUE(w.prompter.boxes[0].flags & mb::IconWarning);
  EXPECT_EQ(w.Bytes(), before);

  // A file that fits goes in after the header, the rest of the slot 0xFF.
  const std::vector<std::uint8_t> exit = BuiltInUiSound("Exit");
  const std::filesystem::path small = w.dir / "small.mmf";
  testing::WriteFile(small, std::string(exit.begin(), exit.end()));
  w.chooser.paths.push_back(small);
  w.Control<QPushButton>("MelodyReplaceButton")->click();
  const std::vector<std::uint8_t> now = w.Bytes();
  // The "Exit" sound starts right after the header. The bytes after it are 0xFF again, and the
  // "Bell" header from before is left as it was.
  EXPECT_TRUE(std::equal(exit.begin(), exit.end(), now.begin() + kSlot + 32));
  EXPECT_TRUE(std::all_of(now.begin() + kSlot + 32 + exit.size(), now.begin() + kSlot + kSlotSize,
                          [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(std::vector<std::uint8_t>(now.begin() + kSlot, now.begin() + kSlot + 32), header);
}

}  // namespace
}  // namespace korvan
