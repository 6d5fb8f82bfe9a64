// TMain: Snapvale's one window. It shows the decoded frame, opens raw frame files, saves the
// picture as BMP and runs the capture from a connected phone.
#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/byte_channel.h"
#include "capture/capture_session.h"
#include "capture/frame.h"
#include "core/bitmap.h"
#include "platform/file_chooser.h"
#include "platform/prompter.h"
#include "platform/ui/busy_wait.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QShortcut;

namespace snapvale {


// What the window needs from outside; tests replace any of it.
struct TMainServices {
  std::filesystem::path programFolder;  // "screenshot.rxt" and, when writable, the settings
  std::string exeStem = "Snapvale";
  std::function<std::vector<std::string>()> listPorts;  // default: the serial ports present
  PortOpener openPort;                                   // default: a SerialDevice
  Clock* clock = nullptr;                                // default: the steady clock
  korvan::Prompter* prompter = nullptr;                  // default: Qt message boxes
  korvan::FileChooser* chooser = nullptr;                // default: Qt file dialogs
};

class TMain : public QWidget, public CaptureUi {
  Q_OBJECT
 public:
  explicit TMain(TMainServices services, QWidget* parent = nullptr);
  ~TMain() override;

  void FormCreate();
  void bnOpenClick();
  void bnSaveClick();
  void bnGetScreenShotClick();
  void Button1Click();
  void DrawFrame(int width, int height, int bpp);

  const korvan::Bitmap& shownBitmap() const { return shown_; }
  const std::filesystem::path& iniFileName() const { return iniFileName_; }
  bool capturing() const { return capturing_; }

  // The controls, as the form's fields.
  QFrame* Panel1 = nullptr;
  QLabel* Img = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QLabel* Label2 = nullptr;
  QComboBox* cbDefaultModel = nullptr;
  QPushButton* bnOpen = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label3 = nullptr;
  QComboBox* cbComPort = nullptr;
  QLabel* Label4 = nullptr;
  QComboBox* cbBaudRate = nullptr;
  QPushButton* bnGetScreenShot = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* stModel = nullptr;
  QPushButton* bnSave = nullptr;
  QPushButton* Button1 = nullptr;
  QLabel* lbStatus = nullptr;
  QProgressBar* ProgressBar1 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void UpdateCaptureButton();
  std::filesystem::path ModelListPath() const { return services_.programFolder / "screenshot.rxt"; }

  // CaptureUi
  void SetStatus(std::string_view text) override;
  void SetModel(std::string_view text) override;
  void ShowMessage(std::string_view text, unsigned icon) override;
  void ShowProgress(long long maximum) override;
  void StepProgress(long long by) override;
  void ResetProgress() override;
  void HideProgress() override;
  void Pump() override;
  void SetBusy(bool busy) override;
  void ShowFrame(std::span<const std::uint8_t> frame, int width, int height, int bpp) override;

  TMainServices services_;
  std::unique_ptr<korvan::Prompter> ownPrompter_;
  std::unique_ptr<korvan::FileChooser> ownChooser_;
  std::unique_ptr<Clock> ownClock_;
  std::unique_ptr<ScreenCapture> capture_;
  std::unique_ptr<korvan::BusyWait> wait_;  // while a capture runs
  QShortcut* escape_ = nullptr;             // the form's cancel key

  std::filesystem::path iniFileName_;
  std::vector<std::string> modelList_;  // full names, parallel to cbDefaultModel
  FrameBuffer frameBuffer_;
  korvan::Bitmap shown_;
  bool portsFound_ = false;
  bool capturing_ = false;
  long long progress_ = 0;
};

}  // namespace snapvale
