// The road open, select, import, apply, restore on the demo image, through the main window's
// controls: the resource view picks the page, the image page decodes, imports and writes.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/ui/main_window.h"
#include "pictures/bmp_file.h"
#include "pictures/picture_codecs.h"
#include "editors/image_render.h"
#include "editors/ui/image_page.h"
#include "editors/ui/resource_view.h"
#include "editors/ui/editor_contexts.h"
#include "firmware/ui/firmware_commands.h"
#include "firmware/ui/firmware_window.h"
#include "firmgen/firmgen.h"
#include "firmware/description_library.h"
#include "firmware/image_session.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/tree_paths.h"
#include "support/main_window_probe.h"

namespace korvan {
namespace {

// The main window with the firmware commands and the editor controllers attached as the program
// joins them, over a description library of its own (the demo plus an animated picture).
struct DemoWindow {
  testing::TempDir dir;
  firmgen::GeneratedFirmware demo;
  testing::ScriptedPrompter prompter;
  testing::FakeFileChooser chooser;
  DescriptionLibrary library;
  std::unique_ptr<FirmwareCommands> firmware;
  std::unique_ptr<MainWindow> window;
  ImagePageController* page = nullptr;
  ResourceViewController* resources = nullptr;
  ImagePageFlags flags;
  std::uint32_t animOffset = 0;

  explicit DemoWindow(const std::string& extraLine = {}) {
    demo = firmgen::Generate(firmgen::DemoSpec());
    // A three-frame picture over the first 48 x 40 picture's bytes: 8 x 8 at 24 bpp.
    animOffset = demo.pictures[0].offset;
    auto& lines = demo.descriptionLines;
    lines.insert(lines.end() - 1, " <img title=\"Anim\" ofs=\"0x" + Hex(animOffset) +
                                      "\" width=\"8\" height=\"8\" bpp=\"24\" count=\"3\">");
    if (!extraLine.empty()) lines.insert(lines.end() - 1, extraLine);
    std::vector<firmgen::GeneratedFirmware> all = {demo};
    EXPECT_TRUE(firmgen::WriteFirmwareFiles(all, dir.path(), "demo.rxt", false).ok);
    library.Load(dir.path());

    firmware = std::make_unique<FirmwareCommands>(library);
    window = std::make_unique<MainWindow>();
    window->resize(900, 600);
    Seams seams;
    seams.prompter = &prompter;
    seams.chooser = &chooser;
    firmware->Attach(*window, seams, dir.path());
    // As the program assembles them.
    page = new ImagePageController(*window, ImagePageContextOf(*firmware, seams, [this] { return flags; }));
    resources = new ResourceViewController(*window, *firmware->View().Tree().resourceTree,
                                           ResourceViewContextOf(*firmware, library, seams), *page);
    window->show();
    const OpenResult r = firmware->OpenFirmwareCommand(dir / demo.spec.fileName);
    EXPECT_TRUE(r.opened()) << r.message;
    FrameOf(*window).editorPanel->show();
  }
  ~DemoWindow() {
    // The controllers are the window's children; the commands must outlive them.
    window.reset();
  }

  ImageSession& session() { return firmware->Session(); }

  static std::string Hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
  }

  // Selects the node at the caption path below the root ("Raw pictures\\Gradient 16 bpp").
  bool Select(const QString& path) {
    QTreeWidgetItem* at = ItemAtPath(*firmware->View().Tree().resourceTree, path);
    if (!at) return false;
    firmware->View().Tree().resourceTree->setCurrentItem(at);
    return true;
  }

