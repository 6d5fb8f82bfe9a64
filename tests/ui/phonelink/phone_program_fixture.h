// Korvan as main() builds it, offscreen, over a program folder whose description holds the file
// manager profiles and screenshot entries of the simulated phones, with a simulated phone on a
// pseudo-terminal. The connection dialog, boxes and file dialogs are scripted.
#pragma once

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/korvan/korvan_program.h"
#include "core/bitmap.h"
#include "core/menu_state.h"
#include "core/ui/main_window.h"
#include "phonelink/ui/connection_settings.h"
#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"
#include "support/fakes.h"
#include "support/korvan_frame.h"
#include "support/fixtures.h"
#include "support/start_up_wait.h"

namespace korvan::testing {

// Profiles of three phones (one per framing) and where each writes its screen.
inline constexpr const char kPhoneDescriptions[] =
    "; phones of the tests\r\n"
    "<filemanager model=\"SGH-X100\" type=\"plain\">\r\n"
    "<dir name=\"/\" alias=\"/\">\r\n"
    "<dir name=\"/Pictures\" alias=\"/Pictures\">\r\n"
    "</filemanager>\r\n"
    "<filemanager model=\"SGH-D500\" type=\"D500\">\r\n"
    "<dir name=\"/\" alias=\"/\">\r\n"
    "<dir name=\"/Shots\" alias=\"/Shots\">\r\n"
    "</filemanager>\r\n"
    "<filemanager model=\"SGH-E2,SGH-E3\" type=\"easy2\">\r\n"
    "<dir name=\"/\" alias=\"/\">\r\n"
    "<dir name=\"/Shots\" alias=\"/Shots\">\r\n"
    "</filemanager>\r\n"
    "<screenshot>\r\n"
    " <phone model=\"SGH-X100\" path=\"/Pictures\" width=\"128\" height=\"160\" bpp=\"16\">\r\n"
    " <phone model=\"SGH-D500\" path=\"/Shots\" width=\"176\" height=\"220\" bpp=\"18\">\r\n"
    " <phone model=\"SGH-E2\" path=\"/Shots\" width=\"0xB0\" height=\"220\" bpp=\"16\">\r\n"
    " <phone model=\"SGH-E3\" path=\"/Shots\" width=\"128\" height=\"160\" bpp=\"18\">\r\n"
    "</screenshot>\r\n";

class PhoneProgramTest : public ::testing::Test {
 protected:
  PhoneProgramTest() {
    WriteFile(home / "phones.rxt", kPhoneDescriptions);
    qputenv("KORVAN_HOME", QByteArray::fromStdString(home.path().string()));
  }
  ~PhoneProgramTest() override {
    program.reset();
    pty.Stop();
    qunsetenv("KORVAN_HOME");
  }

  // The phone `model` with the blocks of `framing`, on its pseudo-terminal.
  void StartPhone(const std::string& model, sim::Framing framing = sim::Framing::Plain) {
    phone.Configure([&](sim::PhoneConfig& c) {
      c.model = model;
      c.framing = framing;
      c.blockSize = framing == sim::Framing::Easy2 ? 4096 : 512;
    });
    phone.MakeFolder("/Pictures");
    phone.MakeFolder("/Shots");
    ASSERT_TRUE(pty.Start());
  }

  // Korvan up to the end of its first show.
  void StartProgram() {
    Seams seams;
    seams.prompter = &prompter;
    seams.chooser = &chooser;
    seams.progress = &progress;
    seams.sounds = &sounds;
    program = std::make_unique<KorvanProgram>(std::vector<std::string>{}, seams);
    Main().resize(900, 600);
    Main().show();
    EXPECT_TRUE(testing::WaitForStartUp(program->App().Controller()));
  }

  MainWindow& Main() { return *program->App().Main(); }
  FileMan& Fm() { return program->Phone().fileMan(); }
  ConnectionSettingsDialog& Dialog() { return program->PhoneConnection().dialog(); }

  // Each showing of the connection dialog runs the next of `steps` on it (none left: Cancel).
  void ScriptDialog(std::vector<std::function<void(ConnectionSettingsDialog&)>> steps) {
    dialogSteps = std::move(steps);
    dialogShown = 0;
    program->PhoneConnection().runDialog = [this](ConnectionSettingsDialog& d) {
      const std::size_t at = static_cast<std::size_t>(dialogShown++);
      if (at < dialogSteps.size()) dialogSteps[at](d);
      else d.SettingsCancelButton->click();
    };
  }
  // A dialog step: the port and speed typed, OK pressed.
  static std::function<void(ConnectionSettingsDialog&)> Type(std::string port, std::string speed = "115200") {
    return [port, speed](ConnectionSettingsDialog& d) {
      d.PortCombo->setEditText(QString::fromStdString(port));
      d.SpeedCombo->setEditText(QString::fromStdString(speed));
      d.SettingsOkButton->click();
    };
  }

  void Trigger(int tag) {
    QAction* action = Main().ActionByTag(tag);
    ASSERT_NE(action, nullptr) << tag;
    ASSERT_TRUE(action->isEnabled()) << tag;
    action->trigger();
  }

  // Connects through the phone menu's connection settings with the pseudo-terminal's path.
  void Connect() {
    ScriptDialog({Type(pty.slavePath())});
    Trigger(kTagConnectionSettings);
    ASSERT_TRUE(Fm().state().PhoneMode) << BoxTexts();
    ASSERT_TRUE(Fm().state().LinkOpen);
  }

  std::string BoxTexts() const {
    std::string all;
    for (const auto& b : prompter.boxes) all += b.text + "\n";
    return all;
  }

  TempDir home;
  sim::SimPhone phone;
  sim::PtyPhone pty{phone};
  ScriptedPrompter prompter;
  FakeFileChooser chooser;
  RecordingProgress progress;
  RecordingSound sounds;
  std::unique_ptr<KorvanProgram> program;
  std::vector<std::function<void(ConnectionSettingsDialog&)>> dialogSteps;
  int dialogShown = 0;
};

}  // namespace korvan::testing
