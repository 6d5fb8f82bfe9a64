/*
 * Implements the capture window: it builds fixed-position Qt controls, fills them from the port
 * list, the settings file and the model list file, and writes the port, speed and chosen model
 * back to the settings when destroyed. Opening a raw file and finishing a capture both fill
 * frameBuffer_ and go through DrawFrame, which decodes it into shown_, the bitmap that Save
 * writes. A capture runs synchronously inside bnGetScreenShotClick while ScreenCapture reports
 * back through the CaptureUi methods and pumps events, so capturing_ guards against a second start
 * or a close meanwhile.
 */
#include "capture/ui/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include "capture/capture_texts.h"
#include "capture/model_list.h"
#include "capture/settings.h"
#include "platform/cp1251.h"
#include "platform/serial_device.h"
#include "platform/ui/qt_file_chooser.h"
#include "platform/ui/qt_prompter.h"

namespace snapvale {
namespace {

// Builds the string from the view's explicit length, so the view need not end in a null.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
// Port and model names are held as CP1251 bytes; these two convert them to and from Qt strings
// through UTF-8.
QString FromCp1251(const std::string& s) { return Q(korvan::Cp1251ToUtf8(s)); }
std::string ToCp1251(const QString& s) { return korvan::Utf8ToCp1251(s.toStdString()).text; }

constexpr const char* kBaudRates[] = {"9600",   "19200",  "38400",  "57600",  "115200",
                                      "230400", "250000", "460800", "921600", "1250000"};

}  // namespace

// Each unset service gets a default; the defaults made here are owned by the own* members, so the
// raw pointers in services_ stay valid for the window's life. The controls must exist before
// FormCreate fills them.
TMain::TMain(TMainServices services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
  // An empty folder falls back to the working directory, from which both the model list path and
  // the settings path are built.
  if (services_.programFolder.empty()) services_.programFolder = std::filesystem::current_path();
  if (!services_.listPorts) services_.listPorts = [] { return korvan::ListSerialPorts(); };
  if (!services_.openPort) services_.openPort = OpenSerialChannel;
  if (services_.clock == nullptr) {
    ownClock_ = std::make_unique<SteadyClock>();
    services_.clock = ownClock_.get();
  }
  if (services_.prompter == nullptr) {
    // The lambda gives the dialogs this window as parent at the time they open.
    ownPrompter_ = std::make_unique<korvan::QtPrompter>([this] { return static_cast<QWidget*>(this); });
    services_.prompter = ownPrompter_.get();
  }
  if (services_.chooser == nullptr) {
    ownChooser_ = std::make_unique<korvan::QtFileChooser>([this] { return static_cast<QWidget*>(this); });
    services_.chooser = ownChooser_.get();
  }
  frameBuffer_ = MakeFrameBuffer();
  capture_ = std::make_unique<ScreenCapture>(*this, *services_.clock, services_.openPort, ModelListPath());
  BuildControls();
  FormCreate();
}

TMain::~TMain() {
  // Ends the wait and the device link before the controls are read for saving.
  wait_.reset();
  capture_->ResetLink();
  SnapvaleSettings s;
  s.comPort = ToCp1251(cbComPort->currentText());
  bool ok = false;
  // A speed text that is not a number is saved as 115200.
  s.baudRate = cbBaudRate->currentText().toInt(&ok);
  if (!ok) s.baudRate = 115200;
  const int index = cbDefaultModel->currentIndex();
  // cbDefaultModel and modelList_ are filled together, so one index names the same model in both;
  // with no model chosen (index -1) no default is saved.
  if (index >= 0 && static_cast<std::size_t>(index) < modelList_.size()) s.defaultModel = modelList_[index];
  (void)SaveSettings(iniFileName_, s);
}

void TMain::BuildControls() {
  setWindowTitle(text::kTitle);
  QFont f = font();
  f.setPixelSize(11);
  setFont(f);
  // The layout is absolute; the status line placed below depends on this 383 by 354 size.
  setFixedSize(383, 354);

  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Box | QFrame::Plain);
  Panel1->setGeometry(6, 6, 244, 324);
  Img = new QLabel(Panel1);
  Img->setGeometry(2, 2, 240, 320);

