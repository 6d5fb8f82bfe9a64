// Phone mode in the whole program: a close of the window while a file goes to the phone, and
// the idle-screen layout sent back to the phone, over both transports.
#include <QProgressBar>
#include <QTreeView>

#include "editors/ui/extra_desktop_editor.h"
#include "phonelink/ui/file_manager_controller.h"
#include "phone_program_fixture.h"

namespace korvan {
namespace {

namespace sim = korvan::sim;

std::string Bytes(std::size_t n, unsigned seed) {
  std::string d(n, '\0');
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<char>(i * 7 + seed);
  return d;
}

class PhoneModeProgram : public testing::PhoneProgramTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Phone mode on the simulated phone's port, over the transport of the test's parameter.
  void OpenPhoneMode() {
    FileManConnectionSettings& c = program->Settings().Record().connection;
    c.portName = pty.slavePath();
    c.blockingTransport = GetParam();
    program->Settings().Record().fileManager.compPath = pc.path();
    program->Settings().Record().fileManager.readFS = false;
    Files().Mode().TogglePhoneMode();
    ASSERT_TRUE(Files().Mode().PhoneMode()) << BoxTexts();
    ASSERT_EQ(Fm().state().BlockingTransport, GetParam());
  }
  FileManagerController& Files() { return program->FileManager(); }
  int RowOf(bool phonePane, const QString& name) {
    const auto& rows = (phonePane ? Files().controls().phoneModel : Files().controls().localModel)->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].FullName() == name) return static_cast<int>(i);
    return -1;
  }
  void SelectPcFiles(const std::vector<QString>& names) {
    QTreeView* v = Files().controls().localFileList;
    Files().Commands().FocusPane(false);
    v->selectionModel()->clearSelection();
    for (const QString& n : names) {
      const int row = RowOf(false, n);
      ASSERT_GE(row, 0) << n.toStdString();
      v->selectionModel()->select(v->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
      v->selectionModel()->setCurrentIndex(v->model()->index(row, 0), QItemSelectionModel::NoUpdate);
    }
  }

  testing::TempDir pc;
};

// The close box while a file overwrites one on the phone: the file finishes whole, the next one
// is not started, and then the program closes.
TEST_P(PhoneModeProgram, ACloseDuringAnOverwriteWaitsForTheFileInTransfer) {
  StartPhone("SGH-X100");
  const std::string old = Bytes(30000, 1), fresh = Bytes(45000, 2);
  phone.PutFile("/Pictures/big.bin", old);
  testing::WriteFile(pc / "big.bin", fresh);
  testing::WriteFile(pc / "next.bin", "next");
  StartProgram();
  OpenPhoneMode();
  Files().Phone().OpenPhoneItem(RowOf(true, "Pictures"));
  ASSERT_EQ(Fm().state().CurrentDir, "/Pictures");
  Files().Local().ListLocalDir();
  SelectPcFiles({"big.bin", "next.bin"});
  bool closeAsked = false, stillOpen = false;
  QObject::connect(Files().controls().transferProgress, &QProgressBar::valueChanged, [&](int v) {
    if (v > 0 && !closeAsked && Fm().state().ReceiveState == kWriting) {
      closeAsked = true;
      Main().close();
      stillOpen = Main().isVisible() && Fm().state().LinkOpen;
    }
  });
  prompter.answers = {id::Yes};
  EXPECT_TRUE(Files().Commands().PaneKey(false, Qt::Key_F5, Qt::NoModifier));
  ASSERT_TRUE(closeAsked);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(phone.GetFile("/Pictures/big.bin").value_or("<missing>"), fresh);
  EXPECT_FALSE(phone.HasFile("/Pictures/next.bin"));
  for (int i = 0; i < 50 && Main().isVisible(); ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(Main().isVisible());
  EXPECT_FALSE(Fm().state().PhoneMode);
  EXPECT_EQ(Fm().state().PhoneBusy, 0);
}

// The editor's upload replaces the phone's layout only once the new one is whole.
TEST_P(PhoneModeProgram, AnIdleLayoutUploadThatFailsLeavesTheOldLayout) {
  testing::WriteFile(home / "idle.rxt",
                     "<extradesktop filename=\"/Pictures/idledisplay.cfg\" size=\"32\">\r\n</extradesktop>\r\n");
  StartPhone("SGH-X100");
  const std::string old = Bytes(32, 9);
  phone.PutFile("/Pictures/idledisplay.cfg", old);
  phone.PutFile("/idledisplay.cfg", "root's own");
  StartProgram();
  OpenPhoneMode();
  ExtraDesktopEditor& editor = program->IdleScreenEditor();
  ASSERT_TRUE(editor.LoadExtraDesktopLayout());
  editor.LoadIdleLayoutBytes(Bytes(32, 4));
  // An early end of the write: the old layout goes back.
  phone.AddFault(sim::Fault("AT+FSFW", sim::FaultKind::EarlyWriteOk, 0));
  editor.ExtraDesktopUploadClick();
  EXPECT_EQ(phone.GetFile("/Pictures/idledisplay.cfg").value_or("<missing>"), old);
  EXPECT_NE(BoxTexts().find("put back"), std::string::npos) << BoxTexts();
  // The link lost after the erase: the old layout waits on the PC.
  phone.AddFault(sim::Fault("AT+FSFW", sim::FaultKind::HangUp));
  editor.ExtraDesktopUploadClick();
  EXPECT_FALSE(phone.HasFile("/Pictures/idledisplay.cfg"));
  EXPECT_EQ(testing::ReadFile(pc / "idledisplay.cfg"), old);
  EXPECT_NE(BoxTexts().find((pc / "idledisplay.cfg").string()), std::string::npos) << BoxTexts();
  EXPECT_EQ(phone.GetFile("/idledisplay.cfg").value_or("<missing>"), "root's own");
}

INSTANTIATE_TEST_SUITE_P(Transports, PhoneModeProgram, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Blocking" : "Threaded"; });

}  // namespace
}  // namespace korvan
