// Phone mode in the main window against the simulated phone on a pseudo-terminal: the panes,
// the keys of both panes, copying with conversions, delete, rename, the preview, the suite
// order dialog, abort, and a phone that stops answering.
#include <QApplication>
#include <QGuiApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/ui/app_title.h"
#include "core/ui/main_window.h"
#include "phonelink/ems_picture.h"
#include "phonelink/phone_names.h"
#include "phonelink/ui/connection_settings.h"
#include "phonelink/ui/connection_settings_controller.h"
#include "phonelink/ui/file_manager_controller.h"
#include "phonelink/ui/suite_order_dialog.h"
#include "pictures/bmp_file.h"
#include "pictures/picture_files.h"
#include "platform/dispatcher.h"
#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/posted_input.h"
#include "support/main_window_probe.h"

namespace korvan {
namespace {

namespace sim = korvan::sim;

const DescriptionLines kProfile = {
    "; phones",
    "<filemanager model=\"SGH-E700\" type=\"plain\" size=\"2000000\" cluster=\"512\">",
    "<dir name=\"/\" alias=\"/\">",
    "<dir name=\"/Pictures\" alias=\"/Pictures\" ext=\"ani\" width=\"16\" height=\"0\" bpp=\"16\" desc=\"Wallpapers\">",
    "<dir name=\"/Ems\" alias=\"/Ems\" ext=\"emsani\" mask=\"image$$\" desc=\"EMS pictures\">",
    "<dir name=\"/Java\" alias=\"/Java\" compile=\"suites.idx\" desc=\"Games\">",
    "<dir name=\"/Other\" alias=\"/Other\" desc=\"Other files\">",
    "</filemanager>",
    "<extradesktop filename=\"/Other/idledisplay.cfg\" size=\"64\">",
    "</extradesktop>",
};

struct CountingPlayer final : MelodyPlayer {
  std::vector<std::string> played;
  bool PlayBuffer(std::span<const std::uint8_t> data, std::string_view kind, std::function<void()>) override {
    played.push_back(std::string(kind) + ":" + std::string(reinterpret_cast<const char*>(data.data()), data.size()));
    return false;
  }
  void Stop() override {}
  bool IsPlaying() const override { return false; }
};

// An image that is modified: closing asks, and the answer is scripted.
struct AskingFirmware final : FirmwareService {
  bool allowClose = true;
  int asked = 0;
  bool CloseFirmware(bool ask) override {
    asked += ask ? 1 : 0;
    return allowClose;
  }
};

class FileManagerGui : public ::testing::Test {
 protected:
  void SetUp() override {
    phone.Configure([](sim::PhoneConfig& c) { c.model = "SGH-E700"; });
    for (const char* f : {"/Pictures", "/Ems", "/Java", "/Other"}) phone.MakeFolder(f);
    ASSERT_TRUE(pty.Start());
    settings.connection.portName = pty.slavePath();
    settings.fileManager.readFS = true;
    settings.fileManager.compPath = pc.path();
    library.files.push_back({"phones.rxt", kProfile, false, false});
    main = std::make_unique<MainWindow>();
    main->resize(900, 600);
    suiteShell = new QDialog(main.get());
    suiteShell->setObjectName("SuiteOrderDialog");
    idleShell = new QDialog(main.get());
    idleShell->setObjectName("ExtraDesktopEditor");
    fm = std::make_unique<FileMan>(dispatcher);
    fm->SetTimeoutMs(1000);
    // The connect path: a connect that fails asks for other settings, and the dialog is
    // cancelled, so the failure ends phone mode.
    Seams seams;
    seams.prompter = &prompter;
    connection = new PhoneConnectionController(*main, *NewConnectionSettingsDialog(main.get()),
                                               {fm.get(), &library, &settings, seams, {}, {}});
    connection->ports = [] { return std::vector<std::string>{}; };
    connection->runDialog = [this](ConnectionSettingsDialog& d) {
      ++dialogShown;
      d.SettingsCancelButton->click();
    };
    FileManagerContext ctx;
    ctx.main = main.get();
    ctx.fm = fm.get();
    ctx.settings = &settings;
    ctx.library = &library;
    ctx.prompter = &prompter;
    ctx.firmware = &firmware;
    ctx.connection = connection;
    ctx.player = &player;
    ctx.playerAvailable = [] { return true; };
    ctx.suiteOrderWindow = suiteShell;
    ctx.extraDesktopWindow = idleShell;
    ctx.runModal = [this](QDialog& d) {
      modalShown.push_back(d.objectName().toStdString());
      if (onModal) onModal(d);
    };
    ctx.workFolder = work.path();
    controller = new FileManagerController(std::move(ctx));
    main->show();
  }
  void TearDown() override {
    if (controller && controller->Mode().PhoneMode()) controller->Mode().CloseFileManager();
    main.reset();
  }

