// Snapvale as main() builds it, over a program folder in a fresh KORVAN_HOME: capture the screen of
// the simulated phone on a pseudo-terminal, save it as BMP, and read the file's pixels back.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>

#include "app/snapvale/snapvale_program.h"
#include "pictures/bmp_file.h"
#include "platform/bytes.h"
#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"
#include "simphone/test_frame.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/modal_wait.h"

namespace snapvale {
namespace {

namespace sim = korvan::sim;

TEST(SnapvaleRoad, CaptureFromThePhoneThenSaveTheBitmap) {
  korvan::testing::TempDir home;
  korvan::testing::WriteFile(home / "screenshot.rxt",
                             "<screenshot>\n<phone model=\"SAMSUNG SGH-X100\" path=\"/shots\" width=\"128\" "
                             "height=\"160\" bpp=\"16\">\n</screenshot>\n");
  qputenv("KORVAN_HOME", QByteArray::fromStdString(home.path().string()));
  sim::SimPhone phone;
  phone.Configure([](sim::PhoneConfig& c) {
    c.model = "SAMSUNG SGH-X100";
    c.screenshotFolder = "/shots";
    c.screenFrame = sim::MakeTestFrame(128, 160, 16);
  });
  phone.MakeFolder("/shots");
  sim::PtyPhone pty(phone);
  ASSERT_TRUE(pty.Start());

  korvan::testing::ScriptedPrompter prompter;
  korvan::testing::FakeFileChooser chooser;
  TMainServices services = ProgramServices();
  EXPECT_EQ(services.programFolder, home.path());
  services.listPorts = [&] { return std::vector<std::string>{pty.slavePath()}; };
  services.prompter = &prompter;
  services.chooser = &chooser;
  auto window = MakeSnapvale(std::move(services));
  window->show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(window->bnGetScreenShot->isEnabled());
  window->bnGetScreenShot->click();
  ASSERT_EQ(window->shownBitmap().width, 128) << (prompter.boxes.empty() ? "" : prompter.boxes[0].text);

  chooser.paths.push_back(home / "shot.bmp");
  window->bnSaveClick();
  ASSERT_TRUE(prompter.boxes.empty()) << prompter.boxes[0].text;
  const std::string bytes = korvan::testing::ReadFile(home / "shot.bmp");
  const korvan::BmpDecodeResult read = korvan::DecodeBmp(korvan::AsBytes(bytes));
  ASSERT_TRUE(read.status.ok) << read.status.message;
  ASSERT_EQ(read.bitmap.width, 128);
  ASSERT_EQ(read.bitmap.height, 160);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{100, 7}, std::pair{0, 159}, std::pair{127, 80}}) {
    const sim::PatternPixel p = sim::PatternAt(x, y, 128, 160);
    const std::uint32_t want = (((p.r6 >> 1) << 3) << 16) | ((p.g6 << 2) << 8) | ((p.b6 >> 1) << 3);
    EXPECT_EQ(read.bitmap.Pixel(x, y), want) << x << "," << y;
  }
  window.reset();
  qunsetenv("KORVAN_HOME");
}

// The texts of a modal window: its title, its labels (a box's text), its buttons and the column
// titles of its file list.
struct ShownTexts {
  QString title;
  QStringList labels;
  QStringList buttons;
  QStringList tips;  // of the tool buttons
  QStringList columns;
};

ShownTexts TextsOf(QWidget& window) {
  ShownTexts shown;
  shown.title = window.windowTitle();
  for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
    if (auto* label = window.findChild<QLabel*>(QString::fromLatin1(name))) shown.labels << label->text();
  if (auto* box = qobject_cast<QMessageBox*>(&window)) shown.labels << box->text();
  if (auto* buttons = window.findChild<QDialogButtonBox*>())
    for (QAbstractButton* button : buttons->buttons()) shown.buttons << button->text();
  for (const char* name :
       {"backButton", "forwardButton", "toParentButton", "newFolderButton", "listModeButton", "detailModeButton"})
    if (auto* button = window.findChild<QToolButton*>(QString::fromLatin1(name))) shown.tips << button->toolTip();
  if (auto* tree = window.findChild<QTreeView*>(QStringLiteral("treeView")))
    for (int column = 0; column < tree->model()->columnCount(); ++column)
      shown.columns << tree->model()->headerData(column, Qt::Horizontal).toString();
  return shown;
}

// The type column of the file list's row `name`, once the list has it ("" when it never comes).
QString TypeShownFor(QFileDialog& dialog, const QString& name) {
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (tree == nullptr) return {};
  for (int i = 0; i < 2000; ++i) {
    const QModelIndex root = tree->rootIndex();
    for (int row = 0; row < tree->model()->rowCount(root); ++row)
      if (tree->model()->index(row, 0, root).data().toString() == name)
        return tree->model()->index(row, 2, root).data().toString();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(5);
  }
  return {};
}

