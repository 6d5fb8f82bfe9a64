// The desktop's opener through a stand-in program: what it is handed, and its exit as the result,
// learnt from the event loop without a wait.
#include "platform/ui/desktop_opener.h"

#include <QTest>
#include <gtest/gtest.h>

#include <optional>

#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

struct OpenerFixture {
  testing::TempDir dir;
  fs::path script = dir / "opener.sh";
  std::optional<Status> result;
  // A stand-in that writes its arguments, one a line, and ends with `code`.
  explicit OpenerFixture(int code) {
    testing::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (dir / "args.txt").string() +
                                   "\"\nexit " + std::to_string(code) + "\n");
    fs::permissions(script, fs::perms::owner_all);
  }
  void Open(const QUrl& target) {
    DesktopOpener(script).Open(target, [this](const Status& s) { result = s; });
  }
  bool Wait() {
    for (int i = 0; i < 1000 && !result; ++i) QTest::qWait(10);
    return result.has_value();
  }
};

TEST(DesktopOpener, TheTargetIsTheOneArgumentAndTheExitIsTheResult) {
  struct Case {
    int code;
    QUrl target;
    const char* argument;
    const char* failure;  // part of the message; null: it succeeds
  };
  const Case cases[] = {
      {0, QUrl::fromLocalFile(QStringLiteral("/tmp/a b/what's new.txt")), "/tmp/a b/what's new.txt", nullptr},
      {0, QUrl(QStringLiteral("http://files.example/k%7B1%7D.zip?a=b c")), "http://files.example/k%7B1%7D.zip?a=b%20c", nullptr},
      {3, QUrl::fromLocalFile(QStringLiteral("/tmp/whatsnew.txt")), "/tmp/whatsnew.txt",
       "\"opener.sh\" ended with code 3: no program for this kind of file could be found."},
      {4, QUrl(QStringLiteral("mailto:someone@example.org")), "mailto:someone@example.org", "ended with code 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    OpenerFixture f(c.code);
    f.Open(c.target);
    ASSERT_TRUE(f.Wait());
    EXPECT_EQ(testing::ReadFile(f.dir / "args.txt"), std::string(c.argument) + "\n");
    if (!c.failure) {
      EXPECT_TRUE(f.result->ok) << f.result->message;
    } else {
      EXPECT_FALSE(f.result->ok);
      EXPECT_NE(f.result->message.find(c.failure), std::string::npos) << f.result->message;
    }
  }
}

// Targets other than files and web or mail addresses are not handed on, and an opener that
// cannot be started fails at once.
TEST(DesktopOpener, OtherTargetsAndAMissingOpenerFailAtOnce) {
  OpenerFixture f(0);
  for (const QUrl& target : {QUrl(QStringLiteral("javascript:alert(1)")), QUrl(QStringLiteral("ftp://x/y")), QUrl()}) {
    SCOPED_TRACE(target.toString().toStdString());
    f.result.reset();
    f.Open(target);
    ASSERT_TRUE(f.result.has_value());
    EXPECT_FALSE(f.result->ok);
  }
  f.result.reset();
  DesktopOpener(f.dir / "none").Open(QUrl::fromLocalFile(QStringLiteral("/tmp/x")), [&f](const Status& s) { f.result = s; });
  ASSERT_TRUE(f.result.has_value());
  EXPECT_FALSE(f.result->ok);
  EXPECT_FALSE(fs::exists(f.dir / "args.txt"));
}

}  // namespace
}  // namespace korvan
