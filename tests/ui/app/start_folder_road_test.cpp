// Where the file and folder dialogs of the whole program start: each kind of file in the folder
// last used for it, the first time in the open image's folder. The theme export's folder and the
// import's index are one kind, so the import starts where the last export went.
#include <QLineEdit>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/menu_state.h"
#include "core/ui/options_dialog.h"
#include "editors/ui/extra_desktop_editor.h"
#include "editors/ui/theme_export_dialog.h"
#include "editors/ui/theme_import_dialog.h"
#include "editors/ui/theme_package_commands.h"
#include "korvan_program_rig.h"
#include "phonelink/ui/screenshot_window.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

class StartFolderRoad : public KorvanProgramRig {
 protected:
  ThemeExportDialog& Export() { return program->ThemePackages().Export(); }

  // The start folder of the dialog `open` shows (cancelled), and that it asked for `kind`.
  fs::path StartOf(const std::function<void()>& open, const std::string& kind) {
    chooser.paths.clear();
    const std::size_t asked = chooser.requests.size();
    open();
    EXPECT_EQ(chooser.requests.size(), asked + 1) << BoxTexts();
    if (chooser.requests.size() != asked + 1) return {};
    EXPECT_EQ(chooser.requests.back().kind, kind);
    return chooser.requests.back().initialFolder;
  }
  // Lets the dialog `open` shows choose `answer`.
  void Choose(const std::function<void()>& open, const fs::path& answer) {
    chooser.paths = {answer};
    open();
    EXPECT_TRUE(chooser.paths.empty()) << "no dialog was shown";
  }


 public:
  // The dialogs, each opened as the user opens it.
  void ImportTheme() { Trigger(kTagThemeImport); }
  void BrowsePackageFolder() {
    Export().PrepareWindow();
    Export().BrowseThemeFolderClick();
  }
  void PortPictures() { Trigger(kTagPortPictures); }
  void SaveScreenshot() {
    auto* shots = qobject_cast<ScreenshotWindow*>(program->App().Window("ScreenshotWindow"));
    ASSERT_NE(shots, nullptr);
    shots->ShotBitmap = Bitmap(2, 2);
    program->Screenshots().SaveScreenshot();
  }
  void ChooseBackground() { program->IdleScreenEditor().ExtraDesktopBackgroundClick(); }

 protected:
  fs::path ImageFolder() const { return Demo().parent_path(); }
  fs::path Folder(const char* name) {
    const fs::path f = home.path() / name;
    fs::create_directories(f);
    return f;
  }
};

// Each dialog before any choice of its kind, and after a choice of its kind made in another
// folder, by itself or by the other dialog of the kind.
TEST_F(StartFolderRoad, EachKindStartsInTheImagesFolderThenWhereItWasLastChosen) {
  struct Case {
    const char* name;
    const char* kind;
    void (StartFolderRoad::*open)();
    void (StartFolderRoad::*chooseElsewhere)();
    const char* chosenFile;  // "" for a folder dialog
  };
  const Case cases[] = {
      {"theme import after the export's folder", "package", &StartFolderRoad::ImportTheme,
       &StartFolderRoad::BrowsePackageFolder, ""},
      {"theme export's folder after an import", "package", &StartFolderRoad::BrowsePackageFolder,
       &StartFolderRoad::ImportTheme, "index.rmi"},
      {"port pictures", "firmware", &StartFolderRoad::PortPictures, &StartFolderRoad::PortPictures, "other.bin"},
      {"screenshot", "screenshot", &StartFolderRoad::SaveScreenshot, &StartFolderRoad::SaveScreenshot, "shot.bmp"},
      {"idle-screen background", "picture", &StartFolderRoad::ChooseBackground, &StartFolderRoad::ChooseBackground,
       "back.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program.reset();
    Start();
    ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
    EXPECT_EQ(StartOf([&] { (this->*c.open)(); }, c.kind), ImageFolder());
    const fs::path elsewhere = Folder(c.kind);
    Choose([&] { (this->*c.chooseElsewhere)(); }, *c.chosenFile ? elsewhere / c.chosenFile : elsewhere);
    EXPECT_EQ(StartOf([&] { (this->*c.open)(); }, c.kind), elsewhere);
  }
}

// An export into a folder typed in, with no dialog, is where the next import starts.
TEST_F(StartFolderRoad, TheImportStartsWhereTheLastExportWentEvenWhenItsFolderWasTyped) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  const fs::path typed = home.path() / "typed" / "package";
  Export().PrepareWindow();
  Export().folderEdit()->setText(QString::fromStdString(typed.string()));
  Export().ExportTheme();
  ASSERT_TRUE(fs::is_regular_file(typed / "index.rmi")) << BoxTexts();
  EXPECT_EQ(StartOf([&] { ImportTheme(); }, "package"), typed);
  // And the export's own folder dialog as well.
  EXPECT_EQ(StartOf([&] { BrowsePackageFolder(); }, "package"), typed);
}

// Dialogs whose start the program names itself from what they hold start in the image's folder
// while they hold nothing: the options' player, the close's folder for pending phone files.
TEST_F(StartFolderRoad, DialogsWithNothingToStartFromStartInTheImagesFolder) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  program->Settings().Record().global.mmfPlayer.clear();
  program->Options().LoadOptionsDialog();
  EXPECT_EQ(StartOf([&] { program->Options().BrowseMelodyPlayerClick(); }, "player"), ImageFolder());

  program->Firmware().Pending().pendingPhoneFiles.push_back({"Other/a.txt", {'a'}});
  prompter.answers = {id::Yes};
  EXPECT_EQ(StartOf([&] { program->Firmware().CloseFirmwareMenuClick(); }, "phonefiles"), ImageFolder());
}

}  // namespace
}  // namespace korvan
