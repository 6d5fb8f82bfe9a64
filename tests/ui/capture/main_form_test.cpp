/*
 * Tests the capture program's main window (TMain) against fakes: a temporary program folder
 * holding the model list, a scripted prompter that records message boxes, a fake file chooser that
 * answers dialogs from a queue, and a simulated phone behind a pseudo-terminal. Each test builds
 * its window through the fixture's Make, so boxes and dialog requests can be inspected instead of
 * shown. The tests cover loading the model list, opening a raw file and saving a BMP checked by an
 * outside reader, and keeping settings in an ini file across windows. They also check that a
 * capture over the serial line ignores close requests and user input while it waits. The last test
 * runs without a prompter and catches the real modal box.
 */
#include "capture/ui/main_form.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "capture/capture_texts.h"
#include "platform/ini_file.h"
#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"
#include "simphone/test_frame.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace snapvale {
namespace {

namespace sim = korvan::sim;
using korvan::testing::TempDir;
using korvan::testing::WriteFile;

// Three entries: the first carries the "SAMSUNG " maker prefix that the model box drops, the third
// has no path attribute and is 320 by 240.
const char* kModelList =
    "<screenshot>\n"
    "<phone model=\"SAMSUNG SGH-X100\" path=\"/shots\" width=\"128\" height=\"160\" bpp=\"16\">\n"
    "<phone model=\"SGH-D500\" path=\"/Other\" width=\"176\" height=\"220\" bpp=\"18\" gen=\"D500\">\n"
    "<phone model=\"SGH-HUGE\" width=\"320\" height=\"240\" bpp=\"16\">\n"
    "</screenshot>\n";

// The SGH-X100 of the model list on a pseudo-terminal, its screen the test pattern.
struct PhoneOnPty {
  // Matches the first model list entry and creates its screenshot folder, so a capture can write
  // and remove "/shots/screenshot.raw" there.
  PhoneOnPty() {
    engine.Configure([](sim::PhoneConfig& c) {
      c.model = "SAMSUNG SGH-X100";
      c.screenshotFolder = "/shots";
      c.screenFrame = sim::MakeTestFrame(128, 160, 16);
    });
    engine.MakeFolder("/shots");
  }
  sim::SimPhone engine;
  // Declared after engine because it takes a reference to it, and members are built in declaration
  // order.
  sim::PtyPhone pty{engine};
};

class Window : public ::testing::Test {
 protected:
  // withList false leaves screenshot.rxt unwritten to reach the missing-list box. ports is
  // captured by value, so every listPorts call returns the same list. The prompter and chooser are
  // fixture members and outlive windows made inside a test body.
  std::unique_ptr<TMain> Make(bool withList = true, std::vector<std::string> ports = {}) {
    if (withList) WriteFile(dir / "screenshot.rxt", kModelList);
    TMainServices s;
    s.programFolder = dir.path();
    s.listPorts = [ports] { return ports; };
    s.prompter = &prompter;
    s.chooser = &chooser;
    return std::make_unique<TMain>(std::move(s));
  }
  // Keeps the order the boxes were shown in, so tests can compare the whole sequence.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> t;
    for (const auto& b : prompter.boxes) t.push_back(b.text);
    return t;
  }

  TempDir dir;
  korvan::testing::ScriptedPrompter prompter;
  korvan::testing::FakeFileChooser chooser;
};