  template <typename T>
  T* Control(const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  std::vector<std::uint8_t> ImageBytes() const {
    const auto u = firmware->Session().image().usedBytes();
    return {u.begin(), u.end()};
  }
};

// The demo's pixels as the phone's 16-bit format keeps them.
Bitmap Through16(const std::vector<std::uint32_t>& rgb, int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, Color16To24(Color24To16(rgb[static_cast<std::size_t>(y) * w + x])));
  return b;
}

TEST(ImagePageGui, SelectingAPictureShowsItsPixelsOnTheImagePage) {
  DemoWindow d;
  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures\\Gradient 16 bpp")));
  EXPECT_TRUE(d.window->EditorPages()->isVisible());
  EXPECT_EQ(d.window->EditorPages()->currentIndex(), 0);
  const firmgen::PlacedPicture& pic = d.demo.pictures[2];
  EXPECT_TRUE(d.page->current().selected);
  EXPECT_EQ(d.page->current().dataOffset, pic.offset);
  EXPECT_EQ(d.page->pictureBitmap(), Through16(pic.rgb, pic.spec.width, pic.spec.height));
  EXPECT_EQ(d.Control<QLineEdit>("ImageWidthEdit")->text(), QStringLiteral("32"));
  EXPECT_EQ(d.Control<QComboBox>("ImageFormatCombo")->currentData().toInt(), 16);
  EXPECT_FALSE(d.Control<QFrame>("ImageFramePanel")->isVisible());
  EXPECT_TRUE(d.window->StatusText(1).contains(QString::number(pic.offset, 16).toUpper()));
  EXPECT_EQ(d.window->StatusText(0), QStringLiteral("Raw pictures\\Gradient 16 bpp"));
  // The 24-bit wallpaper decodes exactly.
  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures\\Wallpaper 24 bpp")));
  const firmgen::PlacedPicture& wall = d.demo.pictures[0];
  Bitmap want(wall.spec.width, wall.spec.height);
  for (int i = 0; i < wall.spec.width * wall.spec.height; ++i) want.SetPixel(i % wall.spec.width, i / wall.spec.width, wall.rgb[i]);
  EXPECT_EQ(d.page->pictureBitmap(), want);
  // Selecting the group (no editor) hides the pages; the editor page stays unselectable by tabs.
  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures")));
  EXPECT_FALSE(d.window->EditorPages()->isVisible());
  EXPECT_FALSE(d.page->current().selected);
  EXPECT_TRUE(d.prompter.boxes.empty());
}

TEST(ImagePageGui, ImportABmpFromImageMagickApplyAndRestore) {
  if (!testing::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
  DemoWindow d;
  const std::filesystem::path bmp = d.dir / "import.bmp";
  const std::filesystem::path rgb = d.dir / "import.rgb";
  ASSERT_EQ(testing::RunCommand("convert -size 32x24 gradient:'#FF2000'-'#0040FF' -type TrueColor BMP3:'" + bmp.string() + "'"), 0);
  ASSERT_EQ(testing::RunCommand("convert '" + bmp.string() + "' -depth 8 rgb:'" + rgb.string() + "'"), 0);
  const std::string pixels = testing::ReadFile(rgb);
  ASSERT_EQ(pixels.size(), 32u * 24 * 3);

  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures\\Gradient 16 bpp")));
  const firmgen::PlacedPicture& pic = d.demo.pictures[2];
  const auto before = d.ImageBytes();
  d.chooser.paths.push_back(bmp);
  d.Control<QPushButton>("ImageImportButton")->click();
  d.Control<QPushButton>("ImageApplyButton")->click();
  EXPECT_TRUE(d.session().image().imageModified());
  const auto after = d.ImageBytes();
  for (int i = 0; i < 32 * 24; ++i) {
    const std::uint32_t c = (std::uint32_t(std::uint8_t(pixels[3 * i])) << 16) |
                            (std::uint32_t(std::uint8_t(pixels[3 * i + 1])) << 8) | std::uint8_t(pixels[3 * i + 2]);
    const std::uint32_t word = Color24To16(c);
    ASSERT_EQ(after[pic.offset + 2 * i], word & 0xFF) << i;
    ASSERT_EQ(after[pic.offset + 2 * i + 1], word >> 8) << i;
  }
  // Only the picture changed.
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + pic.offset, before.begin()));
  EXPECT_TRUE(std::equal(after.begin() + pic.offset + pic.size, after.end(), before.begin() + pic.offset + pic.size));
  // Reselected after apply: the page shows what the image now holds.
  EXPECT_FALSE(d.page->view().pasted);
  EXPECT_TRUE(d.page->view().sourceFile.empty());