  const FileManagerControls& c() const { return controller->controls(); }
  int RowOf(bool phonePane, const QString& fullName) const {
    const auto& rows = (phonePane ? c().phoneModel : c().localModel)->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].FullName() == fullName) return static_cast<int>(i);
    return -1;
  }
  // Makes the row the only selected one and the pane the focused one.
  void Pick(bool phonePane, const QString& fullName) {
    QTreeView* v = phonePane ? c().phoneFileList : c().localFileList;
    const int row = RowOf(phonePane, fullName);
    ASSERT_GE(row, 0) << fullName.toStdString();
    controller->Commands().FocusPane(phonePane);
    v->selectionModel()->setCurrentIndex(v->model()->index(row, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  void Key(bool phonePane, int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
    EXPECT_TRUE(controller->Commands().PaneKey(phonePane, key, m));
  }
  // Phone mode in /Other, and three PC files of a long copy selected in the PC pane.
  void SelectThreeLongPcFiles() {
    for (const char* n : {"a.bin", "b.bin", "c.bin"}) testing::WriteFile(pc / n, std::string(40000, 'x'));
    controller->Mode().TogglePhoneMode();
    EnterPhoneFolder("Other");
    controller->Local().ListLocalDir();
    controller->Commands().FocusPane(false);
    Key(false, Qt::Key_A, Qt::ControlModifier);
  }

  void EnterPhoneFolder(const QString& name) {
    const int row = RowOf(true, name);
    ASSERT_GE(row, 0) << name.toStdString();
    controller->Phone().OpenPhoneItem(row);
  }
  std::string Texts() const {
    std::string all;
    for (const auto& b : prompter.boxes) all += b.text + "\n";
    return all;
  }

  sim::SimPhone phone;
  sim::PtyPhone pty{phone};
  QueueDispatcher dispatcher;
  Settings settings;
  DescriptionLibrary library;
  testing::ScriptedPrompter prompter;
  CountingPlayer player;
  AskingFirmware firmware;
  testing::TempDir pc, work;
  std::unique_ptr<MainWindow> main;
  QDialog* suiteShell = nullptr;
  QDialog* idleShell = nullptr;
  std::unique_ptr<FileMan> fm;
  PhoneConnectionController* connection = nullptr;
  FileManagerController* controller = nullptr;
  int dialogShown = 0;
  std::vector<std::string> modalShown;
  std::function<void(QDialog&)> onModal;
};

TEST_F(FileManagerGui, PhoneModeShowsBothPanesThePreviewAndThePhoneFolders) {
  testing::WriteFile(pc / "notes.txt", "n");
  controller->Mode().TogglePhoneMode();
  ASSERT_TRUE(controller->Mode().PhoneMode()) << Texts();
  EXPECT_TRUE(c().host->isVisible());
  EXPECT_FALSE(FrameOf(*main).firmwarePanel->isVisible());
  EXPECT_TRUE(c().localFileList->isVisible());
  EXPECT_TRUE(c().phoneFileList->isVisible());
  EXPECT_TRUE(c().preview.previewPanel->isVisible());
  EXPECT_EQ(main->windowTitle(), AppTitleFor({}, "SGH-E700"));
  // The profile's folders, sorted, with their descriptions; the PC folder of the settings.
  const auto& rows = c().phoneModel->Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].name, "Ems");
  EXPECT_EQ(rows[0].column3, "EMS pictures");
  EXPECT_EQ(rows[3].name, "Pictures");
  EXPECT_GE(RowOf(false, "notes.txt"), 0);
  EXPECT_TRUE(c().phoneFreePanel->text().startsWith("Free: "));
  // Into a folder and back up: the folder row is selected again.
  EnterPhoneFolder("Pictures");
  EXPECT_EQ(fm->state().CurrentDir, "/Pictures");
  EXPECT_EQ(c().phoneModel->Rows()[0].kind, kRowUp);
  Key(true, Qt::Key_Backspace);
  EXPECT_EQ(fm->state().CurrentDir, "/");
  EXPECT_EQ(controller->controls().phoneFileList->currentIndex().row(), RowOf(true, "Pictures"));

  // A folder typed into the drive box is listed; a wrong one puts the place back.
  std::filesystem::create_directory(pc / "sub");
  c().driveCombo->lineEdit()->setText(QString::fromStdString((pc / "sub").string()));
  emit c().driveCombo->lineEdit()->returnPressed();
  EXPECT_EQ(controller->Local().Folder(), pc / "sub");
  c().driveCombo->lineEdit()->setText("/no/such/folder");
  emit c().driveCombo->lineEdit()->returnPressed();
  EXPECT_EQ(controller->Local().Folder(), pc / "sub");
  EXPECT_NE(c().driveCombo->currentText(), "/no/such/folder");
  Key(false, Qt::Key_Backspace);
  EXPECT_EQ(controller->Local().Folder(), pc.path());

  main->grab().save(QString::fromStdString((work / "phone_mode.png").string()));
  if (const char* shots = std::getenv("KORVAN_SHOTS"))
    main->grab().save(QString::fromStdString((std::filesystem::path(shots) / "phone_mode.png").string()));

  controller->Mode().TogglePhoneMode();
  EXPECT_FALSE(controller->Mode().PhoneMode());
  EXPECT_FALSE(c().host->isVisible());
}

TEST_F(FileManagerGui, KeysCopyAPictureWithItsConversionBothWaysRenameAndDelete) {
  Bitmap picture(16, 8, 0xF80000);
  for (int x = 0; x < 16; ++x) picture.SetPixel(x, 3, 0x0000F8);
  ASSERT_TRUE(WriteBmp24(pc / "logo.bmp", picture));
  controller->Mode().TogglePhoneMode();
  ASSERT_TRUE(controller->Mode().PhoneMode());
  EnterPhoneFolder("Pictures");
  // F5 in the PC pane: to the phone as a raw picture.
  Pick(false, "logo.bmp");
  Key(false, Qt::Key_F5);
  ASSERT_TRUE(phone.HasFile("/Pictures/logo.ani")) << Texts();
  EXPECT_EQ(phone.GetFile("/Pictures/logo.ani")->size(), 16u * 8 * 2);
  EXPECT_GE(RowOf(true, "logo.ani"), 0);
  // F6 on the phone: renamed there.
  prompter.inputs = {std::string("wall.ani")};
  Pick(true, "logo.ani");
  Key(true, Qt::Key_F6);
  EXPECT_TRUE(phone.HasFile("/Pictures/wall.ani")) << Texts();
  EXPECT_FALSE(phone.HasFile("/Pictures/logo.ani"));
  // F5 on the phone: back to a bitmap on the PC.
  Pick(true, "wall.ani");
  Key(true, Qt::Key_F5);
  ASSERT_TRUE(std::filesystem::exists(pc / "wall.bmp")) << Texts();
  EXPECT_GE(RowOf(false, "wall.bmp"), 0);
  // Its preview, from the PC pane.
  Pick(false, "wall.bmp");
  EXPECT_TRUE(controller->Preview().PreviewShown());
  EXPECT_EQ(controller->Preview().PreviewBitmap().width, 16);
  EXPECT_TRUE(c().preview.savePreviewToPcButton->isEnabled());
  // F8 on the phone with Yes: gone.
  prompter.answers = {id::Yes};
  Pick(true, "wall.ani");
  Key(true, Qt::Key_F8);
  EXPECT_FALSE(phone.HasFile("/Pictures/wall.ani"));
  EXPECT_EQ(RowOf(true, "wall.ani"), -1);
  // F7 makes a PC folder; the phone pane has none to make.
  prompter.inputs = {std::string("Saved")};
  controller->Commands().FocusPane(false);
  Key(false, Qt::Key_F7);
  EXPECT_TRUE(std::filesystem::is_directory(pc / "Saved"));
  EXPECT_FALSE(c().newLocalFolderButton->isEnabled() && controller->Commands().PhonePaneFocused());
  // F9 on the phone reads the folder anew: a file the phone gained shows.
  phone.PutFile("/Pictures/new.ani", std::string(64, '\0'));
  controller->Commands().FocusPane(true);
  Key(true, Qt::Key_F9);
  EXPECT_GE(RowOf(true, "new.ani"), 0);
}

TEST_F(FileManagerGui, EmsPictureIsPreviewedFromThePhoneWhenDoubleClicked) {
  Bitmap frame(8, 8, 0xFFFFFF);
  frame.SetPixel(2, 2, 0);
  const EmsEncodeResult ems = EncodeEmsPicture({frame}, "dot", {128, 128});
  phone.PutFile("/Ems/image00.ani", ems.bytes);
  controller->Mode().TogglePhoneMode();
  EnterPhoneFolder("Ems");
  const int row = RowOf(true, "image00.ani");
  ASSERT_GE(row, 0);
  Pick(true, "image00.ani");
  EXPECT_FALSE(controller->Preview().PreviewShown());  // single clicks do not fetch with the preview switch off
  controller->Commands().PhoneFileListDblClick(row);
  ASSERT_TRUE(controller->Preview().PreviewShown());
  EXPECT_EQ(controller->Preview().PreviewBitmap(), frame);
  EXPECT_EQ(c().preview.previewNameEdit->text(), "image00.ani");
}

TEST_F(FileManagerGui, SuiteOrderDialogReordersTheIndex) {
  phone.PutFile("/Java/chess_suite.jad", "c");
  phone.PutFile("/Java/game_suite.jad", "g");
  controller->Mode().TogglePhoneMode();
  EnterPhoneFolder("Java");
  prompter.answers = {id::Yes};
  std::vector<std::string> shown;
  onModal = [&](QDialog&) {
    SuiteOrderDialog& d = *controller->Commands().SuiteOrder();
    for (int i = 0; i < d.suiteList->count(); ++i) shown.push_back(d.suiteList->item(i)->text().toStdString());
    d.suiteList->setCurrentRow(1);
    d.suiteUpButton->click();
  };
  controller->Commands().ReorderJavaSuites();
  EXPECT_EQ(shown, (std::vector<std::string>{"chess", "game"}));
  std::vector<std::string> names;
  for (const SuiteRecord& r : ParseSuiteIndex(phone.GetFile("/Java/suites.idx").value_or(""), false))
    names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"game_", "chess_"}));
}

