// The patch server window against a scripted server on 127.0.0.1: the local rows, the server's
// list merged in, downloads into the firmware's folder and the library read again.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "firmware/patch_service.h"
#include "firmware/ui/patch_update_window.h"
#include "support/control_table.h"
#include "support/fixtures.h"
#include "support/loopback_http.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using testing::HttpReply;
using testing::LoopbackHttp;
using namespace std::chrono_literals;

std::string PackText(std::string_view title, std::string_view id, std::string_view version) {
  return "<info title=\"" + std::string(title) + "\" id=\"" + std::string(id) + "\" version=\"" + std::string(version) +
         "\" group=\"G\">\r\n</info>\r\n<patchdata firmware=\"E700\">\r\n</patchdata>\r\n";
}

const testing::ControlRow kPatchWindowControls[] = {
    {"PatchFirmwareLabel", "QLabel", "PatchUpdateWindow", 0},
    {"PatchFirmwareCombo", "QComboBox", "PatchUpdateWindow", 0},
    {"PatchServerRefreshButton", "QPushButton", "PatchUpdateWindow", 0},
    {"PatchServerList", "QTreeWidget", "PatchUpdateWindow", 0},
    {"PatchDownloadCheckedButton", "QPushButton", "PatchUpdateWindow", 0},
    {"PatchDownloadAllButton", "QPushButton", "PatchUpdateWindow", 0},
    {"PatchCheckAllButton", "QPushButton", "PatchUpdateWindow", 0},
    {"PatchUncheckAllButton", "QPushButton", "PatchUpdateWindow", 0},
    {"PatchCloseButton", "QPushButton", "PatchUpdateWindow", 0},
    {"PatchStatusLabel", "QLabel", "PatchUpdateWindow", 0},
    {"PatchProgressBar", "QProgressBar", "PatchUpdateWindow", testing::kHidden},
};

// The server: a bzip2-less list with an update of "Clock" and a new pack; packs by id.
struct PatchServerFixture {
  testing::TempDir dir;
  PatchLibraryStore store{dir.path()};
  std::atomic<bool> holdPacks{false};
  LoopbackHttp server{[this](int fd, const std::string& request) {
    if (request.find("cmd=patcheslist") != std::string::npos) {
      LoopbackHttp::Send(fd, HttpReply(200,
                                       "<patches>\r\n<patch id=\"clock\" title=\"Clock\" version=\"1.2\" author=\"a\">\r\n"
                                       "<patch id=\"fonts\" title=\"Big font: ab\" version=\"1.0\" author=\"b\" group=\"Fonts\">\r\n"));
    } else if (request.find("id=clock") != std::string::npos) {
      LoopbackHttp::Send(fd, HttpReply(200, PackText("Clock", "clock", "1.2")));
    } else if (request.find("id=fonts") != std::string::npos) {
      while (holdPacks && !server.stopping()) std::this_thread::sleep_for(5ms);
      LoopbackHttp::Send(fd, HttpReply(404, "gone"));
    } else {
      LoopbackHttp::Send(fd, HttpReply(400, "?"));
    }
  }};
  std::unique_ptr<PatchUpdateWindow> window;
  std::string openId = "E700";
  int reloads = 0;

  PatchServerFixture() {
    fs::create_directories(dir / "Patches" / "E700");
    testing::WriteFile(dir / "Patches" / "E700" / "clock.smp", PackText("Clock", "clock", "1.1"));
    PatchUpdateContext ctx;
    ctx.store = &store;
    ctx.openFirmwareId = [this] { return openId; };
    ctx.reloadForImage = [this] {
      ++reloads;
      PatchLoadRequest r;
      r.programFolder = dir.path();
      r.firmwareId = openId;
      LoadPatchLibrary(store.Library(), r);
    };
    ctx.update = [this] {
      UpdateSettings u;
      u.url = server.url("/patches.php");
      return u;
    };
    ctx.clientId = 0x2A;
    window = std::make_unique<PatchUpdateWindow>(nullptr, ctx);
    window->PrepareWindow();
    window->show();
  }
  QTreeWidget* list() const { return window->serverList(); }
  QString Cell(int row, int column) const { return list()->topLevelItem(row)->text(column); }
};

