// The screenshot window of the phone menu: the phone's screen captured through FileMan, shown at
// its natural size centred in a 240 x 320 area, copied to the clipboard or saved as a BMP file.
#pragma once

#include <QDialog>
#include <QObject>
#include <functional>

#include "core/bitmap.h"
#include "core/seams.h"
#include "firmware/description_library.h"
#include "phonelink/screenshot_capture.h"

class QFrame;
class QLabel;
class QPushButton;

namespace korvan {

class MainWindow;
class PhoneConnectionController;

class ScreenshotWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ScreenshotWindow(QWidget* owner);

  QLabel* infoLabel = nullptr;
  QFrame* ShotPanel = nullptr;
  QLabel* ShotImage = nullptr;
  QLabel* sizeCaption = nullptr;
  QLabel* ShotSizeLabel = nullptr;
  QPushButton* TakeShotButton = nullptr;
  QPushButton* CopyShotButton = nullptr;
  QPushButton* SaveShotButton = nullptr;
  QPushButton* CloseShotButton = nullptr;

  // The picture of the last capture; empty while the window is shut.
  Bitmap ShotBitmap;
};

// Builds the window hidden.
ScreenshotWindow* NewScreenshotWindow(QWidget* owner);

class ScreenshotController : public QObject {
  Q_OBJECT
 public:
  // Registers the phone menu's screenshot command (kTagScreenshot) and connects the window's
  // buttons. The seams' prompter and chooser are required.
  ScreenshotController(MainWindow& window, ScreenshotWindow& shots, PhoneConnectionController& connection,
                       const DescriptionLibrary& library, Seams seams);

  // Shows the window modally until it closes; tests replace it.
  std::function<void(ScreenshotWindow&)> runWindow;
  // Where the download lands before it is decoded.
  std::function<std::filesystem::path()> tempFolder;

  void SetupScreenshotWindow();
  void TakeScreenshot();
  void ShowScreenshot();
  void CopyScreenshot();
  void SaveScreenshot();

  const ScreenshotModel& model() const { return model_; }

 private:
  MainWindow& window_;
  ScreenshotWindow& shots_;
  PhoneConnectionController& connection_;
  const DescriptionLibrary& library_;
  Seams seams_;
  ScreenshotModel model_;
};

}  // namespace korvan