TEST_F(Window, ListsModelsWithoutTheMakerAndHasThePartsLayout) {
  auto w = Make();
  EXPECT_EQ(w->windowTitle(), "Snapvale");
  EXPECT_EQ(w->size(), QSize(383, 354));
  ASSERT_EQ(w->cbDefaultModel->count(), 3);
  EXPECT_EQ(w->cbDefaultModel->itemText(0), "SGH-X100");
  // With no ini file yet, no model is preselected.
  EXPECT_EQ(w->cbDefaultModel->currentIndex(), -1);
  EXPECT_EQ(w->cbBaudRate->currentText(), "115200");
  EXPECT_EQ(w->cbBaudRate->count(), 10);
  EXPECT_EQ(w->stModel->text(), "---");
  EXPECT_FALSE(w->bnGetScreenShot->isEnabled());  // no port found
  EXPECT_FALSE(w->ProgressBar1->isVisibleTo(w.get()));
  EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(Window, MissingModelListGivesABoxAndAnEmptyList) {
  auto w = Make(false);
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_NE(prompter.boxes[0].text.find("screenshot.rxt"), std::string::npos);
  EXPECT_EQ(prompter.boxes[0].caption, "Snapvale");
  EXPECT_EQ(w->cbDefaultModel->count(), 0);
  w->bnOpenClick();  // then opening a file asks for a model
  EXPECT_EQ(prompter.boxes.back().text, text::kChooseModel);
  // The open is refused before any file dialog is asked for.
  EXPECT_TRUE(chooser.requests.empty());
}

TEST_F(Window, OpenARawFileAndSaveTheBitmapAsAReaderSeesIt) {
  // The saved bitmap is checked with PIL, which needs this interpreter.
  if (!korvan::testing::HaveProgram("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  auto w = Make();
  w->cbDefaultModel->setCurrentIndex(0);
  WriteFile(dir / "screenshot.raw", sim::MakeTestFrame(128, 160, 16));
  chooser.paths.push_back(dir / "screenshot.raw");
  w->bnOpenClick();
  ASSERT_TRUE(prompter.boxes.empty()) << prompter.boxes[0].text;
  ASSERT_EQ(w->shownBitmap().width, 128);
  // The expected offsets centre the 128 by 160 picture in a 240 by 320 area, (240 − 128) / 2 = 56
  // and (320 − 160) / 2 = 80, each past a 2-pixel margin.
  EXPECT_EQ(w->Img->geometry(), QRect(2 + 56, 2 + 80, 128, 160));
  EXPECT_EQ(chooser.requests[0].defaultExtension, "raw");
  EXPECT_NE(chooser.requests[0].filter.find("screenshot.raw"), std::string::npos);

  // The chooser answers dialogs in queue order, so this path goes to the save dialog.
  chooser.paths.push_back(dir / "shot.bmp");
  w->bnSaveClick();
  ASSERT_TRUE(prompter.boxes.empty()) << prompter.boxes[0].text;
  // The save dialog speaks the window's language.
  ASSERT_EQ(chooser.requests.size(), 2u);
  EXPECT_EQ(chooser.requests[1].title, text::kSaveTitle);
  // The literal checks that the constant holds the Russian text itself.
  EXPECT_EQ(chooser.requests[1].title, "Сохранить изображение");
  EXPECT_EQ(chooser.requests[1].filter, "Рисунки BMP (*.bmp)");
  EXPECT_EQ(chooser.requests[1].defaultExtension, "bmp");
  std::string out;
  // Reads one inner pixel and one in the bottom row (0, 159). The bottom-row pixel also shows
  // whether the rows were written in the right order.
  const std::string script =
      "from PIL import Image; im = Image.open('" + (dir / "shot.bmp").string() +
      "'); print(im.format, im.size[0], im.size[1], im.mode, *im.getpixel((100, 7)), *im.getpixel((0, 159)))";
  ASSERT_EQ(korvan::testing::RunCommand("/usr/bin/python3 -c \"" + script + "\"", &out), 0) << out;
  const sim::PatternPixel a = sim::PatternAt(100, 7, 128, 160), b = sim::PatternAt(0, 159, 128, 160);
  // Each 6-bit channel is expected as the 8-bit value a 16-bit pixel gives: red and blue lose one
  // bit and are shifted up 3, green is shifted up 2. For r6 = 63: 63 >> 1 = 31, 31 << 3 = 248. For
  // g6 = 63: 252.
  const std::string want = "BMP 128 160 RGB " + std::to_string((a.r6 >> 1) << 3) + " " + std::to_string(a.g6 << 2) +
                           " " + std::to_string((a.b6 >> 1) << 3) + " " + std::to_string((b.r6 >> 1) << 3) + " " +
                           std::to_string(b.g6 << 2) + " " + std::to_string((b.b6 >> 1) << 3) + "\n";
  EXPECT_EQ(out, want);
  // Optional second reader. Only the first three characters of its format name are compared.
  if (korvan::testing::HaveProgram("identify")) {
    ASSERT_EQ(korvan::testing::RunCommand("identify -format '%m %w %h' '" + (dir / "shot.bmp").string() + "'", &out), 0);
    EXPECT_EQ(out.substr(0, 3), "BMP");  // "BMP3": the Windows 3 header
    // The text from the first space on is the size, whatever follows "BMP".
    EXPECT_EQ(out.substr(out.find(' ')), " 128 160");
  }
}

TEST_F(Window, OpenFailuresAndRefusedSaves) {
  auto w = Make();
  w->bnSaveClick();  // nothing decoded yet
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{text::kNothingToSave});
  EXPECT_TRUE(chooser.requests.empty());

  w->cbDefaultModel->setCurrentIndex(0);
  chooser.paths.push_back(dir / "missing.raw");
  w->bnOpenClick();
  WriteFile(dir / "empty.raw", "");
  chooser.paths.push_back(dir / "empty.raw");
  w->bnOpenClick();
  // A missing file gives the cannot-open box and an empty one the cannot-read box, in that order
  // after the earlier nothing-to-save box.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{text::kNothingToSave, text::kCannotOpenFile, text::kCannotReadFile}));

  // An entry larger than the picture area is refused: nothing drawn, nothing to save.
  w->cbDefaultModel->setCurrentIndex(2);
  // The file is not empty, so the refusal can only come from the model's size.
  WriteFile(dir / "big.raw", std::string(1000, '\x7F'));
  chooser.paths.push_back(dir / "big.raw");
  w->bnOpenClick();
  // No box is expected here, and none is checked.
  EXPECT_TRUE(w->shownBitmap().empty());
}

TEST_F(Window, SettingsAreWrittenWhenTheWindowGoesAndReadAtStart) {
  {
    // With two ports listed, the first one is chosen when no ini file exists.
    auto w = Make(true, {"/dev/ttyUSB0", "/dev/ttyUSB1"});
    EXPECT_EQ(w->cbComPort->currentText(), "/dev/ttyUSB0");
    EXPECT_TRUE(w->bnGetScreenShot->isEnabled());
    w->cbComPort->setCurrentIndex(1);
    w->cbBaudRate->setCurrentText("460800");
    w->cbDefaultModel->setCurrentIndex(0);
    // The ini file sits in the program folder.
    EXPECT_EQ(w->iniFileName(), dir / "Snapvale.ini");
  }
  // The window above was destroyed at the end of its block, and that is when the settings are
  // written.
  korvan::IniFile ini;
  ASSERT_TRUE(ini.Load(dir / "Snapvale.ini"));
  EXPECT_EQ(ini.ReadString("General", "ComPort"), "/dev/ttyUSB1");
  EXPECT_EQ(ini.ReadInteger("General", "BaudRate", 0), 460800);
  // The full model name, maker included, is stored, while the box shows it without the maker.
  EXPECT_EQ(ini.ReadString("General", "DefaultModel"), "SAMSUNG SGH-X100");

  auto again = Make(true, {"/dev/ttyUSB0", "/dev/ttyUSB1"});
  EXPECT_EQ(again->cbComPort->currentText(), "/dev/ttyUSB1");
  EXPECT_EQ(again->cbBaudRate->currentText(), "460800");
  EXPECT_EQ(again->cbDefaultModel->currentText(), "SGH-X100");
}

TEST_F(Window, CapturesFromTheSimulatedPhoneAndIgnoresCloseMeanwhile) {
  PhoneOnPty phone;
  ASSERT_TRUE(phone.pty.Start());
  auto w = Make(true, {});
  w->cbComPort->setEditText(QString::fromStdString(phone.pty.slavePath()));  // typed in: ports are paths
  EXPECT_TRUE(w->bnGetScreenShot->isEnabled());
  w->show();
  bool closeTried = false;
  // A zero-delay timer fires only when an event loop runs. click() returns only after the capture
  // ends, so the close attempt happens while the capture waits, and the visible window shows it
  // was refused.
  QTimer::singleShot(0, w.get(), [&] {
    closeTried = true;
    w->close();
  });
  w->bnGetScreenShot->click();
  EXPECT_TRUE(closeTried);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->capturing());
  ASSERT_EQ(w->shownBitmap().width, 128) << w->lbStatus->text().toStdString();
  EXPECT_EQ(w->lbStatus->text(), QString::fromUtf8(text::kDone));
  EXPECT_EQ(w->stModel->text(), "---");
  EXPECT_TRUE(w->bnGetScreenShot->isEnabled());
  EXPECT_FALSE(w->ProgressBar1->isVisible());
  // After a good capture, the raw file no longer exists on the phone.
  EXPECT_FALSE(phone.engine.HasFile("/shots/screenshot.raw"));
  // The environment variable can choose where the window's image is written.
  const char* shot = std::getenv("SNAPVALE_SCREENSHOT");
  w->grab().save(QString::fromLocal8Bit(shot != nullptr ? shot : "/tmp/snapvale-window.png"));
  // Once idle, the window closes normally.
  EXPECT_TRUE(w->close());
}

// A phone that frames its blocks as lines is captured like any other; one whose block header
// cannot be read gets the bad-reply box and shows no picture.
TEST_F(Window, LineFramedBlocksAreCapturedAndAHostileHeaderIsABadReply) {
  PhoneOnPty phone;
  phone.engine.Configure([](sim::PhoneConfig& c) { c.lineBlockHeader = true; });
  ASSERT_TRUE(phone.pty.Start());
  auto w = Make(true, {});
  w->cbComPort->setEditText(QString::fromStdString(phone.pty.slavePath()));
  w->show();
  w->bnGetScreenShot->click();
  ASSERT_EQ(w->shownBitmap().width, 128) << w->lbStatus->text().toStdString();
  EXPECT_EQ(w->lbStatus->text(), QString::fromUtf8(text::kDone));
  EXPECT_TRUE(prompter.boxes.empty()) << prompter.BoxTexts();

  // A fresh window, so no earlier bitmap can hide the width check below.
  auto fresh = Make(true, {});
  fresh->cbComPort->setEditText(QString::fromStdString(phone.pty.slavePath()));
  fresh->show();
  // The fault is added only after the first capture, so that capture is unaffected.
  phone.engine.AddFault({"AT+FSFR", sim::FaultKind::BlockHeader, 0, 3, "+FSFR: 1,\"a,b,"});
  fresh->bnGetScreenShot->click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{text::kBadReply});
  EXPECT_EQ(fresh->shownBitmap().width, 0);
  EXPECT_FALSE(fresh->capturing());
  EXPECT_TRUE(fresh->bnGetScreenShot->isEnabled());
  EXPECT_FALSE(fresh->ProgressBar1->isVisible());
  // After a bad reply, the raw file is still on the phone.
  EXPECT_TRUE(phone.engine.HasFile("/shots/screenshot.raw"));
}