  // A table record goes into a moved block; restore gives the image back byte for byte.
  ASSERT_TRUE(d.Select(QStringLiteral("Picture table\\Icon 1")));
  const auto beforeTable = d.ImageBytes();
  const auto usedBefore = d.session().image().usedEnd();
  d.chooser.paths.push_back(bmp);
  d.Control<QPushButton>("ImageImportButton")->click();
  d.Control<QPushButton>("ImageApplyButton")->click();
  EXPECT_GT(d.session().image().usedEnd(), usedBefore);
  QPushButton* restore = d.Control<QPushButton>("ImageRestoreButton");
  EXPECT_TRUE(restore->isEnabled());
  EXPECT_EQ(restore->text(), QStringLiteral("Restore"));
  d.prompter.answers.push_back(id::Yes);
  restore->click();
  EXPECT_EQ(d.session().image().usedEnd(), usedBefore);
  EXPECT_EQ(d.ImageBytes(), beforeTable);
  EXPECT_FALSE(restore->isEnabled());
}

// A full free area: the one error box comes from the page, through the application's boxes.
TEST(ImagePageGui, AFullFreeAreaIsShownOnceAndChangesNothing) {
  DemoWindow d;
  Bitmap solid(32, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) solid.SetPixel(x, y, 0x3060C0);
  const std::filesystem::path bmp = d.dir / "solid.bmp";
  ASSERT_TRUE(WriteBmp24(bmp, solid).ok);
  ASSERT_TRUE(d.Select(QStringLiteral("Picture table\\Icon 1")));
  FirmwareImage& image = d.session().image();
  image.freeEnd = image.usedEnd();
  const auto before = d.ImageBytes();
  d.chooser.paths.push_back(bmp);
  d.Control<QPushButton>("ImageImportButton")->click();
  ASSERT_TRUE(d.prompter.boxes.empty()) << d.prompter.boxes[0].text;
  d.Control<QPushButton>("ImageApplyButton")->click();
  ASSERT_EQ(d.prompter.boxes.size(), 1u);
  EXPECT_NE(d.prompter.boxes[0].text.find("no room left in the free area"), std::string::npos) << d.prompter.boxes[0].text;
  EXPECT_EQ(d.prompter.boxes[0].caption, "");  // the application's title
  EXPECT_EQ(d.prompter.boxes[0].flags & mb::IconMask, mb::IconError);
  EXPECT_EQ(d.ImageBytes(), before);
  EXPECT_FALSE(image.imageModified());
}

TEST(ImagePageGui, AnimationStepsAndWraps) {
  DemoWindow d;
  ASSERT_TRUE(d.Select(QStringLiteral("Anim")));
  EXPECT_TRUE(d.Control<QFrame>("ImageFramePanel")->isVisible());
  EXPECT_EQ(d.Control<QLabel>("ImageFrameCountLabel")->text(), QStringLiteral("/3"));
  QTimer* timer = FrameOf(*d.window).animationTimer;
  d.Control<QPushButton>("ImageAnimateButton")->click();
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 500);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    d.page->AnimationTick();
    seen.push_back(d.page->current().currentFrame);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(d.Control<QLineEdit>("ImageFrameEdit")->text(), QStringLiteral("2"));
  // Frame 2 starts 8 x 8 x 3 bytes on.
  EXPECT_EQ(d.page->renderedFrameStart(), d.animOffset + 192);
  // Apply stops the animation and reopens the same frame.
  d.Control<QPushButton>("ImageApplyButton")->click();
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(d.page->current().currentFrame, 1);
  // Left and Right step frames and are consumed; a one-frame picture lets them through.
  EXPECT_TRUE(d.resources->ResourceTreeKeyDown(Qt::Key_Left));
  EXPECT_EQ(d.page->current().currentFrame, 0);
  EXPECT_TRUE(d.resources->ResourceTreeKeyDown(Qt::Key_Left));
  EXPECT_EQ(d.page->current().currentFrame, 0);
  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures\\Gradient 16 bpp")));
  EXPECT_FALSE(d.resources->ResourceTreeKeyDown(Qt::Key_Right));
}