TEST(PatchUpdateWindowGui, ControlsAsBuilt) {
  PatchServerFixture f;
  testing::ExpectControls(f.window.get(), kPatchWindowControls);
  EXPECT_EQ(f.window->size(), QSize(553, 349));
}

TEST(PatchUpdateWindowGui, TheServerListMarksAnUpdateAndANewPackAndTheDownloadsLand) {
  PatchServerFixture f;
  EXPECT_EQ(f.window->firmwareCombo()->currentText(), QStringLiteral("E700"));
  ASSERT_EQ(f.list()->topLevelItemCount(), 1);
  EXPECT_EQ(f.Cell(0, 2), QStringLiteral("1.1"));
  f.window->refreshButton()->click();
  ASSERT_EQ(f.list()->topLevelItemCount(), 2) << f.window->statusLabel()->text().toStdString();
  EXPECT_EQ(f.Cell(0, 3), QStringLiteral("1.2"));
  EXPECT_EQ(f.list()->topLevelItem(0)->checkState(0), Qt::Checked);
  EXPECT_EQ(f.Cell(1, 0), QStringLiteral("Big font: ab"));
  EXPECT_TRUE(f.window->statusLabel()->text().contains(QStringLiteral("1")));
  const std::string query = f.server.requests().back();
  EXPECT_NE(query.find("cmd=patcheslist&uk=0000002A&firmware=E700&date=&fmt=bz"), std::string::npos) << query;

  // The update lands beside the old pack; the missing pack's 404 writes nothing.
  f.window->downloadCheckedButton()->click();
  EXPECT_EQ(testing::ReadFile(f.dir / "Patches" / "E700" / "Clock_v1_2.smp"), PackText("Clock", "clock", "1.2"));
  EXPECT_FALSE(fs::exists(f.dir / "Patches" / "E700" / "Big_font__ab_v1_0.smp"));
  EXPECT_EQ(f.reloads, 1);
  // Read again: the newer pack is the row now and the server marks are gone.
  ASSERT_EQ(f.list()->topLevelItemCount(), 1);
  EXPECT_EQ(f.Cell(0, 2), QStringLiteral("1.2"));
  EXPECT_TRUE(f.Cell(0, 3).isEmpty());
  EXPECT_FALSE(f.window->progressBar()->isVisible());
}

TEST(PatchUpdateWindowGui, ClosingTheWindowMidDownloadCancelsIt) {
  PatchServerFixture f;
  f.window->refreshButton()->click();
  ASSERT_EQ(f.list()->topLevelItemCount(), 2);
  f.list()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  f.holdPacks = true;
  // The close arrives while the download waits for the server.
  QTimer::singleShot(150, f.window.get(), [&] {
    EXPECT_TRUE(f.window->busy());
    EXPECT_FALSE(f.window->downloadAllButton()->isEnabled());
    f.window->close();
  });
  f.window->downloadCheckedButton()->click();
  f.holdPacks = false;
  EXPECT_FALSE(f.window->busy());
  EXPECT_FALSE(f.window->isVisible());
  EXPECT_EQ(f.reloads, 0);
  EXPECT_TRUE(f.window->downloadAllButton()->isEnabled());
}

TEST(PatchUpdateWindowGui, AnUnreachableServerLeavesTheRows) {
  PatchServerFixture f;
  PatchUpdateContext ctx;
  int port = 0;
  { LoopbackHttp gone([](int, const std::string&) {}); port = gone.port(); }
  ctx.store = &f.store;
  ctx.update = [port] {
    UpdateSettings u;
    u.url = "http://127.0.0.1:" + std::to_string(port) + "/";
    return u;
  };
  PatchUpdateWindow w(nullptr, ctx);
  w.PrepareWindow();
  w.firmwareCombo()->setCurrentText(QStringLiteral("E700"));
  w.RefreshPatchWindow();
  w.refreshButton()->click();
  EXPECT_EQ(w.serverList()->topLevelItemCount(), 1);
  EXPECT_TRUE(w.statusLabel()->text().startsWith(QStringLiteral("Error")));
  EXPECT_FALSE(w.progressBar()->isVisible());
}

}  // namespace
}  // namespace korvan
