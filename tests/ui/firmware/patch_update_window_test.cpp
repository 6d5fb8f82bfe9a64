// The patch server window against a scripted server on 127.0.0.1: the local rows, the server's
// list merged in, downloads into the firmware's folder and the library read again.
#include <QApplication>
#include <QCloseEvent>
#include <QWindow>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <filesystem>
#include <thread>

#include "firmware/patch_service.h"
#include "firmware/ui/patch_update_window.h"
#include "support/control_table.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/font_dpi.h"
#include "support/loopback_http.h"
#include "support/posted_input.h"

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
  std::atomic<bool> tricklePacks{false};
  std::atomic<bool> packAsked{false};
  testing::ScriptedPrompter prompter;
  // More list lines and the whole replies to their packs (by the id in the query); set before
  // the list is asked.
  std::mutex extraMutex;
  std::string extraList;
  std::vector<std::pair<std::string, std::string>> extraPacks;
  bool Extra(int fd, const std::string& request) {
    std::lock_guard<std::mutex> lock(extraMutex);
    for (const auto& [id, reply] : extraPacks)
      if (request.find("&id=" + id + "&") != std::string::npos) {
        LoopbackHttp::Send(fd, reply);
        return true;
      }
    return false;
  }
  LoopbackHttp server{[this](int fd, const std::string& request) {
    if (request.find("cmd=patcheslist") != std::string::npos) {
      std::string more;
      {
        std::lock_guard<std::mutex> lock(extraMutex);
        more = extraList;
      }
      LoopbackHttp::Send(fd, HttpReply(200,
                                       "<patches>\r\n<patch id=\"clock\" title=\"Clock\" version=\"1.2\" author=\"a\">\r\n"
                                       "<patch id=\"fonts\" title=\"Big font: ab\" version=\"1.0\" author=\"b\" group=\"Fonts\">\r\n" +
                                           more));
    } else if (Extra(fd, request)) {
    } else if (request.find("id=clock") != std::string::npos) {
      LoopbackHttp::Send(fd, HttpReply(200, PackText("Clock", "clock", "1.2")));
    } else if (request.find("id=fonts") != std::string::npos) {
      if (tricklePacks) {
        // Half a pack, then nothing until the test lets go: only a cancel ends the wait.
        LoopbackHttp::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<info title=");
        packAsked = true;
        while (tricklePacks && !server.stopping()) std::this_thread::sleep_for(5ms);
        return;
      }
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
    ctx.seams.prompter = &prompter;
    window = std::make_unique<PatchUpdateWindow>(nullptr, ctx);
    window->PrepareWindow();
    window->show();
  }
  // The library and the rows read again, after the test put files in the folder.
  void RereadLibrary() {
    PatchLoadRequest r;
    r.programFolder = dir.path();
    r.firmwareId = openId;
    LoadPatchLibrary(store.Library(), r);
    window->RefreshPatchWindow();
  }
  QTreeWidget* list() const { return window->serverList(); }
  QString Cell(int row, int column) const { return list()->topLevelItem(row)->text(column); }
};

TEST(PatchUpdateWindowGui, ControlsAsBuilt) {
  PatchServerFixture f;
  testing::ExpectControls(f.window.get(), kPatchWindowControls);
  // Its usual height, and wider than its usual 553 so that the six columns are in view.
  EXPECT_EQ(f.window->height(), 349);
  EXPECT_GT(f.window->width(), 553);
}

// At its first size the window shows all six columns whole, each wide enough for its caption,
// the last one to the list's right edge; given room, the description column has its 300 pixels.
// A status longer than the window is wide (a server's error, a long title) is shown whole on more
// lines. At the fonts of 96 and 120 dpi.
class PatchWindowLayout : public ::testing::TestWithParam<int> {};

TEST_P(PatchWindowLayout, EveryColumnIsInViewAndTheStatusIsShownWhole) {
  const testing::ScopedFontDpi dpi(GetParam());
  PatchServerFixture f;
  f.window->refreshButton()->click();
  ASSERT_EQ(f.list()->topLevelItemCount(), 2);
  const QSize first = f.window->size();
  const QRect screen = f.window->screen()->availableGeometry();
  EXPECT_LE(f.window->frameGeometry().width(), screen.width());
  QHeaderView* header = f.list()->header();
  const QFontMetrics metrics(header->font());
  auto expectColumnsInView = [&](const char* when) {
    SCOPED_TRACE(when);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const int viewport = f.list()->viewport()->width();
    for (int c = 0; c < f.list()->columnCount(); ++c) {
      const QString caption = f.list()->headerItem()->text(c);
      SCOPED_TRACE(caption.toStdString());
      EXPECT_GE(header->sectionViewportPosition(c), 0);
      EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), viewport);
      EXPECT_GE(header->sectionSize(c), metrics.horizontalAdvance(caption) + 8);
    }
    EXPECT_EQ(header->sectionViewportPosition(5) + header->sectionSize(5), viewport);
  };
  expectColumnsInView("first size");
  f.window->resize(1000, first.height());
  expectColumnsInView("given room");
  EXPECT_GE(header->sectionSize(5), 300);
  f.window->resize(first);

  QString title;
  for (int i = 0; i < 16; ++i) title += QStringLiteral("Title%1 ").arg(i);
  for (const QString& status : {QStringLiteral("Error: The server \"patches.example.invalid\" was not found: Name or "
                                               "service not known."),
                                QStringLiteral("Downloading 12/40 - \"") + title + QStringLiteral("\"")}) {
    SCOPED_TRACE(status.toStdString());
    f.window->statusLabel()->setText(status);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(testing::LabelCut(*f.window->statusLabel()), "");
    EXPECT_EQ(testing::VisibleInWindow(*f.window->statusLabel()).size(), f.window->statusLabel()->size());
    EXPECT_EQ(f.window->size(), first);
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, PatchWindowLayout, ::testing::ValuesIn(testing::kLayoutDpis));

