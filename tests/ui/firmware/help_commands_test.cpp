// The Help menu's firmware table, change list and update check (against a scripted server on
// 127.0.0.1, with scripted answers).
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "firmware/ui/firmware_table_window.h"
#include "firmware/ui/change_list_window.h"
#include "firmware/ui/help_commands.h"
#include "platform/ui/desktop_opener.h"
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
    ctx.open = [this](const QUrl& url, const std::function<void(const Status&)>& done) {
      opened.push_back(url);
      if (done) done(Status::Ok());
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

// A download address the desktop cannot open is said, with the address to copy.
TEST(CheckForUpdatesGui, AnAddressTheDesktopCannotOpenIsSaidWithTheAddress) {
  UpdateFixture f;
  f.SetReply(HttpReply(200, "<update>\r\n<all version=\"5.10\" filename=\"http://files.example/all.zip\">\r\n"));
  f.ctx.open = [](const QUrl&, std::function<void(const Status&)> done) {
    if (done) done(Status::Fail("no browser answered"));
  };
  f.prompter.answers = {id::Yes, id::Yes, id::Ok};
  CheckForUpdates(f.ctx);
  ASSERT_EQ(f.prompter.boxes.size(), 3u);
  EXPECT_NE(f.prompter.boxes[2].text.find("no browser answered"), std::string::npos) << f.prompter.boxes[2].text;
  EXPECT_NE(f.prompter.boxes[2].text.find("http://files.example/all.zip"), std::string::npos)
      << f.prompter.boxes[2].text;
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

// An offered address that the strict reading of web addresses would make empty is opened with
// those characters escaped, or refused with the box of any other bad address; never shown and
// then dropped.
TEST(CheckForUpdatesGui, AnAddressIsOpenedEscapedOrRefusedNeverDropped) {
  struct Case {
    const char* filename;
    const char* opened;  // null: refused
  };
  const Case cases[] = {
      {"http://files.example/k{1}|x^2.zip", "http://files.example/k%7B1%7D%7Cx%5E2.zip"},
      {"https://files.example/a%20b.zip?v=[2]", "https://files.example/a%20b.zip?v=[2]"},
      {"http://files.example/k%zz.zip", nullptr},
      {"http://files.example:99999/k.zip", nullptr},
      {"http:///k.zip", nullptr},
      {"http://files..example/k.zip", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filename);
    UpdateFixture f;
    f.SetReply(HttpReply(200, std::string("<exe version=\"5.5\" filename=\"") + c.filename + "\">\r\n"));
    f.prompter.answers = {id::Yes, id::Yes};
    CheckForUpdates(f.ctx);
    ASSERT_EQ(f.prompter.boxes.size(), 2u) << f.prompter.BoxTexts();
    if (c.opened) {
      EXPECT_EQ(f.prompter.boxes[1].flags & 0xF0, mb::IconQuestion);
      EXPECT_NE(f.prompter.boxes[1].text.find(std::string("Address: ") + c.opened), std::string::npos);
      ASSERT_EQ(f.opened.size(), 1u);
      EXPECT_EQ(f.opened[0].toString(QUrl::FullyEncoded).toStdString(), c.opened);
    } else {
      EXPECT_EQ(f.prompter.boxes[1].flags & 0xF0, mb::IconWarning);
      EXPECT_NE(f.prompter.boxes[1].text.find("no web address"), std::string::npos);
      EXPECT_TRUE(f.opened.empty());
    }
  }
}

QWidget* TopLevelNamed(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String(name)) return w;
  return nullptr;
}

// While the check waits for the server, a window over the main window says that it is asking,
// shows a moving bar and how to stop it; its Cancel button passes the block and stops the wait
// without a box, and the window goes with the wait.
TEST(CheckForUpdatesGui, TheWaitShowsWhatItDoesAndItsCancelButtonStopsIt) {
  TricklingServer t;
  QWidget main;
  main.show();
  t.ctx.owner = &main;
  struct Seen {
    bool visible = false;
    QWidget* parent = nullptr;
    QString status, hint;
    int barMaximum = -1;
    bool cancelUsable = false;
  } seen;
  QTimer poll;
  poll.setInterval(5);
  bool clicked = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (clicked || t.sent < 3) return;
    QWidget* window = nullptr;
    for (QWidget* w : main.findChildren<QWidget*>(QStringLiteral("UpdateWaitWindow"))) window = w;
    if (!window) return;
    clicked = true;
    seen.visible = window->isVisible();
    seen.parent = window->parentWidget();
    seen.status = window->findChild<QLabel*>(QStringLiteral("UpdateWaitStatusLabel"))->text();
    seen.hint = window->findChild<QLabel*>(QStringLiteral("UpdateWaitHintLabel"))->text();
    seen.barMaximum = window->findChild<QProgressBar*>(QStringLiteral("UpdateWaitProgressBar"))->maximum();
    auto* cancel = window->findChild<QPushButton*>(QStringLiteral("UpdateWaitCancelButton"));
    seen.cancelUsable = cancel->isVisible() && cancel->isEnabled();
    testing::PostClick(cancel);
  });
  poll.start();
  CheckForUpdates(t.ctx);
  poll.stop();
  const bool stillTrickling = t.trickle;
  t.trickle = false;
  ASSERT_TRUE(clicked);
  EXPECT_TRUE(seen.visible);
  EXPECT_EQ(seen.parent, &main);
  EXPECT_EQ(seen.status, QStringLiteral("Asking the update server 127.0.0.1 for a newer version…"));
  EXPECT_EQ(seen.hint, QStringLiteral("It gives up after 30 seconds. Press Escape or Cancel to stop it."));
  EXPECT_EQ(seen.barMaximum, 0);  // a moving bar: no size is known
  EXPECT_TRUE(seen.cancelUsable);
  EXPECT_TRUE(stillTrickling);  // the click stopped it, not the server
  EXPECT_EQ(t.prompter.boxes.size(), 1u) << t.prompter.BoxTexts();
  EXPECT_TRUE(main.findChildren<QWidget*>(QStringLiteral("UpdateWaitWindow")).isEmpty());
}