TEST_F(FileManagerGui, IdleScreenLayoutIsFetchedBeforeTheEditorOpens) {
  phone.PutFile("/Other/idledisplay.cfg", "LAYOUT");
  controller->Mode().OpenExtraDesktopEditor();  // phone mode off: the editor opens, nothing is fetched
  EXPECT_EQ(modalShown, std::vector<std::string>{"ExtraDesktopEditor"});
  EXPECT_FALSE(controller->Mode().IdleUploadEnabled());
  controller->Mode().TogglePhoneMode();
  EnterPhoneFolder("Other");
  controller->Commands().PhoneFileListDblClick(RowOf(true, "idledisplay.cfg"));
  EXPECT_EQ(modalShown.size(), 2u);
  EXPECT_EQ(controller->Mode().IdleLayoutBytes(), "LAYOUT");
  EXPECT_TRUE(controller->Mode().IdleUploadEnabled());
  EXPECT_EQ(fm->state().CurrentDir, "/Other");
}

TEST_F(FileManagerGui, AbortDuringALongCopyStopsAfterTheFileInTransfer) {
  SelectThreeLongPcFiles();
  bool sawAbort = false;
  // The abort button is pressed from inside the transfer's own event pumps.
  QObject::connect(c().transferProgress, &QProgressBar::valueChanged, [&](int v) {
    if (v > 0 && c().abortTransferButton->isVisible() && !sawAbort) {
      sawAbort = true;
      controller->Mode().TogglePhoneMode();  // refused while the transfer runs
      controller->Mode().CloseFileManagerClick();
      c().abortTransferButton->click();
    }
  });
  Key(false, Qt::Key_F5);
  EXPECT_TRUE(sawAbort);
  EXPECT_TRUE(controller->Mode().PhoneMode());
  EXPECT_TRUE(phone.HasFile("/Other/a.bin"));
  EXPECT_FALSE(phone.HasFile("/Other/b.bin"));
  EXPECT_FALSE(c().abortTransferButton->isVisible());
  EXPECT_TRUE(c().localPanel->isEnabled());
  EXPECT_EQ(fm->state().PhoneBusy, 0);
}