// Filled with the server's rows and a long status, the window keeps its size, and every
// column is wide enough for its caption.
TEST(PatchUpdateWindowGui, TheWindowKeepsItsWidthAsItFillsAndNoCaptionIsCut) {
  PatchServerFixture f;
  f.window->refreshButton()->click();
  ASSERT_EQ(f.list()->topLevelItemCount(), 2);
  f.window->statusLabel()->setText(QString("Downloading 1/1 - \"%1\"").arg(QString(200, QChar('W'))));
  const QSize first = f.window->size();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(f.window->size(), first);
  const QFontMetrics metrics(f.list()->header()->font());
  for (int c = 0; c < f.list()->columnCount(); ++c) {
    const QString caption = f.list()->headerItem()->text(c);
    SCOPED_TRACE(caption.toStdString());
    EXPECT_GE(f.list()->header()->sectionSize(c), metrics.horizontalAdvance(caption) + 8);
  }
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

// Downloads never replace a file of another pack or of the user: two packs whose names come out
// the same both land, a pack named like the user's own file of another pack or like a file that
// is no pack at all (also under the extension the reply gives) takes the next free name, and a
// file of the very same pack is replaced.
TEST(PatchUpdateWindowGui, ADownloadReplacesOnlyAFileOfTheSamePack) {
  PatchServerFixture f;
  const fs::path folder = f.dir / "Patches" / "E700";
  const std::string userBattery = PackText("My battery", "mybattery", "1.5");
  testing::WriteFile(folder / "Battery_meter_v1_5.smp", userBattery);
  testing::WriteFile(folder / "Theme_v2.smpbz", "my own notes");
  testing::WriteFile(folder / "Solitaire_v3.smp", PackText("Solitaire (old copy)", "sol", "3"));
  struct Served {
    const char *id, *title, *version, *contentType;
  };
  const Served served[] = {{"abone", "a b", "1", ""},
                           {"abtwo", "a.b", "1", ""},
                           {"battery", "Battery_meter", "1.5", ""},
                           {"theme", "Theme", "2", "Content-Type: application/x-smpbz\r\n"},
                           {"sol", "Solitaire", "3", ""}};
  {
    std::lock_guard<std::mutex> lock(f.extraMutex);
    for (const Served& s : served) {
      f.extraList += "<patch id=\"" + std::string(s.id) + "\" title=\"" + s.title + "\" version=\"" + s.version + "\">\r\n";
      f.extraPacks.emplace_back(s.id, HttpReply(200, PackText(s.title, s.id, s.version), s.contentType));
    }
  }
  f.RereadLibrary();
  f.window->refreshButton()->click();
  f.window->downloadAllButton()->click();
  EXPECT_EQ(testing::ReadFile(folder / "a_b_v1.smp"), PackText("a b", "abone", "1"));
  EXPECT_EQ(testing::ReadFile(folder / "a_b_v1_2.smp"), PackText("a.b", "abtwo", "1"));
  EXPECT_EQ(testing::ReadFile(folder / "Battery_meter_v1_5.smp"), userBattery);
  EXPECT_EQ(testing::ReadFile(folder / "Battery_meter_v1_5_2.smp"), PackText("Battery_meter", "battery", "1.5"));
  EXPECT_EQ(testing::ReadFile(folder / "Theme_v2.smpbz"), "my own notes");
  EXPECT_EQ(testing::ReadFile(folder / "Theme_v2_2.smpbz"), PackText("Theme", "theme", "2"));
  EXPECT_EQ(testing::ReadFile(folder / "Solitaire_v3.smp"), PackText("Solitaire", "sol", "3"));
  EXPECT_FALSE(fs::exists(folder / "Solitaire_v3_2.smp"));
  EXPECT_FALSE(fs::exists(folder / "a_b_v1_3.smp"));

  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 9u);  // clock.smp, the update Clock_v1_2.smp and the seven above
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

using testing::PostClick;

void PostEscape(QWidget* w) { testing::PostKey(w, Qt::Key_Escape); }

// Only the new pack is checked; its reply stops half-way until the test lets go, so the
// download ends only through a cancel. `when` runs once the server has sent the first half.
void DownloadTheTricklingPack(PatchServerFixture& f, const std::function<void()>& when) {
  f.window->refreshButton()->click();
  ASSERT_EQ(f.list()->topLevelItemCount(), 2);
  f.list()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  f.tricklePacks = true;
  bool done = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done || !f.packAsked) return;
    done = true;
    when();
  });
  poll.start();
  f.window->downloadCheckedButton()->click();
  poll.stop();
  EXPECT_TRUE(done);
}

