// The real main window with the firmware commands attached, over the demo program folder that
// firmgen writes into a fresh KORVAN_HOME. Boxes and file dialogs go to scripted seams.
#pragma once

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/settings_service.h"
#include "core/ui/korvan_app.h"
#include "core/ui/main_window.h"
#include "firmgen/firmgen.h"
#include "firmware/description_service.h"
#include "firmware/ui/firmware_commands.h"
#include "firmware/ui/firmware_window.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/start_up_wait.h"
#include "support/main_window_probe.h"

namespace korvan {

class FirmwareUiTest : public ::testing::Test {
 protected:
  FirmwareUiTest() {
    EXPECT_TRUE(firmgen::WriteDemoFolder(home.path()).ok);
    qputenv("KORVAN_HOME", QByteArray::fromStdString(home.path().string()));
  }
  ~FirmwareUiTest() override {
    app.reset();
    firmware.reset();
    qunsetenv("KORVAN_HOME");
  }

  // The application with `args` as its command line; the window is not shown yet, so files
  // added to the program folder before Show() are part of the description library.
  void Create(std::vector<std::string> args = {}) {
    firmware = std::make_unique<FirmwareCommands>(descriptions.Library(), &settings);
    AppServices services;
    services.settings = &settings;
    services.descriptions = &descriptions;
    services.firmware = firmware.get();
    app = std::make_unique<KorvanApp>(std::move(args), services);
    app->Create();
    app->AttachSettings(settings);
    Seams seams;
    seams.prompter = &prompter;
    seams.chooser = &chooser;
    seams.progress = &progress;
    seams.sounds = &sounds;
    seams.busy = &app->Busy();
    firmware->Attach(*app->Main(), seams, home.path());
  }
  // The first show: descriptions and settings are read; the command line is opened once the
  // window is drawn.
  void Show() {
    if (!app) Create();
    app->Main()->show();
    EXPECT_TRUE(testing::WaitForStartUp(app->Controller()));
  }

  MainWindow& Main() { return *app->Main(); }
  QTreeWidget& Tree() { return *firmware->View().Tree().resourceTree; }
  std::filesystem::path Demo(const std::string& name = "demo.bin") const { return home.path() / "Firmwares" / name; }
  void Trigger(int tag) {
    QAction* action = Main().ActionByTag(tag);
    ASSERT_NE(action, nullptr) << tag;
    ASSERT_TRUE(action->isEnabled()) << tag;
    action->trigger();
  }
  bool Enabled(int tag) { return Main().ActionByTag(tag)->isEnabled(); }
  // Opens through File > Open with the chooser answering `path`.
  void OpenWithMenu(const std::filesystem::path& path) {
    chooser.paths.push_back(path);
    Trigger(kTagOpenFirmware);
  }
  bool PanelShown() { return FrameOf(Main()).firmwarePanel->isVisibleTo(&Main()); }
  std::string Title() { return Main().windowTitle().toStdString(); }

  testing::TempDir home;
  SettingsFileService settings;
  DescriptionLibraryService descriptions;
  testing::ScriptedPrompter prompter;
  testing::FakeFileChooser chooser;
  testing::RecordingProgress progress;
  testing::RecordingSound sounds;
  std::unique_ptr<FirmwareCommands> firmware;
  std::unique_ptr<KorvanApp> app;
};

}  // namespace korvan