TEST(ImagePageGui, ZoomBrightnessAndTransparentPick) {
  DemoWindow d;
  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures\\Wallpaper 24 bpp")));
  d.Control<QComboBox>("ImageZoomCombo")->setCurrentText(QStringLiteral("150%"));
  EXPECT_EQ(d.page->shownBitmap().width, 72);
  EXPECT_EQ(d.page->shownBitmap().height, 60);
  d.Control<QComboBox>("ImageZoomCombo")->setCurrentText(QStringLiteral("1000"));
  EXPECT_EQ(d.page->view().zoom, 300);
  d.Control<QComboBox>("ImageZoomCombo")->setCurrentText(QStringLiteral("100%"));
  const std::uint32_t first = d.page->pictureBitmap().Pixel(0, 0);
  d.Control<QComboBox>("ImageBrightnessCombo")->setCurrentText(QStringLiteral("0"));  // ignored
  EXPECT_EQ(d.page->view().brightness, 100);
  d.page->ImageViewDblClick(0, 0);
  EXPECT_TRUE(d.Control<QCheckBox>("ImageTransparentCheck")->isChecked());
  EXPECT_EQ(d.Control<QLineEdit>("ImageTransparentEdit")->text().toUInt(nullptr, 16), first);
  // The zoom survives the next selection.
  d.Control<QComboBox>("ImageZoomCombo")->setCurrentText(QStringLiteral("200%"));
  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures\\Gradient 16 bpp")));
  EXPECT_EQ(d.page->view().zoom, 200);
  EXPECT_EQ(d.page->shownBitmap().width, 64);
}

// Typed into the boxes: the page's limits apply to what was typed, and the lists stay as they are.
TEST(ImagePageGui, TypedZoomAndBrightnessAreLimitedAndNeverListed) {
  DemoWindow d;
  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures\\Wallpaper 24 bpp")));
  QComboBox* zoom = d.Control<QComboBox>("ImageZoomCombo");
  QComboBox* brightness = d.Control<QComboBox>("ImageBrightnessCombo");
  const int zoomItems = zoom->count(), brightnessItems = brightness->count();
  struct Typed {
    QComboBox* combo;
    const char* keys;
    int want;
    const char* shownAfterEnter;
  };
  const Typed cases[] = {
      {zoom, "20", 50, "50%"},          // raised to the minimum, not completed to 200%
      {zoom, "1000", 300, "300%"},
      {zoom, "125", 125, "125%"},
      {brightness, "600", 500, "500%"},
      {brightness, "7", 7, "7%"},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.keys);
    c.combo->lineEdit()->clear();
    QTest::keyClicks(c.combo->lineEdit(), QString::fromLatin1(c.keys));
    EXPECT_EQ(c.combo == zoom ? d.page->view().zoom : d.page->view().brightness, c.want);
    QTest::keyClick(c.combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(c.combo->currentText(), QString::fromLatin1(c.shownAfterEnter));
    EXPECT_EQ(zoom->count(), zoomItems);
    EXPECT_EQ(brightness->count(), brightnessItems);
  }
  EXPECT_EQ(d.page->shownBitmap().width, ZoomedSide(48, 125));
}

// The filter picked in the save dialog decides the file kind, whatever the name typed says.
TEST(ImagePageGui, ExportAndExportAllFollowThePickedFilter) {
  DemoWindow d;
  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures\\Gradient 16 bpp")));
  const firmgen::PlacedPicture& pic = d.demo.pictures[2];
  d.chooser.paths.push_back(d.dir / "pic.bmp");
  d.chooser.filterIndexes.push_back(1);  // "Raw 16-bit files"
  d.Control<QPushButton>("ImageExportButton")->click();
  ASSERT_TRUE(d.prompter.boxes.empty()) << d.prompter.boxes[0].text;
  EXPECT_FALSE(std::filesystem::exists(d.dir / "pic.bmp"));
  const std::string raw = testing::ReadFile(d.dir / "pic.raw");
  ASSERT_EQ(raw.size(), pic.size);
  const auto image = d.ImageBytes();
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), image.begin() + pic.offset,
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));

  ASSERT_TRUE(d.Select(QStringLiteral("Anim")));
  d.chooser.paths.push_back(d.dir / "frames.bmp");
  d.chooser.filterIndexes.push_back(1);
  d.Control<QPushButton>("ImageExportAllButton")->click();
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(std::filesystem::exists(d.dir / ("frames_" + std::to_string(k) + ".bmp")));
    EXPECT_EQ(testing::ReadFile(d.dir / ("frames_" + std::to_string(k) + ".raw")).size(), 8u * 8 * 2);
  }
}

