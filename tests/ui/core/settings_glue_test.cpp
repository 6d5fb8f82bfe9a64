/*
 * Checks that a KorvanApp wired to the real settings file service applies Korvan.ini from the
 * program folder on the main window's first show, and writes it back on close. The fixture points
 * KORVAN_HOME at a temporary folder. Start writes the file, builds and creates the app, attaches
 * the settings and shows the window, then drains the event queue so the first-show work has run.
 * Close closes the window and drains the queue again so the save has happened, and Written reloads
 * the file for checking. A last test checks that the about box's model list is filtered by the
 * family prefixes the app is given.
 */
#include "core/ui/settings_window_glue.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/settings_service.h"
#include "core/ui/korvan_app.h"
#include "core/ui/main_window.h"
#include "platform/ini_file.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using korvan::testing::ReadFile;
using korvan::testing::TempDir;
using korvan::testing::WriteFile;

// A Korvan started on a program folder (KORVAN_HOME) with the real settings service.
class SettingsGlueTest : public ::testing::Test {
 protected:
  // The variable is set in the constructor body, after home exists and before any Start builds the
  // app. The destructor drops the app before removing the variable, so the app's teardown still
  // runs with it set.
  SettingsGlueTest() { qputenv("KORVAN_HOME", QByteArray::fromStdString(home.path().string())); }
  ~SettingsGlueTest() override {
    app.reset();
    qunsetenv("KORVAN_HOME");
  }

  void Start(const std::string& ini) {
    WriteFile(home / "Korvan.ini", ini);
    AppServices services;
    services.settings = &settings;
    app = std::make_unique<KorvanApp>(std::vector<std::string>{}, services);
    app->Create();
    // AttachSettings comes after Create. The show below is what applies the file, which is why the
    // event queue is drained before any check.
    app->AttachSettings(settings);
    app->Main()->show();
    QApplication::processEvents();
  }
  bool Close() {
    const bool closed = app->Main()->close();
    QApplication::processEvents();
    return closed;
  }
  IniFile Written() {
    IniFile ini;
    EXPECT_TRUE(ini.Load(home / "Korvan.ini").ok);
    return ini;
  }
  QStringList RecentMenuPaths() const {
    QStringList out;
    // Only actions carrying data count, so menu entries without a path are left out.
    for (QAction* a : app->Main()->RecentMenu()->actions())
      if (a->data().isValid()) out << a->data().toString();
    return out;
  }

  TempDir home;
  // Members are built in declaration order, so home exists before the secret store is given its
  // config folder inside it.
  SettingsFileService settings{SecretStore(home / "config")};
  std::unique_ptr<KorvanApp> app;
};

TEST_F(SettingsGlueTest, FirstShowAppliesTheFileAndCloseWritesItBack) {
  const std::string recent = (home / "Firmwares" / "demo.bin").string();
  Start("[Global]\r\nLeft=20\r\nTop=30\r\nWidth=500\r\nHeight=400\r\nSoundOff=1\r\n"
        "[Colours]\r\n; by hand\r\nTree=#ff00ff\r\n"
        "[History]\r\nFile0=" + recent + "\r\n");

  // Width=500 from the file comes up as kMinMainWindowWidth, while the height and the position are
  // taken as written.
  EXPECT_EQ(app->Main()->width(), kMinMainWindowWidth);
  EXPECT_EQ(app->Main()->height(), 400);
  EXPECT_EQ(app->Main()->pos(), QPoint(20, 30));
  EXPECT_EQ(RecentMenuPaths(), QStringList{QString::fromStdString(recent)});
  // The window shows the settings service's own recent list, not a copy of it.
  EXPECT_EQ(&settings.Recent(), &app->Main()->Recent());

  // The user moves the window; the close writes where it is.
  app->Main()->move(40, 50);
  app->Main()->resize(700, 450);
  ASSERT_TRUE(Close());
  EXPECT_TRUE(app->Controller().MainWindowClosed());

  IniFile ini = Written();
  EXPECT_EQ(ini.ReadInteger("Global", "Left", -1), 40);
  EXPECT_EQ(ini.ReadInteger("Global", "Top", -1), 50);
  EXPECT_EQ(ini.ReadInteger("Global", "Width", -1), 700);
  EXPECT_EQ(ini.ReadInteger("Global", "Height", -1), 450);
  // Maximized and the FileManager and Update keys are written although the input file held none of
  // them.
  EXPECT_EQ(ini.ReadInteger("Global", "Maximized", -1), 0);
  EXPECT_EQ(ini.ReadInteger("Global", "SoundOff", -1), 1);
  EXPECT_EQ(ini.ReadString("History", "File0"), recent);
  EXPECT_TRUE(ini.HasKey("FileManager", "AutoZoomView"));
  EXPECT_TRUE(ini.HasKey("Update", "URL"));
  // What the program does not know stays.
  EXPECT_EQ(ini.ReadString("Colours", "Tree"), "#ff00ff");
  EXPECT_NE(ReadFile(home / "Korvan.ini").find("; by hand"), std::string::npos);
  // The list is released with the save.
  EXPECT_TRUE(app->Main()->Recent().Items().empty());
}

TEST_F(SettingsGlueTest, AWindowOffEveryScreenComesBack) {
  Start("[Global]\r\nLeft=-30000\r\nTop=-30000\r\nWidth=640\r\nHeight=480\r\nSoundOff=1\r\n");
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(app->Main()->pos())) << app->Main()->x() << "," << app->Main()->y();
  EXPECT_GE(app->Main()->width(), kMinMainWindowWidth);
  ASSERT_TRUE(Close());
}

TEST_F(SettingsGlueTest, MaximizedComesUpMaximizedAndKeepsTheOldGeometryKeys) {
  Start("[Global]\r\nLeft=11\r\nTop=22\r\nWidth=777\r\nHeight=333\r\nMaximized=1\r\nSoundOff=1\r\n");
  EXPECT_TRUE(app->Main()->isMaximized());
  ASSERT_TRUE(Close());
  IniFile ini = Written();
  // While the window is maximized, the saved Left, Top, Width and Height are the ones read at
  // start, not the maximized geometry.
  EXPECT_EQ(ini.ReadInteger("Global", "Maximized", -1), 1);
  EXPECT_EQ(ini.ReadInteger("Global", "Left", -1), 11);
  EXPECT_EQ(ini.ReadInteger("Global", "Top", -1), 22);
  EXPECT_EQ(ini.ReadInteger("Global", "Width", -1), 777);
  EXPECT_EQ(ini.ReadInteger("Global", "Height", -1), 333);
}

TEST(AboutModelsFromGate, ThePrefixesTheAppIsGiven) {
  struct Library : DescriptionService {
    std::vector<std::string> BinIds() const override { return {"DMO100A.bin", "X100XX", "DMO2OGM"}; }
  } library;
  AppServices services;
  services.descriptions = &library;
  KorvanApp app({}, services);
  app.Create();
  app.SetAboutFamilyPrefixes({"DMO"});
  // Of the three ids only the one starting with DMO is listed, and it is listed without its .bin
  // ending.
  EXPECT_EQ(app.AboutModels(), QStringList{"DMO100A"});
}

}  // namespace
}  // namespace korvan