struct WhatsNewFixture {
  testing::TempDir dir;
  testing::ScriptedPrompter prompter;
  std::vector<QUrl> opened;
  std::function<void(const Status&)> pending;  // the opener's result, given when the test says
  HelpContext ctx;
  WhatsNewFixture() {
    ctx.programFolder = dir.path();
    ctx.prompter = &prompter;
    ctx.open = [this](const QUrl& url, std::function<void(const Status&)> done) {
      opened.push_back(url);
      pending = std::move(done);
    };
  }
  ~WhatsNewFixture() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("ChangeListWindow")) delete w;
  }
  ChangeListWindow* Window() const { return static_cast<ChangeListWindow*>(TopLevelNamed("ChangeListWindow")); }
};

TEST(OpenWhatsNewGui, TheChangeListGoesToTheDesktopWhenItIsThere) {
  WhatsNewFixture f;
  OpenWhatsNew(f.ctx);
  EXPECT_TRUE(f.opened.empty());
  testing::WriteFile(f.dir / "whatsnew.txt", "5.4: everything");
  OpenWhatsNew(f.ctx);
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(f.opened[0].toLocalFile().toStdString(), (f.dir / "whatsnew.txt").string());
  ASSERT_TRUE(f.pending);
  f.pending(Status::Ok());
  EXPECT_EQ(f.Window(), nullptr);
  EXPECT_TRUE(f.prompter.boxes.empty());
}