TEST(ImagePageGui, ExportAllAndImportAllFrames) {
  DemoWindow d;
  ASSERT_TRUE(d.Select(QStringLiteral("Anim")));
  d.chooser.paths.push_back(d.dir / "out.bmp");
  d.Control<QPushButton>("ImageExportAllButton")->click();
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(std::filesystem::exists(d.dir / ("out_" + std::to_string(k) + ".bmp"))) << k;
  EXPECT_EQ(d.page->current().currentFrame, 0);
  // Import the frames back in reverse: names sort by their trailing number, so out_1 goes to
  // frame 1 whatever the order they were chosen in; the bytes come out as they were.
  const auto before = d.ImageBytes();
  d.chooser.fileLists.push_back({d.dir / "out_3.bmp", d.dir / "out_1.bmp", d.dir / "out_2.bmp"});
  d.Control<QPushButton>("ImageImportAllButton")->click();
  EXPECT_EQ(d.ImageBytes(), before);
  ASSERT_FALSE(d.prompter.boxes.empty());
  EXPECT_EQ(d.prompter.boxes.back().flags & mb::IconMask, mb::IconInformation);
}

TEST(ImagePageGui, AnUnreadableFileIsNeverAppliedAndNeverReportedAsApplied) {
  DemoWindow d;
  ASSERT_TRUE(d.Select(QStringLiteral("Anim")));
  d.chooser.paths.push_back(d.dir / "out.bmp");
  d.Control<QPushButton>("ImageExportAllButton")->click();
  testing::WriteFile(d.dir / "out_2.bmp", "not a picture");
  const auto before = d.ImageBytes();

  // Import all: frame 1 goes in, frame 2's file cannot be read: the import stops there with its
  // error, frame 2 keeps its bytes and no box says the frames were applied.
  d.prompter.boxes.clear();
  d.chooser.fileLists.push_back({d.dir / "out_1.bmp", d.dir / "out_2.bmp", d.dir / "out_3.bmp"});
  d.Control<QPushButton>("ImageImportAllButton")->click();
  EXPECT_EQ(d.ImageBytes(), before);
  ASSERT_FALSE(d.prompter.boxes.empty());
  EXPECT_EQ(d.prompter.boxes.back().flags & mb::IconMask, mb::IconError);
  for (const auto& box : d.prompter.boxes) EXPECT_NE(box.flags & mb::IconMask, mb::IconInformation) << box.text;

  // One import with AutoApply: the unreadable file is not applied either.
  d.flags.autoApply = true;
  d.chooser.paths.push_back(d.dir / "out_2.bmp");
  d.Control<QPushButton>("ImageImportButton")->click();
  EXPECT_EQ(d.ImageBytes(), before);
}

