// The phone's identity and clock from the phone menu: PhoneInfoDialog (seven rows of caption and
// sunken value, filled as the answers arrive) and the controller that asks the phone and sets
// its clock to the PC's time.
#pragma once

#include <QDialog>
#include <QObject>
#include <array>
#include <functional>

#include "core/seams.h"
#include "phonelink/phone_identity.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace korvan {

class MainWindow;
class PhoneConnectionController;

class PhoneInfoDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PhoneInfoDialog(QWidget* owner);

  void ClearValues();
  void ShowValue(IdentityField field, const std::string& text);
  QString Value(IdentityField field) const;

  QGroupBox* infoGroup = nullptr;
  std::array<QLabel*, kIdentityFieldCount> captions{};
  QLabel* MakerValue = nullptr;
  QLabel* ModelValue = nullptr;
  QLabel* SoftwareValue = nullptr;
  QLabel* RevisionValue = nullptr;
  QLabel* SerialValue = nullptr;
  QLabel* SubscriberValue = nullptr;
  QLabel* ClockValue = nullptr;
  QPushButton* InfoOkButton = nullptr;

 private:
  std::array<QLabel*, kIdentityFieldCount> values_{};
};

// Builds the dialog hidden.
PhoneInfoDialog* NewPhoneInfoDialog(QWidget* owner);

class PhoneInfoController : public QObject {
  Q_OBJECT
 public:
  // Registers the phone menu's identity (kTagPhoneIdentity) and clock (kTagSetPhoneClock)
  // commands. The seams' prompter is required.
  PhoneInfoController(MainWindow& window, PhoneInfoDialog& dialog, PhoneConnectionController& connection, Seams seams);

  // Shows the dialog modally until InfoOkButton; tests replace it.
  std::function<void(PhoneInfoDialog&)> runDialog;
  // The PC's local time the clock is set to.
  std::function<LocalClock()> clock = LocalClockNow;

  void ShowPhoneIdentity();
  void SetPhoneClock();

 private:
  MainWindow& window_;
  PhoneInfoDialog& dialog_;
  PhoneConnectionController& connection_;
  Seams seams_;
};

}  // namespace korvan