// Runs `look` on the modal window once it is up, then closes that window.
void WhenModalShows(std::function<void(QWidget&)> look) {
  korvan::testing::WhenModalUp([look = std::move(look)](QWidget* modal) {
    look(*modal);
    if (auto* dialog = qobject_cast<QDialog*>(modal); dialog != nullptr && dialog->isVisible()) dialog->reject();
  });
}

// The toolkit's dialogs that Snapvale opens speak Russian, as its window does, once the toolkit's
// own translation is loaded as main() loads it: labels, buttons, tool tips, columns, a folder's
// type and the question about a file that is there.
TEST(SnapvaleRoad, TheOpenAndSaveDialogsSpeakRussian) {
  korvan::testing::TempDir home;
  korvan::testing::WriteFile(home / "screenshot.rxt",
                             "<screenshot>\n<phone model=\"SGH-X100\" path=\"/\" width=\"128\" "
                             "height=\"160\" bpp=\"16\">\n</screenshot>\n");
  korvan::testing::WriteFile(home / "shot.bmp", "BM");
  std::filesystem::create_directory(home / "frames");
  qputenv("KORVAN_HOME", QByteArray::fromStdString(home.path().string()));
  ToolkitTranslation translator;
  ASSERT_TRUE(translator.Load()) << "scripts/install-deps.sh installs qt6-translations-l10n";
  ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
  // The other tests of this process see the toolkit's texts as they are.
  const std::unique_ptr<QTranslator, void (*)(QTranslator*)> installed(&translator, [](QTranslator* t) {
    QCoreApplication::removeTranslator(t);
  });
  TMainServices services = ProgramServices();
  services.listPorts = [] { return std::vector<std::string>(); };
  auto window = MakeSnapvale(std::move(services));
  window->show();

  window->cbDefaultModel->setCurrentIndex(0);
  ShownTexts open;
  QString folderType;
  WhenModalShows([&](QWidget& modal) {
    open = TextsOf(modal);
    auto& dialog = static_cast<QFileDialog&>(modal);
    dialog.setDirectory(QString::fromStdString(home.path().string()));
    folderType = TypeShownFor(dialog, "frames");
  });
  window->bnOpenClick();

  window->DrawFrame(1, 1, 16);
  ShownTexts save;
  ShownTexts replace;
  WhenModalShows([&](QWidget& modal) {
    save = TextsOf(modal);
    auto& dialog = static_cast<QFileDialog&>(modal);
    dialog.setDirectory(QString::fromStdString(home.path().string()));
    dialog.selectFile(QStringLiteral("shot.bmp"));
    // The toolkit's own question about the file that is there.
    WhenModalShows([&](QWidget& question) { replace = TextsOf(question); });
    static_cast<QDialog&>(dialog).accept();
  });
  window->bnSaveClick();

  const QStringList labels = {"Перейти к:", "&Имя файла:", "Типы файлов:"};
  const QStringList columns = {"Имя", "Размер", "Тип", "Дата изменения"};
  EXPECT_EQ(open.title, "Открыть");
  EXPECT_EQ(open.labels, labels);
  EXPECT_EQ(open.buttons, (QStringList{"&Открыть", "Отмена"}));
  EXPECT_EQ(open.columns, columns);
  const QStringList tips = {"Назад", "Вперёд", "Родительский каталог", "Создать папку", "Список", "Подробный вид"};
  EXPECT_EQ(open.tips, tips);
  EXPECT_EQ(save.title, "Сохранить изображение");
  EXPECT_EQ(save.labels, labels);
  EXPECT_EQ(save.buttons, (QStringList{"&Сохранить", "Отмена"}));
  EXPECT_EQ(save.tips, tips);
  EXPECT_EQ(save.columns, columns);
  EXPECT_EQ(folderType, "Папка");
  EXPECT_EQ(replace.labels, QStringList{"shot.bmp уже существует.\nЗаменить его?"});
  EXPECT_EQ(replace.buttons, (QStringList{"&Да", "&Нет"}));

  window.reset();
  qunsetenv("KORVAN_HOME");
}

// Without the translation file Snapvale runs all the same, with the toolkit's texts as they are.
TEST(SnapvaleRoad, AMissingToolkitTranslationIsNoObstacle) {
  korvan::testing::TempDir empty;
  ToolkitTranslation translator;
  EXPECT_FALSE(translator.Load(QString::fromStdString(empty.path().string())));
  EXPECT_TRUE(translator.isEmpty());
}

}  // namespace
}  // namespace snapvale
