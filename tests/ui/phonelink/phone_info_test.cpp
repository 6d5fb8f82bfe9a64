// The phone's identity and clock from the phone menu, against the simulated phone.
#include <QGroupBox>
#include <QLabel>

#include "phone_program_fixture.h"
#include "support/control_table.h"

namespace korvan {
namespace {

using testing::ControlRow;

// Checks the dialog's widget tree without showing it. Each row gives an object name, its class,
// its parent's object name and a fourth field that is 0 in every row, all passed to
// ExpectControls.
TEST(PhoneInfoDialogGui, ControlTable) {
  QWidget owner;
  PhoneInfoDialog* d = NewPhoneInfoDialog(&owner);
  EXPECT_EQ(d->objectName(), "PhoneInfoDialog");
  EXPECT_TRUE(d->isHidden());
  const ControlRow rows[] = {
      {"InfoGroup", "QGroupBox", "PhoneInfoDialog", 0},
      {"MakerCaption", "QLabel", "InfoGroup", 0},      {"MakerValue", "QLabel", "InfoGroup", 0},
      {"ModelCaption", "QLabel", "InfoGroup", 0},      {"ModelValue", "QLabel", "InfoGroup", 0},
      {"SoftwareCaption", "QLabel", "InfoGroup", 0},   {"SoftwareValue", "QLabel", "InfoGroup", 0},
      {"RevisionCaption", "QLabel", "InfoGroup", 0},   {"RevisionValue", "QLabel", "InfoGroup", 0},
      {"SerialCaption", "QLabel", "InfoGroup", 0},     {"SerialValue", "QLabel", "InfoGroup", 0},
      {"SubscriberCaption", "QLabel", "InfoGroup", 0}, {"SubscriberValue", "QLabel", "InfoGroup", 0},
      {"ClockCaption", "QLabel", "InfoGroup", 0},      {"ClockValue", "QLabel", "InfoGroup", 0},
      {"InfoOkButton", "QPushButton", "PhoneInfoDialog", 0},
  };
  testing::ExpectControls(d, rows);
  // The clock value is the only label whose frame shadow is checked.
  EXPECT_EQ(d->ClockValue->frameShadow(), QFrame::Sunken);
}

// Adds one helper that reads the identity rows by replacing the dialog's modal run instead of
// showing it.
class PhoneInfoGui : public testing::PhoneProgramTest {
 protected:
  // The texts of the seven rows when the dialog is shown modally.
  std::vector<std::string> ShowIdentity() {
    std::vector<std::string> rows;
    // The lambda fills rows while Trigger runs, so the vector returned afterwards holds the texts.
    // If the dialog is never run, rows stays empty, and the reconnect test relies on that.
    program->PhoneInfo().runDialog = [&](PhoneInfoDialog& d) {
      // Reads the fields by index from 0 to kIdentityFieldCount - 1, cast to IdentityField, so the
      // rows come in the enum's order.
      for (int i = 0; i < kIdentityFieldCount; ++i) rows.push_back(d.Value(static_cast<IdentityField>(i)).toStdString());
      // Clicking OK closes the dialog the way a user would.
      d.InfoOkButton->click();
    };
    Trigger(kTagPhoneIdentity);
    return rows;
  }
};

TEST_F(PhoneInfoGui, EveryFieldAsThePhoneAnswered) {
  StartPhone("SGH-X100");
  phone.Configure([](sim::PhoneConfig& c) {
    c.revision = "X100XXKB2";
    c.serial = "354000000000042";
  });
  StartProgram();
  Connect();
  const std::vector<std::string> rows = ShowIdentity();
  // The configured revision shows in two rows. The maker, subscriber and clock texts come from the
  // simulated phone's defaults, since only revision and serial are configured.
  EXPECT_EQ(rows, (std::vector<std::string>{"SAMSUNG", "SGH-X100", "X100XXKB2", "X100XXKB2", "354000000000042",
                                            "250990000000001", "26/12/15,23:59:00+00"}));
  EXPECT_TRUE(prompter.boxes.empty()) << BoxTexts();
  EXPECT_EQ(Fm().state().PhoneBusy, 0);
  const auto log = phone.commandLog();
  // The last kIdentityFieldCount commands sent must equal kIdentityCommands in order. That means
  // one question per field and nothing sent after the last one.
  const std::vector<std::string> asked(log.end() - kIdentityFieldCount, log.end());
  EXPECT_EQ(asked, (std::vector<std::string>(kIdentityCommands.begin(), kIdentityCommands.end())));
}

TEST_F(PhoneInfoGui, TheFirstUnansweredQuestionEndsTheSequenceAndReconnectsOnce) {
  StartPhone("SGH-X100");
  StartProgram();
  Connect();
  // A short timeout lets the silent AT+CGSN fail quickly instead of stalling the test.
  Fm().SetTimeoutMs(1000);
  phone.AddFault(sim::Fault("AT+CGSN", sim::FaultKind::Silence));
  // A read the link broke off shows no half-empty dialog after the reconnect.
  EXPECT_TRUE(ShowIdentity().empty());
  // One lost-link box, one reconnect, and the questions after the silent one never asked.
  ASSERT_EQ(prompter.boxes.size(), 1u) << BoxTexts();
  EXPECT_NE(prompter.boxes[0].text.find("link to the phone was lost"), std::string::npos);
  const auto log = phone.commandLog();
  // ATZ appears twice: once from Connect and once from the single reconnect after the link is
  // lost.
  EXPECT_EQ(std::count(log.begin(), log.end(), "ATZ"), 2);
  // AT+CIMI and AT+CCLK? follow the serial question, so after the silence neither is ever sent.
  EXPECT_EQ(std::count(log.begin(), log.end(), "AT+CIMI"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "AT+CCLK?"), 0);
  EXPECT_TRUE(Fm().state().PhoneMode);
  EXPECT_EQ(Fm().state().PhoneBusy, 0);
}

TEST_F(PhoneInfoGui, ClockSendsThePcTimeAndReportsTheAnswer) {
  StartPhone("SGH-X100");
  StartProgram();
  Connect();
  // A fixed PC time makes the output known in advance. 2006-03-07 09:05:03 becomes
  // "06/03/07,09:05:03+00" on the wire and "07.03.2006 09:05:03" in the box.
  program->PhoneInfo().clock = [] { return LocalClock{2006, 3, 7, 9, 5, 3}; };
  Trigger(kTagSetPhoneClock);
  const std::string wire = "AT+CCLK=\"06/03/07,09:05:03+00\"\r\n";
  const std::string received = phone.received();
  ASSERT_GE(received.size(), wire.size());
  // Only the tail of what the phone received is compared, because the connection's earlier traffic
  // comes before it.
  EXPECT_EQ(received.substr(received.size() - wire.size()), wire);
  ASSERT_EQ(prompter.boxes.size(), 1u) << BoxTexts();
  EXPECT_EQ(prompter.boxes[0].flags & mb::IconMask, mb::IconInformation);
  EXPECT_NE(prompter.boxes[0].text.find("07.03.2006 09:05:03"), std::string::npos) << prompter.boxes[0].text;

  // A refusal is a failure.
  for (sim::FaultKind kind : {sim::FaultKind::CmeError, sim::FaultKind::BareError}) {
    prompter.boxes.clear();
    // The timeout is set again on each pass, before the fault for that pass's refusal kind is
    // added.
    Fm().SetTimeoutMs(1000);
    phone.AddFault(sim::Fault("AT+CCLK", kind, 3));
    Trigger(kTagSetPhoneClock);
    ASSERT_EQ(prompter.boxes.size(), 1u) << BoxTexts();
    EXPECT_EQ(prompter.boxes[0].flags & mb::IconMask, mb::IconError);
    EXPECT_NE(prompter.boxes[0].text.find("did not set its clock"), std::string::npos) << prompter.boxes[0].text;
  }
}

TEST_F(PhoneInfoGui, WithoutAPhoneTheClockWarnsAndIdentityDoesNothing) {
  StartProgram();
  // With no phone, both menu actions are disabled. The handlers are then called directly to check
  // their own guards: the clock handler warns, and the identity handler never runs the dialog.
  EXPECT_FALSE(Main().ActionByTag(kTagSetPhoneClock)->isEnabled());
  EXPECT_FALSE(Main().ActionByTag(kTagPhoneIdentity)->isEnabled());
  program->PhoneInfo().SetPhoneClock();
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].flags & mb::IconMask, mb::IconWarning);
  bool shown = false;
  program->PhoneInfo().runDialog = [&](PhoneInfoDialog&) { shown = true; };
  program->PhoneInfo().ShowPhoneIdentity();
  EXPECT_FALSE(shown);
}

}  // namespace
}  // namespace korvan
