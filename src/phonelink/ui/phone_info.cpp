/*
 * Builds the phone-information dialog as a grid with one caption and one sunken, selectable value
 * label per identity field, and runs the two phone-menu commands that talk over the link.
 * ShowPhoneIdentity shows the cleared dialog without blocking while ReadPhoneIdentity sends its
 * commands, paints each answer as it arrives and pumps events, then hides it and, unless the link
 * was lost, shows it again modally through runDialog with the values kept. SetPhoneClock sends one
 * clock command built from the PC's local time and reports the phone's reply in a message box.
 */
#include "phonelink/ui/phone_info.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <cstdio>
#include <optional>

#include "core/menu_state.h"
#include "core/ui/control_build.h"
#include "core/ui/main_window.h"
#include "phonelink/ui/connection_settings_controller.h"
#include "platform/cp1251.h"
#include "platform/ui/busy_wait.h"

namespace korvan {

namespace {

// One grid row: the caption's text, passed through T, and the object names given to its caption
// and value labels.
struct RowSpec {
  const char* caption;
  const char* captionName;
  const char* valueName;
};
// Order matters: row i's value label is stored at values_[i], and ShowValue and the named pointers
// index values_ by field constant, so this order must follow the IdentityField values.
constexpr std::array<RowSpec, kIdentityFieldCount> kRows = {{
    {"Maker:", "MakerCaption", "MakerValue"},
    {"Model:", "ModelCaption", "ModelValue"},
    {"Software:", "SoftwareCaption", "SoftwareValue"},
    {"Revision:", "RevisionCaption", "RevisionValue"},
    {"Serial no.:", "SerialCaption", "SerialValue"},
    {"Subscriber:", "SubscriberCaption", "SubscriberValue"},
    {"Clock:", "ClockCaption", "ClockValue"},
}};


}  // namespace

PhoneInfoDialog::PhoneInfoDialog(QWidget* owner) : QDialog(owner) {
  using namespace build;
  setObjectName(QStringLiteral("PhoneInfoDialog"));
  setWindowTitle(T("Phone information"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* layout = VBox(this, 8, 6);
  infoGroup = Make<QGroupBox>(this, "InfoGroup", T("Phone"));
  auto* grid = new QGridLayout(infoGroup);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(2);
  // The same index i picks the spec, the grid row, and the slots in captions and values_.
  for (int i = 0; i < kIdentityFieldCount; ++i) {
    const RowSpec& row = kRows[static_cast<std::size_t>(i)];
    QLabel* caption = Make<QLabel>(infoGroup, row.captionName, T(row.caption));
    QLabel* value = Make<QLabel>(infoGroup, row.valueName);
    value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    value->setMinimumWidth(180);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    captions[static_cast<std::size_t>(i)] = caption;
    values_[static_cast<std::size_t>(i)] = value;
    grid->addWidget(caption, i, 0);
    grid->addWidget(value, i, 1);
  }
  // These named pointers alias entries of values_, so they are only right while kRows follows the
  // field constants' order.
  MakerValue = values_[kMakerField];
  ModelValue = values_[kModelField];
  SoftwareValue = values_[kSoftwareField];
  RevisionValue = values_[kRevisionField];
  SerialValue = values_[kSerialField];
  SubscriberValue = values_[kSubscriberField];
  ClockValue = values_[kClockField];
  layout->addWidget(infoGroup);
  auto* buttons = Row();
  InfoOkButton = Button(this, "InfoOkButton", "OK");
  InfoOkButton->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(InfoOkButton);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  // With SetFixedSize the dialog takes its layout's size hint and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(InfoOkButton, &QPushButton::clicked, this, &QDialog::accept);
  hide();
}

void PhoneInfoDialog::ClearValues() {
  for (QLabel* value : values_) value->clear();
}

void PhoneInfoDialog::ShowValue(IdentityField field, const std::string& text) {
  // The phone's texts are Windows-1251 as everything from it.
  values_[static_cast<std::size_t>(field)]->setText(QString::fromStdString(Cp1251ToUtf8(text)));
}

QString PhoneInfoDialog::Value(IdentityField field) const { return values_[static_cast<std::size_t>(field)]->text(); }

PhoneInfoDialog* NewPhoneInfoDialog(QWidget* owner) { return new PhoneInfoDialog(owner); }

PhoneInfoController::PhoneInfoController(MainWindow& window, PhoneInfoDialog& dialog,
                                         PhoneConnectionController& connection, Seams seams)
    : QObject(&window), window_(window), dialog_(dialog), connection_(connection), seams_(seams) {
  runDialog = [](PhoneInfoDialog& d) { d.exec(); };
  window_.Commands().Register(kTagPhoneIdentity, [this] { ShowPhoneIdentity(); });
  window_.Commands().Register(kTagSetPhoneClock, [this] { SetPhoneClock(); });
}

void PhoneInfoController::ShowPhoneIdentity() {
  FileMan& fm = connection_.fileMan();
  // Outside phone mode, or while another phone operation runs, nothing happens and no message is
  // shown.
  if (!fm.state().PhoneMode || fm.IsBusy()) return;
  PhoneIdentity identity;
  {
    // The scope ends before runDialog, so the phone is only held while the commands run, not while
    // the user reads the result.
    PhoneBusyScope phoneBusy(fm);
    // The values paint as they come; clicks and keys given meanwhile are dropped.
    BusyWait wait;
    dialog_.ClearValues();
    dialog_.show();
    // Paints the cleared dialog before the first command goes out.
    wait.Pump();
    // Each command goes through FmSendCommand; the second callback fills one row per answer and
    // pumps so the row appears at once.
    identity = ReadPhoneIdentity([&fm](const std::string& command) { return fm.FmSendCommand(command); },
                                 [this, &wait](IdentityField field, const std::string& text) {
                                   dialog_.ShowValue(field, text);
                                   wait.Pump();
                                 });
    // ClearValues runs only at the start, so the filled values survive this hide and show again in
    // runDialog.
    dialog_.hide();
    window_.SetStatusText(0, QString());
  }
  // A read the link broke off has nothing to show: the reconnect's own box says what happened.
  if (identity.linkLost) {
    // The reconnect handling runs only when the connection itself confirms the loss; either way
    // the dialog is not shown.
    if (connection_.IsPhoneLinkLost()) connection_.HandlePhoneLinkLost();
    return;
  }
  runDialog(dialog_);
}

void PhoneInfoController::SetPhoneClock() {
  FileMan& fm = connection_.fileMan();
  if (!fm.state().PhoneMode) {
    seams_.prompter->MessageBox("Connect to a phone first: Phone, Connection settings.", "", mb::Ok | mb::IconWarning);
    return;
  }
  if (fm.IsBusy()) return;
  // The clock member is used when set, else the PC's local time is read directly.
  const LocalClock now = clock ? clock() : LocalClockNow();
  PhoneReply reply;
  {
    PhoneBusyScope phoneBusy(fm);
    // Only this one command runs inside the busy scope.
    reply = fm.FmSendCommand(ClockCommand(now));
  }
  window_.SetStatusText(0, QString());
  // The link check comes before the reply check, so a broken link gets the reconnect handling and
  // no clock message.
  if (connection_.IsPhoneLinkLost()) {
    connection_.HandlePhoneLinkLost();
    return;
  }
  if (reply.ok()) {
    char when[64];
    // Each %02d pads to two digits, so a day of 5 prints as 05 and a minute of 7 as 07, in
    // day.month.year order.
    std::snprintf(when, sizeof when, "%02d.%02d.%04d %02d:%02d:%02d", now.day, now.month, now.year, now.hour,
                  now.minute, now.second);
    seams_.prompter->MessageBox(std::string("The phone's clock is set to ") + when + ".", "",
                                mb::Ok | mb::IconInformation);
  } else {
    std::string why = reply.shown();
    // CME errors get a readable description appended to the reply text shown.
    if (reply.cmeError()) why += " (" + FmDescribeCmeError(reply.text) + ")";
    seams_.prompter->MessageBox("The phone did not set its clock: " + why, "", mb::Ok | mb::IconError);
  }
}

}  // namespace korvan
