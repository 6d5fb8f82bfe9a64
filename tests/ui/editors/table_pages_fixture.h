// The main window with the firmware commands, the resource view and the icon and font pages
// joined as the program joins them, over a generated image written to a folder of its own.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ui/main_window.h"
#include "editors/ui/editor_contexts.h"
#include "editors/ui/font_page.h"
#include "editors/ui/image_page.h"
#include "editors/ui/picture_page.h"
#include "editors/ui/resource_view.h"
#include "firmgen/firmgen.h"
#include "firmware/description_library.h"
#include "firmware/image_session.h"
#include "firmware/ui/firmware_commands.h"
#include "firmware/ui/firmware_window.h"
#include "platform/atomic_file.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/tree_paths.h"
#include "support/main_window_probe.h"

namespace korvan::testing {

// The members are declared in the order the constructor needs them: the folder and generated image
// first, then the fakes and library that the commands and contexts use.
struct TablePagesWindow {
  TempDir dir;
  firmgen::GeneratedFirmware demo;
  ScriptedPrompter prompter;
  FakeFileChooser chooser;
  DescriptionLibrary library;
  std::unique_ptr<FirmwareCommands> firmware;
  std::unique_ptr<MainWindow> window;
  // These four stay null until the constructor has built the matching controller.
  ImagePageController* imagePage = nullptr;
  ResourceViewController* resources = nullptr;
  PicturePageController* picturePage = nullptr;
  FontPageController* fontPage = nullptr;
  // The page context reads this through a lambda that returns a copy on each call, so a test can
  // change the flags after construction and the pages see the new values.
  ImagePageFlags flags;

  explicit TablePagesWindow(const firmgen::FirmwareSpec& spec = firmgen::DemoFolderSpec()) {
    demo = firmgen::Generate(spec);
    std::vector<firmgen::GeneratedFirmware> all = {demo};
    // The generated image is written into the temporary folder before the library loads from it,
    // so the library sees the demo file.
    EXPECT_TRUE(firmgen::WriteFirmwareFiles(all, dir.path(), "demo.rxt", false).ok);
    // A skin bitmap is written only when the spec names one, sized to the spec's screen width and
    // height.
    if (!spec.screen.skinFile.empty()) {
      EXPECT_TRUE(WriteFileAtomic(dir / spec.screen.skinFile, firmgen::SkinBitmapFile(spec.screen.width, spec.screen.height)).ok);
    }
    library.Load(dir.path());
    firmware = std::make_unique<FirmwareCommands>(library);
    window = std::make_unique<MainWindow>();
    window->resize(900, 600);
    Seams seams;
    seams.prompter = &prompter;
    seams.chooser = &chooser;
    firmware->Attach(*window, seams, dir.path());
    const auto pageFlags = [this] { return flags; };
    // The image page is built before the resource view because the view's constructor takes it.
    imagePage = new ImagePageController(*window, ImagePageContextOf(*firmware, seams, pageFlags));
    resources = new ResourceViewController(*window, *firmware->View().Tree().resourceTree,
                                           ResourceViewContextOf(*firmware, library, seams), *imagePage);
    picturePage = new PicturePageController(*window, ResourcePageContextOf(*firmware, library, seams, pageFlags));
    // Each resource page is registered with the resource view right after its construction,
    // picture page before font page.
    resources->AddPage(*picturePage);
    fontPage = new FontPageController(*window, ResourcePageContextOf(*firmware, library, seams, pageFlags));
    resources->AddPage(*fontPage);
    window->show();
    // Opening the generated file last means the pages are already wired when the resource tree
    // fills.
    Open(dir / demo.spec.fileName);
  }
  // The window is destroyed first, in the body, before any member such as flags that its pages'
  // lambda reads through this.
  ~TablePagesWindow() { window.reset(); }

  void Open(const std::filesystem::path& path) {
    const OpenResult r = firmware->OpenFirmwareCommand(path);
    EXPECT_TRUE(r.opened()) << r.message;
    // The editor panel is shown after each open so its pages are visible to the tests.
    FrameOf(*window).editorPanel->show();
  }
  FirmwareImage& image() { return firmware->Session().image(); }
  QTreeWidget& tree() { return *firmware->View().Tree().resourceTree; }
  bool Select(const QString& path) {
    QTreeWidgetItem* at = ItemAtPath(tree(), path);
    // A path with no tree item returns false and leaves the current selection as it was.
    if (!at) return false;
    tree().setCurrentItem(at);
    return true;
  }
  template <typename T>
  T* Control(const char* name) {
    // The lookup uses the same object names as the control tables and returns null when no child
    // has that name and type.
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  std::vector<std::uint8_t> ImageBytes() {
    const auto u = image().usedBytes();
    return {u.begin(), u.end()};
  }
  // Saves to `target` through the save dialog, closes and opens it again.
  void SaveAndReopen(const std::filesystem::path& target) {
    // The chooser path and the Ok answer are queued before the menu click, which consumes them in
    // order.
    chooser.paths.push_back(target);
    prompter.answers.push_back(id::Ok);
    firmware->SaveFirmwareAsMenuClick();
    EXPECT_FALSE(image().imageModified());
    EXPECT_TRUE(firmware->CloseFirmwareMenuClick());
    Open(target);
  }
  void Screenshot(const char* variable) {
    // Pending events are processed first so layout and painting are done before the grab.
    QApplication::processEvents();
    const QPixmap shot = window->grab();
    EXPECT_FALSE(shot.isNull());
    // The image is written only when the named environment variable is set; otherwise the test
    // only checks that the grab is not null.
    if (const char* out = std::getenv(variable)) {
      EXPECT_TRUE(shot.save(QString::fromLocal8Bit(out), "PNG"));
    }
  }
};

}  // namespace korvan::testing
