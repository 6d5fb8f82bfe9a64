// The options dialog over a settings record: filled from the live values, written back however
// it closes, ports listed once, and the file-type buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/ui/options_dialog.h"
#include "platform/program_folder.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

struct OptionsFixture {
  testing::TempDir dir;
  Settings settings;
  testing::ScriptedPrompter prompter;
  testing::FakeFileChooser chooser;
  // Counts calls to listPorts, to show the ports are listed only once per dialog.
  int portListings = 0;
  // Every path passed to selectPlayerLibrary, in order.
  std::vector<fs::path> libraries;
  // What selectPlayerLibrary reports; false until a test sets it.
  bool libraryLoads = false;
  std::unique_ptr<OptionsDialog> dialog;

  OptionsFixture() {
    // autoApply starts true so a test can see whether closing the dialog wrote false back.
    settings.global.autoApply = true;
    // A port number and speed of zero mean no stored value, so the dialog must choose defaults.
    settings.connection.portNumber = 0;
    settings.connection.baudRate = 0;
    settings.update.url = "http://127.0.0.1:1/p";
    // The stored password is legacy single-byte text; the dialog shows it converted and must write
    // back the same bytes.
    settings.update.proxyPass = "se\xE9" "cret";  // Windows-1251
    OptionsContext ctx;
    ctx.settings = &settings;
    ctx.chooser = &chooser;
    ctx.prompter = &prompter;
    // Returns two fixed device paths, so the first-port default is known.
    ctx.listPorts = [this] {
      ++portListings;
      return std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyS0"};
    };
    ctx.selectPlayerLibrary = [this](const fs::path& p) {
      libraries.push_back(p);
      return libraryLoads;
    };
    ctx.fileTypes.dataHome = dir / "data";
    ctx.fileTypes.configHome = dir / "config";
    ctx.fileTypes.executable = ExecutablePath();  // this test program stands for Korvan
    // The dialog is made last, once the context is complete; it has no parent widget.
    dialog = std::make_unique<OptionsDialog>(nullptr, ctx);
  }
  const OptionsControls& ui() const { return dialog->controls(); }
  void Open() {
    // Each opening refills the controls from the current settings, so values written by an earlier
    // close are shown again.
    dialog->LoadOptionsDialog();
    // Row 0 is selected so every opening starts on the first page.
    ui().pageList->setCurrentRow(0);
    dialog->show();
  }
};

TEST(OptionsDialogGui, BuiltOnFirstUseAndAClosedUnbuiltDialogChangesNothing) {
  OptionsFixture f;
  EXPECT_EQ(f.dialog->findChild<QListWidget*>(), nullptr);
  // Closing a dialog that was never built must not write its empty controls over the settings.
  f.dialog->reject();
  EXPECT_TRUE(f.settings.global.autoApply);
  EXPECT_EQ(f.dialog->findChild<QListWidget*>(), nullptr);
  // A show builds it as the accessor does.
  f.dialog->show();
  EXPECT_EQ(f.dialog->findChild<QListWidget*>("OptionsPageList"), f.ui().pageList);
  // Exactly one OK button shows the controls were built once, not again on show.
  EXPECT_EQ(f.dialog->findChildren<QPushButton*>("OptionsOkButton").size(), 1);
  f.dialog->hide();
}

