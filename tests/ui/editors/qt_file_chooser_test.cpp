// The file chooser: the on-screen dialog (driven from a timer while it runs), several files at
// once, the chosen filter, the folder remembered per kind of file, and the scripted stand-in.
#include <QApplication>
#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QListView>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/ui/qt_file_chooser.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/modal_wait.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

// Runs `answer` on the modal file dialog once it is up.
void WhenTheDialogShows(std::function<void(QFileDialog&)> answer) {
  testing::WhenModalUp([answer = std::move(answer)](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    answer(*dialog);
  });
}

class QtFileChooserTest : public ::testing::Test {
 protected:
  QtFileChooserTest() {
    testing::WriteFile(dir / "frame_1.bmp", "BM");
    testing::WriteFile(dir / "frame_2.bmp", "BM");
    request.title = "Import frames";
    request.filter = "Pictures (*.bmp);;All files (*)";
    request.initialFolder = dir.path();
  }
  testing::TempDir dir;
  FileDialogRequest request;
  QtFileChooser chooser;
};

TEST_F(QtFileChooserTest, OpenFilesGivesEveryChosenFile) {
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  WhenTheDialogShows([&](QFileDialog& dialog) {
    mode = dialog.fileMode();
    dialog.selectFile(QStringLiteral("\"frame_1.bmp\" \"frame_2.bmp\""));
    static_cast<QDialog&>(dialog).accept();  // QFileDialog's own accept checks the files
  });
  std::vector<fs::path> files = chooser.OpenFiles(request);
  EXPECT_EQ(mode, QFileDialog::ExistingFiles);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<fs::path>{dir / "frame_1.bmp", dir / "frame_2.bmp"}));
}

// The dialog's own delete question is the program's box: the program's title, not the dialog's.
TEST_F(QtFileChooserTest, TheDialogsOwnBoxesCarryTheProgramsTitle) {
  QtFileChooser titled({}, nullptr, [] { return QStringLiteral("Korvan"); });
  QString boxTitle;
  bool asked = false;
  WhenTheDialogShows([&](QFileDialog& dialog) {
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 400 && view->model()->rowCount(view->rootIndex()) < 2; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(5);
    }
    // As the list's context menu does: the file selected, the action enabled for it.
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
      const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
      if (index.data().toString() == QStringLiteral("frame_1.bmp"))
        view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    auto* remove = dialog.findChild<QAction*>(QStringLiteral("qt_delete_action"));
    ASSERT_NE(remove, nullptr);
    remove->setEnabled(true);
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box != nullptr) {
        asked = true;
        boxTitle = box->windowTitle();
        if (QAbstractButton* no = box->button(QMessageBox::No)) no->click();  // the file stays
        else box->reject();
      }
    });
    remove->trigger();
    dialog.reject();
  });
  titled.OpenFile(request);
  EXPECT_TRUE(asked);
  EXPECT_EQ(boxTitle, QStringLiteral("Korvan"));
  EXPECT_TRUE(fs::exists(dir / "frame_1.bmp"));
}