// Escape, and a click on Abort as the window system gives it, stop a long copy as the button
// does; a click elsewhere given meanwhile does not run afterwards.
class FileManagerStop : public FileManagerGui {
 protected:
  void StopALongCopyWith(void (*stop)(const FileManagerControls&)) {
    SelectThreeLongPcFiles();
    int refreshes = 0;
    QObject::connect(c().refreshPaneButton, &QPushButton::clicked, [&] { ++refreshes; });
    bool posted = false;
    auto poster = QObject::connect(c().transferProgress, &QProgressBar::valueChanged, [&](int v) {
      if (v > 0 && c().abortTransferButton->isVisible() && !posted) {
        posted = true;
        testing::PostClick(c().refreshPaneButton);
        stop(c());
      }
    });
    Key(false, Qt::Key_F5);
    QObject::disconnect(poster);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(phone.HasFile("/Other/a.bin"));
    EXPECT_FALSE(phone.HasFile("/Other/c.bin"));
    EXPECT_EQ(refreshes, 0);
    EXPECT_FALSE(c().abortTransferButton->isVisible());
    EXPECT_EQ(fm->state().PhoneBusy, 0);
  }
};

TEST_F(FileManagerStop, EscapeStopsALongCopy) {
  StopALongCopyWith([](const FileManagerControls& w) { testing::PostKey(w.localFileList, Qt::Key_Escape); });
}

