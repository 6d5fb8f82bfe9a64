/*
 * Builds a fixed-size modal dialog that holds an editable port list, a speed list, four option
 * boxes and OK and Cancel, and moves a ConnectionChoice into and out of it. The caller calls Fill,
 * shows the dialog, then reads SettingsCancelled and, when it is 0, Choice. SettingsCancelled is
 * set to 1 by Fill, by every show and by Cancel, and only a successful OK clears it. Closing the
 * window with its title-bar button therefore still reads as cancelled.
 */
#include "phonelink/ui/connection_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ui/control_build.h"
#include "platform/prompter.h"

namespace korvan {

ConnectionSettingsDialog::ConnectionSettingsDialog(QWidget* owner) : QDialog(owner) {
  using namespace build;
  setObjectName(QStringLiteral("ConnectionSettingsDialog"));
  setWindowTitle(T("Connection settings"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setModal(true);

  auto* layout = VBox(this, 8, 6);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  portLabel = Make<QLabel>(this, "PortLabel", T("Serial port:"));
  speedLabel = Make<QLabel>(this, "SpeedLabel", T("Speed (baud):"));
  PortCombo = Combo(this, "PortCombo", true);
  // Typed text is never added as a list item, but Choice reads currentText, so a typed
  // pseudo-terminal path is still what OK takes.
  PortCombo->setInsertPolicy(QComboBox::NoInsert);
  PortCombo->setMinimumWidth(180);
  PortCombo->setToolTip(T("A serial port device, such as /dev/ttyUSB0, or the path of a pseudo-terminal"));
  SpeedCombo = Combo(this, "SpeedCombo", true);
  SpeedCombo->setInsertPolicy(QComboBox::NoInsert);
  // Index 0 is only the starting pick; Fill puts the stored speed into the edit box over it.
  for (int speed : kConnectionSpeeds) SpeedCombo->addItem(QString::number(speed));
  SpeedCombo->setCurrentIndex(0);
  portLabel->setBuddy(PortCombo);
  speedLabel->setBuddy(SpeedCombo);
  grid->addWidget(portLabel, 0, 0);
  grid->addWidget(PortCombo, 0, 1);
  grid->addWidget(speedLabel, 1, 0);
  grid->addWidget(SpeedCombo, 1, 1);
  layout->addLayout(grid);

  ReadFsCheck = Make<QCheckBox>(this, "ReadFsCheck", T("Read the phone's folders for free space"));
  NewFmModeCheck = Make<QCheckBox>(this, "NewFmModeCheck", T("Blocking transfers"));
  PimsCheck = Make<QCheckBox>(this, "PimsCheck", T("PIMS file mode"));
  UafamCheck = Make<QCheckBox>(this, "UafamCheck", T("Phone paths from the file system root"));
  for (QCheckBox* check : {ReadFsCheck, NewFmModeCheck, PimsCheck, UafamCheck}) layout->addWidget(check);

  auto* buttons = Row();
  SettingsOkButton = Button(this, "SettingsOkButton", "OK");
  SettingsCancelButton = Button(this, "SettingsCancelButton", "Cancel");
  buttons->addStretch(1);
  buttons->addWidget(SettingsOkButton);
  buttons->addWidget(SettingsCancelButton);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  // The dialog takes its layout's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(SettingsOkButton, &QPushButton::clicked, this, [this] { SettingsOkClick(); });
  connect(SettingsCancelButton, &QPushButton::clicked, this, [this] { SettingsCancelClick(); });
  // The dialog is built once and kept hidden; the caller shows it modally after Fill.
  hide();
}

void ConnectionSettingsDialog::Fill(const std::vector<std::string>& ports, const ConnectionChoice& choice) {
  PortCombo->clear();
  for (const std::string& port : ports) PortCombo->addItem(QString::fromStdString(port));
  // The list is filled first, so the first item added becomes the edit text; setEditText then
  // replaces it with the stored port, even one the list does not hold.
  PortCombo->setEditText(QString::fromStdString(choice.port));
  SpeedCombo->setEditText(QString::fromStdString(choice.speed));
  ReadFsCheck->setChecked(choice.readFs);
  NewFmModeCheck->setChecked(choice.blockingTransport);
  PimsCheck->setChecked(choice.pimsMode);
  UafamCheck->setChecked(choice.uafamPaths);
  // Fill resets the flag so an earlier OK cannot carry over into this showing.
  SettingsCancelled = 1;
}

ConnectionChoice ConnectionSettingsDialog::Choice() const {
  ConnectionChoice c;
  // Both texts are trimmed, so a port or speed made only of spaces counts as empty and blocks OK.
  c.port = PortCombo->currentText().trimmed().toStdString();
  c.speed = SpeedCombo->currentText().trimmed().toStdString();
  c.readFs = ReadFsCheck->isChecked();
  c.blockingTransport = NewFmModeCheck->isChecked();
  c.pimsMode = PimsCheck->isChecked();
  c.uafamPaths = UafamCheck->isChecked();
  return c;
}

void ConnectionSettingsDialog::showEvent(QShowEvent* event) {
  // The default is set on every show, so Enter presses OK.
  SettingsOkButton->setDefault(true);
  SettingsCancelled = 1;
  QDialog::showEvent(event);
}

void ConnectionSettingsDialog::SettingsOkClick() {
  const ConnectionChoice c = Choice();
  // With an empty port or speed, OK does nothing: no message is shown and the dialog stays open.
  if (c.port.empty() || c.speed.empty()) return;
  // A non-empty text from ConnectionSpeedProblem refuses the speed. Without a prompter the refusal
  // is silent, but the speed text is still focused and selected so it can be typed over.
  if (const std::string problem = ConnectionSpeedProblem(c.speed); !problem.empty()) {
    if (prompter_) prompter_->MessageBox(problem, "", mb::Ok | mb::IconWarning);
    SpeedCombo->setFocus();
    SpeedCombo->lineEdit()->selectAll();
    return;
  }
  // This is the only place the flag becomes 0, and it is reached only after both checks pass.
  SettingsCancelled = 0;
  accept();
}

void ConnectionSettingsDialog::SettingsCancelClick() {
  SettingsCancelled = 1;
  reject();
}

ConnectionSettingsDialog* NewConnectionSettingsDialog(QWidget* owner) { return new ConnectionSettingsDialog(owner); }

}  // namespace korvan
