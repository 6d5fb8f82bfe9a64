// Snapvale as main() builds it, over a program folder in a fresh KORVAN_HOME: capture the screen of
// the simulated phone on a pseudo-terminal, save it as BMP, and read the file's pixels back.
#include <QCoreApplication>
#include <QPushButton>
#include <QComboBox>
#include <gtest/gtest.h>

#include "app/snapvale/snapvale_program.h"
#include "pictures/bmp_file.h"
#include "platform/bytes.h"
#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"
#include "simphone/test_frame.h"
#include "support/fakes.h"
#include "support/fixtures.h"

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

}  // namespace
}  // namespace snapvale