TEST_F(FileManagerStop, AClickOnAbortStopsALongCopy) {
  StopALongCopyWith([](const FileManagerControls& w) { testing::PostClick(w.abortTransferButton); });
}

TEST_F(FileManagerGui, APhoneThatStopsAnsweringLeavesTheProgramUsableWithAMessage) {
  testing::WriteFile(pc / "a.bin", std::string(3000, 'y'));
  controller->Mode().TogglePhoneMode();
  EnterPhoneFolder("Other");
  phone.AddFault(sim::Fault("", sim::FaultKind::Silence, 0, 0, {}, -1));
  Pick(false, "a.bin");
  Key(false, Qt::Key_F5);
  EXPECT_NE(Texts().find("link to the phone was lost"), std::string::npos) << Texts();
  // The reconnect found no phone either: the settings were offered (and cancelled), phone mode
  // is off and the window is as before.
  EXPECT_EQ(dialogShown, 1);
  EXPECT_FALSE(controller->Mode().PhoneMode());
  EXPECT_FALSE(c().host->isVisible());
  EXPECT_TRUE(FrameOf(*main).mainMenu->isEnabled());
  EXPECT_EQ(fm->state().PhoneBusy, 0);
}

TEST_F(FileManagerGui, LinkLossDuringAListingReconnectsAndThePanesStayUsable) {
  controller->Mode().TogglePhoneMode();
  ASSERT_TRUE(controller->Mode().PhoneMode());
  EnterPhoneFolder("Java");  // from the listings the free space was counted with
  phone.AddFault(sim::Fault("AT+FSDL", sim::FaultKind::Silence));
  controller->Commands().FocusPane(true);
  Key(true, Qt::Key_F9);
  EXPECT_NE(Texts().find("link to the phone was lost"), std::string::npos) << Texts();
  // The phone answers again: the reconnect has put phone mode back at the top folder.
  EXPECT_TRUE(controller->Mode().PhoneMode());
  EXPECT_EQ(fm->state().CurrentDir, "/");
  EXPECT_EQ(fm->state().PhoneBusy, 0);
  EnterPhoneFolder("Java");
  EXPECT_EQ(fm->state().CurrentDir, "/Java");
}

TEST_F(FileManagerGui, AnImageThatMayNotCloseKeepsPhoneModeOff) {
  firmware.allowClose = false;
  controller->Mode().TogglePhoneMode();
  EXPECT_EQ(firmware.asked, 1);
  EXPECT_FALSE(controller->Mode().PhoneMode());
  EXPECT_FALSE(c().host->isVisible());
  EXPECT_TRUE(phone.commandLog().empty());
}

