// Choosing several files at once: the on-screen dialog (driven from a timer while it runs) and
// the one-file answer of choosers that offer no more.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/ui/qt_file_chooser.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

// Runs `answer` on the modal file dialog once it is up.
void WhenTheDialogShows(std::function<void(QFileDialog&)> answer) {
  QTimer::singleShot(0, [answer = std::move(answer)] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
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

TEST_F(QtFileChooserTest, OpenFilesCancelledGivesNone) {
  WhenTheDialogShows([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_TRUE(chooser.OpenFiles(request).empty());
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
