// The connection settings dialog: its controls, its OK and Cancel rules, and the connect from the
// phone menu of the running program to the simulated phone on a pseudo-terminal.
#include <QCheckBox>
#include <QLabel>

#include "phone_program_fixture.h"
#include "phonelink/ui/file_manager_controller.h"
#include "support/control_table.h"

namespace korvan {
namespace {

using testing::ControlRow;
using testing::kChecked;
using testing::kHidden;

// Checks the dialog as built, before it has been shown or filled: it stays hidden, each listed
// control has the expected class and parent, and no minimise or maximise box is offered.
TEST(ConnectionSettingsDialogGui, ControlTable) {
  QWidget owner;
  ConnectionSettingsDialog* dialog = NewConnectionSettingsDialog(&owner);
  EXPECT_EQ(dialog->objectName(), "ConnectionSettingsDialog");
  EXPECT_TRUE(dialog->isHidden());
  // Each row names a control, its class and its parent object; the whole table is checked against
  // the dialog by ExpectControls.
  const ControlRow rows[] = {
      {"PortLabel", "QLabel", "ConnectionSettingsDialog", 0},
      {"SpeedLabel", "QLabel", "ConnectionSettingsDialog", 0},
      {"PortCombo", "QComboBox", "ConnectionSettingsDialog", 0},
      {"SpeedCombo", "QComboBox", "ConnectionSettingsDialog", 0},
      {"ReadFsCheck", "QCheckBox", "ConnectionSettingsDialog", 0},
      {"NewFmModeCheck", "QCheckBox", "ConnectionSettingsDialog", 0},
      {"PimsCheck", "QCheckBox", "ConnectionSettingsDialog", 0},
      {"UafamCheck", "QCheckBox", "ConnectionSettingsDialog", 0},
      {"SettingsOkButton", "QPushButton", "ConnectionSettingsDialog", 0},
      {"SettingsCancelButton", "QPushButton", "ConnectionSettingsDialog", 0},
  };
  testing::ExpectControls(dialog, rows);
  EXPECT_TRUE(dialog->PortCombo->isEditable());
  EXPECT_TRUE(dialog->SpeedCombo->isEditable());
  // ASSERT rather than EXPECT, so that itemText(0) is never read from an empty combo.
  ASSERT_EQ(dialog->SpeedCombo->count(), 4);
  EXPECT_EQ(dialog->SpeedCombo->itemText(0), "115200");
  EXPECT_EQ(dialog->SpeedCombo->currentIndex(), 0);
  // The flag starts at 1: until OK accepts, the dialog counts as cancelled.
  EXPECT_EQ(dialog->SettingsCancelled, 1);
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST(ConnectionSettingsDialogGui, OkNeedsBothTextsAndAUsableSpeedCloseBoxCancels) {
  QWidget owner;
  ConnectionSettingsDialog* dialog = NewConnectionSettingsDialog(&owner);
  testing::ScriptedPrompter prompter;
  dialog->SetPrompter(&prompter);
  ConnectionChoice choice;
  choice.port = "/dev/ttyUSB0";
  choice.speed = "115200";
  choice.pimsMode = true;
  choice.readFs = false;
  // Fill selects the choice's port among the listed ones and copies its flags to the boxes;
  // NewFmModeCheck ends up checked although this choice never sets it.
  dialog->Fill({"/dev/ttyS0", "/dev/ttyUSB0"}, choice);
  EXPECT_EQ(dialog->PortCombo->count(), 2);
  EXPECT_EQ(dialog->PortCombo->currentText(), "/dev/ttyUSB0");
  EXPECT_TRUE(dialog->PimsCheck->isChecked());
  EXPECT_FALSE(dialog->ReadFsCheck->isChecked());
  EXPECT_TRUE(dialog->NewFmModeCheck->isChecked());

  // One attempt at OK: the texts typed, SettingsCancelled expected afterwards, and whether exactly
  // one warning box appears.
  struct Case {
    const char* port;
    const char* speed;
    int cancelled;
    bool warned;
  };
  // Only the last row is accepted, since surrounding spaces are trimmed; a blank port or speed is
  // ignored silently, while a bad speed warns and leaves the dialog cancelled.
  const Case cases[] = {
      {"", "115200", 1, false},           // empty port: nothing happens
      {"/dev/ttyUSB0", "", 1, false},     // empty speed likewise
      {"/dev/ttyUSB0", "fast", 1, true},  // not a number
      {"/dev/ttyUSB0", "12345", 1, true}, // no such serial speed
      {"/dev/ttyUSB0", "4800", 1, true},  // below the range
      {"/dev/ttyUSB0", "1000000", 1, true},
      {"  /dev/ttyUSB0 ", " 230400", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port) + "|" + c.speed);
    // The prompter, the flag and the result are reset each round, so one case cannot pass on
    // another's outcome.
    prompter.boxes.clear();
    dialog->SettingsCancelled = 1;
    dialog->setResult(0);
    dialog->PortCombo->setEditText(QString::fromLatin1(c.port));
    dialog->SpeedCombo->setEditText(QString::fromLatin1(c.speed));
    dialog->SettingsOkButton->click();
    EXPECT_EQ(dialog->SettingsCancelled, c.cancelled);
    // Accepted only where the flag dropped to 0; otherwise the result stays at the 0 set above.
    EXPECT_EQ(dialog->result(), c.cancelled == 0 ? QDialog::Accepted : 0);
    ASSERT_EQ(prompter.boxes.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_NE(prompter.boxes[0].text.find("9600 to 921600"), std::string::npos);
    }
  }
  // The choice is the one from the last, accepted case, trimmed: "  /dev/ttyUSB0 " is stored as
  // "/dev/ttyUSB0" and " 230400" as "230400".
  EXPECT_EQ(dialog->Choice().port, "/dev/ttyUSB0");
  EXPECT_EQ(dialog->Choice().speed, "230400");

  // The close box counts as Cancel, after a show that reset the flag.
  dialog->show();
  EXPECT_EQ(dialog->SettingsCancelled, 1);
  // As the default button, OK is the one that Enter presses.
  EXPECT_TRUE(dialog->SettingsOkButton->isDefault());
  dialog->close();
  EXPECT_EQ(dialog->SettingsCancelled, 1);
  // Closing a visible QDialog rejects it, so the result is Rejected and the flag stays 1.
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

class ConnectionGui : public testing::PhoneProgramTest {};

TEST_F(ConnectionGui, TypedPseudoTerminalPathConnectsAndIsKeptInTheSettings) {
  StartPhone("SGH-X100");
  // The stored port, speed and flags are read from this settings file; the values checked in the
  // dialog below must match these keys.
  testing::WriteFile(home / "Korvan.ini",
                     "[FileManager]\r\nCOMPort=3\r\nPortName=/dev/ttyOLD\r\nBaudRate=460800\r\nPIMS=0\r\n"
                     "NewFMMode=0\r\nUAFAM=0\r\nReadFS=1\r\n");
  StartProgram();
  // Before any connect, actions that need the phone are disabled.
  EXPECT_FALSE(Main().ActionByTag(kTagScreenshot)->isEnabled());

  // The dialog shows the stored values, with the stored path in its list.
  ConnectionChoice shown;
  std::vector<QString> listed;
  // Runs at the dialog's one showing: it records the choice and port list shown, then types the
  // pseudo-terminal path at 115200.
  ScriptDialog({[&](ConnectionSettingsDialog& d) {
    shown = d.Choice();
    for (int i = 0; i < d.PortCombo->count(); ++i) listed.push_back(d.PortCombo->itemText(i));
    Type(pty.slavePath(), "115200")(d);
  }});
  Trigger(kTagConnectionSettings);
  EXPECT_EQ(shown.port, "/dev/ttyOLD");
  EXPECT_EQ(shown.speed, "460800");
  EXPECT_FALSE(shown.blockingTransport);
  EXPECT_TRUE(shown.readFs);
  EXPECT_FALSE(shown.uafamPaths);
  ASSERT_FALSE(listed.empty());
  // The stored path is not a port the system listed, and it is added as the list's last item.
  EXPECT_EQ(listed.back(), "/dev/ttyOLD");

  // Connected over the threaded transport the settings chose, through FileMan.
  ASSERT_TRUE(Fm().state().PhoneMode) << BoxTexts();
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
  EXPECT_EQ(Fm().state().PhoneModel, "SGH-X100");
  EXPECT_EQ(Fm().state().ProfileFirstLine, 1);
  EXPECT_EQ(Fm().FmSendCommand("AT+CGMI").body, "SAMSUNG");
  EXPECT_TRUE(Main().windowTitle().endsWith(" - [SGH-X100]")) << Main().windowTitle().toStdString();
  for (int tag : {kTagScreenshot, kTagPhoneIdentity, kTagSetPhoneClock, kTagClosePhoneLink})
    EXPECT_TRUE(Main().ActionByTag(tag)->isEnabled()) << tag;
  // A single showing means the first typed settings connected, with no retry.
  EXPECT_EQ(dialogShown, 1);
  const auto log = phone.commandLog();
  // The connect begins with ATZ, then asks for the model with AT+CGMM.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "ATZ");
  EXPECT_EQ(log[1], "AT+CGMM");

  // The choice reaches the settings file when the program closes.
  Main().close();
  const std::string ini = testing::ReadFile(home / "Korvan.ini");
  // The choice typed in the dialog replaces the old path and speed in the file.
  EXPECT_NE(ini.find("PortName=" + pty.slavePath()), std::string::npos) << ini;
  EXPECT_NE(ini.find("BaudRate=115200"), std::string::npos) << ini;
}

// The connection dialog's connect is phone mode's: one state, the panes shown; leaving phone
// mode says what it closed, and the next switch connects again without the dialog.
TEST_F(ConnectionGui, TheDialogConnectsThroughPhoneModeAndLeavingItSaysWhatItCloses) {
  StartPhone("SGH-X100");
  StartProgram();
  Connect();
  FileManagerController& files = program->FileManager();
  EXPECT_TRUE(files.Mode().PhoneMode());
  EXPECT_TRUE(files.controls().host->isVisible());
  // The phone-mode toggle closes the link, hides the panes, reports the closed model in the status
  // bar and drops the model from the title.
  Trigger(kTagPhoneMode);
  EXPECT_FALSE(Fm().state().PhoneMode);
  EXPECT_FALSE(Fm().state().LinkOpen);
  EXPECT_FALSE(files.controls().host->isVisible());
  EXPECT_NE(Main().StatusText(0).toStdString().find("link to SGH-X100 is closed"), std::string::npos)
      << Main().StatusText(0).toStdString();
  EXPECT_FALSE(Main().windowTitle().contains("["));
  // Switching back reconnects with the kept port: dialogShown is still 1 and no box appears.
  Trigger(kTagPhoneMode);
  EXPECT_TRUE(Fm().state().PhoneMode);
  EXPECT_TRUE(files.controls().host->isVisible());
  EXPECT_EQ(dialogShown, 1);
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
}

TEST_F(ConnectionGui, BadPortsAreRefusedWithAMessageAndTheDialogComesBack) {
  StartPhone("SGH-X100");
  const std::filesystem::path notATerminal = home / "plain.txt";
  testing::WriteFile(notATerminal, "not a port");
  StartProgram();
  // One scripted entry per showing: a missing path, then a plain file, then the working
  // pseudo-terminal; each of the first two fails and brings the dialog back.
  ScriptDialog({Type((home / "no-such-tty").string()), Type(notATerminal.string()), Type(pty.slavePath())});
  Trigger(kTagConnectionSettings);
  ASSERT_EQ(dialogShown, 3);
  ASSERT_EQ(prompter.boxes.size(), 2u) << BoxTexts();
  for (const auto& box : prompter.boxes) {
    EXPECT_NE(box.text.find("Cannot open the port"), std::string::npos) << box.text;
    // IconMask keeps only the icon bits of the box flags.
    EXPECT_EQ(box.flags & mb::IconMask, mb::IconError);
  }
  EXPECT_NE(prompter.boxes[0].text.find("no-such-tty"), std::string::npos) << prompter.boxes[0].text;
  EXPECT_TRUE(Fm().state().PhoneMode);
  // The port in use is the last one typed, the one that worked.
  EXPECT_EQ(Fm().PortPath(), pty.slavePath());
}

TEST_F(ConnectionGui, CancelAfterAFailedConnectLeavesPhoneModeOff) {
  StartPhone("SGH-X100");
  phone.AddFault(sim::Fault("ATZ", sim::FaultKind::Silence));
  StartProgram();
  // The phone never answers ATZ, so the short timeout decides how long this connect waits before
  // it fails.
  Fm().SetTimeoutMs(1000);
  ScriptDialog({Type(pty.slavePath())});  // then Cancel
  Trigger(kTagConnectionSettings);
  // The failed connect shows the dialog a second time; with no scripted entry left it is
  // cancelled, and phone mode stays off.
  EXPECT_EQ(dialogShown, 2);
  ASSERT_EQ(prompter.boxes.size(), 1u) << BoxTexts();
  EXPECT_NE(prompter.boxes[0].text.find("does not answer"), std::string::npos);
  EXPECT_FALSE(Fm().state().PhoneMode);
  EXPECT_FALSE(Fm().state().LinkOpen);
  EXPECT_FALSE(Main().ActionByTag(kTagScreenshot)->isEnabled());
  EXPECT_FALSE(Main().windowTitle().contains("["));
}

TEST_F(ConnectionGui, APhoneNoProfileNamesIsReportedOnceAndNotRetried) {
  StartPhone("SGH-Z999");
  StartProgram();
  ScriptDialog({Type(pty.slavePath())});
  Trigger(kTagConnectionSettings);
  // Unlike a port that will not open, a phone that has no profile is reported in one box naming
  // its model, and the dialog is not shown again.
  EXPECT_EQ(dialogShown, 1);
  ASSERT_EQ(prompter.boxes.size(), 1u) << BoxTexts();
  EXPECT_NE(prompter.boxes[0].text.find("SGH-Z999"), std::string::npos);
  EXPECT_FALSE(Fm().state().PhoneMode);
}

}  // namespace
}  // namespace korvan