  GroupBox2 = new QGroupBox(Q("Модель"), this);
  GroupBox2->setGeometry(256, 0, 121, 89);
  Label2 = new QLabel(Q("Для файлов:"), GroupBox2);
  Label2->setGeometry(16, 45, 89, 14);
  cbDefaultModel = new QComboBox(GroupBox2);
  cbDefaultModel->setGeometry(16, 60, 89, 21);
  bnOpen = new QPushButton(Q("Открыть..."), this);
  bnOpen->setGeometry(272, 19, 89, 25);

  GroupBox1 = new QGroupBox(Q("Порт"), this);
  GroupBox1->setGeometry(256, 92, 121, 137);
  // Ports are device paths: the box spans the group so that "/dev/ttyUSB0" shows whole.
  Label3 = new QLabel(Q("Порт:"), GroupBox1);
  Label3->setGeometry(6, 20, 109, 14);
  cbComPort = new QComboBox(GroupBox1);
  cbComPort->setEditable(true);  // a pseudo-terminal can be typed in
  cbComPort->setGeometry(6, 36, 109, 21);
  Label4 = new QLabel(Q("Скорость:"), GroupBox1);
  Label4->setGeometry(24, 60, 73, 14);
  cbBaudRate = new QComboBox(GroupBox1);
  cbBaudRate->setGeometry(24, 76, 73, 21);
  for (const char* rate : kBaudRates) cbBaudRate->addItem(rate);
  cbBaudRate->setCurrentText("115200");
  bnGetScreenShot = new QPushButton(Q("Снять экран"), GroupBox1);
  bnGetScreenShot->setGeometry(16, 104, 89, 25);

