// The options: five pages of the live settings, filled when the dialog opens and written back
// however it closes (there is no Cancel), and the registration of the program's file types.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/file_types.h"
#include "core/settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QWidget;

namespace korvan {

class FileChooser;
class Prompter;

struct OptionsContext {
  Settings* settings = nullptr;  // the live values
  FileChooser* chooser = nullptr;
  Prompter* prompter = nullptr;
  // The sound emulator library chosen: true when it loads (the melody player is then available).
  std::function<bool(const std::filesystem::path&)> selectPlayerLibrary;
  // MelodyPlayerAvailable may have changed (the melody page's play button follows it).
  std::function<void()> melodyPlayerChanged;
  // The serial ports, listed without opening them.
  std::function<std::vector<std::string>()> listPorts;
  FileTypeTarget fileTypes;
  // After a registration: the shared-mime-info databases to bring up to date.
  std::function<void(const std::vector<std::filesystem::path>&)> updateMimeDatabase;
};

struct OptionsControls {
  QListWidget* pageList = nullptr;
  QStackedWidget* pages = nullptr;
  QCheckBox* autoApply = nullptr;
  QCheckBox* replaceInPlace = nullptr;
  QCheckBox* dontShowApplied = nullptr;
  QRadioButton* externalPlayer = nullptr;
  QRadioButton* emulatorLibrary = nullptr;
  QLineEdit* playerPath = nullptr;
  QPushButton* browsePlayer = nullptr;
  QLineEdit* libraryPath = nullptr;
  QPushButton* browseLibrary = nullptr;
  QCheckBox* soundOff = nullptr;
  QComboBox* port = nullptr;
  QComboBox* speed = nullptr;
  QCheckBox* newFmMode = nullptr;
  QCheckBox* pims = nullptr;
  QCheckBox* readFs = nullptr;
  QCheckBox* sortJava = nullptr;
  QCheckBox* addHiddenMidlets = nullptr;
  QCheckBox* integralSpace = nullptr;
  QCheckBox* uafam = nullptr;
  QLineEdit* url = nullptr;
  QCheckBox* useProxy = nullptr;
  QLineEdit* proxyServer = nullptr;
  QLineEdit* proxyPort = nullptr;
  QLineEdit* proxyUser = nullptr;
  QLineEdit* proxyPass = nullptr;
  QPushButton* registerAll = nullptr;
  QPushButton* registerFirmware = nullptr;
  QPushButton* registerTfs = nullptr;
  QPushButton* ok = nullptr;
};

class OptionsDialog : public QDialog {
  Q_OBJECT
 public:
  OptionsDialog(QWidget* owner, OptionsContext context);

  // The options menu item: fill, show modally, store.
  void ShowOptionsDialog();
  void LoadOptionsDialog();
  void StoreOptionsDialog();
  void ShowOptionsPage();
  void OptionsOkClick() { accept(); }
  void BrowseMelodyPlayerClick();
  void BrowseEmulatorDllClick();
  void RegisterAllTypesClick() { RegisterFileTypes(true, true, true); }
  void RegisterFirmwareTypesClick() { RegisterFileTypes(true, false, true); }
  void RegisterTfsTypeClick() { RegisterFileTypes(false, true, false); }
  void RegisterFileTypes(bool images, bool tfs, bool extra);

  // The dialog builds its pages on first use (these controls, a show, a load or store): it is
  // made at start-up but seldom opened.
  const OptionsControls& controls() {
    EnsureBuilt();
    return ui_;
  }
  void setVisible(bool visible) override;

 protected:
  void done(int result) override;

 private:
  void Build();
  void EnsureBuilt() {
    if (ui_.ok == nullptr) Build();
  }

  OptionsContext ctx_;
  OptionsControls ui_;
  bool portsListed_ = false;
};

// The port number of a port box's text: the digits after "COM" (0 without them).
int PortNumberOfText(const std::string& text);

}  // namespace korvan
