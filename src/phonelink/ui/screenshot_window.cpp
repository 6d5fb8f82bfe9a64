/*
 * Builds the fixed-size screenshot dialog and the controller that drives it. SetupScreenshotWindow
 * looks up the connected model's screenshot setup in the description library, shows each warning,
 * stops on an error, then sizes the panel and image label to the model's screen, gives ShotBitmap
 * a bitmap of that size and runs the window modally; once it closes the bitmap and image are
 * emptied again. Inside the window, Take shot calls CaptureScreenshot and sorts its result into
 * link loss, warning, error or a new picture, while Copy and Save act only on a non-empty
 * ShotBitmap.
 */
#include "phonelink/ui/screenshot_window.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <optional>

#include "core/menu_state.h"
#include "core/ui/control_build.h"
#include "core/ui/main_window.h"
#include "phonelink/ui/connection_settings_controller.h"
#include "pictures/bmp_file.h"
#include "platform/cp1251.h"
#include "platform/program_folder.h"

namespace korvan {

namespace {

// Wraps the bitmap's RGB bytes, using its row stride, as 24-bit RGB; copy() makes the image own
// its pixels, since the wrapping QImage only points into bmp.rgb.
QImage ToQImage(const Bitmap& bmp) {
  return QImage(bmp.rgb.data(), bmp.width, bmp.height, static_cast<qsizetype>(bmp.stride()), QImage::Format_RGB888)
      .copy();
}

}  // namespace

ScreenshotWindow::ScreenshotWindow(QWidget* owner) : QDialog(owner) {
  using namespace build;
  setObjectName(QStringLiteral("ScreenshotWindow"));
  setWindowTitle(T("Screenshot"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // The picture's frame is placed by the frame size, so this window keeps fixed positions.
  setFixedSize(368, 385);
  infoLabel = Make<QLabel>(this, "ShotInfoLabel",
                           T("Take shot asks the phone to write its screen into a file, reads that file and erases "
                             "it on the phone."));
  infoLabel->setWordWrap(true);
  infoLabel->setAlignment(Qt::AlignCenter);
  infoLabel->setGeometry(8, 8, 353, 40);
  ShotPanel = Panel(this, "ShotPanel", QFrame::Box);
  // The panel is the 240 x 320 image area plus a one-pixel frame on each side: 240 + 2 = 242 wide,
  // 320 + 2 = 322 high; SetupScreenshotWindow moves and resizes it per model.
  ShotPanel->setGeometry(8, 56, 242, 322);
  ShotImage = Make<QLabel>(ShotPanel, "ShotImage");
  ShotImage->setGeometry(1, 1, 240, 320);
  ShotImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  sizeCaption = Make<QLabel>(this, "ShotSizeCaption", T("Screen size:"));
  sizeCaption->setGeometry(256, 64, 105, 17);
  ShotSizeLabel = Make<QLabel>(this, "ShotSizeLabel");
  ShotSizeLabel->setAlignment(Qt::AlignCenter);
  ShotSizeLabel->setGeometry(256, 80, 105, 17);
  TakeShotButton = Button(this, "TakeShotButton", "&Take shot");
  CopyShotButton = Button(this, "CopyShotButton", "&Copy");
  SaveShotButton = Button(this, "SaveShotButton", "&Save...");
  CloseShotButton = Button(this, "CloseShotButton", "Close");
  // Take, Copy and Save stack 32 pixels apart; Close stands lower, set off from them.
  const int tops[] = {128, 160, 192, 248};
  int i = 0;
  for (QPushButton* b : {TakeShotButton, CopyShotButton, SaveShotButton, CloseShotButton})
    b->setGeometry(256, tops[i++], 105, 25);
  TakeShotButton->setDefault(true);
  // Copy and Save stay off until ShowScreenshot has a non-empty picture.
  CopyShotButton->setEnabled(false);
  SaveShotButton->setEnabled(false);
  // Close rejects, which ends the exec in runWindow.
  connect(CloseShotButton, &QPushButton::clicked, this, &QDialog::reject);
  hide();
}

ScreenshotWindow* NewScreenshotWindow(QWidget* owner) { return new ScreenshotWindow(owner); }

ScreenshotController::ScreenshotController(MainWindow& window, ScreenshotWindow& shots,
                                           PhoneConnectionController& connection, const DescriptionLibrary& library,
                                           Seams seams)
    : QObject(&window), window_(window), shots_(shots), connection_(connection), library_(library), seams_(seams) {
  // By default the window runs modally; the temp folder defaults to the process's own.
  runWindow = [](ScreenshotWindow& w) { w.exec(); };
  tempFolder = [] { return ProcessTempFolder(); };
  window_.Commands().Register(kTagScreenshot, [this] { SetupScreenshotWindow(); });
  // The buttons are connected once here; the same window is reused on every opening.
  connect(shots_.TakeShotButton, &QPushButton::clicked, this, [this] { TakeScreenshot(); });
  connect(shots_.CopyShotButton, &QPushButton::clicked, this, [this] { CopyScreenshot(); });
  connect(shots_.SaveShotButton, &QPushButton::clicked, this, [this] { SaveScreenshot(); });
}

void ScreenshotController::SetupScreenshotWindow() {
  FileMan& fm = connection_.fileMan();
  // Outside phone mode the command does nothing, without a message.
  if (!fm.state().PhoneMode) return;
  const ScreenshotSetup setup = ScreenshotSetupFor(library_, fm.state().PhoneModel, fm.state().PimsMode);
  for (const std::string& warning : setup.warnings)
    seams_.prompter->MessageBox(warning, "", mb::Ok | mb::IconWarning);
  if (!setup.error.empty()) {
    seams_.prompter->MessageBox(setup.error, "", mb::Ok | mb::IconError);
    return;
  }
  model_ = setup.model;
  shots_.ShotSizeLabel->setText(QString::number(model_.width) + "x" + QString::number(model_.height));
  // ShotPanelFor places the frame for the model's width and height; the image label sits at (1, 1)
  // inside it at the screen's size.
  const ShotPanelRect panel = ShotPanelFor(model_.width, model_.height);
  shots_.ShotPanel->setGeometry(panel.left, panel.top, panel.width, panel.height);
  shots_.ShotImage->setGeometry(1, 1, model_.width, model_.height);
  shots_.ShotImage->clear();
  shots_.ShotBitmap = Bitmap(model_.width, model_.height);
  shots_.CopyShotButton->setEnabled(false);
  shots_.SaveShotButton->setEnabled(false);
  shots_.TakeShotButton->setEnabled(true);
  // runWindow blocks until the window closes; the lines after it empty the picture so the header's
  // rule holds while the window is shut.
  runWindow(shots_);
  shots_.hide();
  shots_.ShotBitmap = Bitmap();
  shots_.ShotImage->clear();
}

void ScreenshotController::TakeScreenshot() {
  FileMan& fm = connection_.fileMan();
  // Does nothing outside phone mode or while the phone is busy.
  if (!fm.state().PhoneMode || fm.IsBusy()) return;
  // Take stays disabled while the capture runs and is re-enabled at the end on every path except a
  // link loss that ended phone mode.
  shots_.TakeShotButton->setEnabled(false);
  ScreenshotResult result;
  {
    result = CaptureScreenshot(fm, model_, tempFolder(), seams_.progress);
  }
  window_.SetStatusText(0, QString());
  switch (result.kind) {
    case ScreenshotResult::kLinkLost:
      if (connection_.IsPhoneLinkLost()) connection_.HandlePhoneLinkLost();
      seams_.prompter->MessageBox("The screenshot was not taken: the phone stopped answering.", "",
                                  mb::Ok | mb::IconError);
      // If the link loss ended phone mode, the window closes; Take is re-enabled by the next
      // SetupScreenshotWindow.
      if (!fm.state().PhoneMode) {
        shots_.reject();
        return;
      }
      break;
    case ScreenshotResult::kNotWritten:
      seams_.prompter->MessageBox(result.message, "", mb::Ok | mb::IconWarning);
      break;
    case ScreenshotResult::kFailed:
      seams_.prompter->MessageBox(result.message, "", mb::Ok | mb::IconError);
      break;
    case ScreenshotResult::kShot:
      shots_.ShotBitmap = std::move(result.picture);
      ShowScreenshot();
      // A successful capture can still carry a message, shown as a warning after the picture is
      // displayed.
      if (!result.message.empty()) seams_.prompter->MessageBox(result.message, "", mb::Ok | mb::IconWarning);
      break;
  }
  shots_.TakeShotButton->setEnabled(true);
  shots_.TakeShotButton->setFocus();
}

void ScreenshotController::ShowScreenshot() {
  const Bitmap& bmp = shots_.ShotBitmap;
  // The label takes the picture's own size, which can differ from the model's size set at setup.
  shots_.ShotImage->setGeometry(1, 1, bmp.width, bmp.height);
  shots_.ShotImage->setPixmap(QPixmap::fromImage(ToQImage(bmp)));
  shots_.CopyShotButton->setEnabled(!bmp.empty());
  shots_.SaveShotButton->setEnabled(!bmp.empty());
}

void ScreenshotController::CopyScreenshot() {
  if (shots_.ShotBitmap.empty()) return;
  QApplication::clipboard()->setImage(ToQImage(shots_.ShotBitmap));
}

void ScreenshotController::SaveScreenshot() {
  if (shots_.ShotBitmap.empty()) return;
  FileDialogRequest request;
  request.title = "Save the screenshot";
  request.filter = "Bitmap pictures (*.bmp);;All files (*)";
  request.defaultExtension = "bmp";
  request.initialName = "screenshot.bmp";
  request.kind = "screenshot";
  const std::optional<std::filesystem::path> path = seams_.chooser->SaveFile(request);
  // A cancelled or empty choice saves nothing.
  if (!path || path->empty()) return;
  if (Status s = WriteBmp24(*path, shots_.ShotBitmap); !s)
    seams_.prompter->MessageBox("The screenshot could not be saved: " + s.message, "", mb::Ok | mb::IconError);
}

}  // namespace korvan