TEST(OptionsDialogGui, FilledFromTheValuesAndEveryCloseKeepsTheChanges) {
  OptionsFixture f;
  f.Open();
  EXPECT_TRUE(f.ui().autoApply->isChecked());
  // Nothing stored yet: the first port this system has, not a number that may name none.
  EXPECT_EQ(f.ui().port->currentText(), QStringLiteral("/dev/ttyUSB0"));
  EXPECT_EQ(f.settings.connection.portNumber, 1);  // 0 stands for 1
  // With no stored speed, 115200 is offered.
  EXPECT_EQ(f.ui().speed->currentText(), QStringLiteral("115200"));
  EXPECT_EQ(f.ui().proxyPass->echoMode(), QLineEdit::Password);
  // The legacy bytes are shown as their UTF-8 text.
  EXPECT_EQ(f.ui().proxyPass->text(), QString::fromUtf8("se\xD0\xB9" "cret"));
  EXPECT_EQ(f.ui().port->count(), 2);
  f.ui().pageList->setCurrentRow(3);
  EXPECT_EQ(f.ui().pages->currentWidget()->objectName(), QStringLiteral("OptionsServerPage"));

  f.ui().autoApply->setChecked(false);
  // A COM name gives its number, 123, and leaves the port name empty.
  f.ui().port->setEditText(QStringLiteral("COM123"));
  // Only the leading digits count, so "57600x" gives 57600.
  f.ui().speed->setEditText(QStringLiteral("57600x"));
  f.ui().proxyPort->setText(QStringLiteral("99999"));
  f.ui().useProxy->setChecked(true);
  f.ui().uafam->setChecked(true);
  f.dialog->close();  // the close box
  EXPECT_FALSE(f.settings.global.autoApply);
  EXPECT_EQ(f.settings.connection.portNumber, 123);
  EXPECT_TRUE(f.settings.connection.portName.empty());
  EXPECT_EQ(f.settings.connection.baudRate, 57600);
  EXPECT_EQ(f.settings.update.proxyPort, 0);  // out of range
  EXPECT_TRUE(f.settings.update.useProxy);
  EXPECT_TRUE(f.settings.connection.uafamPaths);
  // The password was not edited, so the same legacy bytes are written back.
  EXPECT_EQ(f.settings.update.proxyPass, "se\xE9" "cret");

  // A device path is kept as the port's name; the ports are listed only the first time.
  f.Open();
  f.ui().port->setEditText(QStringLiteral("/dev/ttyUSB0"));
  f.ui().ok->click();
  EXPECT_EQ(f.settings.connection.portName, "/dev/ttyUSB0");
  // A device path is stored as a name with number 0, so only one of the two fields is set.
  EXPECT_EQ(f.settings.connection.portNumber, 0);
  // Two openings made only one call to listPorts.
  EXPECT_EQ(f.portListings, 1);
  // Text with no digits after COM, or without the COM prefix, gives 0.
  EXPECT_EQ(PortNumberOfText("COM"), 0);
  EXPECT_EQ(PortNumberOfText("ttyS3"), 0);
}

TEST(OptionsDialogGui, AStoredPortIsShownAsItIsAndTheFirstPortOnlyWhenNoneIs) {
  const struct {
    int number;
    const char* name;
    const char* shown;
  } cases[] = {
      {0, "", "/dev/ttyUSB0"},
      {5, "", "COM5"},
      {0, "/dev/ttyACM3", "/dev/ttyACM3"},
      {1, "", "COM1"},
  };
  // Each case gets a fresh fixture, so no case sees an earlier case's write-back.
  for (const auto& c : cases) {
    OptionsFixture f;
    f.settings.connection.portNumber = c.number;
    f.settings.connection.portName = c.name;
    f.Open();
    EXPECT_EQ(f.ui().port->currentText().toStdString(), c.shown) << c.number << " " << c.name;
    f.dialog->close();
    f.Open();  // what the first opening wrote back is shown again
    EXPECT_EQ(f.ui().port->currentText().toStdString(), c.shown) << c.number << " " << c.name;
  }
}

TEST(OptionsDialogGui, PlayerPathsDecideWhetherMelodiesCanPlay) {
  OptionsFixture f;
  // The player only has to be a file that exists; its content is never run here.
  testing::WriteFile(f.dir / "player", "#!/bin/sh\n");
  f.Open();
  f.ui().playerPath->setText(QString::fromStdString((f.dir / "player").string()));
  f.dialog->close();
  EXPECT_TRUE(f.settings.global.melodyPlayerAvailable);
  f.Open();
  f.ui().playerPath->setText(QStringLiteral("/no/such/player"));
  f.dialog->close();
  EXPECT_FALSE(f.settings.global.melodyPlayerAvailable);
  // The library chosen by browsing is selected; it loads, so melodies can play.
  f.Open();
  // Both paths are cleared so availability below can only come from the library.
  f.settings.global.mmfPlayer.clear();
  f.ui().playerPath->clear();
  f.libraryLoads = true;
  // The fake chooser hands back this queued path when the browse button asks.
  f.chooser.paths.push_back(f.dir / "ma3smwemu_gsm.so");
  f.ui().browseLibrary->click();
  ASSERT_FALSE(f.libraries.empty());
  EXPECT_EQ(f.libraries.back(), f.dir / "ma3smwemu_gsm.so");
  EXPECT_TRUE(f.settings.global.melodyPlayerAvailable);
  EXPECT_EQ(f.ui().libraryPath->text().toStdString(), (f.dir / "ma3smwemu_gsm.so").string());
}

