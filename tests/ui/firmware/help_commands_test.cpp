// The Help menu's firmware table, change list and update check (against a scripted server on
// 127.0.0.1, with scripted answers).
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "firmware/ui/firmware_table_window.h"
#include "firmware/ui/help_commands.h"
#include "platform/prompter.h"
#include "support/control_table.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "support/loopback_http.h"
#include "support/posted_input.h"

namespace korvan {
namespace {

using testing::HttpReply;
using testing::LoopbackHttp;

TEST(FirmwareTableWindowGui, RowsAndCounts) {
  FirmwareTableWindow w(nullptr);
  const testing::ControlRow rows[] = {
      {"FirmwareTableList", "QTreeWidget", "FirmwareTableWindow", 0},
      {"FirmwareTableStatusLabel", "QLabel", "FirmwareTableWindow", 0},
      {"CloseFirmwareTableButton", "QPushButton", "FirmwareTableWindow", 0},
  };
  testing::ExpectControls(&w, rows);
  std::vector<DescriptionFile> files(1);
  files[0].lines = {"<bin id=\"DMOB200XXEB1\" author=\"vk\">", " <img title=\"x\">", "</bin>",
                    "<bin id=\"DMOA100XXDB1\">", "</bin>", "<filemanager model=\"DMOB200\">"};
  w.FillFirmwareTable(files);
  ASSERT_EQ(w.list()->topLevelItemCount(), 2);
  EXPECT_EQ(w.list()->topLevelItem(0)->text(2), QStringLiteral("DMOA100XXDB1"));
  EXPECT_EQ(w.list()->topLevelItem(1)->text(0), QStringLiteral("2"));
  EXPECT_EQ(w.list()->topLevelItem(1)->text(4), QStringLiteral("+"));
  EXPECT_EQ(w.list()->topLevelItem(1)->text(5), QStringLiteral("+"));
  EXPECT_TRUE(w.list()->topLevelItem(0)->text(5).isEmpty());
  EXPECT_EQ(w.statusLabel()->text(), QStringLiteral("Models: 2, firmware versions: 2, with a phone profile: 1"));
}

struct UpdateFixture {
  // The server's thread takes a copy of the reply, so a test may change it between requests.
  std::mutex mutex;
  std::string replyText;
  void SetReply(std::string r) {
    std::lock_guard<std::mutex> lock(mutex);
    replyText = std::move(r);
  }
  LoopbackHttp server{[this](int fd, const std::string&) {
    std::string r;
    {
      std::lock_guard<std::mutex> lock(mutex);
      r = replyText;
    }
    LoopbackHttp::Send(fd, r);
  }};
  testing::ScriptedPrompter prompter;
  std::vector<QUrl> opened;
  HelpContext ctx;
  UpdateFixture() {
    ctx.update = [this] {
      UpdateSettings u;
      u.url = server.url("/update");
      return u;
    };
    ctx.prompter = &prompter;
    ctx.openUrl = [this](const QUrl& url) {
      opened.push_back(url);
      return true;
    };
  }
};

TEST(CheckForUpdatesGui, EachNewerOfferIsAskedAndOnlyAYesOpensItsAddress) {
  UpdateFixture f;
  f.SetReply(HttpReply(200,
                      "<update>\r\n<all version=\"5.4\" date=\"21.04.2006\" filename=\"http://files.example/old.zip\">\r\n"
                      "<all version=\"5.10\" date=\"01.05.2006\" filesize=\"2\" filename=\"http://files.example/all.zip\">\r\n"
                      "<exe version=\"5.5\" filename=\"calc.exe & del\">\r\n"
                      "<exe version=\"5.6\" filename=\"https://files.example/k.exe\">\r\n"));
  f.prompter.answers = {id::Yes, id::No, id::Ok, id::Yes};
  CheckForUpdates(f.ctx);
  ASSERT_EQ(f.prompter.boxes.size(), 4u);
  EXPECT_NE(f.prompter.boxes[1].text.find("http://files.example/all.zip"), std::string::npos);
  EXPECT_NE(f.prompter.boxes[2].text.find("no web address"), std::string::npos);
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(f.opened[0].toString(), QStringLiteral("https://files.example/k.exe"));
  EXPECT_NE(f.server.requests().at(0).find("X-Client-Info: program=Korvan;version=5.4;date=21.04.2006\r\n"), std::string::npos);
}

TEST(CheckForUpdatesGui, NoNewerOfferAndServerErrorsAreSaidPlainly) {
  UpdateFixture f;
  f.SetReply(HttpReply(200, "<all version=\"5.3\" date=\"01.01.2006\" filename=\"http://x/y\">\r\n"));
  f.prompter.answers = {id::Yes};
  CheckForUpdates(f.ctx);
  ASSERT_EQ(f.prompter.boxes.size(), 2u);
  EXPECT_EQ(f.prompter.boxes[1].flags & 0xF0, mb::IconInformation);

  f.SetReply(HttpReply(404, "no"));
  f.prompter.boxes.clear();
  f.prompter.answers = {id::Yes};
  CheckForUpdates(f.ctx);
  ASSERT_EQ(f.prompter.boxes.size(), 2u);
  EXPECT_EQ(f.prompter.boxes[1].flags & 0xF0, mb::IconError);
  EXPECT_TRUE(f.opened.empty());

  f.prompter.boxes.clear();
  f.prompter.answers = {id::No};
  CheckForUpdates(f.ctx);
  EXPECT_EQ(f.prompter.boxes.size(), 1u);
  EXPECT_EQ(f.server.requests().size(), 2u);  // a No asks nothing
}

// A server that sends its reply one byte at a time, slowly, for as long as it is let.
struct TricklingServer {
  std::atomic<bool> trickle{true};
  std::atomic<int> sent{0};
  LoopbackHttp server{[this](int fd, const std::string&) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    LoopbackHttp::Send(fd, head);
    while (trickle && !server.stopping()) {
      LoopbackHttp::Send(fd, "<");
      ++sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }};
  testing::ScriptedPrompter prompter;
  HelpContext ctx;
  TricklingServer() {
    prompter.answers = {id::Yes};
    ctx.update = [this] {
      UpdateSettings u;
      u.url = server.url("/update");
      return u;
    };
    ctx.prompter = &prompter;
  }
};

// Escape while the update check waits on a trickling server stops it at once, without an
// error box; a click given meanwhile does not run afterwards.
TEST(CheckForUpdatesGui, EscapeStopsTheCheckAgainstATricklingServer) {
  TricklingServer t;
  testing::ScriptedPrompter& prompter = t.prompter;
  HelpContext& ctx = t.ctx;
  QPushButton button("Other");
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  button.show();
  QTimer poll;
  poll.setInterval(5);
  bool posted = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (posted || t.sent < 3) return;
    posted = true;
    testing::PostClick(&button);
    testing::PostKey(&button, Qt::Key_Escape);
  });
  poll.start();
  CheckForUpdates(ctx);
  poll.stop();
  const bool stillTrickling = t.trickle;
  t.trickle = false;
  EXPECT_TRUE(posted);
  EXPECT_TRUE(stillTrickling);
  EXPECT_EQ(prompter.boxes.size(), 1u) << prompter.BoxTexts();  // the question alone
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 0);
}

// However steadily a server trickles, the check gives up at its time limit and says so.
TEST(CheckForUpdatesGui, ATricklingServerIsGivenUpAtTheTimeLimit) {
  TricklingServer t;
  testing::ScriptedPrompter& prompter = t.prompter;
  HelpContext& ctx = t.ctx;
  ctx.timeLimit = std::chrono::milliseconds(300);
  CheckForUpdates(ctx);
  const bool stillTrickling = t.trickle;
  t.trickle = false;
  EXPECT_TRUE(stillTrickling);
  ASSERT_EQ(prompter.boxes.size(), 2u);
  EXPECT_EQ(prompter.boxes[1].flags & 0xF0, mb::IconError);
}

TEST(OpenWhatsNewGui, TheChangeListOpensWhenItIsThere) {
  testing::TempDir dir;
  std::vector<QUrl> opened;
  HelpContext ctx;
  ctx.programFolder = dir.path();
  ctx.openUrl = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  OpenWhatsNew(ctx);
  EXPECT_TRUE(opened.empty());
  testing::WriteFile(dir / "whatsnew.txt", "5.4: everything");
  OpenWhatsNew(ctx);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toLocalFile().toStdString(), (dir / "whatsnew.txt").string());
}

}  // namespace
}  // namespace korvan