// After an import that could not be read the page holds black pixels: Apply stays off, and a
// save keeps the picture's bytes, until a picture was read again.
TEST(ImagePageGui, AFailedImportDisablesApplyAndTheSaveKeepsThePicture) {
  DemoWindow d;
  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures\\Gradient 16 bpp")));
  QPushButton* apply = d.Control<QPushButton>("ImageApplyButton");
  EXPECT_TRUE(apply->isEnabled());
  const auto before = d.ImageBytes();
  testing::WriteFile(d.dir / "broken.png", "this is no picture at all");
  d.chooser.paths.push_back(d.dir / "broken.png");
  d.Control<QPushButton>("ImageImportButton")->click();
  ASSERT_EQ(d.prompter.boxes.size(), 1u);
  EXPECT_NE(d.prompter.boxes[0].text.find("PNG"), std::string::npos) << d.prompter.boxes[0].text;
  EXPECT_FALSE(apply->isEnabled());
  apply->click();
  d.page->ImageApplyClick();  // the handler refuses too
  EXPECT_EQ(d.ImageBytes(), before);
  EXPECT_FALSE(d.session().image().imageModified());

  d.chooser.paths.push_back(d.dir / "saved.bin");
  d.firmware->SaveFirmwareAsMenuClick();
  const std::string saved = testing::ReadFile(d.dir / "saved.bin");
  ASSERT_EQ(saved.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), saved.begin(),
                         [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));

  // Selecting the picture again reads it from the image: Apply is back.
  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures\\Wallpaper 24 bpp")));
  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures\\Gradient 16 bpp")));
  EXPECT_TRUE(apply->isEnabled());
}

// A node without a page leaves no offset and size of the picture shown before in status part 1.
TEST(ImagePageGui, ANodeWithoutAPageClearsThePicturesStatusPart) {
  DemoWindow d;
  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures\\Gradient 16 bpp")));
  ASSERT_FALSE(d.window->StatusText(1).isEmpty());
  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures")));
  EXPECT_FALSE(d.window->EditorPages()->isVisible());
  EXPECT_TRUE(d.window->StatusText(1).isEmpty()) << d.window->StatusText(1).toStdString();
}

// A page registered for a kind gets the selected node and shows; refusing hides the pages; every
// new selection deselects every registered page and an emptied tree makes them forget.
TEST(ImagePageGui, RegisteredPagesShowTheirKindAndForgetOnAClose) {
  DemoWindow d(" <keybind title=\"Keys\" ofs=\"0x10\" count=\"2\">");
  int shown = 0, deselected = 0, forgotten = 0;
  bool accept = true;
  EditorPageHandler h;
  h.page = kKeyBindPage;
  h.show = [&](const NodeRef& node, const SelectedNode& selected) {
    ++shown;
    EXPECT_FALSE(node.patchSide());
    EXPECT_EQ(selected.caption, "Keys");
    return accept;
  };
  h.deselect = [&] { ++deselected; };
  h.markSelected = [](EditorSelection& s) { s.keyBindings = true; };
  h.forget = [&] { ++forgotten; };
  d.resources->AddEditorPage(ResourceKind::KeyBind, EditorPageHandler{});
  d.resources->AddEditorPage(ResourceKind::KeyBind, h);  // the later one holds
  ASSERT_TRUE(d.Select(QStringLiteral("Keys")));
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(d.window->EditorPages()->isVisible());
  EXPECT_EQ(d.window->EditorPages()->currentIndex(), kKeyBindPage);
  d.resources->SelectEditorPage();
  EXPECT_EQ(d.window->EditorPages()->currentIndex(), kKeyBindPage);
  // A picture selected: the page was deselected first.
  const int before = deselected;
  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures\\Gradient 16 bpp")));
  EXPECT_GT(deselected, before);
  EXPECT_EQ(d.window->EditorPages()->currentIndex(), kImagePage);
  accept = false;
  ASSERT_TRUE(d.Select(QStringLiteral("Keys")));
  EXPECT_EQ(shown, 2);
  EXPECT_FALSE(d.window->EditorPages()->isVisible());
  d.firmware->CloseFirmware(false);
  EXPECT_GE(forgotten, 1);
}

TEST(ImagePageGui, ScreenshotOfTheImagePage) {
  DemoWindow d;
  ASSERT_TRUE(d.Select(QStringLiteral("Raw pictures\\Sunrise 18 bpp")));
  d.Control<QComboBox>("ImageZoomCombo")->setCurrentText(QStringLiteral("300%"));
  QApplication::processEvents();
  const QPixmap shot = d.window->grab();
  EXPECT_FALSE(shot.isNull());
  const char* out = std::getenv("KORVAN_SCREENSHOT");
  if (out) {
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(out), "PNG"));
  }
}

}  // namespace
}  // namespace korvan
