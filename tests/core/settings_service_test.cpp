/*
 * Tests SettingsFileService, which holds the settings record, reads and writes an INI file, sets
 * the window's geometry through a SettingsWindow and owns the recent-files list. Tests call
 * SetDefaults and then LoadSettings. SaveSettings writes the record, the window state and the
 * history, then empties the list. The proxy password goes through a SecretStore, so it is not
 * written as plain text. A final test drives ProgramMain's close to see a failed write shown once.
 */
#include "core/settings_service.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/program_main.h"
#include "core/ui_sounds.h"
#include "platform/ini_file.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using korvan::testing::ReadFile;
using korvan::testing::ScriptedPrompter;
using korvan::testing::TempDir;
using korvan::testing::WriteFile;

// The main window as the settings see it.
class FakeWindow : public SettingsWindow {
 public:
  // These starting values fill in for keys missing from the file, so tests can predict the applied
  // rectangle.
  WindowGeometry geometry{100, 50, 900, 700};  // as created
  bool maximized = false;
  std::vector<WindowGeometry> applied;

  WindowGeometry NormalGeometry() const override { return geometry; }
  bool IsMaximized() const override { return maximized; }
  // Records each call and only ever turns maximized on, so a test can tell whether a load asked to
  // maximize.
  void ApplyGeometry(const WindowGeometry& g, bool maximize) override {
    applied.push_back(g);
    geometry = g;
    if (maximize) maximized = true;
  }
};

// Turning geometry into a tuple lets EXPECT_EQ compare and print all four fields at once.
std::tuple<int, int, int, int> Rect(const WindowGeometry& g) { return {g.left, g.top, g.width, g.height}; }

class SettingsServiceTest : public ::testing::Test {
 protected:
  // The window is attached before any test runs, so loads and saves go through it; a later test
  // builds a service without one.
  SettingsServiceTest() {
    service.SetWindow(&window);
  }
  IniFile Written() {
    IniFile ini;
    EXPECT_TRUE(ini.Load(file).ok);
    return ini;
  }

  TempDir dir;
  std::filesystem::path file = dir / "Korvan.ini";
  FakeWindow window;
  // The key folder sits inside the temporary folder, so a second service over the same folder can
  // open what this one sealed.
  SettingsFileService service{SecretStore(dir / "config")};
};

TEST_F(SettingsServiceTest, DefaultsAreTheFirstShowValues) {
  // Values changed before SetDefaults show that it resets them instead of only filling blanks.
  service.Record().fileManager.autoMel = false;
  service.Record().global.soundOff = true;
  service.Record().recentFiles.SetItems({"/a.bin"});
  service.SetDefaults();

  const PreviewSwitches p = service.Preview();
  EXPECT_TRUE(p.autoMel);
  EXPECT_TRUE(p.autoAni);
  EXPECT_FALSE(p.phonePreview);
  EXPECT_FALSE(p.autoZoomView);  // 0 at first show, though a missing key reads 1
  EXPECT_FALSE(service.Record().connection.uafamPaths);
  EXPECT_FALSE(service.SoundOff());
  EXPECT_FALSE(service.MelodyPlayerAvailable());
  EXPECT_EQ(service.EmulatorLibrarySetting(), "");
  EXPECT_TRUE(service.Recent().Items().empty());  // a new empty list
  // SetDefaults leaves the window untouched; only a load applies geometry.
  EXPECT_TRUE(window.applied.empty());        // the window stays as created

  // The address rule without a file gives the built-in server.
  service.ApplyUpdateAddressRule();
  EXPECT_EQ(service.Record().update.url, kDefaultPatchServerUrl);
}