  Label1 = new QLabel(Q("Телефон:"), this);
  Label1->setGeometry(256, 232, 121, 14);
  stModel = new QLabel(Q(text::kIdleModel), this);
  stModel->setGeometry(256, 248, 121, 17);
  stModel->setAlignment(Qt::AlignCenter);
  stModel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  bnSave = new QPushButton(Q("Сохранить..."), this);
  bnSave->setGeometry(264, 274, 105, 25);
  Button1 = new QPushButton(Q("Выход"), this);
  Button1->setGeometry(264, 304, 105, 25);
  escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);  // the form's cancel button

  lbStatus = new QLabel(this);
  // Occupies the bottom 17 pixels: its top is 354 - 17 = 337.
  lbStatus->setGeometry(0, 354 - 17, 383, 17);
  lbStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  lbStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The bar is a child of the status label and covers it entirely, so the status text is hidden
  // while the bar shows.
  ProgressBar1 = new QProgressBar(lbStatus);
  ProgressBar1->setGeometry(0, 0, 383, 17);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();

  connect(bnOpen, &QPushButton::clicked, this, [this] { bnOpenClick(); });
  connect(bnSave, &QPushButton::clicked, this, [this] { bnSaveClick(); });
  connect(bnGetScreenShot, &QPushButton::clicked, this, [this] { bnGetScreenShotClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(escape_, &QShortcut::activated, this, [this] { Button1Click(); });
  connect(cbComPort, &QComboBox::editTextChanged, this, [this] { UpdateCaptureButton(); });

  // Centres the window on the primary screen; with no screen it stays where Qt put it.
  if (QScreen* screen = QApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
}

// Capture needs a non-blank port text and no capture running; SetBusy and the capture click call
// this to restore the button.
void TMain::UpdateCaptureButton() {
  // Without a port listed the button waits for a typed one.
  bnGetScreenShot->setEnabled(!capturing_ && !cbComPort->currentText().trimmed().isEmpty());
}

void TMain::FormCreate() {
  for (const std::string& port : services_.listPorts()) cbComPort->addItem(FromCp1251(port));
  portsFound_ = cbComPort->count() > 0;
  if (portsFound_) cbComPort->setCurrentIndex(0);

  iniFileName_ = SettingsPath(services_.programFolder, services_.exeStem);
  const SnapvaleSettings s = LoadSettings(iniFileName_);
  // A saved port that is no longer listed goes into the editable text, so it is still the one
  // used.
  if (!s.comPort.empty()) {
    const int at = cbComPort->findText(FromCp1251(s.comPort), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0)
      cbComPort->setCurrentIndex(at);
    else
      cbComPort->setEditText(FromCp1251(s.comPort));
  }
  // A saved speed not in the list, such as 14400, falls back to the index of 115200.
  const int baud = cbBaudRate->findText(QString::number(s.baudRate), Qt::MatchExactly);
  cbBaudRate->setCurrentIndex(baud >= 0 ? baud : cbBaudRate->findText("115200"));
  UpdateCaptureButton();

  std::vector<std::string> lines;
  const korvan::Status read = ReadModelFile(ModelListPath(), lines);
  // On a read failure the error is shown and both model lists stay empty, leaving nothing to
  // choose.
  if (!read) {
    services_.prompter->MessageBox(read.message, text::kTitle, korvan::mb::IconError);
  } else {
    for (const ModelListItem& item : ParseModelList(lines)) {
      modelList_.push_back(item.fullName);
      cbDefaultModel->addItem(FromCp1251(item.shown));
    }
  }
  // A saved name is matched against full names; if none matches, the selection Qt made while
  // adding items stays. With no saved model nothing is selected, so Open first asks for one.
  if (s.defaultModel) {
    for (std::size_t i = 0; i < modelList_.size(); ++i)
      if (modelList_[i] == *s.defaultModel) {
        cbDefaultModel->setCurrentIndex(static_cast<int>(i));
        break;
      }
  } else {
    cbDefaultModel->setCurrentIndex(-1);
  }
}

void TMain::bnOpenClick() {
  const int index = cbDefaultModel->currentIndex();
  // A model is required because the frame's width, height and bit depth come from it.
  if (index < 0) {
    services_.prompter->MessageBox(text::kChooseModel, text::kTitle, korvan::mb::IconInformation);
    cbDefaultModel->setFocus();
    return;
  }
  korvan::FileDialogRequest request;
  request.filter = "Screenshot's (screenshot.raw);;Файлы RAW (*.raw);;Все файлы (*)";
  request.defaultExtension = "raw";
  const auto path = services_.chooser->OpenFile(request);
  if (!path) return;
  switch (LoadRawFrameFile(*path, frameBuffer_)) {
    case RawFileResult::CannotOpen:
      services_.prompter->MessageBox(text::kCannotOpenFile, text::kTitle, korvan::mb::IconError);
      return;
    case RawFileResult::CannotRead:
      services_.prompter->MessageBox(text::kCannotReadFile, text::kTitle, korvan::mb::IconError);
      return;
    case RawFileResult::Ok: break;
  }
  korvan::ScreenshotModel values;
  std::vector<std::string> lines;
  // The model file is read again on every open and the model looked up by full name, with a
  // placeholder for an empty one; if the read fails, values keep their defaults.
  if (ReadModelFile(ModelListPath(), lines)) {
    const std::string& entry = static_cast<std::size_t>(index) < modelList_.size() ? modelList_[index] : std::string();
    LookupModel(lines, entry.empty() ? std::string("???") : entry, values);
  }
  DrawFrame(values.width, values.height, values.bpp);
}

void TMain::DrawFrame(int width, int height, int bpp) {
  // Decodes the buffer with the given geometry into shown_; an empty result clears the picture and
  // shrinks the label to nothing, and Save then reports nothing to save.
  shown_ = snapvale::DrawFrame(frameBuffer_, width, height, bpp);
  if (shown_.empty()) {
    Img->clear();
    Img->setGeometry(2, 2, 0, 0);
    return;
  }
  // The offsets from PlaceFrame are shifted by 2, the margin at which Img starts inside Panel1.
  const FramePlacement at = PlaceFrame(shown_.width, shown_.height);
  QImage image(shown_.rgb.data(), shown_.width, shown_.height, static_cast<qsizetype>(shown_.stride()),
               QImage::Format_RGB888);
  // The QImage only wraps shown_.rgb; copy() gives the pixmap pixels of its own.
  Img->setPixmap(QPixmap::fromImage(image.copy()));
  Img->setGeometry(2 + at.left, 2 + at.top, shown_.width, shown_.height);
}

void TMain::bnSaveClick() {
  // Only a decoded picture can be saved, not the raw buffer.
  if (shown_.empty()) {
    services_.prompter->MessageBox(text::kNothingToSave, text::kTitle, korvan::mb::IconInformation);
    return;
  }
  korvan::FileDialogRequest request;
  request.title = text::kSaveTitle;
  request.filter = text::kSaveFilter;
  request.defaultExtension = "bmp";
  const auto path = services_.chooser->SaveFile(request);
  if (!path) return;
  const korvan::Status saved = SaveFrameBitmap(*path, shown_);
  if (!saved) services_.prompter->MessageBox(saved.message, text::kTitle, korvan::mb::IconError);
}

void TMain::bnGetScreenShotClick() {
  // Run pumps events, so a click that reaches here during a capture must not start another.
  if (capturing_) return;
  capturing_ = true;
  // Input given during the capture is dropped; clicks and keys must not run after it.
  wait_ = std::make_unique<korvan::BusyWait>();
  // Escape is off during the capture; closeEvent refuses a close anyway.
  escape_->setEnabled(false);
  // The port name goes as CP1251 bytes, the speed as its decimal text; Run returns only when the
  // capture is over.
  capture_->Run(ToCp1251(cbComPort->currentText()), cbBaudRate->currentText().toStdString());
  wait_.reset();
  escape_->setEnabled(true);
  capturing_ = false;
  UpdateCaptureButton();
}

void TMain::Button1Click() { close(); }

// The close is refused while a capture runs, whether it comes from Escape, the exit button or the
// window frame.
void TMain::closeEvent(QCloseEvent* event) {
  // The capture pumps events; closing under it would pull the window away mid-transfer.
  if (capturing_) {
    event->ignore();
    return;
  }
  event->accept();
}

void TMain::SetStatus(std::string_view text) { lbStatus->setText(Q(text)); }
void TMain::SetModel(std::string_view text) { stModel->setText(Q(text)); }

void TMain::ShowMessage(std::string_view text, unsigned icon) {
  raise();
  activateWindow();
  // The wait lets the box have its clicks and keys.
  services_.prompter->MessageBox(text, text::kTitle, icon);
}

void TMain::ShowProgress(long long maximum) {
  progress_ = 0;
  // The bar's range is an int, so the maximum is capped at 1 << 30 (1073741824); a larger transfer
  // still fills the bar because StepProgress clamps to that maximum.
  ProgressBar1->setRange(0, static_cast<int>(std::min<long long>(maximum, 1 << 30)));
  ProgressBar1->setValue(0);
  ProgressBar1->show();
}

void TMain::StepProgress(long long by) {
  // The count is kept in a long long and clamped only for display: with maximum 2^31 the bar shows
  // full once progress passes 2^30.
  progress_ += by;
  ProgressBar1->setValue(static_cast<int>(std::min<long long>(progress_, ProgressBar1->maximum())));
}

void TMain::ResetProgress() {
  progress_ = 0;
  ProgressBar1->setValue(0);
}

void TMain::HideProgress() { ProgressBar1->hide(); }

void TMain::Pump() {
  korvan::BusyWait::PumpOnce();
}

void TMain::SetBusy(bool busy) {
  // Disabling the port group also disables the capture button inside it; the button is still
  // switched off explicitly, and when busy ends UpdateCaptureButton decides it from the port text
  // and capturing_.
  for (QWidget* w : {static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(GroupBox2),
                     static_cast<QWidget*>(bnOpen), static_cast<QWidget*>(bnSave), static_cast<QWidget*>(Button1)})
    w->setEnabled(!busy);
  if (busy)
    bnGetScreenShot->setEnabled(false);
  else
    UpdateCaptureButton();
}

void TMain::ShowFrame(std::span<const std::uint8_t> frame, int width, int height, int bpp) {
  // The buffer keeps its size: it is zeroed, then filled with as much of the frame as fits, so a
  // short frame leaves zeros at the end and a long one is cut.
  frameBuffer_.assign(frameBuffer_.size(), 0);
  std::copy_n(frame.begin(), std::min(frame.size(), frameBuffer_.size()), frameBuffer_.begin());
  DrawFrame(width, height, bpp);
}

}  // namespace snapvale
