// The connection settings dialog: the serial port (an editable list, so a pseudo-terminal path
// can be typed), the speed and four connection options. Built hidden at start-up and kept; the
// caller fills it, shows it modally and reads it back.
#pragma once

#include <QDialog>

#include "phonelink/phone_connection.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace korvan {

class Prompter;

class ConnectionSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ConnectionSettingsDialog(QWidget* owner);

  // The box that says what is wrong with a speed (null: the speed is refused silently).
  void SetPrompter(Prompter* prompter) { prompter_ = prompter; }

  // `ports` fill the port list; the choice goes into the boxes.
  void Fill(const std::vector<std::string>& ports, const ConnectionChoice& choice);
  ConnectionChoice Choice() const;

  // 1 until OK accepts texts that can be used.
  int SettingsCancelled = 1;

  QLabel* portLabel = nullptr;
  QLabel* speedLabel = nullptr;
  QComboBox* PortCombo = nullptr;
  QComboBox* SpeedCombo = nullptr;
  QCheckBox* ReadFsCheck = nullptr;
  QCheckBox* NewFmModeCheck = nullptr;
  QCheckBox* PimsCheck = nullptr;
  QCheckBox* UafamCheck = nullptr;
  QPushButton* SettingsOkButton = nullptr;
  QPushButton* SettingsCancelButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SettingsOkClick();
  void SettingsCancelClick();

  Prompter* prompter_ = nullptr;
};

// Builds the dialog hidden.
ConnectionSettingsDialog* NewConnectionSettingsDialog(QWidget* owner);

}  // namespace korvan