// Clicks on the capture button and Escape given while the capture waits are dropped: none of
// them starts another capture or closes the window once it is over.
TEST_F(Window, InputDuringTheCaptureIsDroppedNotReplayed) {
  PhoneOnPty phone;
  ASSERT_TRUE(phone.pty.Start());
  auto w = Make(true, {});
  w->cbComPort->setEditText(QString::fromStdString(phone.pty.slavePath()));
  w->show();
  // At every step of the wait (the last one included, whose input can only arrive after it),
  // the user clicks the button twice and presses Escape.
  QString postedAt;
  int posts = 0;
  QTimer poster;
  poster.setInterval(0);
  QObject::connect(&poster, &QTimer::timeout, [&] {
    // Posts one batch per change of status text, and only while a capture is running, so each wait
    // step gets exactly one batch.
    if (!w->capturing() || w->lbStatus->text() == postedAt) return;
    postedAt = w->lbStatus->text();
    ++posts;
    const QPointF at = QPointF(w->bnGetScreenShot->rect().center());
    for (int i = 0; i < 2; ++i) {
      // Posted events are queued, and Qt takes ownership of them. They reach the widgets only when
      // the capture's wait processes events.
      QCoreApplication::postEvent(w->bnGetScreenShot, new QMouseEvent(QEvent::MouseButtonPress, at, w->bnGetScreenShot->mapToGlobal(at),
                                                                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
      QCoreApplication::postEvent(w->bnGetScreenShot, new QMouseEvent(QEvent::MouseButtonRelease, at, w->bnGetScreenShot->mapToGlobal(at),
                                                                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    QCoreApplication::postEvent(w.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QCoreApplication::postEvent(w.get(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
  });
  poster.start();
  w->bnGetScreenShot->click();
  poster.stop();
  // Flushes anything still queued, so input that was held back instead of dropped would act now.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // At least four distinct wait steps must have received input.
  EXPECT_GE(posts, 4);
  ASSERT_EQ(w->shownBitmap().width, 128) << w->lbStatus->text().toStdString();
  const auto log = phone.engine.commandLog();
  // Only one ATZ in the phone's log means no posted click started a second capture.
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("ATZ")), 1);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->lbStatus->text(), QString::fromUtf8(text::kDone));

  // Once idle, the same input works again: Escape closes the window.
  QCoreApplication::postEvent(w.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  QCoreApplication::processEvents();
  EXPECT_FALSE(w->isVisible());
}

TEST_F(Window, ThePortBoxShowsAWholeDevicePath) {
  auto w = Make(true, {"/dev/ttyUSB0"});
  w->show();
  QCoreApplication::processEvents();
  QLineEdit* edit = w->cbComPort->lineEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "/dev/ttyUSB0");
  // The text area of the edit, inside its margins, holds the whole path.
  const QMargins m = edit->textMargins();
  const int room = edit->contentsRect().width() - m.left() - m.right() - 4;  // QLineEdit's own 2 px each side
  EXPECT_GE(room, edit->fontMetrics().horizontalAdvance("/dev/ttyUSB0"));
  // The combo box must also end inside its group box.
  EXPECT_LE(w->cbComPort->geometry().right(), w->GroupBox1->contentsRect().right());
}

TEST(WindowBoxes, WithoutAPrompterTheBoxesAreThePlatformOnes) {
  // No screenshot.rxt: the start-up box comes up on screen, owned by the window.
  TempDir dir;
  TMainServices s;
  s.programFolder = dir.path();
  s.listPorts = [] { return std::vector<std::string>{}; };
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* owner = nullptr;
  // Heap-allocated because the constructor shows a modal box and blocks in its event loop. The
  // timer runs inside that loop, finds the box, records what it shows and clicks Ok so
  // construction can finish.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    // The timer keeps polling until the box is the active modal widget.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    timer->stop();
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    owner = box->parentWidget();
    box->button(QMessageBox::Ok)->click();
  });
  timer->start();
  auto w = std::make_unique<TMain>(std::move(s));
  // Deleted once the constructor has returned, since the box it waits for has already been
  // handled.
  delete timer;
  EXPECT_EQ(title, "Snapvale");
  EXPECT_TRUE(text.contains("screenshot.rxt"));
  EXPECT_EQ(icon, QMessageBox::Critical);
  // The box was parented to the window under construction.
  EXPECT_EQ(owner, w.get());
  EXPECT_EQ(w->cbDefaultModel->count(), 0);
}

}  // namespace
}  // namespace snapvale