// Each way out of the window, and Escape, ends the download while the server still holds the
// reply (the click returns before the test lets the server go), and leaves no file.
TEST(PatchUpdateWindowGui, EveryWayOutAndEscapeCancelTheDownloadAndLeaveNoFile) {
  struct Way {
    const char* name;
    void (*act)(PatchUpdateWindow&);
    bool closes;
  };
  const Way ways[] = {
      {"Escape", [](PatchUpdateWindow& w) { PostEscape(w.serverList()); }, false},
      {"the close box", [](PatchUpdateWindow& w) { QCoreApplication::postEvent(w.windowHandle(), new QCloseEvent); }, true},
      {"Close", [](PatchUpdateWindow& w) { PostClick(w.closeButton()); }, true},
      {"reject", [](PatchUpdateWindow& w) { w.reject(); }, true},
      {"done", [](PatchUpdateWindow& w) { w.done(QDialog::Accepted); }, true},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    PatchServerFixture f;
    const std::size_t asked = f.server.requests().size();
    DownloadTheTricklingPack(f, [&] { way.act(*f.window); });
    const bool stillHeld = f.tricklePacks;
    f.tricklePacks = false;
    EXPECT_TRUE(stillHeld);
    EXPECT_FALSE(f.window->busy());
    EXPECT_EQ(f.window->isVisible(), !way.closes);
    // Ended by the cancel, not by a time-out of the request.
    EXPECT_EQ(f.window->statusLabel()->text(), QStringLiteral("The downloads were cancelled."));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(f.server.requests().size(), asked + 2);  // the list and the one pack
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(f.dir / "Patches" / "E700", ec))
      EXPECT_EQ(e.path().filename(), "clock.smp") << e.path();
    EXPECT_EQ(f.reloads, 0);
    EXPECT_TRUE(f.prompter.boxes.empty()) << f.prompter.BoxTexts();
  }
}

// Opened again while the last opening's download winds down: the command does nothing, and the
// rows the download works from stay.
TEST(PatchUpdateWindowGui, OpeningTheWindowAgainWhileBusyIsRefused) {
  PatchServerFixture f;
  bool returned = false;
  int rows = 0;
  DownloadTheTricklingPack(f, [&] {
    f.openId = "C100";
    f.window->OpenPatchUpdateWindow();  // a modal loop here would never end
    returned = true;
    rows = f.list()->topLevelItemCount();
    f.window->reject();
  });
  f.tricklePacks = false;
  EXPECT_TRUE(returned);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(f.window->firmwareCombo()->currentText(), QStringLiteral("E700"));
  EXPECT_FALSE(f.window->busy());
}

// Clicks on the window's buttons and keys given while it downloads do not run afterwards.
TEST(PatchUpdateWindowGui, InputDuringADownloadIsNotReplayed) {
  PatchServerFixture f;
  std::size_t asked = 0;
  DownloadTheTricklingPack(f, [&] {
    asked = f.server.requests().size();
    PostClick(f.window->downloadAllButton());
    PostClick(f.window->refreshButton());
    PostClick(f.window->downloadCheckedButton());
    QTimer::singleShot(20, [&] { PostEscape(f.window->serverList()); });
  });
  f.tricklePacks = false;
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(f.server.requests().size(), asked);
  EXPECT_TRUE(f.window->isVisible());
  EXPECT_FALSE(f.window->busy());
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
  testing::ScriptedPrompter prompter;
  ctx.seams.prompter = &prompter;
  PatchUpdateWindow w(nullptr, ctx);
  w.PrepareWindow();
  w.firmwareCombo()->setCurrentText(QStringLiteral("E700"));
  w.RefreshPatchWindow();
  w.refreshButton()->click();
  EXPECT_EQ(w.serverList()->topLevelItemCount(), 1);
  EXPECT_TRUE(w.statusLabel()->text().startsWith(QStringLiteral("Error")));
  EXPECT_FALSE(w.progressBar()->isVisible());
  // The failure is told in a box as well, as the update check tells its own.
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].flags & 0xF0u, mb::IconError);
  EXPECT_NE(prompter.boxes[0].text.find("patch server"), std::string::npos) << prompter.BoxTexts();
}

}  // namespace
}  // namespace korvan