// When the desktop's opener fails, later, the change list is shown in the program's own window:
// read-only, the file's text, a line saying why; Escape closes it.
TEST(OpenWhatsNewGui, WhenTheDesktopCannotShowItTheProgramsOwnWindowDoes) {
  WhatsNewFixture f;
  const std::string text = "Korvan 5.4 (21.04.2006)\r\n\r\n- New descriptions\r\n" + std::string(200, '-') + "\r\n";
  testing::WriteFile(f.dir / "whatsnew.txt", text);
  OpenWhatsNew(f.ctx);
  ASSERT_TRUE(f.pending);
  EXPECT_EQ(f.Window(), nullptr);  // nothing until the opener has answered
  f.pending(Status::Fail("The desktop's opener \"xdg-open\" ended with code 3."));
  QPointer<ChangeListWindow> window = f.Window();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->textView()->isReadOnly());
  EXPECT_EQ(window->textView()->toPlainText().toStdString(),
            "Korvan 5.4 (21.04.2006)\n\n- New descriptions\n" + std::string(200, '-') + "\n");
  EXPECT_EQ(window->noteLabel()->text(),
            QStringLiteral("The desktop could not show \"whatsnew.txt\". The desktop's opener \"xdg-open\" ended with "
                           "code 3. It is shown here instead."));
  EXPECT_TRUE(f.prompter.boxes.empty());
  QTest::keyClick(window->textView(), Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);
}

TEST(OpenWhatsNewGui, TheFilesTextIsReadAsUtf8ElseInTheProgramsCodePage) {
  struct Case {
    std::string bytes;
    QString text;
  };
  const Case cases[] = {
      {"plain\nlines\n", QStringLiteral("plain\nlines\n")},
      {"\xD0\x92\xD0\xB5\xD1\x80\xD1\x81\xD0\xB8\xD1\x8F \xE2\x80\x93 5.4\r\n", QStringLiteral("Версия – 5.4\n")},
      {"\xEF\xBB\xBF\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD0\xB5", QStringLiteral("Новое")},
      {"\xC2\xE5\xF0\xF1\xE8\xFF \x96 5.4\r\n", QStringLiteral("Версия – 5.4\n")},
      {"a\rb\xD0", QStringLiteral("a\nbР")},  // a cut sequence at the end is not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ChangeListText(c.bytes), c.text);
  }
}

// A change list that is gone by the time the opener has failed is said in a box.
TEST(OpenWhatsNewGui, AChangeListThatCannotBeReadIsSaidInABox) {
  WhatsNewFixture f;
  testing::WriteFile(f.dir / "whatsnew.txt", "x");
  OpenWhatsNew(f.ctx);
  std::filesystem::remove(f.dir / "whatsnew.txt");
  ASSERT_TRUE(f.pending);
  f.pending(Status::Fail("The desktop's opener \"xdg-open\" ended with code 4."));
  EXPECT_EQ(f.Window(), nullptr);
  ASSERT_EQ(f.prompter.boxes.size(), 1u);
  EXPECT_EQ(f.prompter.boxes[0].flags & 0xF0, mb::IconError);
  EXPECT_NE(f.prompter.boxes[0].text.find("code 4"), std::string::npos);
  EXPECT_NE(f.prompter.boxes[0].text.find("whatsnew.txt\""), std::string::npos) << f.prompter.BoxTexts();
}

// The desktop's opener itself, through a stand-in that fails as xdg-open does when the viewer it
// names cannot start: the window is not held up, and the change list appears once it has ended.
TEST(OpenWhatsNewGui, AFailingOpenerProgramIsNoticedWithoutWaitingForIt) {
  WhatsNewFixture f;
  testing::WriteFile(f.dir / "whatsnew.txt", "5.4: everything\n");
  const std::filesystem::path opener = f.dir / "opener.sh";
  testing::WriteFile(opener, "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$1\")/asked.txt\"\nexit 3\n");
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const DesktopOpener desktop(opener);
  f.ctx.open = [&desktop](const QUrl& url, std::function<void(const Status&)> done) { desktop.Open(url, std::move(done)); };
  OpenWhatsNew(f.ctx);
  for (int i = 0; i < 1000 && !f.Window(); ++i) QTest::qWait(10);
  ChangeListWindow* window = f.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(testing::ReadFile(f.dir / "asked.txt"), (f.dir / "whatsnew.txt").string());
  EXPECT_EQ(window->textView()->toPlainText(), QStringLiteral("5.4: everything\n"));
  EXPECT_NE(window->noteLabel()->text().indexOf(QStringLiteral("\"opener.sh\" ended with code 3")), -1)
      << window->noteLabel()->text().toStdString();
}

}  // namespace
}  // namespace korvan