TEST(OptionsDialogGui, RegistrationSaysWhatHappened) {
  OptionsFixture f;
  f.Open();
  f.ui().registerTfs->click();
  ASSERT_EQ(f.prompter.boxes.size(), 1u);
  // The low nibble's high half holds the box's icon, which tells success from failure.
  EXPECT_EQ(f.prompter.boxes[0].flags & 0xF0, mb::IconInformation);
  // The TFS button registers only the TFS type; the firmware type's file is not written.
  EXPECT_TRUE(fs::exists(f.dir / "data" / "applications" / "korvan-tfs.desktop"));
  EXPECT_FALSE(fs::exists(f.dir / "data" / "applications" / "korvan-firmware.desktop"));
  fs::remove_all(f.dir / "config");
  // A plain file where the config folder belongs makes the second registration fail.
  testing::WriteFile(f.dir / "config", "not a folder");
  f.ui().registerAll->click();
  ASSERT_EQ(f.prompter.boxes.size(), 2u);
  EXPECT_EQ(f.prompter.boxes[1].flags & 0xF0, mb::IconError);
}

TEST(OptionsDialogGui, RegistrationInstallsTheIconsAndRefusesAMissingProgram) {
  OptionsFixture f;
  std::vector<fs::path> updated;
  OptionsContext ctx;
  ctx.settings = &f.settings;
  ctx.prompter = &f.prompter;
  ctx.listPorts = [] { return std::vector<std::string>{}; };
  ctx.fileTypes.dataHome = f.dir / "data";
  ctx.fileTypes.configHome = f.dir / "config";
  // This program path does not exist, so registration must refuse before writing anything.
  ctx.fileTypes.executable = f.dir / "gone" / "Korvan";
  // Records the folders passed for a MIME database update, if any are.
  ctx.updateMimeDatabase = [&updated](const std::vector<fs::path>& folders) { updated = folders; };
  // A second dialog on its own context shares the fixture's prompter, so its boxes are counted
  // there.
  OptionsDialog missing(nullptr, ctx);
  missing.controls().registerAll->click();
  ASSERT_EQ(f.prompter.boxes.size(), 1u);
  EXPECT_EQ(f.prompter.boxes[0].flags & 0xF0, mb::IconError);
  EXPECT_NE(f.prompter.boxes[0].text.find((f.dir / "gone" / "Korvan").string()), std::string::npos)
      << f.prompter.boxes[0].text;
  // The error must not carry the success wording.
  EXPECT_EQ(f.prompter.boxes[0].text.find("opens them"), std::string::npos);
  EXPECT_FALSE(fs::exists(f.dir / "data"));
  // The MIME database update is not run when registration is refused.
  EXPECT_TRUE(updated.empty());

  // The fixture's dialog names this test program, which exists, so the same button now succeeds.
  f.Open();
  f.ui().registerAll->click();
  ASSERT_EQ(f.prompter.boxes.size(), 2u);
  EXPECT_EQ(f.prompter.boxes[1].flags & 0xF0, mb::IconInformation) << f.prompter.boxes[1].text;
  for (const char* name : {"korvan-firmware", "korvan-tfs"}) {
    // Each icon is a PNG, kFileTypeIconPixels on each side.
    const QImage icon(QString::fromStdString(FileTypeIconPath(f.dir / "data", name).string()), "PNG");
    EXPECT_EQ(icon.size(), QSize(kFileTypeIconPixels, kFileTypeIconPixels)) << name;
  }
  // The two families are told apart by their icons.
  EXPECT_NE(testing::ReadFile(FileTypeIconPath(f.dir / "data", "korvan-firmware")),
            testing::ReadFile(FileTypeIconPath(f.dir / "data", "korvan-tfs")));
}

}  // namespace
}  // namespace korvan