TEST_F(QtFileChooserTest, OpenFilesCancelledGivesNone) {
  WhenTheDialogShows([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_TRUE(chooser.OpenFiles(request).empty());
}

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

TEST_F(QtFileChooserTest, SaveFileChoiceReportsTheChosenFilter) {
  request.title = "Export";
  request.filter = "Bitmap (*.bmp);;Raw (*.raw);;All files (*)";
  WhenTheDialogShows([&](QFileDialog& dialog) {
    dialog.selectNameFilter(QStringLiteral("Raw (*.raw)"));
    dialog.selectFile(QStringLiteral("picture.raw"));
    static_cast<QDialog&>(dialog).accept();
  });
  const std::optional<FileChoice> choice = chooser.SaveFileChoice(request);
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->path, dir / "picture.raw");
  EXPECT_EQ(choice->filterIndex, 1);
}

// Each dialog of a kind starts where the last one of that kind chose; a folder the caller
// names wins while it exists.
TEST_F(QtFileChooserTest, DialogsStartInTheFolderLastUsedForTheirKind) {
  testing::TempDir pictures;
  testing::TempDir other;
  testing::WriteFile(pictures / "a.bmp", "BM");
  auto startsIn = [&](const std::string& kind, fs::path initial) {
    FileDialogRequest r = request;
    r.kind = kind;
    r.initialFolder = std::move(initial);
    QString started;
    WhenTheDialogShows([&](QFileDialog& dialog) {
      started = dialog.directory().absolutePath();
      dialog.setDirectory(Q(pictures.path()));
      dialog.selectFile(QStringLiteral("a.bmp"));
      static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(chooser.OpenFile(r), pictures / "a.bmp");
    return started.toStdString();
  };
  startsIn("picture", {});
  EXPECT_EQ(chooser.LastFolder("picture"), pictures.path());
  EXPECT_EQ(startsIn("picture", {}), pictures.path().string());
  EXPECT_EQ(startsIn("picture", dir / "gone"), pictures.path().string());  // a missing folder does not count
  EXPECT_EQ(startsIn("picture", other.path()), other.path().string());      // the caller's folder wins
  EXPECT_NE(startsIn("firmware", {}), pictures.path().string());            // another kind: its own memory
  EXPECT_TRUE(chooser.LastFolder("melody").empty());
}

// The replace question is one of the program's boxes (its caption and sound), and No keeps the
// dialog open.
TEST_F(QtFileChooserTest, ReplacingAFileAsksThroughThePrompter) {
  testing::ScriptedPrompter prompter;
  QtFileChooser asking({}, &prompter);
  request.title = "Save firmware";
  request.confirmOverwrite = true;
  prompter.answers = {id::No, id::Yes};
  bool openAfterNo = false;
  WhenTheDialogShows([&](QFileDialog& dialog) {
    dialog.selectFile(QStringLiteral("frame_1.bmp"));
    static_cast<QDialog&>(dialog).accept();
    openAfterNo = dialog.isVisible() && dialog.result() != QDialog::Accepted;
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_EQ(asking.SaveFile(request), dir / "frame_1.bmp");
  EXPECT_TRUE(openAfterNo);
  ASSERT_EQ(prompter.boxes.size(), 2u);
  EXPECT_NE(prompter.boxes[0].text.find("\"frame_1.bmp\" already exists"), std::string::npos);
  EXPECT_EQ(prompter.boxes[0].caption, "");  // the program's title goes in
  EXPECT_EQ(prompter.boxes[0].flags, mb::YesNo | mb::IconWarning);

  // A new name, or a dialog told not to ask, asks nothing.
  request.confirmOverwrite = false;
  WhenTheDialogShows([&](QFileDialog& dialog) {
    dialog.selectFile(QStringLiteral("frame_2.bmp"));
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_EQ(asking.SaveFile(request), dir / "frame_2.bmp");
  EXPECT_EQ(prompter.boxes.size(), 2u);
}

TEST_F(QtFileChooserTest, ATypedNameThatIsNotThereIsSaidInTheProgramsBox) {
  testing::ScriptedPrompter prompter;
  QtFileChooser asking({}, &prompter);
  bool stillOpen = false;
  WhenTheDialogShows([&](QFileDialog& dialog) {
    dialog.selectFile(QStringLiteral("frame_9.bmp"));
    static_cast<QDialog&>(dialog).accept();
    stillOpen = dialog.isVisible();
    dialog.reject();
  });
  EXPECT_FALSE(asking.OpenFile(request).has_value());
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_NE(prompter.boxes[0].text.find("\"frame_9.bmp\" was not found"), std::string::npos);
  EXPECT_EQ(prompter.boxes[0].caption, "");
}

TEST(FileChooserSaveChoice, TheFakeAndTheDefaultReportTheirIndex) {
  testing::FakeFileChooser fake;
  fake.paths = {fs::path("/out/a.raw"), std::nullopt, fs::path("/out/b.bmp")};
  fake.filterIndexes = {2, 1};
  EXPECT_EQ(fake.SaveFileChoice({})->filterIndex, 2);
  EXPECT_FALSE(fake.SaveFileChoice({}).has_value());  // cancelled: its index is used up
  const std::optional<FileChoice> last = fake.SaveFileChoice({});
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->path, "/out/b.bmp");
  EXPECT_EQ(last->filterIndex, 0);

  // A chooser without filters of its own answers with the first one.
  struct PathOnly : FileChooser {
    std::optional<fs::path> OpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<fs::path> SaveFile(const FileDialogRequest&) override { return fs::path("/out/c.bmp"); }
    std::optional<fs::path> ChooseFolder(const FileDialogRequest&) override { return std::nullopt; }
  } pathOnly;
  const std::optional<FileChoice> c = pathOnly.SaveFileChoice({});
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->path, "/out/c.bmp");
  EXPECT_EQ(c->filterIndex, 0);
}

TEST(FileChooserOpenFiles, AOneFileChooserAnswersWithItsOneFile) {
  testing::FakeFileChooser oneAtATime;
  oneAtATime.paths = {fs::path("/pictures/a.bmp"), std::nullopt};
  EXPECT_EQ(oneAtATime.OpenFiles({}), (std::vector<fs::path>{"/pictures/a.bmp"}));
  EXPECT_TRUE(oneAtATime.OpenFiles({}).empty());  // cancelled
  EXPECT_EQ(oneAtATime.requests.size(), 2u);
}

}  // namespace
}  // namespace korvan