TEST_F(SettingsServiceTest, LoadLandsInTheOwnersAndTheWindow) {
  WriteFile(file,
            "[Global]\r\nMMFPlayer=/opt/play\r\nma3dll=/opt/emu.so\r\nLeft=-40\r\nWidth=500\r\n"
            "Maximized=2\r\nSoundOff=1\r\n"
            "[FileManager]\r\nAutoMel=0\r\nPhonePreview=1\r\n"
            "[History]\r\nFile0=/fw/one.bin\r\nFile1=/fw/two.bin\r\n");
  service.SetDefaults();
  service.LoadSettings(file);
  EXPECT_TRUE(service.LoadStatus().ok);

  EXPECT_TRUE(service.SoundOff());
  EXPECT_TRUE(service.MelodyPlayerAvailable());
  EXPECT_EQ(service.EmulatorLibrarySetting(), "/opt/emu.so");
  const PreviewSwitches p = service.Preview();
  EXPECT_FALSE(p.autoMel);
  EXPECT_TRUE(p.phonePreview);
  EXPECT_TRUE(p.autoZoomView);  // missing from an existing file: 1

  // Missing Top and Height keep the window's own; Width 500 comes up 630; Maximized 2 is not 1.
  ASSERT_EQ(window.applied.size(), 1u);
  // Left keeps its negative value, while Top and Height come from the window's starting 50 and
  // 700.
  EXPECT_EQ(Rect(window.applied[0]), Rect({-40, 50, kMinMainWindowWidth, 700}));
  EXPECT_FALSE(window.maximized);

  // One list: the record holds the history, and it is the list the program works with.
  EXPECT_EQ(service.Recent().Items(), (std::vector<std::filesystem::path>{"/fw/one.bin", "/fw/two.bin"}));
  // The matching address shows that Recent returns the record's own list by reference, not a copy.
  EXPECT_EQ(&service.Recent(), &service.Record().recentFiles);
}

TEST_F(SettingsServiceTest, MaximizedOneMaximizesTheWindow) {
  WriteFile(file, "[Global]\r\nMaximized=1\r\n");
  service.SetDefaults();
  service.LoadSettings(file);
  EXPECT_TRUE(window.maximized);
}

TEST_F(SettingsServiceTest, SaveRoundTripThroughTheService) {
  // The Colours section and its comment line are not part of the record, yet they must survive the
  // save, so saving keeps what was read from the file.
  WriteFile(file, "[Global]\r\nDeveloper=1\r\n[Colours]\r\n; mine\r\nTree=#ff00ff\r\n");
  service.SetDefaults();
  service.LoadSettings(file);
  service.ApplyUpdateAddressRule();

  service.Record().global.autoApply = true;
  service.Record().fileManager.compPath = "/home/user/phone";
  service.Record().update.proxyPass = "s3cret";
  // A negative left edge is written back as it is.
  window.geometry = {-1200, 10, 1024, 768};
  // The path added last is listed first, so File0 holds b and File1 holds a.
  service.Recent().Add("/fw/a.bin");
  service.Recent().Add("/fw/b.bin");
  ASSERT_TRUE(service.SaveSettings(file).ok);

  // Released with the save.
  EXPECT_TRUE(service.Recent().Items().empty());

  const std::string text = ReadFile(file);
  // The raw file must not contain the password, while the reload below gets it back through the
  // same key folder.
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  IniFile ini = Written();
  EXPECT_EQ(ini.ReadString("Global", "Developer"), "1");
  EXPECT_EQ(ini.ReadString("Colours", "Tree"), "#ff00ff");
  EXPECT_NE(text.find("; mine"), std::string::npos);
  EXPECT_EQ(ini.ReadInteger("Global", "Left", 0), -1200);
  EXPECT_EQ(ini.ReadInteger("Global", "Width", 0), 1024);
  EXPECT_EQ(ini.ReadInteger("Global", "Maximized", -1), 0);
  EXPECT_EQ(ini.ReadString("History", "File0"), "/fw/b.bin");
  EXPECT_EQ(ini.ReadString("History", "File1"), "/fw/a.bin");

  // A second run reads it all back.
  FakeWindow window2;
  // A new service over the same file and key folder stands in for the next run of the program.
  SettingsFileService again{SecretStore(dir / "config")};
  again.SetWindow(&window2);
  again.SetDefaults();
  again.LoadSettings(file);
  EXPECT_TRUE(again.Record().global.autoApply);
  EXPECT_TRUE(again.Record().global.developer);
  EXPECT_EQ(again.Record().fileManager.compPath, "/home/user/phone");
  EXPECT_EQ(again.Record().update.proxyPass, "s3cret");
  EXPECT_EQ(Rect(window2.geometry), Rect({-1200, 10, 1024, 768}));
  EXPECT_EQ(again.Recent().Items(), (std::vector<std::filesystem::path>{"/fw/b.bin", "/fw/a.bin"}));
}