TEST_F(FileManagerGui, PreviewBrightnessAndSavingToThePcAndThePhone) {
  ASSERT_TRUE(WriteBmp24(pc / "face.bmp", Bitmap(4, 2, 0xC86400)));
  controller->Mode().TogglePhoneMode();
  EnterPhoneFolder("Other");
  Pick(false, "face.bmp");
  ASSERT_TRUE(controller->Preview().PreviewShown());
  c().preview.previewBrightnessCombo->setCurrentText("150%");
  EXPECT_EQ(controller->Preview().PreviewBitmap().Pixel(0, 0), 0xFF9600u);
  c().preview.previewBrightnessCombo->setCurrentText("abc");
  EXPECT_EQ(controller->Preview().PreviewBitmap().Pixel(0, 0), 0xFF9600u);
  // Enter writes the brightness in force back as "N%", and the list keeps its items.
  const int items = c().preview.previewBrightnessCombo->count();
  c().preview.previewBrightnessCombo->setFocus();
  c().preview.previewBrightnessCombo->lineEdit()->setText("900");
  QTest::keyClick(c().preview.previewBrightnessCombo->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(c().preview.previewBrightnessCombo->currentText(), "500%");
  EXPECT_EQ(c().preview.previewBrightnessCombo->count(), items);
  c().preview.previewBrightnessCombo->setCurrentText("150%");
  // A changed picture cannot become a JPEG; as a bitmap it is written brightened.
  c().preview.previewNameEdit->setText("face2.jpg");
  c().preview.savePreviewToPcButton->click();
  EXPECT_FALSE(std::filesystem::exists(pc / "face2.jpg"));
  ASSERT_FALSE(prompter.boxes.empty());
  EXPECT_EQ(prompter.boxes.back().flags & mb::IconMask, mb::IconError);
  c().preview.previewNameEdit->setText("face2.BMP");
  c().preview.savePreviewToPcButton->click();
  ASSERT_TRUE(std::filesystem::exists(pc / "face2.bmp")) << Texts();
  Bitmap saved;
  ASSERT_EQ(LoadPictureFile(saved, pc / "face2.bmp").outcome, PictureLoad::Loaded);
  EXPECT_EQ(saved.Pixel(3, 1), 0xFF9600u);
  // Names with separators or dots alone are refused.
  for (const char* bad : {"../x.bmp", "a/b.bmp", "..", "."}) {
    c().preview.previewNameEdit->setText(bad);
    c().preview.savePreviewToPcButton->click();
  }
  EXPECT_FALSE(std::filesystem::exists(pc.path().parent_path() / "x.bmp"));
  // To the phone: as a bitmap again, under a phone name.
  c().preview.previewNameEdit->setText("face on phone.bmp");
  c().preview.savePreviewToPhoneButton->click();
  ASSERT_TRUE(phone.HasFile("/Other/face on phone.bmp")) << Texts();
  EXPECT_EQ(*phone.GetFile("/Other/face on phone.bmp"), testing::ReadFile(pc / "face2.bmp"));
  EXPECT_GE(RowOf(true, "face on phone.bmp"), 0);
}

// The pane shows /Other while the phone's own folder is still "/": the preview's file goes to
// /Other, and the root's file of the same name is left alone, also when the write fails.
TEST_F(FileManagerGui, PreviewToThePhoneReplacesOnlyTheShownFolderFile) {
  ASSERT_TRUE(WriteBmp24(pc / "face.bmp", Bitmap(4, 2, 0xC86400)));
  const std::string face = testing::ReadFile(pc / "face.bmp");
  phone.PutFile("/keep.bmp", "root file");
  phone.PutFile("/Other/keep.bmp", "old");
  controller->Mode().TogglePhoneMode();
  EnterPhoneFolder("Other");
  Pick(false, "face.bmp");
  ASSERT_TRUE(controller->Preview().PreviewShown());
  c().preview.previewNameEdit->setText("keep.bmp");
  // The phone ends the write early: the old file comes back.
  phone.AddFault(sim::Fault("AT+FSFW", sim::FaultKind::EarlyWriteOk, 0));
  prompter.answers = {id::Yes};
  c().preview.savePreviewToPhoneButton->click();
  EXPECT_EQ(*phone.GetFile("/Other/keep.bmp"), "old");
  EXPECT_NE(Texts().find("put back"), std::string::npos) << Texts();
  prompter.answers = {id::Yes};
  c().preview.savePreviewToPhoneButton->click();
  EXPECT_EQ(*phone.GetFile("/keep.bmp"), "root file");
  EXPECT_EQ(*phone.GetFile("/Other/keep.bmp"), face);
  EXPECT_EQ(fm->state().PhoneBusy, 0);
}

// A folder the phone refuses to list: the pane and its folder stay as they were, and the user
// is told; the next good read shows the folder.
TEST_F(FileManagerGui, ARefusedListingLeavesThePaneAndItsFolder) {
  settings.fileManager.readFS = false;  // no listing read ahead at connect
  phone.PutFile("/Java/game.jad", "jad");
  controller->Mode().TogglePhoneMode();
  const int rowsAtTop = c().phoneModel->rowCount();
  phone.AddFault(sim::Fault("AT+FSDL", sim::FaultKind::CmeError, 2001));
  EnterPhoneFolder("Java");
  EXPECT_EQ(fm->state().CurrentDir, "/");
  EXPECT_EQ(c().phonePathPanel->text(), " /");
  EXPECT_EQ(c().phoneModel->rowCount(), rowsAtTop);
  EXPECT_GE(RowOf(true, "Java"), 0);
  EXPECT_NE(Texts().find("did not list the folder /Java"), std::string::npos) << Texts();
  EnterPhoneFolder("Java");
  EXPECT_EQ(fm->state().CurrentDir, "/Java");
  EXPECT_GE(RowOf(true, "game.jad"), 0);
  // Read again (F9) and refused: the rows stay.
  phone.AddFault(sim::Fault("AT+FSDL", sim::FaultKind::BareError));
  controller->Commands().FocusPane(true);
  Key(true, Qt::Key_F9);
  EXPECT_GE(RowOf(true, "game.jad"), 0);
  EXPECT_EQ(fm->state().CurrentDir, "/Java");
  EXPECT_TRUE(controller->Mode().PhoneMode());
}

TEST_F(FileManagerGui, SuiteOrderDialogHandsBackTheShownOrderAndTheNamesAsGiven) {
  QDialog shell;
  SuiteOrderDialog d(&shell);
  d.Load({"game_", "chess_", "plain"});
  ASSERT_EQ(d.suiteList->count(), 3);
  EXPECT_EQ(d.suiteList->item(0)->text(), "game");
  EXPECT_EQ(d.suiteList->item(2)->text(), "plain");
  d.suiteList->setCurrentRow(1);
  d.suiteUpButton->click();
  EXPECT_EQ(d.suiteList->currentRow(), 0);
  d.suiteList->setCurrentRow(1);
  d.suiteDownButton->click();
  // Closed with the window's close box: the shown order all the same.
  shell.reject();
  EXPECT_EQ(d.Result(), (std::vector<std::string>{"chess_", "plain", "game_"}));
  d.suiteList->setCurrentRow(2);
  for (int i = 0; i < 3; ++i) d.suiteRemoveButton->click();
  EXPECT_TRUE(d.Result().empty());
  d.suiteRemoveButton->click();  // nothing left: nothing happens
  EXPECT_EQ(shell.width(), 210);
  EXPECT_EQ(shell.height(), 287);
  // The boxes are the ones asked for (customised hints), not defaults that a window manager
  // fills with more boxes.
  const Qt::WindowFlags flags = shell.windowFlags();
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
  EXPECT_EQ(flags & kSuiteOrderWindowFlags, kSuiteOrderWindowFlags);
  for (Qt::WindowType hint : {Qt::CustomizeWindowHint, Qt::WindowTitleHint, Qt::WindowCloseButtonHint})
    EXPECT_TRUE(flags.testFlag(hint)) << hint;
  for (Qt::WindowType hint : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                              Qt::WindowContextHelpButtonHint, Qt::WindowFullscreenButtonHint})
    EXPECT_FALSE(flags.testFlag(hint)) << hint;
  // On an X server the window manager is told so: the Motif hints offer neither box.
  if (QGuiApplication::platformName() == QLatin1String("xcb") && testing::HaveProgram("xprop")) {
    shell.show();
    QApplication::processEvents();
    std::string out;
    ASSERT_EQ(testing::RunCommand("xprop -id " + std::to_string(shell.winId()) + " _MOTIF_WM_HINTS", &out), 0);
    unsigned long hintFlags = 0, functions = 0, decorations = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = %lx, %lx, %lx", &hintFlags, &functions,
                          &decorations), 3)
        << out;
    EXPECT_EQ(functions & (0x01 | 0x08 | 0x10), 0u) << out;    // all, minimise, maximise
    EXPECT_EQ(decorations & (0x01 | 0x20 | 0x40), 0u) << out;  // all, minimise box, maximise box
    EXPECT_NE(functions & 0x20, 0u) << out;                     // close
    if (const char* shot = std::getenv("KORVAN_SCREENSHOT")) {
      EXPECT_TRUE(shell.grab().save(QString::fromLocal8Bit(shot), "PNG"));
    }
    shell.hide();
  }
}

}  // namespace
}  // namespace korvan