TEST_F(SettingsServiceTest, MaximizedSaveKeepsTheOldGeometryKeys) {
  WriteFile(file, "[Global]\r\nLeft=11\r\nTop=22\r\nWidth=777\r\nHeight=555\r\n");
  service.SetDefaults();
  service.LoadSettings(file);
  // While maximized, the save writes Maximized=1 and leaves the four geometry keys as read, not
  // the 1920x1080 maximized rectangle.
  window.maximized = true;
  window.geometry = {0, 0, 1920, 1080};
  ASSERT_TRUE(service.SaveSettings(file).ok);
  IniFile ini = Written();
  EXPECT_EQ(ini.ReadInteger("Global", "Maximized", -1), 1);
  EXPECT_EQ(ini.ReadInteger("Global", "Left", 0), 11);
  EXPECT_EQ(ini.ReadInteger("Global", "Top", 0), 22);
  EXPECT_EQ(ini.ReadInteger("Global", "Width", 0), 777);
  EXPECT_EQ(ini.ReadInteger("Global", "Height", 0), 555);
}

TEST_F(SettingsServiceTest, WithoutAWindowTheRecordKeepsItsOwnList) {
  // Without SetWindow, loading and saving skip the geometry, but the history still round-trips and
  // is emptied after the save.
  SettingsFileService plain{SecretStore(dir / "config")};
  WriteFile(file, "[History]\r\nFile0=/x.bin\r\n");
  plain.SetDefaults();
  plain.LoadSettings(file);
  EXPECT_EQ(plain.Recent().Items(), (std::vector<std::filesystem::path>{"/x.bin"}));
  ASSERT_TRUE(plain.SaveSettings(file).ok);
  EXPECT_EQ(Written().ReadString("History", "File0"), "/x.bin");
  EXPECT_TRUE(plain.Recent().Items().empty());
}

TEST_F(SettingsServiceTest, AFailedWriteIsNamed) {
  // The path is a folder, so writing fails and the message must mention settings.
  std::filesystem::create_directory(dir / "blocked.ini");  // a folder where the file should go
  service.SetDefaults();
  const Status s = service.SaveSettings(dir / "blocked.ini");
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.message.find("settings"), std::string::npos) << s.message;
}

TEST_F(SettingsServiceTest, AFileThatCouldNotBeReadIsNotOverwritten) {
  // Permissions do not stop root; a link to a file whose first read fails does.
  std::filesystem::create_symlink("/proc/self/mem", file);
  // A failed load sets LoadStatus and applies no geometry, and the next save refuses instead of
  // replacing a file whose content was never read.
  service.SetDefaults();
  service.LoadSettings(file);
  EXPECT_FALSE(service.LoadStatus().ok);
  EXPECT_TRUE(window.applied.empty());
  const Status s = service.SaveSettings(file);
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.message.find("not saved"), std::string::npos) << s.message;
  EXPECT_TRUE(std::filesystem::is_symlink(file));
}

// The whole road: a program folder where "Korvan.ini" cannot be written says so once at the
// accepted close.
TEST(SettingsServiceClose, AFailedWriteIsReportedOnceByTheController) {
  TempDir home;
  // A folder named "Korvan.ini" in the program folder makes the settings write fail at close.
  std::filesystem::create_directory(home / "Korvan.ini");
  SettingsFileService settings{SecretStore(home / "config")};
  AppServices services;
  services.settings = &settings;
  ScriptedPrompter prompter;
  // UiSounds and ProgramMain get null handles here; only the prompter's recorded message boxes are
  // checked.
  UiSounds sounds(nullptr, [] { return true; });
  ProgramMain program(services, sounds, &prompter, nullptr);
  program.SetProgramFolder(home.path());
  program.InitMainUnit();
  program.StartMainWindow();
  // Starting the window shows no message, because the failure appears only when saving.
  EXPECT_TRUE(prompter.boxes.empty());

  // The close is accepted even though the save fails; the error appears as one box.
  EXPECT_TRUE(program.CloseMainWindow());
  ASSERT_EQ(prompter.boxes.size(), 1u);
  // Masking with IconMask compares only the icon kind, not the button flags.
  EXPECT_EQ(prompter.boxes[0].flags & mb::IconMask, mb::IconError);
  EXPECT_NE(prompter.boxes[0].text.find("settings"), std::string::npos) << prompter.boxes[0].text;
  // A second accepted close adds no further box, so the failure is reported once.
  EXPECT_TRUE(program.CloseMainWindow());
  EXPECT_EQ(prompter.boxes.size(), 1u);
}

}  // namespace
}  // namespace korvan
